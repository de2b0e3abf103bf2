/*
 * Table-driven checks of two wizard helpers: FontCharsetOfCodePage, which turns a code page given
 * as text into a font charset, and ParseDecimal, which reads a whole signed decimal number.
 */
#include <gtest/gtest.h>

#include "wizard/WizardSupport.h"

using namespace jorvel;

TEST(WizardFontCharset, MapsTheCodePageOfTheLanguage) {
    // Only four code pages map to a charset of their own; any other, malformed, empty or
    // space-padded text gets 1.
    const struct { const char* text; int charset; } cases[] = {
        {"1250", 238}, {"1251", 204}, {"1253", 161}, {"1254", 162},
        {"1252", 1}, {"1257", 1}, {"abc", 1}, {"", 1}, {" 1251", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontCharsetOfCodePage(c.text), c.charset) << c.text;
}

TEST(WizardParseDecimal, AcceptsOnlyAWholeSignedNumber) {
    const struct { const char* text; bool ok; long long value; } cases[] = {
        {"0", true, 0}, {"65535", true, 65535}, {"70000", true, 70000}, {"-1", true, -1},
        {"+12", true, 12}, {"007", true, 7}, {"abc", false, 0}, {"", false, 0}, {"-", false, 0},
        {"12a", false, 0}, {" 12", false, 0}, {"12 ", false, 0}, {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        long long v = 0;
        EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Digits past the range of long long still parse as valid; the test asks only that the result
    // exceed 65535.
    long long huge = 0;
    ASSERT_TRUE(ParseDecimal("999999999999999999999999999999", huge));
    EXPECT_GT(huge, 65535);
}
