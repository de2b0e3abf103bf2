#pragma once
// Builders of hex text for test inputs: upper- or lower-case hex of bytes, and Intel-HEX
// records (type 00 data, 04 extended linear address, 01 end) with correct checksums.
#include <cstdint>
#include <map>
#include <string>

namespace testsupport {

inline std::string HexOf(const std::string& bytes, bool upper = true) {
    const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

inline std::string HexOf(const uint8_t* p, size_t n, bool upper = false) {
    return HexOf(std::string(reinterpret_cast<const char*>(p), n), upper);
}

// One Intel-HEX record with its checksum and CR LF.
inline std::string IntelHexRecord(uint8_t type, uint16_t address, const std::string& data) {
    std::string raw;
    raw += static_cast<char>(data.size());
    raw += static_cast<char>(address >> 8);
    raw += static_cast<char>(address & 0xFF);
    raw += static_cast<char>(type);
    raw += data;
    uint8_t sum = 0;
    for (unsigned char c : raw) sum = static_cast<uint8_t>(sum + c);
    raw += static_cast<char>(static_cast<uint8_t>(0x100 - sum));
    return ":" + HexOf(raw) + "\r\n";
}

// Intel-HEX of bytes at absolute addresses: runs of consecutive addresses, at most 16 bytes a
// record, a type 04 record wherever the upper 16 address bits change, and the end record.
inline std::string IntelHex(const std::map<uint32_t, uint8_t>& bytes) {
    std::string out;
    uint32_t upper = 0xFFFFFFFF;
    auto it = bytes.begin();
    while (it != bytes.end()) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            out += IntelHexRecord(4, 0, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)});
        }
        std::string data;
        uint32_t next = start;
        while (it != bytes.end() && it->first == next && data.size() < 16 && (next >> 16) == upper) {
            data += static_cast<char>(it->second);
            ++it;
            ++next;
        }
        out += IntelHexRecord(0, static_cast<uint16_t>(start & 0xFFFF), data);
    }
    return out + ":00000001FF\r\n";
}

// Intel-HEX of bytes at consecutive addresses from start.
inline std::string IntelHex(uint32_t start, const std::string& bytes) {
    std::map<uint32_t, uint8_t> m;
    for (size_t i = 0; i < bytes.size(); ++i) m[start + static_cast<uint32_t>(i)] = static_cast<uint8_t>(bytes[i]);
    return IntelHex(m);
}

} // namespace testsupport
