// One full-screen redraw of a typical page at 320 x 240, from the first drawing call to the
// composed 24-bit display: the root window (the main layer) filled with the background, then 16
// element windows of 4 x 4, each filled, framed and labelled with a name and a value, through
// drawing contexts, the engine, the accelerator and the refresh unit.
//
// "page/recompose" recomposes every written rectangle in the host's transfer callback, as
// Anvira's preview does; "page/compose_once" composes the whole display once after the page is
// drawn. "composition" is one full composition alone. Each page benchmark also reports its time
// as a multiple of one composition measured in the same run (x_composition).
#include "GdiBenchRig.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiFontData.h"
#include "gdi/GdiScr.h"
#include "gdi/GdiWnd.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr int16_t kW = 320, kH = 240;
constexpr int kColumns = 4, kRows = 4;

struct Page {
    GDI_HANDLE root = 0;
    GDI_HANDLE elements[kColumns * kRows] = {};
    GDI_HANDLE font = 0;
};

Page Build(bool recompose)
{
    gdibench::Start(kW, kH, recompose);
    Page p;
    p.root = GdiWndCreate(0, 0, kW, kH, nullptr, 0);
    if (!GdiScrSetLayerWindow(GDI_SCR_MAIN, p.root))
        std::abort();
    const GdiColorRec black{0, 0, 0, 0};
    GdiScrSetBackground(&black);
    const int16_t w = kW / kColumns, h = kH / kRows;
    for (int i = 0; i < kColumns * kRows; ++i) {
        p.elements[i] = GdiWndCreate(int16_t(i % kColumns * w + 2), int16_t(i / kColumns * h + 2), int16_t(w - 4),
                                     int16_t(h - 4), nullptr, 0);
        GdiWndInsert(p.elements[i], p.root);
    }
    p.font = GdiResLoad(GdiBuiltinFont(2), 0);
    if (!p.font)
        std::abort();
    return p;
}

void SetColor(GdiCtx* ctx, uint8_t slot, uint8_t r, uint8_t g, uint8_t b)
{
    const GdiColorRec c{r, g, b, 0};
    GdiCtxSetColor(ctx, slot, &c);
}

const char* const kLabels[] = {"Wohnen", "Kochen", "Bad", "Flur", "Schlafen", "Kind", "B\xFCro", "Keller",
                               "Garage", "Garten", "Dach", "Heizung", "Licht", "Jalousie", "Alarm", "Wetter"};
const char* const kValues[] = {"21.5 \xB0" "C", "Ein", "45 %", "Aus", "19.0 \xB0" "C", "Auf", "230 lx", "12.0 \xB0" "C",
                               "Zu", "Ein", "3.2 m/s", "55 \xB0" "C", "80 %", "Ab", "Scharf", "Sonne"};

// The page drawn once: background, then every element.
void Draw(const Page& p)
{
    GdiCtx ctx{};
    GdiCtxOpenWindow(&ctx, p.root);
    SetColor(&ctx, 0, 1, 2, 4);
    GdiCtxFillRect(&ctx, 0, 0, kW, kH);
    GdiCtxCloseWindow(&ctx);
    for (int i = 0; i < kColumns * kRows; ++i) {
        GdiCtxOpenWindow(&ctx, p.elements[i]);
        int16_t w = 0, h = 0;
        GdiWndGetSize(p.elements[i], &w, &h);
        // Ground in slot 0, frame in slot 1, as the display's elements draw them.
        SetColor(&ctx, 0, 3, 4, uint8_t(6 + i % 4));
        SetColor(&ctx, 1, 12, 12, 12);
        GdiCtxFillRect(&ctx, 0, 0, w, h);
        GdiCtxDrawRect(&ctx, 0, 0, w, h);
        GdiCtxSetFont(&ctx, 0, p.font);
        SetColor(&ctx, 1, 15, 15, 15);
        const GdiColorRec clear{0, 0, 0, GDI_ATTR_TRANSPARENT};
        GdiCtxSetColor(&ctx, 0, &clear);
        GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
        GdiCtxDrawTextRect(&ctx, kLabels[i], 4, 3, int16_t(w - 8), 18, 0);
        SetColor(&ctx, 1, 15, 14, 6);
        GdiCtxDrawTextRect(&ctx, kValues[i], 4, int16_t(h - 21), int16_t(w - 8), 18, GDI_ALIGN_RIGHT);
        GdiCtxCloseWindow(&ctx);
    }
    GdiGEFlush();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One full composition alone, averaged over a number of runs.
double CompositionSeconds()
{
    constexpr int kRuns = 50;
    SimRebuildDisplay(0);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        SimRebuildDisplay(0);
    return Seconds(std::chrono::steady_clock::now() - t0) / kRuns;
}

void PageRedraw(benchmark::State& state, bool recompose)
{
    const Page p = Build(recompose);
    Draw(p);
    std::chrono::steady_clock::duration total{};
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Draw(p);
        if (!recompose)
            SimRebuildDisplay(0);
        total += std::chrono::steady_clock::now() - t0;
        ++n;
        benchmark::ClobberMemory();
    }
    const double page = Seconds(total) / double(n ? n : 1);
    const double composition = CompositionSeconds();
    state.counters["x_composition"] = page / composition;
    state.counters["composition_us"] = composition * 1e6;
}

void Composition(benchmark::State& state)
{
    const Page p = Build(false);
    Draw(p);
    for (auto _ : state) {
        SimRebuildDisplay(0);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(PageRedraw, recompose, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PageRedraw, compose_once, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(Composition)->Unit(benchmark::kMicrosecond);

}  // namespace
