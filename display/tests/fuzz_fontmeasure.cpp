// Measures arbitrary formatted and plain texts: byte 0 picks the unit width and the flags, byte 1
// the rectangle width, the rest is the text, without a terminator behind it. The only panic a
// text may cause is an unknown escape; nothing past the text is read and no font stays locked.
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontData.h"
#include "gdi/GdiFontText.h"
#include "gdi/GdiHash.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
alignas(64) uint8_t g_area[1 << 20];
GdiFmtSources g_sources;
GDI_HANDLE g_fonts[3];

GDI_HANDLE List(std::vector<GDI_HANDLE> items)
{
    GDI_HANDLE h = GdiMemAlloc(2 * uint32_t(items.size()) + 2, GDI_MEMCLASS_LIST,
                               GDI_MEM_ZERO | GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    uint16_t n = uint16_t(items.size());
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, items.data(), 2 * items.size());
    GdiMemUnlock(h);
    return h;
}

bool Start()
{
    // Panic reports would flood the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    GdiMemInit(g_area, sizeof g_area);
    GdiHashInit();
    GdiResInit();
    GdiColorInit();
    GdiBmpInit();
    GdiFontInit();
    g_fonts[0] = GdiResLoad(GdiBuiltinFont(2), 0);
    g_fonts[1] = GdiResLoad(GdiBuiltinFont(5), 0);
    g_fonts[2] = GdiResLoad(GdiBuiltinGridFont(), 0);
    GDI_HANDLE bmp = GdiBmpCreate(20, 40, 16);
    g_sources = GdiFmtSources{g_fonts[0], List({0, g_fonts[1], 0, g_fonts[2], GdiResLoad(GdiBuiltinSymbolFont(), 0)}),
                              List({0, bmp, 0})};
    return true;
}

void ExpectUnlocked()
{
    for (GDI_HANDLE f : g_fonts)
        if (GdiMemGetFlags(f) & GDI_BLK_LOCKED)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    if (size < 2)
        return 0;
    const bool wide = data[0] & 1;
    const uint16_t flags = uint16_t(data[0] & 0xF6);
    const int16_t rect = int16_t(int8_t(data[1]) * 64);
    // A copy of exactly the text, so that reading past it is seen by the sanitizer.
    std::vector<uint8_t> text(data + 2, data + size);
    const uint32_t units = uint32_t(wide ? text.size() / 2 : text.size());
    const uint8_t* p = text.empty() ? data : text.data();
    GdiFmtLayout layout;
    uint16_t w = 0, h = 0;
    try {
        GdiFontMeasureFormatted(&g_sources, p, units, wide, rect, flags, &layout, &w, &h);
        if (layout.lines < 1 || layout.lines > kGdiFmtMaxLines || w > kGdiMaxExtent || h > kGdiMaxExtent)
            std::abort();
    } catch (const GdiPanicError& e) {
        if (e.code != GDI_ERR_INVALID_ESCAPE_CHARACTER)
            std::abort();
    }
    ExpectUnlocked();
    // The same bytes as plain texts.
    if (wide)
        GdiFontMeasureText16N(g_fonts[0], p, units, &w, &h);
    else
        GdiFontMeasureTextN(g_fonts[1], reinterpret_cast<const char*>(p), units, &w, &h);
    if (w > kGdiMaxExtent)
        std::abort();
    ExpectUnlocked();
    if (GdiMemCheck() != 1)
        std::abort();
    return 0;
}
