// Formatted texts: the reader's tokens, measuring with its commands, line tables and alignment,
// and malformed texts that end where they break.
#include "GdiFontTestSupport.h"
#include "gdi/GdiFontText.h"
#include <string>

namespace {

// Escape helpers for 8-bit texts.
std::string E(uint8_t command) { return std::string{char(GDI_FMT_ESCAPE), char(command)}; }
std::string E(uint8_t command, uint8_t arg) { return std::string{char(GDI_FMT_ESCAPE), char(command), char(arg)}; }
const std::string NL = E(GDI_FMT_NEWLINE);

class FormattedFixture : public FontFixture {
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        // Font A: 6 wide, 10 high; font B: widths 3 + i % 9, 14 high; font C: 8 wide, 20 high.
        a_ = GdiResLoad(srcA_.descriptor(), 0);
        b_ = GdiResLoad(srcB_.descriptor(), 0);
        c_ = GdiResLoad(srcC_.descriptor(), 0);
        bmp_ = GdiBmpCreate(12, 30, 16);
        // Font list: slot 1 font B, slot 2 empty, slot 3 font C. Bitmap list: slot 1 the bitmap.
        fonts_ = List({0, b_, 0, c_});
        bitmaps_ = List({0, bmp_});
        sources_ = GdiFmtSources{a_, fonts_, bitmaps_};
    }
    void TearDown() override
    {
        GdiMemFree(fonts_);
        GdiMemFree(bitmaps_);
        for (GDI_HANDLE h : {a_, b_, c_, bmp_})
            GdiResRelease(h);
        FontFixture::TearDown();
    }
    struct Result {
        uint16_t width = 0, height = 0;
        GdiFmtLayout layout;
    };
    Result Measure(const std::string& text, uint16_t flags = 0, int16_t rect = 0)
    {
        Result r;
        GdiFontMeasureFormatted(&sources_, text.c_str(), kGdiTextMaxUnits, false, rect, flags, &r.layout, &r.width,
                                &r.height);
        return r;
    }
    static uint16_t WidthB(char c) { return uint16_t(3 + (uint8_t(c) - 32) % 9); }

    TestFontSource srcA_{32, 224, 1, 10, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(6); }};
    TestFontSource srcB_{32, 96, 1, 14, GDI_FONT_VARIABLE, [](uint32_t i) { return uint16_t(3 + i % 9); }};
    TestFontSource srcC_{32, 96, 1, 20, GDI_FONT_CACHED, [](uint32_t) { return uint16_t(8); }};
    GDI_HANDLE a_ = 0, b_ = 0, c_ = 0, bmp_ = 0, fonts_ = 0, bitmaps_ = 0;
    GdiFmtSources sources_;
};

TEST_F(FormattedFixture, ReaderTokens)
{
    const std::string text = "A" + E(0x11) + E(0x40, 9) + NL + E(0x99) + "\xff";
    GdiFmtReader r(text.c_str(), kGdiTextMaxUnits, false);
    GdiFmtToken t;
    struct Want {
        GdiFmtToken::Kind kind;
        uint16_t value, arg;
        uint16_t line;
    };
    const Want want[] = {{GdiFmtToken::Char, 'A', 0, 0},        {GdiFmtToken::Command, 0x11, 0, 0},
                         {GdiFmtToken::Command, 0x40, 9, 0},    {GdiFmtToken::Command, 0x01, 0, 1},
                         {GdiFmtToken::Command, 0x99, 0, 1},    {GdiFmtToken::Char, 0xFF, 0, 1}};
    for (const Want& w : want) {
        ASSERT_TRUE(r.Next(&t));
        EXPECT_EQ(w.kind, t.kind);
        EXPECT_EQ(w.value, t.value);
        EXPECT_EQ(w.arg, t.arg);
        EXPECT_EQ(w.line, r.Line());
    }
    EXPECT_FALSE(r.Next(&t));
    EXPECT_FALSE(r.Next(&t));   // stays at the end
    // 16-bit units at an odd address; command values are whole units.
    const uint8_t wide[] = {0xAA, 'B', 0, 1, 0, 0x50, 0, 2, 0, 1, 0, 0x50, 0x01, 0, 0};
    GdiFmtReader w(wide + 1, kGdiTextMaxUnits, true);
    ASSERT_TRUE(w.Next(&t));
    EXPECT_EQ('B', t.value);
    ASSERT_TRUE(w.Next(&t));
    EXPECT_EQ(0x50, t.value);
    EXPECT_EQ(2, t.arg);
    ASSERT_TRUE(w.Next(&t));
    EXPECT_EQ(GdiFmtToken::Command, t.kind);
    EXPECT_EQ(0x150, t.value);
    EXPECT_FALSE(w.Next(&t));
}

TEST_F(FormattedFixture, MalformedTextsEndWhereTheyBreak)
{
    // Each text buffer is exactly as long as given, without a terminator behind it: the reader
    // must stop inside (the sanitizer build sees any read past it).
    struct Case {
        const char* what;
        std::vector<uint8_t> units;
        uint32_t tokens;   // tokens before the end
    };
    const Case cases[] = {
        {"escape as the last unit", {'A', 1}, 1},
        {"escape then 0", {'A', 1, 0, 'B'}, 1},
        {"argument missing at the end", {'A', 1, 0x40}, 1},
        {"argument 0 ends the text", {'A', 1, 0x50, 0, 'B'}, 1},
        {"command unit 0 after text", {1, 0x11, 'A', 1, 0}, 2},
        {"bounded before the terminator", {'A', 'B', 'C'}, 3},
        {"only an escape", {1}, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<uint8_t[]> buf(new uint8_t[c.units.size()]);
        std::memcpy(buf.get(), c.units.data(), c.units.size());
        GdiFmtReader r(buf.get(), uint32_t(c.units.size()), false);
        GdiFmtToken t;
        uint32_t n = 0;
        while (r.Next(&t))
            ++n;
        EXPECT_EQ(c.tokens, n) << c.what;
        uint16_t w = 0, h = 0;
        GdiFontMeasureFormatted(&sources_, buf.get(), uint32_t(c.units.size()), false, 0, 0, nullptr, &w, &h);
        // 16-bit form of the same units.
        std::unique_ptr<uint8_t[]> wide(new uint8_t[2 * c.units.size()]);
        for (size_t i = 0; i < c.units.size(); ++i) {
            wide[2 * i] = c.units[i];
            wide[2 * i + 1] = 0;
        }
        GdiFmtReader r16(wide.get(), uint32_t(c.units.size()), true);
        n = 0;
        while (r16.Next(&t))
            ++n;
        EXPECT_EQ(c.tokens, n) << c.what << " (16-bit)";
        GdiFontMeasureFormatted(&sources_, wide.get(), uint32_t(c.units.size()), true, 0, 0, nullptr, &w, &h);
    }
    // Measured: "A" then a broken escape is the width of "A".
    const uint8_t broken[] = {'A', 1, 0x40};
    uint16_t w = 0, h = 0;
    GdiFontMeasureFormatted(&sources_, broken, sizeof broken, false, 0, 0, nullptr, &w, &h);
    EXPECT_EQ(6, w);
    EXPECT_EQ(10, h);
}

TEST_F(FormattedFixture, UnknownCommandsAreInvalidEscapes)
{
    for (uint8_t bad : {0x02, 0x0F, 0x18, 0x21, 0x41, 0x70, 0xF2, 0xFF}) {
        std::string text = "A" + E(bad) + "B";
        EXPECT_PANIC(GDI_ERR_INVALID_ESCAPE_CHARACTER, Measure(text)) << int(bad);
    }
    // In 16-bit texts a command is the whole unit.
    const uint16_t wide[] = {'A', 1, 0x0111, 0};
    uint16_t w, h;
    EXPECT_PANIC(GDI_ERR_INVALID_ESCAPE_CHARACTER,
                 GdiFontMeasureFormatted(&sources_, wide, kGdiTextMaxUnits, true, 0, 0, nullptr, &w, &h));
    // Every known command passes (with an argument where it takes one).
    for (uint8_t ok : {0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xF0})
        EXPECT_EQ(0, PanicCode([&] { Measure("A" + E(ok) + "B"); })) << int(ok);
    for (uint8_t ok : {0x20, 0x30, 0x40, 0x50, 0x60, 0xF1})
        EXPECT_EQ(0, PanicCode([&] { Measure("A" + E(ok, 2) + "B"); })) << int(ok);
}

TEST_F(FormattedFixture, CommandsAsTheyAffectMeasuring)
{
    struct Case {
        const char* what;
        std::string text;
        uint16_t width, height;
    };
    const Case cases[] = {
        {"plain", "ABC", 18, 10},
        {"empty", "", 0, 0},
        {"codes outside the font", "\x02\x03", 0, 0},
        {"double width", "A" + E(0x11) + "BC" + E(0x10) + "D", 6 + 24 + 6, 10},
        {"double height", "A" + E(0x13) + "B", 12, 20},
        {"double height without a character after it", "A" + E(0x13), 6, 10},
        {"underline, transparency, colours change nothing",
         "A" + E(0x15) + E(0x17) + E(0x20, 3) + E(0x30, 4) + E(0xF1, 9) + E(0xF0) + "B" + E(0x14) + E(0x16), 12, 10},
        {"tab 9 from 0", E(0x40, 9) + "A", 8 + 6, 10},
        {"tab 9 from 8", E(0x40, 9) + E(0x40, 9) + "A", 16 + 6, 10},
        {"tab 9 from 6", "A" + E(0x40, 9), 8, 10},
        {"tab 1 does not move, tab 2 moves one on", "A" + E(0x40, 1) + E(0x40, 2) + "A", 13, 10},
        {"font from the list", "A" + E(0x50, 2) + "AB", uint16_t(6 + WidthB('A') + WidthB('B')), 14},
        {"back to the current font", E(0x50, 2) + "A" + E(0x50, 1) + "A", uint16_t(WidthB('A') + 6), 14},
        {"cached font's source widths", E(0x50, 4) + "AB", 16, 20},
        {"empty list slot: no font", "A" + E(0x50, 3) + "ABC" + E(0x50, 1) + "A", 12, 10},
        {"slot beyond the list", "A" + E(0x50, 200) + "ABC", 6, 10},
        {"bitmap", "A" + E(0x60, 2) + "A", 6 + 12 + 6, 30},
        {"bitmap doubled", E(0x11) + E(0x13) + E(0x60, 2), 24, 60},
        {"empty bitmap slot", "A" + E(0x60, 1) + E(0x60, 9) + "A", 12, 10},
    };
    for (const Case& c : cases) {
        Result r = Measure(c.text);
        EXPECT_EQ(c.width, r.width) << c.what;
        EXPECT_EQ(c.height, r.height) << c.what;
        EXPECT_EQ(1, r.layout.lines) << c.what;
    }
}

TEST_F(FormattedFixture, TabAgreesWithDrawingRule)
{
    // The stop distance d = n − 1: the width always moves on to the next multiple of d.
    for (uint8_t n = 2; n < 40; ++n)
        for (int chars = 0; chars < 8; ++chars) {
            std::string text(size_t(chars), 'A');
            Result r = Measure(text + E(0x40, n));
            int d = n - 1, w = 6 * chars;
            EXPECT_EQ(w + d - w % d, r.width) << int(n) << " " << chars;
        }
}

TEST_F(FormattedFixture, LineHeightsByFlags)
{
    // Two lines of heights 10 and 14 (font A, then font B).
    const std::string text = "AA" + NL + E(0x50, 2) + "A";
    Result r = Measure(text, 0);
    EXPECT_EQ(28, r.height);
    ASSERT_EQ(2, r.layout.lines);
    EXPECT_EQ(14, r.layout.height[0]);
    EXPECT_EQ(14, r.layout.height[1]);
    EXPECT_EQ(12, r.width);
    r = Measure(text, GDI_FMT_OWN_HEIGHTS);
    EXPECT_EQ(24, r.height);
    EXPECT_EQ(10, r.layout.height[0]);
    EXPECT_EQ(14, r.layout.height[1]);
    // With 0x80 as well, every line takes the largest height again; the bitmap adds no height.
    r = Measure(text, GDI_FMT_OWN_HEIGHTS | GDI_FMT_NO_BITMAP_HEIGHT);
    EXPECT_EQ(28, r.height);
    r = Measure("A" + E(0x60, 2), GDI_FMT_OWN_HEIGHTS | GDI_FMT_NO_BITMAP_HEIGHT);
    EXPECT_EQ(10, r.height);
    EXPECT_EQ(18, r.width);
    r = Measure("A" + E(0x60, 2), GDI_FMT_NO_BITMAP_HEIGHT);
    EXPECT_EQ(30, r.height);
    // An empty line keeps height 0 when lines keep their own heights.
    r = Measure("A" + NL + NL + "A", GDI_FMT_OWN_HEIGHTS);
    ASSERT_EQ(3, r.layout.lines);
    EXPECT_EQ(0, r.layout.height[1]);
    EXPECT_EQ(20, r.height);
    // Scaling persists over line breaks.
    r = Measure(E(0x11) + "A" + NL + "A", GDI_FMT_OWN_HEIGHTS);
    EXPECT_EQ(12, r.width);
}

TEST_F(FormattedFixture, LineOffsetsByAlignment)
{
    const std::string text = "AAAA" + NL + "A" + NL + "AAAAAAAAAAAA";   // 24, 6, 72 wide
    struct Case {
        uint16_t flags;
        int16_t x0, x1, x2;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {GDI_FMT_CENTER, 13, 22, -11},       // (50 − w) / 2, toward zero
        {GDI_FMT_RIGHT, 26, 44, -22},
        {GDI_FMT_CENTER | GDI_FMT_RIGHT, 13, 22, -11},
        {GDI_FMT_VCENTER | GDI_FMT_BOTTOM, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Result r = Measure(text, c.flags, 50);
        ASSERT_EQ(3, r.layout.lines);
        EXPECT_EQ(c.x0, r.layout.x[0]) << c.flags;
        EXPECT_EQ(c.x1, r.layout.x[1]) << c.flags;
        EXPECT_EQ(c.x2, r.layout.x[2]) << c.flags;
        EXPECT_EQ(72, r.width);
        EXPECT_EQ(30, r.height);
    }
    // A line of odd excess: (51 − 72) / 2 = −10 (toward zero).
    Result r = Measure("AAAAAAAAAAAA", GDI_FMT_CENTER, 51);
    EXPECT_EQ(-10, r.layout.x[0]);
}

TEST_F(FormattedFixture, LinesBeyondTheTablesEndTheText)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "A" + NL;
    Result r = Measure(text + "AAAA", GDI_FMT_OWN_HEIGHTS);
    EXPECT_EQ(kGdiFmtMaxLines, r.layout.lines);
    EXPECT_EQ(10 * kGdiFmtMaxLines, r.height);
    EXPECT_EQ(6, r.width);   // the wide last line is never reached
    r = Measure(text, 0);
    EXPECT_EQ(10 * kGdiFmtMaxLines, r.height);
    // Exactly 80 lines fit.
    text.clear();
    for (int i = 0; i < kGdiFmtMaxLines - 1; ++i)
        text += "A" + NL;
    r = Measure(text + "AAAA");
    EXPECT_EQ(kGdiFmtMaxLines, r.layout.lines);
    EXPECT_EQ(24, r.width);
}

TEST_F(FormattedFixture, ExtentsSaturate)
{
    // 100 tabs of 1,000 and double-width wide characters: the width stops at 32,767.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += E(0x40, 255) + E(0x11) + std::string(200, 'W');
    Result r = Measure(text, GDI_FMT_CENTER, -32768);
    EXPECT_EQ(kGdiMaxExtent, r.width);
    EXPECT_EQ(-32767, r.layout.x[0]);   // (−32,768 − 32,767) / 2
    // 80 lines of a 60-high bitmap: the total height stops at 32,767 as well.
    text.clear();
    for (int i = 0; i < kGdiFmtMaxLines; ++i)
        text += E(0x13) + E(0x60, 2) + NL;
    r = Measure(text, GDI_FMT_OWN_HEIGHTS);
    EXPECT_EQ(4800, r.height);
    GDI_HANDLE tall = GdiBmpCreate(1, 1023, 16);
    GDI_HANDLE list = List({0, tall});
    GdiFmtSources s{a_, 0, list};
    uint16_t w, h;
    GdiFontMeasureFormatted(&s, text.c_str(), kGdiTextMaxUnits, false, 0, 0, nullptr, &w, &h);
    EXPECT_EQ(kGdiMaxExtent, h);   // 80 × 2,046
    GdiMemFree(list);
    GdiResRelease(tall);
}

TEST_F(FormattedFixture, SourcesAndChecks)
{
    uint16_t w = 7, h = 7;
    GdiFmtSources none{};
    EXPECT_PANIC(GDI_ERR_NO_FONT, GdiFontMeasureFormatted(&none, "A", 10, false, 0, 0, nullptr, &w, &h));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontMeasureFormatted(nullptr, "A", 10, false, 0, 0, nullptr, &w, &h));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontMeasureFormatted(&sources_, nullptr, 10, false, 0, 0, nullptr, &w, &h));
    // Only a bitmap list: characters add nothing until a font is chosen.
    GdiFmtSources onlyBitmaps{0, 0, bitmaps_};
    std::string text = "AB" + E(0x60, 2) + "C";
    GdiFontMeasureFormatted(&onlyBitmaps, text.c_str(), kGdiTextMaxUnits, false, 0, 0, nullptr, &w, &h);
    EXPECT_EQ(12, w);
    EXPECT_EQ(30, h);
    // Null results are allowed.
    GdiFontMeasureFormatted(&sources_, "A", 10, false, 0, 0, nullptr, nullptr, nullptr);
    // A list slot that holds something other than a font or bitmap.
    GDI_HANDLE pal = GdiColorCreatePalette(1, 2);
    GDI_HANDLE bad = List({0, pal});
    GdiFmtSources s{a_, bad, bad};
    text = E(0x50, 2) + "A";
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE,
                 GdiFontMeasureFormatted(&s, text.c_str(), kGdiTextMaxUnits, false, 0, 0, nullptr, &w, &h));
    text = E(0x60, 2) + "A";
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE,
                 GdiFontMeasureFormatted(&s, text.c_str(), kGdiTextMaxUnits, false, 0, 0, nullptr, &w, &h));
    // A font list that is not a list block.
    GdiFmtSources notList{a_, pal, 0};
    text = E(0x50, 2) + "A";
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE,
                 GdiFontMeasureFormatted(&notList, text.c_str(), kGdiTextMaxUnits, false, 0, 0, nullptr, &w, &h));
    GdiMemFree(bad);
    GdiResRelease(pal);
    // After a panic inside, no font stays locked.
    EXPECT_EQ(0, GdiMemGetFlags(a_) & GDI_BLK_LOCKED);
    EXPECT_EQ(0, GdiMemGetFlags(b_) & GDI_BLK_LOCKED);
    GdiFontDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiFontMeasureFormatted(&sources_, "A", 10, false, 0, 0, nullptr, &w, &h));
    GdiFontInit();
}

TEST_F(FormattedFixture, SixteenBitTextsMeasureLikeEightBit)
{
    const std::string text = "AB" + E(0x11) + "C" + NL + E(0x50, 2) + "xy" + E(0x40, 9) + E(0x60, 2);
    Result r8 = Measure(text, GDI_FMT_OWN_HEIGHTS | GDI_FMT_CENTER, 100);
    std::vector<uint8_t> wide(1 + 2 * (text.size() + 1));
    for (size_t i = 0; i < text.size(); ++i)
        wide[1 + 2 * i] = uint8_t(text[i]);
    GdiFmtLayout layout;
    uint16_t w, h;
    GdiFontMeasureFormatted(&sources_, wide.data() + 1, kGdiTextMaxUnits, true, 100,
                            GDI_FMT_OWN_HEIGHTS | GDI_FMT_CENTER, &layout, &w, &h);
    EXPECT_EQ(r8.width, w);
    EXPECT_EQ(r8.height, h);
    ASSERT_EQ(r8.layout.lines, layout.lines);
    for (uint16_t i = 0; i < layout.lines; ++i) {
        EXPECT_EQ(r8.layout.x[i], layout.x[i]);
        EXPECT_EQ(r8.layout.height[i], layout.height[i]);
    }
    // The characters above 255 of a 16-bit text lie outside these fonts.
    const uint16_t high[] = {'A', 0x2190, 'A', 0};
    GdiFontMeasureFormatted(&sources_, high, kGdiTextMaxUnits, true, 0, 0, nullptr, &w, &h);
    EXPECT_EQ(12, w);
}

}  // namespace
