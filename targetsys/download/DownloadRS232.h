#pragma once
// The serial download of one image: clusters of whole pages as over EIB, each page a list of
// DataWrite commands of at most the client buffer size, each cluster opened with
// DownloadStart, closed with DownloadStop and checked by the device's 16-bit checksum.
#include <cstdint>
#include <memory>
#include <vector>

#include "targetsys/download/DownloadClusterPool.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TRS232TxDataBlock {
public:
    explicit TRS232TxDataBlock(TZielsystem* pZs) : pZs(pZs) {}
    ~TRS232TxDataBlock();
    void Add(const uint8_t* pData, uint32_t dwAddr, uint32_t dwLength);
    // Sends every block; false when there is none.
    bool Ausfuehrung();
    void FreeList();

    struct TBlock {
        std::vector<uint8_t> data;
        uint32_t dwAddr;
    };
    std::vector<TBlock> Blocks;
    TZielsystem* pZs;
};

class TDownloadRS232Page {
public:
    // dwLast: the last address of the page's cluster.
    TDownloadRS232Page(TZielsystem* pZs, THexFileData* pData, uint32_t dwAddr, uint32_t dwPageSize, uint8_t bPageNr,
                       uint32_t dwLast = 0xFFFFFFFF);
    ~TDownloadRS232Page();
    void Erstellung();
    void Uebertragung();

    TZielsystem* pZs;
    THexFileData* pData;
    uint32_t dwAddr, dwPageSize;
    uint8_t bPageNr;
    uint32_t DelayAfter0x100Block, DelayAfterRS232Error;
    std::vector<uint8_t> Buffer;
    uint32_t dwStart, dwEnd, dwSize;
    uint32_t dwDataToWrite;
    uint32_t dwPageMaske;
    uint32_t dwWriteBase;  // the address the cluster's DownloadStart announced: offsets count from here
    std::unique_ptr<TRS232TxDataBlock> pTxData;
};

class TDownloadRS232Cluster : public TDownloadCluster<TDownloadRS232Cluster, TDownloadRS232Page> {
public:
    static constexpr const char* kName = "TDownloadRS232Cluster";
    static constexpr const char* kPageName = "TDownloadRS232Page";
    static constexpr const char* kPoolName = "TDownloadRS232ClusterPool";
    static constexpr int kCaption = 2225;  // the caption of its and the pool's errors
    static constexpr const char* kUnit = "DownloadRS232Cluster.cpp";
    // DataWrite carries its address in 3 bytes.
    static constexpr uint64_t kMaxClusterSize = 0x1000000;

    using TDownloadCluster::TDownloadCluster;
    void DownloadStop();
};

using TDownloadRS232ClusterPool = TDownloadClusterPool<TDownloadRS232Cluster>;

class TDownloadRS232 {
public:
    explicit TDownloadRS232(TZielsystem* pZs) : pZs(pZs) {}
    bool Download(THexFileData* pData, uint32_t dwPageAnzahl, uint32_t dwPageSize, TEnumDownloadInit eInit);
    static void Anzeige(TZielsystem* pZs);

    TZielsystem* pZs;
};

} // namespace holmar
