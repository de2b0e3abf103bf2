// Requests per second through the bus with a tool on its own thread that answers at once, and the
// bytes per second of user-memory reads.
#include <benchmark/benchmark.h>

#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "testing/faketool/FakeTool.h"

namespace {

struct Rig {
    faketool::FakeTool tool;
    esmund::TEts2Cdi client{nullptr, "BENCH", false};
    Rig() { tool.Discover("BENCH"); }
};

void BM_Request(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        if (rig.client.EibStartComm() != 0)
            state.SkipWithError("request failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Request)->UseRealTime();

void BM_UserMemoryRead(benchmark::State& state) {
    Rig rig;
    const auto n = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::uint8_t> buf(n);
    for (auto _ : state) {
        if (rig.client.EibReadUserMemBlock(buf.data(), 0x10000, 0x10000, 0x10000 + n - 1) != 0)
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_UserMemoryRead)->Arg(16)->Arg(256)->Arg(4096)->UseRealTime();

} // namespace
