// Library start-up: every module of the graphics library in its fixed order on one memory area.
#include "gdi/GdiLib.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiHash.h"
#include "gdi/GdiList.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiReg.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiScr.h"
#include "gdi/GdiWnd.h"

namespace {
// True between a completed GdiInit and the next GdiDone.
bool g_running = false;
// Incremented only after every module has started.
uint32_t g_starts = 0;
constexpr char kVersion[] = "Cendra graphics library 1.0";
}  // namespace

void GdiInit(void* start, uint32_t size) {
    // A running library is refused before anything of it is bound anew.
    GDI_CHECK(!g_running, GDI_ERR_ALREADY_INITIALIZED);
    uint8_t* usable = nullptr;
    uint32_t usableSize = 0;
    // The accelerator binding hands back the part of the area that the heap may divide.
    GdiGaCreate(start, size, &usable, &usableSize);
    GdiMemInit(usable, usableSize);
    // Installed after GdiMemInit, since setting a handler needs an initialised heap.
    GdiMemSetOutOfMemoryHandler(GdiOutOfMemory, nullptr, nullptr, nullptr);
    GdiHashInit();
    GdiListInit();
    GdiResInit();
    GdiColorInit();
    GdiBmpInit();
    GdiFontInit();
    GdiTtxInit();
    GdiGEInit();
    GdiRegInit();
    GdiWndInit();
    GdiScrInit();
    GdiCtxInit();
    // Set only after every module has started, so a start that stops part way is not reported as
    // running.
    g_running = true;
    ++g_starts;
}

void GdiDone() {
    // Cleared first. The modules then stop in the reverse of their start order, with the heap and
    // the accelerator binding last.
    g_running = false;
    GdiCtxDone();
    GdiScrDone();
    GdiWndDone();
    GdiRegDone();
    GdiGEDone();
    GdiTtxDone();
    GdiFontDone();
    GdiBmpDone();
    GdiColorDone();
    GdiResDone();
    GdiListDone();
    GdiHashDone();
    GdiMemDone();
    GdiGaDestroy();
}

const char* GdiGetVersion() { return kVersion; }

bool GdiIsRunning() { return g_running; }

uint32_t GdiStartCount() { return g_starts; }
