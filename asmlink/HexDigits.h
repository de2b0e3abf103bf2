#pragma once
// Upper-case two-digit hexadecimal bytes for the record writers.
#include <cstdint>
#include <cstring>
#include <string>

namespace garvo::detail {

struct HexPairs {
    char digits[512];
    constexpr HexPairs() : digits() {
        const char* h = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            digits[2 * i] = h[i >> 4];
            digits[2 * i + 1] = h[i & 15];
        }
    }
};
inline constexpr HexPairs kHex{};

// Writes the two digits of b at out and returns the position after them.
inline char* PutHex(char* out, uint8_t b) {
    std::memcpy(out, kHex.digits + 2 * b, 2);
    return out + 2;
}

// Writes the digits of n bytes at out, adds the bytes to sum and returns the end.
inline char* PutHexBytes(char* out, const uint8_t* data, unsigned n, unsigned& sum) {
    for (unsigned i = 0; i < n; ++i) {
        sum += data[i];
        out = PutHex(out, data[i]);
    }
    return out;
}

} // namespace garvo::detail
