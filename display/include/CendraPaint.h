#pragma once
// Host painting of the simulator's display bitmap. The table of painting hooks lives in a small
// library of its own (cendra_paint) that both Cendra and the host's painting adapter link, so the
// host installs its painting without Cendra exporting anything beyond its numbered functions.
// SimDrawBitmap, SimStretchBitmap and SimImportBackground paint through the installed hooks.
#include <cstdint>

#include "CendraSim.h"

// Pixels are 24-bit, rows bottom to top, each row blue, green, red per pixel, `stride` bytes
// apart. `read` fills such a buffer from a host bitmap and returns the number of rows it copied.
struct SimPaintHooks {
    void (*draw)(SimHostDC dc, int32_t x, int32_t y, const uint8_t* pixels, int32_t width,
                 int32_t height, int32_t stride);
    void (*stretch)(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                    const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t stride);
    int32_t (*read)(SimHostDC dc, SimHostBitmap bitmap, uint8_t* pixels, int32_t width,
                    int32_t height, int32_t stride);
};

#if defined(__GNUC__)
#define CENDRA_PAINT_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define CENDRA_PAINT_EXPORT extern "C"
#endif

// Installs the hooks (copied; null removes them, and painting then does nothing).
CENDRA_PAINT_EXPORT void CendraPaintInstall(const SimPaintHooks* hooks);
// The installed hooks; members are null where nothing is installed. Never null itself.
CENDRA_PAINT_EXPORT const SimPaintHooks* CendraPaintHooks(void);
