// The graphics library's binding to the simulated display hardware.
#include "gdi/GdiGa.h"

#include <chrono>
#include <thread>

#include "CendraSim.h"
#include "gdi/GdiExt.h"

namespace {
struct Binding {
    uint8_t* base = nullptr;
    bool bound = false;
    GdiGaHook hook = nullptr;
    // Where the refresh unit reads the main layer's position; nothing moves it from (0, 0).
    int16_t mainPosition[2] = {0, 0};
};
Binding g_ga;
}  // namespace

void GdiGaCreate(void* start, uint32_t size, uint8_t** usableStart, uint32_t* usableSize) {
    GDI_CHECK(usableStart != nullptr && usableSize != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    g_ga.base = static_cast<uint8_t*>(start);
    g_ga.mainPosition[0] = g_ga.mainPosition[1] = 0;
    const int32_t accelerator = SimCreateGraphicsAccelerator(start, size);
    const int32_t refreshUnit = SimCreateScreenRefreshUnit(start, size, g_ga.mainPosition, 2);
    g_ga.bound = accelerator == SIM_OK || refreshUnit == SIM_OK;
    if (usableStart) *usableStart = g_ga.base;
    if (usableSize) *usableSize = size;
}

void GdiGaDestroy() {
    // Units that the host bound for itself stay bound while the library has none of its own.
    if (g_ga.bound) {
        SimDestroyGraphicsAccelerator();
        SimDestroyScreenRefreshUnit();
    }
    g_ga.bound = false;
    g_ga.base = nullptr;
}

uint8_t* GdiGaMemoryBase() { return g_ga.base; }

void GdiGaSetHook(GdiGaHook hook) { g_ga.hook = hook; }

void GdiGaSendSequence(const void* words, uint16_t count) {
    // The accelerator takes at most 510 words at a time; the display is recomposed after each
    // chunk that changed a refresh-unit register, before the next chunk runs.
    const uint8_t* at = static_cast<const uint8_t*>(words);
    uint16_t left = count;
    do {
        const uint16_t chunk = left < kGdiGaMaxSequence ? left : kGdiGaMaxSequence;
        SimProcessSequence(at, chunk);
        SimRebuildIfNecessary(0);
        at += 4u * chunk;
        left = uint16_t(left - chunk);
    } while (left > 0);
    if (g_ga.hook) g_ga.hook();
}

void GdiGaSendScreenSequence(const void* words, uint16_t count) { GdiGaSendSequence(words, count); }

void GdiGaScreenStart() {}
void GdiGaScreenStop() {}
void GdiGaScreenMainLayer(uint16_t, uint16_t) {}

void GdiGaWait(uint16_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
