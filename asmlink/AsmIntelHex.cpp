/*
 * Formats Intel-HEX records: PutRecord writes one record into a caller's buffer, the Make calls
 * size a string with RecordLength and fill it, and the extended address records store their
 * segment base in dwBase, which later data records are measured against.
 */
#include "asmlink/AsmIntelHex.h"

#include "asmlink/AsmError.h"
#include "asmlink/HexDigits.h"
#include "platform/Exception.h"

namespace garvo {

std::string TAsmIntelHex::Hex(uint8_t b) {
    char d[2];
    detail::PutHex(d, b);
    return std::string(d, 2);
}

char* TAsmIntelHex::PutRecord(char* p, uint8_t type, uint32_t address, const uint8_t* data, uint8_t n) {
    auto hi = static_cast<uint8_t>(address >> 8), lo = static_cast<uint8_t>(address);
    // The checksum is the two's complement of the low byte of the sum of the record's bytes; the
    // end record sums to 1 and so gets 0xFF.
    unsigned sum = n + hi + lo + type;
    *p++ = ':';
    p = detail::PutHex(p, n);
    p = detail::PutHex(p, hi);
    p = detail::PutHex(p, lo);
    p = detail::PutHex(p, type);
    p = detail::PutHexBytes(p, data, n, sum);
    return detail::PutHex(p, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
}

void TAsmIntelHex::MakeRecord(std::string& out, uint8_t type, uint32_t address, const uint8_t* data,
                              uint8_t n) const {
    out.assign(RecordLength(n), '\0');
    PutRecord(out.data(), type, address, data, n);
}

void TAsmIntelHex::Make16ByteOffset(std::string& out, uint32_t address) {
    if (address > 0xFFFFF)
        throw platform::Exception(detail::LocatedText(
            "TAsmIntelHex::Make16ByteOffset()\ndwAddr > 0x000FFFFF", "AsmIntelHex", 64));
    dwBase = address & 0xFFFF0000u;
    // Address 0x12345 gives dwBase 0x10000 and segment 0x1000, written as the data bytes 10 00.
    uint32_t segment = dwBase >> 4;
    const uint8_t d[2] = {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)};
    MakeRecord(out, 0x02, 0, d, 2);
}

char* TAsmIntelHex::PutLinearAddressOffset(char* out, uint32_t address) {
    dwBase = address & 0xFFFF0000u;
    const uint8_t d[2] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
    return PutRecord(out, 0x04, 0, d, 2);
}

void TAsmIntelHex::MakeLinearAddressOffset(std::string& out, uint32_t address) {
    out.assign(RecordLength(2), '\0');
    PutLinearAddressOffset(out.data(), address);
}

void TAsmIntelHex::MakeDataRecord(std::string& out, uint32_t address, const uint8_t* data, uint8_t n) const {
    // With dwBase 0x10000, address 0x1FFF0 and 16 bytes give offset 0xFFF0 and end exactly at
    // 0x10000; a seventeenth byte is refused.
    uint32_t offset = address - dwBase;
    if (offset > 0xFFFF)
        throw platform::Exception(detail::LocatedText(
            "TAsmIntelHex::MakeDataRecord()\n(dwAddr - dwBase) > 0x0000FFFF", "AsmIntelHex", 93));
    // A record past the segment's end would wrap inside it for some readers and not for others.
    if (offset + n > 0x10000)
        throw platform::Exception(detail::LocatedText(
            "TAsmIntelHex::MakeDataRecord()\n(dwAddr - dwBase) + n > 0x00010000", "AsmIntelHex", 93));
    MakeRecord(out, 0x00, offset, data, n);
}

// Fixed text: length 00, address 0000, type 01, checksum FF.
void TAsmIntelHex::MakeEndRecord(std::string& out) { out = ":00000001FF"; }

} // namespace garvo
