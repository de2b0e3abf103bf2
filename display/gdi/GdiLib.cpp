// Library start-up: every module of the graphics library in its fixed order on one memory area.
// Fonts, text styles, the graphics engine, regions, windows, the screen and the drawing contexts
// join the sequence at their places (after bitmaps) as they are built.
#include "gdi/GdiLib.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiHash.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"

namespace {
bool g_running = false;
uint32_t g_starts = 0;
}  // namespace

void GdiInit(void* start, uint32_t size) {
    // A running library is refused before anything of it is bound anew.
    GDI_CHECK(!g_running, GDI_ERR_ALREADY_INITIALIZED);
    uint8_t* usable = nullptr;
    uint32_t usableSize = 0;
    GdiGaCreate(start, size, &usable, &usableSize);
    GdiMemInit(usable, usableSize);
    GdiMemSetOutOfMemoryHandler(GdiOutOfMemory, nullptr, nullptr, nullptr);
    GdiHashInit();
    GdiResInit();
    GdiColorInit();
    GdiBmpInit();
    g_running = true;
    ++g_starts;
}

void GdiDone() {
    g_running = false;
    GdiBmpDone();
    GdiColorDone();
    GdiResDone();
    GdiHashDone();
    GdiMemDone();
    GdiGaDestroy();
}

bool GdiIsRunning() { return g_running; }

uint32_t GdiStartCount() { return g_starts; }
