#pragma once
// The pool of clusters both page downloads (EIB and RS232) share: the image's window split into
// clusters of whole pages, each made and then sent in turn. A cluster kind gives its own name
// and its pool's for the trace (`kName`, `kPoolName`) and the caption of the pool's errors
// (`kCaption`).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

namespace clusterdownload {
constexpr int TXT_CLUSTER_ERSTELLEN = 2214;

void Trace(TZielsystem* z, const std::string& s);
void Indented(TZielsystem* z, const std::string& s);
// The part of [addr, addr + size - 1] inside the image window; false when nothing is.
bool Clamp(const THexFileData* d, uint64_t addr, uint64_t size, uint32_t& start, uint32_t& end);
} // namespace clusterdownload

template <class TCluster> class TDownloadClusterPool {
public:
    TDownloadClusterPool(TZielsystem* z, THexFileData* d, uint32_t pages, uint32_t size, TEnumDownloadInit init)
        : pZs(z), pData(d), dwPageAnzahl(pages), dwPageSize(size), eInit(init) {
        clusterdownload::Trace(pZs, "*** " + Member(TCluster::kPoolName));
    }
    ~TDownloadClusterPool() {
        clusterdownload::Trace(pZs, "*** " + Member(std::string("~") + TCluster::kPoolName));
        FreeListCluster();
    }
    TDownloadClusterPool(const TDownloadClusterPool&) = delete;
    TDownloadClusterPool& operator=(const TDownloadClusterPool&) = delete;

    void Erstellen();
    void Uebertragung() {
        clusterdownload::Trace(pZs, "*** " + Member("Uebertragung"));
        for (auto& c : Cluster) c->Uebertragung();
    }
    void FreeListCluster() {
        clusterdownload::Trace(pZs, "*** " + Member("FreeListCluster"));
        Cluster.clear();
    }

    TZielsystem* pZs;
    THexFileData* pData;
    uint32_t dwPageAnzahl, dwPageSize;
    TEnumDownloadInit eInit;
    uint32_t dwStart = 0, dwEnd = 0;
    uint32_t dwDataToWrite = 0;
    std::vector<std::unique_ptr<TCluster>> Cluster;

private:
    static std::string Member(const std::string& name) { return std::string(TCluster::kPoolName) + "::" + name; }
};

template <class TCluster> void TDownloadClusterPool<TCluster>::Erstellen() {
    using namespace clusterdownload;
    const std::string F = Member("Erstellen");
    Trace(pZs, "*** " + F);
    // Sizes come from files; a zero or a cluster beyond 32 bits would divide by zero or wrap.
    const uint64_t cluster = uint64_t(dwPageAnzahl) * dwPageSize;
    // Page numbers are bytes (over EIB each page also has its own checksum byte in the
    // mailbox): at most 256 pages.
    if (!pData || cluster == 0 || cluster > 0x80000000ull || dwPageAnzahl > 256)
        ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TCluster::kCaption),
                 Format("dwPageAnzahl=0x%X dwPageSize=0x%X invalid", dwPageAnzahl, dwPageSize), F);
    const uint64_t start = pData->AddrStart() / cluster * cluster;
    const uint64_t end = pData->AddrEnd() / cluster * cluster + cluster - 1;
    dwStart = uint32_t(start);
    dwEnd = uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFull));
    {
        TLogIndent indent(pZs->pLog);
        Trace(pZs, Format("Data: dwAddrStart=0x%06X dwAddrEnd=0x%06X ", pData->AddrStart(), pData->AddrEnd()));
        Trace(pZs, Format("dwClusterSize=0x%06X dwPageAnzahl=0x%06X dwPageSize=0x%06X dwStart=0x%06X dwEnd=0x%06X",
                          uint32_t(cluster), dwPageAnzahl, dwPageSize, dwStart, dwEnd));
    }
    FreeListCluster();
    for (uint64_t a = start; a < end; a += cluster) {
        Indented(pZs, Format("new %s: dwAddr=0x%06X dwPageAnzahl=0x%06X  dwPageSize=0x%06X", TCluster::kName,
                             uint32_t(a), dwPageAnzahl, dwPageSize));
        Cluster.push_back(std::make_unique<TCluster>(pZs, pData, uint32_t(a), dwPageAnzahl, dwPageSize, eInit));
    }
    dwDataToWrite = 0;
    for (auto& c : Cluster) {
        c->Erstellung();
        dwDataToWrite += c->dwDataToWrite;
        pZs->ggfBenutzerAbbruch(F);
        pZs->MeterText2(Format("%s 0x%06X..0x%06X", Text(TXT_CLUSTER_ERSTELLEN).c_str(), c->dwAddr,
                               uint32_t(c->dwAddr + cluster - 1)));
    }
}

} // namespace holmar
