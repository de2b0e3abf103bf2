// The memory image and the EIB download: the fast-download comparison and the hex walks
// (write and read of an old-data section) in ms per MB, and a 64 KB EIB download with every
// delay set to 0 against an instant in-process tool, with the trace file off and on.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "targetsys/download/DownloadEib.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Zielsystem.h"
#include "targetsys/tests/FakeEtsClient.h"

namespace {

const std::string& Folder() {
    static const std::string dir = [] {
        std::string t = "/tmp/holmar-dlbench-XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        ::setenv("ANVIRA_REGISTRY_FILE", (t + "/registry.reg").c_str(), 1);
        return t;
    }();
    return dir;
}

constexpr uint32_t kMB = 1u << 20;

// A window of n bytes, every fourth byte absent, the rest a pattern.
std::unique_ptr<holmar::THexFileData> Pattern(uint32_t n, uint8_t salt) {
    auto d = std::make_unique<holmar::THexFileData>(true, 0, n - 1, 0, 0xFF, 0);
    for (uint32_t a = 0; a < n; ++a)
        if (a % 4 != 3) d->Insert(a, uint8_t(a * 7 + (a % 64 == 0 ? salt : 0)));
    return d;
}

// Each iteration covers one MB, so the time per iteration in ms is the figure in ms per MB.
void MsPerMB(benchmark::State& state, uint64_t bytes) { state.SetBytesProcessed(int64_t(bytes)); }

void BM_Compare(benchmark::State& state) {
    auto fresh = Pattern(kMB, 1);
    auto old = Pattern(kMB, 2);
    for (auto _ : state) {
        auto copy = fresh->Dup();
        benchmark::DoNotOptimize(copy->PatchAbgleich(old.get()));
    }
    MsPerMB(state, uint64_t(state.iterations()) * kMB);
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

void BM_HexWrite(benchmark::State& state) {
    auto img = Pattern(kMB, 1);
    for (auto _ : state) {
        platform::TMemoryStream s;
        benchmark::DoNotOptimize(img->Write(&s, "Device/0/Application/0/Flash/0", "", "", nullptr));
    }
    MsPerMB(state, uint64_t(state.iterations()) * kMB);
}
BENCHMARK(BM_HexWrite)->Unit(benchmark::kMillisecond);

void BM_HexRead(benchmark::State& state) {
    auto img = Pattern(kMB, 1);
    platform::TMemoryStream s;
    img->Write(&s, "Device/0/Application/0/Flash/0", "", "", nullptr);
    holmar::THexFileData back(true, 0, kMB - 1, 0, 0xFF, 0);
    for (auto _ : state) benchmark::DoNotOptimize(back.Read(&s, "Device/0/Application/0/Flash/0", "", nullptr));
    MsPerMB(state, uint64_t(state.iterations()) * kMB);
}
BENCHMARK(BM_HexRead)->Unit(benchmark::kMillisecond);

// 64 KB over EIB in clusters of 16 pages of 256 bytes, trace off (0) or on (1).
void BM_EibDownload64K(benchmark::State& state) {
    const bool trace = state.range(0) != 0;
    const std::string ini = Folder() + "/Modul.ini";
    holmartest::FakeEtsClient client(ini, Folder());
    client.checksumFromMemory = true;
    client.ProfileWrite("Zielsystem", "Log", trace ? "1" : "0");
    for (const char* key : {"DelayAfter0x100Block", "DelayAfterEibError"}) client.ProfileWrite("Zielsystem", key, "0");
    for (const char* key : {"DelayAfterEibError", "DelayAnswerPoll"}) client.ProfileWrite("ProtokollQuor1", key, "0");
    holmar::TZielsystem z(&client, 0, 0, 0, 0);
    z.SetMedium(holmar::medEib);
    z.SetNewPhysAddr(0x1105);
    auto img = Pattern(0x10000, 1);
    for (auto _ : state) {
        client.user.clear();
        client.procedures.clear();
        z.dwToWrite = img->PatchAnzahl();
        z.dwWritten = 0;
        holmar::TDownloadEib eib(&z);
        if (!eib.Download(img.get(), 16, 0x100, holmar::edmInit)) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_EibDownload64K)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
