/*
 * Builds a download request of the ADM1 kind as a zeroed array of 16-byte steps plus a chain of
 * image segments. In the array, step 0 is the fixed head and each later step holds one command:
 * the opcode in byte 0, the address range in bytes 1 to 4 (and byte 5 for 20-bit addresses), and
 * direct data from byte 5 on. TADM1_Segment keeps one address window's bytes and masks in a tool
 * record that links to the next segment's record. TADM1 owns the head of that chain and hands the
 * steps and the first record to the tool in Ausfuehrung, which needs at least one segment added
 * beforehand. A failed check stores its text in sError and throws through ThrowZielsystem.
 */
#include "targetsys/download/ZielsystemADM1.h"

#include <algorithm>
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

namespace {
// The procedure's identifier {A708ADE0-C76F-11D3-B261-00104B091E6B} in its 16-byte form.
constexpr uint8_t kHead[16] = {0xE0, 0xAD, 0x08, 0xA7, 0x6F, 0xC7, 0xD3, 0x11,
                               0xB2, 0x61, 0x00, 0x10, 0x4B, 0x09, 0x1E, 0x6B};
// These opcodes go into byte 0 of a step.
constexpr uint8_t kConnect = 14, kWriteVerify = 9, kWriteDirect = 10, kWriteVerifyUserMem = 57,
                  kWriteDirectUserMem = 58, kEnd = 255;
// AfterEibErrorProcedure sleeps in slices of at most this many milliseconds while it waits out
// dwRestartPause.
constexpr uint32_t kRestartSliceMs = 20;

[[noreturn]] void Raise(int line, const char* func, const std::string& text) {
    // The same text serves as both message and detail, with this file and the caller's line and
    // function as the location.
    ThrowZielsystem(Text(TXT_EIB_ZIELSYSTEM), text, text, "ZielsystemADM1.cpp", line, func);
}
} // namespace

// ---- program ----

TADM1_Programm::TADM1_Programm(uint32_t n) : capacity_(n + 1), array_(size_t(n + 1) * kStep, 0) {
    // Step 0 is the head and index_ starts there, so the first command lands in step 1. For
    // example, n = 3 gives capacity 4: the head plus three commands.
    std::memcpy(array_.data(), kHead, kStep);
}

void TADM1_Programm::Fail(int line, const char* func, const std::string& text) {
    // sError is set before the throw so that a catcher can still read the reason from the object.
    sError = text;
    Raise(line, func, text);
}

std::vector<uint8_t> TADM1_Programm::Step(uint32_t i) const {
    // An index at or past the capacity gives an empty vector instead of reading outside the array.
    if (i >= capacity_) return {};
    return std::vector<uint8_t>(array_.begin() + size_t(i) * kStep, array_.begin() + size_t(i + 1) * kStep);
}

void TADM1_Programm::NextBefehl() {
    if (index_ + 1 >= capacity_) {
        // The index stays at the last step, so that nothing is written past the array.
        Fail(__LINE__, "TADM1_Programm::NextBefehl", "Programm-Array Overrrun");
    }
    // Each new step is cleared, so the bytes a command leaves alone are zero, such as bytes 5 to
    // 15 of a WriteVerify.
    ++index_;
    std::memset(Current(), 0, kStep);
}

void TADM1_Programm::SetAddr16(uint32_t dwAddress, uint32_t cbData) {
    const char* F = "TADM1_Programm::SetAddr16";
    if (dwAddress > 0xFFFF) Fail(__LINE__, F, Format("dwAddress: 0x%08lX > 0x0000FFFF", (unsigned long)dwAddress));
    uint8_t* s = Current();
    // The start and last addresses go big-endian into bytes 1-2 and 3-4: dwAddress 0x100 with
    // cbData 4 gives 01 00 01 03.
    s[1] = uint8_t(dwAddress >> 8);
    s[2] = uint8_t(dwAddress);
    // This is computed in 64 bits so that a large cbData cannot wrap around and pass the check.
    const uint64_t last = uint64_t(dwAddress) + cbData - 1;
    if (last > 0xFFFF) Fail(__LINE__, F, Format("dwAddress: 0x%08lX > 0x0000FFFF", (unsigned long)last));
    s[3] = uint8_t(last >> 8);
    s[4] = uint8_t(last);
}

void TADM1_Programm::SetAddr16Direct(uint32_t dwAddress, uint32_t cbData) {
    // A direct step keeps its data in bytes 5 to 15, which is room for 11 bytes.
    if (cbData > 11) Fail(__LINE__, "TADM1_Programm::SetAddr16Direct", Format("cbData: %ld > 11", long(cbData)));
    SetAddr16(dwAddress, cbData);
}

void TADM1_Programm::SetAddr20(uint32_t dwAddress, uint32_t cbData) {
    const char* F = "TADM1_Programm::SetAddr20";
    if (dwAddress > 0xFFFFF)
        Fail(__LINE__, F, Format("START dwAddress: 0x%08lX > 0x000FFFFF", (unsigned long)dwAddress));
    uint8_t* s = Current();
    s[1] = uint8_t(dwAddress >> 8);
    s[2] = uint8_t(dwAddress);
    const uint64_t last = uint64_t(dwAddress) + cbData - 1;
    if (last > 0xFFFFF) Fail(__LINE__, F, Format("END dwAddress: 0x%08lX > 0x000FFFFF", (unsigned long)last));
    s[3] = uint8_t(last >> 8);
    s[4] = uint8_t(last);
    // Byte 5 packs bits 16-19 of the start address into its high nibble and those of the last
    // address into its low nibble. For example, start 0x12345 with cbData 0x10 gives last 0x12354:
    // bytes 1-4 are 23 45 23 54 and byte 5 is 0x11.
    s[5] = uint8_t(((dwAddress >> 16) & 0xF) << 4 | ((uint32_t(last) >> 16) & 0xF));
}

void TADM1_Programm::Connect() {
    NextBefehl();
    Current()[0] = kConnect;
}

void TADM1_Programm::End() {
    NextBefehl();
    Current()[0] = kEnd;
}

void TADM1_Programm::WriteVerify(uint32_t dwAddress, uint32_t cbData) {
    NextBefehl();
    Current()[0] = kWriteVerify;
    // The step carries only the address range and no data bytes.
    SetAddr16(dwAddress, cbData);
}

void TADM1_Programm::WriteVerifyUserMem(uint32_t dwAddress, uint32_t cbData) {
    NextBefehl();
    Current()[0] = kWriteVerifyUserMem;
    // This is the same as WriteVerify but with the 20-bit address form.
    SetAddr20(dwAddress, cbData);
}

void TADM1_Programm::WriteDirect(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data) {
    // The size is checked before NextBefehl, so an oversized write fails without using up a step.
    if (cbData > 11) Fail(__LINE__, "TADM1_Programm::WriteDirect", Format("cbData: %ld > 11", long(cbData)));
    NextBefehl();
    Current()[0] = kWriteDirect;
    SetAddr16Direct(dwAddress, cbData);
    // Copies cbData bytes from Data into bytes 5 onward, so Data must hold that many bytes.
    std::memcpy(Current() + 5, Data, cbData);
}

void TADM1_Programm::WriteDirect(uint32_t dwAddress, uint8_t value) { WriteDirect(dwAddress, 1, &value); }

void TADM1_Programm::WriteDirectUserMem(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data) {
    if (cbData > 11) Fail(__LINE__, "TADM1_Programm::WriteDirectUserMem", Format("cbData: %ld > 11", long(cbData)));
    NextBefehl();
    Current()[0] = kWriteDirectUserMem;
    // The step layout is that of WriteDirect, including the 16-bit range and the 11-byte limit;
    // only the opcode differs.
    SetAddr16Direct(dwAddress, cbData);
    std::memcpy(Current() + 5, Data, cbData);
}

// ---- segment ----

TADM1_Segment::TADM1_Segment(uint16_t kind, uint32_t start, uint32_t end)
    : wKind(kind), dwStartAddr(start), dwEndAddr(end), length_(0) {
    const char* F = "TADM1_Segment::TADM1_Segment";
    if (start > end)
        Fail(__LINE__, F, Format("dwStartAddr: 0x%08lX  > dwEndAddr: 0x%08lX", (unsigned long)start, (unsigned long)end));
    // The window is limited to 20-bit addresses, the range SetAddr20 can encode.
    if (start > 0xFFFFF) Fail(__LINE__, F, Format("dwStartAddr: 0x%08lX > 0x000FFFFF", (unsigned long)start));
    if (end > 0xFFFFF) Fail(__LINE__, F, Format("dwEndAddr: 0x%08lX > 0x000FFFFF", (unsigned long)end));
    // Both ends count, so 0x1000 to 0x1012 gives 0x13 bytes. All bytes are 0xFF with mask 0 until
    // Add sets them.
    length_ = end - start + 1;
    data_.assign(length_, 0xFF);
    mask_.assign(length_, 0);
    record_.next = nullptr;
    // The kind goes little-endian into the first two reserved bytes, and the rest are zero.
    record_.reserved = {uint8_t(kind), uint8_t(kind >> 8), 0, 0, 0, 0};
    record_.first = start;
    record_.last = end;
    // The record points into the two vectors, which are never resized after this, and copying is
    // deleted, so the pointers stay tied to this object's own buffers.
    record_.data = data_.data();
    record_.mask = mask_.data();
}

void TADM1_Segment::Fail(int line, const char* func, const std::string& text) {
    sError = text;
    Raise(line, func, text);
}

uint32_t TADM1_Segment::Add(uint32_t dwAddress, uint32_t cbData, const uint8_t* Data, const uint8_t* Mask) {
    const char* F = "TADM1_Segment::Add";
    // Empty adds are refused; with cbData 0, last would be one below dwAddress.
    if (cbData == 0) Fail(__LINE__, F, "no Data, cbData == 0");
    if (dwAddress < dwStartAddr)
        Fail(__LINE__, F,
             Format("dwAddress: 0x%08lX > dwStartAddr: 0x%08lX", (unsigned long)dwAddress, (unsigned long)dwStartAddr));
    const uint64_t last = uint64_t(dwAddress) + cbData - 1;
    if (last > dwEndAddr)
        Fail(__LINE__, F, Format("dwAddress: 0x%08lX > dwEndAddr: 0x%08lX", (unsigned long)last, (unsigned long)dwEndAddr));
    for (uint32_t i = 0; i < cbData; ++i) {
        const uint32_t k = dwAddress + i - dwStartAddr;
        // Without a mask, every written byte is marked as set with 0xFF.
        mask_[k] = Mask ? Mask[i] : 0xFF;
        data_[k] = Data[i];
    }
    // Returns the address after the last byte written, so calls can chain: Add(0x1000, 3, ...)
    // returns 0x1003.
    return dwAddress + cbData;
}

uint32_t TADM1_Segment::Add(uint32_t dwAddress, uint8_t value) { return Add(dwAddress, 1, &value, nullptr); }

void TADM1_Segment::Append(std::unique_ptr<TADM1_Segment> next) {
    TADM1_Segment* last = this;
    while (last->next_) last = last->next_.get();
    // The record pointer is taken before the move because next is empty afterwards. The records
    // then link in the same order as the owning chain.
    last->record_.next = next->Record();
    last->next_ = std::move(next);
}

// ---- program with segments ----

void TADM1::AddSegment(std::unique_ptr<TADM1_Segment> segment) {
    // Segments keep the order in which they are added; the first becomes the head, and its record
    // goes to the tool.
    if (!first_) first_ = std::move(segment);
    else first_->Append(std::move(segment));
}

bool TADM1::Ausfuehrung(TZielsystem* z) {
    const char* F = "TADM1::Ausfuehrung";
    if (!first_) Fail(__LINE__, F, "no Segment defined");
    z->ggfBenutzerAbbruch(F);
    // The log records the call with exactly the arguments the tool receives next.
    z->pLog->EibExecuteProcedure(z->WndSupport, z->NewPhysAddr, 0, Steps(), first_->Record());
    const int r = z->pEts2Cdi->EibExecuteProcedure(z->WndSupport, z->NewPhysAddr, 0, Steps(), first_->Record());
    z->pLog->EibResult(r);
    iErgebnis = r;
    // Any failed run first waits out the pause and restarts bus communication, which may itself
    // throw E_ADM1, before the result is sorted.
    if (r != 0) AfterEibErrorProcedure(z->pEts2Cdi);
    if (r == 0) return true;
    // 10: the user broke the run off in the tool's own dialog; a repeat would only run it again.
    if (r == 10) {
        z->MeterText1(Text(TXT_ABBRUCH_DURCH_BENUTZER));
        throw EBenutzerAbbruch(F);
    }
    // Results 3, 5 and 71 return false so the caller may repeat the run; any other nonzero result
    // throws.
    if (r == 3 || r == 5 || r == 71) return false;
    Fail(__LINE__, F, Format("Ets2Cdi->EibExecuteProcedure() = %d", r));
}

void TADM1::AfterEibErrorProcedure(IEtsClient* cdi) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        const uint32_t elapsed = platform::TicksSince(start, platform::GetTickCount());
        if (elapsed >= dwRestartPause) break;
        // Each sleep is capped by the remaining time, so the wait ends at the pause rather than up
        // to a slice later. A pause of 0 does not sleep at all.
        platform::Sleep(std::min(kRestartSliceMs, dwRestartPause - elapsed));
    }
    // A result of 0 from EibStartComm ends the wait normally; any other result is shown to the
    // user and raised.
    if (cdi->EibStartComm() == 0) return;
    const std::string text = "ETS2-Treiber-Fehler!\n\nEts2Cdi->EibStartComm()\n";
    platform::ShowMessageBox(text, "TADM1::AfterEibErrorProcedure", platform::MB_ICONINFORMATION | platform::MB_SETFOREGROUND);
    throw E_ADM1(text);
}

} // namespace holmar
