// Screen layers: background colour, main and additional layer, and the refresh unit's programming.
#include "gdi/GdiScr.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"

namespace {
// What one layer shows: a window's view or a bitmap, the shown bitmap locked.
struct Layer {
    GDI_HANDLE wnd = 0;      // the layer window, or 0 when a bitmap is shown directly
    GDI_HANDLE bitmap = 0;   // locked through GdiResLock while recorded
    // Format of the locked bitmap as GdiBmpGetInfo reports it; GdiScrUpdate passes it to
    // GdiScrCombinationMode to pick the layer mode.
    uint8_t format = 0;
    uint8_t kind = 0;        // 1 window or ordinary bitmap, 2 the 2-bit layer; 0 empty
};

// All module state in one record; GdiScrInit resets it by assigning a fresh Screen, so both layers
// start empty and the main-layer values start at 32 and 16, the lowest values GdiScrSetLayerPos
// keeps.
struct Screen {
    bool init = false;
    GDI_HANDLE background = 0;   // palette of 2 entries, entry 0 the background colour
    Layer main;
    Layer add;
    int16_t addX = 0, addY = 0;
    uint16_t mainA = 32, mainB = 16;
    uint16_t flags = 0;
    // Shared buffer for the programming steps of GdiScrUpdate; Program sets only its kind, so each
    // step must reset it before filling it.
    GdiGEScreenRequest request{};
};
Screen g_scr;

constexpr GdiColorRec kStartBackground{0, 0, 0, GDI_ATTR_TRANSPARENT};

void CheckRunning() { GDI_CHECK(g_scr.init, GDI_ERR_NOT_INITIALIZED); }

uint8_t FormatOf(GDI_HANDLE bmp)
{
    GdiBitmapInfo info;
    GdiBmpGetInfo(bmp, &info);
    return info.format;
}

// True only for a layer filled by GdiScrSetLayerBitmap; it keeps window and bitmap setups from
// replacing each other.
bool ShowsBitmapDirectly(const Layer& l) { return l.wnd == 0 && l.bitmap != 0; }

// Gives the layer's bitmap back and empties the layer.
void Clear(Layer& l)
{
    // The handle is saved before the reset zeroes it, and the unlock comes only after the layer no
    // longer names the bitmap.
    const GDI_HANDLE bmp = l.bitmap;
    l = Layer{};
    if (bmp)
        GdiResUnlock(bmp);
}

void Program(int32_t kind)
{
    g_scr.request.kind = kind;
    GdiGEProgramScreen(&g_scr.request);
}

// A window layer shows while its window is visible, with the view the window has now; a bitmap
// layer always shows.
bool Shown(Layer& l)
{
    if (!l.bitmap)
        return false;
    if (!l.wnd)
        return true;
    if (!(GdiWndGetFlags(l.wnd) & GDI_WND_VISIBLE))
        return false;
    GdiWndInfo info;
    GdiWndGetInfo(l.wnd, &info);
    // When the window's view has changed, for example after GdiWndResize made a new one, the lock
    // is moved to the new view before the old one is unlocked, and the format is updated to match.
    if (info.view && info.view != l.bitmap) {
        GdiResLock(info.view);
        GdiResUnlock(l.bitmap);
        l.bitmap = info.view;
        l.format = FormatOf(info.view);
    }
    return true;
}
} // namespace

uint8_t GdiScrCombinationMode(int32_t mainFormat, int32_t addFormat, bool add2Bit)
{
    // The 2-bit test comes before the format tests. For example, an INDEX8 main with a WORDS
    // additional layer gives 11, and an RGB565 main gives 2 alone or 12 with any additional layer.
    // Combinations not listed give 3.
    switch (mainFormat) {
    case GDI_BMP_FORMAT_WORDS:
        if (addFormat < 0)
            return 0;
        if (add2Bit)
            return 6;
        if (addFormat == GDI_BMP_FORMAT_WORDS)
            return 8;
        if (addFormat == GDI_BMP_FORMAT_INDEX8)
            return 10;
        return 3;
    case GDI_BMP_FORMAT_INDEX8:
        if (addFormat < 0)
            return 1;
        if (add2Bit)
            return 3;
        if (addFormat == GDI_BMP_FORMAT_WORDS)
            return 11;
        if (addFormat == GDI_BMP_FORMAT_INDEX8)
            return 9;
        return 3;
    case GDI_BMP_FORMAT_RGB565:
        return addFormat < 0 ? 2 : 12;
    default:
        return 3;
    }
}

bool GdiScrIsRunning() { return g_scr.init; }

void GdiScrInit()
{
    GDI_CHECK(!g_scr.init, GDI_ERR_ALREADY_INITIALIZED);
    g_scr = Screen{};
    // If the palette cannot be made, background stays 0, and getting or setting the background
    // then does nothing.
    g_scr.background = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    if (g_scr.background)
        GdiColorSetEntry(g_scr.background, 0, &kStartBackground);
    // init is set before GdiScrUpdate, whose CheckRunning would otherwise fail; with both layers
    // empty, the first update programs only the background.
    g_scr.init = true;
    GdiGaScreenStart();
    GdiScrUpdate();
}

void GdiScrDone()
{
    if (g_scr.init)
        GdiGaScreenStop();
    g_scr.init = false;
}

void GdiScrSetBackground(const GdiColorRec* color)
{
    CheckRunning();
    GDI_CHECK(color != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (g_scr.background && color)
        GdiColorSetEntry(g_scr.background, 0, color);
    GdiScrUpdate();
}

void GdiScrGetBackground(GdiColorRec* color)
{
    CheckRunning();
    GDI_CHECK(color != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (g_scr.background && color)
        GdiColorGetEntry(g_scr.background, 0, color);
}

void GdiScrSetFlags(uint16_t flags)
{
    CheckRunning();
    // Bits outside the mask are dropped without error; for example 0xFF is kept as 0x43.
    g_scr.flags = flags & kGdiScrFlagMask;
    GdiScrUpdate();
}

uint16_t GdiScrGetFlags()
{
    CheckRunning();
    return g_scr.flags;
}

GDI_HANDLE GdiScrSetLayerWindow(uint16_t layer, GDI_HANDLE wnd)
{
    CheckRunning();
    GDI_CHECK(layer != GDI_SCR_ADDITIONAL_2BIT, GDI_ERR_NOT_SUPPORTED);
    GDI_CHECK(layer <= GDI_SCR_ADDITIONAL, GDI_ERR_ILLEGAL_ARGUMENTS);
    Layer& l = layer == GDI_SCR_MAIN ? g_scr.main : g_scr.add;
    // A layer filled by GdiScrSetLayerBitmap must first be emptied there with bitmap 0 before a
    // window can take it.
    GDI_CHECK(!ShowsBitmapDirectly(l), GDI_ERR_NOT_SUPPORTED);
    if (wnd)
        GdiWndGetFlags(wnd);   // must be a window
    if (l.wnd) {
        const GDI_HANDLE old = l.wnd;
        Clear(l);
        // A window that the other layer shows as well stays a layer window.
        const Layer& other = layer == GDI_SCR_MAIN ? g_scr.add : g_scr.main;
        // The layer flag is cleared before detaching, since GdiWndDetachView refuses the last
        // detach while the flag is set. A window shown in both layers holds two attaches, so this
        // detach only lowers its count.
        GdiWndSetLayer(old, other.wnd == old);
        GdiWndDetachView(old);
    }
    GDI_HANDLE view = 0;
    // A window that gets no view, because it is too large for a bitmap or because memory ran out,
    // leaves the layer empty, is not flagged as a layer, and 0 is returned.
    if (wnd) {
        view = GdiWndAttachView(wnd);
        if (view) {
            GdiWndSetLayer(wnd, true);
            // The layer holds its own lock on top of the attach, which lets Shown move the lock to
            // a newer view later.
            GdiResLock(view);
            l = Layer{wnd, view, FormatOf(view), 1};
        }
    }
    GdiScrUpdate();
    return view;
}

GDI_HANDLE GdiScrGetLayerWindow(uint16_t layer)
{
    CheckRunning();
    GDI_CHECK(layer <= GDI_SCR_ADDITIONAL, GDI_ERR_ILLEGAL_ARGUMENTS);
    return layer == GDI_SCR_MAIN ? g_scr.main.wnd : layer == GDI_SCR_ADDITIONAL ? g_scr.add.wnd : 0;
}

GDI_HANDLE GdiScrSetLayerBitmap(uint16_t kind, GDI_HANDLE bmp)
{
    CheckRunning();
    GDI_CHECK(kind <= GDI_SCR_ADDITIONAL_2BIT, GDI_ERR_ILLEGAL_ARGUMENTS);
    // Kinds 1 and 2 share the additional layer; the kind selects only the checks and the recorded
    // layer kind.
    Layer& l = kind == GDI_SCR_MAIN ? g_scr.main : g_scr.add;
    GDI_CHECK(l.wnd == 0, GDI_ERR_NOT_SUPPORTED);
    GdiBitmapInfo info{};
    if (bmp) {
        GDI_CHECK(GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
        GdiBmpGetInfo(bmp, &info);
        if (kind == GDI_SCR_ADDITIONAL_2BIT)
            GDI_CHECK(info.format == GDI_BMP_FORMAT_PACKED && info.bpp == 2 && info.width == kGdiScr2BitWidth,
                      GDI_ERR_INCOMPATIBLE_BITMAP);
        else
            GDI_CHECK(info.format == GDI_BMP_FORMAT_WORDS || info.format == GDI_BMP_FORMAT_INDEX8 ||
                          info.format == GDI_BMP_FORMAT_RGB565,
                      GDI_ERR_INCOMPATIBLE_BITMAP);
    }
    // All checks run before Clear, so a refused bitmap leaves the old layer in place.
    Clear(l);
    if (bmp) {
        GdiResLock(bmp);
        l = Layer{0, bmp, info.format, uint8_t(kind == GDI_SCR_ADDITIONAL_2BIT ? 2 : 1)};
        GdiPaletteInfo pal{};
        // Only the 2-bit layer programs a palette; for other kinds pal stays zero-filled and used
        // stays 0.
        if (kind == GDI_SCR_ADDITIONAL_2BIT && info.palette)
            GdiColorGetPaletteInfo(info.palette, &pal);
        // A palette without colours has nothing to program.
        if (pal.used > 0) {
            // A local request is used, so the shared g_scr.request of GdiScrUpdate is left
            // untouched.
            GdiGEScreenRequest r{};
            r.kind = GDI_SCREEN_PALETTE;
            r.palette = info.palette;
            r.firstIndex = kGdiScr2BitFirstIndex;
            GdiGEProgramScreen(&r);
        }
    }
    GdiScrUpdate();
    return bmp;
}

GDI_HANDLE GdiScrGetLayerBitmap(uint16_t kind)
{
    CheckRunning();
    GDI_CHECK(kind <= GDI_SCR_ADDITIONAL_2BIT, GDI_ERR_ILLEGAL_ARGUMENTS);
    const Layer& l = kind == GDI_SCR_MAIN ? g_scr.main : g_scr.add;
    // A window's view is not reported here; GdiScrGetLayerWindow gives the window instead.
    if (!ShowsBitmapDirectly(l))
        return 0;
    if (kind == GDI_SCR_MAIN)
        return l.bitmap;
    // The additional kind must match: asking for kind 1 while a 2-bit bitmap is shown gives 0, and
    // the reverse also gives 0.
    return l.kind == (kind == GDI_SCR_ADDITIONAL_2BIT ? 2 : 1) ? l.bitmap : 0;
}

void GdiScrSetLayerPos(uint16_t layer, int16_t a, int16_t b)
{
    CheckRunning();
    GDI_CHECK(layer <= GDI_SCR_ADDITIONAL, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (layer == GDI_SCR_ADDITIONAL) {
        g_scr.addX = a;
        g_scr.addY = b;
    } else if (layer == GDI_SCR_MAIN) {
        // A value below 32 becomes 32; otherwise only its low 12 bits are kept, so 5000 becomes
        // 904. b works the same way with a floor of 16 and 10 bits, so 1100 becomes 76.
        g_scr.mainA = a >= 32 ? uint16_t(a & 0xFFF) : 32;
        g_scr.mainB = b > 15 ? uint16_t(b & 0x3FF) : 16;
    }
    GdiScrUpdate();
}

void GdiScrGetLayerPos(uint16_t layer, int16_t* a, int16_t* b)
{
    CheckRunning();
    GDI_CHECK(layer <= GDI_SCR_ADDITIONAL, GDI_ERR_ILLEGAL_ARGUMENTS);
    const bool add = layer == GDI_SCR_ADDITIONAL;
    if (a)
        *a = add ? g_scr.addX : int16_t(g_scr.mainA);
    if (b)
        *b = add ? g_scr.addY : int16_t(g_scr.mainB);
}

void GdiScrUpdate()
{
    CheckRunning();
    GdiGEScreenRequest& r = g_scr.request;
    // Shown may swap a window layer's locked bitmap for its current view, so it must run before
    // the bitmaps are read below.
    const bool mainShown = Shown(g_scr.main);
    // Without a main layer the additional layer is not shown either.
    const bool addShown = Shown(g_scr.add) && mainShown;
    if (mainShown) {
        // Each step clears the request first so no field from an earlier step carries over; the
        // order is main, then additional, then background.
        r = GdiGEScreenRequest{};
        r.bitmap = g_scr.main.bitmap;
        Program(GDI_SCREEN_MAIN);
        GdiGaScreenMainLayer(g_scr.mainA, g_scr.mainB);
        if (addShown) {
            r = GdiGEScreenRequest{};
            r.bitmap = g_scr.add.bitmap;
            r.x = g_scr.addX;
            r.y = g_scr.addY;
            Program(GDI_SCREEN_ADDITIONAL);
        }
    }
    r = GdiGEScreenRequest{};
    r.palette = g_scr.background;
    // A layer that is not shown passes -1, so a hidden window or an empty layer selects the mode
    // without that layer.
    r.layerMode = GdiScrCombinationMode(mainShown ? g_scr.main.format : -1, addShown ? g_scr.add.format : -1,
                                        addShown && g_scr.add.kind == 2);
    r.screenFlags = g_scr.flags;
    // The background is programmed on every update, even when no layer is shown.
    Program(GDI_SCREEN_BACKGROUND);
}
