// Screen programming (the refresh unit's layer, background and palette words) and the rotation
// copy of the graphics engine.
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiRes.h"
#include "gdi/GaWords.h"
#include <algorithm>
#include <cstring>

namespace {

uint16_t Read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

GdiBitmapInfo BitmapInfoAt(const uint8_t* resource)
{
    GdiBitmapInfo info;
    std::memcpy(&info, resource + kGdiResHeader, sizeof info);
    return info;
}

const uint8_t* PixelsAt(const uint8_t* resource) { return resource + kGdiResHeader + kGdiBitmapHeader; }

// A palette's data while its block is locked: {u32 kind, u16 capacity, u16 used}, then the words.
struct PaletteView {
    uint32_t kind;
    uint16_t capacity;
    uint16_t used;
    const uint8_t* words;
};
// The used count is capped to the capacity, so loops over used never pass the table's entries.
PaletteView PaletteAt(const uint8_t* resource)
{
    const uint8_t* p = resource + kGdiResHeader;
    PaletteView v;
    std::memcpy(&v.kind, p, 4);
    v.capacity = Read16(p + 4);
    v.used = std::min(Read16(p + 6), Read16(p + 4));
    v.words = p + kGdiPaletteHeader;
    return v;
}

// The colour comes from palette slot 0; a null, index-map or empty palette gives 0.
void ProgramBackground(const GdiGEScreenRequest& r)
{
    GDI_CHECK(r.palette != 0, GDI_ERR_ILLEGAL_ARGUMENTS);
    uint16_t c = 0;
    if (r.palette != 0) {
        GDI_CHECK(GdiResTypeOf(r.palette) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
        GdiMemLockGuard lock(r.palette);
        const PaletteView pal = PaletteAt(lock.data());
        if (pal.kind != GDI_PAL_INDEXMAP && pal.capacity > 0)
            c = Read16(pal.words);
    }
    uint32_t low = r.layerMode;
    if (r.screenFlags & GDI_SCREEN_FLAG_ATTR_ONLY)
        low += 0x10;
    // The operand keeps the colour's low 12 bits and moves its bits 13 to 15 into bits 12 to 14;
    // the two flags then set bits 14 and 15. The word carries the operand in its upper half, the
    // opcode in bits 12 to 15 and the layer mode, plus 0x10 for attribute-only, in its low byte.
    uint32_t operand = (c & 0x0FFFu) | uint32_t((c >> 13) & 7) << 12;
    if (r.screenFlags & GDI_SCREEN_FLAG_SPARE30)
        operand |= 0x4000;
    if (r.screenFlags & GDI_SCREEN_FLAG_SPARE31)
        operand |= 0x8000;
    GdiGEWrite(operand << 16 | ga::OP_BACKGROUND << 12 | (low & 0xFF));
}

void ProgramMain(const GdiGEScreenRequest& r)
{
    // The address word is written only for a bitmap; the size word is always written, 0×0 without
    // a bitmap, and negative sizes count as 0.
    uint32_t width = 0, height = 0;
    if (r.bitmap != 0) {
        GDI_CHECK(GdiResTypeOf(r.bitmap) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
        GdiMemLockGuard lock(r.bitmap);
        const GdiBitmapInfo info = BitmapInfoAt(lock.data());
        GDI_CHECK(info.bpp == 8 || info.bpp == 16, GDI_ERR_INCOMPATIBLE_BITMAP);
        GdiGEWrite(ga::EncodeMainAddress(GdiGEOffset(PixelsAt(lock.data()))));
        width = uint32_t(std::max<int16_t>(info.width, 0));
        height = uint32_t(std::max<int16_t>(info.height, 0));
    }
    GdiGEWrite(ga::EncodeMainSize(width, height));
}

void ProgramAdditional(const GdiGEScreenRequest& r)
{
    // Offsets beyond the bounds only report an error; only a missing bitmap ends the call, and the
    // offsets are clamped below.
    GDI_CHECK(r.bitmap != 0 && r.y <= 1022 && r.x <= 2046, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (r.bitmap == 0)
        return;
    GDI_CHECK(GdiResTypeOf(r.bitmap) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    GdiMemLockGuard lock(r.bitmap);
    const GdiBitmapInfo info = BitmapInfoAt(lock.data());
    GDI_CHECK(info.bpp == 2 || info.bpp == 8 || info.bpp == 16, GDI_ERR_INCOMPATIBLE_BITMAP);
    // The offset's magnitude has 11 bits across and 10 down; larger ones are cut to them.
    const int32_t x = std::clamp<int32_t>(r.x, -2047, 2047);
    const int32_t y = std::clamp<int32_t>(r.y, -1023, 1023);
    const uint32_t words[3] = {ga::EncodeAddAddress(GdiGEOffset(PixelsAt(lock.data()))),
                               ga::EncodeAddSize(uint32_t(std::max<int16_t>(info.width, 0)),
                                                 uint32_t(std::max<int16_t>(info.height, 0))),
                               ga::EncodeAddOffset(x, y)};
    GdiGEWrite(words, 3);
}

void ProgramPalette(const GdiGEScreenRequest& r)
{
    GDI_CHECK(GdiResTypeOf(r.palette) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    GdiMemLockGuard lock(r.palette);
    const PaletteView pal = PaletteAt(lock.data());
    GDI_CHECK(pal.kind != GDI_PAL_INDEXMAP && pal.used >= 1, GDI_ERR_INCOMPATIBLE_PALETTE);
    if (pal.kind == GDI_PAL_INDEXMAP)
        return;
    // The cache holds the last value written for each screen index, so unchanged entries write no
    // word. It is filled with 0xFFFF by GdiGEInit.
    uint16_t* cache = GdiGEScreenPaletteCache();
    // Entries from firstIndex on are written until the used count runs out or index 255 is passed.
    for (uint32_t i = 0, index = r.firstIndex; i < pal.used && index < 256; ++i, ++index) {
        const uint16_t e = Read16(pal.words + 2 * i);
        if (cache[index] == e)
            continue;
        cache[index] = e;
        // The hardware value keeps the low 12 bits, moves bits 13 and 14 to bits 12 and 13, and
        // sets bit 15.
        const uint16_t value = uint16_t((e & 0x0FFF) | ((e >> 13) & 3) << 12 | 0x8000);
        GdiGEWrite(ga::EncodeSruPalette(index, value));
    }
}

}  // namespace

void GdiGEProgramScreen(const GdiGEScreenRequest* request)
{
    GDI_CHECK(GdiGEIsStarted(), GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(request != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!request || !GdiGEIsStarted())
        return;
    // The flush waits until all earlier drawing has run, so the screen words are sent as a
    // sequence of their own.
    GdiGEFlush();
    switch (request->kind) {
    case GDI_SCREEN_BACKGROUND:
        ProgramBackground(*request);
        break;
    case GDI_SCREEN_MAIN:
        ProgramMain(*request);
        break;
    case GDI_SCREEN_ADDITIONAL:
        ProgramAdditional(*request);
        break;
    case GDI_SCREEN_PALETTE:
        ProgramPalette(*request);
        break;
    // An unknown kind returns without sending anything.
    default:
        GDI_CHECK(false, GDI_ERR_ILLEGAL_ARGUMENTS);
        return;
    }
    if (GdiGEIdle())
        GdiGESendScreen();
}

void GdiGERotate(GDI_HANDLE destination, GDI_HANDLE source, const GdiRect* rect)
{
    GDI_CHECK(GdiGEIsStarted(), GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiResTypeOf(destination) == GDI_RES_BITMAP && GdiResTypeOf(source) == GDI_RES_BITMAP,
              GDI_ERR_INVALID_HANDLE);
    GdiBitmapInfo d, s;
    GdiBmpGetInfo(destination, &d);
    GdiBmpGetInfo(source, &s);
    // Both bitmaps must be 16-bit word bitmaps whose dimensions are swapped.
    const bool fits = d.format == GDI_BMP_FORMAT_WORDS && s.format == GDI_BMP_FORMAT_WORDS && d.bpp == 16 &&
                      s.bpp == 16 && d.width == s.height && d.height == s.width;
    GDI_CHECK(fits, GDI_ERR_INCOMPATIBLE_BITMAP);
    if (!fits)
        return;
    GdiGEFlush();
    const uint8_t* dst = GdiResLock(destination);
    const uint8_t* src = GdiResLock(source);
    // The area defaults to the whole source and is otherwise cut to it.
    int32_t left = 0, top = 0, right = s.width, bottom = s.height;
    if (rect) {
        left = std::max<int32_t>(rect->x, 0);
        top = std::max<int32_t>(rect->y, 0);
        right = std::min<int32_t>(int32_t(rect->x) + rect->width, s.width);
        bottom = std::min<int32_t>(int32_t(rect->y) + rect->height, s.height);
    }
    if (right > left && bottom > top) {
        const int32_t w = right - left;
        // One destination column per source row: lines of one pixel, a destination row apart.
        const uint32_t setup[4] = {ga::EncodeWidthIn(1), ga::EncodeSize(1, uint32_t(w)),
                                   ga::EncodeSteps(0, uint32_t(d.width - 1)), 0x02607000};
        GdiGEWrite(setup, 4);
        const uint8_t* sp = PixelsAt(src);
        const uint8_t* dp = PixelsAt(dst);
        // Source row y becomes destination column d.width - 1 - y, starting at destination row
        // left. In a 4×3 source, pixel (0, 0) lands in column 2, row 0 of the 3×4 destination: a
        // clockwise quarter turn.
        for (int32_t y = top; y < bottom; ++y) {
            const uint32_t words[2] = {
                ga::EncodeSource(GdiGEOffset(sp + 2 * (size_t(y) * size_t(s.width) + size_t(left)))),
                ga::EncodeDestination(
                    GdiGEOffset(dp + 2 * (size_t(left) * size_t(d.width) + size_t(d.width - 1 - y))), true)};
            GdiGEWrite(words, 2);
        }
    }
    // The unlocks are queued behind the copy's words, and the final flush waits until they have
    // run. By the time the call returns, the copy is finished and both bitmaps are unlocked.
    GdiGEReleaseResource(destination);
    GdiGEReleaseResource(source);
    GdiGEFlush();
}
