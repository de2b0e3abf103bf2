// Screen layers: the combination mode of every pair of layers, composed into the simulated 24-bit
// display; layer windows and bitmaps, positions, flags and the checks.
#include "GdiDrawRig.h"
#include <functional>

namespace {

using drawrig::Rgb;
using drawrig::Shown;

// Packs 8-bit channels into the display value with red lowest: Rgb24(0, 255, 0) is 65,280 and
// Rgb24(255, 0, 255) is 16,711,935. It gives the expected colours of the RGB layers, whose pixels
// are written as raw RGB565 (0x07E0 full green, 0xF81F full magenta) and not through a colour
// record.
int32_t Rgb24(int r, int g, int b) { return r + g * 256 + b * 65536; }

// Adds helpers that write layer bitmaps byte by byte, load the screen palette and recompose the
// display from the layer memories.
class ScrTest : public DrawRig {
protected:
    // Writes every pixel byte of a bitmap with `value` (16-bit values little-endian).
    static void FillBytes(GDI_HANDLE bmp, uint16_t value)
    {
        // Flushes first, so no queued engine work on this bitmap runs after the raw writes below.
        GdiGEFlush();
        GdiBitmapInfo info;
        GdiBmpGetInfo(bmp, &info);
        // The pixels start after the resource header and the bitmap header in the locked block.
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(bmp)) + kGdiResHeader + kGdiBitmapHeader;
        const uint32_t n = GdiBmpPixelBytes(info.width, info.height, info.bpp);
        // A 16-bit bitmap takes the low byte at even offsets and the high byte at odd ones, so
        // 0x07E0 is written as E0 07. Every other depth repeats one byte: 0x55 makes every 2-bit
        // pixel 1, and 7 makes every 8-bit pixel index 7.
        for (uint32_t i = 0; i < n; ++i)
            p[i] = info.bpp == 16 ? uint8_t(i % 2 ? value >> 8 : value) : uint8_t(value);
        GdiMemUnlock(bmp);
    }
    // Refresh-unit palette entries from `first` on.
    void ScreenPalette(uint8_t first, std::initializer_list<GdiColorRec> colours)
    {
        // Only the given entries are set; the screen palette takes them from `first` on.
        const GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 16);
        uint8_t i = 0;
        for (const GdiColorRec& c : colours)
            GdiColorSetEntry(pal, i++, &c);
        GdiCtx ctx{};
        // Setting the screen palette needs an open context, and root only serves as the window to
        // open it on.
        ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, root));
        GdiCtxSetScreenPalette(&ctx, pal, first);
        GdiCtxCloseWindow(&ctx);
        // The test's own reference is dropped once the palette has been handed to the screen.
        GdiResRelease(pal);
    }
    // Recomposes the whole display from the layer memories.
    static void Compose()
    {
        GdiGEFlush();
        SimRebuildDisplay(0);
    }
};

// Each case pairs a main and an additional layer kind, with -1 for no layer. Without a main layer
// the mode is 3 whatever the additional layer is. A main of 128 gives 12 with any additional
// layer. An additional 128 under another main gives 3 too. The order counts: {0, 64} gives 10 but
// {64, 0} gives 11.
TEST(ScrCombination, ModeFollowsTheLayersFormats)
{
    constexpr int none = -1;
    struct Case {
        int main, add;
        bool twoBit;
        uint8_t mode;
    } cases[] = {
        {none, none, false, 3},  {none, 0, false, 3},   {none, 64, false, 3},  {none, 16, true, 3},
        {0, none, false, 0},     {64, none, false, 1},  {128, none, false, 2},
        {0, 16, true, 6},        {0, 0, false, 8},      {0, 64, false, 10},    {64, 0, false, 11},
        {64, 64, false, 9},      {128, 0, false, 12},   {128, 64, false, 12},  {128, 128, false, 12},
        {128, 16, true, 12},     {0, 128, false, 3},    {64, 128, false, 3},   {64, 16, true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mode, GdiScrCombinationMode(c.main, c.add, c.twoBit)) << c.main << " / " << c.add;
}

// Each pair of layers shown directly as bitmaps: the main layer fills the display, the
// additional one (40 × 30 at (10, 20)) is shown over it only in the modes that have one.
TEST_F(ScrTest, LayerPairsComposeInTheirMode)
{
    // Takes the window off the main layer, because a layer that shows a window refuses bitmaps
    // (see ChecksPanic).
    GdiScrSetLayerWindow(GDI_SCR_MAIN, 0);
    const GdiColorRec back = Rgb(2, 2, 2);
    GdiScrSetBackground(&back);
    // The 8-bit main layer is filled with index 7 and shows yellow. The 8-bit additional layer is
    // filled with 9 and shows cyan.
    ScreenPalette(7, {Rgb(15, 15, 0), Rgb(9, 9, 9), Rgb(0, 15, 15)});   // entries 7, 8, 9
    const int32_t bg = Shown(back);
    const int32_t blue = Shown(Rgb(0, 0, 15)), yellow = Shown(Rgb(15, 15, 0)), green = Rgb24(0, 255, 0);
    const int32_t red = Shown(Rgb(15, 0, 0)), cyan = Shown(Rgb(0, 15, 15)), magenta = Rgb24(255, 0, 255);
    const int32_t orange = Shown(Rgb(15, 8, 0));

    auto Main = [&](int format) -> GDI_HANDLE {
        if (format < 0)
            return 0;
        GDI_HANDLE b = format == 128 ? GdiBmpCreateRgb(kW, kH) : GdiBmpCreate(kW, kH, format == 64 ? 8 : 16);
        // A 16-bit layer stores the colour word with 0x8000 set; its expected value comes from
        // Shown of the same colour.
        FillBytes(b, format == 128 ? 0x07E0 : format == 64 ? 7 : uint16_t(0x8000 | GdiColorToWord(Rgb(0, 0, 15))));
        return b;
    };
    auto Add = [&](int format) -> GDI_HANDLE {
        if (format < 0)
            return 0;
        if (format == 2) {
            // It is 64 pixels wide because a 2-bit layer bitmap 63 wide is refused.
            GDI_HANDLE b = GdiBmpCreate(64, 30, 2);
            // Entry 1 is orange, and every pixel is 1, so the 2-bit layer shows orange at (15,
            // 25).
            const GdiColorRec p[4] = {Rgb(0, 0, 0, GDI_ATTR_TRANSPARENT), Rgb(15, 8, 0), Rgb(1, 1, 1), Rgb(3, 3, 3)};
            GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
            for (uint8_t i = 0; i < 4; ++i)
                GdiColorSetEntry(pal, i, &p[i]);
            GdiBmpSetPalette(b, pal);
            GdiResRelease(pal);
            FillBytes(b, 0x55);   // every pixel value 1
            return b;
        }
        GDI_HANDLE b = format == 128 ? GdiBmpCreateRgb(40, 30) : GdiBmpCreate(40, 30, format == 64 ? 8 : 16);
        FillBytes(b, format == 128 ? 0xF81F : format == 64 ? 9 : uint16_t(0x8000 | GdiColorToWord(Rgb(15, 0, 0))));
        return b;
    };
    struct Case {
        int main, add;
        int32_t atMain, atAdd;   // shown at (5, 5) and at (15, 25)
    } cases[] = {
        {-1, -1, bg, bg},          {-1, 0, bg, bg},         {0, -1, blue, blue},    {64, -1, yellow, yellow},
        {128, -1, green, green},   {0, 2, blue, orange},    {0, 0, blue, red},      {0, 64, blue, cyan},
        {64, 0, yellow, red},      {64, 64, yellow, cyan},  {128, 128, green, magenta},
        {0, 128, bg, bg},          {64, 2, bg, bg},
    };
    for (const Case& c : cases) {
        const GDI_HANDLE m = Main(c.main), a = Add(c.add);
        // Sets the position each round, before either bitmap is shown.
        GdiScrSetLayerPos(GDI_SCR_ADDITIONAL, 10, 20);
        GdiScrSetLayerBitmap(GDI_SCR_MAIN, m);
        // A 2-bit bitmap goes to its own layer id, and the checks below expect only that id to
        // report it.
        GdiScrSetLayerBitmap(c.add == 2 ? GDI_SCR_ADDITIONAL_2BIT : GDI_SCR_ADDITIONAL, a);
        Compose();
        EXPECT_EQ(c.atMain, Display(5, 5)) << c.main << " / " << c.add;
        EXPECT_EQ(c.atAdd, Display(15, 25)) << c.main << " / " << c.add;
        EXPECT_EQ(c.atMain, Display(100, 25)) << c.main << " / " << c.add << ": right of the additional layer";
        EXPECT_EQ(m, GdiScrGetLayerBitmap(GDI_SCR_MAIN));
        EXPECT_EQ(c.add == 2 ? a : 0, GdiScrGetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT));
        EXPECT_EQ(c.add == 2 ? 0 : a, GdiScrGetLayerBitmap(GDI_SCR_ADDITIONAL));
        GdiScrSetLayerBitmap(GDI_SCR_MAIN, 0);
        GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL, 0);
        // Releases only after the layers let go; absent layers (0) are skipped.
        if (m)
            GdiResRelease(m);
        if (a)
            GdiResRelease(a);
    }
}

// Showing a bitmap adds a reference and locks its block. After the creator releases it, the
// layer's reference is the last one, so clearing the layer frees the bitmap.
TEST_F(ScrTest, ShownBitmapsStayLockedWithAReference)
{
    auto Refs = [](GDI_HANDLE h) {
        GdiResInfo i;
        GdiResGetInfo(h, &i);
        return i.refCount;
    };
    GdiScrSetLayerWindow(GDI_SCR_MAIN, 0);
    const GDI_HANDLE b = GdiBmpCreate(kW, kH, 16);
    EXPECT_EQ(b, GdiScrSetLayerBitmap(GDI_SCR_MAIN, b));
    EXPECT_EQ(2, Refs(b));
    EXPECT_TRUE(GdiMemGetFlags(b) & GDI_BLK_LOCKED);
    GdiResRelease(b);   // the layer keeps it alive
    EXPECT_EQ(1, Refs(b));
    GdiScrSetLayerBitmap(GDI_SCR_MAIN, 0);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, Refs(b)) << "the layer's reference was the last";
}

TEST_F(ScrTest, LayerWindowShowsItsViewWhileVisible)
{
    // The rig starts with root shown as the main layer through its view.
    EXPECT_EQ(root, GdiScrGetLayerWindow(GDI_SCR_MAIN));
    EXPECT_EQ(0, GdiScrGetLayerBitmap(GDI_SCR_MAIN)) << "shown through a window, not directly";
    EXPECT_TRUE(GdiWndGetFlags(root) & GDI_WND_LAYER);
    const GdiColorRec back = Rgb(0, 0, 9);
    GdiScrSetBackground(&back);
    Fill(root, Rgb(9, 0, 0));
    EXPECT_EQ(Shown(Rgb(9, 0, 0)), Display(3, 3));
    // Hiding the main layer window shows the background alone at (3, 3).
    GdiWndHide(root);
    EXPECT_EQ(Shown(back), Display(3, 3)) << "a hidden main layer leaves the background alone";
    GdiWndShow(root);
    EXPECT_EQ(Shown(Rgb(9, 0, 0)), Display(3, 3));

    // A resized layer window shows its new view.
    const GDI_HANDLE before = Info(root).view;
    // After the resize the layer shows the new 100 × 50 view: (99, 49) is inside it and (100, 49)
    // is the background.
    GdiWndResize(root, 100, 50);
    const GDI_HANDLE after = Info(root).view;
    EXPECT_NE(0, after);
    Fill(root, Rgb(0, 9, 0));
    EXPECT_EQ(Shown(Rgb(0, 9, 0)), Display(99, 49));
    EXPECT_EQ(Shown(back), Display(100, 49)) << "beyond the new size";
    (void)before;

    // A layer window can neither be destroyed nor lose its view.
    EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDestroy(root));
    EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDetachView(root));
    // A child of a layer window gets no layer flag, and the layer window still refuses destruction
    // with a child in it.
    const GDI_HANDLE child = Window(0, 0, 5, 5, root);
    EXPECT_PANIC(GDI_ERR_LAYER_WINDOW, GdiWndDestroy(root));
    EXPECT_EQ(GDI_WND_VISIBLE | GDI_WND_DISPLAYED | GDI_WND_RENDERED, GdiWndGetFlags(child));

    // Taking the window off the layer gives its view back.
    GdiScrSetLayerWindow(GDI_SCR_MAIN, 0);
    EXPECT_FALSE(GdiWndGetFlags(root) & GDI_WND_LAYER);
    EXPECT_EQ(0, Info(root).view);
    EXPECT_EQ(Shown(back), Display(3, 3));
    // Once no layer shows it, root can be destroyed, and the fixture's handle is cleared with it.
    GdiWndDestroy(root);
    root = 0;
}

TEST_F(ScrTest, AdditionalLayerWindowMovesWithItsPosition)
{
    const GDI_HANDLE add = Window(0, 0, 30, 20, 0);
    // Setting a window as a layer returns its view, the same handle the window reports.
    const GDI_HANDLE view = GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, add);
    ASSERT_NE(0, view);
    EXPECT_EQ(view, Info(add).view);
    Fill(root, Rgb(0, 0, 6));
    Fill(add, Rgb(12, 12, 0));
    // Something on each layer to tell them apart in the picture.
    const GDI_HANDLE framed = Window(20, 10, 50, 40, root);
    Fill(framed, Rgb(6, 0, 0));
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, framed));
    const GdiColorRec white = Rgb(15, 15, 15);
    GdiCtxSetColor(&ctx, 1, &white);   // outlines draw in slot 1
    GdiCtxDrawRect(&ctx, 0, 0, 50, 40);
    GdiCtxCloseWindow(&ctx);
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, add));
    const GdiColorRec green = Rgb(0, 10, 0);
    GdiCtxSetColor(&ctx, 0, &green);
    // The ellipse spans x 5..25 and y 3..17, so (15, 10) in the window, which is (55, 40) on the
    // display, lies inside it.
    GdiCtxFillEllipse(&ctx, 5, 3, 21, 15);
    GdiCtxCloseWindow(&ctx);
    // The 30 × 20 layer then covers (40..69, 30..49): (69, 49) is its last pixel and (70, 50)
    // shows the main layer.
    GdiScrSetLayerPos(GDI_SCR_ADDITIONAL, 40, 30);
    int16_t x = 0, y = 0;
    GdiScrGetLayerPos(GDI_SCR_ADDITIONAL, &x, &y);
    EXPECT_EQ(40, x);
    EXPECT_EQ(30, y);
    Compose();
    EXPECT_EQ(Shown(Rgb(12, 12, 0)), Display(40, 30));
    EXPECT_EQ(Shown(Rgb(12, 12, 0)), Display(69, 49));
    EXPECT_EQ(Shown(Rgb(0, 10, 0)), Display(40 + 15, 30 + 10)) << "the ellipse's centre";
    EXPECT_EQ(Shown(Rgb(0, 0, 6)), Display(70, 50));
    // The frame's right column is at 20 + 50 - 1 = 69 and crosses the additional layer's area.
    // (39, 30), just left of that area, shows the framed window's fill.
    EXPECT_EQ(Shown(Rgb(15, 15, 15)), Display(69, 25)) << "the main layer's frame above the additional layer";
    EXPECT_EQ(Shown(Rgb(6, 0, 0)), Display(39, 30));
    ExpectGolden("scr_layers");
    // With the additional layer gone, (40, 30) shows the main layer's framed window.
    GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, 0);
    Compose();
    EXPECT_EQ(Shown(Rgb(6, 0, 0)), Display(40, 30));
}

TEST_F(ScrTest, MainLayerValuesAndFlagsAreKeptInRange)
{
    struct Case {
        int16_t a, b, wantA, wantB;
    } cases[] = {{0, 0, 32, 16}, {4100, 20, 4, 20}, {31, 15, 32, 16}, {32, 16, 32, 16}, {-5, -5, 32, 16},
                 {0x1FFF, 0x7FF, 0xFFF, 0x3FF}};
    for (const Case& c : cases) {
        GdiScrSetLayerPos(GDI_SCR_MAIN, c.a, c.b);
        int16_t a = 0, b = 0;
        GdiScrGetLayerPos(GDI_SCR_MAIN, &a, &b);
        EXPECT_EQ(c.wantA, a) << c.a;
        EXPECT_EQ(c.wantB, b) << c.b;
    }
    // Only the 0x43 bits are kept, so 0x04 alone reads back as 0.
    GdiScrSetFlags(0xFFFF);
    EXPECT_EQ(0x43, GdiScrGetFlags());
    GdiScrSetFlags(0x04);
    EXPECT_EQ(0, GdiScrGetFlags());
    // The background keeps its attribute as well as its colour; the two are compared as colour
    // words.
    const GdiColorRec c = Rgb(1, 2, 3, GDI_ATTR_SHADOW);
    GdiScrSetBackground(&c);
    GdiColorRec got{};
    GdiScrGetBackground(&got);
    EXPECT_EQ(GdiColorToWord(c), GdiColorToWord(got));
}

TEST_F(ScrTest, ChecksPanic)
{
    const GDI_HANDLE w = Window(0, 0, 10, 10, 0);
    const GDI_HANDLE words = GdiBmpCreate(64, 4, 16);
    // A 2-bit layer bitmap 63 wide is refused, while one 64 wide is accepted below.
    const GDI_HANDLE narrow = GdiBmpCreate(63, 4, 2);
    const GDI_HANDLE wide = GdiBmpCreate(64, 4, 2);
    const GDI_HANDLE packed = GdiBmpCreate(8, 8, 1);
    struct Case {
        const char* name;
        uint16_t code;
        std::function<void()> call;
    } cases[] = {
        {"window as 2-bit layer", GDI_ERR_NOT_SUPPORTED, [&] { GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL_2BIT, w); }},
        {"layer 3", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiScrSetLayerWindow(3, w); }},
        {"bitmap as layer window", GDI_ERR_INVALID_HANDLE, [&] { GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, words); }},
        {"bitmap on a window layer", GDI_ERR_NOT_SUPPORTED, [&] { GdiScrSetLayerBitmap(GDI_SCR_MAIN, words); }},
        {"2-bit layer 63 wide", GDI_ERR_INCOMPATIBLE_BITMAP,
         [&] { GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT, narrow); }},
        {"16-bit as 2-bit layer", GDI_ERR_INCOMPATIBLE_BITMAP,
         [&] { GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT, words); }},
        {"1-bit as additional", GDI_ERR_INCOMPATIBLE_BITMAP, [&] { GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL, packed); }},
        {"window as layer bitmap", GDI_ERR_INVALID_HANDLE, [&] { GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL, w); }},
        {"null background", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiScrSetBackground(nullptr); }},
        {"background into null", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiScrGetBackground(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, PanicCode(c.call)) << c.name;
    // A refused bitmap is not left on the layer.
    EXPECT_EQ(0, GdiScrGetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT)) << "refused bitmaps are not shown";

    // A layer that shows a bitmap directly takes no window, and no window 0 either.
    EXPECT_EQ(wide, GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT, wide));
    EXPECT_PANIC(GDI_ERR_NOT_SUPPORTED, GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, w));
    EXPECT_PANIC(GDI_ERR_NOT_SUPPORTED, GdiScrSetLayerWindow(GDI_SCR_ADDITIONAL, 0));
    GdiScrSetLayerBitmap(GDI_SCR_ADDITIONAL_2BIT, 0);
    for (GDI_HANDLE h : {words, narrow, wide, packed})
        GdiResRelease(h);

    // After the screen module stops, its calls panic; a second stop is harmless, but a second
    // start panics.
    GdiScrDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiScrUpdate());
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiScrGetFlags());
    GdiScrDone();
    GdiScrInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiScrInit());
}

} // namespace
