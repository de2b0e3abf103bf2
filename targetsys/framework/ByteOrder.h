#pragma once
// Big-endian values of the devices.
#include <cstdint>
#include <cstring>

namespace holmar {

// Reads the value's bytes in memory order as a big-endian number and stores it back.
inline void Swap2Byte(uint16_t& w) {
    uint8_t b[2];
    std::memcpy(b, &w, 2);
    w = uint16_t(b[0] << 8 | b[1]);
}
inline void Swap4Byte(uint32_t& d) {
    uint8_t b[4];
    std::memcpy(b, &d, 4);
    d = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The low 3 or all 4 bytes, big-endian.
inline void Put3Byte(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 16);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v);
}
// True when a range fits the commands' 3-byte fields: its address, its size and its last
// address all below 16 MB (Put3Byte would send any of them modulo 16 MB).
inline bool Fits3Byte(uint32_t addr, uint32_t size) {
    return addr <= 0xFFFFFF && size <= 0xFFFFFF && (size == 0 || uint64_t(addr) + size - 1 <= 0xFFFFFF);
}
inline void Put4Byte(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}
inline void Get3Byte(uint32_t& v, const uint8_t* p) { v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t Get4Byte(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace holmar
