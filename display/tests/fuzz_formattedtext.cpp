// Draws arbitrary formatted texts, plain texts and text-grid cells through the graphics engine
// into the simulated accelerator. The first bytes pick the primitive, its flags and position;
// the rest is the text (an exact copy, so reading past it is seen by the sanitizer) or the grid's
// cells. Targets narrower than what they draw take the work-block transfers that cut a source to
// its visible columns. No input may make the engine panic, read past the text, write outside the target or the
// work block, or leave the heap inconsistent.
#include "CendraSim.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiList.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

alignas(64) uint8_t g_area[2 << 20];

constexpr int16_t kW = 160, kH = 120;

// Targets: the full one and narrow ones, narrower than many glyphs, cells and bitmaps.
constexpr int16_t kTargetWidths[4] = {kW, 1, 7, 13};

struct World {
    GDI_HANDLE targets[4] = {};
    GDI_HANDLE target = 0, colors = 0, fixed = 0, cached = 0, variable = 0;
    GDI_HANDLE fonts = 0, bitmaps = 0, style = 0;
    std::vector<uint8_t> glyphBits;
    std::vector<GdiFontGlyph> table;
    GdiFontSource cachedSource{}, variableSource{};
    GdiResDescriptor cachedDesc{}, variableDesc{};
};
World g;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool Start()
{
    // Panic reports would flood the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SimInit();
    GdiInit(g_area, sizeof g_area);
    for (int i = 0; i < 4; ++i) {
        g.targets[i] = GdiBmpCreate(kTargetWidths[i], kH, 16);
        Check(g.targets[i] != 0);
    }
    g.target = g.targets[0];
    g.colors = GdiColorCreatePalette(GDI_PAL_COLORS, 256);
    for (int i = 0; i < 256; ++i) {
        const GdiColorRec c{uint8_t(i), uint8_t(i >> 4), uint8_t(i * 3), uint8_t(i >> 6)};
        GdiColorSetEntry(g.colors, uint8_t(i), &c);
    }
    // Fonts: fixed 1-bit 6 x 8 (codes 32-127), cached 1-bit and variable 2-bit from one source
    // table (codes 32-191, widths 1 to 9).
    g.fixed = GdiFontCreate(32, 96, 6, 8, 1);
    for (uint16_t c = 32; c < 128; ++c) {
        uint8_t bits[6];
        for (int i = 0; i < 6; ++i)
            bits[i] = uint8_t(c * 37 + i * 11);
        GdiFontSetGlyph(g.fixed, c, bits);
    }
    g.glyphBits.resize(160 * 24);
    for (size_t i = 0; i < g.glyphBits.size(); ++i)
        g.glyphBits[i] = uint8_t(i * 2654435761u >> 7);
    for (int i = 0; i < 160; ++i)
        g.table.push_back({g.glyphBits.data() + 24 * i, uint16_t(1 + i % 9)});
    g.cachedSource = {32, 160, 1, 10, GDI_FONT_CACHED, g.table.data()};
    g.variableSource = {32, 160, 2, 10, GDI_FONT_VARIABLE, g.table.data()};
    g.cachedDesc = {GDI_RES_FONT, &g.cachedSource, sizeof g.cachedSource};
    g.variableDesc = {GDI_RES_FONT, &g.variableSource, sizeof g.variableSource};
    g.cached = GdiResLoad(&g.cachedDesc, 1);
    g.variable = GdiResLoad(&g.variableDesc, 1);
    g.fonts = GdiListCreate(4);
    GdiListSet(g.fonts, 1, g.fixed);
    GdiListSet(g.fonts, 2, g.cached);
    GdiListSet(g.fonts, 3, g.variable);
    g.bitmaps = GdiListCreate(3);
    GDI_HANDLE packed = GdiBmpCreate(13, 9, 1);
    GDI_HANDLE words = GdiBmpCreate(5, 7, 16);
    GdiListSet(g.bitmaps, 0, packed);
    GdiListSet(g.bitmaps, 2, words);
    static GdiTextCell cell{'A', 0, 0};
    g.style = GdiTtxCreate(1, 1, 6, 8, &cell);
    GdiTtxSetFont(g.style, g.fixed, 0);
    GdiTtxSetFont(g.style, g.cached, 1);
    Check(g.target && g.colors && g.fixed && g.cached && g.variable && g.fonts && g.bitmaps && g.style);
    return true;
}

// Reads the header bytes of an input.
struct Header {
    uint8_t kind, flags, font, extra;
    int16_t x, y;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    if (size < 6)
        return 0;
    const Header h{data[0], data[1], data[2], data[3], int16_t(int8_t(data[4]) * 3), int16_t(int8_t(data[5]) * 2)};
    const uint8_t* body = data + 6;
    const size_t bodySize = size - 6;
    static const GDI_HANDLE* kFonts[] = {&g.fixed, &g.cached, &g.variable};

    GdiGEPrimitive p{};
    p.target = g.targets[(h.font >> 4) & 3];
    p.colorTable = g.colors;
    p.x = h.x;
    p.y = h.y;
    p.flags = h.flags;
    p.fontList = g.fonts;
    p.bitmapList = g.bitmaps;
    p.resource = *kFonts[h.font % 3];
    GdiRect clip{int16_t(h.extra & 0x0F), int16_t(h.extra >> 4), int16_t(kW - 20), int16_t(kH - 10)};
    if (h.extra & 0x80)
        p.clip = &clip;
    // An exact copy of the text: a unit read past it is an overflow.
    std::vector<uint8_t> text(body, body + bodySize);
    p.text = text.empty() ? nullptr : text.data();
    p.textLength = int32_t(bodySize / ((h.kind & 1) ? 2 : 1));
    std::vector<GdiTextCell> cells;
    GdiFmtLayout layout;

    switch (h.kind % 4) {
    case 0:   // formatted text, 8 or 16-bit units
    case 1: {
        if (text.empty())
            return 0;
        const bool wide = h.kind % 4 == 1;
        p.kind = wide ? GDI_PRIM_FORMATTED16 : GDI_PRIM_FORMATTED;
        GdiFmtSources sources{p.resource, g.fonts, g.bitmaps};
        try {
            GdiFontMeasureFormatted(&sources, p.text, uint32_t(p.textLength), wide, int16_t(kW), uint16_t(h.flags & 0xC6),
                                    &layout, nullptr, nullptr);
        } catch (const GdiPanicError& e) {
            // Measuring refuses unknown commands; drawing ignores them. Give every line a height.
            Check(e.code == GDI_ERR_INVALID_ESCAPE_CHARACTER);
            layout.lines = kGdiFmtMaxLines;
            for (int i = 0; i < kGdiFmtMaxLines; ++i) {
                layout.x[i] = int16_t(i * 7 % 40 - 20);
                layout.height[i] = int16_t(i % 5 * 4);
            }
        }
        p.lineX = layout.x;
        p.lineHeight = layout.height;
        p.lineCount = int32_t(layout.lines) - (h.extra & 0x40 ? 1 : 0);
        break;
    }
    case 2:   // plain text, 8 or 16-bit characters
        if (text.empty())
            return 0;
        p.kind = (h.kind & 0x10) ? GDI_PRIM_TEXT16 : GDI_PRIM_TEXT;
        if (p.kind == GDI_PRIM_TEXT16)
            p.textLength = int32_t(bodySize / 2);
        break;
    default: {   // text grid: the body holds the cells
        const uint16_t columns = uint16_t(1 + h.extra % 16);
        const size_t count = bodySize / 6;
        const uint16_t rows = uint16_t(std::min<size_t>(count / columns, 12));
        if (rows == 0)
            return 0;
        for (size_t i = 0; i < size_t(rows) * columns; ++i) {
            const uint8_t* c = body + 6 * i;
            // Font slots 0 and 1 hold fonts, the others are empty.
            cells.push_back({uint16_t(c[0] | c[1] << 8), 0,
                             uint32_t(c[2] | c[3] << 8 | c[4] << 16 | c[5] << 24) & ~uint32_t(0x0E)});
        }
        GdiTtxSetCells(g.style, rows, columns, cells.data());
        GdiTtxSetMargins(g.style, uint16_t(h.font % 4), uint16_t(h.font / 4 % 4));
        p.kind = GDI_PRIM_TEXT_GRID;
        p.resource = g.style;
        p.colorTable = 0;
        break;
    }
    }
    try {
        GdiGERender(&p);
        if (h.flags & 0x40)
            GdiGEFlush();
    } catch (const GdiPanicError&) {
        std::abort();
    }
    Check(GdiMemCheck() == 1);
    return 0;
}
