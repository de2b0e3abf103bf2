// Error-spreading reduction of 8-bit channels to the 16 levels the display shows.
// Rows alternate direction; the error is taken from the input byte, small errors (-2..2) pass
// whole to the next pixel, larger ones are spread 7/16 ahead, 3/16 below behind, 5/16 below and
// 1/16 below ahead. The slots below are never cleared, so errors carry over every later row.
#include <cstddef>
#include <new>

#include "CendraSim.h"

namespace {

inline int32_t Quantise(int32_t v) { return 17 * (v >> 4); }

}  // namespace

CENDRA_EXPORT int32_t DthConvertBitmap(uint8_t* pixels, int32_t width, int32_t height) {
    // Negative sizes describe no buffer at all and are refused; an empty picture has nothing
    // to change and counts as converted.
    if (!pixels || width < 0 || height < 0) return 1;
    if (width == 0 || height == 0) return 0;
    const size_t w = size_t(width);
    const size_t slotsPerChannel = w + 2;
    int32_t* slots = new (std::nothrow) int32_t[3 * slotsPerChannel]();
    if (!slots) return 1;
    // Channel c's slot for column k (-1 .. width) lives at slots[c * (width + 2) + k + 1].
    int32_t* s[3] = {slots + 1, slots + 1 + slotsPerChannel, slots + 1 + 2 * slotsPerChannel};

    const ptrdiff_t rowBytes = ptrdiff_t(w) * 3;
    for (int32_t r = 0; r < height; ++r) {
        const ptrdiff_t d = (r % 2 == 0) ? 1 : -1;
        ptrdiff_t k = d > 0 ? 0 : ptrdiff_t(w) - 1;
        int32_t e[3] = {s[0][k], s[1][k], s[2][k]};
        uint8_t* row = pixels + ptrdiff_t(r) * rowBytes;
        for (int32_t n = 0; n < width; ++n, k += d) {
            uint8_t* px = row + k * 3;
            for (int c = 0; c < 3; ++c) {
                const int32_t p = px[c];
                int32_t v = p + e[c];
                v = v < 0 ? 0 : v > 255 ? 255 : v;
                const int32_t q = Quantise(v);
                const int32_t err = p - q;
                int32_t* sc = s[c];
                if (err >= -2 && err <= 2) {
                    e[c] = sc[k + d] + err;
                } else {
                    e[c] = 7 * err / 16 + sc[k + d];
                    sc[k - d] += 3 * err / 16;
                    sc[k] += 5 * err / 16;
                    sc[k + d] += err / 16;
                }
                px[c] = uint8_t(q);
            }
        }
    }
    delete[] slots;
    return 0;
}
