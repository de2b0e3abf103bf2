// Texts and paths at the Qt boundary: Windows-1252 texts and UTF-8 paths each keep their bytes.
#include <gtest/gtest.h>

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

TEST(QtBoundary, CharsetOfCodePage) {
    const std::pair<int, int> cases[] = {{1250, 238}, {1251, 204}, {1252, 1}, {1253, 161}, {1254, 162}, {0, 1}, {437, 1}};
    for (auto [codePage, charset] : cases) EXPECT_EQ(CharsetOfCodePage(codePage), charset) << codePage;
}
