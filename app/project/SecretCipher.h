#pragma once
// Encryption of the project's secrets (device, mailbox and SMTP passwords) with AES-256-CBC,
// and the upper-case hex text in which the project file keeps them.
// The key and the initialisation vector are shared with the display device: they are
// settings of the program, and the defaults below are used until the program sets them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace anvira {

struct TSecretKeys {
    std::array<uint8_t, 32> Key;
    std::array<uint8_t, 16> Iv;

    // The pair used when the settings give none.
    static TSecretKeys Default();
    // Builds a pair from 32 and 16 characters, taken byte for byte; false when a length is wrong.
    static bool FromText(std::string_view key32, std::string_view iv16, TSecretKeys& out);
};

// The pair every encryption and decryption uses (program-wide, user-interface thread).
const TSecretKeys& SecretKeys();
void SetSecretKeys(const TSecretKeys& keys);

// Encrypts text and its terminating zero, zero-padded to whole blocks, into a new stream of
// exactly length + 17 bytes (the bytes behind the last block are zero), positioned at 0.
std::unique_ptr<platform::TMemoryStream> EncryptSecret(std::string_view text);
// Decrypts the whole stream and returns the text up to the first zero byte. Nothing is
// verified: foreign bytes give some text, never an error.
std::string DecryptSecret(platform::TStream& stream);

// Hex text of every byte of the stream, high nibble first, digits 0-9 A-F; always true.
bool StreamToHexText(platform::TStream& stream, std::string& text);
// Bytes of a hex text (either case); a last unpaired digit is ignored. false at the first pair
// holding a non-digit; the bytes before it stay in the stream.
bool HexTextToStream(std::string_view text, platform::TMemoryStream& stream);

} // namespace anvira
