// Drawing primitives 0 to 6 rendered through engine, words, accelerator and refresh unit:
// pixels, lines of every slope, rectangles, ellipses and bitmaps of every depth with scaling,
// clipping and transparency, on 16-bit, RGB565 and 8-bit targets; pictures compared with
// golden/ge_*.png and probed at coordinates computed from the geometry.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "GdiGETestRig.h"

using namespace ga;

namespace {

using Points = std::vector<std::pair<int, int>>;

// Each colour record comes with the pixel word that Direct gives for the same channels. The slots
// are loaded with the records, and the checks compare the drawn target against the words.
const GdiColorRec kRed = getest::Rgb(15, 0, 0);
const GdiColorRec kBlue = getest::Rgb(0, 0, 15);
const uint16_t kRedPixel = Direct(15, 0, 0);
const uint16_t kBluePixel = Direct(0, 0, 15);

// The line slot holds red, the fill slot holds blue and the target starts black. A red pixel can
// therefore only come from a pixel, line or outline primitive, and a blue one only from a fill.
class EngineDraw : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        SetColor(kGdiGEFillSlot, kBlue);
        SetColor(kGdiGELineSlot, kRed);
        ClearTarget(Direct(0, 0, 0));
    }

    // Defaults to the line colour. LineExamples sorts its expected points by row, then column, and
    // compares them directly with this result.
    Points DrawnPoints(uint16_t value = kRedPixel) { return PixelsEqual(value); }
};

// Properties that every line must have: both ends drawn, one pixel per step along the major
// axis, the minor coordinate moving by at most one per step and never backwards.
void ExpectSoundLine(const Points& drawn, int x1, int y1, int x2, int y2) {
    // Absolute extents between the two ends, which are both included. For (0, 0) to (9, 3), dx is
    // 9 and dy is 3.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // A tie, such as a 45-degree line, makes y the major axis. The pixel count is the same either
    // way.
    const bool xMajor = dx > dy;
    // One pixel per major step, ends included. The 10 by 4 line from (0, 0) to (9, 3) must
    // therefore have exactly 10 pixels.
    ASSERT_EQ(drawn.size(), size_t(std::max(dx, dy) + 1)) << x1 << "," << y1 << " to " << x2 << "," << y2;
    std::map<int, int> byMajor;
    // Keys the pixels by their major coordinate. Two pixels on the same major step collapse into
    // one entry, which the size check on the next line then catches.
    for (auto [x, y] : drawn) byMajor[xMajor ? x : y] = xMajor ? y : x;
    ASSERT_EQ(byMajor.size(), drawn.size()) << "one pixel per major step";
    EXPECT_EQ(byMajor.count(xMajor ? x1 : y1), 1u);
    EXPECT_EQ(byMajor.count(xMajor ? x2 : y2), 1u);
    EXPECT_EQ(byMajor[xMajor ? x1 : y1], xMajor ? y1 : x1) << "first end";
    EXPECT_EQ(byMajor[xMajor ? x2 : y2], xMajor ? y2 : x2) << "last end";
    // The map is ordered by ascending major coordinate, so the walk starts at the end with the
    // smaller major value, whichever end was given first.
    int previous = byMajor.begin()->second;
    // The product of the two deltas is the same in both branches. It is +1 when the minor
    // coordinate grows with the major one and -1 when it shrinks; a zero delta counts as +1. For
    // (48, 32) to (20, 40), the product -28 * 8 is negative, so y must fall as x rises.
    const int direction = (xMajor ? (x2 - x1) * (y2 - y1) : (y2 - y1) * (x2 - x1)) >= 0 ? 1 : -1;
    for (auto [major, minor] : byMajor) {
        // Adjacent major steps may differ by at most one in the minor coordinate, and a step
        // against the line's direction fails the next check.
        EXPECT_LE(std::abs(minor - previous), 1) << "at " << major;
        EXPECT_GE((minor - previous) * direction, 0) << "at " << major;
        previous = minor;
    }
}

}  // namespace

// (14, 2) is the last pixel of the width-5 line from x 10. (25, 13) is the far corner of the 6 by
// 4 outline at (20, 10). (48, 13) is the right edge of the 9 by 7 ellipse box at (40, 10), on its
// middle row.
TEST_F(EngineDraw, PixelsLinesAndOutlinesUseTheLineSlotFillsTheFillSlot) {
    Draw(GDI_PRIM_PIXEL, 3, 4, 1, 1);
    Draw(GDI_PRIM_LINE, 10, 2, 5, 1);
    Draw(GDI_PRIM_RECT, 20, 10, 6, 4);
    Draw(GDI_PRIM_ELLIPSE, 40, 10, 9, 7);
    EXPECT_EQ(Pixel(3, 4), kRedPixel);
    EXPECT_EQ(Pixel(14, 2), kRedPixel);
    EXPECT_EQ(Pixel(25, 13), kRedPixel);
    EXPECT_EQ(Pixel(48, 13), kRedPixel);
    // No blue pixel appears before any fill is drawn, so the outline primitives never take the
    // fill slot.
    EXPECT_TRUE(DrawnPoints(kBluePixel).empty());
    Draw(GDI_PRIM_FILL_RECT, 60, 40, 4, 4);
    Draw(GDI_PRIM_FILL_ELLIPSE, 70, 40, 9, 7);
    // (63, 43) is the last pixel of the 4 by 4 fill at (60, 40). (74, 43) is the centre of the 9
    // by 7 ellipse box at (70, 40).
    EXPECT_EQ(Pixel(63, 43), kBluePixel);
    EXPECT_EQ(Pixel(74, 43), kBluePixel);
    // The first word of a primitive loads palette register 0: with the line colour for a pixel,
    // and with the fill colour for a filled rectangle.
    EXPECT_EQ(WordsOf(Prim(GDI_PRIM_PIXEL, 1, 1, 1, 1))[0], EncodePaletteRegister(0, kRedPixel));
    EXPECT_EQ(WordsOf(Prim(GDI_PRIM_FILL_RECT, 1, 1, 1, 1))[0], EncodePaletteRegister(0, kBluePixel));
}

// In the third case, a negative width runs to the left and ends at the given x, so -3 from x 5
// covers x 3 to 5. In the fourth, a height of -4 from row 1 reaches row -2, which lies above the
// target.
TEST_F(EngineDraw, LineExamples) {
    struct Case {
        int x, y, w, h;
        Points pixels;
    };
    const Case cases[] = {
        {0, 0, 10, 4, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 3}}},
        {5, 5, 1, 1, {{5, 5}}},
        {5, 5, -3, 1, {{3, 5}, {4, 5}, {5, 5}}},
        {7, 1, 1, -4, {{7, -2 + 0}, {7, -1}, {7, 0}, {7, 1}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a black target, so only that case's line is counted.
        ClearTarget(Direct(0, 0, 0));
        Draw(GDI_PRIM_LINE, c.x, c.y, c.w, c.h);
        Points expected;
        for (auto pt : c.pixels)
            if (pt.second >= 0) expected.push_back(pt);
        // Row-major order, matching the order DrawnPoints returns.
        std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
        EXPECT_EQ(DrawnPoints(), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

// Endpoints every 7 degrees on a circle of radius 28 around (48, 32), so every octant and both
// axis directions get covered.
TEST_F(EngineDraw, LinesOfEverySlopeAreSound) {
    const int cx = 48, cy = 32;
    for (int a = 0; a < 360; a += 7) {
        const int x2 = cx + int(std::lround(28 * std::cos(a * M_PI / 180)));
        const int y2 = cy + int(std::lround(28 * std::sin(a * M_PI / 180)));
        ClearTarget(Direct(0, 0, 0));
        // Extents as the drawing context gives them: both ends included.
        const int w = x2 - cx >= 0 ? x2 - cx + 1 : x2 - cx - 1;
        // For x2 = 76, w is 29; for x2 = 20, w is -29. The sign carries the direction and the
        // magnitude counts both ends.
        const int h = y2 - cy >= 0 ? y2 - cy + 1 : y2 - cy - 1;
        Draw(GDI_PRIM_LINE, cx, cy, w, h);
        // The check takes the endpoints themselves, not the signed extents passed to Draw.
        ExpectSoundLine(DrawnPoints(), cx, cy, x2, y2);
    }
}

TEST_F(EngineDraw, LinesAreCutToTheClipArea) {
    // The clip covers x and y from 10 to 29. The diagonal from (0, 0) to (39, 39) keeps only those
    // 20 pixels, from (10, 10) to (29, 29).
    const GdiRect clip{10, 10, 20, 20};
    GdiGEPrimitive p = Prim(GDI_PRIM_LINE, 0, 0, 40, 40);
    p.clip = &clip;
    Draw(p);
    const Points drawn = DrawnPoints();
    ASSERT_EQ(drawn.size(), 20u);
    EXPECT_EQ(drawn.front(), std::make_pair(10, 10));
    EXPECT_EQ(drawn.back(), std::make_pair(29, 29));
    // A line far outside the target writes no transfer at all.
    const std::vector<uint32_t> words = WordsOf(Prim(GDI_PRIM_LINE, -30000, -30000, 3000, 2000));
    // A word is treated as a transfer when its start bit is set and its opcode lies in the range
    // OP_SOURCE to OP_MODE.
    for (uint32_t w : words) EXPECT_FALSE(StartOf(w) && OpcodeOf(w) >= OP_SOURCE && OpcodeOf(w) <= OP_MODE);
}

TEST_F(EngineDraw, RectangleOutlineAndFill) {
    Draw(GDI_PRIM_RECT, 10, 8, 20, 9);
    const Points outline = DrawnPoints();
    // The four corners belong to both a horizontal and a vertical edge. A 20 by 9 outline
    // therefore has 40 + 18 - 4 = 54 pixels.
    EXPECT_EQ(outline.size(), size_t(2 * 20 + 2 * 9 - 4));
    for (auto pt : Points{{10, 8}, {29, 8}, {10, 16}, {29, 16}}) EXPECT_EQ(Pixel(pt.first, pt.second), kRedPixel);
    // (11, 9) is just inside the outline, which must stay empty.
    EXPECT_NE(Pixel(11, 9), kRedPixel);
    Draw(GDI_PRIM_FILL_RECT, 40, 30, 7, 5);
    // A 7 by 5 fill gives 35 pixels. (46, 34) is its last pixel, and (47, 34) is one column past
    // it.
    EXPECT_EQ(DrawnPoints(kBluePixel).size(), 35u);
    EXPECT_EQ(Pixel(46, 34), kBluePixel);
    EXPECT_NE(Pixel(47, 34), kBluePixel);
    // Cut at the target's corner.
    Draw(GDI_PRIM_FILL_RECT, kW - 3, kH - 2, 20, 20);
    // Only the 3 columns by 2 rows inside the target's corner are written, adding 6 to the earlier
    // 35 blue pixels.
    EXPECT_EQ(DrawnPoints(kBluePixel).size(), 35u + 6u);
}

TEST_F(EngineDraw, AFilledRectangleOfWidthZeroWritesOnlyColourAndMode) {
    // The palette register, the mode word and EncodeWidthIn(1), with no size word and no transfer
    // after them.
    EXPECT_EQ(WordsOf(Prim(GDI_PRIM_FILL_RECT, 5, 5, 0, 4)),
              (std::vector<uint32_t>{EncodePaletteRegister(0, kBluePixel), 0x02407000, EncodeWidthIn(1)}));
    // A cut that leaves nothing writes a transfer of size 0.
    const std::vector<uint32_t> words = WordsOf(Prim(GDI_PRIM_FILL_RECT, 200, 5, 4, 4));
    // Of the six words, the one at index 4 gives a size of 0 by 0.
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[4], EncodeSize(0, 0));
}

TEST_F(EngineDraw, EllipsesTouchTheirBoxAndAreSymmetric) {
    // Box 21 x 11: radii 10 and 5 around (30, 15).
    Draw(GDI_PRIM_ELLIPSE, 20, 10, 21, 11);
    // The left, right, top and bottom extremes of the 21 by 11 box are all drawn.
    for (auto pt : Points{{20, 15}, {40, 15}, {30, 10}, {30, 20}}) EXPECT_EQ(Pixel(pt.first, pt.second), kRedPixel);
    const Points outline = DrawnPoints();
    const std::set<std::pair<int, int>> set(outline.begin(), outline.end());
    for (auto [x, y] : outline) {
        // The outline is mirrored about column 30 (x becomes 60 - x) and about row 15 (y becomes
        // 30 - y), and it stays within the box.
        EXPECT_TRUE(set.count({60 - x, y})) << x << "," << y;
        EXPECT_TRUE(set.count({x, 30 - y})) << x << "," << y;
        EXPECT_GE(x, 20);
        EXPECT_LE(x, 40);
        EXPECT_GE(y, 10);
        EXPECT_LE(y, 20);
    }
    // A tall one (ry > rx) and the filled form: the middle row spans the whole width.
    ClearTarget(Direct(0, 0, 0));
    // A box 13 wide and 41 tall at (50, 2). Its middle row is 2 + 20 = 22, its centre column is 50
    // + 6 = 56, and its bottom row is 42.
    Draw(GDI_PRIM_FILL_ELLIPSE, 50, 2, 13, 41);
    const Points fill = DrawnPoints(kBluePixel);
    int rowWidth = 0;
    for (auto [x, y] : fill)
        if (y == 22) ++rowWidth;
    EXPECT_EQ(rowWidth, 13);
    EXPECT_EQ(Pixel(56, 2), kBluePixel);
    EXPECT_EQ(Pixel(56, 42), kBluePixel);
    // The box corner lies outside the ellipse and stays empty.
    EXPECT_NE(Pixel(50, 2), kBluePixel);
    // Width 1 gives radius 0: nothing.
    ClearTarget(Direct(0, 0, 0));
    Draw(GDI_PRIM_ELLIPSE, 5, 5, 1, 9);
    // A height of 1 gives nothing as well, as this filled 9 by 1 box shows.
    Draw(GDI_PRIM_FILL_ELLIPSE, 5, 5, 9, 1);
    EXPECT_TRUE(DrawnPoints().empty());
    EXPECT_TRUE(DrawnPoints(kBluePixel).empty());
}

TEST_F(EngineDraw, SolidsGolden) {
    ClearTarget(Direct(2, 2, 2));
    const GdiColorRec colours[] = {getest::Rgb(15, 15, 0), getest::Rgb(0, 15, 15), getest::Rgb(15, 8, 0),
                                   getest::Rgb(8, 15, 8)};
    for (int i = 0; i < 16; ++i) {
        SetColor(kGdiGELineSlot, colours[i % 4]);
        const double a = i * M_PI / 8;
        const int x2 = 24 + int(std::lround(22 * std::cos(a))), y2 = 24 + int(std::lround(22 * std::sin(a)));
        // Signed extents with both ends included, as in LinesOfEverySlopeAreSound: x2 - 23 is dx +
        // 1, and x2 - 25 is dx - 1.
        Draw(GDI_PRIM_LINE, 24, 24, x2 - 24 >= 0 ? x2 - 23 : x2 - 25, y2 - 24 >= 0 ? y2 - 23 : y2 - 25);
    }
    SetColor(kGdiGEFillSlot, getest::Rgb(3, 6, 15));
    Draw(GDI_PRIM_FILL_RECT, 52, 4, 18, 12);
    SetColor(kGdiGELineSlot, getest::Rgb(15, 15, 15));
    Draw(GDI_PRIM_RECT, 50, 2, 22, 16);
    SetColor(kGdiGEFillSlot, getest::Rgb(15, 4, 8));
    Draw(GDI_PRIM_FILL_ELLIPSE, 74, 2, 19, 25);
    SetColor(kGdiGELineSlot, getest::Rgb(15, 15, 0));
    Draw(GDI_PRIM_ELLIPSE, 52, 30, 41, 31);
    // A half-attribute fill. The eight pixels that follow use the line slot, which the previous
    // step left yellow.
    SetColor(kGdiGEFillSlot, getest::Rgb(15, 15, 15, GDI_ATTR_HALF));
    Draw(GDI_PRIM_FILL_RECT, 4, 50, 40, 10);
    for (int i = 0; i < 8; ++i) Draw(GDI_PRIM_PIXEL, 6 + 4 * i, 48, 1, 1);
    ExpectGolden("ge_solids");
}

// ---- bitmaps -----------------------------------------------------------------------------

TEST_F(EngineDraw, BitmapsOfEveryDepthLandPixelForPixel) {
    const std::vector<GdiColorRec> pal = {getest::Rgb(0, 0, 0),   getest::Rgb(15, 0, 0), getest::Rgb(0, 15, 0),
                                          getest::Rgb(0, 0, 15),  getest::Rgb(15, 15, 0), getest::Rgb(0, 15, 15),
                                          getest::Rgb(15, 0, 15), getest::Rgb(15, 15, 15)};
    std::vector<GdiColorRec> pal256(256);
    // Entry i has red i & 15 and green i >> 4, so all 256 entries differ and a wrong index shows
    // up as a wrong colour.
    for (int i = 0; i < 256; ++i) pal256[size_t(i)] = getest::Rgb(uint8_t(i & 15), uint8_t(i >> 4), 5);
    struct Case {
        uint16_t bpp;
        int16_t w, h;
    };
    // Odd widths keep the packed lines running across byte boundaries.
    const Case cases[] = {{1, 13, 7}, {2, 9, 5}, {4, 7, 6}, {8, 11, 4}, {16, 10, 5}};
    int x0 = 2;
    for (const Case& c : cases) {
        // The index range per depth: 1, 3, 15 or 255. The shift is capped at 8, so 16 bpp needs
        // its own full mask.
        const uint32_t mask = c.bpp == 16 ? 0xFFFF : (1u << std::min<uint16_t>(c.bpp, 8)) - 1;
        auto value = [&](int x, int y) -> uint32_t {
            // At 16 bpp the value is the pixel word itself; at lower depths it is an index that
            // varies along both axes.
            return c.bpp == 16 ? uint32_t(Direct(uint8_t(x), uint8_t(y), uint8_t(x + y)))
                               : uint32_t(x * 3 + y * 5) & mask;
        };
        std::vector<GdiColorRec> colours;
        if (c.bpp < 16) {
            // One colour per index. Depths 1 to 4 cycle through the 8 colours of pal, and 8 bpp
            // takes pal256.
            const size_t n = size_t(1) << c.bpp;
            for (size_t i = 0; i < n; ++i) colours.push_back(c.bpp == 8 ? pal256[i] : pal[i % pal.size()]);
        }
        GDI_HANDLE bmp = MakeBitmap(c.w, c.h, c.bpp, value, colours);
        Draw(BitmapPrim(bmp, x0, 3));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint32_t v = value(x, y);
                const uint16_t expected =
                    c.bpp == 16 ? uint16_t(v) : GdiColorToWord(colours[v]) | 0x8000;
                ASSERT_EQ(Pixel(x0 + x, 3 + y), expected) << c.bpp << " bpp at " << x << "," << y;
            }
        // Two empty columns between bitmaps. The five cases end at x 62.
        x0 += c.w + 2;
        GdiResRelease(bmp);
    }
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineDraw, ScaledBitmapsRepeatEachSourcePixel) {
    const std::vector<GdiColorRec> two = {getest::Rgb(0, 0, 0), getest::Rgb(15, 15, 15)};
    struct Case {
        uint16_t bpp;
        uint16_t flags;
        int sx, sy;
    };
    // sx and sy are the expected factors. Here GDI_GE_FOURFOLD alone scales only the height, by 4.
    const Case cases[] = {
        {1, GDI_GE_DOUBLE_WIDTH, 2, 1},
        {1, GDI_GE_DOUBLE_HEIGHT, 1, 2},
        {1, GDI_GE_DOUBLE_WIDTH | GDI_GE_FOURFOLD, 2, 4},
        {16, GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT, 2, 2},
        {16, GDI_GE_FOURFOLD, 1, 4},
        {8, GDI_GE_DOUBLE_WIDTH | GDI_GE_FOURFOLD, 2, 4},
    };
    for (const Case& c : cases) {
        ClearTarget(Direct(0, 0, 0));
        auto value = [&](int x, int y) -> uint32_t {
            if (c.bpp == 16) return Direct(uint8_t(x), uint8_t(y), 9);
            // A checkerboard, so each repeated source pixel differs from its neighbours.
            return uint32_t((x + y) % 2);
        };
        std::vector<GdiColorRec> colours = two;
        // An 8-bit bitmap needs all 256 entries. Only indices 0 and 1 are used; the rest take a
        // filler colour.
        if (c.bpp == 8) colours.resize(256, getest::Rgb(1, 2, 3));
        GDI_HANDLE bmp = MakeBitmap(7, 5, c.bpp, value, c.bpp == 16 ? std::vector<GdiColorRec>{} : colours);
        Draw(BitmapPrim(bmp, 5, 3, c.flags));
        for (int y = 0; y < 5 * c.sy; ++y)
            for (int x = 0; x < 7 * c.sx; ++x) {
                // Each target pixel maps back to source pixel (x / sx, y / sy).
                const uint32_t v = value(x / c.sx, y / c.sy);
                const uint16_t expected = c.bpp == 16 ? uint16_t(v) : uint16_t(GdiColorToWord(colours[v]) | 0x8000);
                ASSERT_EQ(Pixel(5 + x, 3 + y), expected) << "flags " << c.flags << " at " << x << "," << y;
            }
        // The first column past the scaled width and the first row past the scaled height stay
        // black.
        EXPECT_EQ(Pixel(5 + 7 * c.sx, 3), Direct(0, 0, 0)) << "nothing right of it";
        EXPECT_EQ(Pixel(5, 3 + 5 * c.sy), Direct(0, 0, 0)) << "nothing below it";
        GdiResRelease(bmp);
    }
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineDraw, TransparencySkipsTransparentSourcePixelsUpToTheLastColumn) {
    // A 1-bit bitmap whose colour 0 is transparent, drawn over a filled field, clipped so that
    // the visible part is as wide as the transfer (the last column goes in a transfer of its own).
    ClearTarget(Direct(0, 8, 0));
    // Colour 0 is transparent, so with GDI_GE_TRANSPARENT the green field shows through wherever
    // the bitmap holds 0.
    const std::vector<GdiColorRec> colours = {getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT), getest::Rgb(15, 15, 0)};
    GDI_HANDLE bmp = MakeBitmap(9, 6, 1, [](int x, int y) { return uint32_t((x + y) % 3 == 0); }, colours);
    const GdiRect clip{0, 5, kW, 3};
    // The same bitmap is drawn twice: unclipped at x 10, then clipped at x 30 to rows 5 to 7.
    for (const GdiRect* c : {static_cast<const GdiRect*>(nullptr), &clip}) {
        Draw(BitmapPrim(bmp, c ? 30 : 10, 4, GDI_GE_TRANSPARENT, c));
        const int x0 = c ? 30 : 10;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                // The bitmap starts at row 4, so the clip shows its rows 1 to 3.
                const bool visible = !c || (4 + y >= 5 && 4 + y < 8);
                const uint16_t expected =
                    visible && (x + y) % 3 == 0 ? Direct(15, 15, 0) : Direct(0, 8, 0);
                ASSERT_EQ(Pixel(x0 + x, 4 + y), expected) << (c ? "clipped " : "") << x << "," << y;
            }
    }
    const std::vector<uint32_t> words = WordsOf(BitmapPrim(bmp, 30, 4, GDI_GE_TRANSPARENT, &clip));
    // Counts the clip size words, and the words with the start bit that are not clip words. Two of
    // each means two clip settings and two transfers.
    int clipSizes = 0, starts = 0;
    for (uint32_t w : words) {
        clipSizes += OpcodeOf(w) == OP_CLIP_SIZE;
        starts += StartOf(w) && OpcodeOf(w) != OP_CLIP_ADDRESS && OpcodeOf(w) != OP_CLIP_SIZE;
    }
    EXPECT_EQ(clipSizes, 2) << "the last column is clipped apart";
    EXPECT_EQ(starts, 2);
    GdiResRelease(bmp);
}

TEST_F(EngineDraw, ClippedBitmapsWriteOnlyInsideTheClipArea) {
    const std::vector<GdiColorRec> pal = {getest::Rgb(15, 0, 0), getest::Rgb(0, 15, 0), getest::Rgb(0, 0, 15),
                                          getest::Rgb(15, 15, 0)};
    // The values here are taken modulo 4, so only entries 0 to 3 are used. They match pal, which
    // lets the check index pal for both indexed depths.
    std::vector<GdiColorRec> pal256(256, getest::Rgb(7, 7, 7));
    for (int i = 0; i < 4; ++i) pal256[size_t(i)] = pal[size_t(i)];
    for (uint16_t bpp : {uint16_t(2), uint16_t(8), uint16_t(16)}) {
        for (uint16_t flags : {uint16_t(0), uint16_t(GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT),
                               uint16_t(GDI_GE_DOUBLE_WIDTH | GDI_GE_FOURFOLD)}) {
            ClearTarget(Direct(0, 0, 0));
            auto value = [&](int x, int y) -> uint32_t {
                return bpp == 16 ? uint32_t(Direct(uint8_t(x), 3, uint8_t(y))) : uint32_t(x + 2 * y) % 4;
            };
            GDI_HANDLE bmp = MakeBitmap(15, 9, bpp, value, bpp == 2 ? pal : bpp == 8 ? pal256 : std::vector<GdiColorRec>{});
            // Odd offsets into the scaled picture on both axes.
            const GdiRect clip{13, 7, 17, 13};
            // The clip covers x 13 to 29 and y 7 to 19. Seen from the bitmap at (10, 2), that is
            // an offset of 3 columns and 5 rows into the scaled picture.
            Draw(BitmapPrim(bmp, 10, 2, flags, &clip));
            const int sx = (flags & GDI_GE_DOUBLE_WIDTH) ? 2 : 1;
            // GDI_GE_FOURFOLD takes precedence over GDI_GE_DOUBLE_HEIGHT, matching the cases of
            // ScaledBitmapsRepeatEachSourcePixel.
            const int sy = (flags & GDI_GE_FOURFOLD) ? 4 : (flags & GDI_GE_DOUBLE_HEIGHT) ? 2 : 1;
            // Every target pixel is checked, so a stray write anywhere outside the clip fails.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool inClip = x >= 13 && x < 30 && y >= 7 && y < 20;
                    const bool inBitmap = x >= 10 && x < 10 + 15 * sx && y >= 2 && y < 2 + 9 * sy;
                    uint16_t expected = Direct(0, 0, 0);
                    if (inClip && inBitmap) {
                        const uint32_t v = value((x - 10) / sx, (y - 2) / sy);
                        expected = bpp == 16 ? uint16_t(v) : uint16_t(GdiColorToWord(pal[v]) | 0x8000);
                    }
                    ASSERT_EQ(Pixel(x, y), expected) << bpp << " bpp flags " << flags << " at " << x << "," << y;
                }
            GdiResRelease(bmp);
        }
    }
    EXPECT_TRUE(rec.errors.empty());
}

TEST_F(EngineDraw, TallPackedBitmapsWithWidthIn13GoThroughTheWorkBlockInStrips) {
    const std::vector<GdiColorRec> two = {getest::Rgb(0, 0, 4), getest::Rgb(15, 8, 0)};
    auto value = [](int x, int y) { return uint32_t((x * 7 + y * 3) % 5 == 0); };
    GDI_HANDLE bmp = MakeBitmap(13, 200, 1, value, two);
    // At fourfold height the 200 rows cover target rows -700 to 99. Only the last 100 target rows'
    // worth of source reaches the target.
    const std::vector<uint32_t> words = WordsOf(BitmapPrim(bmp, 3, -700, GDI_GE_FOURFOLD));
    // 157 lines a strip: two strips, of which only the second (rows -72 on) reaches the target
    // and is converted into the work block (1-bit to direct colour, clipped to the work block).
    int conversions = 0;
    // Counts the exact word the test treats as a work-block conversion. One occurrence means only
    // the visible strip was converted.
    for (uint32_t w : words) conversions += w == (0x00207000u | 3u << 27);
    EXPECT_EQ(conversions, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 13; ++x) {
            // Target row 0 shows source row 175. From target row 100 on, the source row reaches
            // 200 and the target stays black.
            const int sourceRow = (y + 700) / 4;
            const uint16_t expected = sourceRow < 200 ? uint16_t(GdiColorToWord(two[value(x, sourceRow)]) | 0x8000)
                                                      : Direct(0, 0, 0);
            ASSERT_EQ(Pixel(3 + x, y), expected) << x << "," << y;
        }
    // Drawn whole at the top: both strips, lines 0-156 and 157-199.
    ClearTarget(Direct(0, 0, 0));
    // Doubled in height, the bitmap is taller than the target. Only rows up to kH are checked, but
    // both strips fall within them.
    Draw(BitmapPrim(bmp, 40, 0, GDI_GE_DOUBLE_HEIGHT | GDI_GE_DOUBLE_WIDTH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 26; ++x)
            ASSERT_EQ(Pixel(40 + x, y), uint16_t(GdiColorToWord(two[value(x / 2, y / 2)]) | 0x8000)) << x << "," << y;
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(bmp);
}

TEST_F(EngineDraw, BitmapsGolden) {
    ClearTarget(Direct(1, 3, 2));
    const std::vector<GdiColorRec> four = {getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT), getest::Rgb(15, 4, 0),
                                           getest::Rgb(15, 15, 0), getest::Rgb(4, 8, 15)};
    GDI_HANDLE ring = MakeBitmap(16, 16, 2, [](int x, int y) {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        // Rings by squared distance from (8, 8): index 3 inside 4 pixels, then 2, then 1, and 0
        // (transparent) outside 8.
        return uint32_t(d < 16 ? 3 : d < 36 ? 2 : d < 64 ? 1 : 0);
    }, four);
    GDI_HANDLE image = MakeBitmap(16, 16, 16, [](int x, int y) {
        return uint32_t(Direct(uint8_t(x), uint8_t(y), uint8_t((x + y) / 2)));
    });
    // The first copy is drawn without GDI_GE_TRANSPARENT, so the golden picture holds the ring
    // both with and without the flag.
    Draw(BitmapPrim(ring, 2, 2));
    Draw(BitmapPrim(ring, 20, 2, GDI_GE_TRANSPARENT));
    Draw(BitmapPrim(ring, 38, 2, GDI_GE_TRANSPARENT | GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT));
    Draw(BitmapPrim(image, 72, 2));
    Draw(BitmapPrim(image, 72, 20, GDI_GE_FOURFOLD));
    const GdiRect clip{4, 40, 30, 20};
    Draw(BitmapPrim(image, 0, 36, GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT, &clip));
    Draw(BitmapPrim(ring, 26, 44, GDI_GE_TRANSPARENT | GDI_GE_FOURFOLD, &clip));
    ExpectGolden("ge_bitmaps");
    GdiResRelease(ring);
    GdiResRelease(image);
}

TEST_F(EngineDraw, AMissingOrBrokenResourceIsRefused) {
    GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, 0, 0, 1, 1);
    // A bitmap primitive with no resource handle.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, Draw(p));
    GdiGEFlush();
    p = Prim(GDI_PRIM_PIXEL, 0, 0, 1, 1);
    // A primitive with no target.
    p.target = 0;
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, Draw(p));
    // A primitive type outside the known range.
    p = Prim(99, 0, 0, 1, 1);
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, Draw(p));
    p = Prim(GDI_PRIM_PIXEL, 0, 0, 1, 1);
    // A 4 bpp bitmap is not accepted as a drawing target.
    p.target = GdiBmpCreate(4, 4, 4);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_BITMAP, Draw(p));
    // A palette handle given as a target is refused as an invalid handle.
    p.target = colors;
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, Draw(p));
    // A bitmap whose header promises more pixels than its block holds draws nothing.
    GDI_HANDLE bmp = GdiBmpCreate(4, 4, 16);
    uint8_t* res = GdiResLock(bmp);
    GdiBitmapInfo info;
    std::memcpy(&info, res + kGdiResHeader, sizeof info);
    // Enlarges the header in place so that it claims far more pixels than the 4 by 4 block holds.
    info.width = 2000;
    info.height = 900;
    std::memcpy(res + kGdiResHeader, &info, sizeof info);
    GdiResUnlock(bmp);
    GdiGEFlush();
    ClearTarget(Direct(0, 0, 0));
    Draw(BitmapPrim(bmp, 0, 0));
    // Every pixel is still black and no error is recorded, so this bitmap is skipped silently
    // rather than refused with a panic.
    EXPECT_TRUE(DrawnPoints(Direct(0, 0, 0)).size() == size_t(kW) * kH);
    EXPECT_TRUE(rec.errors.empty());
}

// ---- RGB565 and 8-bit targets ------------------------------------------------------------

class EngineRgb565 : public EngineRig {
protected:
    EngineRgb565() : EngineRig(GDI_BMP_FORMAT_RGB565) {}
};

TEST_F(EngineRgb565, FillsWriteTheRgb565ValueExactly) {
    struct Case {
        GdiColorRec colour;
        uint32_t mode;
    };
    // Red 8 and above gives 16 or more in bits 11-15, so bit 15 is set: transfer mode 1. Below,
    // red 0, 3, 4, 6 give 0, 6, 8, 12: bits 13-14 are 0, 1, 2, 3 and come from the attribute
    // field of transfer mode 0.
    // Mode 1 ignores the attribute field, which still holds bits 13-14.
    const Case cases[] = {{getest::Rgb(15, 15, 15), 0x02407000 | 3 << 16},
                          {getest::Rgb(8, 0, 0), 0x02407000},
                          {getest::Rgb(0, 15, 9), 0x02207000 | 0 << 16},
                          {getest::Rgb(3, 2, 1), 0x02207000 | 1 << 16},
                          {getest::Rgb(4, 8, 15), 0x02207000 | 2 << 16},
                          {getest::Rgb(6, 1, 1), 0x02207000 | 3 << 16}};
    for (const Case& c : cases) {
        SetColor(kGdiGEFillSlot, c.colour);
        const uint32_t r = c.colour.red, g = c.colour.green, b = c.colour.blue;
        // Widens 4-bit channels to 5, 6 and 5 bits. Red 15 gives 31 and green 15 gives 63. Rgb(3,
        // 2, 1) gives 6, 8 and 2, which is 0x3102, so bits 13 and 14 hold 1.
        const uint16_t v = uint16_t((r * 2 + r / 8) << 11 | (g * 4 + g / 4) << 5 | (b * 2 + b / 8));
        const std::vector<uint32_t> words = WordsOf(Prim(GDI_PRIM_FILL_RECT, 4, 4, 3, 2));
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words[0], EncodePaletteRegister(0, v));
        EXPECT_EQ(words[1], c.mode) << std::hex << v;
        // (6, 5) is the last pixel of the 3 by 2 fill at (4, 4).
        EXPECT_EQ(Pixel(6, 5), v) << std::hex << v;
    }
}

TEST_F(EngineRgb565, SolidsAndBitmapsGolden) {
    ClearTarget(0);
    for (int i = 0; i < 8; ++i) {
        SetColor(kGdiGEFillSlot, getest::Rgb(uint8_t(i * 2), uint8_t(15 - i * 2), uint8_t(i)));
        Draw(GDI_PRIM_FILL_RECT, 2 + 11 * i, 2, 10, 20);
    }
    SetColor(kGdiGELineSlot, getest::Rgb(15, 15, 15));
    Draw(GDI_PRIM_LINE, 2, 30, 90, 30);
    Draw(GDI_PRIM_ELLIPSE, 10, 26, 31, 35);
    SetColor(kGdiGEFillSlot, getest::Rgb(12, 3, 3));
    Draw(GDI_PRIM_FILL_ELLIPSE, 50, 34, 41, 27);
    GDI_HANDLE bmp = GdiBmpCreate(8, 8, 1);
    // The 1-bit pixel rows start right after the resource header and the bitmap header.
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    const uint8_t glyph[8] = {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00};
    std::memcpy(px, glyph, 8);
    GdiResUnlock(bmp);
    GdiBitmapInfo info;
    GdiBmpGetInfo(bmp, &info);
    const GdiColorRec c0 = getest::Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT), c1 = getest::Rgb(15, 15, 0);
    // Colour 0 is transparent and colour 1 is yellow.
    GdiColorSetEntry(info.palette, 0, &c0);
    GdiColorSetEntry(info.palette, 1, &c1);
    GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, 60, 40, 8, 8);
    p.resource = bmp;
    p.colorTable = info.palette;
    p.flags = GDI_GE_DOUBLE_WIDTH | GDI_GE_DOUBLE_HEIGHT;
    Draw(p);
    ExpectGolden("ge_rgb565");
    GdiResRelease(bmp);
}

class EngineIndex8 : public EngineRig {
protected:
    EngineIndex8() : EngineRig(GDI_BMP_FORMAT_INDEX8) {}
    void SetUp() override {
        EngineRig::SetUp();
        // The 8-bit path needs the colour lookup: a palette of 64 colours, 2 bits per channel.
        lookup = GdiColorCreatePalette(GDI_PAL_COLORS, 64);
        for (uint8_t i = 0; i < 64; ++i) {
            // Bits 4 and 5 of i give red, bits 2 and 3 green, and bits 0 and 1 blue, each level
            // times 5, so each channel takes 0, 5, 10 or 15.
            const GdiColorRec c = getest::Rgb(uint8_t((i >> 4) * 5), uint8_t(((i >> 2) & 3) * 5), uint8_t((i & 3) * 5));
            GdiColorSetEntry(lookup, i, &c);
        }
        GdiColorBuildLookup(lookup, 2, 2, 2);
    }
    void TearDown() override {
        // Runs before the rig's own teardown, passing zeros where SetUp passed the palette and the
        // bit counts.
        GdiColorBuildLookup(0, 0, 0, 0);
        EngineRig::TearDown();
    }
    GDI_HANDLE lookup = 0;
};

TEST_F(EngineIndex8, FillsAndBitmapsWriteIndices) {
    ClearTarget(0);
    SetColor(kGdiGEFillSlot, getest::Rgb(15, 0, 15));   // nearest: red 3, green 0, blue 3
    Draw(GDI_PRIM_FILL_RECT, 3, 3, 5, 4);
    // The index is red << 4 | green << 2 | blue: 3 << 4 | 3 = 0x33. (7, 6) is the fill's last
    // pixel, and (8, 6) is just past it.
    EXPECT_EQ(Pixel(7, 6), 0x33);
    EXPECT_EQ(Pixel(8, 6), 0);
    // A 1-bit bitmap: the whole rectangle visible on an even step goes in one transfer, a clipped
    // one through the work block row by row.
    GDI_HANDLE bmp = GdiBmpCreate(9, 5, 1);
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    std::memset(px, 0xAA, GdiBmpPixelBytes(9, 5, 1));   // alternating bits along the stream
    GdiResUnlock(bmp);
    GdiBitmapInfo info;
    GdiBmpGetInfo(bmp, &info);
    const GdiColorRec c0 = getest::Rgb(0, 0, 0), c1 = getest::Rgb(0, 15, 0);
    GdiColorSetEntry(info.palette, 0, &c0);
    GdiColorSetEntry(info.palette, 1, &c1);
    const GdiRect clip{12, 21, 4, 3};
    for (const GdiRect* c : {static_cast<const GdiRect*>(nullptr), &clip}) {
        GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, 10, 20, 9, 5);
        p.resource = bmp;
        p.colorTable = info.palette;
        p.clip = c;
        p.flags = GDI_GE_DOUBLE_WIDTH;   // cut away on 8-bit targets
        // 0xEE marks pixels the bitmap must leave alone.
        ClearTarget(0xEE);
        Draw(p);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 11; ++x) {
                // x runs to 10, which checks that the doubled width is not applied on this target.
                // The clip covers x 12 to 15 and y 21 to 23.
                const bool visible = x < 9 && (!c || (10 + x >= 12 && 10 + x < 16 && 20 + y >= 21 && 20 + y < 24));
                // Rows are indexed as y * 9 + x in the bit stream, so they follow one another with
                // no padding to a byte.
                const size_t bit = size_t(y) * 9 + size_t(x);
                // In 0xAA the first bit of each pair is 1, so even positions take colour 1, green
                // 15. That maps to green level 3, index 3 << 2 = 0x0C.
                const uint16_t expected = visible ? ((bit % 2 == 0) ? 0x0C : 0x00) : 0xEE;
                ASSERT_EQ(Pixel(10 + x, 20 + y), expected) << (c ? "clipped " : "") << x << "," << y;
            }
    }
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(bmp);
}
