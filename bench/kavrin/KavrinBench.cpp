/*
 * Times handle allocation and record round trips. A TEibHandle is built from a list of handles in
 * use and hands out new ones, either into an empty table or into gaps between used handles.
 * Records are turned into lines, filled back from them into a container, and then filtered by a
 * field.
 */
#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <vector>

#include "basic/Kavrin.h"

using namespace kavrin;

// Every handle from an empty table: 65,534 allocations, then the table is full.
static void BM_AllHandlesFromEmpty(benchmark::State& state) {
    for (auto _ : state) {
        std::list<int> none;
        TEibHandle m(none);
        for (int i = 0; i < TEibHandle::kMaxHandle; ++i)
            benchmark::DoNotOptimize(m.GetNew());
    }
    state.SetItemsProcessed(state.iterations() * TEibHandle::kMaxHandle);
}
BENCHMARK(BM_AllHandlesFromEmpty)->Unit(benchmark::kMillisecond);

// Every other handle in use up to the limit: each allocation has to find a gap.
static void BM_HandlesFromGaps(benchmark::State& state) {
    std::list<int> odd;
    for (int h = 1; h <= TEibHandle::kMaxHandle; h += 2)
        odd.push_back(h);
    // Marks the limit as used whether or not the odd loop reached it; if the limit is odd, it is
    // listed twice.
    odd.push_back(TEibHandle::kMaxHandle);
    for (auto _ : state) {
        TEibHandle m(odd);
        // Building the table happens inside each iteration, so it is part of the timed cost.
        m.BuildNewTable();
        // Asks for each free even handle; for a limit of 10 that is 2, 4, 6 and 8, which is 10 / 2
        // - 1, matching the items count.
        for (int h = 2; h < TEibHandle::kMaxHandle; h += 2)
            benchmark::DoNotOptimize(m.GetNew());
    }
    state.SetItemsProcessed(state.iterations() * (TEibHandle::kMaxHandle / 2 - 1));
}
BENCHMARK(BM_HandlesFromGaps)->Unit(benchmark::kMillisecond);

// 10,000 records written as lines, read back into a container and filtered by type.
static void BM_ContainerRoundTrip(benchmark::State& state) {
    TRecordMap source;
    for (int h = 1; h <= 10000; ++h) {
        TDatenStruktur r;
        r.Handle = h;
        r.Name = "Objekt " + std::to_string(h);
        r.Typ = static_cast<std::int16_t>(h % 7);
        r.Parent = h / 10;
        r.System = 1;
        r.ParamN(1) = h % 100;
        // Puts a comma, quotes and a byte above 0x7F through the write and read path.
        r.StringN(1) = "Text, mit \"Anf\xFChrung\"";
        source.emplace(h, r);
    }
    for (auto _ : state) {
        std::vector<std::string> lines;
        lines.reserve(source.size());
        for (auto& [h, r] : source)
            lines.push_back(r.WriteDatensatz());
        TRecordContainer c;
        for (const auto& line : lines) {
            TDatenStruktur r;
            r.Fill(line);
            c.Add(r);
        }
        // The filtered container is owned by the caller and deleted here; h % 7 equals 3 for 1,429
        // of the records.
        TRecordContainer* child = c.Filter("Typ", 3);
        benchmark::DoNotOptimize(child->Count());
        delete child;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ContainerRoundTrip)->Unit(benchmark::kMillisecond);
