/*
 * Builds the display device's download commands as frames in the device's user memory and sends
 * them through the engineering tool's client. Each command body runs inside Command, which turns
 * every exception into false. Each bus access goes through Request, which retries up to wMaxRepeat
 * times and runs AfterEibErrorProcedure after each failed try. Commands without an answer only
 * write their frame to the request area through WriteFrame. Commands with an answer go through
 * Exchange, which hands marker writes, the request write, area reads and pauses to the member
 * TMailboxAnswer as callbacks.
 */
#include "devdownload/ProtokollEIB.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "etsclient/Ets2Cdi.h"  // before Qt, whose keyword macros clash with its field names
#include "dialogs/DetailMessageBox.h"
#include "platform/Tick.h"
#include "targetsys/framework/Pelvane.h"

namespace istren {
namespace {

// Names the unit in every failure text built by Fail and in the detail box of StartComm.
constexpr const char* kUnit = "ProtokollEIB";
constexpr const char* kAbbruch = "Abbruch durch Benutzer";
constexpr int kIconHand = 0x10;
// Pause sleeps in slices of this length, so a user abort is noticed within about one slice.
constexpr uint32_t kPollSliceMs = 50;

// Guards only the copy into and out of the installed detail box; the box itself is shown outside
// the lock.
std::mutex detailMutex;
// A function-local static, so the box exists before its first use whatever the order of static
// initialisation; it stays empty until SetEibDetailBox installs one.
TEibDetailBoxFn& DetailBox() {
    static TEibDetailBoxFn fn;
    return fn;
}

// Writes the low 24 bits of v, high byte first, and drops any higher bits: 0x012345 gives 01 23
// 45, and 0x1000000 gives 00 00 00.
void Put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

// Formats up to four unsigned values into a 96-byte buffer, so longer text is cut to 95
// characters; arguments the format does not use are ignored.
std::string Hex(const char* fmt, unsigned a, unsigned b, unsigned c, unsigned d) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

} // namespace

void ShowEibDetailBox(const std::string& message, const std::string& caption, const std::string& details,
                      const std::string& file, int line, const std::string& function) {
    // The function is copied out under the lock and called after the lock is released, so the box
    // can stay open as long as the user needs, and may call SetEibDetailBox itself, without
    // detailMutex being held.
    TEibDetailBoxFn fn;
    {
        std::lock_guard<std::mutex> lock(detailMutex);
        fn = DetailBox();
    }
    // An empty function means none is installed, and the box falls back to Dorvel's own; both
    // paths always use the hand icon.
    if (fn)
        fn(message, caption, details, file, std::to_string(line), function, kIconHand);
    else
        dorvel::ShowDetailMessageBox(message, caption, details, file, std::to_string(line), function, kIconHand);
}

void SetEibDetailBox(TEibDetailBoxFn fn) {
    std::lock_guard<std::mutex> lock(detailMutex);
    DetailBox() = std::move(fn);
}

void TEibJobContext::Trace(const std::string& line) const {
    if (log) log->WriteLine(line);
}

// Without a progress dialog there is never an abort.
bool TEibJobContext::AbortFlag() const { return progress && progress->EtsGetAbortFlag(); }

// Without settings the member defaults stay (10000 ms, 20 polls, 50 ms); the casts keep only the
// low bits of a larger stored value.
TDyraProtokollEIB::TDyraProtokollEIB(TEibJobContext* job) : job_(job) {
    if (job_->settings) {
        AfterEibErrorWait = uint32_t(job_->settings->ReadInteger("DownloadEIB", "AfterEibErrorWait", 10000));
        MaxAnswerPolls = uint16_t(job_->settings->ReadInteger("DownloadEIB", "MaxAnswerPolls", 20));
        DelayAnswerPoll = uint32_t(job_->settings->ReadInteger("DownloadEIB", "DelayAnswerPoll", 50));
    }
}

TDyraProtokollEIB::~TDyraProtokollEIB() { Trace("TDyraProtokollEIB::~TDyraProtokollEIB"); }

void TDyraProtokollEIB::Trace(const std::string& line) const { job_->Trace(line); }

void TDyraProtokollEIB::SetMaxRepeat(uint16_t count) {
    wMaxRepeat = count;
    Trace("TDyraProtokollEIB::wMaxRepeat = " + std::to_string(count));
}

// The message holds method, reason, unit and line on separate lines; Command traces this text when
// the exception reaches it.
void TDyraProtokollEIB::Fail(const char* method, const std::string& reason, int line) const {
    throw anvira::E_ErrorStr(std::string(method) + "\n" + reason + "\nFile: " + kUnit + "\nLine: " +
                             std::to_string(line) + "\n");
}

void TDyraProtokollEIB::Request(const char* method, const std::function<int()>& call, const std::string& attemptTrace) {
    // Each try first checks for a user abort, which ends the request at once. A try succeeds only
    // when call returns 0; any other value or an exception is a failure and is followed by
    // AfterEibErrorProcedure, even after the last try. So three failed tries wait
    // AfterEibErrorWait three times before the throw, and with wMaxRepeat 0 nothing is tried at
    // all.
    for (uint16_t attempt = 0; attempt < wMaxRepeat; ++attempt) {
        if (job_->AbortFlag()) {
            Trace(std::string(method) + ": " + kAbbruch);
            Fail(method, kAbbruch, __LINE__);
        }
        if (!attemptTrace.empty()) Trace(attemptTrace);
        int result = -1;
        try {
            result = call();
        } catch (...) {
            result = -1;
        }
        if (result == 0) return;
        AfterEibErrorProcedure();
    }
    Fail(method, "MaxRepeat", __LINE__);
}

void TDyraProtokollEIB::WriteFrame(const char* method, const uint8_t* frame, uint32_t length, bool traceAttempts) {
    // The frame is copied into a writable buffer, with a mask of 0xFF for each byte.
    std::vector<uint8_t> image(frame, frame + length), mask(length, 0xFF);
    // The end address is inclusive: a 2-byte frame covers 0xFFB00 to 0xFFB01.
    const uint32_t end = kRequestArea + length - 1;
    const std::string attempt =
        traceAttempts ? Hex("EibWriteUserMemBlock(%02x, %02x, %08x, %08x)", frame[0], frame[1], kRequestArea, end) : "";
    Request(method,
            [&] { return job_->ets2->EibWriteUserMemBlock(image.data(), kRequestArea, kRequestArea, end, mask.data()); },
            attempt);
}

void TDyraProtokollEIB::Exchange(const char* method, const uint8_t* frame, uint32_t length, uint8_t* answer,
                                 uint32_t answerLength, bool traceAttempts) {
    // The answer area may still hold the answer of an earlier request (or anything else): a
    // marker of this request goes there first. Marker and reads cover the request's length too,
    // as a device may show the request there while it is busy; behind the answer the marker's
    // bytes differ from the request's, so that an answer never reads as the request. Which read
    // is this request's answer (a true answer may equal a marker, an earlier request's answer
    // may still land) decides TMailboxAnswer.
    const uint32_t span = std::max(length, answerLength);
    std::vector<uint8_t> request(frame, frame + length), marker(span), mask(span, 0xFF);
    // The count is 8 bits and wraps from 255 to 0, so the markers repeat after 256 requests that
    // have an answer.
    ++markerCount_;
    const uint8_t fill[5] = {kMarker, frame[1], markerCount_, uint8_t(~markerCount_), uint8_t(markerCount_ ^ 0x5A)};
    // Example for ChecksummeAbfrage (length 8, answer 3) with markerCount_ 3: span is 8, bytes 0
    // to 2 come from the fill as AA 44 03, and bytes 3 to 7 are the request's bytes XOR 0x0F. For
    // SystemAbfrage (answer 5) the fill gives AA 40 03 FC 59.
    for (uint32_t i = 0; i < span; ++i)
        marker[i] = i < answerLength ? fill[i % 5] : uint8_t(frame[i] ^ 0x0F);
    const uint32_t end = kAnswerArea + span - 1;
    const std::string attempt =
        traceAttempts ? Hex("EibReadUserMemBlock(%08x, %08x, %08x, %08x)", kAnswerArea, kAnswerArea, end, span) : "";
    // The callbacks capture this call's locals by reference, so they are valid only while
    // answers_.Exchange runs; every bus access in them goes through Request, so a failed access
    // throws out of answers_.Exchange.
    holmar::TMailboxAnswer::TIo io;
    io.writeMark = [&](const std::vector<uint8_t>& m) {
        std::vector<uint8_t> image(m);
        Request(method, [&] {
            return job_->ets2->EibWriteUserMemBlock(image.data(), kAnswerArea, kAnswerArea, end, mask.data());
        });
    };
    io.writeRequest = [&] { WriteFrame(method, frame, length, traceAttempts); };
    io.readArea = [&](std::vector<uint8_t>& area) {
        Request(
            method, [&] { return job_->ets2->EibReadUserMemBlock(area.data(), kAnswerArea, kAnswerArea, end); },
            attempt);
    };
    io.pause = [&] { Pause(method, DelayAnswerPoll); };
    // Traces the case TMailboxAnswer reports, with the first two bytes of the area just read shown
    // in hex.
    io.note = [&](holmar::TMailboxAnswer::TNote note, int, const std::vector<uint8_t>& area) {
        using TNote = holmar::TMailboxAnswer::TNote;
        const char* what = note == TNote::NotReady     ? ": Antwort noch nicht bereit (0x%02X%02X)"
                           : note == TNote::Earlier    ? ": Antwort einer fr\xFC"
                                                         "heren Abfrage (0x%02X%02X)"
                           : note == TNote::Again      ? ": Abfrage noch einmal hinter einer anderen Markierung"
                           : note == TNote::Held       ? ": Antwort oder die einer fr\xFC"
                                                         "heren Abfrage (0x%02X%02X): weiter lesen"
                           : note == TNote::Idle       ? ": Antwortbereich unver\xE4ndert (0x%02X%02X): Abfrage noch einmal"
                                                       : ": Antwortbereich zeigt weiter die Abfrage (0x%02X%02X)";
        Trace(std::string(method) + Hex(what, area[0], area[1], 0, 0));
    };
    // Allows at least one poll per round, even when the setting is 0.
    const unsigned polls = MaxAnswerPolls ? MaxAnswerPolls : 1;
    // Only Unanswered is treated as a failure here; every other result returns normally.
    if (answers_.Exchange(io, request, answerLength, marker, polls, answer) ==
        holmar::TMailboxAnswer::TResult::Unanswered)
        Fail(method, "Keine Antwort", __LINE__);
}

// Measures elapsed ticks rather than counting sleeps. The abort is checked before each slice, so
// the wait can overrun ms by up to one slice, and ms 0 returns at once.
void TDyraProtokollEIB::Pause(const char* method, uint32_t ms) {
    const uint32_t start = platform::GetTickCount();
    while (platform::TicksSince(start, platform::GetTickCount()) < ms) {
        if (job_->AbortFlag()) {
            Trace(std::string(method) + ": " + kAbbruch);
            Fail(method, kAbbruch, __LINE__);
        }
        platform::Sleep(kPollSliceMs);
    }
}

// The name trace, the body and the return trace always come in this order. The text of an
// E_ErrorStr is traced, and any other exception is dropped without a trace.
bool TDyraProtokollEIB::Command(const char* method, const std::function<void()>& body, bool traceName) {
    if (traceName) Trace(method);
    bool result = false;
    try {
        body();
        result = true;
    } catch (const anvira::E_ErrorStr& e) {
        Trace(e.ErrorText);
    } catch (...) {
        // any failure ends the command with false
    }
    Trace(std::string(method) + ": return = " + (result ? "true" : "false"));
    return result;
}

bool TDyraProtokollEIB::StartComm() {
    const char* m = "TDyraProtokollEIB::StartComm()";
    Trace(m);
    // The address is set with a single try, and a failure shows the detail box; only the start of
    // the communication goes through Request with its tries.
    int set = -1;
    try {
        set = job_->ets2->EibSetAddress(1, job_->newPhysAddr);
    } catch (...) {
        set = -1;
    }
    if (set != 0) {
        ShowEibDetailBox(Text(TXT_EIB_PROTOKOLL_FEHLER), Text(TXT_DOWNLOAD_FEHLER), "Ets2Cdi->EibSetAddress()", kUnit,
                         __LINE__, m);
        return false;
    }
    try {
        Request(m, [&] { return job_->ets2->EibStartComm(); });
        return true;
    } catch (const anvira::E_ErrorStr& e) {
        Trace(e.ErrorText);
    } catch (...) {
    }
    return false;
}

bool TDyraProtokollEIB::StopComm() {
    Trace("TDyraProtokollEIB::StopComm()");
    try {
        // Tried only once, without the retries and recovery of Request; a non-zero result or an
        // exception gives false.
        return job_->ets2->EibStopComm() == 0;
    } catch (...) {
        return false;
    }
}

bool TDyraProtokollEIB::SystemAbfrage() {
    const char* m = "TDyraProtokollEIB::SystemAbfrage()";
    return Command(m, [&] {
        const uint8_t frame[2] = {kMarker, 0x40};
        uint8_t a[5] = {};
        // The only command whose tries are traced with their addresses.
        Exchange(m, frame, 2, a, 5, true);
        // Answer bytes 1–2 and 3–4 are big-endian: bytes 12 34 01 05 there give hardware 0x1234
        // and firmware 0x0105.
        wHardwareId = uint16_t(a[1] << 8 | a[2]);
        wFirmwareVersion = uint16_t(a[3] << 8 | a[4]);
        Trace(Hex("wHardwareId=0x%04X, wFirmwareVersion=0x%04X", wHardwareId, wFirmwareVersion, 0, 0));
    });
}

bool TDyraProtokollEIB::ApplikationStop() {
    const char* m = "TDyraProtokollEIB::ApplikationStop()";
    return Command(m, [&] {
        const uint8_t frame[2] = {kMarker, 0x41};
        WriteFrame(m, frame, 2);
    });
}

bool TDyraProtokollEIB::ApplikationStart() {
    const char* m = "TDyraProtokollEIB::ApplikationStart()";
    return Command(m, [&] {
        const uint8_t frame[2] = {kMarker, 0x42};
        WriteFrame(m, frame, 2);
    });
}

bool TDyraProtokollEIB::WatchdogRetrigger(uint8_t bTime) {
    const char* m = "TDyraProtokollEIB::WatchdogRetrigger()";
    char text[96];
    std::snprintf(text, sizeof text, "%s: bTime=0x%02X", m, unsigned(bTime));
    // The text is kept in the job's trace buffer as well as written to the log; Command is told
    // not to trace the name again.
    job_->trace = text;
    Trace(job_->trace);
    return Command(
        m,
        [&] {
            const uint8_t frame[3] = {kMarker, 0x43, bTime};
            WriteFrame(m, frame, 3);
        },
        false);
}

bool TDyraProtokollEIB::ChecksummeAbfrage(uint32_t dwStart, uint32_t dwSize, uint16_t* pwChecksum) {
    const char* m = "TDyraProtokollEIB::ChecksummeAbfrage()";
    return Command(m, [&] {
        // The frame is AA 44, then start and size as 24-bit values, 8 bytes in all. Answer bytes
        // 1–2 are the checksum, high byte first, and it is stored only when pwChecksum is set.
        uint8_t frame[8] = {kMarker, 0x44};
        Put24(frame + 2, dwStart);
        Put24(frame + 5, dwSize);
        uint8_t a[3] = {};
        Exchange(m, frame, 8, a, 3);
        if (pwChecksum) *pwChecksum = uint16_t(a[1] << 8 | a[2]);
    });
}

bool TDyraProtokollEIB::DownloadStart(uint32_t dwStart, uint32_t dwSize, uint8_t bMode, uint8_t bInit) {
    const char* m = "TDyraProtokollEIB::DownloadStart()";
    return Command(m, [&] {
        // A 10-byte frame: AA 45, the 24-bit start, the 24-bit size, then mode and init.
        uint8_t frame[10] = {kMarker, 0x45};
        Put24(frame + 2, dwStart);
        Put24(frame + 5, dwSize);
        frame[8] = bMode;
        frame[9] = bInit;
        WriteFrame(m, frame, 10);
    });
}

bool TDyraProtokollEIB::DownloadStop() {
    const char* m = "TDyraProtokollEIB::DownloadStop()";
    return Command(m, [&] {
        const uint8_t frame[2] = {kMarker, 0x46};
        WriteFrame(m, frame, 2);
    });
}

bool TDyraProtokollEIB::AddrAccessOffset(uint32_t dwOffset) {
    const char* m = "TDyraProtokollEIB::AddrAccessOffset()";
    return Command(m, [&] {
        // The frame is AA 51 followed by the offset as a 24-bit value.
        uint8_t frame[5] = {kMarker, 0x51};
        Put24(frame + 2, dwOffset);
        WriteFrame(m, frame, 5);
    });
}

bool TDyraProtokollEIB::DataRead(uint32_t dwAddr, uint8_t count, uint8_t* pBuffer) {
    const char* m = "TDyraProtokollEIB::DataRead()";
    return Command(m, [&] {
        // Nothing to read is no request: the tool refuses an end below the start.
        if (count == 0 || !pBuffer) Fail(m, "count == 0", __LINE__);
        // Reads directly at dwAddr, not through the mailbox, with an inclusive end: count 255 at
        // 0x1000 reads 0x1000 to 0x10FE.
        Request(m, [&] { return job_->ets2->EibReadUserMemBlock(pBuffer, dwAddr, dwAddr, dwAddr + count - 1u); });
    });
}

void TDyraProtokollEIB::AfterEibErrorProcedure() {
    const char* m = "TDyraProtokollEIB::AfterEibErrorProcedure";
    Trace(m);
    // A user abort during the pause throws out of here, so Request stops its tries.
    Pause(m, AfterEibErrorWait);
    try {
        // The result of the restart is ignored.
        job_->ets2->EibStartComm();
    } catch (...) {
        // the next try shows whether the communication is back
    }
}

} // namespace istren
