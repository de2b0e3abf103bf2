// Sizes and coordinates that reach a primitive are bounded before the engine uses them: a slanted
// glyph at the clip edge is clipped, transfers taller than the accelerator's registers are split,
// a text grid never writes 16-bit cells into an 8-bit target, a four-fold double-height cell
// never writes past the work block.
#include "GdiGETestRig.h"

using namespace ga;

namespace {

// A taller target: 100 x 1023, the largest height a bitmap may have.
class EngineTall : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        tall = GdiBmpCreate(100, 1023, 16);
        ASSERT_NE(tall, 0);
        uint8_t* p = GdiResLock(tall) + kGdiResHeader + kGdiBitmapHeader;
        std::memset(p, 0, 100 * 1023 * 2);
        GdiResUnlock(tall);
    }
    uint16_t TallPixel(int x, int y) {
        GdiGEFlush();
        const uint8_t* p = GdiResLock(tall) + kGdiResHeader + kGdiBitmapHeader + 2 * (size_t(y) * 100 + size_t(x));
        const uint16_t v = uint16_t(p[0] | p[1] << 8);
        GdiResUnlock(tall);
        return v;
    }
    GDI_HANDLE tall = 0;
};

}  // namespace

TEST_F(EngineRig, ASlantedGlyphAtTheClipEdgeIsClipped) {
    // 1-bit fixed font 6 x 7, all pixels set: the slant moves it 3 to the right.
    GDI_HANDLE font = GdiFontCreate('A', 1, 6, 7, 1);
    const uint8_t bits[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    GdiFontSetGlyph(font, 'A', bits);
    const GdiColorRec white = getest::Rgb(15, 15, 15);
    SetColor(0, white);
    SetColor(1, white);
    ClearTarget(Direct(0, 0, 0));
    const GdiRect clip{0, 0, 20, kH};
    GdiGEPrimitive p = Prim(GDI_PRIM_TEXT, 14, 10, 0, 0);
    p.resource = font;
    p.text = "A";
    p.flags = GDI_GE_SLANT;
    p.clip = &clip;
    Draw(p);
    EXPECT_EQ(Pixel(17, 10), Direct(15, 15, 15));
    EXPECT_EQ(Pixel(19, 16), Direct(15, 15, 15));
    for (int x = 20; x < 23; ++x)
        for (int y = 10; y < 17; ++y) EXPECT_EQ(Pixel(x, y), Direct(0, 0, 0)) << x << "," << y;
    GdiResRelease(font);
}

TEST_F(EngineTall, ARowCountBeyondTheRegisterIsSplit) {
    // A 16-bit bitmap 10 x 600 at double height: 1,023 visible rows round up to 1,024.
    GDI_HANDLE bmp = GdiBmpCreate(10, 600, 16);
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint16_t v = Direct(uint8_t(x), uint8_t(y % 16), uint8_t(y / 16 % 16));
            px[2 * (y * 10 + x)] = uint8_t(v);
            px[2 * (y * 10 + x) + 1] = uint8_t(v >> 8);
        }
    GdiResUnlock(bmp);
    GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, 5, 0, 10, 600);
    p.target = tall;
    p.resource = bmp;
    p.flags = GDI_GE_DOUBLE_HEIGHT;
    Draw(p);
    for (int y : {0, 1, 511, 1019, 1020, 1021, 1022})
        for (int x : {0, 9})
            EXPECT_EQ(TallPixel(5 + x, y), Direct(uint8_t(x), uint8_t(y / 2 % 16), uint8_t(y / 2 / 16 % 16)))
                << x << "," << y;
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(bmp);
}

TEST_F(EngineTall, APackedBitmapTallerThanTheRegisterGoesThroughStrips) {
    // 1-bit, 16 x 300, four-fold: 1,200 rows.
    GDI_HANDLE bmp = GdiBmpCreate(16, 300, 1);
    uint8_t* px = GdiResLock(bmp) + kGdiResHeader + kGdiBitmapHeader;
    for (int y = 0; y < 300; ++y) {
        px[2 * y] = uint8_t(y);
        px[2 * y + 1] = 0x81;
    }
    GdiResUnlock(bmp);
    GdiBitmapInfo info;
    GdiBmpGetInfo(bmp, &info);
    const GdiColorRec off = getest::Rgb(0, 0, 8), on = getest::Rgb(15, 8, 0);
    GdiColorSetEntry(info.palette, 0, &off);
    GdiColorSetEntry(info.palette, 1, &on);
    GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, 20, 0, 16, 300);
    p.target = tall;
    p.resource = bmp;
    p.colorTable = info.palette;
    p.flags = GDI_GE_FOURFOLD;
    Draw(p);
    for (int y : {0, 3, 4, 500, 1019, 1022})
        for (int x : {0, 7, 8, 15}) {
            const int row = y / 4;
            const bool set = x < 8 ? (row >> (7 - x)) & 1 : (0x81 >> (15 - x)) & 1;
            EXPECT_EQ(TallPixel(20 + x, y), uint16_t(GdiColorToWord(set ? on : off) | 0x8000)) << x << "," << y;
        }
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(bmp);
}

TEST_F(EngineRig, ATextGridNeverWritesSixteenBitCellsIntoAnEightBitTarget) {
    GDI_HANDLE font = GdiFontCreate('A', 1, 8, 8, 1);
    const uint8_t bits[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    GdiFontSetGlyph(font, 'A', bits);
    std::vector<GdiTextCell> cells(4, GdiTextCell{'A', 0, 0x00A00000});
    GDI_HANDLE style = GdiTtxCreate(1, 4, 8, 8, cells.data());
    GdiTtxSetFont(style, font, 0);
    GDI_HANDLE small = GdiBmpCreate(32, 8, 8);
    uint8_t* px = GdiResLock(small) + kGdiResHeader + kGdiBitmapHeader;
    std::memset(px, 0x5A, 32 * 8);
    GdiGEPrimitive p = Prim(GDI_PRIM_TEXT_GRID, 0, 0, 0, 0);
    p.target = small;
    p.resource = style;
    p.colorTable = 0;
    Draw(p);
    GdiGEFlush();
    for (int i = 0; i < 32 * 8; ++i) ASSERT_EQ(px[i], 0x5A) << i;
    GdiResUnlock(small);
    EXPECT_EQ(GdiMemCheck(), 1);
    GdiResRelease(style);
    GdiResRelease(font);
}

TEST_F(EngineRig, AFourfoldDoubleHeightCellTooLargeForTheWorkBlockStaysInIt) {
    // 64 x 40 glyph: doubled it would need 64 x 80 bytes, more than the 4,096 of the work block.
    GDI_HANDLE font = GdiFontCreate('A', 1, 64, 40, 1);
    std::vector<uint8_t> bits(64 * 40 / 8, 0xF0);
    GdiFontSetGlyph(font, 'A', bits.data());
    std::vector<GdiTextCell> cells(1, GdiTextCell{'A', 0, 0x00A00000 | GDI_CELL_DOUBLE_HEIGHT});
    GDI_HANDLE style = GdiTtxCreate(1, 1, 64, 40, cells.data());
    GdiTtxSetFont(style, font, 0);
    GdiGEPrimitive p = Prim(GDI_PRIM_TEXT_GRID, 0, 0, 0, 0);
    p.resource = style;
    p.colorTable = 0;
    p.flags = GDI_GE_FOURFOLD;
    ClearTarget(0x7FFF);
    Draw(p);
    GdiGEFlush();
    EXPECT_EQ(GdiMemCheck(), 1) << "nothing was written past the work block";
    // Glyph pixels in colour B (0), the rest in colour A (5): drawn four-fold without the
    // double height.
    for (int y : {0, 159 - 96})
        for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, y), x < 4 ? 0 : 5 * 32 + 5) << x << "," << y;
    EXPECT_TRUE(rec.errors.empty());
    GdiResRelease(style);
    GdiResRelease(font);
}
