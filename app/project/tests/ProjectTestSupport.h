#pragma once
// Helpers of the project record tests, built on the shared test support: device data with a
// flash block, and the hex text that openssl gives for an encrypted secret.
#include <cstdint>
#include <map>
#include <string>

#include "app/project/SecretCipher.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/Oracles.h"

namespace projecttest {

using testsupport::HexOf;
using testsupport::IntelHex;
using testsupport::ReadFile;
using testsupport::TempPath;
using testsupport::WriteFile;
using testsupport::Exists;

// AES-256-CBC by openssl, without padding, with the program's current key and vector.
inline std::string OpensslCbc(const std::string& input, bool decrypt) {
    const auto& k = anvira::SecretKeys();
    return testsupport::OpensslAes256Cbc(input, std::string(k.Key.begin(), k.Key.end()),
                                         std::string(k.Iv.begin(), k.Iv.end()), decrypt);
}

// Text, a zero, zeros up to the next whole block.
inline std::string Padded(const std::string& text) {
    std::string p = text;
    p.resize((text.size() + 1 + 15) / 16 * 16, '\0');
    return p;
}

// The hex text the project file holds for a secret, computed by openssl.
inline std::string SecretHex(const std::string& text) {
    std::string bytes = OpensslCbc(Padded(text), false);
    bytes.resize(text.size() + 17, '\0');
    return HexOf(bytes, true);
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
