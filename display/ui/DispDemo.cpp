// Demonstration entries: the graphics library on the library's memory area, showing one root
// picture of 640 x 480 filled with one colour on a black screen.
#include "Cendra.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiScr.h"
#include "gdi/GdiWnd.h"
#include "ui/DispGuard.h"
#include "ui/DispState.h"

namespace {
constexpr uint32_t kDemoAreaSize = 1000000;
constexpr int16_t kDemoWidth = 640;
constexpr int16_t kDemoHeight = 480;
constexpr GdiColorRec kDemoBackground{0, 0, 0, GDI_ATTR_OPAQUE};
constexpr GdiColorRec kDemoColour{3, 3, 3, GDI_ATTR_OPAQUE};

struct Demo {
    GDI_HANDLE window = 0;       // the root window, shown as the main layer
    uint32_t libraryStart = 0;   // the library start it belongs to
};
Demo g_demo;

// Fills the whole window with the demonstration colour.
void Fill(GDI_HANDLE window)
{
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, window) != GDI_OK)
        return;
    GdiCtxSetColor(&ctx, 0, &kDemoColour);
    GdiCtxFillRect(&ctx, 0, 0, kDemoWidth, kDemoHeight);
    GdiCtxCloseWindow(&ctx);
}

CENDRA_RESULT Result(CENDRA_RESULT code) { return DispSetLastResult(code); }
} // namespace

CENDRA_EXPORT CENDRA_RESULT DemoInit()
{
    return DispGuard([] {
        g_demo = Demo{};
        GdiDone();
        GdiInit(DispMemoryArea(), kDemoAreaSize);
        Demo d;
        d.libraryStart = GdiStartCount();
        GdiScrSetBackground(&kDemoBackground);
        d.window = GdiWndCreate(0, 0, kDemoWidth, kDemoHeight, nullptr, 0);
        // No room for the window or its view: the running library panics before these fail.
        if (d.window == 0 || GdiScrSetLayerWindow(GDI_SCR_MAIN, d.window) == 0)
            return Result(ERR_GDI);
        GdiScrSetLayerPos(GDI_SCR_MAIN, 0, 0);
        GdiWndShow(d.window);
        Fill(d.window);
        g_demo = d;
        return Result(RET_OK);
    });
}

CENDRA_EXPORT CENDRA_RESULT DemoDone()
{
    return DispGuard([] {
        const Demo d = g_demo;
        g_demo = Demo{};
        if (d.window && GdiIsRunning() && GdiStartCount() == d.libraryStart)
            Fill(d.window);
        GdiDone();
        return Result(RET_OK);
    });
}

// These do nothing and leave the last result code as it is.
CENDRA_EXPORT CENDRA_RESULT DemoText(int32_t, int32_t, int32_t) { return RET_OK; }
CENDRA_EXPORT CENDRA_RESULT DemoBitmap(int32_t, int32_t) { return RET_OK; }
CENDRA_EXPORT CENDRA_RESULT DemoButton(int32_t, int32_t, int32_t, int32_t) { return RET_OK; }
