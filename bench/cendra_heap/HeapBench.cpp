// Allocation and free per second on a fragmented 4 MiB heap, and the worst-case compaction of a
// full 4 MiB area. Argument 1 runs with the library's check switch on (a heap check after every
// change, as the running library does), 0 with it off.
#include "gdi/GdiExt.h"
#include "gdi/GdiMem.h"
#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {
constexpr uint32_t kAreaSize = 4193280;   // the largest area: 65,520 units
alignas(64) uint8_t g_area[kAreaSize];

void Restart()
{
    GdiMemDone();
    GdiMemInit(g_area, kAreaSize);
}

// A heap with several hundred live blocks of mixed sizes and holes between them.
std::vector<GDI_HANDLE> Fragment(std::mt19937& rng)
{
    Restart();
    std::vector<GDI_HANDLE> all;
    while (all.size() < 1000) {
        GDI_HANDLE h = GdiMemAlloc(64 + rng() % 6000, 3, GDI_MEM_MOVABLE);
        if (!h)
            break;
        all.push_back(h);
    }
    std::vector<GDI_HANDLE> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i % 3 == 1)
            GdiMemFree(all[i]);
        else
            kept.push_back(all[i]);
    }
    return kept;
}

void BM_AllocFreeFragmented(benchmark::State& state)
{
    g_GdiCheck = uint8_t(state.range(0));
    std::mt19937 rng(42);
    std::vector<GDI_HANDLE> kept = Fragment(rng);
    std::vector<uint32_t> sizes(1024);
    for (uint32_t& s : sizes)
        s = 32 + rng() % 4000;
    size_t i = 0;
    int64_t failed = 0;
    for (auto _ : state) {
        GDI_HANDLE h = GdiMemAlloc(sizes[i++ & 1023], 3, GDI_MEM_MOVABLE);
        benchmark::DoNotOptimize(h);
        if (h)
            GdiMemFree(h);
        else
            ++failed;
    }
    state.counters["failed"] = double(failed);
    // One allocation and one free per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.counters["live_blocks"] = double(kept.size());
    g_GdiCheck = 1;
}
BENCHMARK(BM_AllocFreeFragmented)->Arg(1)->Arg(0);

// 1,023 movable blocks fill the area; with the first one freed, one compaction pass moves all
// the others, nearly 4 MiB.
void BM_CompactFullArea(benchmark::State& state)
{
    constexpr uint32_t kBlockUnits = (kAreaSize / 64 - 2) / 1023;
    int64_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Restart();
        std::vector<GDI_HANDLE> blocks;
        for (int i = 0; i < 1023; ++i)
            blocks.push_back(GdiMemAlloc(kBlockUnits * 64 - 8, 3, GDI_MEM_MOVABLE));
        GdiMemFree(blocks[0]);
        moved += int64_t(1022) * kBlockUnits * 64;
        state.ResumeTiming();
        GdiMemCompact();
    }
    state.SetBytesProcessed(moved);
}
BENCHMARK(BM_CompactFullArea)->Unit(benchmark::kMicrosecond);

// The whole path that compacts: a full area with every other block freed, then an allocation
// that finds no room, compacts and places.
void BM_AllocNeedingCompaction(benchmark::State& state)
{
    g_GdiCheck = uint8_t(state.range(0));
    constexpr uint32_t kBlockUnits = (kAreaSize / 64 - 2) / 1023;
    for (auto _ : state) {
        state.PauseTiming();
        Restart();
        std::vector<GDI_HANDLE> blocks;
        for (int i = 0; i < 1023; ++i)
            blocks.push_back(GdiMemAlloc(kBlockUnits * 64 - 8, 3, GDI_MEM_MOVABLE));
        for (size_t i = 0; i < blocks.size(); i += 2)
            GdiMemFree(blocks[i]);
        state.ResumeTiming();
        GDI_HANDLE h = GdiMemAlloc(kBlockUnits * 64 * 100, 3, 0);
        benchmark::DoNotOptimize(h);
        if (!h)
            state.SkipWithError("compaction did not make room");
    }
    g_GdiCheck = 1;
}
BENCHMARK(BM_AllocNeedingCompaction)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace


