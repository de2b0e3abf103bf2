// Texts and paths at the Qt boundary: Windows-1252 texts and UTF-8 paths each keep their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "platform/qt/QtSupport.h"

using namespace platform::qt;

TEST(QtBoundary, TextsAreWindows1252AndPathsAreTheFileSystemsBytes) {
    const std::string kueche1252 = "K\xFC" "che \x80";           // "Küche €" in Windows-1252
    const std::string kuecheUtf8 = "K\xC3\xBC" "che \xE2\x82\xAC"; // the same in UTF-8
    EXPECT_EQ(FromCp1252(kueche1252), QString::fromUtf8(kuecheUtf8.c_str()));
    EXPECT_EQ(ToCp1252(QString::fromUtf8(kuecheUtf8.c_str())), kueche1252);
    EXPECT_EQ(ToCp1252(QString::fromUtf8("\xD0\x96")), "?");        // Cyrillic: not in the code page

    const std::string path = "/home/J\xC3\xBCrgen/K\xC3\xBC" "che";
    EXPECT_EQ(FromPath(path), QString::fromUtf8("/home/Jürgen/Küche"));
    EXPECT_EQ(ToPath(FromPath(path)), path);
    EXPECT_EQ(platform::PathForMessage(path), "/home/J\xFCrgen/K\xFC" "che");
}

TEST(QtBoundary, TypedTextsAreComposedBeforeTheyAreKeptInWindows1252) {
    const struct { const char* utf8; std::optional<std::string> cp1252; } cases[] = {
        {"", ""},
        {"K\u00fcche", "K\xFC" "che"},
        {"Ku\u0308che", "K\xFC" "che"},                              // u and combining diaeresis
        {"A\u030A \u212B", "\xC5 \xC5"},                           // ring above; Angstrom sign
        {"\u20ac\u0160\u0178\u201e\u2122", "\x80\x8A\x9F\x84\x99"}, // the code page's 0x80..0x9F
        {"?", "?"},
        {"q\u0308", std::nullopt},                                 // no such letter even composed
        {"\u00fc\u0308", std::nullopt},                            // a mark left over
        {"\ufb01", std::nullopt},                                   // compatibility ligature: not "fi"
        {"\u2126", std::nullopt},                                   // Ohm sign composes to Greek Omega
        {"\u0081", std::nullopt},                                   // a byte the code page leaves out
        {"\ufffd", std::nullopt},
        {"\U0001F600", std::nullopt},                               // beyond the 16-bit plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToCp1252Exact(QString::fromUtf8(c.utf8)), c.cp1252) << c.utf8;
}

TEST(QtBoundary, CharsetOfCodePage) {
    const std::pair<int, int> cases[] = {{1250, 238}, {1251, 204}, {1252, 1}, {1253, 161}, {1254, 162}, {0, 1}, {437, 1}};
    for (auto [codePage, charset] : cases) EXPECT_EQ(CharsetOfCodePage(codePage), charset) << codePage;
}

namespace {

// The bytes as glibc's iconv decodes them from the code page (the oracle).
std::string IconvToUtf8(const std::string& bytes, int codePage) {
    char in[] = "/tmp/qtsupport-cp-XXXXXX";
    const int fd = mkstemp(in);
    if (fd < 0)
        return {};
    FILE* f = fdopen(fd, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    const std::string command = "iconv -f CP" + std::to_string(codePage) + " -t UTF-8 " + in;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    std::remove(in);
    return out;
}

} // namespace

TEST(QtBoundary, TextsOfOtherCodePagesDecodeAsThatCodePage) {
    // Every letter byte 0xC0..0xFF of each code page, as the outside oracle reads it.
    std::string letters;
    for (int c = 0xC0; c <= 0xFF; ++c)
        letters += static_cast<char>(c);
    for (int codePage : {1250, 1251, 1253, 1254}) {
        std::string defined = letters;
        if (codePage == 1253) { // 0xD2 and 0xFF are no characters of Windows-1253
            defined.erase(defined.find('\xD2'), 1);
            defined.pop_back();
        }
        const std::string expected = IconvToUtf8(defined, codePage);
        ASSERT_FALSE(expected.empty()) << codePage;
        EXPECT_EQ(FromCodePage(defined, codePage), QString::fromUtf8(expected.c_str())) << codePage;
    }
    EXPECT_EQ(FromCodePage("\xC6\xEE\xEB\xF2\xFB\xE9", 1251), QString::fromUtf8("Жолтый"));
    EXPECT_EQ(FromCodePage("\xD0\xB3\xD0\x80", 1252), FromCp1252("\xD0\xB3\xD0\x80"));
    EXPECT_EQ(FromCodePage("K\xFC" "che", 0), QString::fromUtf8("Küche"));   // no such code page
    EXPECT_EQ(FromCodePage("", 1251), QString());
}

TEST(QtBoundary, CodePageOfCharset) {
    const std::pair<int, int> cases[] = {{238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {1, 777}, {0, 777}};
    for (auto [charset, codePage] : cases) EXPECT_EQ(CodePageOfCharset(charset, 777), codePage) << charset;
}
