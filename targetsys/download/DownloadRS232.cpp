/*
 * Writes an image over RS232 using the same shared cluster pool as the EIB download. Download
 * checks the client buffer size, then builds and sends the pool. Each page's Erstellung splits its
 * present bytes into runs of at most the client buffer size and stores them in a
 * TRS232TxDataBlock. Uebertragung sends them as DataWrite commands between its cluster's
 * DownloadStart and DownloadStop. Progress uses the EIB progress line on the shared target-system
 * counters.
 */
#include "targetsys/download/DownloadRS232.h"

#include "targetsys/download/DownloadEib.h"

#include <algorithm>

#include "platform/Tick.h"
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"

namespace holmar {

namespace {
using clusterdownload::Indented;
using clusterdownload::Trace;
} // namespace

// ---- progress ----

void TDownloadRS232::Anzeige(TZielsystem* z) { TDownloadEib::Anzeige(z); }

bool TDownloadRS232::Download(THexFileData* pData, uint32_t dwPageAnzahl, uint32_t dwPageSize, TEnumDownloadInit eInit) {
    Trace(pZs, "*** TDownloadRS232::Download(THexFileData)");
    // The buffer size is checked before any cluster or page is built.
    pZs->CheckClientBufferSize("TDownloadRS232::Download");
    TDownloadRS232ClusterPool pool(pZs, pData, dwPageAnzahl, dwPageSize, eInit);
    pool.Erstellen();
    pool.Uebertragung();
    return true;
}

// ---- cluster ----

void TDownloadRS232Cluster::DownloadStop() {
    Trace(pZs, "*** TDownloadRS232Cluster::DownloadStop");
    // Unlike EIB, the link is not set up again before the stop command.
    pZs->DownloadStop("");
}

// ---- page ----

TDownloadRS232Page::TDownloadRS232Page(TZielsystem* z, THexFileData* d, uint32_t addr, uint32_t size, uint8_t nr,
                                       uint32_t last)
    : pZs(z), pData(d), dwAddr(addr), dwPageSize(size), bPageNr(nr), dwStart(0), dwEnd(0), dwSize(0),
      dwDataToWrite(0), dwPageMaske(size - 1), dwWriteBase(clusterdownload::WriteBase(d, addr, size, nr)) {
    Trace(pZs, "*** TDownloadRS232Page::TDownloadRS232Page");
    DelayAfter0x100Block = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfter0x100Block", uint32_t(100));
    // Both delays default to 100 when the profile has no value.
    DelayAfterRS232Error = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfterRS232Error", uint32_t(100));
    // A page wholly outside the window (a window that ends inside its last cluster) has nothing
    // to write; a page of a window that begins inside its cluster ends with the cluster.
    if (clusterdownload::ClampPage(pData, addr, size, last, dwStart, dwEnd)) {
        dwSize = dwEnd - dwStart + 1;
        dwDataToWrite = pData->PatchAnzahl(dwStart, dwSize);
    }
}

TDownloadRS232Page::~TDownloadRS232Page() { Trace(pZs, "*** TDownloadRS232Page::~TDownloadRS232Page"); }

// ---- blocks ----

TRS232TxDataBlock::~TRS232TxDataBlock() { FreeList(); }

void TRS232TxDataBlock::Add(const uint8_t* p, uint32_t addr, uint32_t length) {
    Trace(pZs, "*** TRS232TxDataBlock::Add");
    // Each block owns a copy of the bytes, so the caller can reuse its buffer for the next run.
    Blocks.push_back({std::vector<uint8_t>(p, p + length), addr});
}

// False with no target system or no blocks. Otherwise every block is sent as one DataWrite, in the
// order it was added.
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
    // The trace needs pZs, but the list is cleared either way.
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
    // Each Erstellung starts a new block list, which replaces the one before.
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
        // For example, with a buffer size of 64, 100 consecutive present bytes become runs of 64
        // and 36.
        while (a <= dwEnd && n < maxRun && pData->GetPatch(uint32_t(a))) {
            Buffer[n++] = pData->GetData(uint32_t(a));
            ++a;
        }
        // As with EIB, offsets count from the cluster's announced start.
        const uint32_t offset = runStart - dwWriteBase;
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
    std::string cause;  // why the last try failed
    for (unsigned t = 0; t < tries && !ok; ++t) {
        pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
        try {
            // A failed try sends all of the page's blocks again, from the first.
            ok = pTxData->Ausfuehrung();
            if (!ok) cause = "keine Daten";
        } catch (const EBenutzerAbbruch&) {
            throw;
        } catch (const std::exception& e) {
            cause = Ursache(e);
        } catch (...) {
            cause = "unbekannter Fehler";
        }
        if (!ok) {
            Indented(pZs, Format("ERROR: Versuch %u/%u: ", t + 1, tries) + cause);
            pZs->Delay(DelayAfterRS232Error);
        }
    }
    // After every try fails, only the last cause is reported; with MaxRepeat 0 the error holds
    // just the method name.
    if (!ok) throw EPageChkSum(cause.empty() ? std::string(F) : std::string(F) + "\n" + cause);
    pZs->dwWritten += dwDataToWrite;
    pZs->dwAktAddr = dwStart;
    TDownloadRS232::Anzeige(pZs);
    // Each sent page is followed by this pause.
    pZs->Delay(DelayAfter0x100Block);
}

} // namespace holmar
