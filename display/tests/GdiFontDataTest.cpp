// The built-in fonts: what the display needs of each (ranges, kinds, heights, the Windows-1252
// letters, the symbols and their room on the buttons and keys).
#include "GdiFontTestSupport.h"
#include "gdi/GdiFontData.h"
#include <string>

namespace {

class BuiltinFonts : public FontFixture {
protected:
    // Rows of a glyph's pixels (1 bit per pixel).
    struct Bitmap {
        int width = 0, height = 0;
        std::vector<std::vector<bool>> px;
        int Ink() const
        {
            int n = 0;
            for (auto& r : px)
                for (bool b : r)
                    n += b;
            return n;
        }
        int TopRow() const
        {
            for (int y = 0; y < height; ++y)
                for (bool b : px[size_t(y)])
                    if (b)
                        return y;
            return height;
        }
    };
    Bitmap Glyph(const GdiResDescriptor* d, uint16_t ch)
    {
        const auto* s = static_cast<const GdiFontSource*>(d->data);
        Bitmap b;
        const GdiFontGlyph& g = s->glyphs[ch - s->first];
        b.width = g.width;
        b.height = s->height;
        for (int y = 0; y < b.height; ++y) {
            std::vector<bool> row;
            for (int x = 0; x < b.width; ++x) {
                int n = y * b.width + x;
                row.push_back((g.bits[n / 8] >> (7 - n % 8)) & 1);
            }
            b.px.push_back(row);
        }
        return b;
    }
};

TEST_F(BuiltinFonts, TextFontsCoverWindows1252)
{
    int lastHeight = 0;
    for (int set : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(set);
        const GdiResDescriptor* d = GdiBuiltinFont(set);
        GDI_HANDLE f = GdiResLoad(d, 0);
        ASSERT_NE(0, f);
        GdiFontInfo info = Info(f);
        EXPECT_EQ(32, info.first);
        EXPECT_EQ(224, info.count);
        EXPECT_EQ(1, info.depth);   // the display draws texts in two colours
        EXPECT_EQ(set == 5 ? GDI_FONT_FIXED : GDI_FONT_VARIABLE, info.kind);
        if (set != 5) {
            EXPECT_GT(info.height, lastHeight);   // the sets grow
            lastHeight = info.height;
        }
        for (uint16_t ch = 32; ch < 256; ++ch) {
            Bitmap g = Glyph(d, ch);
            EXPECT_GT(g.width, 0) << ch;
            EXPECT_LE(g.width, kGdiFontMaxWidth) << ch;
            if (ch != ' ' && ch != 0xA0) {
                EXPECT_GT(g.Ink(), 0) << ch;
            }
        }
        // The chart measures its font on these.
        uint16_t w = 0, h = 0;
        GdiFontMeasureText(f, "qpY\xD6\xC4", &w, &h);
        EXPECT_GT(w, 5 * 3);
        EXPECT_EQ(info.height, h);
        // Umlauts and sharp s: their own glyphs, with the dots above the plain letter's top.
        for (auto [umlaut, plain] : {std::pair<uint16_t, uint16_t>{0xC4, 'A'}, {0xD6, 'O'}, {0xDC, 'U'},
                                     {0xE4, 'a'}, {0xF6, 'o'}, {0xFC, 'u'}}) {
            Bitmap u = Glyph(d, umlaut), p = Glyph(d, plain);
            EXPECT_GT(u.Ink(), p.Ink()) << umlaut;
            EXPECT_LT(u.TopRow(), p.TopRow()) << umlaut;
        }
        EXPECT_NE(Glyph(d, 0xDF).px, Glyph(d, 'B').px);
        EXPECT_GT(Glyph(d, 0x80).Ink(), 0);   // the euro sign
        GdiResRelease(f);
    }
    // Any other set is set 2.
    for (int set : {-1, 4, 6, 7, 100})
        EXPECT_EQ(GdiBuiltinFont(2), GdiBuiltinFont(set)) << set;
}

TEST_F(BuiltinFonts, ScrollBarSymbolsFitTheirButtons)
{
    const GdiResDescriptor* d = GdiBuiltinSymbolFont();
    GDI_HANDLE f = GdiResLoad(d, 0);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ('0', info.first);
    EXPECT_EQ(4, info.count);
    EXPECT_LE(info.height, 32);   // the buttons are 32 high
    std::vector<std::vector<std::vector<bool>>> seen;
    for (uint16_t ch = '0'; ch <= '3'; ++ch) {
        Bitmap g = Glyph(d, ch);
        EXPECT_GT(g.Ink(), 20) << ch;
        EXPECT_LE(g.width, 24) << ch;
        seen.push_back(g.px);
    }
    // Four different pictures.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    uint16_t w = 0, h = 0;
    GdiFontMeasureText(f, "0123", &w, &h);
    EXPECT_GT(w, 0);
    GdiResRelease(f);
}

TEST_F(BuiltinFonts, EditSymbolsFitTheirKeys)
{
    const GdiResDescriptor* d = GdiBuiltinEditFont();
    GDI_HANDLE f = GdiResLoad(d, 0);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ(32, info.first);
    EXPECT_EQ(7, info.count);   // 32..36 page keys, 37 delete, 38 sign
    EXPECT_LE(info.height, 23);   // keys are 23 high
    for (uint16_t ch = 32; ch <= 38; ++ch) {
        Bitmap g = Glyph(d, ch);
        EXPECT_GT(g.Ink(), 5) << ch;
        EXPECT_LE(g.width, 35) << ch;   // the narrowest of these keys is 35 wide
    }
    GdiResRelease(f);
}

TEST_F(BuiltinFonts, GridFontIsACachedFormOfSet5)
{
    GDI_HANDLE f = GdiResLoad(GdiBuiltinGridFont(), 0);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ(GDI_FONT_CACHED, info.kind);
    EXPECT_EQ(1, info.depth);
    EXPECT_EQ(64, info.slotCount);
    const auto* set5 = static_cast<const GdiFontSource*>(GdiBuiltinFont(5)->data);
    EXPECT_EQ(set5->glyphs, info.source);
    // Usable in a text style.
    static const GdiTextCell cells[1] = {{'A', 0, 0}};
    GDI_HANDLE s = GdiTtxCreate(1, 1, set5->glyphs[0].width, set5->height, cells);
    GdiTtxSetFont(s, f, 0);
    uint16_t slot = 0;
    EXPECT_EQ(GDI_OK, GdiFontCacheGlyph(f, 0xC4, &slot));
    GdiResRelease(s);
    GdiResRelease(f);
}

}  // namespace
