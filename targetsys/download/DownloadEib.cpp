/*
 * Writes an image over EIB in two passes. Download builds a cluster pool on the stack, whose
 * Erstellen splits the window into clusters and pages. Each page's Erstellung records an ADM1
 * program of its writes. The pool's Uebertragung then opens each cluster, runs its pages' programs
 * and closes it with DownloadStop here. Pages share the target system's progress counters
 * (dwAktAddr, dwWritten), which Anzeige turns into the progress line. A page's program only exists
 * after Erstellung, so building must come before sending.
 */
#include "targetsys/download/DownloadEib.h"

#include <algorithm>

#include "platform/Tick.h"
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemEib.h"

namespace holmar {

namespace {
constexpr int TXT_ADRESSE = 2201;
constexpr int TXT_DATEN = 2215;
constexpr unsigned kRunBytes = 11;

using clusterdownload::Indented;
using clusterdownload::Trace;
} // namespace

// ---- progress ----

void TDownloadEib::Anzeige(TZielsystem* z) {
    z->dwTickNow = platform::GetTickCount();
    // A zero dwToWrite shows 0% instead of dividing by zero; for example, 0x300 written of 0x400
    // shows " 75.0%".
    const double percent = z->dwToWrite ? double(z->dwWritten) * 100.0 / double(z->dwToWrite) : 0.0;
    const std::string line =
        Format("%s=0x%05lX: %s=%lu/%lu  - %5.1f%%", Text(TXT_ADRESSE).c_str(), (unsigned long)z->dwAktAddr,
               Text(TXT_DATEN).c_str(), (unsigned long)z->dwWritten, (unsigned long)z->dwToWrite, percent);
    // Every progress update is also a point where a user abort can stop the download, before and
    // after each page.
    z->ggfBenutzerAbbruch("Benutzer-Abbruch");
    z->MeterText2(line);
    Trace(z, "ANZEIGE: " + line);
    // The tick difference times 0.001 is logged as the runtime in seconds.
    Indented(z, Format("Addr=0x%06X ToWrite=0x%06X Written=0x%06X Runtime= %.3fs Start=%lu Now=%lu", z->dwAktAddr,
                       z->dwToWrite, z->dwWritten, platform::TicksSince(z->dwTickStart, z->dwTickNow) * 0.001,
                       (unsigned long)z->dwTickStart, (unsigned long)z->dwTickNow));
}

bool TDownloadEib::Download(THexFileData* pData, uint32_t dwPageAnzahl, uint32_t dwPageSize, TEnumDownloadInit eInit) {
    Trace(pZs, "*** TDownloadEib::Download(THexFileData)");
    // The pool is a local, so its destructor frees every cluster and page even when Erstellen or
    // Uebertragung throws.
    TDownloadEibClusterPool pool(pZs, pData, dwPageAnzahl, dwPageSize, eInit);
    pool.Erstellen();
    pool.Uebertragung();
    // Only reached when nothing threw: each failure leaves as an exception, so false is never
    // returned.
    return true;
}

// ---- cluster ----

void TDownloadEibCluster::DownloadStop() {
    Trace(pZs, "*** TDownloadEibCluster::DownloadStop");
    // After the pages' ADM1 runs, the EIB link is set up as needed and communication is started
    // again before the stop command is sent.
    pZs->ggfInitEIB();
    pZs->pZielsystemEib->EibStartComm();
    pZs->DownloadStop("");
}

// ---- page ----

TDownloadEibPage::TDownloadEibPage(TZielsystem* z, THexFileData* d, uint32_t addr, uint32_t size, uint8_t nr,
                                   uint32_t last)
    : pZs(z), pData(d), dwAddr(addr), dwPageSize(size), bPageNr(nr), dwStart(0), dwEnd(0), dwSize(0),
      dwDataToWrite(0), dwPageMaske(size - 1), dwWriteBase(clusterdownload::WriteBase(d, addr, size, nr)) {
    Trace(pZs, "*** TDownloadEibPage::TDownloadEibPage");
    // Both delays come from the profile, with 100 and 2500 as defaults, and are read again for
    // each page.
    DelayAfter0x100Block = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfter0x100Block", uint32_t(100));
    DelayAfterEibError = pZs->pProfile->ProfileRW("Zielsystem", "DelayAfterEibError", uint32_t(2500));
    // A page wholly outside the window (a window that ends inside its last cluster) has nothing
    // to write; a page of a window that begins inside its cluster ends with the cluster.
    if (clusterdownload::ClampPage(pData, addr, size, last, dwStart, dwEnd)) {
        // The clamped range is inclusive: 0x4100..0x41FF gives 0x100 bytes.
        dwSize = dwEnd - dwStart + 1;
        dwDataToWrite = pData->PatchAnzahl(dwStart, dwSize);
    }
}

TDownloadEibPage::~TDownloadEibPage() { Trace(pZs, "*** TDownloadEibPage::~TDownloadEibPage"); }

void TDownloadEibPage::Erstellung() {
    const char* F = "TDownloadEibPage::Erstellung";
    Trace(pZs, std::string("*** ") + F);
    // A page with no present bytes gets no program; Uebertragung returns on the same test, so its
    // missing pADM1 is never used.
    if (dwDataToWrite == 0) return;
    {
        TLogIndent indent(pZs->pLog);
        Trace(pZs, Format("theroretisch: dwAddrStart=0x%06X dwPageSize=0x%06X dwPageMaske=0x%06X", dwAddr, dwPageSize,
                          dwPageMaske));
        Trace(pZs, Format("aktuell: dwStart=0x%06X dwSize=0x%06X dwDataToWrite=0x%06X bPageNr=0x%02X ", dwStart, dwSize,
                          dwDataToWrite, bPageNr));
    }
    try {
        // The dump length is 16 bits, so a page longer than 0xFFFF bytes is only dumped up to that
        // length.
        pZs->pLog->Dump(pData, dwStart, uint16_t(std::min<uint32_t>(dwSize, 0xFFFF)));
    } catch (const platform::Exception& e) {
        Trace(pZs, Format("Fehler in LOG_Dump(%s) = '%s'", pData->Name.c_str(), e.what()));
        // A failing dump aborts the download as a target-system error.
        ThrowZielsystem("DOWNLOAD", e.what(), e.what(), "DownloadEibPage.cpp", __LINE__, F);
    }
    Buffer.assign(dwSize, 0);
    pADM1 = std::make_unique<TADM1>(4000);
    pADM1->Connect();
    // The address runs in 64 bits so that a <= dwEnd still ends when dwEnd is 0xFFFFFFFF.
    for (uint64_t a = dwStart; a <= dwEnd;) {
        if (!pData->GetPatch(uint32_t(a))) {
            ++a;
            continue;
        }
        const uint32_t runStart = uint32_t(a);
        unsigned n = 0;
        // A run is consecutive present bytes, at most kRunBytes long; a gap ends it. For example,
        // 24 present bytes from 0x4100 become runs of 11, 11 and 2.
        while (a <= dwEnd && n < kRunBytes && pData->GetPatch(uint32_t(a))) {
            Buffer[n++] = pData->GetData(uint32_t(a));
            ++a;
        }
        // Offsets count from the cluster's announced start: a run at 0x4105 with write base 0x4000
        // goes to offset 0x105.
        const uint32_t offset = runStart - dwWriteBase;
        pADM1->WriteDirectUserMem(offset, n, Buffer.data());
        std::string line = Format("ADM1_WriteDirectUserMem 0x%05lX:", (unsigned long)offset);
        for (unsigned i = 0; i < n; ++i) line += Format(" %02X", Buffer[i]);
        Indented(pZs, line);
    }
    const uint8_t sum = pData->Checksumme8Bit(dwStart, dwSize, 0xFF);
    Indented(pZs, Format("Checksummen-Berechung dwStart=0x%06X dwSize=0x%06X bChecksumme=0x%02X", dwStart, dwSize, sum));
    // Each page number has its own address in the checksum area; the pair written there is 0xAA
    // followed by the page's 8-bit sum.
    const uint32_t csAddr = TBootloaderProtokollQuor1Eib::kChecksumArea + bPageNr;
    auto seg = std::make_unique<TADM1_Segment>(3, csAddr, csAddr + 1);
    seg->Add(csAddr, uint8_t(0xAA));
    seg->Add(csAddr + 1, sum);
    pADM1->AddSegment(std::move(seg));
    // Unlike the data runs, the checksum is written with verification.
    pADM1->WriteVerifyUserMem(csAddr, 2);
    Indented(pZs, Format("ADM1_WriteVerifyUserMem 0x%05lX: %02X %02X <-- Checksumme (8-Bit)", (unsigned long)csAddr,
                         0xAA, sum));
    // The program is only recorded here; Uebertragung runs it through Ausfuehrung.
    pADM1->End();
}

void TDownloadEibPage::Uebertragung() {
    const char* F = "TDownloadEibPage::Uebertragung";
    Trace(pZs, std::string("*** ") + F);
    if (dwDataToWrite == 0) return;
    pZs->dwAktAddr = dwStart;
    TDownloadEib::Anzeige(pZs);
    pZs->ggfInitEIB();
    // With MaxRepeat 0 no try is made, and the page fails with just its method name.
    const unsigned tries = pZs->pProtokollEib->MaxRepeat;
    bool ok = false;
    std::string cause;  // why the last try failed
    for (unsigned t = 0; t < tries && !ok; ++t) {
        pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
        try {
            ok = pADM1->Ausfuehrung(pZs);
            if (!ok)
                cause = Format("Ets2Cdi->EibExecuteProcedure() = %d: %s", pADM1->iErgebnis,
                               pZs->pEibResult->Text(pADM1->iErgebnis).c_str());
        } catch (const EBenutzerAbbruch&) {
            // A user abort is passed on at once and never retried.
            throw;
        } catch (const E_ADM1&) {
            // The tool's bus driver could not be restarted (its box is shown): no later try or
            // download mode can reach the device.
            throw;
        } catch (const std::exception& e) {
            // Any other standard exception counts as a failed try, and its cause is kept for the
            // final error.
            cause = Ursache(e);
        } catch (...) {
            cause = "unbekannter Fehler";
        }
        if (!ok) {
            Indented(pZs, Format("ERROR: Versuch %u/%u: ", t + 1, tries) + cause);
            // The delay follows every failed try, the last one included.
            pZs->Delay(DelayAfterEibError);
        }
    }
    // Only the last try's cause is reported.
    if (!ok) throw EPageChkSum(cause.empty() ? std::string(F) : std::string(F) + "\n" + cause);
    // The counter grows by the page's present bytes, not its size.
    pZs->dwWritten += dwDataToWrite;
    pZs->dwAktAddr = dwStart;
    TDownloadEib::Anzeige(pZs);
    // Each sent page is followed by this pause.
    pZs->Delay(DelayAfter0x100Block);
}

} // namespace holmar
