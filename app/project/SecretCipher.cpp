/*
 * Encrypts and decrypts the project's secrets with AES-256-CBC under one program-wide key and
 * vector, and converts the encrypted bytes to and from hex text. g_keys starts as the built-in
 * default pair and is replaced through SetSecretKeys. CryptCbc reads it on every call, so each
 * operation uses the pair current at that moment. Plain and result bytes live in TSecretBuffer,
 * which wipes them when released.
 */
#include "app/project/SecretCipher.h"
#include "app/project/SecretDefaults.h"

#include <cstring>
#include <vector>

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

namespace anvira {

namespace {


// Initialised during static initialisation. Default ignores the result of FromText and relies on
// the lengths checked by the static_assert of the defaults.
TSecretKeys g_keys = TSecretKeys::Default();

// A byte buffer that is wiped before it is released: it holds plain secrets.
struct TSecretBuffer {
    // The zero fill matters: EncryptSecret relies on it for the text's terminator and the block
    // padding, and DecryptSecret for the zeros after a partial last block.
    explicit TSecretBuffer(size_t n) : bytes(n, 0) {}
    ~TSecretBuffer() { mbedtls_platform_zeroize(bytes.data(), bytes.size()); }
    TSecretBuffer(const TSecretBuffer&) = delete;
    TSecretBuffer& operator=(const TSecretBuffer&) = delete;
    uint8_t* data() { return bytes.data(); }
    std::vector<uint8_t> bytes;
};

// Runs CBC over whole blocks with a fresh copy of the vector.
void CryptCbc(int mode, const uint8_t* in, uint8_t* out, size_t blocks) {
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    if (mode == MBEDTLS_AES_ENCRYPT)
        mbedtls_aes_setkey_enc(&ctx, g_keys.Key.data(), 256);
    else
        mbedtls_aes_setkey_dec(&ctx, g_keys.Key.data(), 256);
    // Uses a copy because mbedtls_aes_crypt_cbc updates the vector in place; g_keys.Iv therefore
    // stays the same for the next call.
    std::array<uint8_t, 16> iv = g_keys.Iv;
    if (blocks > 0)
        mbedtls_aes_crypt_cbc(&ctx, mode, blocks * 16, iv.data(), in, out);
    mbedtls_platform_zeroize(iv.data(), iv.size());
    mbedtls_aes_free(&ctx);
}

// Any non-hex character gives -1, which HexTextToStream treats as failure.
int NibbleOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

TSecretKeys TSecretKeys::Default() {
    TSecretKeys k{};
    FromText(kDefaultSecretKey, kDefaultSecretIv, k);
    return k;
}

bool TSecretKeys::FromText(std::string_view key32, std::string_view iv16, TSecretKeys& out) {
    if (key32.size() != out.Key.size() || iv16.size() != out.Iv.size())
        return false;
    std::memcpy(out.Key.data(), key32.data(), out.Key.size());
    std::memcpy(out.Iv.data(), iv16.data(), out.Iv.size());
    return true;
}

const TSecretKeys& SecretKeys() { return g_keys; }

void SetSecretKeys(const TSecretKeys& keys) { g_keys = keys; }

std::unique_ptr<platform::TMemoryStream> EncryptSecret(std::string_view text) {
    // n counts the terminating zero. For "abc", n is 4, one block of 16 bytes is encrypted, and
    // the stream gets n + 16 = 20 bytes, whose last 4 stay zero from the result buffer's fill. For
    // a 16-character text, n is 17, two blocks are encrypted, and the stream gets 33 bytes.
    const size_t n = text.size() + 1;
    // Sized n + 16 so that whole blocks, up to n + 15 bytes, can be read without running past the
    // buffer.
    TSecretBuffer plain(n + 16);
    TSecretBuffer result(n + 16);
    std::memcpy(plain.data(), text.data(), text.size());
    CryptCbc(MBEDTLS_AES_ENCRYPT, plain.data(), result.data(), (n + 15) / 16);
    auto stream = std::make_unique<platform::TMemoryStream>();
    stream->WriteBuffer(result.data(), static_cast<int64_t>(n + 16));
    stream->SetPosition(0);
    return stream;
}

std::string DecryptSecret(platform::TStream& stream) {
    const int64_t size = stream.Size();
    if (size <= 0)
        return {};
    const size_t s = static_cast<size_t>(size);
    // For a 17-byte field as the device receives it, s is 17 and two blocks are decrypted. Bytes
    // 17 to 31 of the input are the buffer's zeros.
    TSecretBuffer input(s + 16);
    TSecretBuffer result(s + 16);
    stream.SetPosition(0);
    stream.ReadBuffer(input.data(), size);
    // A last partial block is completed by the zeros behind it; at most s + 15 bytes are
    // written, so the result always ends in a zero byte.
    CryptCbc(MBEDTLS_AES_DECRYPT, input.data(), result.data(), (s + 15) / 16);
    const char* p = reinterpret_cast<const char*>(result.data());
    // Bounded by the buffer size, so the text ends at the first zero even if the decrypted bytes
    // contain none before the end.
    return std::string(p, strnlen(p, s + 16));
}

bool StreamToHexText(platform::TStream& stream, std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    text.clear();
    const int64_t size = stream.Size();
    // Saves the caller's position and restores it after reading the whole stream from 0.
    const int64_t keep = stream.Position();
    stream.SetPosition(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    stream.SetPosition(keep);
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High nibble first; byte 0xA5 gives "A5".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return true;
}

bool HexTextToStream(std::string_view text, platform::TMemoryStream& stream) {
    // The stream is cleared first, so a failed conversion leaves only the bytes decoded before the
    // bad pair.
    stream.Clear();
    // Stops before a last unpaired digit: "0aF" gives the single byte 0x0A.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = NibbleOf(text[i]);
        int lo = NibbleOf(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        uint8_t b = static_cast<uint8_t>((hi << 4) | lo);
        stream.WriteBuffer(&b, 1);
    }
    return true;
}

} // namespace anvira
