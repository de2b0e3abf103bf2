// Demonstration entries: the graphics library on the library's memory area, showing one root
// picture of 640 x 480 filled with one colour on a black screen.
//
// The graphics library has no windows, screen module or drawing engine yet. So the root window is
// a bitmap in the window format (16-bit colour words), and the screen and the fill are programmed
// with the words that the screen module and the engine send for them: main layer address and
// size, background colour with the layer mode, and a constant-colour transfer over the picture.
#include <initializer_list>

#include "Cendra.h"
#include "gdi/GaWords.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include "ui/DispGuard.h"
#include "ui/DispState.h"

namespace {
constexpr uint32_t kDemoAreaSize = 1000000;
constexpr int16_t kDemoWidth = 640;
constexpr int16_t kDemoHeight = 480;
constexpr GdiColorRec kDemoBackground{0, 0, 0, GDI_ATTR_OPAQUE};
constexpr GdiColorRec kDemoColour{3, 3, 3, GDI_ATTR_OPAQUE};

struct Demo {
    GDI_HANDLE window = 0;       // the root window's picture, locked while it is shown
    int32_t pixels = 0;          // offset of its first pixel from the memory base
    uint32_t libraryStart = 0;   // the library start it belongs to
};
Demo g_demo;

// Hands words to the accelerator from a heap block of the engine's memory class.
void Send(std::initializer_list<uint32_t> words, bool screen)
{
    const GDI_HANDLE block = GdiMemAlloc(uint32_t(words.size() * 4), GDI_MEMCLASS_ENGINE, GDI_MEM_PAGE);
    if (block == 0)
        return;
    {
        GdiMemLockGuard lock(block);
        uint8_t* at = lock.data();
        for (uint32_t w : words) {
            ga::WriteWord(at, w);
            at += 4;
        }
        if (screen)
            GdiGaSendScreenSequence(lock.data(), uint16_t(words.size()));
        else
            GdiGaSendSequence(lock.data(), uint16_t(words.size()));
    }
    GdiMemFree(block);
}

// The picture as the main layer (16-bit pixels, layer mode 0) over the background colour.
void ShowAsMainLayer(const Demo& d)
{
    const uint16_t bg = GdiColorToWord(kDemoBackground);
    ga::Background b;
    b.blue4 = bg & 0xF;
    b.green4 = (bg >> 4) & 0xF;
    b.red4 = (bg >> 8) & 0xF;
    b.attribute = (bg >> 13) & 3;
    b.layerMode = 0;
    Send({ga::EncodeMainAddress(d.pixels), ga::EncodeMainSize(kDemoWidth, kDemoHeight), ga::EncodeBackground(b)},
         true);
}

// Fills the whole picture with the demonstration colour as direct-colour pixels.
void Fill(const Demo& d)
{
    ga::TransferMode mode;
    mode.selector = uint32_t(ga::FormatToSelector(4, 1));   // constant colour, direct transfer
    Send({ga::EncodePaletteRegister(0, GdiColorToWord(kDemoColour)), ga::EncodeMode(mode),
          ga::EncodeDestination(d.pixels), ga::EncodeSteps(0, 0), ga::EncodeSize(kDemoWidth, kDemoHeight, true)},
         false);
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
        d.window = GdiBmpCreate(kDemoWidth, kDemoHeight, 16);
        if (d.window == 0)   // no room; the running library panics before this
            return Result(ERR_GDI);
        const uint8_t* picture = GdiResLock(d.window) + kGdiResHeader + kGdiBitmapHeader;
        d.pixels = int32_t(picture - GdiGaMemoryBase());
        ShowAsMainLayer(d);
        Fill(d);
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
            Fill(d);
        GdiDone();
        return Result(RET_OK);
    });
}

// These do nothing and leave the last result code as it is.
CENDRA_EXPORT CENDRA_RESULT DemoText(int32_t, int32_t, int32_t) { return RET_OK; }
CENDRA_EXPORT CENDRA_RESULT DemoBitmap(int32_t, int32_t) { return RET_OK; }
CENDRA_EXPORT CENDRA_RESULT DemoButton(int32_t, int32_t, int32_t, int32_t) { return RET_OK; }
