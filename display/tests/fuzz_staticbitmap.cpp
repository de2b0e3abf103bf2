// Decodes arbitrary static-bitmap streams through the resource manager: the first bytes give
// width, height and depth, the rest is the pixel stream. Every refusal must leave the heap
// consistent and nothing written outside the bitmap's block.
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiHash.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
alignas(64) uint8_t g_area[1 << 20];

bool Start()
{
    // Panic reports would flood the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    GdiMemInit(g_area, sizeof g_area);
    GdiHashInit();
    GdiResInit();
    GdiColorInit();
    GdiBmpInit();
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    if (size < 4)
        return 0;
    int16_t width = int16_t(data[0] | (data[1] & 0x07) << 8);
    int16_t height = int16_t(data[2] | (data[3] & 0x03) << 8);
    static const uint16_t kDepths[] = {1, 2, 4, 8, 16};
    uint16_t bpp = kDepths[(data[1] >> 3) % 5];
    // Keep the pictures small enough for the area.
    if (GdiBmpPixelBytes(width, height, bpp) > 256 * 1024)
        return 0;
    // A copy of exactly the stream, so that reading past it is seen by the sanitizer.
    std::vector<uint8_t> stream(data + 4, data + size);
    const GdiBitmapSource source = {width, height, bpp, stream.empty() ? data : stream.data(), nullptr,
                                    uint32_t(stream.size())};
    const GdiResDescriptor desc = {GDI_RES_STATIC_BITMAP, &source, sizeof source};
    uint32_t before = 0;
    GdiMemGetUsage(&before, nullptr);
    GDI_HANDLE h = 0;
    try {
        h = GdiResLoad(&desc, 1);
    } catch (const GdiPanicError& e) {
        if (e.code != GDI_ERR_CORRUPTED_RESOURCE)
            std::abort();
    }
    if (h)
        GdiResRelease(h);
    uint32_t after = 0;
    GdiMemGetUsage(&after, nullptr);
    if (GdiMemCheck() != 1 || after != before)
        std::abort();
    return 0;
}
