// Links one 6 MiB block, the size of a full device upload, and writes it as Intel-HEX.
#include <benchmark/benchmark.h>

#include <memory>

#include "asmlink/Assembler.h"

namespace {

constexpr uint32_t kSize = 6u << 20;
constexpr uint32_t kStart = 0x200000;

std::vector<uint8_t> UploadBytes() {
    std::vector<uint8_t> v(kSize);
    uint32_t x = 2463534242u;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return v;
}

const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = UploadBytes();
    return bytes;
}

// Builds the upload's assembler: class "Software", block "SoftwareBlock", the bytes, linked.
std::unique_ptr<garvo::TAssembler> LinkedUpload() {
    auto as = std::make_unique<garvo::TAssembler>("0");
    garvo::TAsmKlasse* k = as->NewKlasse("Software", 1, kStart, kStart + kSize, garvo::akAusgabe);
    garvo::TAsmBlock* b = as->NewBlock("SoftwareBlock", k, true);
    b->AddData(Bytes().data(), kSize);
    as->Linken();
    return as;
}

// The whole upload path: build, link and write into a fresh memory stream.
void BM_LinkAndWriteIntelHexStream(benchmark::State& state) {
    for (auto _ : state) {
        auto as = LinkedUpload();
        platform::TMemoryStream hex;
        as->MakeIntelHex(hex);
        benchmark::DoNotOptimize(hex.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_LinkAndWriteIntelHexStream)->Unit(benchmark::kMillisecond);

// Writing only, into a memory stream.
void BM_WriteIntelHexStream(benchmark::State& state) {
    auto as = LinkedUpload();
    for (auto _ : state) {
        platform::TMemoryStream hex;
        as->MakeIntelHex(hex);
        benchmark::DoNotOptimize(hex.Memory());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_WriteIntelHexStream)->Unit(benchmark::kMillisecond);

// Writing only, into a list of lines (one string per record).
void BM_WriteIntelHexList(benchmark::State& state) {
    auto as = LinkedUpload();
    for (auto _ : state) {
        std::vector<std::string> lines;
        as->MakeIntelHex(lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_WriteIntelHexList)->Unit(benchmark::kMillisecond);

} // namespace
