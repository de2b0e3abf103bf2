/*
 * Runs the devices' download commands over EIB through the tool's user-memory and property calls
 * on pZielsystem->pEts2Cdi. Each command is a request made of kMarker, a command letter and fixed
 * fields. Commands without an answer are one write into the command mailbox through WriteRequest.
 * Commands with an answer go through Exchange, which hands the mark, request, read and pause steps
 * to the answers_ member; that member keeps its state from one request to the next. Block reads,
 * block writes and the run-state calls all use the same retry loop: MaxRepeat tries, with the
 * tool's bus communication stopped, paused and restarted after each failed try.
 */
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"

#include <algorithm>
#include <vector>

#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/ByteOrder.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemEib.h"

namespace holmar {
namespace {

// Caption of every error thrown in this file, so EIB failures carry the EIB target-system title.
const std::string& Titel() { return Text(TXT_EIB_ZIELSYSTEM); }

// Refuses a range that the 3-byte fields of a command cannot carry, before anything is sent.
void Check3Byte(const char* func, uint32_t addr, uint32_t size) {
    if (!Fits3Byte(addr, size))
        ZS_THROW(Titel(), "Adressbereich \xFC" "ber 0xFFFFFF!", Format("dwAddr=0x%08X, Size=0x%08X", addr, size), func);
}

} // namespace

// Reads the four settings from section sSection, each with the default shown. A MaxRepeat or
// MaxAnswerPolls of 0 is not refused here; the loops that use them raise it to one try or one
// poll.
TBootloaderProtokollQuor1Eib::TBootloaderProtokollQuor1Eib(TZielsystem* owner) : pZielsystem(owner) {
    TZielsystemProfile* p = owner->pProfile;
    MaxRepeat = p->ProfileRW(sSection, "MaxRepeat", uint16_t(3));
    DelayAfterEibError = p->ProfileRW(sSection, "DelayAfterEibError", uint16_t(1000));
    MaxAnswerPolls = p->ProfileRW(sSection, "MaxAnswerPolls", uint16_t(20));
    DelayAnswerPoll = p->ProfileRW(sSection, "DelayAnswerPoll", uint16_t(50));
}

// Every command starts here: a "*** name" log line, sInfo on the second meter line when it is not
// empty, and the parameters one level indented when given.
void TBootloaderProtokollQuor1Eib::Begin(const char* func, const std::string& sInfo, const std::string& params) {
    TZielsystem& z = *pZielsystem;
    z.pLog->Write(std::string("*** ") + func);
    if (!sInfo.empty()) z.MeterText2(sInfo);
    if (!params.empty()) {
        TLogIndent indent(z.pLog);
        z.pLog->Write(params);
    }
}

// Ends a retry loop whose tries are used up. The detail holds the failed call's name and the
// library's text for its last result code.
void TBootloaderProtokollQuor1Eib::Fail(const char* func, const std::string& what, int result) {
    ZS_THROW(Titel(), Text(TXT_KOMMUNIKATIONSFEHLER), what + "\n" + pZielsystem->pEibLibResult->Text(result), func);
}

// Commands that have no answer end here. Their only confirmation is that the mailbox write itself
// returned 0.
void TBootloaderProtokollQuor1Eib::WriteRequest(const char* func, const uint8_t* req, uint32_t len) {
    WriteBlock(func, kCommandMailbox, req, len);
}

void TBootloaderProtokollQuor1Eib::WriteBlock(const char* func, uint32_t addr, const uint8_t* data, uint32_t len) {
    TZielsystem& z = *pZielsystem;
    // The write gets its own copy of the bytes, plus a mask of the same length with every byte
    // 0xFF.
    std::vector<uint8_t> image(data, data + len), mask(len, 0xFF);
    // The last address is inclusive. For example, addr 0xFFB00 with len 2 gives end 0xFFB01.
    const uint32_t end = addr + len - 1;
    int result = -1;
    // A MaxRepeat of 0 still makes one try, so result never reaches Fail as the initial -1 when a
    // try ran.
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    for (unsigned t = 0; t < tries; ++t) {
        z.ggfBenutzerAbbruch(func);
        // The write is logged before it is sent, so the log shows the attempt even when the call
        // throws.
        z.pLog->EibWriteUserMemBlock(image.data(), addr, addr, end, mask.data());
        result = z.pEts2Cdi->EibWriteUserMemBlock(image.data(), addr, addr, end, mask.data());
        z.pLog->EibLibResult(result);
        // Result 0 ends the loop at once. Result 1 is turned into EBenutzerAbbruch right away and
        // is never retried.
        if (result == 0) return;
        if (result == 1) throw EBenutzerAbbruch(func);
        // Any other code restarts the tool's communication after DelayAfterEibError (1000 by
        // default), even after the last try. The next try, or Fail, therefore meets a freshly
        // started connection.
        z.pEts2Cdi->EibStopComm();
        z.Delay(DelayAfterEibError);
        z.pEts2Cdi->EibStartComm();
    }
    // Reached only when every try returned a code other than 0 and 1.
    Fail(func, "ETS->EibWriteUserMemBlock()", result);
}

// Uses the same retry rule as WriteBlock. Here the read is logged after the call, so the log shows
// the bytes that arrived in buf.
void TBootloaderProtokollQuor1Eib::ReadBlock(const char* func, uint8_t* buf, uint32_t addr, uint32_t len) {
    TZielsystem& z = *pZielsystem;
    const uint32_t end = addr + len - 1;
    int result = -1;
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    for (unsigned t = 0; t < tries; ++t) {
        z.ggfBenutzerAbbruch(func);
        result = z.pEts2Cdi->EibReadUserMemBlock(buf, addr, addr, end);
        z.pLog->EibReadUserMemBlock(buf, addr, addr, end);
        z.pLog->EibLibResult(result);
        if (result == 0) return;
        if (result == 1) throw EBenutzerAbbruch(func);
        z.pEts2Cdi->EibStopComm();
        z.Delay(DelayAfterEibError);
        z.pEts2Cdi->EibStartComm();
    }
    Fail(func, "ETS->EibReadUserMemBlock()", result);
}

void TBootloaderProtokollQuor1Eib::Exchange(const char* func, const uint8_t* req, uint32_t reqLen, uint8_t* answer,
                                            uint32_t len) {
    // The mark goes into the answer area before the request, over the request's length too, as
    // a loader may show the request there until it has answered: the mark's bytes behind the
    // answer differ from the request's, so that an answer never reads as the request. Which
    // read is this request's answer (a true answer may equal a mark, an earlier request's answer
    // may still land) decides TMailboxAnswer.
    const uint32_t span = std::max(reqLen, len);
    // The mark is span bytes long, so it also covers the request bytes beyond the answer when the
    // request is the longer of the two.
    std::vector<uint8_t> request(req, req + reqLen), mark(span);
    // Answer positions repeat the request's first two bytes; positions behind the answer hold the
    // request byte with its low four bits flipped. For example, ChecksummeGet (reqLen 8, len 2)
    // gives AA 44, then req[2..7] ^ 0x0F. SystemInfo (reqLen 2, len 6) gives AA 40 AA 40 AA 40.
    for (uint32_t i = 0; i < span; ++i)
        mark[i] = i < len ? req[i % 2] : uint8_t(req[i] ^ 0x0F);
    TZielsystemLog& log = *pZielsystem->pLog;
    // The callbacks capture locals by reference, so they may only be called while this Exchange
    // runs.
    TMailboxAnswer::TIo io;
    io.writeMark = [&](const std::vector<uint8_t>& m) { WriteBlock(func, kAnswerArea, m.data(), uint32_t(m.size())); };
    io.writeRequest = [&] { WriteRequest(func, req, reqLen); };
    io.readArea = [&](std::vector<uint8_t>& a) { ReadBlock(func, a.data(), kAnswerArea, uint32_t(a.size())); };
    io.pause = [&] { pZielsystem->Delay(DelayAnswerPoll); };
    // Only logs what answers_ decided. a[0] and a[1] are the first two bytes of the area as last
    // read.
    io.note = [&](TMailboxAnswer::TNote note, int round, const std::vector<uint8_t>& a) {
        TLogIndent indent(pZielsystem->pLog);
        switch (note) {
        case TMailboxAnswer::TNote::NotReady:
            log.Write(Format("Antwort noch nicht bereit (0x%02X%02X)", a[0], a[1]));
            break;
        case TMailboxAnswer::TNote::Earlier:
            log.Write(Format("Antwort einer fr\xFC"
                             "heren Abfrage (0x%02X%02X): Markierung noch einmal",
                             a[0], a[1]));
            break;
        case TMailboxAnswer::TNote::Again:
            // The round number modulo kRounds picks which mark the repeated request will follow: 1
            // for its complement, 2 for a third mark, any other value for the mark itself.
            log.Write(round % TMailboxAnswer::kRounds == 1
                          ? "Antwort gleich der Markierung? Abfrage noch einmal hinter ihrem Komplement"
                      : round % TMailboxAnswer::kRounds == 2
                          ? "Antwort gleich dem Komplement? Abfrage noch einmal hinter einer dritten Markierung"
                          : "Abfrage noch einmal hinter der Markierung");
            break;
        case TMailboxAnswer::TNote::Held:
            log.Write(Format("Antwort oder die einer fr\xFC"
                             "heren Abfrage (0x%02X%02X): weiter lesen hinter ihrem Komplement",
                             a[0], a[1]));
            break;
        case TMailboxAnswer::TNote::Idle:
            log.Write(Format("Antwortbereich unver\xE4ndert (0x%02X%02X): Abfrage noch einmal", a[0], a[1]));
            break;
        case TMailboxAnswer::TNote::RequestKept:
            log.Write(Format("Antwortbereich zeigt weiter die Abfrage: Antwort 0x%02X%02X", a[0], a[1]));
            break;
        }
    };
    // A MaxAnswerPolls of 0 still reads the area once in each round.
    const unsigned polls = std::max<unsigned>(1, MaxAnswerPolls);
    // Any result other than Unanswered counts as answered, and the answer buffer was passed in for
    // answers_ to fill.
    if (answers_.Exchange(io, request, len, mark, polls, answer) != TMailboxAnswer::TResult::Unanswered) return;
    // The detail names the request by its first two bytes, kMarker and the command letter.
    ZS_THROW(Titel(), Text(TXT_KOMMUNIKATIONSFEHLER),
             Format("ETS->EibReadUserMemBlock()\nKeine Antwort: 0x%02X%02X", req[0], req[1]), func);
}

// Without pZielsystemEib the mask version counts as 0, which neither branch accepts, so every
// gated command throws.
void TBootloaderProtokollQuor1Eib::CheckMask(const char* func, bool runState) {
    const uint16_t mask = pZielsystem->pZielsystemEib ? pZielsystem->pZielsystemEib->BCU.Ist.wMaskversion : 0;
    // Run-state commands accept only 0x0701. The other commands also accept 0x0010 through 0x0012.
    if (runState) {
        if (mask != 0x0701) {
            const std::string t = Format("Maskversion: 0x%04X does not support RunStates", mask);
            ZS_THROW(Titel(), t, t, func);
        }
    } else if (!(mask >= 0x0010 && mask <= 0x0012) && mask != 0x0701) {
        const std::string t = Format("Unknown Maskversion: 0x%04X", mask);
        ZS_THROW(Titel(), t, t, func);
    }
}

// Needs no mask check. The 6-byte answer is read as three words, high byte first: for example,
// a[0]=0x01 and a[1]=0x02 give wBootloader 0x0102.
void TBootloaderProtokollQuor1Eib::SystemInfo(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::SystemInfo";
    Begin(f, sInfo, "");
    const uint8_t req[] = {kMarker, '@'};
    uint8_t a[6];
    Exchange(f, req, 2, a, 6);
    TZielsystem& z = *pZielsystem;
    z.System.Ist.wBootloader = uint16_t(a[0] << 8 | a[1]);
    z.System.Ist.wHardware = uint16_t(a[2] << 8 | a[3]);
    z.System.Ist.wFirmware = uint16_t(a[4] << 8 | a[5]);
    TLogIndent indent(z.pLog);
    z.pLog->Write(Format("wBootloader=0x%04X, wHardware=0x%04X, wFirmware=0x%04X", z.System.Ist.wBootloader,
                         z.System.Ist.wHardware, z.System.Ist.wFirmware));
}

// Like the other mailbox commands here, this is sent only after the mask version has passed
// CheckMask.
void TBootloaderProtokollQuor1Eib::ApplicationStop(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::ApplicationStop";
    Begin(f, sInfo, "");
    CheckMask(f, false);
    const uint8_t req[] = {kMarker, 'A'};
    WriteRequest(f, req, 2);
}

void TBootloaderProtokollQuor1Eib::ApplicationStart(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::ApplicationStart";
    Begin(f, sInfo, "");
    CheckMask(f, false);
    const uint8_t req[] = {kMarker, 'B'};
    WriteRequest(f, req, 2);
}

// A 3-byte request: marker, 'C' and the timeout byte as given.
void TBootloaderProtokollQuor1Eib::WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::WatchdogRetrigger";
    Begin(f, sInfo, Format("bTimeout=0x%02X, sInfo=\"%s\"", bTimeout, sInfo.c_str()));
    const uint8_t req[] = {kMarker, 'C', bTimeout};
    WriteRequest(f, req, 3);
}

// The 8-byte request is marker, 'D', then 3-byte address and 3-byte size. The 2-byte answer is
// read high byte first. A null pw is allowed; the sum is then only logged.
void TBootloaderProtokollQuor1Eib::ChecksummeGet(uint16_t* pw, uint32_t dwAddr, uint32_t Size, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::ChecksummeGet";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, sInfo=\"%s\"", dwAddr, Size, sInfo.c_str()));
    // Runs before anything is written, so an oversized range leaves the device untouched.
    Check3Byte(f, dwAddr, Size);
    uint8_t req[8] = {kMarker, 'D'};
    Put3Byte(req + 2, dwAddr);
    Put3Byte(req + 5, Size);
    uint8_t a[2];
    Exchange(f, req, 8, a, 2);
    const uint16_t sum = uint16_t(a[0] * 256 + a[1]);
    if (pw) *pw = sum;
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(Format("wChecksumme=0x%04X", sum));
}

// A 10-byte request. Only the low byte of eInit is sent, followed by bInit.
void TBootloaderProtokollQuor1Eib::DownloadStart(uint32_t dwAddr, uint32_t Size, TEnumDownloadInit eInit, uint8_t bInit,
                                                 const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::DownloadStart";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, eInit=0x%04X, bInit=0x%02X", dwAddr, Size, unsigned(eInit), bInit));
    Check3Byte(f, dwAddr, Size);
    uint8_t req[10] = {kMarker, 'E'};
    Put3Byte(req + 2, dwAddr);
    Put3Byte(req + 5, Size);
    req[8] = uint8_t(eInit);
    req[9] = bInit;
    WriteRequest(f, req, 10);
}

void TBootloaderProtokollQuor1Eib::DownloadStop(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::DownloadStop";
    Begin(f, sInfo, "");
    const uint8_t req[] = {kMarker, 'F'};
    WriteRequest(f, req, 2);
}

// Reads straight from user memory, kReadBlock (11) bytes at a time. For example, Size 30 reads 11,
// 11 and 8 bytes at dwAddr, dwAddr+11 and dwAddr+22. Size 0 reads nothing.
void TBootloaderProtokollQuor1Eib::DataRead(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::DataRead";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, Info=\"%s\"", dwAddr, Size, sInfo.c_str()));
    for (uint32_t offset = 0; offset < Size;) {
        const uint32_t n = std::min(Size - offset, kReadBlock);
        ReadBlock(f, pDaten + offset, dwAddr + offset, n);
        offset += n;
    }
}

// Writes the whole range in one user-memory write from pDaten, without splitting it into blocks or
// sending a mailbox command.
void TBootloaderProtokollQuor1Eib::DataWrite(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::DataWrite";
    Begin(f, sInfo, Format("dwAddr=0x%06X, Size=0x%04X, Info=\"%s\"", dwAddr, Size, sInfo.c_str()));
    // Nothing to write: a range ending before its start is never handed to the tool.
    if (Size == 0) return;
    TZielsystem& z = *pZielsystem;
    std::vector<uint8_t> mask(Size, 0xFF);
    const uint32_t end = dwAddr + Size - 1;
    int result = -1;
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    for (unsigned t = 0; t < tries; ++t) {
        z.ggfBenutzerAbbruch(f);
        z.pLog->EibWriteUserMemBlock(pDaten, dwAddr, dwAddr, end, mask.data());
        result = z.pEts2Cdi->EibWriteUserMemBlock(pDaten, dwAddr, dwAddr, end, mask.data());
        z.pLog->EibLibResult(result);
        if (result == 0) return;
        if (result == 1) throw EBenutzerAbbruch(f);
        z.pEts2Cdi->EibStopComm();
        z.Delay(DelayAfterEibError);
        z.pEts2Cdi->EibStartComm();
    }
    Fail(f, "ETS->EibWriteUserMemBlock()", result);
}

// The device number goes high byte first. pZielsystem->wDevice changes only after the write
// succeeded, because a failed write throws first.
void TBootloaderProtokollQuor1Eib::SelectDevice(uint16_t wDevice, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::SelectDevice";
    Begin(f, sInfo, Format("wDevice=0x%04X", wDevice));
    pZielsystem->MeterText2(Text(TXT_DEVICE_WAEHLEN));
    const uint8_t req[] = {kMarker, 'I', uint8_t(wDevice >> 8), uint8_t(wDevice)};
    WriteRequest(f, req, 4);
    pZielsystem->wDevice = wDevice;
}

// As with SelectDevice, bMemoryTyp is recorded only once the request was written.
void TBootloaderProtokollQuor1Eib::SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::SelectMemory";
    const uint8_t type = uint8_t(eMemory);
    Begin(f, sInfo, Format("TEnumMemoryTyp=0x%02X (", type) + MemoryTypName(type) + ")");
    pZielsystem->MeterText2(Text(TXT_SPEICHER_AUSWAEHLEN));
    const uint8_t req[] = {kMarker, 'J', type};
    WriteRequest(f, req, 3);
    pZielsystem->bMemoryTyp = type;
}

void TBootloaderProtokollQuor1Eib::Restart(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::Restart";
    Begin(f, sInfo, "");
    const uint8_t req[] = {kMarker, 'M'};
    WriteRequest(f, req, 2);
}

// The 4-byte answer is turned into dwProjektIdIst by Get4Byte and logged.
void TBootloaderProtokollQuor1Eib::ProjectIdRead(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::ProjectIdRead";
    Begin(f, sInfo, "");
    const uint8_t req[] = {kMarker, 'N'};
    uint8_t a[4];
    Exchange(f, req, 2, a, 4);
    pZielsystem->dwProjektIdIst = Get4Byte(a);
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(Format("dwProjektId=0x%08X", pZielsystem->dwProjektIdIst));
}

// A 6-byte request: marker, 'O' and the id laid out by Put4Byte.
void TBootloaderProtokollQuor1Eib::ProjectIdWrite(uint32_t id, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::ProjectIdWrite";
    Begin(f, sInfo, Format("ProjektId=0x%08X", id));
    uint8_t req[6] = {kMarker, 'O'};
    Put4Byte(req + 2, id);
    WriteRequest(f, req, 6);
}

// Reads the run state as a single byte through EibReadEibProperty under the same retry loop as the
// block calls. The first try that returns 0 ends the call with that byte. When every try fails,
// the detail text is logged and then thrown.
uint8_t TBootloaderProtokollQuor1Eib::RunStateGet(const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::RunStateGet";
    Begin(f, sInfo, "");
    CheckMask(f, true);
    TZielsystem& z = *pZielsystem;
    uint8_t state = 0;
    int result = -1;
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    for (unsigned t = 0; t < tries; ++t) {
        z.ggfBenutzerAbbruch(f);
        result = z.pEts2Cdi->EibReadEibProperty(&state, 3, 6, 1, 1, 1);
        z.pLog->EibLibResult(result);
        // This read is logged after the call, so the log holds the byte that arrived in state.
        z.pLog->EibReadEibProperty(&state, 3, 6, 1, 1, 1, 1);
        if (result == 0) {
            TLogIndent indent(z.pLog);
            z.pLog->Write(Format("RunState: %ld", long(state)));
            return state;
        }
        z.pEts2Cdi->EibStopComm();
        z.Delay(DelayAfterEibError);
        z.pEts2Cdi->EibStartComm();
    }
    const std::string detail = Format("EibReadEibProperty(GetRunState)\r\n bRunState=%d, bExpected=%d", int(state), 0) +
                               "ETS->()\n" + z.pEibLibResult->Text(result);
    z.pLog->Write(detail);
    ZS_THROW(Titel(), Text(TXT_KOMMUNIKATIONSFEHLER), detail, f);
}

// Writes a 10-byte block whose first byte is bRunState and whose other bytes are 0. After a
// successful write it reads the state back and returns whether it equals bExpected. Both outcomes,
// and the two tolerated failure codes, then wait DelayAfterRunStateSet.
bool TBootloaderProtokollQuor1Eib::RunStateSet(uint8_t bRunState, uint8_t bExpected, const std::string& sInfo) {
    const char* f = "TBootloaderProtokollQuor1Eib::RunStateSet";
    Begin(f, sInfo, Format("RunState: %ld", long(bRunState)));
    CheckMask(f, true);
    TZielsystem& z = *pZielsystem;
    int result = -1;
    bool ok = false;
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    uint8_t block[10];
    for (unsigned t = 0; t < tries && !ok; ++t) {
        z.ggfBenutzerAbbruch(f);
        // The block is cleared and refilled on every try, so each try sends the same bytes.
        std::fill(block, block + 10, 0);
        block[0] = bRunState;
        z.pLog->EibWriteEibCtrlProperty(block, 3, 6, bExpected);
        result = z.pEts2Cdi->EibWriteEibCtrlProperty(block, 3, 6, bExpected);
        z.pLog->EibLibResult(result);
        if (result == 0) {
            ok = true;
            break;
        }
        z.pLog->EibWriteEibCtrlProperty(block, 3, 6, bExpected);
        z.pEts2Cdi->EibStopComm();
        z.Delay(DelayAfterEibError);
        z.pEts2Cdi->EibStartComm();
    }
    bool reached = false;
    if (ok) {
        // RunStateGet logs its own header and checks the mask again, so a failed read-back throws
        // from there.
        reached = RunStateGet(sInfo) == bExpected;
    } else if (result != -503 && result != 0x3204) {
        const std::string detail =
            Format("EibWriteEibCtrlProperty(SetRunState)\r\n bRunState=0x%02X, bExpected=0x%02X, nEibLibResult=0x%04X",
                   bRunState, bExpected, unsigned(result)) +
            "\r\nETS->()" + z.pEibLibResult->Text(result);
        z.pLog->Write(detail);
        ZS_THROW(Titel(), Text(TXT_KOMMUNIKATIONSFEHLER), detail, f);
    }
    // This setting is read from section "Zielsystem", not sSection, with 500 as default.
    const uint16_t wait = z.pProfile->ProfileRW("Zielsystem", "DelayAfterRunStateSet", uint16_t(500));
    z.pLog->Write("Warte nach RunStateSet");
    z.Delay(wait);
    z.pLog->Write("Warte nach RunStateSet - beendet");
    return reached;
}

} // namespace holmar
