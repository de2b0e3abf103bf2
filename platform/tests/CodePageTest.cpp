/*
 * Checks that Windows-1252 and UTF-8 text convert into each other both ways, and that bytes with
 * no mapping or broken UTF-8 give a fixed replacement instead of an error.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(CodePage, Cp1252RoundTrip) {
    struct Case { std::string cp1252; std::string utf8; };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"}, // äöüß
        {"\x80", "\xE2\x82\xAC"},                                  // euro sign
        {"\x9F", "\xC5\xB8"},                                      // Ÿ
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    }
}

TEST(CodePage, UnmappableAndBrokenInput) {
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");   // CJK character
    // A lead byte at the end of the text, with nothing after it, becomes a single question mark,
    // and the ASCII before it is kept.
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");         // cut sequence
    EXPECT_EQ(Utf8ToCp1252("\xFF" "b"), "?b");
}
