// Transfers wider than their target: a bitmap, glyph or text-grid cell that is wider than the
// bitmap it is drawn into must show exactly the columns that the same drawing shows in a wide
// bitmap, cut to those columns; no destination step may go negative. Every case is drawn into a
// narrow target and into a wide one clipped to the narrow one's columns, and the two are compared
// pixel by pixel, on 16-bit, RGB565 and 8-bit targets, with scaling, slant, transparency,
// underline and clip rectangles.
#include "GdiFontTestSupport.h"
#include "GdiGETestRig.h"
#include "gdi/GdiFontText.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every target is 48 rows high. FillPattern, Columns and the cut rectangle in Compare all rely on
// this one height, so narrow and wide readouts have the same number of rows.
constexpr int kTargetH = 48;
// Width of the reference target. The same primitive is drawn into it and clipped to the narrow
// target's columns, so only its first `narrow` columns are ever compared.
constexpr int kWideW = 1024;

// Fixture that builds paired targets with an identical background, draws one primitive into both
// and compares the shared columns. Its colour slots are set once in SetUp and used by every case.
class NarrowTarget : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        // Gives each slot distinct component values, so a pixel drawn with the wrong slot reads
        // back as a different word. This must run before the transparent override below, because
        // the loop also writes slot 0.
        for (int i = 0; i < 16; ++i)
            SetColor(uint8_t(i), getest::Rgb(uint8_t(i), uint8_t(15 - i), uint8_t(i * 5 % 16)));
        // Slot 0 transparent: transparent drawings leave the background between their strokes.
        SetColor(0, getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT));
    }

    // RGB565 targets come from the RGB constructor. Any other format becomes a plain bitmap of
    // depth 8 for INDEX8 or 16 otherwise.
    static GDI_HANDLE MakeTarget(int w, uint8_t format) {
        if (format == GDI_BMP_FORMAT_RGB565) return GdiBmpCreateRgb(int16_t(w), kTargetH);
        return GdiBmpCreate(int16_t(w), kTargetH, format == GDI_BMP_FORMAT_INDEX8 ? 8 : 16);
    }
    // A background that differs from pixel to pixel, the same at (x, y) in every target; in 16 bits
    // with attribute 0 (bit 14 clear).
    static uint16_t Background(int x, int y, uint8_t format) {
        // Byte value that wraps at 256. For example, (1, 1) gives 7 + 13 = 20.
        if (format == GDI_BMP_FORMAT_INDEX8) return uint8_t(x * 7 + y * 13);
        // Bit 15 set, bits 12 to 14 clear, and 12 bits of position in the rest. For example, (2,
        // 1) gives 10 + 3 = 13, which is 0x800D.
        return uint16_t(0x8000 | ((x * 5 + y * 3) & 0xFFF));
    }
    // Writes straight after the resource and bitmap headers, row by row with a stride of exactly
    // `w` pixels. 16-bit words are stored low byte first, the same layout Columns reads back.
    static void FillPattern(GDI_HANDLE bmp, int w, uint8_t format) {
        GdiMemLockGuard lock(bmp);
        uint8_t* px = lock.data() + kGdiResHeader + kGdiBitmapHeader;
        for (int y = 0; y < kTargetH; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const uint16_t v = Background(x, y, format);
                if (format == GDI_BMP_FORMAT_INDEX8) {
                    px[i] = uint8_t(v);
                } else {
                    px[2 * i] = uint8_t(v);
                    px[2 * i + 1] = uint8_t(v >> 8);
                }
            }
    }
    // Flushes first so that every queued engine word has run before the memory is read. It then
    // collects the first `columns` pixels of each of the 48 rows, so two readouts with the same
    // `columns` line up index by index.
    static std::vector<uint16_t> Columns(GDI_HANDLE bmp, int w, int columns, uint8_t format) {
        GdiGEFlush();
        GdiMemLockGuard lock(bmp);
        const uint8_t* px = lock.data() + kGdiResHeader + kGdiBitmapHeader;
        std::vector<uint16_t> out;
        for (int y = 0; y < kTargetH; ++y)
            for (int x = 0; x < columns; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                out.push_back(format == GDI_BMP_FORMAT_INDEX8 ? px[i] : uint16_t(px[2 * i] | px[2 * i + 1] << 8));
            }
        return out;
    }

    // Draws `p` into a target `narrow` pixels wide and into a wide one clipped to the same
    // columns; "" when both show the same pixels there, otherwise where they differ.
    std::string Compare(GdiGEPrimitive p, int narrow, uint8_t format) {
        // Both targets get the same background pattern. Any pixel a drawing leaves untouched
        // therefore matches between them, and only drawn pixels can differ.
        const GDI_HANDLE small = MakeTarget(narrow, format), wide = MakeTarget(kWideW, format);
        EXPECT_NE(small, 0);
        EXPECT_NE(wide, 0);
        FillPattern(small, narrow, format);
        FillPattern(wide, kWideW, format);
        p.target = small;
        // The narrow draw keeps the primitive's own clip, if it has one.
        GdiGERender(&p);
        // Without a clip, the wide draw is limited to the narrow target's full area.
        GdiRect cut{0, 0, int16_t(narrow), kTargetH};
        if (p.clip) {
            // With a clip, the cut is that clip intersected with the narrow target's area. For
            // example, box {5,4,50,20} with narrow 40 gives x0 5 and x1 min(55, 40) = 40, so the
            // cut is {5,4,35,20}. A clip lying wholly right of the target gets width 0.
            const int16_t x0 = std::max<int16_t>(p.clip->x, 0), y0 = std::max<int16_t>(p.clip->y, 0);
            const int x1 = std::min(p.clip->x + p.clip->width, narrow), y1 = std::min(p.clip->y + p.clip->height, kTargetH);
            cut = GdiRect{x0, y0, int16_t(std::max(x1 - x0, 0)), int16_t(std::max(y1 - y0, 0))};
        }
        p.target = wide;
        // `p` is a by-value copy, so replacing its clip and target here leaves the caller's
        // primitive unchanged. `cut` outlives both renders.
        p.clip = &cut;
        GdiGERender(&p);
        // Both readouts flush, so each compares the finished drawings rather than partly queued
        // ones.
        const std::vector<uint16_t> got = Columns(small, narrow, narrow, format);
        const std::vector<uint16_t> want = Columns(wide, kWideW, narrow, format);
        GdiResRelease(small);
        GdiResRelease(wide);
        int wrong = 0;
        std::ostringstream first;
        // `wrong++ == 0` records only the first mismatch. Its column is i % narrow and its row is
        // i / narrow, because readouts are row-major with `narrow` values per row.
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && wrong++ == 0)
                first << " first at " << i % size_t(narrow) << "," << i / size_t(narrow) << ": 0x" << std::hex
                      << got[i] << " for 0x" << want[i];
        // An accelerator error outranks any pixel result. rec.errors is not cleared here, so
        // callers clear it after each case or a single error would be reported for every later
        // case.
        if (!rec.errors.empty()) return "accelerator: " + rec.errors.front();
        if (wrong == 0) return "";
        return std::to_string(wrong) + " of " + std::to_string(got.size()) + " pixels wrong;" + first.str();
    }

    static std::string Flags(uint16_t f) {
        std::string s;
        if (f & GDI_GE_DOUBLE_HEIGHT) s += " double-height";
        if (f & GDI_GE_DOUBLE_WIDTH) s += " double-width";
        if (f & GDI_GE_SLANT) s += " slant";
        if (f & GDI_GE_TRANSPARENT) s += " transparent";
        if (f & GDI_GE_UNDERLINE) s += " underline";
        if (f & GDI_GE_FOURFOLD) s += " four-fold";
        return s;
    }
    static const char* FormatName(uint8_t format) {
        return format == GDI_BMP_FORMAT_RGB565 ? "RGB565" : format == GDI_BMP_FORMAT_INDEX8 ? "8-bit" : "16-bit";
    }
};

// Source pixel values: a pattern that changes along both axes, without a repeat every few columns.
uint32_t SourceValue(int x, int y, uint16_t bpp) {
    // For example, x 3, y 2 gives 21 + 22 + 1 = 44. That is 0 for a 1-bit source and 12 for a
    // 4-bit one. 16-bit sources keep bit 15 set, like the target background.
    const uint32_t v = uint32_t(x * 7 + y * 11 + (x * y) % 5);
    if (bpp == 16) return 0x8000 | (v * 37 & 0xFFF);
    return v & ((1u << bpp) - 1);
}

}  // namespace

TEST_F(NarrowTarget, BitmapsWiderThanTheTargetShowTheirVisibleColumns) {
    const GdiRect box{5, 4, 50, 20};
    struct Case {
        uint16_t bpp;
        int16_t w, h;
        uint16_t flags;
        int x, y, narrow;
        const GdiRect* clip;
    };
    // Fields are source depth, width, height, flags, position, narrow target width and an optional
    // clip. Several cases place the bitmap at negative x, so its first columns lie left of the
    // target.
    const Case cases[] = {
        {1, 200, 30, 0, 0, 0, 120, nullptr},   // 200 columns into 120
        {1, 200, 30, 0, -37, 3, 120, nullptr},
        {1, 200, 30, 0, -10, 0, 120, &box},
        {1, 200, 20, GDI_GE_DOUBLE_WIDTH, -1, 0, 120, nullptr},
        {1, 200, 20, GDI_GE_DOUBLE_HEIGHT, 5, 0, 120, nullptr},
        {1, 90, 10, GDI_GE_FOURFOLD | GDI_GE_DOUBLE_WIDTH, -9, 0, 120, nullptr},
        {1, 133, 20, GDI_GE_DOUBLE_HEIGHT, 0, 0, 100, nullptr},   // 133 % 12 = 1: strips in any target
        {1, 61, 20, GDI_GE_TRANSPARENT, 0, 0, 60, nullptr},
        {1, 61, 20, GDI_GE_TRANSPARENT, 0, 0, 61, nullptr},       // as wide as the target
        {1, 61, 20, GDI_GE_TRANSPARENT | GDI_GE_DOUBLE_WIDTH, -4, 2, 60, &box},
        {2, 150, 20, 0, -3, 0, 7, nullptr},
        {4, 130, 12, GDI_GE_DOUBLE_WIDTH | GDI_GE_TRANSPARENT, 0, 0, 13, nullptr},
        {1, 2047, 4, 0, -1500, 0, 120, nullptr},
        {1, 9, 5, 0, 0, 0, 1, nullptr},
        {1, 9, 5, GDI_GE_DOUBLE_WIDTH, -1, 0, 1, nullptr},
        {1, 300, 300, GDI_GE_FOURFOLD, -100, -400, 120, nullptr},   // 1,200 rows
        {8, 61, 12, GDI_GE_DOUBLE_WIDTH, -1, 0, 121, nullptr},      // byte sources, rounded to whole pixels
        {8, 61, 12, GDI_GE_DOUBLE_WIDTH, 0, 0, 121, nullptr},
        {16, 61, 12, GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT, -1, -1, 121, nullptr},
        {16, 61, 12, GDI_GE_DOUBLE_WIDTH, -1, 0, 1, nullptr},
        {16, 30, 12, GDI_GE_DOUBLE_WIDTH | GDI_GE_FOURFOLD, -3, -2, 1, nullptr},
        {8, 30, 12, GDI_GE_DOUBLE_WIDTH | GDI_GE_TRANSPARENT, -2, 0, 59, nullptr},
    };
    // Every case is repeated on 16-bit, RGB565 and 8-bit targets, which makes 66 comparisons in
    // all.
    for (uint8_t format : {GDI_BMP_FORMAT_WORDS, GDI_BMP_FORMAT_RGB565, GDI_BMP_FORMAT_INDEX8}) {
        for (const Case& c : cases) {
            std::vector<GdiColorRec> colours;
            // Indexed sources get one palette entry per value (2, 4, 16 or 256), and 16-bit
            // sources get none. Entry 0 is transparent, so transparent cases leave the background
            // where the source value is 0.
            for (int i = 0; i < (c.bpp < 16 ? 1 << c.bpp : 0); ++i)
                colours.push_back(getest::Rgb(uint8_t(i * 5 % 16), uint8_t(i * 3 % 16), uint8_t(15 - i % 16),
                                              i == 0 ? GDI_ATTR_TRANSPARENT : GDI_ATTR_OPAQUE));
            const uint16_t bpp = c.bpp;
            const GDI_HANDLE bmp = MakeBitmap(c.w, c.h, bpp, [bpp](int x, int y) { return SourceValue(x, y, bpp); },
                                              colours);
            GdiGEPrimitive p = BitmapPrim(bmp, c.x, c.y, c.flags, c.clip);
            // No colour lookup exists for 8-bit targets: their palette registers are left as they are.
            if (format == GDI_BMP_FORMAT_INDEX8) p.colorTable = 0;
            EXPECT_EQ("", Compare(p, c.narrow, format)) << FormatName(format) << ": " << c.bpp << "-bit " << c.w << "x"
                                                         << c.h << Flags(c.flags) << " at " << c.x << "," << c.y
                                                         << " into " << c.narrow;
            // Clears the accelerator log so that one failing case is not reported again for every
            // following case.
            rec.errors.clear();
            GdiResRelease(bmp);
        }
    }
    // Expects the memory check to report 1 once every source bitmap and target has been released.
    EXPECT_EQ(GdiMemCheck(), 1);
}

// Doubled, a bitmap 2,047 wide is 4,094 columns: more than one transfer can hold, in any target.
// Its visible columns are drawn all the same.
TEST_F(NarrowTarget, ABitmapDoubledBeyondTheRegisterWidthShowsItsVisibleColumns) {
    // Two-entry palette for the 1-bit source; the source value picks the entry.
    const std::vector<GdiColorRec> two = {getest::Rgb(0, 3, 9), getest::Rgb(15, 8, 0)};
    const GDI_HANDLE bmp = MakeBitmap(2047, 4, 1, [](int x, int y) { return SourceValue(x, y, 1); }, two);
    const GDI_HANDLE small = MakeTarget(120, GDI_BMP_FORMAT_WORDS);
    // With doubling, column x shows source column (x - x0) / 2. At x0 -4000 that is column 2047 at
    // x 94, so columns 0 to 93 are drawn and 94 to 119 keep the background. At -2000 and 0, every
    // column is drawn.
    for (int x0 : {-2000, -4000, 0}) {
        // The same target is reused for every x0, so its background is refilled before each draw.
        FillPattern(small, 120, GDI_BMP_FORMAT_WORDS);
        GdiGEPrimitive p = BitmapPrim(bmp, x0, 5, GDI_GE_DOUBLE_WIDTH);
        p.target = small;
        GdiGERender(&p);
        const std::vector<uint16_t> got = Columns(small, 120, 120, GDI_BMP_FORMAT_WORDS);
        // Only rows 5 to 8 are checked, which are the four source rows placed at y 5.
        for (int y = 5; y < 9; ++y)
            for (int x = 0; x < 120; ++x) {
                const int sx = (x - x0) / 2;
                // Drawn pixels are expected as the palette colour's word with bit 15 set, the same
                // marker the 16-bit background carries.
                const uint16_t expected = sx < 2047 ? uint16_t(GdiColorToWord(two[SourceValue(sx, y - 5, 1)]) | 0x8000)
                                                    : Background(x, y, GDI_BMP_FORMAT_WORDS);
                ASSERT_EQ(got[size_t(y) * 120 + size_t(x)], expected) << "at " << x0 << ": " << x << "," << y;
            }
    }
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
    GdiResRelease(small);
    GdiResRelease(bmp);
}

// A bit-packed transfer into an RGB565 target copies its palette values whatever the
// transparency flag says (bit 14 is a colour bit there); one that goes through the work block,
// for a width of 13 with double height or for a target narrower than the bitmap, does the same.
TEST_F(NarrowTarget, OnAnRgb565TargetTransparencyLeavesEveryPathAlike) {
    const std::vector<GdiColorRec> two = {getest::Rgb(15, 0, 3, GDI_ATTR_TRANSPARENT), getest::Rgb(13, 8, 0)};
    auto rgb565 = [](const GdiColorRec& c) {
        const uint32_t r = c.red, g = c.green, b = c.blue;
        // Widens 4-bit components to 5, 6 and 5 bits. For example, red 15 gives 30 + 1 = 31, green
        // 15 gives 60 + 3 = 63, and red 13 gives 26 + 1 = 27.
        return uint16_t((r * 2 + r / 8) << 11 | (g * 4 + g / 4) << 5 | (b * 2 + b / 8));
    };
    // Both palette values must have bit 14 set, so the check below covers, for each entry, a
    // colour in which that bit belongs to the colour.
    ASSERT_TRUE(rgb565(two[0]) & 0x4000);
    ASSERT_TRUE(rgb565(two[1]) & 0x4000);
    struct Case {
        int16_t w;
        int narrow;
    };
    // Widths 13 and 14 are each drawn into a 40-column target, wider than the bitmap, and into a
    // 7-column one, narrower than it.
    for (const Case& c : {Case{13, 40}, Case{14, 40}, Case{13, 7}, Case{14, 7}}) {
        const GDI_HANDLE bmp = MakeBitmap(c.w, 10, 1, [](int x, int y) { return SourceValue(x, y, 1); }, two);
        const GDI_HANDLE small = MakeTarget(c.narrow, GDI_BMP_FORMAT_RGB565);
        FillPattern(small, c.narrow, GDI_BMP_FORMAT_RGB565);
        GdiGEPrimitive p = BitmapPrim(bmp, 0, 0, GDI_GE_DOUBLE_HEIGHT | GDI_GE_TRANSPARENT);
        p.target = small;
        GdiGERender(&p);
        const std::vector<uint16_t> got = Columns(small, c.narrow, c.narrow, GDI_BMP_FORMAT_RGB565);
        // Double height maps target row y to source row y / 2, so 20 rows are checked. Columns
        // stop at whichever is narrower, the bitmap or the target.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < std::min<int>(c.w, c.narrow); ++x)
                ASSERT_EQ(got[size_t(y) * size_t(c.narrow) + size_t(x)], rgb565(two[SourceValue(x, y / 2, 1)]))
                    << c.w << " wide into " << c.narrow << " at " << x << "," << y;
        GdiResRelease(small);
        GdiResRelease(bmp);
    }
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
}

TEST_F(NarrowTarget, GlyphsWiderThanTheTargetShowTheirVisibleColumns) {
    // Glyphs 9 to 23 pixels wide, 10 high, into targets of 8, 1 and 13 columns.
    struct FontCase {
        uint32_t kind;
        uint16_t depth;
    };
    const FontCase fonts[] = {{GDI_FONT_VARIABLE, 1}, {GDI_FONT_FIXED, 1}, {GDI_FONT_CACHED, 1},
                              {GDI_FONT_VARIABLE, 2}, {GDI_FONT_CACHED, 4}};
    const uint16_t flagSets[] = {0,
                                 GDI_GE_DOUBLE_WIDTH,
                                 GDI_GE_DOUBLE_HEIGHT,
                                 GDI_GE_SLANT,
                                 GDI_GE_FOURFOLD | GDI_GE_DOUBLE_WIDTH,
                                 GDI_GE_TRANSPARENT | GDI_GE_UNDERLINE,
                                 GDI_GE_UNDERLINE | GDI_GE_DOUBLE_HEIGHT};
    for (const FontCase& f : fonts) {
        const bool fixed = f.kind == GDI_FONT_FIXED;
        // Eight glyphs from 'A', 10 rows, fixed fonts 14 wide, others 9 + 2i wide. In "HAD" that
        // makes H 23, A 9 and D 15 columns, so every glyph after the first few columns crosses the
        // 8-column and 1-column targets.
        TestFontSource source('A', 8, f.depth, 10, f.kind,
                              [fixed](uint32_t i) { return uint16_t(fixed ? 14 : 9 + 2 * i); });
        const GDI_HANDLE font = GdiResLoad(source.descriptor(), 1);
        ASSERT_NE(font, 0);
        // Each font runs 3 formats × 7 flag sets × 3 widths × 3 positions. 8-bit targets skip
        // every flag set except 0.
        for (uint8_t format : {GDI_BMP_FORMAT_WORDS, GDI_BMP_FORMAT_RGB565, GDI_BMP_FORMAT_INDEX8})
            for (uint16_t flags : flagSets)
                for (int narrow : {8, 1, 13})
                    for (int x : {0, -5, 3}) {
                        // 8-bit targets draw without scaling and without a colour table (no lookup).
                        if (format == GDI_BMP_FORMAT_INDEX8 && flags != 0) continue;
                        GdiGEPrimitive p = Prim(GDI_PRIM_TEXT, x, 2, 0, 0);
                        p.resource = font;
                        p.text = "HAD";
                        p.flags = flags;
                        // 8-bit targets draw without a colour table.
                        if (format == GDI_BMP_FORMAT_INDEX8) p.colorTable = 0;
                        EXPECT_EQ("", Compare(p, narrow, format))
                            << FormatName(format) << ": font kind " << f.kind << ", " << f.depth << " bits,"
                            << Flags(flags) << " at " << x << " into " << narrow;
                        rec.errors.clear();
                    }
        // Each font is released before the next kind is loaded, so the final memory check sees
        // none left.
        GdiResRelease(font);
    }
    EXPECT_EQ(GdiMemCheck(), 1);
}

TEST_F(NarrowTarget, TextGridCellsWiderThanTheTargetShowTheirVisibleColumns) {
    // Fixed glyphs are 12 wide, matching the 12-column cells. Cached ones are 10 + i wide, so H is
    // 17 and B is 11, both different from the cell width.
    TestFontSource fixedSource('A', 8, 1, 8, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(12); });
    TestFontSource cachedSource('A', 8, 1, 8, GDI_FONT_CACHED, [](uint32_t i) { return uint16_t(10 + i); });
    for (TestFontSource* source : {&fixedSource, &cachedSource}) {
        const GDI_HANDLE font = GdiResLoad(source->descriptor(), 1);
        ASSERT_NE(font, 0);
        // Every cell uses colour B 3 and colour A 9 from bank 1. The per-case bits below are added
        // on top.
        const uint32_t colours = 3u << GDI_CELL_COLOR_B_SHIFT | 9u << GDI_CELL_COLOR_A_SHIFT | 1u << GDI_CELL_BANK_SHIFT;
        const uint32_t cellBits[] = {0,
                                     GDI_CELL_DOUBLE_WIDTH,
                                     GDI_CELL_DOUBLE_HEIGHT,
                                     GDI_CELL_DOUBLE_HEIGHT | GDI_CELL_LOWER_HALF | GDI_CELL_UNDERLINE,
                                     GDI_CELL_UNDERLINE | 2u << GDI_CELL_PHASE_SHIFT | 1u << GDI_CELL_COLOR_MODE_SHIFT,
                                     GDI_CELL_DOUBLE_WIDTH | GDI_CELL_DOUBLE_HEIGHT};
        for (uint32_t bits : cellBits) {
            std::vector<GdiTextCell> cells;
            // Four cells hold "HAD B" without the space, each sharing the same colour and
            // attribute bits.
            for (char c : std::string("HADB")) cells.push_back({uint16_t(c), 0, colours | bits});
            const GDI_HANDLE style = GdiTtxCreate(2, 2, 12, 8, cells.data());
            GdiTtxSetFont(style, font, 0);
            // Each cell-bit set is drawn with no record flags, with double height and with
            // four-fold, into three target widths and two formats.
            for (uint16_t record : {uint16_t(0), uint16_t(GDI_GE_DOUBLE_HEIGHT), uint16_t(GDI_GE_FOURFOLD)})
                for (int narrow : {8, 1, 20})
                    for (uint8_t format : {GDI_BMP_FORMAT_WORDS, GDI_BMP_FORMAT_RGB565}) {
                        // The grid starts 3 columns left of the target, so the first cell is cut
                        // on the left as well as on the right.
                        GdiGEPrimitive p = Prim(GDI_PRIM_TEXT_GRID, -3, 1, 0, 0);
                        p.resource = style;
                        p.colorTable = 0;
                        p.flags = record;
                        EXPECT_EQ("", Compare(p, narrow, format))
                            << FormatName(format) << ": cell bits 0x" << std::hex << bits << ", record" << Flags(record)
                            << std::dec << " into " << narrow;
                        rec.errors.clear();
                    }
            GdiResRelease(style);
        }
        GdiResRelease(font);
    }
    EXPECT_EQ(GdiMemCheck(), 1);
}

TEST_F(NarrowTarget, FormattedTextsWiderThanTheTargetShowTheirVisibleColumns) {
    // Variable-width glyphs 9 + 2i wide, so H is 23 columns and A is 9 before doubling.
    TestFontSource source('A', 8, 1, 10, GDI_FONT_VARIABLE, [](uint32_t i) { return uint16_t(9 + 2 * i); });
    const GDI_HANDLE font = GdiResLoad(source.descriptor(), 1);
    ASSERT_NE(font, 0);
    // The inline picture is 40 columns wide, wider than every target here, 1-bit with two opaque
    // colours.
    const GDI_HANDLE picture = MakeBitmap(40, 9, 1, [](int x, int y) { return SourceValue(x, y, 1); },
                                          {getest::Rgb(2, 2, 2), getest::Rgb(15, 9, 0)});
    // The list holds the picture at index 0. It is destroyed before the picture is released, and
    // the memory check then expects nothing left.
    const GDI_HANDLE bitmaps = GdiListCreate(4);
    GdiListSet(bitmaps, 0, picture);
    // "H", double width "A", an inline bitmap, double height underlined "D".
    const uint8_t text[] = {'H', 1, 0x11, 'A', 1, 0x60, 1, 1, 0x10, 1, 0x13, 1, 0x15, 'D', 0};
    // One line at x 0 and 20 rows high, which leaves room for the 10-row glyphs drawn at double
    // height.
    const int16_t lineX[1] = {0}, lineHeight[1] = {20};
    for (int narrow : {8, 1, 30})
        for (int x : {0, -7})
            for (uint8_t format : {GDI_BMP_FORMAT_WORDS, GDI_BMP_FORMAT_RGB565}) {
                GdiGEPrimitive p = Prim(GDI_PRIM_FORMATTED, x, 1, 0, 0);
                p.resource = font;
                p.text = text;
                p.bitmapList = bitmaps;
                p.lineX = lineX;
                p.lineHeight = lineHeight;
                p.lineCount = 1;
                p.flags = GDI_GE_LINE_BOTTOM;
                EXPECT_EQ("", Compare(p, narrow, format)) << FormatName(format) << " at " << x << " into " << narrow;
                rec.errors.clear();
            }
    GdiListDestroy(bitmaps);
    GdiResRelease(picture);
    GdiResRelease(font);
    EXPECT_EQ(GdiMemCheck(), 1);
}
