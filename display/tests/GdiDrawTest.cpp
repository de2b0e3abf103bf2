// End-to-end pictures: every primitive kind drawn through a drawing context on a window, the
// engine's instruction words, the accelerator, the refresh unit and the 24-bit display, compared
// pixel for pixel with reviewed references in golden/ (ANVIRA_UPDATE_GOLDEN=1 renews them), and
// probed at coordinates computed from the drawing formulas.
#include "GdiDrawRig.h"
#include "gdi/GdiFontText.h"

namespace {

using drawrig::Rgb;
using drawrig::Shown;

// The window drawn into lies at (8, 6) in the root; an upper sibling covers its lower right
// corner, so every picture also shows the drawable region at work.
constexpr int16_t kX = 8, kY = 6, kWW = 144, kWH = 108;

const GdiColorRec kInk = Rgb(15, 15, 15), kPaper = Rgb(1, 2, 5), kCover = Rgb(6, 6, 6);

class DrawTest : public DrawRig {
protected:
    void SetUp() override
    {
        DrawRig::SetUp();
        wnd = Window(kX, kY, kWW, kWH, root);
        cover = Window(120, 90, 40, 30, root);
        Fill(cover, kCover);
        Fill(wnd, kPaper);
        ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, wnd));
        font = GdiResLoad(GdiBuiltinFont(2), 0);
        ASSERT_NE(0, font);
    }
    void TearDown() override
    {
        if (ctx.window)
            GdiCtxCloseWindow(&ctx);
        GdiResRelease(font);
        DrawRig::TearDown();
    }
    void Color(uint8_t slot, const GdiColorRec& c) { GdiCtxSetColor(&ctx, slot, &c); }
    // The display at a point of the window.
    static int32_t At(int x, int y) { return Display(kX + x, kY + y); }
    void Finish(const std::string& golden)
    {
        GdiCtxCloseWindow(&ctx);
        ExpectGolden(golden);
    }

    // The glyph of a built-in font: width, height and whether (col, row) is set.
    struct Glyph {
        int width = 0, height = 0;
        const uint8_t* bits = nullptr;
        bool Set(int col, int row) const
        {
            const int n = row * width + col;
            return (bits[n / 8] >> (7 - n % 8)) & 1;
        }
    };
    static Glyph GlyphOf(const GdiResDescriptor* d, uint16_t ch)
    {
        const auto* s = static_cast<const GdiFontSource*>(d->data);
        const GdiFontGlyph& g = s->glyphs[ch - s->first];
        return Glyph{g.width, s->height, g.bits};
    }

    GDI_HANDLE wnd = 0, cover = 0, font = 0;
    GdiCtx ctx{};
};

TEST_F(DrawTest, Shapes)
{
    // Pixels, lines and outlines draw in slot 1, fills in slot 0.
    Color(1, kInk);
    GdiCtxDrawPixel(&ctx, 2, 2);
    GdiCtxDrawLine(&ctx, 10, 4, 19, 7);          // extents 10 and 4
    GdiCtxDrawLine(&ctx, 30, 20, 4, 12);         // backwards and up
    Color(0, Rgb(15, 8, 0));
    Color(1, Rgb(15, 8, 0));
    GdiCtxDrawRect(&ctx, 30, 4, 20, 12);
    GdiCtxFillRect(&ctx, 56, 4, -6, 12);         // x 51 to 56
    Color(0, Rgb(0, 12, 4));
    Color(1, Rgb(0, 12, 4));
    GdiCtxDrawEllipse(&ctx, 62, 4, 30, 20);      // drawn as 29 × 19
    GdiCtxFillEllipse(&ctx, 96, 4, 21, 21);
    Color(0, Rgb(12, 0, 12));
    GdiCtxFillRect(&ctx, 100, 70, 60, 50);       // under the cover and beyond the window
    GdiCtxFillEllipse(&ctx, 10, 40, 40, 30);
    Color(1, Rgb(15, 15, 0));
    GdiCtxDrawRect(&ctx, 0, 0, kWW, kWH);        // the window's edge
    Finish("draw_shapes");

    // The line's pixels by the stepping rule.
    const std::pair<int, int> line[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 3}};
    for (auto [dx, dy] : line)
        EXPECT_EQ(Shown(kInk), At(10 + dx, 4 + dy)) << dx << "," << dy;
    EXPECT_EQ(Shown(kPaper), At(11, 5));
    EXPECT_EQ(Shown(kInk), At(2, 2));
    // Mirrored fill: x 51 to 56.
    EXPECT_EQ(Shown(Rgb(15, 8, 0)), At(51, 4));
    EXPECT_EQ(Shown(Rgb(15, 8, 0)), At(56, 15));
    EXPECT_EQ(Shown(kPaper), At(50, 10));
    EXPECT_EQ(Shown(kPaper), At(57, 10));
    // Ellipse outline: rx 14, ry 9 around (76, 13).
    for (auto [x, y] : {std::pair{62, 13}, {90, 13}, {76, 4}, {76, 22}})
        EXPECT_EQ(Shown(Rgb(0, 12, 4)), At(x, y)) << x << "," << y;
    EXPECT_EQ(Shown(kPaper), At(91, 13));
    EXPECT_EQ(Shown(kPaper), At(76, 13));
    // The fill under the cover stops at the cover and at the window's edge.
    EXPECT_EQ(Shown(Rgb(12, 0, 12)), At(111, 83));
    EXPECT_EQ(Shown(kCover), Display(120, 90));
    EXPECT_EQ(Shown(kCover), Display(159, 119));
    EXPECT_EQ(Shown(Rgb(0, 0, 0)), Display(152, 80)) << "right of the window";
}

TEST_F(DrawTest, Bitmaps)
{
    // A 12 × 8 picture of direct colours, and a 1-bit picture with its own palette.
    const GDI_HANDLE pic = GdiBmpCreate(12, 8, 16);
    GdiGEFlush();
    {
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(pic)) + kGdiResHeader + kGdiBitmapHeader;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint16_t v = uint16_t(0x8000 | (x + 4) << 8 | (y * 2) << 4 | (15 - x));
                p[2 * (y * 12 + x)] = uint8_t(v);
                p[2 * (y * 12 + x) + 1] = uint8_t(v >> 8);
            }
        GdiMemUnlock(pic);
    }
    const GDI_HANDLE mono = GdiBmpCreate(16, 8, 1);
    {
        const GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
        const GdiColorRec c0 = Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT), c1 = Rgb(15, 12, 0);
        GdiColorSetEntry(pal, 0, &c0);
        GdiColorSetEntry(pal, 1, &c1);
        GdiBmpSetPalette(mono, pal);
        GdiResRelease(pal);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(mono)) + kGdiResHeader + kGdiBitmapHeader;
        const uint8_t rows[8][2] = {{0xFF, 0xFF}, {0x80, 0x01}, {0xBC, 0x3D}, {0xA4, 0x25},
                                    {0xA4, 0x25}, {0xBC, 0x3D}, {0x80, 0x01}, {0xFF, 0xFF}};
        std::memcpy(p, rows, sizeof rows);
        GdiMemUnlock(mono);
    }
    struct Place {
        int16_t mode, x, y, sx, sy, w, h;
    } places[] = {
        {0, 4, 4, 0, 0, 12, 8},
        {0, 20, 4, 3, 2, 6, 5},
        {GDI_CTX_DOUBLE_WIDTH, 32, 4, 0, 0, 12, 8},
        {GDI_CTX_DOUBLE_HEIGHT, 60, 4, 0, 0, 12, 8},
        {GDI_CTX_QUAD_HEIGHT | GDI_CTX_DOUBLE_WIDTH, 76, 4, 0, 0, 12, 8},
        {0, 110, 80, 0, 0, 12, 8},   // partly under the cover
    };
    for (const Place& p : places) {
        GdiCtxSetMode(&ctx, p.mode);
        GdiCtxDrawBitmap(&ctx, pic, p.x, p.y, p.sx, p.sy, p.w, p.h);
    }
    const int16_t monoModes[] = {0, GDI_CTX_TRANSPARENT, GDI_CTX_DOUBLE_WIDTH | GDI_CTX_DOUBLE_HEIGHT | 8};
    int16_t mx = 4;
    for (int16_t m : monoModes) {
        GdiCtxSetMode(&ctx, m);
        GdiCtxDrawBitmap(&ctx, mono, mx, 50, 0, 0, 16, 8);
        mx = int16_t(mx + 40);
    }
    GdiCtxSetMode(&ctx, 0);
    Finish("draw_bitmaps");

    auto PicAt = [](int x, int y) { return Shown(GdiColorFromWord(uint16_t((x + 4) << 8 | (y * 2) << 4 | (15 - x)))); };
    EXPECT_EQ(PicAt(0, 0), At(4, 4));
    EXPECT_EQ(PicAt(11, 7), At(15, 11));
    EXPECT_EQ(PicAt(3, 2), At(20, 4)) << "source position (3, 2) at the destination";
    EXPECT_EQ(PicAt(8, 6), At(25, 8));
    EXPECT_EQ(Shown(kPaper), At(26, 4));
    EXPECT_EQ(PicAt(5, 3), At(32 + 10, 4 + 3)) << "double width";
    EXPECT_EQ(PicAt(5, 3), At(32 + 11, 4 + 3));
    EXPECT_EQ(PicAt(5, 3), At(60 + 5, 4 + 7)) << "double height";
    EXPECT_EQ(PicAt(2, 7), At(76 + 5, 4 + 31)) << "four-fold height";
    EXPECT_EQ(Shown(kCover), Display(120, 90));
    EXPECT_EQ(PicAt(9, 2), At(119, 82));
    EXPECT_EQ(Shown(kCover), At(112, 84)) << "the cover over the bitmap";
    EXPECT_EQ(Shown(Rgb(15, 12, 0)), At(4, 50));
    EXPECT_EQ(Shown(kPaper), At(44 + 1, 50 + 1)) << "with transparency the transparent zero bits keep the paper";
    EXPECT_EQ(0, At(4 + 1, 50 + 1)) << "without it they are written, and the display shows what lies below";
    EXPECT_EQ(Shown(Rgb(15, 12, 0)), At(84 + 31, 50 + 15)) << "scaled 1-bit picture's last pixel";
    GdiResRelease(pic);
    GdiResRelease(mono);
}

TEST_F(DrawTest, Texts)
{
    Color(0, kPaper);
    Color(1, kInk);
    GdiCtxSetFont(&ctx, 0, font);
    GdiCtxSetTextPos(&ctx, 4, 2);
    GdiCtxDrawText(&ctx, "Hallo Welt");
    const uint16_t wide[] = {'G', 'r', 0xF6, 0xDF, 'e', ' ', 0x20AC, 0};   // € lies outside the font
    GdiCtxDrawText16(&ctx, wide);
    GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_WIDTH);
    GdiCtxSetTextPos(&ctx, 4, 20);
    GdiCtxDrawText(&ctx, "Breit");
    GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_HEIGHT | GDI_CTX_UNDERLINE);
    GdiCtxSetTextPos(&ctx, 84, 20);
    GdiCtxDrawText(&ctx, "Hoch");
    GdiCtxSetMode(&ctx, GDI_CTX_SLANT);
    GdiCtxSetTextPos(&ctx, 4, 40);
    GdiCtxDrawText(&ctx, "Schr\xE4g");
    Color(0, Rgb(8, 0, 0));
    GdiCtxFillRect(&ctx, 4, 60, 60, 20);
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    Color(0, Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT));
    Color(1, Rgb(15, 15, 0));
    GdiCtxDrawTextRect(&ctx, "Mitte", 4, 60, 60, 20, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
    GdiCtxSetMode(&ctx, 0);
    Color(0, kPaper);
    Color(1, kInk);
    GdiCtxDrawText16Rect(&ctx, u"rechts unten", 70, 60, 70, 45, GDI_ALIGN_RIGHT | GDI_ALIGN_BOTTOM);
    GdiCtxDrawTextRect(&ctx, "abgeschnitten", 10, 88, 40, 10, 0);
    Finish("draw_texts");

    // The first glyph: each of its pixels at (4 + col, 2 + row).
    const Glyph h = GlyphOf(GdiBuiltinFont(2), 'H');
    for (int row = 0; row < h.height; ++row)
        for (int col = 0; col < h.width; ++col)
            ASSERT_EQ(Shown(h.Set(col, row) ? kInk : kPaper), At(4 + col, 2 + row)) << col << "," << row;
    // Doubled: each glyph column twice.
    const Glyph b = GlyphOf(GdiBuiltinFont(2), 'B');
    for (int row = 0; row < b.height; ++row)
        for (int col = 0; col < b.width; ++col) {
            ASSERT_EQ(Shown(b.Set(col, row) ? kInk : kPaper), At(4 + 2 * col, 20 + row)) << col << "," << row;
            ASSERT_EQ(Shown(b.Set(col, row) ? kInk : kPaper), At(5 + 2 * col, 20 + row)) << col << "," << row;
        }
    // Double height with the underline in its two bottom rows.
    EXPECT_EQ(Shown(kInk), At(84, 20 + 2 * 17 - 1));
    EXPECT_EQ(Shown(kInk), At(84, 20 + 2 * 17 - 2));
    // Transparent text keeps the red fill between its strokes.
    EXPECT_EQ(Shown(Rgb(8, 0, 0)), At(5, 61));
    // Cut to its rectangle: nothing below row 97.
    EXPECT_EQ(Shown(kPaper), At(20, 98));
    EXPECT_EQ(Shown(kPaper), At(51, 92)) << "right of the rectangle";
}

TEST_F(DrawTest, TextGrid)
{
    // The refresh unit's palette: 32 entries of bank 0.
    const GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 64);
    for (uint8_t i = 0; i < 32; ++i) {
        const GdiColorRec c = Rgb(uint8_t(i % 4 * 5), uint8_t(i / 4 % 4 * 5), uint8_t(i / 16 * 10 + 2));
        GdiColorSetEntry(pal, i, &c);
    }
    GdiCtxSetScreenPalette(&ctx, pal, 0);
    const GDI_HANDLE grid = GdiResLoad(GdiBuiltinGridFont(), 0);
    ASSERT_NE(0, grid);
    GdiFontInfo fi;
    GdiFontGetInfo(grid, &fi);
    const Glyph g0 = GlyphOf(GdiBuiltinGridFont(), 'A');
    const int cw = g0.width, ch = fi.height;
    constexpr int kRows = 4, kCols = 14;
    std::vector<GdiTextCell> cells(kRows * kCols);
    const char* text[kRows] = {"Text grid row", "Zeile 2 ABCDEF", "0123456789+-*/", "Ende."};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            GdiTextCell& cell = cells[size_t(r * kCols + c)];
            const char chr = c < int(std::strlen(text[r])) ? text[r][c] : ' ';
            cell.character = uint8_t(chr);
            uint32_t a = 0;
            a |= uint32_t(1 + (r + c) % 7) << GDI_CELL_COLOR_A_SHIFT;      // background entry
            a |= uint32_t(24 + (c % 8)) << GDI_CELL_COLOR_B_SHIFT;         // text entry
            if (r == 1 && c >= 8)
                a |= GDI_CELL_UNDERLINE;
            if (r == 3 && c < 2)
                a |= GDI_CELL_DOUBLE_WIDTH;
            cell.attributes = a;
        }
    const GDI_HANDLE style = GdiTtxCreate(kRows, uint16_t(kCols), uint16_t(cw), uint16_t(ch), cells.data());
    ASSERT_NE(0, style);
    GdiTtxSetFont(style, grid, 0);
    GdiCtxDrawTextGrid(&ctx, style, 2, 2);
    GdiTtxSetMargins(style, 2, 3);
    GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_HEIGHT);
    GdiCtxDrawTextGrid(&ctx, style, 2, 2 + kRows * ch + 4);
    GdiCtxSetMode(&ctx, 0);
    Finish("draw_grid");

    auto Entry = [](int i) { return Shown(Rgb(uint8_t(i % 4 * 5), uint8_t(i / 4 % 4 * 5), uint8_t(i / 16 * 10 + 2))); };
    // Cell (0, 0) 'T': glyph bits show entry B, the rest entry A.
    const Glyph t = GlyphOf(GdiBuiltinGridFont(), 'T');
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col)
            ASSERT_EQ(t.Set(col, row) ? Entry(24) : Entry(1), At(2 + col, 2 + row)) << col << "," << row;
    // Cell (2, 5) '5' one row down and five cells right.
    const Glyph five = GlyphOf(GdiBuiltinGridFont(), '5');
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col)
            ASSERT_EQ(five.Set(col, row) ? Entry(24 + 5) : Entry(1 + 7 % 7), At(2 + 5 * cw + col, 2 + 2 * ch + row))
                << col << "," << row;
    // With margins 2 and 3 the second grid starts with column 2, and has 9 columns.
    const Glyph x = GlyphOf(GdiBuiltinGridFont(), 'x');
    const int top2 = 2 + kRows * ch + 4;
    for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col)
            ASSERT_EQ(x.Set(col, row) ? Entry(24 + 2) : Entry(1 + 2), At(2 + col, top2 + 2 * row))
                << col << "," << row;
    EXPECT_EQ(Shown(kPaper), At(2 + 9 * cw, top2)) << "margins leave the right columns out";
    GdiResRelease(style);
    GdiResRelease(grid);
    GdiResRelease(pal);
}

TEST_F(DrawTest, FormattedTexts)
{
    const GDI_HANDLE small = GdiResLoad(GdiBuiltinFont(0), 0);
    const GDI_HANDLE icon = GdiBmpCreate(10, 10, 16);
    GdiGEFlush();
    {
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(icon)) + kGdiResHeader + kGdiBitmapHeader;
        for (int i = 0; i < 100; ++i) {
            const uint16_t v = uint16_t(0x8000 | ((i / 10 + i % 10) % 2 ? 0x0F0 : 0xF00));
            p[2 * i] = uint8_t(v);
            p[2 * i + 1] = uint8_t(v >> 8);
        }
        GdiMemUnlock(icon);
    }
    Color(0, kPaper);
    Color(1, kInk);
    Color(2, Rgb(15, 10, 0));
    Color(3, Rgb(0, 10, 15));
    GdiCtxSetFont(&ctx, 0, font);
    GdiCtxSetFont(&ctx, 1, small);
    GdiCtxSetBitmapSlot(&ctx, 0, icon);
    // Two lines centred in their rectangle: colour, underline, double width, a bitmap, a tab,
    // and the small font.
    const char text[] =
        "Mitte \x01\x20\x03gelb\x01\x20\x02 \x01\x15unter\x01\x14\x01\x01"
        "\x01\x11" "breit\x01\x10 \x01\x60\x01 \x01\x40\x09|\x01\x50\x02klein";
    GdiCtxDrawFormattedText(&ctx, text, 2, 2, 140, 50, GDI_FMT_CENTER | GDI_FMT_VCENTER);
    uint16_t fw = 0, fh = 0;
    GdiCtxMeasureFormattedText(&ctx, text, &fw, &fh, 0);
    EXPECT_GT(fw, 0);
    EXPECT_EQ(2 * 17, fh) << "two lines of the largest line height";
    // The 16-bit form, right aligned, each line at its own height, in the lower half.
    const uint16_t wide[] = {'Z', 'w', 'e', 'i', 1, 1, 1, 0x50, 2, 'k', 'l', 'e', 'i', 'n', 1, 1, 'E', 'n', 'd', 'e', 0};
    GdiCtxDrawFormattedText16(&ctx, wide, 2, 56, 110, 50, GDI_FMT_RIGHT | GDI_FMT_OWN_HEIGHTS | GDI_FMT_BOTTOM);
    GdiCtxMeasureFormattedText16(&ctx, wide, &fw, &fh, GDI_FMT_OWN_HEIGHTS);
    EXPECT_EQ(17 + 13 + 13, fh) << "the small font stays chosen on the third line";
    Finish("draw_formatted");

    // The bitmap of the first line's second half: its pixel colours where the layout puts it.
    GdiCtx m{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&m, wnd));
    GdiCtxSetFont(&m, 0, font);
    GdiCtxSetFont(&m, 1, small);
    GdiCtxSetBitmapSlot(&m, 0, icon);
    GdiFmtSources src{font, m.fontList, m.bitmapList};
    GdiFmtLayout layout;
    uint16_t widest = 0, total = 0;
    GdiFontMeasureFormatted(&src, text, kGdiTextMaxUnits, false, 140, GDI_FMT_CENTER | GDI_FMT_VCENTER, &layout,
                            &widest, &total);
    GdiCtxCloseWindow(&m);
    ASSERT_EQ(2, layout.lines);
    const int top = 2 + (50 - total) / 2;
    EXPECT_EQ(Shown(kPaper), At(2 + layout.x[0] - 1, top + 8)) << "left of the centred first line";
    // "breit" doubled (5 characters) and a blank lead to the bitmap of the second line.
    uint16_t bw = 0, bh = 0, sw = 0;
    GdiFontMeasureText(font, "breit", &bw, &bh);
    GdiFontMeasureText(font, " ", &sw, &bh);
    const int bx = 2 + layout.x[1] + 2 * bw + sw;
    const int by = top + layout.height[0] + (layout.height[1] - 10) / 2;
    EXPECT_EQ(Shown(GdiColorFromWord(0xF00)), At(bx, by)) << "the bitmap's first pixel";
    EXPECT_EQ(Shown(GdiColorFromWord(0x0F0)), At(bx + 1, by));
    EXPECT_EQ(Shown(GdiColorFromWord(0xF00)), At(bx + 9, by + 9));
    GdiResRelease(icon);
    GdiResRelease(small);
}

} // namespace
