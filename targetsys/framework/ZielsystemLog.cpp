/*
 * Writes the target system's trace file. Each entry is time-stamped, indented by sEinrueckung and
 * appended through LogWrite, which opens and closes the file per line. LogWrite reports its own
 * failures in an error box instead of throwing. At construction LogNew starts a fresh file with a
 * header line, and the destructor ends the trace with an ENDE line. The Eib and RS232 helpers
 * write one line with their arguments inside a TLogIndent, several of them followed by a hex dump
 * one level deeper through DumpRows. The writers return at once when logging is disabled.
 */
#include "targetsys/framework/ZielsystemLog.h"

#include <cstdio>
#include <sys/time.h>

#include "platform/MessageBox.h"
#include "targetsys/framework/EibResult.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Pelvane.h"

namespace holmar {
namespace {

// Failures of the log itself are shown to the user in an error box and nothing is thrown, so a
// failing trace file does not raise into the caller.
void Box(const std::string& text, const std::string& caption) {
    platform::ShowMessageBox(text, caption, platform::MB_ICONERROR);
}

// Pointer value as an unsigned long, so it can be printed with %lX in the header lines.
unsigned long Address(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

} // namespace

// LogNew truncates the file and writes the header line only when logging is enabled.
TZielsystemLog::TZielsystemLog(std::string file, bool enabled) : sFile(std::move(file)), bEnabled(enabled) {
    LogInit(sFile);
    LogNew();
}

// Last line of every enabled trace is ENDE.
TZielsystemLog::~TZielsystemLog() { Write("ENDE"); }

// Milliseconds are cut down to tens, so 437 ms prints as 430; tm_year counts from 1900 and tm_mon
// from 0, hence the corrections.
std::string TZielsystemLog::MakeZeit(const std::tm& t, unsigned ms) {
    return Format("%04d-%02d-%02d %02d:%02d:%02d,%03u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec, (ms / 10) * 10);
}

// Local wall-clock time, with the microseconds from gettimeofday turned into milliseconds for the
// static formatter.
std::string TZielsystemLog::MakeZeit() const {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm t{};
    time_t s = tv.tv_sec;
    ::localtime_r(&s, &t);
    return MakeZeit(t, unsigned(tv.tv_usec / 1000));
}

std::string TZielsystemLog::Header() const { return MakeZeit() + "\tgenerated..."; }

// Opening with "w" empties an existing file, so each construction starts a new trace; an open or
// write failure is only reported.
void TZielsystemLog::LogNew() {
    if (!bEnabled) return;
    FILE* f = std::fopen(sFile.c_str(), "w");
    if (!f) {
        Box(Format("fopen('%s')", sFile.c_str()), "ZielsystemLog::LogNew()");
        return;
    }
    if (std::fputs((Header() + "\n").c_str(), f) < 0)
        Box(Format("fputs('%s generated...')", sFile.c_str()), "ZielsystemLog::LogNew()");
    std::fclose(f);
}

// Returns false when disabled or when open, write or close fails, each failure also shown in a
// box.
bool TZielsystemLog::LogWrite(const std::string& sLine) {
    if (!bEnabled) return false;
    const char* caption = "Zielsystem.log::LogWrite()";
    FILE* f = std::fopen(sFile.c_str(), "a");
    if (!f) {
        Box(Format("fopen('%s')", sFile.c_str()), caption);
        return false;
    }
    // Seeking to the end first makes ftell give the file size. A size of 0 means the header is
    // missing, because the file was emptied or removed since LogNew, so the header is written
    // before the line.
    std::fseek(f, 0, SEEK_END);
    if (std::ftell(f) == 0 && std::fputs((Header() + "\n").c_str(), f) < 0) {
        Box(Format("fputs('%s generated...')", sFile.c_str()), caption);
        std::fclose(f);
        return false;
    }
    if (std::fputs((sLine + "\n").c_str(), f) < 0) {
        Box(Format("fputs('%s')\nInfo=%s", sFile.c_str(), sLine.c_str()), caption);
        std::fclose(f);
        return false;
    }
    // A close error counts as a failed write, since buffered text reaches the file at close.
    if (std::fclose(f) != 0) {
        Box(Format("fputs('%s')\nInfo=%s", sFile.c_str(), sLine.c_str()), caption);
        return false;
    }
    return true;
}

// Each change of character kind among tab, blank and line break adds one separator, and repeats of
// the same kind add none. For example, "a  b" gives "a b" and "x\r\ny" gives "x | y", while a tab
// followed by a blank gives two blanks.
std::string TZielsystemLog::Fold(const std::string& text) {
    enum class K { Other, Tab, Blank, Break };
    std::string out;
    K prev = K::Other;
    for (char c : text) {
        K k = c == '\t' ? K::Tab : c == ' ' ? K::Blank : (c == '\r' || c == '\n') ? K::Break : K::Other;
        if (k == K::Other) out += c;
        else if (k != prev) out += k == K::Break ? " | " : " ";
        prev = k;
    }
    return out;
}

// Folding keeps a multi-line text on one trace line.
void TZielsystemLog::Write(const std::string& sText) {
    if (!bEnabled) return;
    LogWrite(MakeZeit() + ": " + sEinrueckung + Fold(sText));
}

// Unfolded, so the column padding of dump rows survives.
void TZielsystemLog::WriteRaw(const std::string& sText) {
    if (!bEnabled) return;
    LogWrite(MakeZeit() + ": " + sEinrueckung + sText);
}

// TLogIndent restores the previous indent when this function returns.
void TZielsystemLog::Indented(const std::string& sText) {
    TLogIndent indent(this);
    Write(sText);
}

// pPatch, when given, must hold a flag for each of the cbCount bytes. Example: 20 bytes at 0x100
// give a row "000100:" with 16 bytes, then a row "000110:" with 4 bytes and padding for the 12
// missing.
void TZielsystemLog::DumpRows(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr) {
    if (!bEnabled || !pData) return;
    TLogIndent indent(this);
    for (unsigned row = 0; row < cbCount; row += 16) {
        std::string line = Format("%06lX:", static_cast<unsigned long>(dwAddr + row));
        unsigned n = cbCount - row < 16 ? cbCount - row : 16;
        for (unsigned i = 0; i < n; ++i) {
            if (pPatch) line += Format(" %02X%c", pData[row + i], pPatch[row + i] ? '+' : '-');
            else line += Format(" %02X", pData[row + i]);
        }
        // Three blanks per missing byte, the width of one byte without a patch flag.
        for (unsigned i = n; i < 16; ++i) line += "   ";
        WriteRaw(line);
    }
}

void TZielsystemLog::Dump(const uint8_t* pData, const uint8_t* pPatch, unsigned cbCount, uint32_t dwAddr) {
    DumpRows(pData, pPatch, cbCount, dwAddr);
}

void TZielsystemLog::Dump(const uint8_t* pData, unsigned cbCount, uint32_t dwAddr) {
    DumpRows(pData, nullptr, cbCount, dwAddr);
}

void TZielsystemLog::EibLibResult(int r) {
    if (!bEnabled) return;
    Indented(Format("EibLibResult=%d \"%s\"", r, TEibLibResult().Text(r).c_str()));
}

void TZielsystemLog::EibResult(int r) {
    if (!bEnabled) return;
    Indented(Format("EibResult=%d \"%s\"", r, TEibResult().Text(r).c_str()));
}

void TZielsystemLog::RS232Result(int r) {
    if (!bEnabled) return;
    Indented(Format("RS232Result=%d \"%s\"", r, TEibResult().Text(r).c_str()));
}

// Splits out bits 11 to 14, 8 to 10 and 0 to 7, with bit 15 masked off. Example: 0x1203 gives a=2,
// b=2, c=3 and the line "PhysAddr=0x1203  2.2.3  2.3".
void TZielsystemLog::PhysAddr(uint16_t w) {
    if (!bEnabled) return;
    const unsigned a = (w & 0x7800u) >> 11, b = (w & 0x700u) >> 8, c = w & 0xFFu;
    TLogIndent indent(this);
    WriteRaw(Format("PhysAddr=0x%04X  %u.%u.%u  %u.%u", w, a, b, c, a, c));
}

// MemEnde is inclusive: the dump covers MemEnde-MemStart+1 bytes from the start of pDaten,
// labelled from MemStart. BufStart only appears in the header line, and an end below the start
// dumps nothing.
void TZielsystemLog::EibReadUserMemBlock(const uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("EibReadUserMemBlock(pDaten=0x%06lX, BufStart=0x%06X, MemStart=0x%06X, MemEnde=0x%06X)", Address(pDaten),
                 BufStart, MemStart, MemEnde));
    if (MemEnde >= MemStart) Dump(pDaten, MemEnde - MemStart + 1, MemStart);
}

// Same range rule as the read form, with '+'/'-' flags in the dump when pPatch is given.
void TZielsystemLog::EibWriteUserMemBlock(const uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde,
                                          const uint8_t* pPatch) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("EibWriteUserMemBlock(pDaten=0x%06lX, BufStart=0x%06X, MemStart=0x%06X, MemEnde=0x%06X pPatch=0x%06lX)",
                 Address(pDaten), BufStart, MemStart, MemEnde, Address(pPatch)));
    if (MemEnde >= MemStart) {
        if (pPatch) Dump(pDaten, pPatch, MemEnde - MemStart + 1, MemStart);
        else Dump(pDaten, MemEnde - MemStart + 1, MemStart);
    }
}

void TZielsystemLog::EibReadEibProperty(const uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID,
                                        uint16_t wStartIndex, uint16_t cElements, uint16_t cbElement, uint32_t cbBuffer) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("EibReadEibProperty(Buffer, wObjectIdx=%ld, wPropertyID=%ld, wStartIndex=%ld, cElements=%ld, cbElement=%ld)",
                 long(wObjectIdx), long(wPropertyID), long(wStartIndex), long(cElements), long(cbElement)));
    // cElements times cbElement bytes, capped at cbBuffer unless cbBuffer is 0; for example, 4
    // elements of 2 bytes with cbBuffer 6 dump 6 bytes.
    unsigned n = unsigned(cElements) * cbElement;
    if (cbBuffer != 0 && n > cbBuffer) n = cbBuffer;
    Dump(pBuffer, n, 0);
}

void TZielsystemLog::EibWriteEibCtrlProperty(const uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID,
                                             uint8_t bExpected) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("EibWriteEibCtrlProperty(Buffer, wObjectIdx=%d,wPropertyID=%ld, bExpected=0x%02X)", int(wObjectIdx),
                 long(wPropertyID), unsigned(bExpected)));
    // Always dumps 10 bytes of the buffer, with addresses from 0.
    Dump(pBuffer, 10, 0);
}

void TZielsystemLog::EibExecuteProcedure(const void* hWnd, uint16_t wPa, int bLocal, const void* pProc,
                                         const void* pImage) {
    if (!bEnabled) return;
    // bLocal is masked to its low byte for the two-digit field.
    Indented(Format("EibExecuteProcedure(hWnd=0x%08lX, wPa=0x%04X, bLocal=0x%02X, pProc=0x%06lX pImage=0x%06lX)",
                    Address(hWnd), unsigned(wPa), unsigned(bLocal & 0xFF), Address(pProc), Address(pImage)));
}

// The dumps of sent and received data are numbered from address 0.
void TZielsystemLog::RS232SendData(const uint8_t* pDaten, uint32_t dwSize) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("RS232SendData(pDaten=0x%06lX, dwSize=0x%06X)", Address(pDaten), dwSize));
    Dump(pDaten, dwSize, 0);
}

void TZielsystemLog::RS232ReceiveData(const uint8_t* pDaten, uint32_t dwSize) {
    if (!bEnabled) return;
    TLogIndent indent(this);
    Write(Format("RS232ReceiveData(pDaten=0x%06lX, dwSize=0x%06X)", Address(pDaten), dwSize));
    Dump(pDaten, dwSize, 0);
}

} // namespace holmar
