#pragma once
// Shared set-up of the graphics library's benchmarks: the simulator initialised, the library
// started on the largest area the heap takes, a screen-sized target bitmap shown
// as the main layer, and a host that recomposes each written rectangle from the transfer
// callback (as Anvira's preview does) or nothing (the engine and accelerator alone).
#include "CendraSim.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiList.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace gdibench {

constexpr uint32_t kAreaSize = 4193280;   // the largest area the heap takes
alignas(64) inline uint8_t g_area[kAreaSize];

inline void RebuildWritten(SimTransferInfo* info)
{
    SimRebuildRect(info, 0);
}

// Starts the simulator and the library once per process; `recompose` installs the host's
// transfer callback. Returns a width x height target (format 0) shown as the main layer.
inline GDI_HANDLE Start(int16_t width, int16_t height, bool recompose)
{
    static bool started = false;
    if (started)
        GdiGEFlush();
    started = true;
    GdiDone();
    SimDone();
    SimInit();
    SimSetBitmapSize(width, height);
    SimInstallGraphicsAcceleratorCallback(recompose ? RebuildWritten : nullptr);
    GdiInit(g_area, kAreaSize);
    GDI_HANDLE target = GdiBmpCreate(width, height, 16);
    GDI_HANDLE background = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    const GdiColorRec black{0, 0, 0, 0};
    GdiColorSetEntry(background, 0, &black);
    GdiGEScreenRequest main{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, target, 0};
    GdiGEProgramScreen(&main);
    GdiGEScreenRequest back{GDI_SCREEN_BACKGROUND, background, 0, 0, 0, 0, 0, 0};
    GdiGEProgramScreen(&back);
    GdiGEFlush();
    if (!target)
        std::abort();
    return target;
}

// A colour table of 256 slots: slot 0 dark, slot 1 white, the rest a ramp.
inline GDI_HANDLE Colours()
{
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 256);
    for (int i = 0; i < 256; ++i) {
        const GdiColorRec c = i == 1 ? GdiColorRec{15, 15, 15, 0}
                                     : GdiColorRec{uint8_t(i % 16), uint8_t(i / 16), uint8_t(i % 7), 0};
        GdiColorSetEntry(pal, uint8_t(i), &c);
    }
    return pal;
}

// A fixed-width 1-bit font of codes 32-127, `width` x `height`, with a pattern in every glyph.
inline GDI_HANDLE FixedFont(uint16_t width, uint16_t height)
{
    GDI_HANDLE font = GdiFontCreate(32, 96, width, height, 1);
    uint8_t bits[128 * 128 / 8];
    for (uint16_t c = 32; c < 128; ++c) {
        for (uint32_t i = 0; i < GdiFontGlyphRoom(width, height, 1); ++i)
            bits[i] = uint8_t(c * 31 + i * 7);
        GdiFontSetGlyph(font, c, bits);
    }
    return font;
}

}  // namespace gdibench
