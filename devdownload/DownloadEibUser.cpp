// The EIB user-memory download: the new image in pages of at most 64 KB (DownloadStart, blocks
// of 256 bytes, DownloadStop, the device's 16-bit checksum), each block written by one download
// procedure of the tool: direct writes of at most 11 marked bytes, then the block's check bytes
// at 0xFFC00 + block, written and verified.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/DownloadEIB.h"
#include "devdownload/Exceptions.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Pelvane.h"

namespace istren {
namespace {

constexpr const char* kUnit = "DownloadEibUser";
// Blocks step by this size from the page start, so a block is 256-aligned in the image only when
// its page start is.
constexpr uint32_t kBlock = 0x100;
// Longest run one direct write carries: 16 marked bytes in a row become writes of 11 and then 5.
constexpr uint32_t kMaxRun = 11;
constexpr uint16_t kCheckSegment = 3;
// Longest single sleep while waiting, so the abort flag is looked at about this often.
constexpr uint32_t kPollSliceMs = 10;

enum : int {
    TXT_FAST = 22061,
    TXT_NORMAL = 22062,
    TXT_DOWNLOAD_SOFTWARE = 22069,
    TXT_DOWNLOAD_DYRA_EIB = 22042,
    TXT_CHECKSUMME_PRUEFEN = 22074,
    TXT_ADRESSE = 22076,
    TXT_DATEN = 22077,
};

// A block's procedure: the ADM1 program with the step that closes the verified writes.
class TBlockProcedure : public holmar::TADM1 {
public:
    TBlockProcedure() : holmar::TADM1(1000) {}
    // Appends one more step and sets its first byte to 15; it comes after the check-byte write and
    // before End.
    void Step15() {
        NextBefehl();
        Current()[0] = 15;
    }
};

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte buffer; longer output is cut to 255 characters.
std::string Format(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

} // namespace

TDownloadEibUser::~TDownloadEibUser() {
    if (traceLog) traceLog->WriteLine("TDownloadEibUser::~TDownloadEibUser()");
}

void TDownloadEibUser::DetailError(const std::string& details, const char* method, int line) {
    job_->DetailThrow(details, kUnit, line, method);
}

// Called between steps, so a cancel takes effect at the next check, not inside a running tool
// call.
void TDownloadEibUser::CheckAbort(const char* method) {
    if (job_->AbortFlag()) throw E_UserAbbruch(method);
}

// Sums all 256 bytes whether marked or not, wrapping in 8 bits: a block of 0x10 followed by 255
// zero bytes gives 0xFF - 0x10 = 0xEF.
uint8_t TDownloadEibUser::BlockCheck(const anvira::THexFileData& image, uint32_t blockStart) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < kBlock; ++i) sum = uint8_t(sum + image.GetData(blockStart + i));
    return uint8_t(0xFF - sum);
}

// Subtracts each byte from 0xFFFF, wrapping in 16 bits: bytes 0x01 and 0x02 give 0xFFFC, and a
// size of 0 gives 0xFFFF.
uint16_t TDownloadEibUser::PageChecksum(const anvira::THexFileData& image, uint32_t start, uint32_t size) {
    uint16_t sum = 0xFFFF;
    for (uint32_t i = 0; i < size; ++i) sum = uint16_t(sum - image.GetData(start + i));
    return sum;
}

bool TDownloadEibUser::Programmierung() {
    const char* m = "TDownloadEibUser::Programmierung()";
    TDownloadEIB& j = *job_;
    // Settings are read on each run; the counters are reset so the progress of Anzeige starts at
    // zero for this image.
    ProgressByAdress = j.ctx.settings->ReadBool("Download", "ProgressByAdress", false);
    DelayAfter0x100Block = uint32_t(j.ctx.settings->ReadInteger("DownloadEIB", "DelayAfter0x100Block", 100));
    // The image's marked byte count is the 100% of the byte-based progress.
    dwBytesToProg = j.NewSoftware->PatchAnzahl();
    dwBytesProged = 0;
    dwCurrentAddr = 0;
    j.MeterText1(Text(TXT_DOWNLOAD_DYRA_EIB));
    CheckAbort(m);
    j.MeterText2("...");
    CheckAbort(m);
    // The result is not used: every failure below leaves by an exception.
    SoftwareDownload();
    return true;
}

bool TDownloadEibUser::SoftwareDownload() {
    const char* m = "TDownloadEibUser::SoftwareDownload()";
    TDownloadEIB& j = *job_;
    j.MeterText1(Text(TXT_DOWNLOAD_SOFTWARE) + " - " +
                 Text(j.DownloadMode == TDownloadEIB::TMode::Fast ? TXT_FAST : TXT_NORMAL));
    CheckAbort(m);
    j.MeterText2("");
    CheckAbort(m);
    DoDownload(j.NewSoftware.get());
    return true;
}

bool TDownloadEibUser::DoDownload(anvira::THexFileData* image) {
    const char* m = "TDownloadEibUser::DoDownload()";
    TDownloadEIB& j = *job_;
    j.MeterText2("");
    CheckAbort(m);
    const uint32_t first = image->dwAddrStart, last = image->dwAddrEnd;
    // The counter is 64-bit so that start += size cannot wrap past 0xFFFFFFFF and loop forever; an
    // image whose start lies above its end sends no page.
    for (uint64_t start = first; start <= last;) {
        const uint32_t s = uint32_t(start);
        // Pages end at 64 KB boundaries: 0x200036..0x21FFFF gives 0x200036..0x20FFFF (size
        // 0xFFCA), then 0x210000..0x21FFFF (size 0x10000).
        const uint32_t size = std::min(last, s | 0xFFFFu) - s + 1;
        j.MeterText2(Format("0x%06lX..0x%06lX: 0x%04lX ", (unsigned long)s, (unsigned long)(s + size - 1),
                            (unsigned long)image->PatchAnzahl(s, size)));
        CheckAbort(m);
        DoDownload64kBlock(image, s, size);
        start += size;
    }
    return true;
}

bool TDownloadEibUser::DoDownload64kBlock(anvira::THexFileData* image, uint32_t start, uint32_t size) {
    const char* m = "TDownloadEibUser::DoDownload64kBlock()";
    TDownloadEIB& j = *job_;
    dwCurrentAddr = start;
    Anzeige();
    const bool fast = j.DownloadMode == TDownloadEIB::TMode::Fast;
    // A Fast download skips a page without marked bytes entirely: no DownloadStart, no checksum
    // query.
    if (fast && image->PatchAnzahl(start, size) == 0) return true;
    const uint8_t mode = fast ? 1 : 0, init = TDownloadEIB::kPageInit;
    if (!j.Protokoll->DownloadStart(start, size, mode, init)) {
        const std::string t = Format("DownloadStart(0x%06lX) Size=0x%06lX Mode=0x%02X Init=0x%02X", (unsigned long)start,
                                     (unsigned long)size, unsigned(mode), unsigned(init));
        j.Trace("ERROR: " + t);
        DetailError(t, m, __LINE__);
    }
    // Every block of the page is visited; blocks without marked bytes return at once inside.
    for (uint32_t offset = 0; offset < size; offset += kBlock) Uebertragung0x100(image, start, size, offset);
    if (!j.Protokoll->DownloadStop()) {
        const std::string t = Format("DownloadStop(0x%06lX)", (unsigned long)start);
        j.Trace("ERROR: " + t);
        DetailError(t, m, __LINE__);
    }
    j.MeterText2(Text(TXT_CHECKSUMME_PRUEFEN));
    CheckAbort(m);
    // The device's checksum is asked for only after DownloadStop; a failed query and a differing
    // value both end the job with both values traced.
    const uint16_t pc = PageChecksum(*image, start, size);
    uint16_t dyra = 0;
    const bool queried = j.Protokoll->ChecksummeAbfrage(start, size, &dyra);
    const std::string t = Format("16-Bit-Checksummen: ETS=0x%04X  Dyra=0x%04X", unsigned(pc), unsigned(dyra));
    j.Trace("Info: " + t);
    if (!queried || pc != dyra) {
        j.Trace("ERROR: " + t);
        DetailError(t, m, __LINE__);
    }
    return true;
}

void TDownloadEibUser::Uebertragung0x100(anvira::THexFileData* image, uint32_t start, uint32_t size, uint32_t offset) {
    const char* m = "TDownloadEibUser::Uebertragung0x100()";
    (void)size;
    TDownloadEIB& j = *job_;
    const uint32_t block = start + offset;
    // cbData is the number of marked bytes in the block; it feeds the skip test below and the
    // progress counter.
    const uint32_t cbData = image->PatchAnzahl(block, kBlock);
    dwCurrentAddr = block;
    j.Trace(Format("%s: Addr=0x%06lX Offset=0x%06lX cbData=%lu", m, (unsigned long)start, (unsigned long)offset,
                   (unsigned long)cbData));
    // An empty block gets no writes, no check bytes, no delay and adds nothing to dwBytesProged.
    if (cbData == 0) return;

    auto proc = std::make_unique<TBlockProcedure>();
    proc->Connect();
    // Runs of marked bytes, cut after 11 bytes; an unmarked byte starts a new run.
    for (uint32_t a = block; a < block + kBlock;) {
        if (!image->GetPatch(a)) {
            ++a;
            continue;
        }
        uint8_t run[kMaxRun];
        uint32_t n = 0;
        while (n < kMaxRun && a + n < block + kBlock && image->GetPatch(a + n)) {
            run[n] = image->GetData(a + n);
            ++n;
        }
        // Only the low 16 bits go to the device, the address within the 64 KB page: a run at
        // 0x2000F0 is written at 0x00F0.
        proc->WriteDirectUserMem(a & 0xFFFF, n, run);
        std::string t = Format("ADM1_WriteDirectUserMem 0x%04lX:", (unsigned long)(a & 0xFFFF));
        for (uint32_t i = 0; i < n; ++i) t += Format(" %02X", unsigned(run[i]));
        j.Trace(t);
        a += n;
    }
    // One check address per block index within the page: offset 0x300 uses kVerifyArea + 3.
    const uint32_t check = TDyraProtokollEIB::kVerifyArea + offset / kBlock;
    const uint8_t bytes[2] = {0xAA, BlockCheck(*image, block)};
    auto segment = std::make_unique<holmar::TADM1_Segment>(kCheckSegment, check, check + 1);
    segment->Add(check, 2, bytes, nullptr);
    proc->AddSegment(std::move(segment));
    proc->WriteVerifyUserMem(check, 2);
    j.Trace(Format("WriteVerifyUserMem (Checksumme) 0x%04lX: 0x%02X 0x%02X", (unsigned long)check, unsigned(bytes[0]),
                   unsigned(bytes[1])));
    proc->Step15();
    proc->End();

    bool done = false;
    // Up to MaxRepeat runs of the same procedure; with MaxRepeat 0 none runs and the job fails.
    // Only the user abort passes through; any other exception, E_DoExit from Ausfuehrung included,
    // counts as a failed run and is followed by the recovery procedure.
    for (uint16_t attempt = 0; attempt < j.MaxRepeat && !done; ++attempt) {
        Anzeige();
        try {
            done = Ausfuehrung(proc->Steps(), proc->FirstSegment()->Record());
        } catch (const E_UserAbbruch&) {
            throw;
        } catch (...) {
            done = false;
        }
        if (!done) j.Protokoll->AfterEibErrorProcedure();
    }
    if (!done) DetailError("MaxRepeat", m, __LINE__);
    // The pause comes before the counter is raised, so the next progress line includes this block.
    Delay(DelayAfter0x100Block);
    dwBytesProged += cbData;
}

bool TDownloadEibUser::Ausfuehrung(const uint8_t* steps, const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* segments) {
    const char* m = "TADM1::Ausfuehrung";
    TDownloadEIB& j = *job_;
    const int r = j.ctx.ets2->EibExecuteProcedure(j.Hwnd(), j.NewPhysAddr, 0, steps, segments);
    if (r == 0) return true;
    j.Trace(Format("Ets2Cdi->EibExecuteProcedure() = %d", r));
    // For these four results the tool is waited for and restarted, and the caller may repeat; the
    // pause can be cancelled in 10 ms steps.
    if (r == 3 || r == 5 || r == 10 || r == 71) {
        // The tool gave up on the bus: start its communication again after a pause.
        const uint32_t begin = platform::GetTickCount();
        while (platform::TicksSince(begin, platform::GetTickCount()) < dwRestartPause) {
            CheckAbort(m);
            platform::Sleep(kPollSliceMs);
        }
        // A tool that cannot be restarted ends the job with a box and E_ErrorStr, which the
        // caller's retry loop also catches as a failed run.
        if (j.ctx.ets2->EibStartComm() != 0) {
            const std::string text = "ETS2-Treiber-Fehler!\n\nEts2Cdi->EibStartComm()\n";
            platform::ShowMessageBox(text, "TADM1::AfterEibErrorProcedure",
                                     platform::MB_ICONINFORMATION | platform::MB_SETFOREGROUND);
            throw anvira::E_ErrorStr(text);
        }
        return false;
    }
    // Any other nonzero result shows a detail box and then throws E_DoExit.
    j.DetailBox(Format("Ets2Cdi->EibExecuteProcedure() = %d", r), "ADM1-Error",
                Format("Ets2Cdi->EibExecuteProcedure() = %d", r), kUnit, __LINE__, m);
    throw E_DoExit();
}

void TDownloadEibUser::Anzeige() {
    TDownloadEIB& j = *job_;
    double percent = 0;
    if (ProgressByAdress) {
        // By address: image 0x200000..0x20FFFF with the current address 0x208000 shows 50.0%; a
        // one-byte image has span 0 and shows 0.
        const double span = double(j.NewSoftware->dwAddrEnd - j.NewSoftware->dwAddrStart);
        percent = span > 0 ? double(dwCurrentAddr - j.NewSoftware->dwAddrStart) * 100.0 / span : 0;
    } else if (dwBytesToProg) {
        percent = double(dwBytesProged) * 100.0 / double(dwBytesToProg);
    }
    const std::string t = Format("%s=0x%05lX: %s=%lu/%lu  - %5.1f%%", Text(TXT_ADRESSE).c_str(),
                                 (unsigned long)dwCurrentAddr, Text(TXT_DATEN).c_str(), (unsigned long)dwBytesProged,
                                 (unsigned long)dwBytesToProg, percent);
    j.MeterText2(t);
    // The abort check comes before the trace, so a cancelled line reaches the meter but not the
    // log.
    CheckAbort("TDownloadEibUser::Anzeige()");
    j.Trace(t);
}

void TDownloadEibUser::Delay(uint32_t ms) {
    const char* m = "TDownloadEibUser::Delay()";
    job_->Trace(Format("%s: %lu ms", m, (unsigned long)ms));
    const uint32_t start = platform::GetTickCount();
    while (platform::TicksSince(start, platform::GetTickCount()) < ms) {
        CheckAbort(m);
        // The last slice is cut to the time left: a delay of 25 ms sleeps about 10, 10 and 5 ms,
        // and 0 ms returns at once.
        platform::Sleep(std::min<uint32_t>(kPollSliceMs, ms - platform::TicksSince(start, platform::GetTickCount())));
    }
}

} // namespace istren
