/*
 * Tests the IPv4 text conversion in TIpAddress, TNetMask and TIpProperty. A text that parses gives
 * a 32-bit value, most significant octet first, and a normalised dotted text. A text that fails
 * keeps the previous value, stores the given text and records a German error message. That message
 * stays until the next failure, even across later successes. TIpProperty reports the same message
 * by throwing platform::Exception instead of returning false.
 */
#include "app/project/IpAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using anvira::TIpAddress;
using anvira::TIpAddressBase;
using anvira::TIpProperty;
using anvira::TNetMask;

namespace {

// Packs four octets with the first one highest, e.g. Ip(192, 168, 1, 10) = 0xC0A8010A; parts above
// 255 would spill into the next octet, so callers pass 0 to 255.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The exact message expected for a rejected text; the \xFC byte is the single-byte character that
// MessageBytesAreWindows1252 pins down.
std::string Invalid(const std::string& text) {
    return "Zeichenkette " + text + " ergibt keine g\xFCltige IP.";
}

// --- texts that convert -------------------------------------------------------------------

struct GoodText {
    const char* text;
    uint32_t value;
    const char* normalised;
};

const GoodText kGood[] = {
    {"10.0.0.1", Ip(10, 0, 0, 1), "10.0.0.1"},
    {"192.168.1.10", Ip(192, 168, 1, 10), "192.168.1.10"},
    {"192.168.001.010", Ip(192, 168, 1, 10), "192.168.1.10"},
    {"010.001.000.001", Ip(10, 1, 0, 1), "10.1.0.1"},
    {"0.0.0.0", 0, "0.0.0.0"},
    {"255.255.255.255", 0xFFFFFFFFu, "255.255.255.255"},
    // as a masked edit with right-aligned groups shows them (always 15 characters)
    {" 10.  1.  1. 12", Ip(10, 1, 1, 12), "10.1.1.12"},
    {"192.168.  1.  2", Ip(192, 168, 1, 2), "192.168.1.2"},
    {"  0.  0.  0.  0", 0, "0.0.0.0"},
    {"10 .1 .1 .12 ", Ip(10, 1, 1, 12), "10.1.1.12"},
    {"0000000000255.0.0.1", Ip(255, 0, 0, 1), "255.0.0.1"},
    // net masks convert like addresses, contiguous or not
    {"255.255.255.0", Ip(255, 255, 255, 0), "255.255.255.0"},
    {"255.0.255.0", Ip(255, 0, 255, 0), "255.0.255.0"},
};

TEST(IpText, GoodTextsGiveValueAndNormalisedText) {
    for (const GoodText& c : kGood) {
        TIpAddress a;
        EXPECT_TRUE(a.SetText(c.text)) << c.text;
        EXPECT_EQ(a.Value(), c.value) << c.text;
        std::string text;
        EXPECT_TRUE(a.GetText(text));
        EXPECT_EQ(text, c.normalised) << c.text;
        // Empty here only because each object is fresh; a failure earlier on the same object would
        // leave its message in place.
        EXPECT_EQ(a.GetErrorText(), "") << c.text;
    }
}

// --- texts that fail ----------------------------------------------------------------------

const char* const kBad[] = {
    "1.2.3",            // fourth part empty
    "1.2.3.4.5",        // the fourth dot stays in the last part
    "256.1.1.1",        // out of range
    "1.2.3.256",
    "1.2.3.99999999999999999999",
    "-1.2.3.4",         // no signs
    "+1.2.3.4",
    "",
    "...",              // an empty masked edit without blanks
    "   .   .   .   ",  // an empty masked edit
    "192.168.  1.   ",  // last group left empty
    "1 0.1.1.1",        // blank inside a group
    "a.b.c.d",
    "12a.1.1.1",
    "0x10.1.1.1",
    "1.2.3.4.",
    "1..3.4",
    "\t1.2.3.4",
};

TEST(IpText, BadTextsFailWithTheMessageKeepingValueAndGivenText) {
    for (const char* bad : kBad) {
        TIpAddress a;
        // Seeding a known value makes it visible that the failed conversion leaves the value
        // untouched.
        ASSERT_TRUE(a.SetValue(Ip(10, 0, 0, 7)));
        EXPECT_FALSE(a.SetText(bad)) << bad;
        EXPECT_EQ(a.GetErrorText(), Invalid(bad)) << bad;
        EXPECT_EQ(a.Value(), Ip(10, 0, 0, 7)) << bad;
        // The rejected text itself is stored, so after a failure Text() and Value() no longer
        // describe the same address.
        EXPECT_EQ(a.Text(), bad);
    }
}

TEST(IpText, TextToValueOnFailureKeepsTextAndValue) {
    TNetMask m;
    ASSERT_TRUE(m.SetText("255.255.0.0"));
    // Unlike SetText, a failed TextToValue does not store the given text, so the old text stays
    // next to the old value.
    EXPECT_FALSE(m.TextToValue("255.255.0"));
    EXPECT_EQ(m.Text(), "255.255.0.0");
    EXPECT_EQ(m.Value(), Ip(255, 255, 0, 0));
    EXPECT_EQ(m.GetErrorText(), Invalid("255.255.0"));
}

TEST(IpText, LaterSuccessKeepsThePreviousErrorText) {
    TIpAddress a;
    EXPECT_FALSE(a.SetText("1.2.3"));
    EXPECT_TRUE(a.SetText("1.2.3.4"));
    // Success does not clear the error text; only the next failure replaces it.
    EXPECT_EQ(a.GetErrorText(), Invalid("1.2.3"));
}

// --- values to text -----------------------------------------------------------------------

TEST(IpValue, ValuesGiveDottedText) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0.0.0.0"},
        {0xFFFFFFFFu, "255.255.255.255"},
        {Ip(192, 168, 1, 1), "192.168.1.1"},
        {Ip(10, 0, 0, 1), "10.0.0.1"},
        {Ip(1, 2, 3, 4), "1.2.3.4"},
    };
    for (const auto& [value, text] : cases) {
        TIpAddress a;
        EXPECT_TRUE(a.SetValue(value));
        EXPECT_EQ(a.Text(), text);
        uint32_t v = 1;
        EXPECT_TRUE(a.GetValue(v));
        EXPECT_EQ(v, value);
    }
}

TEST(IpValue, FreshObjectsAreEmptyAndZero) {
    TIpAddressBase b;
    TNetMask m;
    EXPECT_EQ(b.Text(), "");
    EXPECT_EQ(b.Value(), 0u);
    EXPECT_EQ(m.GetErrorText(), "");
}

TEST(IpValue, CopiesCarryAllThreeFields) {
    TIpAddress a;
    a.SetText("x");
    // SetText("x") has failed and left an error; SetValue replaces the text with the dotted form
    // but not the error, so the copy must carry both.
    a.SetValue(Ip(1, 1, 1, 1));
    TIpAddress b = a;
    EXPECT_EQ(b.Text(), "1.1.1.1");
    EXPECT_EQ(b.Value(), Ip(1, 1, 1, 1));
    EXPECT_EQ(b.GetErrorText(), Invalid("x"));
}

// --- the converter on its own, as the dialogs use it -----------------------------------------

TEST(IpProperty, RaisesPlatformExceptionWithTheGivenText) {
    TIpProperty ip;
    ip.SetAsString("1.2.3.4");
    // On failure SetAsString throws rather than returning false, and the previous string stays in
    // place.
    try {
        ip.SetAsString("1.2.3");
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), Invalid("1.2.3"));
    }
    EXPECT_EQ(ip.AsString(), "1.2.3.4");
}

TEST(IpProperty, MessageBytesAreWindows1252) {
    EXPECT_EQ(TIpProperty::InvalidTextMessage("..."),
              std::string("Zeichenkette ... ergibt keine g") + '\xFC' + "ltige IP.");
}

} // namespace
