// Colour slots beyond the colour table: a palette load reads such slots as colour 0, as a single
// colour load does, so nothing is drawn in a colour left in the registers by an earlier drawing.
#include "GdiFontTestSupport.h"
#include "GdiGETestRig.h"
#include "gdi/GdiFontText.h"

#include <vector>

namespace {

class PaletteSlots : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        SetColor(0, getest::Rgb(1, 1, 2));   // background
        SetColor(3, getest::Rgb(15, 0, 0));  // the earlier text's colour
        for (int i = 250; i < 256; ++i) SetColor(uint8_t(i), getest::Rgb(0, uint8_t(i - 240), 0));
        ClearTarget(Direct(0, 0, 8));
    }
    // Draws a formatted text of units (8 or 16 bits) at x, one line 8 high.
    void Formatted(const std::vector<uint16_t>& units, bool wide, int x, GDI_HANDLE font) {
        std::vector<uint8_t> bytes;
        for (uint16_t u : units) {
            bytes.push_back(uint8_t(u));
            if (wide) bytes.push_back(uint8_t(u >> 8));
        }
        const int16_t lineX[1] = {0}, lineHeight[1] = {8};
        GdiGEPrimitive p = Prim(wide ? GDI_PRIM_FORMATTED16 : GDI_PRIM_FORMATTED, x, 0, 0, 0);
        p.resource = font;
        p.text = bytes.data();
        p.lineX = lineX;
        p.lineHeight = lineHeight;
        p.lineCount = 1;
        Draw(p);
    }
    // The values of the pixels at x .. x + 5, row 0 to 7, that the glyph sets (per its bits).
    std::vector<uint16_t> SetPixels(TestFontSource& source, int x) {
        std::vector<uint16_t> out;
        const uint8_t* bits = source.glyphs()[0].bits;
        for (int y = 0; y < 8; ++y)
            for (int c = 0; c < 6; ++c) {
                const int i = y * 6 + c;
                if ((bits[i / 8] >> (7 - i % 8)) & 1) out.push_back(Pixel(x + c, y));
            }
        return out;
    }
};

}  // namespace

// Only 16-bit units name slots beyond 255 (an 8-bit argument of 0 ends the text).
TEST_F(PaletteSlots, ATextColourSlotBeyondTheTableDrawsInColourZero) {
    TestFontSource source('A', 1, 1, 8, GDI_FONT_VARIABLE, [](uint32_t) { return uint16_t(6); });
    const GDI_HANDLE font = GdiResLoad(source.descriptor(), 1);
    ASSERT_NE(font, 0);
    const uint16_t red = Direct(15, 0, 0), zero = Direct(0, 0, 0);
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        bool wide;
    };
    const Case cases[] = {
        {"16-bit slot 299", {1, 0x20, 300, 'A', 0}, true},
        {"16-bit slot 256", {1, 0x20, 257, 'A', 0}, true},
        {"16-bit slot 65534", {1, 0x20, 65535, 'A', 0}, true},
    };
    int x = 0;
    for (const Case& c : cases) {
        // An earlier text in slot 3 leaves red in the text register.
        Formatted({1, 0x20, 4, 'A', 0}, false, x, font);
        for (uint16_t v : SetPixels(source, x)) ASSERT_EQ(v, red) << c.name;
        x += 6;
        Formatted(c.units, c.wide, x, font);
        for (uint16_t v : SetPixels(source, x)) ASSERT_EQ(v, zero) << c.name;
        x += 6;
    }
    // The last slot of the table is still its own colour.
    Formatted({1, 0x20, 256, 'A', 0}, true, x, font);
    for (uint16_t v : SetPixels(source, x)) ASSERT_EQ(v, Direct(0, 15, 0)) << "slot 255";
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(font);
}

// A 2-bit font from slot 254 on: slots 254 and 255 from the table, 256 and 257 beyond it as colour 0.
TEST_F(PaletteSlots, APaletteReachingPastTheTableLoadsColourZeroForTheRest) {
    TestFontSource source('A', 1, 2, 8, GDI_FONT_VARIABLE, [](uint32_t) { return uint16_t(6); });
    const GDI_HANDLE font = GdiResLoad(source.descriptor(), 1);
    ASSERT_NE(font, 0);
    // Registers 1 to 3 hold red from an earlier text in slot 3 onwards.
    SetColor(4, getest::Rgb(15, 0, 0));
    SetColor(5, getest::Rgb(15, 0, 0));
    Formatted({1, 0x20, 4, 'A', 0}, false, 0, font);
    Formatted({1, 0x20, 255, 'A', 0}, false, 10, font);
    const uint8_t* bits = source.glyphs()[0].bits;
    const uint16_t expected[4] = {Direct(1, 1, 2), Direct(0, 14, 0), Direct(0, 15, 0), Direct(0, 0, 0)};
    for (int y = 0; y < 8; ++y)
        for (int c = 0; c < 6; ++c) {
            const int bit = (y * 6 + c) * 2;
            const int v = (bits[bit / 8] >> (6 - bit % 8)) & 3;
            ASSERT_EQ(Pixel(10 + c, y), expected[v]) << c << "," << y << " value " << v;
        }
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(font);
}
