#pragma once
// The EIB download of one image: the window is split into clusters of whole pages; a cluster
// is opened with DownloadStart, each page is written by an ADM1 program of direct user-memory
// writes closed by a verified write of the page's checksum, and the cluster is closed with
// DownloadStop and checked against the device's 16-bit checksum.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "targetsys/download/DownloadClusterPool.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TDownloadEibPage {
public:
    // dwLast: the last address of the page's cluster.
    TDownloadEibPage(TZielsystem* pZs, THexFileData* pData, uint32_t dwAddr, uint32_t dwPageSize, uint8_t bPageNr,
                     uint32_t dwLast = 0xFFFFFFFF);
    ~TDownloadEibPage();
    void Erstellung();
    void Uebertragung();

    TZielsystem* pZs;
    THexFileData* pData;
    uint32_t dwAddr, dwPageSize;
    uint8_t bPageNr;
    uint32_t DelayAfter0x100Block, DelayAfterEibError;
    std::vector<uint8_t> Buffer;
    uint32_t dwStart, dwEnd, dwSize;
    uint32_t dwDataToWrite;
    uint32_t dwPageMaske;
    uint32_t dwWriteBase;  // the address the cluster's DownloadStart announced: offsets count from here
    std::unique_ptr<TADM1> pADM1;
};

class TDownloadEibCluster : public TDownloadCluster<TDownloadEibCluster, TDownloadEibPage> {
public:
    static constexpr const char* kName = "TDownloadEibCluster";
    static constexpr const char* kPageName = "TDownloadEibPage";
    static constexpr const char* kPoolName = "TDownloadEibClusterPool";
    static constexpr int kCaption = 2224;  // the caption of its and the pool's errors
    static constexpr const char* kUnit = "DownloadEibCluster.cpp";
    // A page's direct writes carry their offset in the cluster in 16 bits.
    static constexpr uint64_t kMaxClusterSize = 0x10000;

    using TDownloadCluster::TDownloadCluster;
    void DownloadStop();
};

using TDownloadEibClusterPool = TDownloadClusterPool<TDownloadEibCluster>;

class TDownloadEib {
public:
    explicit TDownloadEib(TZielsystem* pZs) : pZs(pZs) {}
    // True when every page and cluster went through; every failure is raised.
    bool Download(THexFileData* pData, uint32_t dwPageAnzahl, uint32_t dwPageSize, TEnumDownloadInit eInit);
    // The progress line of the download counters of the target system.
    static void Anzeige(TZielsystem* pZs);

    TZielsystem* pZs;
};

} // namespace holmar
