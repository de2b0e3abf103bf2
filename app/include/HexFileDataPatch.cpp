// The patch-map operations of the hex image: marks, merging, counting and comparing images.
// Every access by address goes through GetPointer, so an address outside the window is
// reported as its range error.
#include <algorithm>
#include <cstring>

#include "app/include/HexFileData.h"

namespace anvira {

// A missing patch array reads as unmarked, while an address outside the window is raised by
// GetPointer.
bool THexFileData::GetPatch(uint32_t addr) const {
    const uint8_t* p = GetPointer(Array::Patch, addr);
    return p && *p != 0;
}

// Like ClrPatch and SetData, this does nothing when the array is absent.
void THexFileData::SetPatch(uint32_t addr) {
    if (uint8_t* p = GetPointer(Array::Patch, addr))
        *p = 1;
}

void THexFileData::ClrPatch(uint32_t addr) {
    if (uint8_t* p = GetPointer(Array::Patch, addr))
        *p = 0;
}

void THexFileData::SetData(uint32_t addr, uint8_t value) {
    if (uint8_t* p = GetPointer(Array::Daten, addr))
        *p = value;
}

// Walks the whole buffer by position, so no address check is needed. It returns without effect
// unless both arrays exist.
void THexFileData::ClrPatchForData(uint8_t value) {
    if (!pPatch || !pDaten)
        return;
    for (uint32_t i = 0; i < cbBufferSize; ++i)
        if (pDaten[i] == value)
            pPatch[i] = 0;
}

// The bounds are tested in this order and only the first failure is reported. For example, von
// 0x200 and bis 0x1FF gives "dwAddrVon > dwAddrBis". Fail never returns.
void THexFileData::ClrPatchForData(uint8_t value, uint32_t von, uint32_t bis) {
    const char* problem = nullptr;
    if (von > bis)
        problem = "dwAddrVon > dwAddrBis";
    else if (von < dwAddrStart)
        problem = "dwAddrVon < dwAddrStart";
    else if (von > dwAddrEnd)
        problem = "dwAddrVon > dwAddrEnd";
    else if (bis > dwAddrEnd)
        problem = "dwAddrBis > dwAddrEnd";
    if (problem)
        Fail("THexFileData::ClrPatchForData()", problem, __LINE__);
    uint8_t* patch = GetPointer(Array::Patch, von);
    const uint8_t* daten = GetPointer(Array::Daten, von);
    if (!patch || !daten)
        return;
    // Counted in 64 bits so a range from 0 to 0xFFFFFFFF gives 2^32 instead of wrapping to 0. The
    // checks above keep von+n-1 within dwAddrEnd, so both pointers stay inside their arrays.
    const uint64_t n = static_cast<uint64_t>(bis) - von + 1;
    for (uint64_t i = 0; i < n; ++i)
        if (daten[i] == value)
            patch[i] = 0;
}

uint32_t THexFileData::PatchAnzahl() const {
    if (!pPatch)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < cbBufferSize; ++i)
        n += pPatch[i] != 0;
    return n;
}

// Each address goes through GetPatch, so any of the count addresses outside the window raises.
// addr + k wraps at 2^32.
uint32_t THexFileData::PatchAnzahl(uint32_t addr, uint32_t count) const {
    uint32_t n = 0;
    for (uint32_t k = 0; k < count; ++k)
        n += GetPatch(addr + k);
    return n;
}

// For each address of the overlapping window, the older mark is first added, then the mark is
// cleared where both data bytes are equal. Example: older marks 0x10 with 0xAA and this holds 0xAA
// unmarked, so it is set and then cleared. Any exception, including one after an error box,
// returns false with the addresses already visited changed.
bool THexFileData::PatchAbgleich(const THexFileData* older) {
    try {
        if (!older || cbBufferSize == 0 || older->cbBufferSize == 0 || older->PatchAnzahl() == 0)
            return true;
        const uint32_t lo = std::max(dwAddrStart, older->dwAddrStart);
        const uint32_t hi = std::min(dwAddrEnd, older->dwAddrEnd);
        // A 64-bit counter lets hi = 0xFFFFFFFF end the loop. When the windows do not overlap, lo
        // > hi and nothing happens.
        for (uint64_t a = lo; a <= hi; ++a) {
            const auto addr = static_cast<uint32_t>(a);
            if (older->GetPatch(addr) && !GetPatch(addr))
                SetPatch(addr);
            if (GetData(addr) == older->GetData(addr))
                ClrPatch(addr);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Both sums wrap modulo 2^32. The arrays keep their positions, so each byte gets a new record
// address.
void THexFileData::SetOffset(uint32_t offset) {
    dwOffset = offset;
    dwAddrStart = dwOrgStart + dwOffset;
    dwAddrEnd = dwOrgEnd + dwOffset;
}

bool THexFileData::IsValidAddr(uint32_t addr) const {
    return cbBufferSize != 0 && dwAddrStart <= addr && addr <= dwAddrEnd;
}

// Merges by buffer index, ignoring the two windows. A conflict needs a mark on both sides and
// differing bytes, and the other image's byte still wins.
uint32_t THexFileData::Insert(const THexFileData& other) {
    const char* problem = nullptr;
    if (!pPatch)
        problem = "!pThisPatch";
    else if (!pDaten)
        problem = "!pThisDaten";
    else if (!other.pPatch)
        problem = "!pInsertPatch";
    else if (!other.pDaten)
        problem = "!pInsertDaten";
    else if (cbBufferSize != other.cbBufferSize)
        problem = "this->cbBufferSize != Insert->cbBufferSize";
    if (problem)
        Fail("THexFileData::Insert()", problem, __LINE__);
    uint32_t conflicts = 0;
    for (uint32_t i = 0; i < cbBufferSize; ++i) {
        if (!other.pPatch[i])
            continue;
        if (pPatch[i] && pDaten[i] != other.pDaten[i])
            ++conflicts;
        pPatch[i] = other.pPatch[i];
        pDaten[i] = other.pDaten[i];
    }
    return conflicts;
}

// Each address must lie in the other window (GetPatch) and, when marked there, in this window
// (SetPatch), or it raises.
void THexFileData::Insert(const THexFileData& other, uint32_t addr, uint32_t count) {
    if (!pPatch)
        Fail("THexFileData::Insert()", "!pThisPatch", __LINE__);
    if (!pDaten)
        Fail("THexFileData::Insert()", "!pThisDaten", __LINE__);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t a = addr + k;
        if (other.GetPatch(a))
            Insert(a, other.GetData(a));
    }
}

void THexFileData::Insert(uint32_t addr, uint8_t value) {
    SetPatch(addr);
    SetData(addr, value);
}

// Big-endian: 0x1234 at 0x100 puts 0x12 at 0x100 and 0x34 at 0x101.
void THexFileData::Insert(uint32_t addr, uint16_t value) {
    Insert(addr, static_cast<uint8_t>(value >> 8));
    Insert(addr + 1, static_cast<uint8_t>(value & 0xFF));
}

void THexFileData::Insert(uint32_t addr, const uint8_t* buffer, uint16_t count) {
    for (uint32_t k = 0; k < count; ++k)
        Insert(addr + k, buffer[k]);
}

void THexFileData::Add(const THexFileData& other) {
    if (other.cbBufferSize == 0 || !other.pPatch)
        return;
    // 64-bit, so dwAddrEnd = 0xFFFFFFFF terminates. A marked address outside this window raises at
    // SetPatch.
    for (uint64_t a = other.dwAddrStart; a <= other.dwAddrEnd; ++a) {
        const auto addr = static_cast<uint32_t>(a);
        if (other.GetPatch(addr)) {
            SetPatch(addr);
            SetData(addr, other.GetData(addr));
        }
    }
}

uint32_t THexFileData::MinAddr() const {
    if (pPatch) {
        for (uint32_t i = 0; i < cbBufferSize; ++i)
            if (pPatch[i])
                return dwAddrStart + i;
    }
    // One past dwAddrEnd: with start 0x8000 and size 0x1000, 0x9000.
    return dwAddrStart + cbBufferSize;
}

uint32_t THexFileData::MaxAddr() const {
    if (pPatch) {
        for (uint32_t i = cbBufferSize; i > 0; --i)
            if (pPatch[i - 1])
                return dwAddrStart + (i - 1);
    }
    return 0;
}

bool THexFileData::WriteZeile(platform::TStream& stream, std::string& line) {
    // The caller's line keeps the appended CR LF even when writing fails.
    line += "\r\n";
    try {
        stream.WriteString(line);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace anvira
