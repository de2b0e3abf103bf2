// One frame of the text renderer: SetText and Draw of 4 lines of 40 characters at zoom 3 into
// a QImage, with the heap allocations a frame makes (counter "allocs/frame").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <QImage>

#include "preview/DotMatrix.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Replaces the global operator new, so each heap allocation in the process is counted, including
// those made by Qt and the benchmark library; a zero size asks malloc for one byte.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both delete forms free with free() because operator new above allocates with malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

static void BM_FourLinesOfFortyAtZoom3(benchmark::State& state)
{
    using namespace marvok;
    TDisplayZeile::Charset charset;
    for (int code = 32; code < 256; ++code) {
        std::vector<uint32_t> glyph(8);
        for (int r = 0; r < 8; ++r)
            glyph[size_t(r)] = uint32_t((code * 7 + r * 13) & 0x3F);
        charset[code] = glyph;
    }
    // The image is 720 by 96 pixels: 40 characters of 6 dots at zoom 3, and 4 lines of 8 dots at
    // zoom 3.
    QImage image(40 * 6 * 3, 4 * 8 * 3, QImage::Format_RGB32);
    TCanvas canvas(&image);
    std::vector<std::unique_ptr<TDisplayZeile>> lines;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(std::make_unique<TDisplayZeile>(&canvas, 40, 3, charset, clBlack, clWhite));
        lines.back()->SetOffsetTop(i * 8 * 3);
    }
    const std::string texts[2] = {std::string(40, 'A') + "", "The quick brown fox jumps over the lazy"};
    long frames = 0;
    // The baseline is read after setup, so only allocations made inside the timed loop count.
    const long before = g_allocations.load();
    for (auto _ : state) {
        for (auto& line : lines) {
            // The text alternates between two strings each frame, so every SetText receives
            // different text from the previous frame.
            line->SetText(texts[frames & 1]);
            line->Draw();
        }
        ++frames;
        benchmark::DoNotOptimize(image.constBits());
    }
    // Zero frames divides by one, giving zero rather than a division by zero.
    state.counters["allocs/frame"] = double(g_allocations.load() - before) / double(frames ? frames : 1);
}
BENCHMARK(BM_FourLinesOfFortyAtZoom3)->Unit(benchmark::kMillisecond);
