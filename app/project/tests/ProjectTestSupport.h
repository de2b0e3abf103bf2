#pragma once
// Helpers of the project record tests: device data with a flash block, temporary files and
// openssl as the reference for the encrypted secrets.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "app/project/SecretCipher.h"

namespace projecttest {

inline std::string TempPath(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t ? t : "/tmp") + "/" + std::to_string(::getpid()) + "_" + name;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string HexOf(const std::string& bytes, bool upper) {
    const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

inline std::string HexOf(const uint8_t* p, size_t n) {
    return HexOf(std::string(reinterpret_cast<const char*>(p), n), false);
}

// AES-256-CBC by openssl, without padding, with the program's current key and vector.
inline std::string OpensslCbc(const std::string& input, bool decrypt) {
    static int serial = 0;
    const auto& k = anvira::SecretKeys();
    const std::string tag = std::to_string(++serial);
    const std::string in = TempPath("ossl_in_" + tag), out = TempPath("ossl_out_" + tag);
    WriteFile(in, input);
    std::remove(out.c_str());
    const std::string cmd = std::string("openssl enc -aes-256-cbc -nopad ") + (decrypt ? "-d " : "") + "-K " +
                            HexOf(k.Key.data(), 32) + " -iv " + HexOf(k.Iv.data(), 16) + " -in " + in +
                            " -out " + out + " 2>/dev/null";
    std::string result = std::system(cmd.c_str()) == 0 ? ReadFile(out) : "<openssl failed>";
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

// Text, a zero, zeros up to the next whole block.
inline std::string Padded(const std::string& text) {
    std::string p = text;
    p.resize((text.size() + 1 + 15) / 16 * 16, '\0');
    return p;
}

// The hex text the project file holds for a secret, computed by openssl.
inline std::string SecretHex(const std::string& text) {
    const std::string padded = Padded(text);
    std::string bytes = OpensslCbc(padded, false);
    bytes.resize(text.size() + 17, '\0');
    return HexOf(bytes, true);
}

// Intel-HEX records for bytes at absolute addresses, 16 bytes a record, with type 04 records.
inline std::string IntelHex(const std::map<uint32_t, uint8_t>& bytes) {
    auto rec = [](uint8_t type, uint16_t addr, const std::string& data) {
        std::string raw;
        raw += static_cast<char>(data.size());
        raw += static_cast<char>(addr >> 8);
        raw += static_cast<char>(addr & 0xFF);
        raw += static_cast<char>(type);
        raw += data;
        uint8_t sum = 0;
        for (unsigned char c : raw)
            sum = static_cast<uint8_t>(sum + c);
        raw += static_cast<char>(static_cast<uint8_t>(0x100 - sum));
        return ":" + HexOf(raw, true) + "\r\n";
    };
    std::string out;
    uint32_t upper = 0xFFFFFFFF;
    auto it = bytes.begin();
    while (it != bytes.end()) {
        const uint32_t start = it->first;
        if ((start >> 16) != upper) {
            upper = start >> 16;
            out += rec(4, 0, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper & 0xFF)});
        }
        std::string data;
        uint32_t next = start;
        while (it != bytes.end() && it->first == next && data.size() < 16 && (next >> 16) == upper) {
            data += static_cast<char>(it->second);
            ++it;
            ++next;
        }
        out += rec(0, static_cast<uint16_t>(start & 0xFFFF), data);
    }
    return out + ":00000001FF\r\n";
}

inline const char* kFlashBlock = "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";

// A device-data document with a flash application block holding the given bytes.
inline std::string DeviceDataWithFlash(const std::map<uint32_t, uint8_t>& bytes) {
    return std::string("<Device>\r\n<Device/0/Application/0>\r\n<") + kFlashBlock + ">\r\n" + IntelHex(bytes) +
           "</" + kFlashBlock + ">\r\n</Device>\r\n";
}

// Flash bytes giving the project id (little-endian at 0x200036) and a few more.
inline std::map<uint32_t, uint8_t> FlashWithId(uint32_t id) {
    std::map<uint32_t, uint8_t> m;
    for (int i = 0; i < 4; ++i)
        m[0x200036 + i] = static_cast<uint8_t>(id >> (8 * i));
    m[0x200000] = 0x41;
    m[0x200001] = 0x42;
    m[0x200002] = 0x00;
    m[0x200003] = 0x43;
    return m;
}

} // namespace projecttest
