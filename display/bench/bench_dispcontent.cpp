// The content area at 320 x 240 through the exports, as Anvira's preview drives it (each written
// rectangle recomposed from the transfer callback):
// - "page/worst": DispSetPageData with a worst-case page (page background picture, 16 raised
//   elements, each with a background picture, a symbol and a label, heading and status bar),
//   up to the composed display;
// - "update/value": one bar value changed with DispSetAnzeigeelementFuncPositionValue and drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Cendra.h"
#include "CendraSim.h"

namespace {

// Called for each transfer: the written rectangle is rebuilt, then the display is composed if
// anything is still pending.
void Recompose(SimTransferInfo* info)
{
    SimRebuildRect(info, 0);
    SimRebuildIfNecessary(0);
}

// Owns the pixel buffers the images point into and sets up simulator, display and a worst-case
// page once for both benchmarks.
struct Host {
    std::vector<uint16_t> pagePixels = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> backPixels = std::vector<uint16_t>(72 * 46);
    std::vector<uint16_t> symbolPixels = std::vector<uint16_t>(32 * 24);
    SDyraImage pageImage{}, back{}, symbol{};
    SDyraPage page{};
    const char* labels[CENDRA_KEY_LABELS] = {};

    Host()
    {
        for (size_t i = 0; i < pagePixels.size(); ++i)
            pagePixels[i] = uint16_t(0x8000 | (i % 4096));
        for (size_t i = 0; i < backPixels.size(); ++i)
            backPixels[i] = uint16_t(0x8000 | ((i * 7) % 4096));
        for (size_t i = 0; i < symbolPixels.size(); ++i)
            symbolPixels[i] = uint16_t(0x8000 | ((i * 13) % 4096));
        pageImage = SDyraImage{1, 240, 320, 1, pagePixels.data()};
        back = SDyraImage{2, 46, 72, 0, backPixels.data()};
        symbol = SDyraImage{3, 24, 32, 0, symbolPixels.data()};

        // SimDone first, so the simulator starts from nothing even if it ran before.
        SimDone();
        SimInit();
        SimSetBitmapSize(320, 240);
        SimInstallGraphicsAcceleratorCallback(Recompose);
        SDyraDisplay d{};
        d.ScrollbarMode = 0;
        d.StatusbarHeight = 20;
        d.ScrollbarWidth = 24;
        d.KeyAreaHeight = 40;
        d.FontSet = 2;
        d.Clock24h = 1;
        DispInitDisplay(&d, nullptr, labels, 1);
        DispInitWindows();
        SDyraDisplayColor scheme{};
        for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
            scheme.Colors[i] = SDyraColor{uint8_t(i & 15), uint8_t(i * 3 & 15), uint8_t(i * 7 & 15), 0};
        scheme.Colors[9].Attr = 2;
        DispInitDisplayColors(scheme, 0);
        // The display is fully initialised before the page is filled; the page itself is handed
        // over only in the benchmarks.
        DispSetClientMode(1);

        page.PageNumber = 1;
        page.PrevPage = 0;
        page.NextPage = 2;
        page.ShowStatusbar = 1;
        page.ShowHeading = 1;
        page.Heading = "Wohnbereich";
        page.BackgroundImage = &pageImage;
        page.FontSet = 2;
        static const char* const names[16] = {"Wohnen", "Kochen", "Bad", "Flur", "Schlafen", "Kind", "B\xFCro",
                                              "Keller", "Garage", "Garten", "Dach", "Heizung", "Licht", "Jalousie",
                                              "Alarm", "Wetter"};
        // Four elements per row, 74 pixels apart across and 50 down: element 15 (column 3, row 3)
        // sits at 224, 192 and reaches 296 across and 240 down, leaving 24 pixels on the right.
        for (uint16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i) {
            SDyraAnzeigeelement& e = page.Elements[i];
            e.Index = i;
            e.Used = 1;
            e.Left = int16_t(2 + (i % 4) * 74);
            e.Top = int16_t(42 + (i / 4) * 50);
            e.Width = 72;
            e.Height = 48;
            e.Style = 1;
            e.Label = names[i];
            e.Indent = 2;
            e.LabelHAlign = 1;
            // Element 5 differs from the others, and it is the one UpdateValue changes.
            e.FuncKind = i == 5 ? 3 : 2;
            e.FuncHAlign = 2;
            e.Symbol = &symbol;
            e.Max = 100;
            e.Value = 40;
            e.FuncOffset = 4;
            e.BackgroundImage = &back;
            e.ImageHPlace = 2;
            e.ImageVPlace = 16;
            e.HasKeys = 1;
            e.Keys[0].Line1 = "Ein";
            e.Keys[1].Line1 = "Aus";
        }
    }
    // Runs at program exit; the callback is removed before SimDone.
    ~Host()
    {
        DispDone();
        SimInstallGraphicsAcceleratorCallback(nullptr);
        SimDone();
    }
};

Host& TheHost()
{
    // Built on first use, so both benchmarks share one display and one page.
    static Host host;
    return host;
}

void PageWorst(benchmark::State& state)
{
    Host& h = TheHost();
    // The instruction count before the loop; the difference divided by the iterations gives
    // instructions per page.
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    for (auto _ : state) {
        // Any failure aborts, so a page that did not draw cannot pass as a fast time.
        if (DispSetPageData(&h.page, 5) != RET_OK)
            std::abort();
        SimRebuildIfNecessary(0);
    }
    // Accelerator instructions per page, to see that the whole page was drawn.
    state.counters["instructions"] = double(SimGetNoOfAcceleratorInstructions() - before) / double(state.iterations());
}
BENCHMARK(PageWorst)->Name("page/worst")->Unit(benchmark::kMillisecond);

void UpdateValue(benchmark::State& state)
{
    Host& h = TheHost();
    // The page is set once before timing, so each iteration measures only the value update.
    DispSetPageData(&h.page, 5);
    uint16_t v = 0;
    const int32_t before = SimGetNoOfAcceleratorInstructions();
    for (auto _ : state) {
        // Steps of 7 modulo 101 keep the value in 0 to 100 within the element's Max of 100: 98 is
        // followed by 105 % 101 = 4.
        v = uint16_t((v + 7) % 101);
        if (DispSetAnzeigeelementFuncPositionValue(5, v) != RET_OK)
            std::abort();
        SimRebuildIfNecessary(0);
    }
    state.counters["instructions"] = double(SimGetNoOfAcceleratorInstructions() - before) / double(state.iterations());
}
BENCHMARK(UpdateValue)->Name("update/value")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
