/*
 * Downloads a hex image to the device over the RS232 protocol and reports progress through an
 * IDownloadView. DoDownload prepares the image's marks for the chosen mode: Fast compares against
 * the old image, Normal drops bytes equal to the init byte, and Alles sends every marked byte. It
 * then hands the window to BlockUebertragung in blocks that end at 64 KiB boundaries. Each block
 * is started, written in runs of marked bytes, stopped and checked against ExpectedChecksum, and
 * the user may repeat it. A failed Fast pass falls back to a Normal pass unless the user aborted;
 * Anzeige keeps the percent and time line current.
 */
#include "devdownload/Transfer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/Fortschritt.h"
#include "devdownload/Texts.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/Tick.h"

namespace istren {
namespace {

// The style passed to the detail box that UnknownMode shows.
constexpr int kIconHand = 0x10;   // MB_ICONHAND
// Anzeige refreshes the progress display at most once per this many milliseconds.
constexpr uint32_t kUpdateEvery = 250;
// Sent with WatchdogRetrigger before each attempt at a block.
constexpr uint8_t kWatchdogTime = 100;

enum : int {
    TXT_DOWNLOAD_MODE = 22021,
    TXT_ALLES = 22022,
    TXT_FAST = 22023,
    TXT_NORMAL = 22019,
    TXT_SOFTWARE = 22024,
    TXT_ABGLEICH = 22025,
    TXT_OPTIMIEREN = 22026,
    TXT_FEHLER_USB_DOWNLOAD = 22086,
};

// printf into a 512-byte buffer; longer output is cut to 511 characters.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The texts 22027 to 22029 hold printf fields; they are filled here with their own arguments.
template <class... A>
std::string FormatText(int id, A... args) {
    // The format comes from the text table, so the arguments must match the fields of that text;
    // the output is cut at 511 characters.
    char text[512];
    const std::string& format = Text(id);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), args...);
#pragma GCC diagnostic pop
    return text;
}

// Names the mode for the log; an unknown mode logs as "?".
const char* ModeName(uint8_t mode) {
    switch (mode) {
    case dlmAlles: return "dlmAlles";
    case dlmFast: return "dlmFast";
    case dlmNormal: return "dlmNormal";
    default: return "?";
    }
}

// Any mode other than Alles and Fast is shown with the Normal text.
int ModeText(uint8_t mode) {
    switch (mode) {
    case dlmAlles: return TXT_ALLES;
    case dlmFast: return TXT_FAST;
    default: return TXT_NORMAL;
    }
}

// The comparison of the Fast preparation takes a byte that an image does not hold as 0xFF; the
// device holds the init byte there, which the download that last erased the block filled it
// with. Where only one of the two images holds a byte this corrects the marks: a byte only the
// new image holds is written unless it equals the init byte, and a byte only the old image holds
// gets the init byte, written unless the device holds that already. So the device ends as a
// Normal download leaves it, and the next Fast download's old image describes it again.
void MatchAgainstTheInitByte(anvira::THexFileData& image, const anvira::THexFileData& older, uint8_t init,
                             const std::vector<uint8_t>& heldNow, uint32_t start, uint32_t end) {
    // Nothing to correct when the init byte is 0xFF (the comparison's own assumption), when the
    // old image marks nothing, or when the image has no data.
    if (init == 0xFF || older.PatchAnzahl() == 0 || !image.Data()) return;
    // Only the part of the window that both images cover is examined; if lo > hi the loop does not
    // run, and the 64-bit counter cannot wrap when hi is 0xFFFFFFFF.
    const uint32_t lo = std::max({start, image.dwAddrStart, older.dwAddrStart});
    const uint32_t hi = std::min({end, image.dwAddrEnd, older.dwAddrEnd});
    for (uint64_t a = lo; a <= hi; ++a) {
        const auto address = uint32_t(a);
        // now comes from the marks as read before PatchAbgleich, indexed from the image's start;
        // before is the old image's mark.
        const bool now = heldNow[address - image.dwAddrStart] != 0, before = older.GetPatch(address);
        if (now == before) continue;
        // Example with init 0x00: a byte only the old image held as 0x37 becomes 0x00 and stays
        // marked, because the device holds 0x37. A byte only the new image holds as 0x00 is
        // unmarked, because the device already holds the init byte.
        if (!now) image.SetData(address, init);
        const uint8_t held = now ? image.GetData(address) : older.GetData(address);
        if (held != init)
            image.SetPatch(address);
        else
            image.ClrPatch(address);
    }
}

} // namespace

// The detail box defaults to the GUI-thread box.
TDownloadTransfer::TDownloadTransfer(TDyraProtokollRS232& protokoll, IDownloadView& view, anvira::TProtokollDatei* log)
    : protokoll_(protokoll), view_(view), log_(log), detailBox_(&ShowDetailBoxOnGuiThread) {}

void TDownloadTransfer::WriteLog(const std::string& text) {
    if (log_) log_->WriteLine(text);
}

// Waits until ms have passed since mark, so time already spent after mark counts toward the wait;
// an abort request ends the wait early.
void TDownloadTransfer::WaitSinceMark(uint32_t mark, uint32_t ms) {
    while (platform::TicksSince(mark, platform::GetTickCount()) < ms) {
        if (view_.AbortRequested()) return;
        SleepSlice(mark, ms);
    }
}

// Always throws after the optional detail box, so callers do not continue with an unknown mode.
void TDownloadTransfer::UnknownMode(const char* function) {
    if (detailBox_)
        detailBox_(Text(TXT_FEHLER_USB_DOWNLOAD), Text(TXT_DOWNLOAD_FEHLER), "unbekannter DownloadMode",
                   __FILE_NAME__, std::to_string(__LINE__), function, kIconHand);
    throw dorvel::E_DetailMsgBox(Text(TXT_FEHLER_USB_DOWNLOAD));
}

// Alles wins when asked for. Fast needs an old image with marked bytes and matching first four
// bytes of the device's and the old image's download information. Everything else is Normal.
uint8_t TDownloadTransfer::ChooseMode(bool userMemAlles, const anvira::THexFileData* oldImage,
                                      const uint8_t zielInfo[12], const uint8_t oldInfo[12]) {
    if (userMemAlles) return dlmAlles;
    if (oldImage && oldImage->PatchAnzahl() > 0 && std::memcmp(zielInfo, oldInfo, 4) == 0) return dlmFast;
    return dlmNormal;
}

bool TDownloadTransfer::SoftwareDownload(bool userMemAlles, anvira::THexFileData& newImage,
                                         const anvira::THexFileData* oldImage, const uint8_t zielInfo[12],
                                         const uint8_t oldInfo[12]) {
    const uint8_t mode = ChooseMode(userMemAlles, oldImage, zielInfo, oldInfo);
    return DoDownload(Text(TXT_SOFTWARE), newImage, oldImage, InitValue, kWindowStart, kWindowEnd, mode);
}

bool TDownloadTransfer::DoDownload(const std::string& title, anvira::THexFileData& image,
                                   const anvira::THexFileData* oldImage, uint8_t init, uint32_t start, uint32_t end,
                                   uint8_t mode) {
    // An empty or inverted window fails before anything is shown or sent.
    if (end < start) return false;
    dwAddrStart = start;
    dwAddrEnde = end;
    // The marks as read: a Normal pass after a failed Fast pass starts from them again.
    std::vector<uint8_t> marksAsRead;
    // The copy is only made for Fast; it both restores the marks for the fallback and feeds the
    // checksum.
    if (mode == dlmFast && image.Patch()) marksAsRead.assign(image.Patch(), image.Patch() + image.Size());

    // The bytes the image holds, for the expected checksums of a pass whose marks changed.
    struct HeldScope {
        // The guard clears held_ on every exit, including UnknownMode's throw, so held_ never
        // points at the destroyed local copy.
        const std::vector<uint8_t>*& held;
        ~HeldScope() { held = nullptr; }
    } heldScope{held_};
    held_ = marksAsRead.empty() ? nullptr : &marksAsRead;

    bool done = false;
    aborted_ = false;
    touched_ = false;
    // Runs at most twice: the requested pass and, after a failed Fast pass, one Normal pass.
    for (;;) {
        DownloadMode = mode;
        view_.Percent(0);
        view_.Bar(true);
        view_.Line(1, Text(TXT_DOWNLOAD) + " - " + title);
        view_.Line(2, Text(TXT_DOWNLOAD_MODE) + ": " + Text(ModeText(mode)));
        view_.Line(3, "");
        WaitSinceMark(platform::GetTickCount(), DelayShow);

        switch (mode) {
        case dlmFast:
            view_.Line(3, Text(TXT_ABGLEICH));
            image.PatchAbgleich(oldImage);
            if (oldImage && !marksAsRead.empty())
                MatchAgainstTheInitByte(image, *oldImage, init, marksAsRead, start, end);
            break;
        case dlmNormal:
            view_.Line(3, Text(TXT_OPTIMIEREN));
            // The device holds the init byte where it is erased, so bytes equal to init need not
            // be written.
            image.ClrPatchForData(init);
            break;
        case dlmAlles: break;
        default: UnknownMode("TThreadDownload::DoDownload()");
        }
        WriteLog(std::string("DownloadMode: ") + ModeName(mode));
        WriteLog(Format("dwAddrStart = 0x%08X", unsigned(dwAddrStart)));
        WriteLog(Format("dwAddrEnde = 0x%08X", unsigned(dwAddrEnde)));

        // The count of marked bytes in the window is the base of the byte-based percent and of the
        // time estimate.
        dwBytesToProg = image.PatchAnzahl(start, end - start + 1);
        dwBytesProged = 0;
        dwProgStartTime = platform::GetTickCount();
        WriteLog(Format("dwBytesToProg = 0x%06X = %ld", unsigned(dwBytesToProg), long(dwBytesToProg)));

        bool failed = false;
        uint32_t blockStart = start;
        for (;;) {
            // Example: start 0x200036 gives the block 0x200036..0x20FFFF, then 0x210000..0x21FFFF,
            // with the last block cut at end. The test against end stops before blockEnd + 1 could
            // wrap.
            const uint32_t pageEnd = blockStart | 0xFFFFu;
            const uint32_t blockEnd = pageEnd < end ? pageEnd : end;
            if (!BlockUebertragung(mode, init, image, blockStart, blockEnd)) {
                failed = true;
                break;
            }
            if (blockEnd == end) break;
            blockStart = blockEnd + 1;
        }
        if (!failed) {
            done = true;
            break;
        }
        // An abort ends the transfer: no Normal pass goes to the device after it.
        if (mode != dlmFast || aborted_) break;
        mode = dlmNormal;
        // The Normal pass starts from the marks as read, not from those the Fast comparison left;
        // held_ still points at the copy for its checksums.
        if (!marksAsRead.empty()) std::memcpy(image.Patch(), marksAsRead.data(), marksAsRead.size());
    }
    view_.Bar(false);
    dwAddrStart = 0;
    dwAddrEnde = 0;
    return done;
}

// Sums, modulo 2^16, the image byte where the byte is marked now or was marked as read, and the
// init byte elsewhere; the result is 0xFFFF minus the sum. Example: bytes 0x01 (held) and one
// unheld byte with init 0xFF give sum 0x0100 and 0xFEFF. Indexes outside the copy are ignored.
uint16_t TDownloadTransfer::ExpectedChecksum(const anvira::THexFileData& image, uint32_t start, uint32_t end,
                                             uint8_t init, const std::vector<uint8_t>* held) {
    uint16_t sum = 0;
    for (uint64_t a = start; a <= end; ++a) {
        const auto address = uint32_t(a);
        const uint64_t index = a - image.dwAddrStart;
        const bool holds = image.GetPatch(address) || (held && index < held->size() && (*held)[index]);
        sum = uint16_t(sum + (holds ? image.GetData(address) : init));
    }
    return uint16_t(0xFFFF - sum);
}

// aborted_ stops DoDownload's Normal fallback; the view is told the run ended without success.
bool TDownloadTransfer::EndOnAbort() {
    aborted_ = true;
    bResult = false;
    view_.Done(false);
    return false;
}

bool TDownloadTransfer::BlockUebertragung(uint8_t mode, uint8_t init, anvira::THexFileData& image, uint32_t start,
                                          uint32_t end) {
    auto leave = [this](bool result) {
        WriteLog(std::string("BlockUebertragung()-Ende = ") + (result ? "TRUE" : "FALSE"));
        return result;
    };
    const uint32_t size = end - start + 1;
    for (;;) {
        // The mode byte is 1 for Fast and 0 for Alles and Normal.
        uint8_t modeByte = 0;
        if (mode == dlmFast) modeByte = 1;
        else if (mode != dlmAlles && mode != dlmNormal) UnknownMode("TThreadDownload::BlockUebertragung()");

        if (!protokoll_.WatchdogRetrigger(kWatchdogTime)) return leave(false);
        WriteLog(Format("Protokoll->DownloadStart(dwStart=0x%06X, dwSize=0x%06X, bMode=0x%02X, bInit=0x%02X)",
                        unsigned(start), unsigned(size), unsigned(modeByte), unsigned(init)));

        bool started = false;
        uint64_t addr = start;
        // A 64-bit address so that end + 1 does not wrap at 0xFFFFFFFF.
        while (addr <= end) {
            if (view_.AbortRequested()) return leave(EndOnAbort());
            while (addr <= end && !image.GetPatch(uint32_t(addr))) ++addr;
            const uint32_t runStart = uint32_t(addr);
            uint8_t run[kRunLength];
            uint8_t length = 0;
            while (addr <= end && length < kRunLength && image.GetPatch(uint32_t(addr))) {
                run[length++] = image.GetData(uint32_t(addr));
                ++addr;
            }
            // A Fast block with nothing marked is skipped without DownloadStart or checksum; in
            // the other modes such a block is still started and checked.
            if (length == 0 && addr > end && !started && mode == dlmFast) return leave(true);
            // DownloadStart is sent once per attempt, just before the first write, for the whole
            // block; touched_ records that the device was addressed.
            if (!started) {
                touched_ = true;
                if (!protokoll_.DownloadStart(start, size, modeByte, init)) return leave(false);
                started = true;
            }
            Anzeige(runStart, length);
            if (length) {
                if (!protokoll_.DataWrite(runStart, length, run)) return leave(false);
                dwBytesProged += length;
                dwBytesToProgRest = dwBytesToProg - dwBytesProged;
                WriteLog(Format("DataWrite(dwAddrStart=0x%08X , bCount=0x%04X, TxBuffer)", unsigned(runStart),
                                unsigned(length)));
            }
        }
        WriteLog(Format("dwBytesProged=0x%08X , dwBytesToProgRest=0x%08X", unsigned(dwBytesProged),
                        unsigned(dwBytesToProgRest)));

        // Errors thrown while stopping are logged only; the checksum query still decides the
        // block.
        if (started) {
            try {
                const uint32_t mark = platform::GetTickCount();
                view_.Line(3, FormatText(TXT_SCHREIBEN, unsigned(start), unsigned(end)));
                if (!protokoll_.DownloadStop()) return leave(false);
                WaitSinceMark(mark, DelayShow);
            } catch (const anvira::E_ErrorStr& e) {
                WriteLog("DownloadStop: " + e.ErrorText);
            } catch (...) {
                WriteLog("DownloadStop: unbekannt");
            }
        }
        WriteLog(Format("wChecksummeSoll von Start 0x%08X bis Ende 0x%08X, (Groesse: 0x%08X) bestimmen",
                        unsigned(start), unsigned(end), unsigned(size)));
        // The mark is taken before the checksum is computed, so that work counts toward DelayShow.
        const uint32_t mark = platform::GetTickCount();
        view_.Line(3, FormatText(TXT_PRUEFEN, unsigned(start), unsigned(end)));
        WaitSinceMark(mark, DelayShow);
        const uint16_t soll = ExpectedChecksum(image, start, end, init, held_);
        uint16_t ist = 0;
        if (!protokoll_.ChecksummeAbfrage(start, size, &ist)) return leave(false);
        WaitSinceMark(mark, DelayShow);
        const std::string line = Format("wChecksummeSoll=0x%04X != wChecksummeIst=0x%04X", unsigned(soll), unsigned(ist));
        WriteLog(line);
        // A matching checksum completes the block; a mismatch is logged a second time below.
        if (soll == ist) return leave(true);
        WriteLog(line);
        // The user who pressed the abort button meanwhile is not asked whether to repeat.
        if (view_.AbortRequested()) return leave(EndOnAbort());
        // Yes repeats the whole block from the watchdog and DownloadStart onward; no fails it.
        if (!view_.AskRetry(Text(TXT_DOWNLOAD), Text(TXT_CHECKSUMMEN_FRAGE))) return leave(false);
    }
}

void TDownloadTransfer::Anzeige(uint32_t address, uint8_t /*length*/) {
    const uint32_t now = platform::GetTickCount();
    // The signed difference keeps the throttle right across a tick-counter wrap; the first call
    // always updates.
    if (haveNextUpdate_ && int32_t(nextUpdate_ - now) >= 0) return;
    haveNextUpdate_ = true;
    nextUpdate_ = now + kUpdateEvery;

    std::string text;
    if (dwBytesProged > 0) {
        float percent = 0;
        // By address, the percent is the position in the window; by bytes, for example, 0x100 of
        // 0x400 bytes gives 25.
        if (ProgressByAdress) {
            if (dwAddrEnde > dwAddrStart)
                percent = float(address - dwAddrStart) * 100.0f / float(dwAddrEnde - dwAddrStart);
        } else if (dwBytesToProg > 0) {
            percent = float(dwBytesProged) * 100.0f / float(dwBytesToProg);
        }
        // A non-finite or absurd percent is shown as 0.
        const long whole = std::isfinite(percent) && std::fabs(percent) < 1e9f ? long(percent) : 0;
        view_.Percent(int(whole));
        WriteLog(Format("ftProzent = %f , nProzent = %ld", double(percent), whole));

        const uint32_t runtime = platform::TicksSince(dwProgStartTime, now) / 1000u;
        // Example: 30 s for 0x100 of 0x400 bytes estimates 120 s in total, so the rest is 90 s,
        // shown as 1.30 next to the run time of 0.30.
        const double total = double(runtime) * double(dwBytesToProg) / double(dwBytesProged);
        const int64_t totalWhole = int64_t(total);
        const int32_t rest = int32_t(totalWhole - int64_t(runtime));
        const int32_t run = int32_t(runtime);
        text = FormatText(TXT_UEBERTRAGEN, unsigned(address), run / 60, run % 60, rest / 60, rest % 60);
        WriteLog(Format("0x%06X: Lauf:%d.%02d Rest:%d.%02d", unsigned(address), run / 60, run % 60, rest / 60,
                        rest % 60));
        WriteLog(Format("dwProgStartTime=%lu dwJetzt=%lu dwRuntime=%lu dwGesamtZeit=%lu dwRestzeit=%lu",
                        (unsigned long)dwProgStartTime, (unsigned long)now, (unsigned long)runtime,
                        (unsigned long)totalWhole, (unsigned long)(uint32_t)rest));
        WriteLog(Format("dwBytesProged=%lu dwBytesToProg=%lu", (unsigned long)dwBytesProged,
                        (unsigned long)dwBytesToProg));
    }
    view_.Line(3, text);
}

} // namespace istren
