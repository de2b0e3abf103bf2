/*
 * Checks the secret cipher against openssl and the hex text conversion against fixed tables.
 * Encryption takes the text, a zero byte and zeros up to the next 16-byte block, then appends zero
 * bytes until the stream holds the text length plus 17. Decryption must read openssl's bytes back
 * to the text. All tests share the program's global key pair. The key test swaps that pair through
 * SetSecretKeys and puts the saved pair back before it ends, so tests running after it encrypt
 * with the original keys.
 */
#include <gtest/gtest.h>

#include "app/project/SecretCipher.h"
#include "ProjectTestSupport.h"

using anvira::DecryptSecret;
using anvira::EncryptSecret;
using anvira::TSecretKeys;
using platform::TMemoryStream;
using projecttest::OpensslCbc;
using projecttest::Padded;

namespace {

class SecretCipher : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(SecretCipher, MatchesOpensslAndHasTheStreamLayout) {
    const std::string text = GetParam();
    auto enc = EncryptSecret(text);
    // Worked sizes: "a" pads to 16 bytes and ends at 18 with two zeros behind; 16 'y' need a
    // terminating zero, so they pad to 32 and end at 33; the empty text pads to 16 and ends at 17.
    ASSERT_EQ(enc->Size(), static_cast<int64_t>(text.size() + 17));
    EXPECT_EQ(enc->Position(), 0);
    const std::string bytes = enc->ToString();
    const std::string padded = Padded(text);
    EXPECT_EQ(bytes.substr(0, padded.size()), OpensslCbc(padded, false));
    EXPECT_EQ(bytes.substr(padded.size()), std::string(bytes.size() - padded.size(), '\0'));
}

TEST_P(SecretCipher, DecryptsOpensslBytes) {
    const std::string text = GetParam();
    TMemoryStream s(OpensslCbc(Padded(text), false));
    EXPECT_EQ(DecryptSecret(s), text);
    auto enc = EncryptSecret(text);
    // Only the padded prefix is ciphertext; the bytes behind it are zeros and are not given to
    // openssl.
    EXPECT_EQ(OpensslCbc(enc->ToString().substr(0, Padded(text).size()), true), Padded(text));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SecretCipher,
                         ::testing::Values(std::string(), "a", std::string(15, 'x'), std::string(16, 'y'),
                                           std::string(17, 'z'), "Kennw\xF6rter sind geheim!", std::string(32, 'k'),
                                           std::string(49, 'p')));

TEST(SecretCipherKeys, AnotherPairGivesOtherBytesAndReadsBack) {
    const TSecretKeys saved = anvira::SecretKeys();
    auto before = EncryptSecret("geheim");
    TSecretKeys other{};
    ASSERT_TRUE(TSecretKeys::FromText("0123456789abcdef0123456789ABCDEF", "fedcba9876543210", other));
    anvira::SetSecretKeys(other);
    auto after = EncryptSecret("geheim");
    EXPECT_NE(before->ToString(), after->ToString());
    // OpensslCbc reads the current pair, so it now encrypts with the other keys; "geheim" plus its
    // zero fits one block, hence 16 bytes.
    EXPECT_EQ(after->ToString().substr(0, 16), OpensslCbc(Padded("geheim"), false));
    EXPECT_EQ(DecryptSecret(*after), "geheim");
    anvira::SetSecretKeys(saved);
    // Decrypting the first stream needs the pair it was made with, so this holds only after the
    // saved pair is restored.
    EXPECT_EQ(DecryptSecret(*before), "geheim");
}

TEST(SecretCipherKeys, WrongLengthsAreRefused) {
    TSecretKeys k{};
    EXPECT_FALSE(TSecretKeys::FromText("short", "fedcba9876543210", k));
    EXPECT_FALSE(TSecretKeys::FromText("0123456789abcdef0123456789ABCDEF", "short", k));
}

TEST(SecretCipherDecrypt, ForeignAndEmptyBytesGiveSomeTextWithoutError) {
    TMemoryStream empty;
    EXPECT_EQ(DecryptSecret(empty), "");
    for (size_t n : {1u, 5u, 16u, 17u, 49u}) {
        TMemoryStream junk(std::string(n, '\x5A'));
        std::string t = DecryptSecret(junk);
        // Bytes not made by EncryptSecret still decrypt without error, to at most 15 bytes more
        // than the input length.
        EXPECT_LE(t.size(), n + 15);
    }
}

TEST(SecretCipherDecrypt, FirstBlockAndOneByteCarryShortPasswords) {
    // The device sees only 17 bytes; passwords of up to 15 characters survive that.
    auto enc = EncryptSecret("kurz");
    // "kurz" fills one block, and its stream is 21 bytes long; this keeps the first 17 and puts
    // zeros in place of all later bytes.
    std::string seen = enc->ToString().substr(0, 17) + std::string(32, '\0');
    TMemoryStream s(seen);
    EXPECT_EQ(DecryptSecret(s), "kurz");
}

TEST(HexText, Table) {
    struct Case {
        std::string text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"000FA0FF", true, std::string("\x00\x0F\xA0\xFF", 4)},
        {"0A1b", true, "\x0A\x1B"},
        {"ABC", true, "\xAB"},
        {"", true, ""},
        {"G1", false, ""},
        {"1G", false, ""},
        {"00G1", false, std::string(1, '\0')},
        {"0 ", false, ""},
    };
    for (const auto& c : cases) {
        // The stream starts with other bytes, so the expected bytes also show that each call
        // replaces the stream's content, even when decoding fails.
        TMemoryStream s("stale");
        EXPECT_EQ(anvira::HexTextToStream(c.text, s), c.ok) << c.text;
        EXPECT_EQ(s.ToString(), c.bytes) << c.text;
    }
}

TEST(HexText, StreamToHexTextIsUpperCaseOfTheWholeStream) {
    TMemoryStream s(std::string("\x00\x0F\xA0\xFF", 4));
    // The position is moved on purpose; the whole stream is converted from its start anyway.
    s.SetPosition(3);
    std::string text = "old";
    EXPECT_TRUE(anvira::StreamToHexText(s, text));
    EXPECT_EQ(text, "000FA0FF");
}

TEST(HexText, EncryptHexBackAndDecryptGivesTheText) {
    for (const std::string t : {"", "x", "Passwort123", "sechzehn Zeichen", "siebzehn Zeichen!", "\xE4\xF6\xFC\xDF"}) {
        std::string hex;
        auto enc = EncryptSecret(t);
        anvira::StreamToHexText(*enc, hex);
        // Two hex digits for each of the text length plus 17 stream bytes.
        EXPECT_EQ(hex.size(), 2 * t.size() + 34);
        TMemoryStream back;
        ASSERT_TRUE(anvira::HexTextToStream(hex, back));
        EXPECT_EQ(DecryptSecret(back), t);
    }
}
