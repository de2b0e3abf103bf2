// Cost of the simulated display hardware per pixel: accelerator transfers (fill, 1-bit glyph,
// 16-bit copy, x2 and x4 scaling), a full composition of both layers (against memcpy of the
// same 24-bit bitmap) and DthConvertBitmap, for a 320 x 240 screen and the largest sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "CendraSim.h"
#include "gdi/GaWords.h"

using namespace ga;

namespace {

constexpr uint32_t kMemory = 16u << 20;
// Address operands are signed 24-bit offsets, so everything a word names lies below 8 MiB.
constexpr int32_t kLayer = 0;
constexpr int32_t kImage = 4 << 20;  // 16-bit source pictures and 1-bit glyph bits
constexpr int32_t kProgram = 12 << 20;

std::vector<uint8_t>& Memory() {
    static std::vector<uint8_t> mem = [] {
        std::vector<uint8_t> m(kMemory);
        // Random opaque pixels in direct colour (bit 15 set, attribute 0), as the graphics
        // library mostly writes them.
        for (size_t i = 0; i < size_t(kProgram); ++i) {
            const uint8_t v = uint8_t(i * 2654435761u >> 13);
            m[i] = i % 2 ? uint8_t((v & 0x9F) | 0x80) : v;
        }
        return m;
    }();
    return mem;
}

int16_t g_position[2] = {0, 0};

// Time per pixel (shown in seconds with an SI prefix, e.g. "3.2n" for 3.2 ns).
benchmark::Counter PerPixel(double pixels) {
    return benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Bind(int32_t w, int32_t h) {
    SimInit();
    SimInstallGraphicsAcceleratorCallback(nullptr);
    SimCreateGraphicsAccelerator(Memory().data(), kMemory);
    SimCreateScreenRefreshUnit(Memory().data(), kMemory, g_position, 2);
    SimSetBitmapSize(w, h);
}

void RunWords(const std::vector<uint32_t>& words) {
    uint8_t* at = Memory().data() + kProgram;
    for (size_t i = 0; i < words.size(); ++i) WriteWord(at + 4 * i, words[i]);
    SimProcessSequence(at, uint16_t(words.size()));
}

enum class Kind { Fill, Glyph, Copy, Scale2, Scale4 };

void Transfer(benchmark::State& state, Kind kind) {
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    Bind(320, 240);
    TransferMode m;
    uint32_t widthIn = w;
    switch (kind) {
    case Kind::Fill: m.selector = uint32_t(FormatToSelector(4, 1)); break;
    case Kind::Glyph:
        m.selector = uint32_t(FormatToSelector(0, 1));
        m.transparency = true;
        break;
    case Kind::Copy: m.selector = uint32_t(FormatToSelector(5, 1)); break;
    case Kind::Scale2:
    case Kind::Scale4:
        m.selector = uint32_t(FormatToSelector(5, 1));
        m.doubleWidth = true;
        m.doubleHeight = kind == Kind::Scale2;
        m.quadHeight = kind == Kind::Scale4;
        widthIn = w / 2;
        break;
    }
    const uint32_t widthOut = (kind == Kind::Scale2 || kind == Kind::Scale4) ? widthIn * 2 : w;
    const std::vector<uint32_t> words = {EncodePaletteRegister(0, 0x4000), EncodePaletteRegister(1, 0x0F80),
                                         EncodeMode(m), EncodeSource(kImage), EncodeDestination(kLayer),
                                         EncodeWidthIn(widthIn), EncodeSteps(0, 0), EncodeSize(widthOut, h, true)};
    for (auto _ : state) {
        RunWords(words);
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] = PerPixel(double(widthOut) * h);
}

// Both layers full size with changing pictures: convert both, compose, blend into the display.
// Layer sizes are limited by their registers to 2,047 x 1,023.
void Compose(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Bind(w, h);
    Background b;
    b.layerMode = 8;
    b.red4 = 3;
    const uint32_t lw = uint32_t(std::min(w, 2047)), lh = uint32_t(std::min(h, 1023));
    RunWords({EncodeMainAddress(kLayer), EncodeMainSize(lw, lh), EncodeAddAddress(kImage), EncodeAddSize(lw, lh),
              EncodeAddOffset(0, 0), EncodeBackground(b)});
    for (auto _ : state) {
        SimRebuildDisplay(0);
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] = PerPixel(double(w) * h);
}

// memcpy of a 24-bit bitmap of the same size and row padding as the display bitmap.
void CopyBitmap(benchmark::State& state) {
    const size_t w = size_t(state.range(0)), h = size_t(state.range(1));
    const size_t bytes = ((w * 24 + 31) / 32) * 4 * h;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_pixel"] = PerPixel(double(w * h));
}

void Dither(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::vector<uint8_t> src(size_t(w) * size_t(h) * 3), buf(src.size());
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 31 + i / 977);
    for (auto _ : state) {
        state.PauseTiming();
        buf = src;
        state.ResumeTiming();
        DthConvertBitmap(buf.data(), w, h);
    }
    state.counters["per_pixel"] = PerPixel(double(w) * h);
}

// Transfers are limited by their registers to 2,047 x 1,023 pixels.
#define SIZES ->Args({320, 240})->Args({2046, 1023})->Unit(benchmark::kMicrosecond)
BENCHMARK_CAPTURE(Transfer, fill, Kind::Fill) SIZES;
BENCHMARK_CAPTURE(Transfer, glyph_1bit, Kind::Glyph) SIZES;
BENCHMARK_CAPTURE(Transfer, copy_16bit, Kind::Copy) SIZES;
BENCHMARK_CAPTURE(Transfer, scale_x2, Kind::Scale2) SIZES;
BENCHMARK_CAPTURE(Transfer, scale_x4, Kind::Scale4) SIZES;
BENCHMARK(Compose)->Args({320, 240})->Args({2048, 1024})->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyBitmap)->Args({320, 240})->Args({2048, 1024})->Unit(benchmark::kMicrosecond);
BENCHMARK(Dither)->Args({320, 240})->Args({2048, 1024})->Unit(benchmark::kMicrosecond);

}  // namespace
