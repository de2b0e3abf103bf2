/*
 * Formats Motorola S-records with 16-bit addresses: PutSx writes type, count, address, data and
 * checksum into a buffer that MakeSx sizes, and MakeS0, MakeS1 and MakeS9 supply the header, data
 * and end records.
 */
#include "asmlink/AsmS19.h"

#include "asmlink/AsmError.h"
#include "asmlink/HexDigits.h"
#include "platform/Exception.h"

namespace garvo {

std::string TAsmS19::Hex(uint8_t b) {
    char d[2];
    detail::PutHex(d, b);
    return std::string(d, 2);
}

char* TAsmS19::PutSx(char* p, std::string_view type, uint16_t address, const uint8_t* data, uint8_t n) {
    for (char c : type)
        *p++ = c;
    auto count = static_cast<uint8_t>(n + 3);
    auto hi = static_cast<uint8_t>(address >> 8), lo = static_cast<uint8_t>(address);
    unsigned sum = count + hi + lo;
    p = detail::PutHex(p, count);
    p = detail::PutHex(p, hi);
    p = detail::PutHex(p, lo);
    p = detail::PutHexBytes(p, data, n, sum);
    // The checksum is the ones' complement of the low byte of the sum; MakeS9 gives count 03,
    // address 0000 and checksum FC, so "S9030000FC".
    return detail::PutHex(p, static_cast<uint8_t>(~sum));
}

void TAsmS19::MakeSx(std::string& out, const std::string& type, uint16_t address, const uint8_t* data, uint8_t n) {
    // The count byte holds n + 3.
    if (n > 252)
        throw platform::Exception(detail::Format("TAsmS19::MakeSx: %u data bytes do not fit one record", n));
    // Two characters per byte for count, address, data and checksum, which are n + 4 bytes.
    std::string record(type.size() + 2 * (size_t(n) + 4), '\0');
    PutSx(record.data(), type, address, data, n);
    out = std::move(record);
}

void TAsmS19::MakeS0(std::string& out) {
    static const uint8_t hdr[3] = {'H', 'D', 'R'};
    MakeSx(out, "S0", 0, hdr, 3);
}

void TAsmS19::MakeS1(std::string& out, uint16_t address, const uint8_t* data, uint8_t n) {
    MakeSx(out, "S1", address, data, n);
}

void TAsmS19::MakeS9(std::string& out) { MakeSx(out, "S9", 0, nullptr, 0); }

} // namespace garvo
