#pragma once
// The clusters and the pool of clusters both page downloads (EIB and RS232) share: the image's
// window split into clusters of whole pages, each made and then sent in turn. A cluster kind
// gives its own name, its pages' and its pool's for the trace (`kName`, `kPageName`,
// `kPoolName`), the caption of its errors (`kCaption`), the unit its errors name (`kUnit`) and
// how a cluster is closed (`DownloadStop`).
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
constexpr int TXT_CHECKSUMME_PRUEFEN = 2213;
constexpr int TXT_CLUSTER_ERSTELLEN = 2214;
constexpr unsigned kChecksumRetries = 11;

void Trace(TZielsystem* z, const std::string& s);
void Indented(TZielsystem* z, const std::string& s);
// The part of [addr, addr + size - 1] inside the image window; false when nothing is.
bool Clamp(const THexFileData* d, uint64_t addr, uint64_t size, uint32_t& start, uint32_t& end);
// Where the device puts the bytes of page bPageNr of a cluster: its DownloadStart announces the
// cluster cut to the image window, and every write offset counts from that address, as the
// pages do. For a window that starts inside the cluster this is the window's start, not the
// cluster address.
uint32_t WriteBase(const THexFileData* d, uint32_t dwPageAddr, uint32_t dwPageSize, uint8_t bPageNr);
// The part of the page at dwPageAddr inside the image window and its cluster (up to dwLast);
// false when nothing is.
bool ClampPage(const THexFileData* d, uint32_t dwPageAddr, uint32_t dwPageSize, uint32_t dwLast, uint32_t& start,
               uint32_t& end);
} // namespace clusterdownload

// One cluster of pages of the kind TPage; TKind derives from it and closes the cluster.
template <class TKind, class TPage> class TDownloadCluster {
public:
    TDownloadCluster(TZielsystem* z, THexFileData* d, uint32_t addr, uint32_t pages, uint32_t size,
                     TEnumDownloadInit init)
        : pZs(z), pData(d), dwAddr(addr), dwPageAnzahl(pages), dwPageSize(size), eInit(init) {
        clusterdownload::Trace(pZs, "*** " + Member(TKind::kName));
        if (clusterdownload::Clamp(pData, addr, uint64_t(pages) * size, dwStart, dwEnd)) {
            dwSize = dwEnd - dwStart + 1;
            dwDataToWrite = pData->PatchAnzahl(dwStart, dwSize);
        }
    }
    ~TDownloadCluster() {
        clusterdownload::Trace(pZs, "*** " + Member(std::string("~") + TKind::kName));
        FreeListPage();
    }
    TDownloadCluster(const TDownloadCluster&) = delete;
    TDownloadCluster& operator=(const TDownloadCluster&) = delete;

    void Erstellung();
    void DownloadStart() {
        clusterdownload::Trace(pZs, "*** " + Member("DownloadStart"));
        pZs->DownloadStart(dwStart, dwSize, eInit, pData->Init(), "");
    }
    void ChecksummenPruefung();
    void Uebertragung() {
        clusterdownload::Trace(pZs, "*** " + Member("Uebertragung"));
        if (dwDataToWrite == 0 && !Initialises()) return;
        DownloadStart();
        for (auto& p : Pages) p->Uebertragung();
        static_cast<TKind*>(this)->DownloadStop();
        ChecksummenPruefung();
    }
    void FreeListPage() {
        clusterdownload::Trace(pZs, "*** " + Member("FreeListPage"));
        Pages.clear();
    }

    TZielsystem* pZs;
    THexFileData* pData;
    uint32_t dwAddr, dwPageAnzahl, dwPageSize;
    TEnumDownloadInit eInit;
    uint32_t dwStart = 0, dwEnd = 0, dwSize = 0;
    uint32_t dwDataToWrite = 0;
    std::vector<std::unique_ptr<TPage>> Pages;

    // An initialising start fills the announced range with the fill byte: a cluster whose
    // image bytes all equal it (dropped from what is sent) must still be opened and checked, or
    // the device keeps its old bytes there.
    bool Initialises() const {
        THexFileData* image = pZs->pDownloadImage;
        if (eInit != edmInit || !image || dwSize == 0) return false;
        if (image->AddrStart() != pData->AddrStart() || image->AddrEnd() != pData->AddrEnd()) return false;
        return image->PatchAnzahl(dwStart, dwSize) != 0;
    }

protected:
    static std::string Member(const std::string& name) { return std::string(TKind::kName) + "::" + name; }
};

template <class TKind, class TPage> void TDownloadCluster<TKind, TPage>::Erstellung() {
    using namespace clusterdownload;
    Trace(pZs, "*** " + Member("Erstellung"));
    FreeListPage();
    const uint64_t cluster = uint64_t(dwPageAnzahl) * dwPageSize;
    const uint64_t last = dwAddr + cluster - 1;
    // The pages count from the address the DownloadStart announces, as the page writes' offsets
    // do: for a window that begins inside the cluster that is the window's start, so page n (its
    // number goes with its check bytes) is the part at n x page size from there.
    uint8_t nr = 0;
    for (uint64_t a = dwSize ? dwStart : dwAddr; a <= last; a += dwPageSize, ++nr) {
        Indented(pZs, Format("new %s: dwAddr=0x%06X dwPageSize=0x%06X bPageNr=0x%02X", TKind::kPageName, uint32_t(a),
                             dwPageSize, nr));
        Pages.push_back(std::make_unique<TPage>(pZs, pData, uint32_t(a), dwPageSize, nr, uint32_t(last)));
    }
    dwDataToWrite = 0;
    for (auto& p : Pages) {
        p->Erstellung();
        dwDataToWrite += p->dwDataToWrite;
    }
    Indented(pZs, Format("dwAddrStart=0x%06X dwAddrEnd=0x%06X dwClusterSize=0x%06X dwDataToWrite=0x%06X", dwAddr,
                         uint32_t(dwAddr + cluster - 1), uint32_t(cluster), dwDataToWrite));
}

template <class TKind, class TPage> void TDownloadCluster<TKind, TPage>::ChecksummenPruefung() {
    using namespace clusterdownload;
    const std::string F = Member("ChecksummenPruefung");
    Trace(pZs, "*** " + F);
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    pZs->MeterText2(Text(TXT_CHECKSUMME_PRUEFEN));
    const uint16_t image = pData->Checksumme16Bit(dwStart, dwSize, 0xFFFF);
    for (unsigned retry = 0;; ++retry) {
        uint16_t device = 0;
        pZs->ChecksummeGet(&device, dwStart, dwSize, "");
        if (device == image) return;
        const std::string detail = Format("16-Bit-Checksummen: ETS=0x%04X  Device=0x%04X", image, device);
        Trace(pZs, "ERROR: " + detail);
        // 0xAA44 is the request itself, still unanswered: ask again.
        if (device == 0xAA44 && retry < kChecksumRetries) continue;
        ThrowZielsystem(Text(TXT_ZIELSYSTEM), Text(TKind::kCaption), detail, TKind::kUnit, __LINE__, F);
    }
}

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
    // The offsets of a page's writes in its cluster have the width of the medium's write
    // commands (TCluster::kMaxClusterSize).
    if (!pData || cluster == 0 || cluster > TCluster::kMaxClusterSize || dwPageAnzahl > 256)
        ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TCluster::kCaption),
                 Format("dwPageAnzahl=0x%X dwPageSize=0x%X invalid", dwPageAnzahl, dwPageSize), F);
    // The download commands carry addresses and sizes in 3 bytes: a window reaching above
    // 16 MB would be written at its address modulo 16 MB. Refused before anything is sent.
    if (pData->AddrEnd() > 0xFFFFFF || pData->AddrStart() > pData->AddrEnd())
        ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TCluster::kCaption),
                 Format("dwAddrStart=0x%08X dwAddrEnd=0x%08X > 0xFFFFFF", pData->AddrStart(), pData->AddrEnd()), F);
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
