// Drawing primitives per second, for every kind 0 to 11, on a 320 x 240 screen: each iteration
// renders one primitive of a typical size and lets the engine send it. Argument 1 recomposes
// every written rectangle in the host's transfer callback (the whole path to the display
// bitmap, as in Anvira's preview); argument 0 measures engine and accelerator alone.
#include "GdiBenchRig.h"
#include "gdi/GdiFontText.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The screen is 320 x 240; every benchmark run restarts the library on a target of this size
// through gdibench::Start.
constexpr int16_t kW = 320, kH = 240;

// All handles one run needs; Prepare builds a fresh Scene each time, because Start shuts the
// library down and starts it again.
struct Scene {
    GDI_HANDLE target = 0, colors = 0, font = 0, bitmap16 = 0, bitmap1 = 0, style = 0, fonts = 0, bitmaps = 0;
    std::vector<GdiTextCell> cells;
    // Filled only for the formatted kinds, by measuring the text before the timed loop.
    GdiFmtLayout layout;
};

Scene Prepare(bool recompose)
{
    Scene s;
    s.target = gdibench::Start(kW, kH, recompose);
    s.colors = gdibench::Colours();
    s.font = gdibench::FixedFont(8, 16);
    s.bitmap16 = GdiBmpCreate(64, 64, 16);
    s.bitmap1 = GdiBmpCreate(64, 64, 1);
    for (GDI_HANDLE b : {s.bitmap16, s.bitmap1}) {
        GdiBitmapInfo info;
        GdiBmpGetInfo(b, &info);
        // Pixel bytes start behind the resource header and the bitmap header; the resource stays
        // locked only while they are written.
        uint8_t* px = GdiResLock(b) + kGdiResHeader + kGdiBitmapHeader;
        const uint32_t n = GdiBmpPixelBytes(64, 64, info.bpp);
        for (uint32_t i = 0; i < n; ++i)
            px[i] = uint8_t(i % 2 && info.bpp == 16 ? 0x80 | (i * 7 & 0x1F) : i * 13);
        GdiResUnlock(b);
        // Only a bitmap with its own palette gets entries, the first 1 << bpp slots of the shared
        // colour table, so a 1-bit bitmap takes slots 0 and 1.
        for (int i = 0; info.palette && i < (1 << info.bpp); ++i) {
            GdiColorRec c;
            GdiColorGetEntry(s.colors, uint8_t(i), &c);
            GdiColorSetEntry(info.palette, uint8_t(i), &c);
        }
    }
    // 80 cells for a 20 x 4 grid: letters cycle A to Z, the colour mode cycles 0 to 3, and the
    // bits 7 << 21 and 3 << 16 are the same in every cell.
    for (int i = 0; i < 20 * 4; ++i)
        s.cells.push_back({uint16_t('A' + i % 26), 0, uint32_t(i % 4) << GDI_CELL_COLOR_MODE_SHIFT | 7u << 21 | 3u << 16});
    s.style = GdiTtxCreate(4, 20, 8, 16, s.cells.data());
    GdiTtxSetFont(s.style, s.font, 0);
    s.fonts = GdiListCreate(4);
    GdiListSet(s.fonts, 2, s.font);
    s.bitmaps = GdiListCreate(4);
    GdiListSet(s.bitmaps, 0, s.bitmap1);
    return s;
}

// 20 characters with a colour, a font and a size command.
const char kFormatted[] = "Temp\x01\x20\x04 21.5\x01\x50\x03 C\x01\x11 ok\x01\x10 Flur";
// Exactly 20 characters, matching the benchmark names.
const char kText[] = "Wohnzimmer 21.5 C ok";

void Primitive(benchmark::State& state, int32_t kind)
{
    // Argument 0 is "recompose".
    Scene s = Prepare(state.range(0) != 0);
    GdiGEPrimitive p{};
    p.kind = kind;
    p.target = s.target;
    p.colorTable = s.colors;
    p.x = 40;
    p.y = 30;
    p.width = 100;
    p.height = 60;
    // Text is read up to its terminator, a zero byte for 8-bit text and a zero pair for 16-bit
    // text.
    p.textLength = kGdiGEToTerminator;
    // The 16-bit text lives here, and p.text points into it, so it must not grow after that
    // pointer is taken.
    std::vector<uint8_t> wide;
    switch (kind) {
    case GDI_PRIM_LINE:
        p.width = 100;
        p.height = 37;
        break;
    case GDI_PRIM_BITMAP:
        // Argument 1, "packed", chooses the 1-bit bitmap instead of the 16-bit one.
        p.resource = state.range(1) ? s.bitmap1 : s.bitmap16;
        GdiBitmapInfo info;
        GdiBmpGetInfo(p.resource, &info);
        // The bitmap's own palette replaces the shared colour table.
        p.colorTable = info.palette;
        p.width = p.height = 64;
        break;
    case GDI_PRIM_TEXT:
        p.resource = s.font;
        p.text = kText;
        break;
    case GDI_PRIM_TEXT16:
        // Each character becomes two bytes, low byte first, then a zero pair ends the text.
        for (const char* c = kText; *c; ++c)
            wide.insert(wide.end(), {uint8_t(*c), 0});
        wide.insert(wide.end(), {0, 0});
        p.resource = s.font;
        p.text = wide.data();
        break;
    case GDI_PRIM_TEXT_GRID:
        p.resource = s.style;
        p.colorTable = 0;
        break;
    case GDI_PRIM_FORMATTED:
    case GDI_PRIM_FORMATTED16: {
        const bool sixteen = kind == GDI_PRIM_FORMATTED16;
        if (sixteen) {
            for (const char* c = kFormatted; *c; ++c)
                wide.insert(wide.end(), {uint8_t(*c), 0});
            wide.insert(wide.end(), {0, 0});
        }
        p.resource = s.font;
        p.text = sixteen ? static_cast<const void*>(wide.data()) : kFormatted;
        p.fontList = s.fonts;
        p.bitmapList = s.bitmaps;
        GdiFmtSources sources{s.font, s.fonts, s.bitmaps};
        // Measured once outside the loop, so only rendering is timed; the layout's x, height and
        // line count go into the primitive.
        GdiFontMeasureFormatted(&sources, p.text, kGdiTextMaxUnits, sixteen, 0, 0, &s.layout, nullptr, nullptr);
        p.lineX = s.layout.x;
        p.lineHeight = s.layout.height;
        p.lineCount = s.layout.lines;
        break;
    }
    default:
        break;
    }
    for (auto _ : state) {
        GdiGERender(&p);
        benchmark::ClobberMemory();
    }
    // As a rate, the iteration count becomes primitives per second.
    state.counters["primitives"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Every kind runs twice, once with recompose 0 and once with 1.
#define KIND(name, kind) \
    BENCHMARK_CAPTURE(Primitive, name, kind)->ArgNames({"recompose"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
KIND(pixel, GDI_PRIM_PIXEL);
KIND(line_100x37, GDI_PRIM_LINE);
KIND(rect_100x60, GDI_PRIM_RECT);
KIND(fill_rect_100x60, GDI_PRIM_FILL_RECT);
KIND(ellipse_100x60, GDI_PRIM_ELLIPSE);
KIND(fill_ellipse_100x60, GDI_PRIM_FILL_ELLIPSE);
// The bitmap runs all four combinations of recompose and packed.
BENCHMARK_CAPTURE(Primitive, bitmap_64x64, GDI_PRIM_BITMAP)
    ->ArgNames({"recompose", "packed"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
KIND(text_20_chars, GDI_PRIM_TEXT);
KIND(text16_20_chars, GDI_PRIM_TEXT16);
KIND(text_grid_20x4, GDI_PRIM_TEXT_GRID);
KIND(formatted_20_chars, GDI_PRIM_FORMATTED);
KIND(formatted16_20_chars, GDI_PRIM_FORMATTED16);

}  // namespace
