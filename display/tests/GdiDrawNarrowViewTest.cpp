// Drawing into windows narrower than what is drawn: a window with a view of its own has a target
// bitmap only as wide as the window, so a glyph, bitmap or grid cell wider than it must be cut to
// its visible columns. Each window on the left has a view; its twin on the right, 80 pixels
// further, draws the same into the root's view. Both halves must show the same picture, which is
// compared with golden/draw_narrow_views.png.
#include "GdiDrawRig.h"
#include "gdi/GdiFontText.h"

#include <functional>

namespace {

using drawrig::Rgb;

constexpr int kTwin = 80;

struct Content {
    GdiRect rect;   // in the root, left half
    std::function<void(GdiCtx&)> paint;
};

class NarrowViews : public DrawRig {
protected:
    void TearDown() override
    {
        for (GDI_HANDLE h : loaded)
            GdiResRelease(h);
        DrawRig::TearDown();
    }
    GDI_HANDLE Keep(GDI_HANDLE h)
    {
        EXPECT_NE(0, h);
        loaded.push_back(h);
        return h;
    }
    // Draws one content into a window with a view and into a twin without one.
    void Show(const Content& c)
    {
        for (bool view : {true, false}) {
            const GDI_HANDLE wnd =
                Window(int16_t(c.rect.x + (view ? 0 : kTwin)), c.rect.y, c.rect.width, c.rect.height, root);
            if (view)
                ASSERT_NE(0, GdiWndAttachView(wnd));
            GdiCtx ctx{};
            ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, wnd));
            const GdiColorRec paper = Rgb(2, 3, 6), ink = Rgb(15, 14, 9);
            GdiCtxSetColor(&ctx, 0, &paper);
            GdiCtxFillRect(&ctx, 0, 0, c.rect.width, c.rect.height);
            GdiCtxSetColor(&ctx, 1, &ink);
            c.paint(ctx);
            GdiCtxCloseWindow(&ctx);
        }
    }
    std::vector<GDI_HANDLE> loaded;
};

} // namespace

TEST_F(NarrowViews, GlyphsBitmapsAndCellsAreCutToTheWindow)
{
    const GDI_HANDLE large = Keep(GdiResLoad(GdiBuiltinFont(3), 0));
    const GDI_HANDLE grid = Keep(GdiResLoad(GdiBuiltinGridFont(), 0));
    // A 1-bit bitmap of diagonal stripes and a frame, 60 x 30, and a 2-bit one of rings, 50 x 25.
    const GDI_HANDLE stripes = Keep(GdiBmpCreate(60, 30, 1));
    const GDI_HANDLE rings = Keep(GdiBmpCreate(50, 25, 2));
    {
        GdiMemLockGuard s(stripes), r(rings);
        uint8_t* sp = s.data() + kGdiResHeader + kGdiBitmapHeader;
        uint8_t* rp = r.data() + kGdiResHeader + kGdiBitmapHeader;
        std::memset(sp, 0, GdiBmpPixelBytes(60, 30, 1));
        std::memset(rp, 0, GdiBmpPixelBytes(50, 25, 2));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if ((x + y) % 7 < 2 || x == 0 || y == 0 || x == 59 || y == 29)
                    sp[(y * 60 + x) / 8] |= uint8_t(0x80 >> ((y * 60 + x) % 8));
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 50; ++x) {
                const int d = ((x - 25) * (x - 25) + (y - 12) * (y - 12) * 4) / 40 % 4;
                const int bit = (y * 50 + x) * 2;
                rp[bit / 8] |= uint8_t(d << (6 - bit % 8));
            }
    }
    GdiBitmapInfo si, ri;
    GdiBmpGetInfo(stripes, &si);
    GdiBmpGetInfo(rings, &ri);
    const GdiColorRec two[2] = {Rgb(0, 2, 4), Rgb(15, 9, 0)};
    for (uint8_t i = 0; i < 2; ++i)
        GdiColorSetEntry(si.palette, i, &two[i]);
    const GdiColorRec four[4] = {Rgb(1, 1, 1), Rgb(0, 9, 15), Rgb(15, 15, 0), Rgb(12, 0, 6)};
    for (uint8_t i = 0; i < 4; ++i)
        GdiColorSetEntry(ri.palette, i, &four[i]);
    // The refresh unit's palette for the grid cells (bank 0).
    const GDI_HANDLE pal = Keep(GdiColorCreatePalette(GDI_PAL_COLORS, 64));
    for (uint8_t i = 0; i < 32; ++i) {
        const GdiColorRec c = Rgb(uint8_t(i % 4 * 5), uint8_t(i / 4 % 4 * 5), uint8_t(i / 16 * 10 + 2));
        GdiColorSetEntry(pal, i, &c);
    }
    std::vector<GdiTextCell> cells;
    for (char c : std::string("WMOK"))
        cells.push_back({uint16_t(c), 0, GDI_CELL_DOUBLE_WIDTH | 3u << GDI_CELL_COLOR_A_SHIFT | 26u << GDI_CELL_COLOR_B_SHIFT});
    GdiFontInfo gi;
    GdiFontGetInfo(grid, &gi);
    const GDI_HANDLE style = Keep(GdiTtxCreate(2, 2, 16, gi.height, cells.data()));
    GdiTtxSetFont(style, grid, 0);

    const Content contents[] = {
        // A plain "W" in an 8-pixel window, doubled in height in the next, slanted in the third.
        {{2, 2, 8, 22}, [&](GdiCtx& ctx) {
             GdiCtxSetFont(&ctx, 0, large);
             GdiCtxSetTextPos(&ctx, 0, 0);
             GdiCtxDrawText(&ctx, "W");
         }},
        {{12, 2, 8, 44}, [&](GdiCtx& ctx) {
             GdiCtxSetFont(&ctx, 0, large);
             GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_HEIGHT);
             GdiCtxSetTextPos(&ctx, -4, 0);
             GdiCtxDrawText(&ctx, "W");
         }},
        {{22, 2, 12, 22}, [&](GdiCtx& ctx) {
             GdiCtxSetFont(&ctx, 0, large);
             GdiCtxSetMode(&ctx, GDI_CTX_SLANT);
             GdiCtxSetTextPos(&ctx, -3, 0);
             GdiCtxDrawText(&ctx, "WM");
         }},
        // A 60-wide bitmap in a 40-wide window, and doubled below it.
        {{36, 2, 40, 46}, [&](GdiCtx& ctx) {
             GdiCtxDrawBitmap(&ctx, stripes, -7, 0, 0, 0, 60, 30);
             GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_WIDTH);
             GdiCtxDrawBitmap(&ctx, stripes, -31, 31, 0, 0, 60, 15);
         }},
        // Double-width grid cells, 16 wide each, in a 10-wide window.
        {{2, 50, 10, 36}, [&](GdiCtx& ctx) {
             GdiCtxSetScreenPalette(&ctx, pal, 0);
             GdiCtxDrawTextGrid(&ctx, style, -3, 0);
         }},
        // A double-width formatted text in a 20-wide window.
        {{16, 50, 20, 30}, [&](GdiCtx& ctx) {
             GdiCtxSetFont(&ctx, 0, large);
             GdiCtxDrawFormattedText(&ctx, "\x01\x11MW", -2, 2, 60, 26, 0);
         }},
        // A 2-bit bitmap doubled to 100 columns in a 36-wide window, four-fold below.
        {{40, 50, 36, 68}, [&](GdiCtx& ctx) {
             GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_WIDTH);
             GdiCtxDrawBitmap(&ctx, rings, -10, 0, 0, 0, 50, 25);
             GdiCtxSetMode(&ctx, GDI_CTX_QUAD_HEIGHT);
             GdiCtxDrawBitmap(&ctx, rings, -5, 26, 0, 0, 50, 10);
         }},
    };
    for (const Content& c : contents)
        ASSERT_NO_FATAL_FAILURE(Show(c));
    ExpectGolden("draw_narrow_views");
    for (const Content& c : contents) {
        int wrong = 0;
        for (int y = c.rect.y; y < c.rect.y + c.rect.height; ++y)
            for (int x = c.rect.x; x < c.rect.x + c.rect.width; ++x)
                wrong += Display(x, y) != Display(x + kTwin, y);
        EXPECT_EQ(0, wrong) << "window at " << c.rect.x << "," << c.rect.y << ", " << c.rect.width << " x "
                            << c.rect.height;
    }
}
