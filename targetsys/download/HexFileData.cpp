/*
 * Holds one memory image as two parallel byte buffers over a fixed address window: pDaten holds
 * the values, and pPatch holds a nonzero mark on each byte that is to be sent. Read fills them
 * from Intel-HEX or Motorola S1 text, optionally starting after a "<section>" line. Write emits
 * the marked bytes back as Intel-HEX. The other methods mark, compare, merge and checksum the
 * buffers. Accessors turn an address into a buffer index through Index, which rejects any address
 * outside dwAddrStart..dwAddrEnd. Errors are reported through Fail.
 */
#include "targetsys/download/HexFileData.h"

#include <algorithm>
#include <cstring>

#include "platform/Tick.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

namespace {
constexpr int TXT_FEHLER_HEXFILEDATA = 2231;

// Returns the value of one hex digit in either case, or -1 for anything else, which HexByte
// reports as a conversion error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& s, unsigned value, int digits) {
    // Writes the given number of upper-case hex digits, most significant first: value 0x3A with 4
    // digits gives "003A".
    for (int d = digits - 1; d >= 0; --d) s += kHex[(value >> (4 * d)) & 0xF];
}
} // namespace

// The message puts the image's Name and the given info ahead of the detail text.
void THexFileData::Fail(int line, const char* func, const std::string& info, const std::string& msg) const {
    std::string detail = "Name=\"" + Name + "\"\n" + "Info=\"" + info + "\"\n" + msg;
    ThrowZielsystem(Text(TXT_EIB_ZIELSYSTEM), Text(TXT_FEHLER_HEXFILEDATA), detail, "HexFileData.cpp", line,
                    std::string("THexFileData::") + func);
}

void THexFileData::ThrowGPE(uint32_t addr, const std::string& reason) const {
    Fail(__LINE__, "GetPointer", Info,
         Format("* %s *\n\ndwAddr \t\t= 0x%08X\ndwAddrStart \t= 0x%08X\ndwAddrEnd \t= 0x%08X\n", reason.c_str(),
                addr, dwAddrStart, dwAddrEnd));
}

// The window is orgStart..orgEnd moved by offset. For example, orgStart 0x4000, orgEnd 0x7FFF and
// offset 0x10000 give addresses 0x14000..0x17FFF and a buffer of 0x4000 bytes, all unmarked and
// filled with init.
THexFileData::THexFileData(bool patchDataAlsByte, uint32_t orgStart, uint32_t orgEnd, uint32_t offset, uint8_t init,
                           uint8_t checksumme)
    : dwAddrStart(orgStart + offset), dwAddrEnd(orgEnd + offset), dwOffset(offset), bInit(init),
      bChecksumme(checksumme), cbBufferSize(0), dwOrgStart(orgStart), dwOrgEnd(orgEnd),
      bPatchDataAlsByte(patchDataAlsByte) {
    if (orgEnd < orgStart) Fail(__LINE__, "THexFileData", Info, Format("dwOrgEnd=0x%06X < dwOrgStart=0x%06X", orgEnd, orgStart));
    // A window that would wrap past the 32-bit address range has no valid address test.
    if (uint64_t(orgEnd) + offset > 0xFFFFFFFFull)
        Fail(__LINE__, "THexFileData", Info, Format("dwOrgEnd=0x%06X + dwOffset=0x%06X > 0xFFFFFFFF", orgEnd, offset));
    // A span over the whole 32-bit range would need 2^32 bytes, one more than cbBufferSize can
    // count.
    if (orgEnd - orgStart == 0xFFFFFFFFu)
        Fail(__LINE__, "THexFileData", Info, "cbBufferSize > 0xFFFFFFFF");
    cbBufferSize = orgEnd - orgStart + 1;
    pPatch.assign(cbBufferSize, 0);
    pDaten.assign(cbBufferSize, bInit);
}

// Turns an address into a buffer index; the accessors below rely on it for their range check.
uint32_t THexFileData::Index(uint32_t addr) const {
    if (cbBufferSize == 0) ThrowGPE(addr, "cbBufferSize == NULL");
    if (addr < dwAddrStart) ThrowGPE(addr, "dwAddr < dwAddrStart");
    if (addr > dwAddrEnd) ThrowGPE(addr, "dwAddr > dwAddrEnd");
    return addr - dwAddrStart;
}

uint8_t* THexFileData::GetPointer(uint8_t* buffer, uint32_t addr) {
    if (!buffer) return nullptr;
    return buffer + Index(addr);
}

// Makes the same test as Index, but answers without failing.
bool THexFileData::IsValidAddr(uint32_t addr) const {
    return cbBufferSize != 0 && addr >= dwAddrStart && addr <= dwAddrEnd;
}

// With empty buffers, GetPatch reports unmarked and GetData reports 0xFF, with no range check.
uint8_t THexFileData::GetPatch(uint32_t addr) { return pPatch.empty() ? 0 : pPatch[Index(addr)]; }
// Single marks are set to 0xFF whatever bPatchDataAlsByte says.
void THexFileData::SetPatch(uint32_t addr) { *GetPointer(pPatch.data(), addr) = 0xFF; }
void THexFileData::ClrPatch(uint32_t addr) { *GetPointer(pPatch.data(), addr) = 0; }
uint8_t THexFileData::GetData(uint32_t addr) { return pDaten.empty() ? 0xFF : pDaten[Index(addr)]; }
void THexFileData::SetData(uint32_t addr, uint8_t value) { *GetPointer(pDaten.data(), addr) = value; }

// Only moves the window. The buffer contents stay, so the same bytes now answer to the new
// addresses.
void THexFileData::SetOffset(uint32_t offset) {
    if (uint64_t(dwOrgEnd) + offset > 0xFFFFFFFFull)
        Fail(__LINE__, "SetOffset", Info, Format("dwOrgEnd=0x%06X + dwOffset=0x%06X > 0xFFFFFFFF", dwOrgEnd, offset));
    dwOffset = offset;
    dwAddrStart = dwOrgStart + offset;
    dwAddrEnd = dwOrgEnd + offset;
}

void THexFileData::Insert(uint32_t addr, uint8_t value) {
    SetPatch(addr);
    SetData(addr, value);
}

// Stores the high byte first: 0x1234 at 0x100 puts 0x12 at 0x100 and 0x34 at 0x101.
void THexFileData::Insert(uint32_t addr, uint16_t value) {
    Insert(addr, uint8_t(value >> 8));
    Insert(addr + 1, uint8_t(value & 0xFF));
}

void THexFileData::Insert(uint32_t addr, const uint8_t* buffer, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) Insert(addr + i, buffer[i]);
}

// The mark value follows bPatchDataAlsByte: 0xFF when it is set, else 1.
void THexFileData::SetPatchAllData() { std::fill(pPatch.begin(), pPatch.end(), bPatchDataAlsByte ? 0xFF : 1); }
void THexFileData::ClrPatchAllData() { std::fill(pPatch.begin(), pPatch.end(), 0); }

// Unmarks each byte that holds value, marked or not, across the whole buffer.
void THexFileData::ClrPatchForData(uint8_t value) {
    for (size_t i = 0; i < pPatch.size(); ++i)
        if (pDaten[i] == value) pPatch[i] = 0;
}

// Both bounds must lie inside the window and in order. The loop counter is 64-bit so that bis =
// 0xFFFFFFFF still ends the loop.
void THexFileData::ClrPatchForData(uint8_t value, uint32_t von, uint32_t bis) {
    if (von > bis) Fail(__LINE__, "ClrPatchForData", Info, "dwAddrVon > dwAddrBis");
    if (von < dwAddrStart) Fail(__LINE__, "ClrPatchForData", Info, "dwAddrVon < dwAddrStart");
    if (von > dwAddrEnd) Fail(__LINE__, "ClrPatchForData", Info, "dwAddrVon > dwAddrEnd");
    if (bis < dwAddrStart) Fail(__LINE__, "ClrPatchForData", Info, "dwAddrBis < dwAddrStart");
    if (bis > dwAddrEnd) Fail(__LINE__, "ClrPatchForData", Info, "dwAddrBis > dwAddrEnd");
    for (uint64_t a = von; a <= bis; ++a) {
        uint32_t i = uint32_t(a) - dwAddrStart;
        if (pDaten[i] == value) pPatch[i] = 0;
    }
}

// Counts the marked bytes as the buffer size minus the zero marks.
uint32_t THexFileData::PatchAnzahl() const {
    return uint32_t(pPatch.size() - size_t(std::count(pPatch.begin(), pPatch.end(), 0)));
}

uint32_t THexFileData::PatchAnzahl(uint32_t addr, uint32_t count) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (GetPatch(addr + i)) ++n;
    return n;
}

// Subtracts each byte from start with 8-bit wrap: start 0 with bytes 0x01 and 0x02 gives 0xFD.
// This whole-buffer form includes unmarked bytes.
uint8_t THexFileData::Checksumme8Bit(uint8_t start) const {
    uint8_t s = start;
    for (uint8_t b : pDaten) s = uint8_t(s - b);
    return s;
}

uint8_t THexFileData::Checksumme8Bit(uint32_t addr, uint32_t count, uint8_t start) {
    uint8_t s = start;
    for (uint32_t i = 0; i < count; ++i) s = uint8_t(s - GetData(addr + i));
    return s;
}

uint16_t THexFileData::Checksumme16Bit(uint16_t start) const {
    uint16_t s = start;
    for (uint8_t b : pDaten) s = uint16_t(s - b);
    return s;
}

// Uses the same subtraction with 16-bit wrap over count bytes from addr; GetData rejects any
// address outside the window.
uint16_t THexFileData::Checksumme16Bit(uint32_t addr, uint32_t count, uint16_t start) {
    uint16_t s = start;
    for (uint32_t i = 0; i < count; ++i) s = uint16_t(s - GetData(addr + i));
    return s;
}

// Leaves marked only the bytes that differ from what the old image held. Nothing to compare, such
// as no old image, an empty buffer or an old image without marks, counts as success and changes
// nothing. Only the overlap of both windows is visited, and any exception in the loop turns into
// false.
bool THexFileData::PatchAbgleich(THexFileData* old) {
    if (!old || cbBufferSize == 0 || old->cbBufferSize == 0 || old->PatchAnzahl() == 0) return true;
    try {
        const uint32_t von = std::max(dwAddrStart, old->dwAddrStart);
        const uint32_t bis = std::min(dwAddrEnd, old->dwAddrEnd);
        if (von > bis) return true;
        for (uint64_t a = von; a <= bis; ++a) {
            const uint32_t addr = uint32_t(a);
            // Only a byte the device is known to hold can be left out: an address the old image
            // never held keeps its mark, whatever value the old image's fill put there.
            if (!old->GetPatch(addr)) continue;
            // An address the old image held is first marked here, then unmarked when both images
            // hold the same value. Such an address therefore ends up marked exactly when the
            // values differ.
            if (!GetPatch(addr)) SetPatch(addr);
            if (GetData(addr) == old->GetData(addr)) ClrPatch(addr);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Reports the first unmarked byte that is not 0xFF as a message, or returns an empty string when
// there is none. Only the low 16 bits of its address are shown.
std::string THexFileData::CheckPatchUndDaten(const std::string& sText) {
    for (size_t i = 0; i < pPatch.size(); ++i)
        if (!pPatch[i] && pDaten[i] != 0xFF)
            return sText + ": unpatched area with data != 0xFF!\n" +
                   Format("Adresse: 0x%04X", unsigned((dwAddrStart + i) & 0xFFFF));
    return {};
}

// The segment receives arrays made with new[], each of cbBufferSize bytes, or one byte for an
// empty image. Mask bytes are 0xFF where a byte is marked.
void THexFileData::MakeSegmentDataUndMask(esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pSegment) const {
    pSegment->first = dwAddrStart;
    pSegment->last = dwAddrEnd;
    auto* data = new uint8_t[cbBufferSize ? cbBufferSize : 1];
    auto* mask = new uint8_t[cbBufferSize ? cbBufferSize : 1];
    for (uint32_t i = 0; i < cbBufferSize; ++i) {
        data[i] = pDaten[i];
        mask[i] = pPatch[i] ? 0xFF : 0x00;
    }
    pSegment->data = data;
    pSegment->mask = mask;
}

// The copy gets the same window, fill and checksum settings and copies of both buffers, with Name
// and Info prefixed by "Dup: ".
std::unique_ptr<THexFileData> THexFileData::Dup() const {
    auto d = std::make_unique<THexFileData>(bPatchDataAlsByte, dwOrgStart, dwOrgEnd, dwOffset, bInit, bChecksumme);
    d->Name = "Dup: " + Name;
    d->Info = "Dup: " + Info;
    d->DupCopyPatchData(cbBufferSize, pPatch.data(), pDaten.data());
    return d;
}

// The source must hold at least as many bytes as this buffer; only cbBufferSize bytes are copied.
void THexFileData::DupCopyPatchData(uint32_t size, const uint8_t* patch, const uint8_t* data) {
    if (size < cbBufferSize) Fail(__LINE__, "DupCopyPatchData", Info, "cbBufferSize > _cbBufferSize");
    std::memcpy(pPatch.data(), patch, cbBufferSize);
    std::memcpy(pDaten.data(), data, cbBufferSize);
}

// Overlays the marked bytes of an image of equal size, index by index. The result counts the bytes
// marked in both images with different values, and the other image's value wins in each such case.
int THexFileData::Insert(THexFileData* other) {
    if (pPatch.empty()) Fail(__LINE__, "Insert", Info, "!pThisPatch");
    if (pDaten.empty()) Fail(__LINE__, "Insert", Info, "!pThisDaten");
    if (!other || other->pPatch.empty()) Fail(__LINE__, "Insert", Info, "!pInsertPatch");
    if (cbBufferSize != other->cbBufferSize)
        Fail(__LINE__, "Insert", Info, "this->cbBufferSize != Insert->cbBufferSize");
    int conflicts = 0;
    for (size_t i = 0; i < pPatch.size(); ++i) {
        if (!other->pPatch[i]) continue;
        if (pPatch[i] && pDaten[i] != other->pDaten[i]) ++conflicts;
        pPatch[i] = other->pPatch[i];
        pDaten[i] = other->pDaten[i];
    }
    return conflicts;
}

// Copies the marked bytes of other in addr..addr+count-1 by address; GetPatch and Insert reject
// any address outside either window.
void THexFileData::Insert(THexFileData* other, uint32_t addr, uint32_t count) {
    if (pPatch.empty()) Fail(__LINE__, "Insert", Info, "!pThisPatch");
    if (pDaten.empty()) Fail(__LINE__, "Insert", Info, "!pThisDaten");
    for (uint32_t i = 0; i < count; ++i)
        if (other->GetPatch(addr + i)) Insert(addr + i, other->GetData(addr + i));
}

// Checks for a user abort on every call, but refreshes the meter text only once the tick count has
// reached dwNextProgress. That time then moves 100 ticks on from its old value, not from now.
void THexFileData::Progress(TZielsystem* pZs, const std::string& sText) {
    if (!pZs) return;
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    const uint32_t now = platform::GetTickCount();
    if (platform::TicksSince(dwNextProgress, now) < 0x80000000u) {
        dwNextProgress += 100;
        pZs->MeterText2(sText);
    }
}

// Copies each marked byte of other into this image at the same address; an address outside this
// window is rejected by SetPatch. The loop test skips an empty other image.
void THexFileData::Add(THexFileData* other, const std::string& sProgress, TZielsystem* pZs) {
    dwNextProgress = platform::GetTickCount();
    for (uint64_t a = other->dwAddrStart; a <= other->dwAddrEnd && other->cbBufferSize; ++a) {
        const uint32_t addr = uint32_t(a);
        if (pZs) Progress(pZs, sProgress + Format(" 0x%06X", addr));
        if (other->pPatch[addr - other->dwAddrStart]) {
            SetPatch(addr);
            SetData(addr, other->pDaten[addr - other->dwAddrStart]);
        }
    }
}

// ---- reading ----

bool THexFileData::ReadZeile(platform::TStream* pStream, std::string& sZeile) {
    sZeile.clear();
    // Read in blocks and put the stream back right after the line's end, so that the position
    // is the same as when reading byte by byte.
    char buf[512];
    // Carriage returns are dropped wherever they occur. At stream end, a partial line counts as
    // read only when it is not empty.
    for (;;) {
        const int64_t got = pStream->Read(buf, sizeof buf);
        if (got <= 0) return !sZeile.empty();
        const char* end = static_cast<const char*>(std::memchr(buf, '\n', size_t(got)));
        const int64_t n = end ? end - buf : got;
        for (int64_t i = 0; i < n; ++i)
            if (buf[i] != '\r') sZeile += buf[i];
        if (end) {
            // back counts the bytes read past the newline. For example, got 512 with the newline
            // at index 10 gives back 501, and the stream is moved back by that much.
            const int64_t back = got - n - 1;
            if (back > 0) pStream->Seek(-back, platform::SeekOrigin::Current);
            return true;
        }
    }
}

// Without a section, the records start at position 0. Otherwise lines are skipped up to the exact
// "<section>" line, and a missing marker fails.
bool THexFileData::Read(platform::TStream* pStream, const std::string& sSection, const std::string& sProgress,
                        TZielsystem* pZs) {
    dwZeilen = 0;
    pStream->SetPosition(0);
    dwRecordStart = 0;
    if (!sSection.empty()) {
        const std::string marker = "<" + sSection + ">";
        dwNextProgress = platform::GetTickCount();
        std::string line;
        for (;;) {
            if (!ReadZeile(pStream, line))
                Fail(__LINE__, "Read", sProgress, "THexFileData::Read: " + marker + " not found!");
            if (pZs) Progress(pZs, sProgress + Format(" %ld", long(pStream->Position())));
            if (line == marker) break;
        }
        // MakePatchData starts from this position.
        dwRecordStart = pStream->Position();
    }
    return MakePatchData(pStream, sProgress, pZs);
}

bool THexFileData::Read(const std::vector<std::string>& lines, const std::string& sSection,
                        const std::string& sProgress, TZielsystem* pZs) {
    std::string text;
    // Rebuilds the text with CRLF line ends; no lines at all return false without reading.
    for (const auto& l : lines) text += l + "\r\n";
    if (text.empty()) return false;
    platform::TMemoryStream stream(text);
    return Read(&stream, sSection, sProgress, pZs);
}

bool THexFileData::ReadAdd(platform::TStream* pStream, const std::string& sSection, const std::string& sProgress,
                           TZielsystem* pZs) {
    // Reads into a temporary image with the same window and merges only its marked bytes, so bytes
    // already marked here but absent from the section stay as they are.
    THexFileData tmp(bPatchDataAlsByte, dwOrgStart, dwOrgEnd, dwOffset, bInit, bChecksumme);
    tmp.Name = "AddData: " + Name;
    tmp.Info = "AddData: " + Info;
    if (!tmp.Read(pStream, sSection, sProgress, pZs)) return false;
    Add(&tmp, sProgress, pZs);
    return true;
}

bool THexFileData::MakePatchData(platform::TStream* pStream, const std::string& sProgress, TZielsystem* pZs) {
    dwZeilen = 0;
    // Each read starts from an unmarked image filled with 0xFF, not with bInit, and with an
    // extended base of 0.
    pPatch.assign(cbBufferSize, 0);
    pDaten.assign(cbBufferSize, 0xFF);
    dwBase = 0;
    pStream->SetPosition(dwRecordStart);
    dwNextProgress = platform::GetTickCount();
    std::string line;
    for (;;) {
        if (pZs) Progress(pZs, sProgress + Format(" %ld", long(pStream->Position())));
        // End of stream, an Intel-HEX end record, a line starting with '<' or an S9 record ends
        // the read with true. Blank lines and lines with any other first character are skipped.
        if (!ReadZeile(pStream, line)) return true;
        ++dwZeilen;
        if (line.empty()) continue;
        switch (line[0]) {
        case ':':
            if (!AuswertungIntelHex(line, sProgress)) return true;
            break;
        case '<':
            return true;
        case 'S': {
            const char k = line.size() > 1 ? line[1] : '\0';
            // S0 headers and SX lines are skipped.
            if (k == '0' || k == 'X') break;
            if (k == '1') {
                AuswertungS1(line, sProgress);
                break;
            }
            if (k == '9') return true;
            if (k == '2')
                Fail(__LINE__, "MakePatchData", sProgress, "unknown Motorola-S29 not supported '" + line + "'!");
            Fail(__LINE__, "MakePatchData", sProgress, "unknown Motorola-S not supported '" + line + "'!");
        }
        default:
            break;
        }
    }
}

// Reads the two hex digits at pos as one byte; a position past the line's end or a non-hex digit
// fails.
uint8_t THexFileData::HexByte(const std::string& line, size_t pos, const char* func, const std::string& info) const {
    const int hi = pos < line.size() ? HexDigit(line[pos]) : -1;
    const int lo = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
    if (hi < 0 || lo < 0) Fail(__LINE__, func, info, "Convert-Error");
    return uint8_t(hi * 16 + lo);
}

bool THexFileData::AuswertungIntelHex(const std::string& line, const std::string& sProgress) {
    const char* F = "AuswertungIntelHex";
    // Built only for a message: most records are sound.
    struct Tail {
        const std::string &line, &name, &info;
        operator std::string() const { return line + "!\n" + "Name=\"" + name + "\"\n" + "Info=\"" + info + "\"\n"; }
    } tail{line, Name, sProgress};
    // A record is ':' followed by 2 digits of count, 4 of address, 2 of type, 2*count of data and
    // 2 of checksum, so its length must be 11 + 2*count: count 0x10 gives 43 characters.
    if (line.size() < 11) Fail(__LINE__, F, sProgress, "IntelHex-Record too short '" + std::string(tail));
    const uint8_t count = HexByte(line, 1, F, sProgress);
    if (line.size() != size_t(2) * count + 11) Fail(__LINE__, F, sProgress, "IntelHex-Record too short '" + std::string(tail));
    const uint8_t ah = HexByte(line, 3, F, sProgress), al = HexByte(line, 5, F, sProgress);
    const uint8_t type = HexByte(line, 7, F, sProgress);
    // All record bytes, checksum included, must add up to bChecksumme modulo 256; checkSum adds
    // the final byte and compares.
    uint8_t sum = uint8_t(count + ah + al + type);
    auto checkSum = [&](size_t pos) {
        sum = uint8_t(sum + HexByte(line, pos, F, sProgress));
        if (sum != bChecksumme) Fail(__LINE__, F, sProgress, "checksumme-error '" + std::string(tail));
    };
    switch (type) {
    case 0x00: {
        uint8_t data[255];
        for (unsigned i = 0; i < count; ++i) {
            data[i] = HexByte(line, 9 + 2 * i, F, sProgress);
            sum = uint8_t(sum + data[i]);
        }
        checkSum(9 + 2 * size_t(count));
        // 64-bit so that a base near the top of the address range cannot wrap past the checks.
        const uint64_t addr = uint64_t(dwBase) + (unsigned(ah) << 8 | al);
        auto range = [&](const char* text) {
            Fail(__LINE__, "MakePatchData", sProgress,
                 std::string(text) + Format("Buffer[0x%04X-0x%04X]\n", dwAddrStart, dwAddrEnd) + "Name=\"" + Name +
                     "\"\n" + "Info=\"" + sProgress + "\"\n" + line +
                     Format("\ndwStart=0x%06llX\ncbSize=0x%06X\ndwStart+cbSize=0x%06llX\n", (unsigned long long)addr,
                            unsigned(count), (unsigned long long)(addr + count)));
        };
        if (addr < dwAddrStart) range("Hex-Addr lower than Buffer-Start!\n");
        // The record must fit whole: with dwAddrEnd at 0x7FFF, 16 bytes at 0x7FF8 fail.
        if (addr + count > uint64_t(dwAddrEnd) + 1) range("Hex-Data bigger than Buffer-Size!\n");
        const uint32_t i0 = uint32_t(addr) - dwAddrStart;
        std::memcpy(&pDaten[i0], data, count);
        // Intel-HEX data is marked with 1 regardless of bPatchDataAlsByte.
        std::memset(&pPatch[i0], 1, count);
        return true;
    }
    case 0x01:
        checkSum(9 + 2 * size_t(count));
        // The end record stops MakePatchData.
        return false;
    case 0x02:
    case 0x04: {
        if (count != 2) Fail(__LINE__, F, sProgress, "IntelHex-Record too short '" + std::string(tail));
        const uint8_t h = HexByte(line, 9, F, sProgress), l = HexByte(line, 11, F, sProgress);
        sum = uint8_t(sum + h + l);
        checkSum(13);
        const uint32_t v = uint32_t(h) << 8 | l;
        // Type 02 gives a segment base, the value times 16; type 04 gives a linear base in the
        // upper 16 bits. For example, the value 0x0001 gives 0x10 or 0x10000.
        dwBase = type == 0x02 ? v * 16 : v << 16;
        return true;
    }
    // Start-address records are accepted and ignored.
    case 0x03:
    case 0x05:
        return true;
    default:
        Fail(__LINE__, F, sProgress, "unknown code '" + std::string(tail));
    }
}

void THexFileData::AuswertungS1(const std::string& line, const std::string& sProgress) {
    const char* F = "AuswertungS1";
    const std::string tooShort = "Motorola-S1-Record too short '" + line + "'!";
    if (line.size() < 12) Fail(__LINE__, F, sProgress, tooShort);
    const uint8_t count = HexByte(line, 2, F, sProgress);
    // count covers the 2 address bytes, the data and the checksum, so the data is count-3 bytes.
    // The line is "S1" plus 2 + 4 + 2*(count-3) + 2 characters: count 0x13 gives 16 data bytes and
    // 42 characters.
    if (count < 3 || line.size() != size_t(2) * (count - 3) + 10) Fail(__LINE__, F, sProgress, tooShort);
    const unsigned n = count - 3u;
    const uint8_t ah = HexByte(line, 4, F, sProgress), al = HexByte(line, 6, F, sProgress);
    uint8_t sum = uint8_t(count + ah + al);
    uint8_t data[255];
    for (unsigned i = 0; i < n; ++i) {
        data[i] = HexByte(line, 8 + 2 * i, F, sProgress);
        sum = uint8_t(sum + data[i]);
    }
    sum = uint8_t(sum + HexByte(line, 8 + 2 * n, F, sProgress));
    // Here all bytes together with the checksum must add up to 0xFF, regardless of bChecksumme.
    if (sum != 0xFF) Fail(__LINE__, F, sProgress, "Motorola-S1-Record ChkSum-Error '" + line + "'!");
    // S1 addresses are plain 16-bit values with no base added.
    const uint64_t addr = unsigned(ah) << 8 | al;
    const std::string buf = Format("Buffer[0x%04X-0x%04X]\n", dwAddrStart, dwAddrEnd);
    if (addr < dwAddrStart) Fail(__LINE__, "MakePatchData", sProgress, "S1-Addr lower than Buffer-Start!\n" + buf + line);
    if (addr + n > uint64_t(dwAddrEnd) + 1)
        Fail(__LINE__, "MakePatchData", sProgress, "S1-Data bigger than Buffer-Size!\n" + buf + line);
    const uint32_t i0 = uint32_t(addr) - dwAddrStart;
    std::memcpy(&pDaten[i0], data, n);
    // S1 marks follow bPatchDataAlsByte, unlike Intel-HEX marks.
    std::memset(&pPatch[i0], bPatchDataAlsByte ? 0xFF : 1, n);
}

// ---- writing ----

bool THexFileData::WriteZeile(platform::TStream* pStream, const std::string& sZeile) {
    // Any stream exception becomes false; the callers turn it back into EStreamError.
    try {
        pStream->WriteString(sZeile + "\r\n");
        return true;
    } catch (...) {
        return false;
    }
}

void THexFileData::WriteOffset(platform::TStream* pStream, uint32_t addr) {
    // Emits a type 04 record for the upper half of addr and makes that the base: 0x12345 gives
    // upper 0x0001 and base 0x10000. The checksum subtracts count 2, type 4 and both value bytes
    // from bChecksumme.
    dwBase = addr & 0xFFFF0000u;
    const unsigned upper = dwBase >> 16;
    const uint8_t cs = uint8_t(bChecksumme - 2 - 4 - (upper >> 8) - (upper & 0xFF));
    if (!WriteZeile(pStream, Format(":02000004%04X%02X", upper, cs))) throw platform::EStreamError("WriteZeile");
}

void THexFileData::WriteData(platform::TStream* pStream) {
    if (sRecText.empty()) return;
    // A new base is written when the record's address lies more than 0xFFFF above the current
    // base. An address below the base also gives an unsigned difference above 0xFFFF.
    if (dwRecAddr - dwBase > 0xFFFFu) WriteOffset(pStream, dwRecAddr);
    const unsigned count = unsigned(sRecText.size() / 2);
    const unsigned off = (dwRecAddr - dwBase) & 0xFFFF;
    // bRecSum already holds bChecksumme minus the data bytes. Subtracting the count and offset
    // bytes makes the record add up to bChecksumme, which AuswertungIntelHex checks.
    const uint8_t cs = uint8_t(bRecSum - count - (off >> 8) - (off & 0xFF));
    std::string rec;
    rec.reserve(sRecText.size() + 13);
    rec += ':';
    AppendHex(rec, count, 2);
    AppendHex(rec, off, 4);
    rec += "00";
    rec += sRecText;
    AppendHex(rec, cs, 2);
    if (!WriteZeile(pStream, rec)) throw platform::EStreamError("WriteZeile");
    // The next record of the same run continues right after this one.
    dwRecAddr += count;
    bRecSum = bChecksumme;
    sRecText.clear();
}

bool THexFileData::Write(platform::TStream* pStream, const std::string& sSection, const std::string& sExtraLine,
                         const std::string& sProgress, TZielsystem* pZs) {
    try {
        // Writes the marked bytes as data records of at most 16 bytes, with each run broken at the
        // first unmarked byte, then an end record and the optional closing tag. Any failure,
        // including one raised through Fail, returns false.
        if (pPatch.empty() && cbBufferSize) Fail(__LINE__, "Write", sProgress, "pPatch == NULL");
        if (pDaten.empty() && cbBufferSize) Fail(__LINE__, "Write", sProgress, "pDaten == NULL");
        auto put = [&](const std::string& l) {
            if (!WriteZeile(pStream, l)) throw platform::EStreamError("WriteZeile");
        };
        if (!sSection.empty()) put("<" + sSection + ">");
        if (!sExtraLine.empty()) put(sExtraLine);
        dwBase = 0;
        sRecText.clear();
        bRecSum = bChecksumme;
        dwNextProgress = platform::GetTickCount();
        for (uint64_t a = dwAddrStart; a <= dwAddrEnd; ++a) {
            const uint32_t addr = uint32_t(a);
            if (pZs) Progress(pZs, sProgress + Format(" 0x%06X", addr));
            const uint32_t i = addr - dwAddrStart;
            if (!pPatch[i]) {
                WriteData(pStream);
                continue;
            }
            // A new record takes its address and starts its running checksum at the first marked
            // byte.
            if (sRecText.empty()) {
                dwRecAddr = addr;
                bRecSum = bChecksumme;
            }
            AppendHex(sRecText, pDaten[i], 2);
            bRecSum = uint8_t(bRecSum - pDaten[i]);
            // A record is closed once it has gathered 16 bytes.
            if (addr - dwRecAddr + 1 >= 16) WriteData(pStream);
        }
        // Flushes a run that reaches the end of the window.
        WriteData(pStream);
        // The end record's checksum is bChecksumme minus its type byte 1.
        put(Format(":00000001%02X", uint8_t(bChecksumme - 1)));
        if (!sSection.empty()) put("</" + sSection + ">");
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace holmar
