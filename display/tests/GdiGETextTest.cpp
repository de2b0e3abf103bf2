// Texts drawn by the graphics engine: fonts of every kind and depth with scaling, slant,
// underline and transparency, the glyph cache filling up during one text, text grids with double
// width and height cells, and formatted texts with their colour, font, tab, size and bitmap
// commands; malformed and unterminated texts end where they break. Pictures are compared with
// golden/ge_*.png and probed glyph by glyph.
#include <deque>
#include <map>

#include "GdiGETestRig.h"
#include "gdi/GdiFontText.h"

using namespace ga;

namespace {

// Glyph art, 7 rows, '#' set; the width of a glyph is the length of its rows.
const std::map<char, std::vector<std::string>> kArt = {
    {'A', {".##..", "#..#.", "#..#.", "####.", "#..#.", "#..#.", "....."}},
    {'B', {"###..", "#..#.", "###..", "#..#.", "#..#.", "###..", "....."}},
    {'C', {".##.", "#...", "#...", "#...", "#...", ".##.", "...."}},
    {'D', {"###..", "#..#.", "#..#.", "#..#.", "#..#.", "###..", "....."}},
    {'E', {"###.", "#...", "##..", "#...", "#...", "###.", "...."}},
    {'F', {"###.", "#...", "##..", "#...", "#...", "#...", "...."}},
    {'G', {".###.", "#....", "#.##.", "#..#.", "#..#.", ".###.", "....."}},
    {'H', {"#..#.", "#..#.", "####.", "#..#.", "#..#.", "#..#.", "....."}},
};
constexpr int kFontHeight = 7;

// Pixel value of a set art pixel in a font of `depth` bits (0 where the art is clear).
uint32_t ArtValue(char c, int x, int y, uint16_t depth) {
    const std::string& row = kArt.at(c)[size_t(y)];
    if (x >= int(row.size()) || row[size_t(x)] != '#') return 0;
    if (depth == 1) return 1;
    if (depth == 2) return 1 + uint32_t(x + y) % 3;
    return 8 + uint32_t(x * 3 + y) % 8;
}
int ArtWidth(char c, bool fixed) { return fixed ? 6 : int(kArt.at(c)[0].size()); }

// Static font sources kept alive for the whole test (cached fonts read their source while drawing).
struct FontStore {
    std::deque<std::vector<uint8_t>> bits;
    std::deque<std::vector<GdiFontGlyph>> tables;
    std::deque<GdiFontSource> sources;
    std::deque<GdiResDescriptor> descriptors;

    // A font of the art letters 'A'..'H' of kind and depth.
    const GdiResDescriptor* Art(uint32_t kind, uint16_t depth) {
        std::vector<GdiFontGlyph> table;
        for (char c = 'A'; c <= 'H'; ++c) {
            const int w = ArtWidth(c, kind == GDI_FONT_FIXED);
            std::vector<uint8_t> b(GdiFontGlyphRoom(uint32_t(w), kFontHeight, depth), 0);
            for (int y = 0; y < kFontHeight; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t bit = (size_t(y) * size_t(w) + size_t(x)) * depth;
                    b[bit / 8] |= uint8_t(ArtValue(c, x, y, depth) << (8 - depth - bit % 8));
                }
            bits.push_back(b);
            table.push_back({bits.back().data(), uint16_t(w)});
        }
        return Add('A', depth, kFontHeight, kind, table);
    }
    // A cached 1-bit font of `count` glyphs 4 x 4 from `first`: glyph c shows the low 16 bits of
    // c * 2654435761 (never blank).
    const GdiResDescriptor* Numbered(uint16_t first, uint16_t count) {
        std::vector<GdiFontGlyph> table;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pattern = NumberedPattern(first + i);
            bits.push_back({uint8_t(pattern >> 8), uint8_t(pattern)});
            table.push_back({bits.back().data(), 4});
        }
        return Add(first, 1, 4, GDI_FONT_CACHED, table);
    }
    static uint32_t NumberedPattern(uint32_t c) { return ((c * 2654435761u) >> 16 & 0xFFFF) | 0x8001; }

    const GdiResDescriptor* Add(uint16_t first, uint16_t depth, uint16_t height, uint32_t kind,
                                const std::vector<GdiFontGlyph>& table) {
        tables.push_back(table);
        sources.push_back({first, uint16_t(table.size()), depth, height, kind, tables.back().data()});
        descriptors.push_back({GDI_RES_FONT, &sources.back(), uint32_t(sizeof(GdiFontSource))});
        return &descriptors.back();
    }
};

class EngineText : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        // Slot 0 background, slot 1 text, then distinct colours for multi-bit glyphs.
        for (uint8_t i = 0; i < 16; ++i) SetColor(i, Slot(i));
        ClearTarget(Direct(0, 0, 0));
    }
    static GdiColorRec Slot(uint8_t i) {
        if (i == 0) return getest::Rgb(1, 1, 2);
        if (i == 1) return getest::Rgb(15, 15, 15);
        return getest::Rgb(uint8_t(i), uint8_t(15 - i), uint8_t((i * 5) % 16));
    }
    static uint16_t SlotPixel(uint8_t i) { return uint16_t(GdiColorToWord(Slot(i)) | 0x8000); }

    GDI_HANDLE Load(const GdiResDescriptor* d) {
        GDI_HANDLE h = GdiResLoad(d, 1);
        EXPECT_NE(h, 0);
        return h;
    }
    GdiGEPrimitive Text(GDI_HANDLE font, const std::string& text, int x, int y, uint16_t flags = 0) {
        texts_.push_back(text);
        GdiGEPrimitive p = Prim(GDI_PRIM_TEXT, x, y, 0, 0);
        p.resource = font;
        p.text = texts_.back().c_str();
        p.flags = flags;
        return p;
    }
    // Expects the art glyph `c` at (x0, y0), scaled sx by sy, in the colours of its depth
    // (`background` where the art is clear, or the pixel left there with transparency).
    void ExpectGlyph(char c, int x0, int y0, uint16_t depth, bool fixed, int sx, int sy,
                     uint16_t background) {
        const int w = ArtWidth(c, fixed);
        for (int y = 0; y < kFontHeight * sy; ++y)
            for (int x = 0; x < w * sx; ++x) {
                if (x0 + x < 0 || x0 + x >= kW || y0 + y < 0 || y0 + y >= kH) continue;
                const uint32_t v = ArtValue(c, x / sx, y / sy, depth);
                const uint16_t expected = v ? SlotPixel(uint8_t(v)) : background;
                ASSERT_EQ(Pixel(x0 + x, y0 + y), expected) << c << " at " << x << "," << y;
            }
    }

    FontStore store;
    std::deque<std::string> texts_;
};

}  // namespace

TEST_F(EngineText, FontsOfEveryKindAndDepthDrawTheirGlyphs) {
    struct Case {
        uint32_t kind;
        uint16_t depth;
    };
    const Case cases[] = {{GDI_FONT_VARIABLE, 1}, {GDI_FONT_FIXED, 1}, {GDI_FONT_CACHED, 1},
                          {GDI_FONT_VARIABLE, 2}, {GDI_FONT_FIXED, 4}, {GDI_FONT_CACHED, 4}};
    for (const Case& c : cases) {
        ClearTarget(Direct(0, 0, 0));
        GDI_HANDLE font = Load(store.Art(c.kind, c.depth));
        Draw(Text(font, "HEAD", 3, 5));
        const bool fixed = c.kind == GDI_FONT_FIXED;
        int x = 3;
        for (char ch : std::string("HEAD")) {
            ExpectGlyph(ch, x, 5, c.depth, fixed, 1, 1, SlotPixel(0));
            x += ArtWidth(ch, fixed);
        }
        EXPECT_EQ(Pixel(x, 5), Direct(0, 0, 0)) << "nothing after the text";
        GdiResRelease(font);
    }
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineText, SixteenBitTextsAndCharactersOutsideTheFont) {
    GDI_HANDLE font = Load(store.Art(GDI_FONT_VARIABLE, 1));
    // "A", "z" (outside: skipped, x stays), "B", then 0 ends the text before "C".
    const uint8_t text16[] = {'A', 0, 'z', 0, 0x41, 0x01, 'B', 0, 0, 0, 'C', 0};
    GdiGEPrimitive p = Prim(GDI_PRIM_TEXT16, 10, 10, 0, 0);
    p.resource = font;
    p.text = text16;
    Draw(p);
    ExpectGlyph('A', 10, 10, 1, false, 1, 1, SlotPixel(0));
    ExpectGlyph('B', 15, 10, 1, false, 1, 1, SlotPixel(0));
    EXPECT_EQ(Pixel(20, 10), Direct(0, 0, 0));
    // A text of characters outside the font draws nothing.
    ClearTarget(Direct(0, 0, 0));
    Draw(Text(font, "xyz", 10, 10));
    EXPECT_EQ(PixelsEqual(Direct(0, 0, 0)).size(), size_t(kW) * kH);
    GdiResRelease(font);
}

TEST_F(EngineText, ScalingSlantUnderlineAndTransparency) {
    GDI_HANDLE font = Load(store.Art(GDI_FONT_FIXED, 1));
    struct Case {
        uint16_t flags;
        int sx, sy, slant, underline;
    };
    const Case cases[] = {
        {GDI_GE_DOUBLE_WIDTH, 2, 1, 0, 0},
        {GDI_GE_DOUBLE_HEIGHT, 1, 2, 0, 0},
        {GDI_GE_FOURFOLD | GDI_GE_DOUBLE_WIDTH, 2, 4, 0, 0},
        {GDI_GE_SLANT, 1, 1, (kFontHeight - 1) / 2, 0},
        {GDI_GE_SLANT | GDI_GE_DOUBLE_HEIGHT, 1, 2, 0, 0},   // with other scaling the slant is dropped
        {GDI_GE_UNDERLINE, 1, 1, 0, 1},
        {GDI_GE_UNDERLINE | GDI_GE_DOUBLE_HEIGHT, 1, 2, 0, 2},
        {GDI_GE_UNDERLINE | GDI_GE_FOURFOLD, 1, 4, 0, 4},
    };
    for (const Case& c : cases) {
        ClearTarget(Direct(0, 0, 0));
        Draw(Text(font, "GA", 4, 2, c.flags));
        const int h = kFontHeight * c.sy;
        for (int i = 0; i < 2; ++i) {
            const char ch = "GA"[i];
            const int x0 = 4 + c.slant + i * 6 * c.sx;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 6 * c.sx; ++x) {
                    const bool under = y >= h - c.underline;
                    const uint16_t expected =
                        under ? SlotPixel(1) : ArtValue(ch, x / c.sx, y / c.sy, 1) ? SlotPixel(1) : SlotPixel(0);
                    ASSERT_EQ(Pixel(x0 + x, 2 + y), expected) << "flags " << c.flags << " " << ch << " " << x << "," << y;
                }
        }
        EXPECT_EQ(Pixel(4 + c.slant + 12 * c.sx, 2), Direct(0, 0, 0)) << "flags " << c.flags;
        if (c.slant) {
            EXPECT_EQ(Pixel(4, 2), Direct(0, 0, 0)) << "shifted right by the slant";
        }
    }
    // Transparency: a transparent background slot leaves the field under the text.
    ClearTarget(Direct(0, 8, 0));
    SetColor(0, getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT));
    Draw(Text(font, "H", 30, 30, GDI_GE_TRANSPARENT));
    ExpectGlyph('H', 30, 30, 1, true, 1, 1, Direct(0, 8, 0));
    GdiResRelease(font);
}

TEST_F(EngineText, AFullGlyphCacheIsFlushedAndAskedAgainWithinOneText) {
    GDI_HANDLE font = Load(store.Numbered(32, 100));
    std::string text;
    for (int c = 32; c < 132; ++c) text += char(c);
    // 100 distinct glyphs in one text: the 65th finds every slot in use by queued words.
    const int x0 = -4 * 70;
    Draw(Text(font, text, x0, 8));
    for (int i = 70; i < 94; ++i) {
        const uint32_t pattern = FontStore::NumberedPattern(uint32_t(32 + i));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool set = pattern >> (15 - (y * 4 + x)) & 1;
                ASSERT_EQ(Pixel(x0 + 4 * i + x, 8 + y), set ? SlotPixel(1) : SlotPixel(0)) << "glyph " << i;
            }
    }
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(font);
}

TEST_F(EngineText, AGlyphCacheHeldByNothingQueuedDoesNotStallTheText) {
    GDI_HANDLE font = Load(store.Numbered(32, 100));
    // Every slot taken outside the engine: nothing the engine could flush frees one.
    for (uint16_t c = 32; c < 96; ++c) {
        uint16_t slot;
        ASSERT_EQ(GdiFontCacheGlyph(font, c, &slot), 0);
    }
    Draw(Text(font, "\x64", 0, 0));   // 100: not cached, and no slot can be had
    EXPECT_EQ(PixelsEqual(Direct(0, 0, 0)).size(), size_t(kW) * kH);
    Draw(Text(font, "A", 0, 0));   // 65: in a slot already
    EXPECT_GT(PixelsEqual(SlotPixel(1)).size(), 0u);
    GdiResRelease(font);
}

TEST_F(EngineText, TextLengthBoundsTheReadAndTheGolden) {
    GDI_HANDLE var = Load(store.Art(GDI_FONT_VARIABLE, 1));
    GDI_HANDLE fixed4 = Load(store.Art(GDI_FONT_FIXED, 4));
    GDI_HANDLE cached2 = Load(store.Art(GDI_FONT_CACHED, 2));
    // An unterminated text of exactly three units: nothing behind them is read.
    std::vector<char> unterminated = {'A', 'B', 'C'};
    GdiGEPrimitive p = Text(var, "", 2, 2);
    p.text = unterminated.data();
    p.textLength = 3;
    Draw(p);
    ExpectGlyph('C', 2 + 5 + 5, 2, 1, false, 1, 1, SlotPixel(0));
    EXPECT_EQ(Pixel(2 + 5 + 5 + 4, 2), Direct(0, 0, 0));
    Draw(Text(fixed4, "FACE", 2, 12, GDI_GE_DOUBLE_WIDTH));
    Draw(Text(cached2, "BADGE", 2, 22, GDI_GE_UNDERLINE | GDI_GE_DOUBLE_HEIGHT));
    Draw(Text(var, "HEAD", 50, 2, GDI_GE_SLANT | GDI_GE_UNDERLINE));
    Draw(Text(var, "CAB", 50, 14, GDI_GE_FOURFOLD | GDI_GE_DOUBLE_WIDTH));
    SetColor(0, getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT));
    Draw(Text(var, "GEH", 4, 44, GDI_GE_TRANSPARENT | GDI_GE_DOUBLE_HEIGHT));
    ExpectGolden("ge_text");
    for (GDI_HANDLE f : {var, fixed4, cached2}) GdiResRelease(f);
}

// ---- text grid ---------------------------------------------------------------------------

class EngineGrid : public EngineText {
protected:
    // Indexed pixel of a cell colour value, with the phase class in bits 13-14.
    static uint16_t Indexed(uint32_t bank, uint32_t p, uint32_t q, uint32_t phase) {
        return uint16_t(((bank * 1024 + p * 32 + q) & 0x1FFF) | phase << 13);
    }
    static uint32_t Attr(uint32_t font, uint32_t a, uint32_t b, uint32_t mode = 0, uint32_t bank = 0,
                         uint32_t phase = 0, uint32_t bits = 0) {
        return font | bits | mode << GDI_CELL_COLOR_MODE_SHIFT | phase << GDI_CELL_PHASE_SHIFT |
               b << GDI_CELL_COLOR_B_SHIFT | a << GDI_CELL_COLOR_A_SHIFT | bank << GDI_CELL_BANK_SHIFT;
    }
    GdiGEPrimitive Grid(GDI_HANDLE style, int x, int y, uint16_t flags = 0) {
        GdiGEPrimitive p = Prim(GDI_PRIM_TEXT_GRID, x, y, 0, 0);
        p.resource = style;
        p.colorTable = 0;
        p.flags = flags;
        return p;
    }
    // Expects cell glyph `c` (fixed art, 6 wide) at (x0, y0): box row y shows glyph row
    // (y + offset) / sy, columns `sx` times, over `rows` pixel rows.
    void ExpectCell(char c, int x0, int y0, int sx, int sy, int offset, int rows, uint16_t on, uint16_t off) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 6 * sx; ++x) {
                const uint16_t expected = ArtValue(c, x / sx, (y + offset) / sy, 1) ? on : off;
                ASSERT_EQ(Pixel(x0 + x, y0 + y), expected) << c << " at " << x << "," << y;
            }
    }
};

TEST_F(EngineGrid, CellsDrawIndexedColoursByTheirColourMode) {
    GDI_HANDLE font = Load(store.Art(GDI_FONT_FIXED, 1));
    std::vector<GdiTextCell> cells = {
        {'A', 0, Attr(0, 3, 9, 0, 1, 2)},
        {'B', 0, Attr(0, 3, 9, 1, 1, 2)},
        {'C', 0, Attr(0, 3, 9, 2, 0, 1)},
        {'D', 0, Attr(0, 3, 9, 3, 2, 3)},
        {'z', 0, Attr(0, 3, 9)},   // outside the font: nothing
        {'E', 0, Attr(1, 3, 9)},   // font slot 1 is empty: nothing
    };
    GDI_HANDLE style = GdiTtxCreate(1, uint16_t(cells.size()), 6, 8, cells.data());
    GdiTtxSetFont(style, font, 0);
    ClearTarget(0x7FFF);
    Draw(Grid(style, 2, 3));
    ExpectCell('A', 2, 3, 1, 1, 0, 7, Indexed(1, 9, 9, 2), Indexed(1, 3, 3, 2));
    ExpectCell('B', 8, 3, 1, 1, 0, 7, Indexed(1, 9, 3, 2), Indexed(1, 3, 3, 2));
    ExpectCell('C', 14, 3, 1, 1, 0, 7, Indexed(0, 3, 9, 1), Indexed(0, 3, 3, 1));
    ExpectCell('D', 20, 3, 1, 1, 0, 7, Indexed(2, 9, 9 ^ 8, 3), Indexed(2, 3, 3, 3));
    for (int x = 26; x < 40; ++x) EXPECT_EQ(Pixel(x, 4), 0x7FFF);
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(style);
    GdiResRelease(font);
}

TEST_F(EngineGrid, DoubleWidthHeightLowerHalfUnderlineAndMargins) {
    GDI_HANDLE font = Load(store.Art(GDI_FONT_FIXED, 1));
    GDI_HANDLE cached = Load(store.Art(GDI_FONT_CACHED, 1));
    const uint16_t on = Indexed(0, 5, 5, 0), off = Indexed(0, 2, 2, 0);
    const uint32_t base = Attr(0, 2, 5);
    // Row 0: margin cell, wide A over two cells (the second holds a character outside the font),
    // tall B (upper half), tall+lower B, underlined C (cached font), margin cell. Row 1: the same
    // characters plain.
    std::vector<GdiTextCell> cells = {
        {'H', 0, base}, {'A', 0, base | GDI_CELL_DOUBLE_WIDTH}, {'z', 0, base}, {'B', 0, base | GDI_CELL_DOUBLE_HEIGHT},
        {'B', 0, base | GDI_CELL_DOUBLE_HEIGHT | GDI_CELL_LOWER_HALF},
        {'C', 0, (base & ~GDI_CELL_FONT_MASK) | 1 | GDI_CELL_UNDERLINE}, {'H', 0, base},
        {'H', 0, base}, {'A', 0, base}, {'z', 0, base}, {'B', 0, base}, {'B', 0, base}, {'C', 0, base}, {'H', 0, base},
    };
    GDI_HANDLE style = GdiTtxCreate(2, 7, 6, 8, cells.data());
    GdiTtxSetFont(style, font, 0);
    GdiTtxSetFont(style, cached, 1);
    GdiTtxSetMargins(style, 1, 1);
    struct Case {
        uint16_t flags;
        int box;      // box height factor
        int advance;  // row advance in cell heights
    };
    for (const Case& c : {Case{0, 1, 1}, Case{GDI_GE_DOUBLE_HEIGHT, 2, 2}, Case{GDI_GE_FOURFOLD, 4, 4}}) {
        ClearTarget(0x7FFF);
        Draw(Grid(style, 1, 0, c.flags));
        const int h = kFontHeight * c.box;
        // The margin cell is not drawn and takes no room.
        ExpectCell('A', 1, 0, 2, c.box, 0, h, on, off);
        // Tall B: the upper half twice as tall; with the lower-half bit the lower half.
        ExpectCell('B', 13, 0, 1, 2 * c.box, 0, h, on, off);
        ExpectCell('B', 19, 0, 1, 2 * c.box, h, h, on, off);
        // Underlined C (4 wide in the cached font): bottom rows in the foreground colour.
        const int t = c.box;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint16_t expected = y >= h - t ? on : ArtValue('C', x, y / c.box, 1) ? on : off;
                ASSERT_EQ(Pixel(25 + x, y), expected) << "flags " << c.flags << " at " << x << "," << y;
            }
        EXPECT_EQ(Pixel(29, 0), 0x7FFF);
        EXPECT_EQ(Pixel(31, 0), 0x7FFF) << "the last margin cell is not drawn";
        const int row1 = 8 * c.advance;
        if (row1 + h <= kH) ExpectCell('A', 1, row1, 1, c.box, 0, h, on, off);
    }
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(style);
    GdiResRelease(font);
    GdiResRelease(cached);
}

TEST_F(EngineGrid, GridGolden) {
    GDI_HANDLE font = Load(store.Art(GDI_FONT_FIXED, 1));
    // Refresh-unit palette: entries 0-31 a ramp, so every (p, q) pair shows a colour.
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 256);
    for (int i = 0; i < 256; ++i) {
        const GdiColorRec c = getest::Rgb(uint8_t(i * 7 % 16), uint8_t(i * 3 % 16), uint8_t(15 - i % 16));
        GdiColorSetEntry(pal, uint8_t(i), &c);
    }
    GdiGEScreenRequest r{GDI_SCREEN_PALETTE, pal, 0, 0, 0, 0, 0, 0};
    GdiGEProgramScreen(&r);
    std::vector<GdiTextCell> cells;
    const char* text = "ABCDEFGHABCDEFGH";
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 8; ++col) {
            uint32_t bits = 0;
            if (row == 1 && col % 2 == 0) bits |= GDI_CELL_DOUBLE_WIDTH;
            if (row == 2 && col < 4) bits |= GDI_CELL_DOUBLE_HEIGHT | (col % 2 ? uint32_t(GDI_CELL_LOWER_HALF) : 0u);
            if (row == 2 && col >= 4) bits |= GDI_CELL_UNDERLINE;
            cells.push_back({uint16_t(text[row + col]), 0,
                             Attr(0, uint32_t(1 + col), uint32_t(20 + row), uint32_t(col % 4), 0, 0, bits)});
        }
    GDI_HANDLE style = GdiTtxCreate(3, 8, 6, 8, cells.data());
    GdiTtxSetFont(style, font, 0);
    Draw(Grid(style, 2, 2));
    Draw(Grid(style, 50, 26, GDI_GE_DOUBLE_HEIGHT));
    ExpectGolden("ge_grid");
    GdiResRelease(style);
    GdiResRelease(font);
    GdiResRelease(pal);
}

// ---- formatted text ----------------------------------------------------------------------

class EngineFormatted : public EngineText {
protected:
    void SetUp() override {
        EngineText::SetUp();
        var = Load(store.Art(GDI_FONT_VARIABLE, 1));
        fixed2 = Load(store.Art(GDI_FONT_FIXED, 2));
        fonts = GdiListCreate(8);
        GdiListSet(fonts, 2, fixed2);
        bitmaps = GdiListCreate(8);
    }
    void TearDown() override {
        GdiListDestroy(fonts);
        GdiListDestroy(bitmaps);
        GdiResRelease(var);
        GdiResRelease(fixed2);
        EngineText::TearDown();
    }
    // Measures the text as a drawing context does and draws it at (x, y).
    void DrawFormatted(const std::vector<uint8_t>& units, int x, int y, uint16_t flags = 0,
                       int32_t length = kGdiGEToTerminator, int16_t rectWidth = 0) {
        GdiFmtSources sources{var, fonts, bitmaps};
        const uint32_t limit = length < 0 ? kGdiTextMaxUnits : uint32_t(length);
        GdiFontMeasureFormatted(&sources, units.data(), limit, false, rectWidth, flags, &layout, nullptr, nullptr);
        GdiGEPrimitive p = Prim(GDI_PRIM_FORMATTED, x, y, 0, 0);
        p.resource = var;
        p.text = units.data();
        p.textLength = length;
        p.flags = flags;
        p.fontList = fonts;
        p.bitmapList = bitmaps;
        p.lineX = layout.x;
        p.lineHeight = layout.height;
        p.lineCount = layout.lines;
        Draw(p);
    }
    static std::vector<uint8_t> Units(std::initializer_list<int> list) {
        std::vector<uint8_t> out;
        for (int u : list) out.push_back(uint8_t(u));
        return out;
    }
    GDI_HANDLE var = 0, fixed2 = 0, fonts = 0, bitmaps = 0;
    GdiFmtLayout layout;
};

TEST_F(EngineFormatted, ColourFontAndLineCommands) {
    // "A", text colour slot 4, "B", background slot 5, font list item 2 (2-bit), "C",
    // line break, record's font, "D", end.
    DrawFormatted(Units({'A', 1, 0x20, 5, 'B', 1, 0x30, 6, 1, 0x50, 3, 'C', 1, 1, 1, 0x50, 1, 'D', 0}), 3, 4);
    ExpectGlyph('A', 3, 4, 1, false, 1, 1, SlotPixel(0));
    // B in slot 4 (register 1 holds the text colour).
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(Pixel(8 + x, 4 + y), ArtValue('B', x, y, 1) ? SlotPixel(4) : SlotPixel(0)) << x << "," << y;
    // C from the 2-bit font: value v in register v from slot 4 on (v - 1 + 4), clear pixels slot 5.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t v = ArtValue('C', x, y, 2);
            ASSERT_EQ(Pixel(13 + x, 4 + y), v ? SlotPixel(uint8_t(3 + v)) : SlotPixel(5)) << x << "," << y;
        }
    // The second line starts at the line's x offset (0) under the first line's height (7).
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(Pixel(3 + x, 11 + y), ArtValue('D', x, y, 1) ? SlotPixel(4) : SlotPixel(5)) << x << "," << y;
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineFormatted, TabsGoToTheNextStop) {
    // Tab 9 (stops every 8) at x 0 goes to 8, from 8 to 16; a tab of 1 (distance 0) does nothing.
    DrawFormatted(Units({1, 0x40, 9, 'A', 1, 0x40, 9, 'B', 1, 0x40, 1, 'C', 0}), 0, 0);
    ExpectGlyph('A', 8, 0, 1, false, 1, 1, SlotPixel(0));
    ExpectGlyph('B', 16, 0, 1, false, 1, 1, SlotPixel(0));
    ExpectGlyph('C', 21, 0, 1, false, 1, 1, SlotPixel(0));
    EXPECT_EQ(Pixel(0, 0), Direct(0, 0, 0));
}

TEST_F(EngineFormatted, SizesUnderlineTransparencyAndInlineBitmaps) {
    GDI_HANDLE bmp = GdiBmpCreate(3, 14, 16);
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    for (int i = 0; i < 3 * 14; ++i) {
        px[2 * i] = uint8_t(Direct(15, 0, 0));
        px[2 * i + 1] = uint8_t(Direct(15, 0, 0) >> 8);
    }
    GdiResUnlock(bmp);
    GdiListSet(bitmaps, 0, bmp);
    // Double width "A", double height "B" (the line is 14 high), underline "C", bitmap, and a
    // 0x10 line centring: single-height glyphs sit 3 rows down in the 14-row line.
    DrawFormatted(Units({1, 0x11, 'A', 1, 0x10, 1, 0x13, 'B', 1, 0x12, 1, 0x15, 'C', 1, 0x14, 1, 0x60, 1, 'D', 0}),
                  0, 0, GDI_GE_LINE_CENTRE);
    ExpectGlyph('A', 0, 3, 1, false, 2, 1, SlotPixel(0));
    ExpectGlyph('B', 10, 0, 1, false, 1, 2, SlotPixel(0));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(15 + x, 3 + 6), SlotPixel(1)) << "underline under C at " << x;
        EXPECT_EQ(Pixel(15 + x, 3 + 5), ArtValue('C', x, 5, 1) ? SlotPixel(1) : SlotPixel(0));
    }
    for (int y = 0; y < 14; ++y) EXPECT_EQ(Pixel(19, y), Direct(15, 0, 0)) << "bitmap row " << y;
    ExpectGlyph('D', 22, 3, 1, false, 1, 1, SlotPixel(0));
    // Transparency with a transparent background slot leaves what lies under the glyphs.
    ClearTarget(Direct(0, 6, 0));
    SetColor(0, getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT));
    DrawFormatted(Units({1, 0x17, 'H', 0}), 30, 30);
    ExpectGlyph('H', 30, 30, 1, false, 1, 1, Direct(0, 6, 0));
    GdiListSet(bitmaps, 0, 0);
    GdiResRelease(bmp);
}

TEST_F(EngineFormatted, MalformedTextsEndWhereTheyBreak) {
    struct Case {
        std::vector<uint8_t> units;   // exactly these bytes exist: no terminator behind them
        int glyphs;                   // glyphs drawn before the text ends
    };
    const Case cases[] = {
        {{'A', 1}, 1},                  // escape at the end
        {{'A', 1, 0x20}, 1},            // command without its argument
        {{'A', 1, 0x50, 0}, 1},         // argument 0 ends the text
        {{'A', 1, 0, 'B'}, 1},          // command 0 ends the text
        {{'A', 'B', 'C'}, 3},           // no terminator: the length ends it
        {{'A', 1, 0x50, 200, 'B'}, 1},  // font item beyond the list: no font, B is skipped
        {{'A', 1, 0x60, 255, 'B'}, 2},  // bitmap item beyond the list: nothing
        {{'A', 1, 0x20, 250, 'B'}, 2},  // colour slot beyond the table's entries reads as 0
    };
    for (const Case& c : cases) {
        ClearTarget(Direct(0, 0, 0));
        std::vector<uint8_t> exact = c.units;
        exact.shrink_to_fit();
        DrawFormatted(exact, 0, 0, 0, int32_t(exact.size()));
        int drawn = 0;
        // Row 6 of every glyph box is background.
        for (int x = 0; x + 4 <= kW; x += 5) drawn += Pixel(x + 1, 6) != Direct(0, 0, 0);
        EXPECT_EQ(drawn, c.glyphs) << "case with " << c.units.size() << " units";
    }
    // A line break beyond the line tables ends the text.
    ClearTarget(Direct(0, 0, 0));
    std::vector<uint8_t> many;
    for (int i = 0; i < 100; ++i) {
        many.insert(many.end(), {'A', 1, 1});
    }
    many.push_back(0);
    DrawFormatted(many, 0, -7 * 79);
    EXPECT_NE(Pixel(1, 6), Direct(0, 0, 0)) << "line 80 is drawn";
    EXPECT_EQ(Pixel(1, 7), Direct(0, 0, 0)) << "nothing after it";
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineFormatted, UnknownCommandsAreIgnored) {
    // Measuring refuses unknown commands; drawing passes over them.
    const std::vector<uint8_t> units = Units({'A', 1, 0x77, 'B', 1, 0xF1, 9, 'C', 0});
    const int16_t x[1] = {0}, h[1] = {7};
    GdiGEPrimitive p = Prim(GDI_PRIM_FORMATTED, 0, 0, 0, 0);
    p.resource = var;
    p.text = units.data();
    p.lineX = x;
    p.lineHeight = h;
    p.lineCount = 1;
    Draw(p);
    ExpectGlyph('A', 0, 0, 1, false, 1, 1, SlotPixel(0));
    ExpectGlyph('B', 5, 0, 1, false, 1, 1, SlotPixel(0));
    ExpectGlyph('C', 10, 0, 1, false, 1, 1, SlotPixel(0));
    // Without line tables nothing is drawn.
    ClearTarget(Direct(0, 0, 0));
    p.lineCount = 0;
    Draw(p);
    EXPECT_EQ(PixelsEqual(Direct(0, 0, 0)).size(), size_t(kW) * kH);
}

TEST_F(EngineFormatted, FormattedGolden) {
    GDI_HANDLE bmp = GdiBmpCreate(6, 6, 16);
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint16_t v = Direct(uint8_t(15 - 2 * x), uint8_t(2 * y), 8);
            px[2 * (y * 6 + x)] = uint8_t(v);
            px[2 * (y * 6 + x) + 1] = uint8_t(v >> 8);
        }
    GdiResUnlock(bmp);
    GdiListSet(bitmaps, 3, bmp);
    DrawFormatted(Units({'A', 'B', 1, 0x20, 3, 'C', 1, 0x20, 2, 1, 0x11, 'D', 1, 0x10, 1, 0x60, 4, 'E', 1, 1,
                         1, 0x50, 3, 'F', 'A', 1, 0x50, 1, 1, 0x13, 'G', 1, 0x12, 1, 0x15, 'H', 'E', 1, 0x14, 1, 1,
                         1, 0x30, 8, 1, 0x40, 13, 'B', 'A', 'D', 0}),
                  4, 4, GDI_GE_LINE_BOTTOM, kGdiGEToTerminator, 88);
    DrawFormatted(Units({'C', 'A', 'F', 'E', 1, 1, 1, 0x20, 9, 'F', 'A', 'D', 'E', 0}), 0, 44, 0x02 | 0x10,
                  kGdiGEToTerminator, 96);
    ExpectGolden("ge_formatted");
    GdiListSet(bitmaps, 3, 0);
    GdiResRelease(bmp);
}
