#include "targetsys/download/DownloadRS232.h"

#include "targetsys/download/DownloadEib.h"

#include <algorithm>

#include "platform/Tick.h"
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"

namespace holmar {

namespace {
constexpr int TXT_ADRESSE = 2201;
constexpr int TXT_CHECKSUMME_PRUEFEN = 2213;
constexpr int TXT_DATEN = 2215;
constexpr int TXT_DOWNLOAD_RS232 = TDownloadRS232Cluster::kCaption;
constexpr unsigned kChecksumRetries = 11;

using clusterdownload::Clamp;
using clusterdownload::Indented;
using clusterdownload::Trace;
} // namespace

// ---- progress ----

void TDownloadRS232::Anzeige(TZielsystem* z) { TDownloadEib::Anzeige(z); }

bool TDownloadRS232::Download(THexFileData* pData, uint32_t dwPageAnzahl, uint32_t dwPageSize, TEnumDownloadInit eInit) {
    Trace(pZs, "*** TDownloadRS232::Download(THexFileData)");
    TDownloadRS232ClusterPool pool(pZs, pData, dwPageAnzahl, dwPageSize, eInit);
    pool.Erstellen();
    pool.Uebertragung();
    return true;
}

// ---- cluster ----

TDownloadRS232Cluster::TDownloadRS232Cluster(TZielsystem* z, THexFileData* d, uint32_t addr, uint32_t pages, uint32_t size,
                                         TEnumDownloadInit init)
    : pZs(z), pData(d), dwAddr(addr), dwPageAnzahl(pages), dwPageSize(size), eInit(init), dwStart(0), dwEnd(0),
      dwSize(0), dwDataToWrite(0) {
    Trace(pZs, "*** TDownloadRS232Cluster::TDownloadRS232Cluster");
    if (Clamp(pData, addr, uint64_t(pages) * size, dwStart, dwEnd)) {
        dwSize = dwEnd - dwStart + 1;
        dwDataToWrite = pData->PatchAnzahl(dwStart, dwSize);
    }
}

TDownloadRS232Cluster::~TDownloadRS232Cluster() {
    Trace(pZs, "*** TDownloadRS232Cluster::~TDownloadRS232Cluster");
    FreeListPage();
}

void TDownloadRS232Cluster::FreeListPage() {
    Trace(pZs, "*** TDownloadRS232Cluster::FreeListPage");
    Pages.clear();
}

void TDownloadRS232Cluster::Erstellung() {
    Trace(pZs, "*** TDownloadRS232Cluster::Erstellung");
    FreeListPage();
    const uint64_t cluster = uint64_t(dwPageAnzahl) * dwPageSize;
    uint8_t nr = 0;
    for (uint64_t a = dwAddr; a <= dwAddr + cluster - 1; a += dwPageSize, ++nr) {
        Indented(pZs, Format("new TDownloadRS232Page: dwAddr=0x%06X dwPageSize=0x%06X bPageNr=0x%02X", uint32_t(a),
                             dwPageSize, nr));
        Pages.push_back(std::make_unique<TDownloadRS232Page>(pZs, pData, uint32_t(a), dwPageSize, nr));
    }
    dwDataToWrite = 0;
    for (auto& p : Pages) {
        p->Erstellung();
        dwDataToWrite += p->dwDataToWrite;
    }
    Indented(pZs, Format("dwAddrStart=0x%06X dwAddrEnd=0x%06X dwClusterSize=0x%06X dwDataToWrite=0x%06X", dwAddr,
                         uint32_t(dwAddr + cluster - 1), uint32_t(cluster), dwDataToWrite));
}

void TDownloadRS232Cluster::DownloadStart() {
    Trace(pZs, "*** TDownloadRS232Cluster::DownloadStart");
    pZs->DownloadStart(dwStart, dwSize, eInit, pData->Init(), "");
}

void TDownloadRS232Cluster::DownloadStop() {
    Trace(pZs, "*** TDownloadRS232Cluster::DownloadStop");
    pZs->DownloadStop("");
}

void TDownloadRS232Cluster::ChecksummenPruefung() {
    const char* F = "TDownloadRS232Cluster::ChecksummenPruefung";
    Trace(pZs, std::string("*** ") + F);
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
        ThrowZielsystem(Text(TXT_ZIELSYSTEM), Text(TXT_DOWNLOAD_RS232), detail, "DownloadRS232Cluster.cpp", __LINE__, F);
    }
}

void TDownloadRS232Cluster::Uebertragung() {
    Trace(pZs, "*** TDownloadRS232Cluster::Uebertragung");
    if (dwDataToWrite == 0) return;
    DownloadStart();
    for (auto& p : Pages) p->Uebertragung();
    DownloadStop();
    ChecksummenPruefung();
}

// ---- page ----

TDownloadRS232Page::TDownloadRS232Page(TZielsystem* z, THexFileData* d, uint32_t addr, uint32_t size, uint8_t nr)
    : pZs(z), pData(d), dwAddr(addr), dwPageSize(size), bPageNr(nr), dwStart(0), dwEnd(0), dwSize(0),
      dwDataToWrite(0), dwPageMaske(size - 1), dwClusterAddr(addr - uint32_t(nr) * size) {
    Trace(pZs, "*** TDownloadRS232Page::TDownloadRS232Page");
    DelayAfter0x100Block = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfter0x100Block", uint32_t(100));
    DelayAfterRS232Error = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfterRS232Error", uint32_t(100));
    // A page wholly outside the window (a window that starts or ends inside its clusters) has
    // nothing to write.
    if (Clamp(pData, addr, size, dwStart, dwEnd)) {
        dwSize = dwEnd - dwStart + 1;
        dwDataToWrite = pData->PatchAnzahl(dwStart, dwSize);
    }
}

TDownloadRS232Page::~TDownloadRS232Page() { Trace(pZs, "*** TDownloadRS232Page::~TDownloadRS232Page"); }

// ---- blocks ----

TRS232TxDataBlock::~TRS232TxDataBlock() { FreeList(); }

void TRS232TxDataBlock::Add(const uint8_t* p, uint32_t addr, uint32_t length) {
    Trace(pZs, "*** TRS232TxDataBlock::Add");
    Blocks.push_back({std::vector<uint8_t>(p, p + length), addr});
}

bool TRS232TxDataBlock::Ausfuehrung() {
    if (!pZs) return false;
    Trace(pZs, "*** TRS232TxDataBlock::Ausfuehrung");
    if (Blocks.empty()) return false;
    for (auto& b : Blocks) {
        Indented(pZs, Format("DataWrite 0x%05lX..0x%05lX:", (unsigned long)b.dwAddr,
                             (unsigned long)(b.dwAddr + b.data.size() - 1)));
        pZs->DataWrite(b.data.data(), b.dwAddr, uint32_t(b.data.size()), "");
    }
    return true;
}

void TRS232TxDataBlock::FreeList() {
    if (pZs) Trace(pZs, "*** TRS232TxDataBlock::FreeList");
    Blocks.clear();
}

void TDownloadRS232Page::Erstellung() {
    const char* F = "TDownloadRS232Page::Erstellung";
    Trace(pZs, std::string("*** ") + F);
    if (dwDataToWrite == 0) return;
    {
        TLogIndent indent(pZs->pLog);
        Trace(pZs, Format("theroretisch: dwAddrStart=0x%06X dwPageSize=0x%06X dwPageMaske=0x%06X", dwAddr, dwPageSize,
                          dwPageMaske));
        Trace(pZs, Format("aktuell: dwStart=0x%06X dwSize=0x%06X dwDataToWrite=0x%06X bPageNr=0x%02X ", dwStart, dwSize,
                          dwDataToWrite, bPageNr));
    }
    try {
        pZs->pLog->Dump(pData, dwStart, uint16_t(std::min<uint32_t>(dwSize, 0xFFFF)));
    } catch (const platform::Exception& e) {
        Trace(pZs, Format("Fehler in LOG_Dump(%s) = '%s'", pData->Name.c_str(), e.what()));
        ThrowZielsystem("DOWNLOAD", e.what(), e.what(), "DownloadRS232Page.cpp", __LINE__, F);
    }
    pTxData = std::make_unique<TRS232TxDataBlock>(pZs);
    Buffer.assign(dwSize, 0);
    // A buffer size of 0 would never get past a present byte: one byte is the least a run holds.
    const uint32_t maxRun = std::max<uint32_t>(1, pZs->GetClientBufferSize());
    for (uint64_t a = dwStart; a <= dwEnd;) {
        if (!pData->GetPatch(uint32_t(a))) {
            ++a;
            continue;
        }
        const uint32_t runStart = uint32_t(a);
        uint32_t n = 0;
        while (a <= dwEnd && n < maxRun && pData->GetPatch(uint32_t(a))) {
            Buffer[n++] = pData->GetData(uint32_t(a));
            ++a;
        }
        const uint32_t offset = runStart - dwClusterAddr;
        pTxData->Add(Buffer.data(), offset, n);
        std::string line = Format("DataWrite 0x%05lX..0x%05lX:", (unsigned long)offset, (unsigned long)(offset + n - 1));
        for (uint32_t i = 0; i < n; ++i) line += Format(" %02X", Buffer[i]);
        Indented(pZs, line);
    }
}

void TDownloadRS232Page::Uebertragung() {
    const char* F = "TDownloadRS232Page::Uebertragung";
    Trace(pZs, std::string("*** ") + F);
    if (dwDataToWrite == 0) return;
    pZs->dwAktAddr = dwStart;
    TDownloadRS232::Anzeige(pZs);
    pZs->ggfInitRS232();
    const unsigned tries = pZs->pProtokollRS232->MaxRepeat;
    bool ok = false;
    for (unsigned t = 0; t < tries && !ok; ++t) {
        pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
        try {
            ok = pTxData->Ausfuehrung();
        } catch (const EBenutzerAbbruch&) {
            throw;
        } catch (...) {
            ok = false;
        }
        if (!ok) pZs->Delay(DelayAfterRS232Error);
    }
    if (!ok) throw EPageChkSum(F);
    pZs->dwWritten += dwDataToWrite;
    pZs->dwAktAddr = dwStart;
    TDownloadRS232::Anzeige(pZs);
    pZs->Delay(DelayAfter0x100Block);
}

} // namespace holmar
