// Drawing contexts on bitmaps and windows: what each call draws, clipping, scaling, the colour
// slots, bounded arguments, and the drawn area copied up through the views.
#include "GdiDrawRig.h"
#include <functional>
#include <set>
#include <utility>

namespace {

using drawrig::Rgb;
using drawrig::Shown;
using Points = std::set<std::pair<int, int>>;

constexpr uint16_t kBack = 0x8123;   // direct colour pixel every test bitmap starts with

// Sets the top bit on a colour word, the form kBack has, so expected values compare directly with
// the raw 16-bit pixels that Pixel returns.
uint16_t Direct(const GdiColorRec& c) { return uint16_t(0x8000 | GdiColorToWord(c)); }

// Each test gets a fresh 64 × 48 16-bit bitmap filled with kBack, so any pixel that differs was
// drawn, plus a built-in font. TearDown releases both before the rig shuts down.
class CtxTest : public DrawRig {
protected:
    void SetUp() override
    {
        DrawRig::SetUp();
        bmp = GdiBmpCreate(64, 48, 16);
        ASSERT_NE(0, bmp);
        Clear(bmp, kBack);
        font = GdiResLoad(GdiBuiltinFont(2), 0);
        ASSERT_NE(0, font);
    }
    void TearDown() override
    {
        GdiResRelease(font);
        GdiResRelease(bmp);
        DrawRig::TearDown();
    }
    // Writes v into every pixel, low byte first, straight into locked memory past the resource and
    // bitmap headers. The engine is flushed first, so nothing queued lands after the clear.
    static void Clear(GDI_HANDLE b, uint16_t v)
    {
        GdiGEFlush();
        GdiBitmapInfo info;
        GdiBmpGetInfo(b, &info);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(b)) + kGdiResHeader + kGdiBitmapHeader;
        for (int i = 0; i < info.width * info.height; ++i) {
            p[2 * i] = uint8_t(v);
            p[2 * i + 1] = uint8_t(v >> 8);
        }
        GdiMemUnlock(b);
    }
    // Every pixel of the test bitmap that is no longer the background.
    Points Changed()
    {
        Points out;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (Pixel(bmp, x, y) != kBack)
                    out.insert({x, y});
        return out;
    }
    // Both ends are inclusive: Span(2, 5, 5, 5) is the four pixels x 2 to 5 on row 5.
    static Points Span(int x0, int x1, int y0, int y1)
    {
        Points out;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                out.insert({x, y});
        return out;
    }
    // A context on the test bitmap drawing in red, with a green second slot.
    void Open(GdiCtx* ctx)
    {
        ASSERT_EQ(GDI_OK, GdiCtxOpenBitmap(ctx, bmp));
        const GdiColorRec red = Rgb(15, 0, 0), green = Rgb(0, 15, 0);
        GdiCtxSetColor(ctx, 0, &red);
        GdiCtxSetColor(ctx, 1, &green);
    }
    // ctx.drawn is the area the context has recorded as drawn, in its own coordinates. The window
    // tests show that it is not cut to what is visible.
    static GdiRect Drawn(const GdiCtx& ctx) { return ctx.drawn; }

    GDI_HANDLE bmp = 0;
    GDI_HANDLE font = 0;
};

// Rectangles are compared field by field.
bool Same(const GdiRect& a, const GdiRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Mirrored sizes include the start pixel, so a fill at x 10 with width -3 covers 8 to 10. Lines
// include both endpoints, width 0 draws nothing, and a fill reaching past 63, 47 is cut to the
// bitmap.
TEST_F(CtxTest, ShapesCoverTheirPixels)
{
    struct Case {
        const char* name;
        std::function<void(GdiCtx*)> draw;
        Points want;
    } cases[] = {
        {"line of one point", [](GdiCtx* c) { GdiCtxDrawLine(c, 5, 5, 5, 5); }, Span(5, 5, 5, 5)},
        {"line to the left", [](GdiCtx* c) { GdiCtxDrawLine(c, 5, 5, 2, 5); }, Span(2, 5, 5, 5)},
        {"line upwards", [](GdiCtx* c) { GdiCtxDrawLine(c, 7, 9, 7, 3); }, Span(7, 7, 3, 9)},
        {"pixel", [](GdiCtx* c) { GdiCtxDrawPixel(c, 63, 47); }, Span(63, 63, 47, 47)},
        {"fill to the left", [](GdiCtx* c) { GdiCtxFillRect(c, 10, 10, -3, 2); }, Span(8, 10, 10, 11)},
        {"fill upwards", [](GdiCtx* c) { GdiCtxFillRect(c, 10, 10, 2, -3); }, Span(10, 11, 8, 10)},
        {"fill of width 0", [](GdiCtx* c) { GdiCtxFillRect(c, 10, 10, 0, 5); }, {}},
        {"fill cut to the bitmap", [](GdiCtx* c) { GdiCtxFillRect(c, 60, 45, 10, 10); }, Span(60, 63, 45, 47)},
    };
    // Each case gets a cleared bitmap and its own context, closed before the pixels are compared.
    for (const Case& c : cases) {
        Clear(bmp, kBack);
        GdiCtx ctx{};
        Open(&ctx);
        c.draw(&ctx);
        GdiCtxCloseBitmap(&ctx);
        EXPECT_EQ(c.want, Changed()) << c.name;
    }
    Clear(bmp, kBack);
    GdiCtx ctx{};
    Open(&ctx);
    GdiCtxDrawRect(&ctx, 2, 3, -4, 3);   // x −1 to 2, y 3 to 5
    GdiCtxCloseBitmap(&ctx);
    // The left column would lie at x -1, off the bitmap, so only the top row, the bottom row and
    // the right column at x 2 remain.
    Points outline = Span(0, 2, 3, 3);
    for (auto p : Span(0, 2, 5, 5))
        outline.insert(p);
    outline.insert({2, 4});
    EXPECT_EQ(outline, Changed()) << "outline of a mirrored rectangle, cut at the left edge";
}

// An ellipse box of even width is one pixel narrower: width 10 draws as width 9.
TEST_F(CtxTest, EllipsesOfEvenSizeLoseOnePixel)
{
    // The outline and the filled ellipse must share the same bounding box.
    for (bool filled : {false, true}) {
        Clear(bmp, kBack);
        GdiCtx ctx{};
        Open(&ctx);
        if (filled)
            GdiCtxFillEllipse(&ctx, 20, 20, 10, 7);
        else
            GdiCtxDrawEllipse(&ctx, 20, 20, 10, 7);
        GdiCtxCloseBitmap(&ctx);
        const Points got = Changed();
        ASSERT_FALSE(got.empty());
        // The start values lie beyond the bitmap in both directions, so the first changed pixel
        // sets all four.
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (auto [x, y] : got) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // rx = 9 / 2 = 4 around x 24, ry = 7 / 2 = 3 around y 23.
        EXPECT_EQ(20, minX) << filled;
        EXPECT_EQ(28, maxX) << filled;
        EXPECT_EQ(20, minY) << filled;
        EXPECT_EQ(26, maxY) << filled;
        // The centre 24, 23 is set only when filled, which shows the outline is hollow.
        EXPECT_EQ(filled, got.count({24, 23}) == 1) << "centre";
    }
}

TEST_F(CtxTest, BitmapIsShownThroughItsClipRectangle)
{
    const GDI_HANDLE src = GdiBmpCreate(16, 8, 16);
    GdiGEFlush();
    {
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(src)) + kGdiResHeader + kGdiBitmapHeader;
        // Each source pixel encodes its own position, x shifted left by 4 and y in the low bits,
        // with the direct-colour bit. Any destination pixel therefore tells where it came from:
        // source 5, 0 is 0x8050.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint16_t v = uint16_t(0x8000 | x << 4 | y);
                p[2 * (y * 16 + x)] = uint8_t(v);
                p[2 * (y * 16 + x) + 1] = uint8_t(v >> 8);
            }
        GdiMemUnlock(src);
    }
    // Source x 5: the bitmap lies at (15, 30), 15 × 8, and only {20, 30, 10, 8} shows.
    GdiCtx ctx{};
    Open(&ctx);
    GdiCtxDrawBitmap(&ctx, src, 20, 30, 5, 0, 10, 8);
    GdiCtxCloseBitmap(&ctx);
    EXPECT_EQ(Span(20, 29, 30, 37), Changed());
    // Destination pixel 20 + x, 30 + y must hold source pixel x + 5, y.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(uint16_t(0x8000 | (x + 5) << 4 | y), Pixel(bmp, 20 + x, 30 + y)) << x << "," << y;

    // Scaled: double width doubles columns and the source x; four-fold height the rows.
    struct Case {
        int16_t mode;
        int sx, sy, w, h;   // arguments
        int colScale, rowScale;
    } cases[] = {{GDI_CTX_DOUBLE_WIDTH, 2, 0, 4, 3, 2, 1},
                 {GDI_CTX_DOUBLE_HEIGHT, 0, 1, 5, 3, 1, 2},
                 {GDI_CTX_QUAD_HEIGHT | GDI_CTX_DOUBLE_HEIGHT, 3, 2, 5, 2, 1, 4}};
    for (const Case& c : cases) {
        Clear(bmp, kBack);
        GdiCtx s{};
        Open(&s);
        GdiCtxSetMode(&s, c.mode);
        GdiCtxDrawBitmap(&s, src, 10, 10, int16_t(c.sx), int16_t(c.sy), int16_t(c.w), int16_t(c.h));
        GdiCtxCloseBitmap(&s);
        // The destination size is the argument size times the scale. In the third case 5 columns
        // and 2 rows × 4 give a 5 × 8 area at 10, 10, so quad height wins when double height is
        // set with it.
        const int w = c.w * c.colScale, h = c.h * c.rowScale;
        EXPECT_EQ(Span(10, 10 + w - 1, 10, 10 + h - 1), Changed()) << c.mode;
        // Dividing by the scale maps each destination pixel back: in the double-width case,
        // destination column 5 reads source column 2 + 2 = 4.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(uint16_t(0x8000 | (c.sx + x / c.colScale) << 4 | (c.sy + y / c.rowScale)),
                          Pixel(bmp, 10 + x, 10 + y))
                    << "mode " << c.mode << " at " << x << "," << y;
    }
    GdiResRelease(src);
}

// Pixels, lines and outlines draw in slot 1 and fills in slot 0, so a frame filled with one colour
// and outlined with another needs no colour change between the two calls.
TEST_F(CtxTest, OutlinesDrawInSlotOneFillsInSlotZero)
{
    // Expected pixels in raw form, with the direct-colour bit.
    const uint16_t red = Direct(Rgb(15, 0, 0)), green = Direct(Rgb(0, 15, 0));
    struct Case {
        const char* name;
        std::function<void(GdiCtx*)> draw;
        int x, y;
        uint16_t expected;
    } cases[] = {
        {"pixel", [](GdiCtx* c) { GdiCtxDrawPixel(c, 3, 4); }, 3, 4, green},
        {"line", [](GdiCtx* c) { GdiCtxDrawLine(c, 1, 1, 9, 5); }, 1, 1, green},
        {"outline", [](GdiCtx* c) { GdiCtxDrawRect(c, 2, 2, 8, 8); }, 9, 5, green},
        {"ellipse", [](GdiCtx* c) { GdiCtxDrawEllipse(c, 10, 10, 9, 9); }, 14, 10, green},
        {"fill", [](GdiCtx* c) { GdiCtxFillRect(c, 2, 2, 3, 3); }, 3, 3, red},
        {"filled ellipse", [](GdiCtx* c) { GdiCtxFillEllipse(c, 10, 10, 9, 9); }, 14, 14, red},
    };
    // Each probe lies on its shape. 9, 5 is on the right edge of the 8 × 8 outline at 2, 2. 14, 10
    // is the top of the ellipse box from 10 to 18, whose centre is 14, 14.
    for (const Case& c : cases) {
        Clear(bmp, kBack);
        GdiCtx ctx{};
        Open(&ctx);
        c.draw(&ctx);
        // The pixel is read while the context is still open.
        EXPECT_EQ(c.expected, Pixel(bmp, c.x, c.y)) << c.name;
        GdiCtxCloseBitmap(&ctx);
    }
    // A context with only slot 0 set: a line reads the zero-filled slot 1, never stale memory.
    Clear(bmp, kBack);
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenBitmap(&ctx, bmp));
    const GdiColorRec blue = Rgb(0, 0, 15);
    GdiCtxSetColor(&ctx, 0, &blue);
    GdiCtxDrawLine(&ctx, 0, 0, 5, 0);
    // Slot 1 was never set, so the line draws the zero record, raw value 0x8000.
    EXPECT_EQ(Direct(GdiColorRec{}), Pixel(bmp, 5, 0));
    GdiCtxCloseBitmap(&ctx);
}

// Texts draw their glyph pixels in slot 1 over slot 0.
TEST_F(CtxTest, TextAdvancesByItsScaledWidth)
{
    // Measured unscaled; each case scales the width and height itself.
    uint16_t mw = 0, mh = 0;
    GdiFontMeasureText(font, "Hallo", &mw, &mh);
    ASSERT_GT(mw, 0);
    struct Case {
        int16_t mode;
        int advance;
        int height;   // of what is drawn
    } cases[] = {{0, mw, mh},
                 {GDI_CTX_DOUBLE_WIDTH, 2 * mw, mh},
                 {GDI_CTX_DOUBLE_HEIGHT, mw, 2 * mh},
                 {GDI_CTX_QUAD_HEIGHT, mw, 4 * mh},
                 {GDI_CTX_SLANT, mw, mh}};
    const GDI_HANDLE w = Window(0, 0, 150, 100, root);
    for (const Case& c : cases) {
        GdiCtx ctx{};
        ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, w));
        GdiCtxSetFont(&ctx, 0, font);
        GdiCtxSetMode(&ctx, c.mode);
        GdiCtxSetTextPos(&ctx, 4, 6);
        GdiCtxDrawText(&ctx, "Hallo");
        int16_t x = 0, y = 0;
        GdiCtxGetTextPos(&ctx, &x, &y);
        EXPECT_EQ(4 + c.advance, x) << c.mode;
        EXPECT_EQ(6, y) << c.mode;
        // Slant widens the drawn area by half the height but not the advance: with a height of 10
        // the drawn width is mw + 5 while the position moves by mw.
        const int width = c.mode == GDI_CTX_SLANT ? c.advance + c.height / 2 : c.advance;
        // The drawn area starts at the text position 4, 6, so that position is the text's top-left
        // corner.
        EXPECT_TRUE(Same(GdiRect{4, 6, int16_t(width), int16_t(c.height)}, Drawn(ctx)))
            << c.mode << ": drawn " << Drawn(ctx).x << "," << Drawn(ctx).y << " " << Drawn(ctx).width << "x"
            << Drawn(ctx).height;
        GdiCtxCloseWindow(&ctx);
    }
}

TEST_F(CtxTest, TextInARectangleIsAlignedAndClipped)
{
    uint16_t mw = 0, mh = 0;
    GdiFontMeasureText(font, "Wert", &mw, &mh);
    const GDI_HANDLE w = Window(0, 0, 150, 100, root);
    struct Case {
        uint16_t align;
        // Worked case: with mw 30, the centred start is 10 + 25 = 35 and the right-aligned start
        // is 60.
        int x, y;   // where the text starts
    } cases[] = {{0, 10, 20},
                 {GDI_ALIGN_HCENTER, 10 + (80 - mw) / 2, 20},
                 {GDI_ALIGN_RIGHT, 10 + 80 - mw, 20},
                 {GDI_ALIGN_VCENTER, 10, 20 + (30 - mh) / 2},
                 {GDI_ALIGN_BOTTOM | GDI_ALIGN_RIGHT, 10 + 80 - mw, 20 + 30 - mh}};
    for (const Case& c : cases) {
        GdiCtx ctx{};
        ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, w));
        GdiCtxSetFont(&ctx, 0, font);
        GdiCtxSetTextPos(&ctx, 1, 2);
        GdiCtxDrawTextRect(&ctx, "Wert", 10, 20, 80, 30, c.align);
        int16_t tx = 0, ty = 0;
        GdiCtxGetTextPos(&ctx, &tx, &ty);
        // The rectangle call leaves the text position where GdiCtxSetTextPos put it.
        EXPECT_EQ(1, tx) << "the text position stays";
        // The primitive spans from its start to the rectangle's right and bottom edges.
        EXPECT_TRUE(Same(GdiRect{int16_t(c.x), int16_t(c.y), int16_t(90 - c.x), int16_t(50 - c.y)}, Drawn(ctx)))
            << c.align;
        GdiCtxCloseWindow(&ctx);
    }
    // A text wider than its rectangle is cut to it.
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, w));
    GdiCtxSetFont(&ctx, 0, font);
    GdiCtxDrawTextRect(&ctx, "Wert", 10, 20, 4, 30, GDI_ALIGN_HCENTER);
    // The drawn area is the 4-wide rectangle itself, not the text's measured width.
    EXPECT_TRUE(Same(GdiRect{10, 20, 4, 30}, Drawn(ctx)));
    GdiCtxCloseWindow(&ctx);
}

// Width and height both zero switch clipping off, and GdiCtxGetClip then reports all zeros. got
// starts at ones to show it is overwritten. A single zero size leaves clipping on with an empty
// rectangle, and nullptr turns clipping off.
TEST_F(CtxTest, ClipRectangleOfZeroSizeTurnsClippingOff)
{
    GdiCtx ctx{};
    Open(&ctx);
    GdiRect r{5, 5, 0, 0};
    GdiCtxSetClip(&ctx, &r);
    GdiRect got{1, 1, 1, 1};
    GdiCtxGetClip(&ctx, &got);
    EXPECT_TRUE(Same(GdiRect{0, 0, 0, 0}, got));
    GdiCtxFillRect(&ctx, 0, 0, 4, 4);
    EXPECT_EQ(Span(0, 3, 0, 3), Changed());
    Clear(bmp, kBack);
    r = GdiRect{5, 5, 0, 3};
    GdiCtxSetClip(&ctx, &r);
    GdiCtxGetClip(&ctx, &got);
    EXPECT_TRUE(Same(r, got));
    GdiCtxFillRect(&ctx, 0, 0, 20, 20);
    EXPECT_TRUE(Changed().empty()) << "clipping on with an empty rectangle draws nothing";
    r = GdiRect{2, 3, 4, 5};
    GdiCtxSetClip(&ctx, &r);
    GdiCtxFillRect(&ctx, 0, 0, 20, 20);
    EXPECT_EQ(Span(2, 5, 3, 7), Changed());
    Clear(bmp, kBack);
    GdiCtxSetClip(&ctx, nullptr);
    GdiCtxFillRect(&ctx, 0, 0, 2, 2);
    EXPECT_EQ(Span(0, 1, 0, 1), Changed());
    GdiCtxCloseBitmap(&ctx);
}

// Setting slot 3 on a fresh context fills slots 0 to 3 with the same colour, as palette entries
// do. Slot 4 lies past them, and reading it panics.
TEST_F(CtxTest, ColourSlotsFillUpToTheSlotSet)
{
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenBitmap(&ctx, bmp));
    const GdiColorRec c = Rgb(1, 2, 3, GDI_ATTR_HALF);
    GdiCtxSetColor(&ctx, 3, &c);
    for (uint8_t s = 0; s <= 3; ++s) {
        GdiColorRec got{};
        GdiCtxGetColor(&ctx, s, &got);
        EXPECT_EQ(GdiColorToWord(c), GdiColorToWord(got)) << int(s);
    }
    GdiColorRec got{};
    EXPECT_PANIC(GDI_ERR_INVALID_ITEM, GdiCtxGetColor(&ctx, 4, &got));
    // A palette copied in replaces the first entries.
    const GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    const GdiColorRec p0 = Rgb(9, 9, 9);
    GdiColorSetEntry(pal, 1, &p0);
    // The palette's used entries are 0 and 1, both p0 because setting index 1 filled index 0. They
    // replace slots 0 and 1, and slot 3 keeps c.
    GdiCtxSetPalette(&ctx, pal);
    GdiCtxGetColor(&ctx, 0, &got);
    EXPECT_EQ(GdiColorToWord(p0), GdiColorToWord(got));
    GdiCtxGetColor(&ctx, 3, &got);
    EXPECT_EQ(GdiColorToWord(c), GdiColorToWord(got));
    GdiResRelease(pal);
    GdiCtxCloseBitmap(&ctx);
}

TEST_F(CtxTest, FontsAndBitmapsInSlotsAreHeldUntilClose)
{
    auto Refs = [](GDI_HANDLE h) {
        GdiResInfo i;
        GdiResGetInfo(h, &i);
        return i.refCount;
    };
    // The baselines make the checks relative to whatever references SetUp already holds.
    const uint16_t fontRefs = Refs(font), bmpRefs = Refs(bmp);
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenBitmap(&ctx, bmp));
    EXPECT_EQ(bmpRefs, Refs(bmp)) << "a bitmap context takes no reference on its bitmap";
    GdiCtxSetFont(&ctx, 0, font);
    GdiCtxSetFont(&ctx, 7, font);
    EXPECT_EQ(0, GdiCtxGetBitmapSlot(&ctx, 2)) << "no bitmap list yet";
    GdiCtxSetBitmapSlot(&ctx, 2, bmp);
    // One reference per filled font slot (0 and 7) and one for the bitmap slot.
    EXPECT_EQ(fontRefs + 2, Refs(font));
    EXPECT_EQ(bmpRefs + 1, Refs(bmp));
    EXPECT_EQ(font, GdiCtxGetFont(&ctx, 0));
    EXPECT_EQ(font, GdiCtxGetFont(&ctx, 7));
    EXPECT_EQ(0, GdiCtxGetFont(&ctx, 8));
    EXPECT_EQ(bmp, GdiCtxGetBitmapSlot(&ctx, 2));
    // The font list is a list block of 256 entries. An unset slot such as 8 reads 0.
    EXPECT_EQ(GDI_MEMCLASS_LIST, GdiMemGetClass(ctx.fontList));
    EXPECT_EQ(256, GdiListGetCount(ctx.fontList));
    // Setting a slot to 0 drops that slot's reference.
    GdiCtxSetFont(&ctx, 7, 0);
    EXPECT_EQ(fontRefs + 1, Refs(font));
    GdiCtxSetFont(&ctx, 7, font);
    // The colour table handle is saved so it can be checked after close.
    const GDI_HANDLE table = ctx.colors;
    // Close drops every slot reference and zeroes the context's handles.
    GdiCtxCloseBitmap(&ctx);
    EXPECT_EQ(fontRefs, Refs(font));
    EXPECT_EQ(bmpRefs, Refs(bmp));
    EXPECT_EQ(0, ctx.bitmap);
    EXPECT_EQ(0, ctx.colors);
    EXPECT_EQ(0, ctx.fontList);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiColorGetPaletteInfo(table, nullptr)) << "the colour table is released";
}

// Drawing into a window draws only into its drawable region: covering siblings, children and
// what lies outside its parent stay untouched.
TEST_F(CtxTest, WindowDrawingStaysInTheDrawableRegion)
{
    // Screen positions: a covers 20..79 × 20..59, and its child sits at a's 2, 2, so 22..31. b
    // covers 50..89 × 30..69 and lies above a where they overlap.
    const GDI_HANDLE a = Window(20, 20, 60, 40, root);
    const GDI_HANDLE child = Window(2, 2, 10, 10, a);
    const GDI_HANDLE b = Window(50, 30, 40, 40, root);
    Fill(child, Rgb(0, 15, 0));
    Fill(b, Rgb(0, 0, 15));
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, a));
    const GdiColorRec red = Rgb(15, 0, 0);
    GdiCtxSetColor(&ctx, 0, &red);
    // The fill reaches far beyond a but lands only on a's own uncovered pixels.
    GdiCtxFillRect(&ctx, -10, -10, 100, 100);
    // The drawn area keeps the requested rectangle, uncut.
    EXPECT_TRUE(Same(GdiRect{-10, -10, 100, 100}, Drawn(ctx)));
    GdiCtxCloseWindow(&ctx);
    struct Probe {
        int x, y;
        GdiColorRec c;
    } probes[] = {
        {20, 20, Rgb(15, 0, 0)}, {49, 59, Rgb(15, 0, 0)}, {79, 29, Rgb(15, 0, 0)},   // A
        {22, 22, Rgb(0, 15, 0)}, {31, 31, Rgb(0, 15, 0)},                             // its child
        {50, 30, Rgb(0, 0, 15)}, {79, 59, Rgb(0, 0, 15)},                             // B above A
        {19, 20, Rgb(0, 0, 0)},  {20, 19, Rgb(0, 0, 0)},  {80, 29, Rgb(0, 0, 0)},     // outside A
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Shown(p.c), Display(p.x, p.y)) << p.x << "," << p.y;

    // The clip rectangle cuts further, in window coordinates.
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, a));
    const GdiColorRec white = Rgb(15, 15, 15);
    GdiCtxSetColor(&ctx, 0, &white);
    // The clip at window 40, 5, 20 × 5 is screen 60..79 × 25..29.
    const GdiRect clip{40, 5, 20, 5};
    GdiCtxSetClip(&ctx, &clip);
    GdiCtxFillRect(&ctx, 0, 0, 60, 40);
    EXPECT_TRUE(Same(clip, Drawn(ctx)));
    GdiCtxCloseWindow(&ctx);
    EXPECT_EQ(Shown(white), Display(60, 25));
    EXPECT_EQ(Shown(white), Display(79, 29));
    EXPECT_EQ(Shown(Rgb(15, 0, 0)), Display(59, 25)) << "left of the clip rectangle";
    EXPECT_EQ(Shown(Rgb(15, 0, 0)), Display(60, 24)) << "above it";
    // b starts at screen y 30, so 60, 30 stays blue.
    EXPECT_EQ(Shown(Rgb(0, 0, 15)), Display(60, 30)) << "B still covers A";
}

TEST_F(CtxTest, UndisplayedWindowDrawsNothingButGrowsTheDrawnArea)
{
    // Parent 0 puts the window in no tree. The transfers are cleared so only this test's transfers
    // are seen.
    const GDI_HANDLE loose = Window(0, 0, 30, 30, 0);
    rec.transfers.clear();
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, loose));
    const GdiColorRec red = Rgb(15, 0, 0);
    GdiCtxSetColor(&ctx, 0, &red);
    GdiCtxFillRect(&ctx, 1, 2, 3, 4);
    GdiCtxDrawLine(&ctx, 10, 10, 5, 12);
    // Union of the fill (x 1..3, y 2..5) and the line (x 5..10, y 10..12): x 1..10 is width 10,
    // and y 2..12 is height 11.
    EXPECT_TRUE(Same(GdiRect{1, 2, 10, 11}, Drawn(ctx)));
    GdiCtxCloseWindow(&ctx);
    GdiGEFlush();
    // Nothing reached the display.
    EXPECT_TRUE(rec.transfers.empty());
}

// Closing a context copies what it drew up through the views; a window that another context
// still holds takes the area along until that context closes.
TEST_F(CtxTest, DrawnAreaIsCopiedUpWhenTheLastContextCloses)
{
    // v at 10, 10 has a view. c sits at v's 5, 5, so it covers screen 15..44 × 15..34.
    const GDI_HANDLE v = Window(10, 10, 80, 60, root);
    ASSERT_NE(0, GdiWndAttachView(v));
    Fill(v, Rgb(3, 3, 3));
    const GDI_HANDLE c = Window(5, 5, 30, 20, v);
    const GdiColorRec red = Rgb(15, 0, 0), yellow = Rgb(15, 15, 0);
    EXPECT_EQ(Shown(Rgb(3, 3, 3)), Display(20, 20));

    GdiCtx inner{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&inner, c));
    GdiCtxSetColor(&inner, 0, &red);
    GdiCtxFillRect(&inner, 0, 0, 30, 20);
    // While the context is open, only v's view changes, not the screen.
    EXPECT_EQ(Shown(Rgb(3, 3, 3)), Display(20, 20)) << "drawn into the view only";
    GdiCtxCloseWindow(&inner);
    // 20, 20 and 44, 34 lie inside c on the screen; 45, 35 is just outside it.
    EXPECT_EQ(Shown(red), Display(20, 20));
    EXPECT_EQ(Shown(red), Display(44, 34));
    EXPECT_EQ(Shown(Rgb(3, 3, 3)), Display(45, 35));

    // Nested on one chain: the outer context on the view window holds the copy back.
    GdiCtx outer{};
    // With outer open on v, v's lock count stays at 1 after inner closes.
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&outer, v));
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&inner, c));
    GdiCtxSetColor(&inner, 0, &yellow);
    GdiCtxFillRect(&inner, 0, 0, 4, 4);
    GdiCtxCloseWindow(&inner);
    EXPECT_EQ(Shown(red), Display(16, 16)) << "still held by the outer context";
    GdiWndInfo vi;
    GdiWndGetInfo(v, &vi);
    EXPECT_EQ(1, vi.lockCount);
    // The area is in v's coordinates: c's 5, 5 plus the fill 0..3.
    EXPECT_TRUE(Same(GdiRect{5, 5, 4, 4}, vi.dirty)) << "the area waits in the view window";
    GdiCtxCloseWindow(&outer);
    // Screen 16, 16 is c's 1, 1, inside the yellow 4 × 4. Screen 19, 19 is c's 4, 4, just past it.
    EXPECT_EQ(Shown(yellow), Display(16, 16));
    EXPECT_EQ(Shown(yellow), Display(18, 18));
    EXPECT_EQ(Shown(red), Display(19, 19));
    GdiWndGetInfo(v, &vi);
    EXPECT_EQ(0, vi.lockCount);
}

// Two views on the chain: the inner view is copied into the outer one at once, and the outer
// view, held by another context, is copied when that context closes.
TEST_F(CtxTest, DrawnAreaWaitsInAHeldOuterView)
{
    // p sits at the origin, so its view coordinates equal screen ones. c ends up at screen 15, 15,
    // and the fill 1..3 covers screen 16..18.
    const GDI_HANDLE p = Window(0, 0, 120, 100, root);
    ASSERT_NE(0, GdiWndAttachView(p));
    Fill(p, Rgb(2, 2, 2));
    const GDI_HANDLE v = Window(10, 10, 60, 50, p);
    ASSERT_NE(0, GdiWndAttachView(v));
    Fill(v, Rgb(4, 4, 4));
    const GDI_HANDLE c = Window(5, 5, 20, 20, v);
    EXPECT_EQ(Shown(Rgb(4, 4, 4)), Display(16, 16));

    GdiCtx outer{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&outer, p));
    GdiCtx inner{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&inner, c));
    const GdiColorRec red = Rgb(15, 0, 0);
    GdiCtxSetColor(&inner, 0, &red);
    GdiCtxFillRect(&inner, 1, 1, 3, 3);
    GdiCtxCloseWindow(&inner);
    // p's view is read directly at 16, 16, the same as the screen point.
    EXPECT_EQ(Direct(red), Pixel(Info(p).view, 16, 16)) << "copied into the outer view";
    EXPECT_EQ(Shown(Rgb(4, 4, 4)), Display(16, 16)) << "not yet on the screen";
    GdiCtxCloseWindow(&outer);
    EXPECT_EQ(Shown(red), Display(16, 16));
    EXPECT_EQ(Shown(red), Display(18, 18));
    EXPECT_EQ(Shown(Rgb(4, 4, 4)), Display(19, 19));
}

// A window that went into a tree while the tree was not drawn, below a child lying outside its
// parent, draws nowhere once the tree gets a view or becomes a screen layer: not into the view,
// and not into the bitmap it drew into before.
TEST_F(CtxTest, AWindowOutsideANewViewDrawsNowhere)
{
    const GdiColorRec white = Rgb(15, 15, 15);
    // Counts the white pixels of a whole bitmap.
    const auto whites = [&](GDI_HANDLE bitmap) {
        GdiBitmapInfo info;
        GdiBmpGetInfo(bitmap, &info);
        int n = 0;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x)
                n += Pixel(bitmap, x, y) == Direct(white);
        return n;
    };
    // The test runs once with an attached view and once with w as an additional screen layer.
    for (const bool layer : {false, true}) {
        const GDI_HANDLE q = Window(5, 5, 10, 10, root);
        // GDI_ERR_CONDITION_FALSE means the visible region is not empty.
        ASSERT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegIsEmpty(Info(q).visRgn)) << "seen on the screen";
        GdiWndRemove(q);
        const GDI_HANDLE w = Window(0, 0, 40, 30, 0);
        // outside starts at x 50, past w's width of 40, so it and q inside it lie outside w.
        const GDI_HANDLE outside = Window(50, 0, 20, 20, w);
        GdiWndInsert(q, outside);
        const GDI_HANDLE view = layer ? GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, w) : GdiWndAttachView(w);
        ASSERT_NE(0, view);
        Fill(q, white);
        EXPECT_EQ(0, whites(Info(root).view)) << (layer ? "layer" : "view") << ": drawn at its old place";
        EXPECT_EQ(0, whites(view)) << (layer ? "layer" : "view");
        const GdiWndInfo i = Info(q);
        EXPECT_EQ(view, i.target);
        // The layer position is outside's 50 + q's 5 = 55 and 0 + 5 = 5. The target is the new
        // view, yet nothing was drawn there.
        EXPECT_EQ(55, i.layerX);
        EXPECT_EQ(5, i.layerY);
        // The layer is reset and w destroyed, so the second pass starts from the same state.
        if (layer)
            GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, 0);
        GdiWndDestroy(w);
    }
}

TEST_F(CtxTest, CopyReadsTheSourceContextsPixels)
{
    const GDI_HANDLE w = Window(30, 40, 20, 20, root);
    Fill(w, Rgb(0, 9, 0));
    GdiCtx src{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&src, w));
    const GdiColorRec red = Rgb(15, 0, 0);
    GdiCtxSetColor(&src, 1, &red);
    GdiCtxDrawPixel(&src, 3, 4);
    GdiCtx dst{};
    Open(&dst);
    // A window without a view reads from its target at its layer position.
    GdiCtxCopy(&dst, &src, 10, 10, 2, 2, 4, 5);
    GdiCtxCloseBitmap(&dst);
    GdiCtxCloseWindow(&src);
    EXPECT_EQ(Span(10, 13, 10, 14), Changed());
    EXPECT_EQ(Direct(red), Pixel(bmp, 11, 12));
    EXPECT_EQ(Direct(Rgb(0, 9, 0)), Pixel(bmp, 10, 10));

    // A bitmap context reads its bitmap.
    const GDI_HANDLE other = GdiBmpCreate(8, 8, 16);
    Clear(other, Direct(Rgb(1, 2, 4)));
    GdiCtx from{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenBitmap(&from, other));
    Open(&dst);
    // 100 × 100 is asked from an 8 × 8 source, so only 0..7 is copied.
    GdiCtxCopy(&dst, &from, 0, 0, 0, 0, 100, 100);
    GdiCtxCloseBitmap(&dst);
    GdiCtxCloseBitmap(&from);
    EXPECT_EQ(Direct(Rgb(1, 2, 4)), Pixel(bmp, 7, 7));
    EXPECT_NE(Direct(Rgb(1, 2, 4)), Pixel(bmp, 8, 7)) << "cut to the source bitmap";
    GdiResRelease(other);

    // A zeroed context that was never opened.
    GdiCtx closed{};
    Open(&dst);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiCtxCopy(&dst, &closed, 0, 0, 0, 0, 1, 1));
    GdiCtxCloseBitmap(&dst);
}

// Every length, count and coordinate reaching the engine is bounded: sums saturate, texts end at
// their bound, shown parts are cut to what exists.
TEST_F(CtxTest, ArgumentsAreBoundedBeforeTheyReachTheEngine)
{
    const GDI_HANDLE w = Window(0, 0, 150, 100, root);
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, w));
    GdiCtxSetFont(&ctx, 0, font);

    // The text position saturates instead of wrapping to the far left.
    GdiCtxSetTextPos(&ctx, 32700, 0);
    // Double width makes the advance large enough that 32700 plus it passes 32767.
    GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_WIDTH);
    GdiCtxDrawText(&ctx, "Ein langer Text");
    int16_t tx = 0, ty = 0;
    GdiCtxGetTextPos(&ctx, &tx, &ty);
    EXPECT_EQ(32767, tx);
    GdiCtxSetMode(&ctx, 0);

    // A text without its terminator is read up to the bound only.
    std::vector<char> unterminated(kGdiTextMaxUnits, 'A');
    // The drawn area is reset so each check sees only its own call.
    GdiCtxSetTextPos(&ctx, 0, 0);
    ctx.drawn = GdiRect{0, 0, 0, 0};
    GdiCtxDrawText(&ctx, unterminated.data());
    EXPECT_EQ(32767, ctx.textX);
    std::vector<uint16_t> wide(kGdiTextMaxUnits, 'A');
    // The 16-bit and rectangle variants get the same text; they pass by returning.
    GdiCtxDrawText16(&ctx, wide.data());
    GdiCtxDrawTextRect(&ctx, unterminated.data(), 0, 0, 100, 20, GDI_ALIGN_RIGHT);

    // A clip rectangle whose right edge lies beyond 32767 does not wrap around.
    const GdiRect far{20000, 0, 20000, 10};
    // The right edge 20000 + 20000 = 40000 lies beyond 16 bits. Kept at 32767, it leaves x 30000
    // inside the clip, which the recorded pixel confirms.
    GdiCtxSetClip(&ctx, &far);
    ctx.drawn = GdiRect{0, 0, 0, 0};
    GdiCtxDrawPixel(&ctx, 30000, 5);
    EXPECT_TRUE(Same(GdiRect{30000, 5, 1, 1}, Drawn(ctx)));
    GdiCtxSetClip(&ctx, nullptr);

    // Rectangle sizes that overflow when mirrored or scaled.
    ctx.drawn = GdiRect{0, 0, 0, 0};
    // Mirroring a width of -32768 from -32768 cannot be stored in 16 bits. The drawn area must
    // still end at or before 32767 with a non-negative width.
    GdiCtxFillRect(&ctx, -32768, -32768, -32768, -32768);
    GdiCtxDrawLine(&ctx, -32768, 0, 32767, 0);
    EXPECT_LE(Drawn(ctx).x + int32_t(Drawn(ctx).width), 32767);
    EXPECT_GE(Drawn(ctx).width, 0);

    // The shown part of a bitmap is cut to the bitmap, whatever the sizes asked for.
    const GDI_HANDLE small = GdiBmpCreate(6, 5, 16);
    Clear(small, Direct(Rgb(15, 15, 15)));
    ctx.drawn = GdiRect{0, 0, 0, 0};
    GdiCtxSetMode(&ctx, GDI_CTX_DOUBLE_WIDTH | GDI_CTX_QUAD_HEIGHT);
    GdiCtxDrawBitmap(&ctx, small, 10, 10, 0, 0, 32767, 32767);
    // 6 × 5 under double width and quad height gives 12 × 20, whatever size was asked for.
    EXPECT_TRUE(Same(GdiRect{10, 10, 12, 20}, Drawn(ctx)));
    ctx.drawn = GdiRect{0, 0, 0, 0};
    GdiCtxDrawBitmap(&ctx, small, 10, 10, 30000, 30000, 30000, 30000);
    EXPECT_TRUE(Same(GdiRect{0, 0, 0, 0}, Drawn(ctx))) << "a source position beyond the bitmap shows nothing";
    GdiCtxSetMode(&ctx, 0);

    // A text grid whose height overflows 16 bits under four-fold height.
    std::vector<GdiTextCell> cells(200 * 3);
    for (GdiTextCell& cell : cells)
        cell.character = 'x';
    const GDI_HANDLE style = GdiTtxCreate(200, 3, 8, 100, cells.data());
    ASSERT_NE(0, style);
    ctx.drawn = GdiRect{0, 0, 0, 0};
    GdiCtxSetMode(&ctx, GDI_CTX_QUAD_HEIGHT);
    GdiCtxDrawTextGrid(&ctx, style, 0, 10);
    // The height saturates so that the bottom edge is 10 + 32757 = 32767.
    EXPECT_TRUE(Same(GdiRect{0, 10, 24, 32757}, Drawn(ctx)));
    GdiCtxCloseWindow(&ctx);
    GdiResRelease(style);
    GdiResRelease(small);
}

TEST_F(CtxTest, ChecksPanic)
{
    const GDI_HANDLE packed = GdiBmpCreate(8, 8, 1);
    const GDI_HANDLE indexMap = GdiColorCreatePalette(GDI_PAL_INDEXMAP, 4);
    GdiCtx ctx{};
    Open(&ctx);
    // Never opened; it only serves as the target of open attempts that must fail.
    GdiCtx noFont{};
    struct Case {
        const char* name;
        uint16_t code;
        std::function<void()> call;
    } cases[] = {
        {"null context", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiCtxDrawPixel(nullptr, 0, 0); }},
        {"open on a palette", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxOpenBitmap(&noFont, indexMap); }},
        {"open on a 1-bit bitmap", GDI_ERR_INCOMPATIBLE_BITMAP, [&] { GdiCtxOpenBitmap(&noFont, packed); }},
        {"open on a bitmap as window", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxOpenWindow(&noFont, bmp); }},
        {"text without font", GDI_ERR_NO_FONT, [&] { GdiCtxDrawText(&ctx, "a"); }},
        {"text rect without font", GDI_ERR_NO_FONT, [&] { GdiCtxDrawText16Rect(&ctx, u"a", 0, 0, 9, 9, 0); }},
        {"formatted without sources", GDI_ERR_NO_FONT, [&] { GdiCtxDrawFormattedText(&ctx, "a", 0, 0, 9, 9, 0); }},
        {"null text", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiCtxDrawText(&ctx, nullptr); }},
        {"bitmap 0", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxDrawBitmap(&ctx, 0, 0, 0, 0, 0, 1, 1); }},
        {"palette 0", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxSetPalette(&ctx, 0); }},
        {"font that is a bitmap", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxSetFont(&ctx, 0, bmp); }},
        {"bitmap slot that is a font", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxSetBitmapSlot(&ctx, 1, font); }},
        {"null colour", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiCtxSetColor(&ctx, 0, nullptr); }},
        {"clip into null", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiCtxGetClip(&ctx, nullptr); }},
        {"screen palette of an index map", GDI_ERR_INCOMPATIBLE_PALETTE,
         [&] { GdiCtxSetScreenPalette(&ctx, indexMap, 0); }},
        {"screen palette that is a bitmap", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxSetScreenPalette(&ctx, bmp, 0); }},
        {"text grid of a font", GDI_ERR_INVALID_HANDLE, [&] { GdiCtxDrawTextGrid(&ctx, font, 0, 0); }},
    };
    // PanicCode runs each call and returns the code it panicked with.
    for (const Case& c : cases)
        EXPECT_EQ(c.code, PanicCode(c.call)) << c.name;
    GdiCtxCloseBitmap(&ctx);
    GdiResRelease(packed);
    GdiResRelease(indexMap);
    // After GdiCtxDone, opening panics. GdiCtxInit restores the module for TearDown, and a second
    // init panics.
    GdiCtxDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiCtxOpenBitmap(&ctx, bmp));
    GdiCtxInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiCtxInit());
}

TEST_F(CtxTest, OpenWithoutRoomForTheColourTableFails)
{
    // With no handler, GdiMemAlloc returns 0 when memory runs out, which ends both loops.
    GdiMemSetOutOfMemoryHandler(nullptr, nullptr, nullptr, nullptr);
    std::vector<GDI_HANDLE> blocks;
    // Large blocks first, then 56-byte ones, take the remaining memory so the context's colour
    // table cannot be allocated.
    while (GDI_HANDLE h = GdiMemAlloc(16000, GDI_MEMCLASS_LIST, 0))
        blocks.push_back(h);
    while (GDI_HANDLE h = GdiMemAlloc(56, GDI_MEMCLASS_LIST, 0))
        blocks.push_back(h);
    GdiCtx ctx{};
    EXPECT_EQ(GDI_ERR_OUT_OF_MEMORY, GdiCtxOpenBitmap(&ctx, bmp));
    // A failed open leaves the context's handles at 0 and the root window unlocked.
    EXPECT_EQ(0, ctx.bitmap);
    EXPECT_EQ(GDI_ERR_OUT_OF_MEMORY, GdiCtxOpenWindow(&ctx, root));
    EXPECT_EQ(0, ctx.window);
    EXPECT_EQ(0, Info(root).lockCount) << "nothing locked";
    // All blocks are freed so TearDown runs with normal memory.
    for (GDI_HANDLE h : blocks)
        GdiMemFree(h);
}

} // namespace
