// Drawing primitives of the graphics engine: the start of every primitive (target, clip area),
// colours, solid runs and fills, and the kinds pixel, line, rectangles, ellipses and bitmap.
// Texts are in GdiGEText.cpp, the bitmap transfers in GdiGEBlit.cpp.
#include "gdi/GdiGERender.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiRes.h"
#include "gdi/GaWords.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

GdiGERenderState g_geRender;

namespace {

GdiGERenderState& R() { return g_geRender; }

// Copies two bytes into a 16-bit value in host byte order, so a field at any alignment can be
// read.
uint16_t Read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Whether a locked bitmap block holds the pixels its header promises, with a sane size.
bool BitmapFits(GDI_HANDLE h, const GdiBitmapInfo& info)
{
    // Rejects negative or oversized dimensions and depths other than 1, 2, 4, 8 and 16, then
    // checks that the block holds the resource header, the bitmap header and all pixel bytes; the
    // sum is taken in 64 bits so a large pixel count cannot wrap around.
    if (info.width < 0 || info.width > kGdiBmpMaxWidth || info.height < 0 || info.height > kGdiBmpMaxHeight)
        return false;
    if (info.bpp != 1 && info.bpp != 2 && info.bpp != 4 && info.bpp != 8 && info.bpp != 16)
        return false;
    return uint64_t(GdiMemGetSize(h)) >=
           uint64_t(kGdiResHeader) + kGdiBitmapHeader + GdiBmpPixelBytes(info.width, info.height, info.bpp);
}

// The bitmap header is copied from just past the resource header.
GdiBitmapInfo InfoAt(const uint8_t* resource)
{
    GdiBitmapInfo info;
    std::memcpy(&info, resource + kGdiResHeader, sizeof info);
    return info;
}

// Locks the target and sets up the target part of the render state; false when nothing can be
// drawn into it.
bool OpenTarget(const GdiGEPrimitive& p)
{
    GdiGERenderState& r = R();
    // The check reports a wrong handle type; the test after it ends the call whatever the check
    // does.
    GDI_CHECK(GdiResTypeOf(p.target) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    if (GdiResTypeOf(p.target) != GDI_RES_BITMAP)
        return false;
    // On success the target stays locked; GdiGERender queues its unlock as a release entry behind
    // the primitive's words. On failure it is unlocked here.
    uint8_t* resource = GdiResLock(p.target);
    const GdiBitmapInfo info = InfoAt(resource);
    // Only 16-bit word or RGB565 targets and 8-bit index targets can be drawn into.
    const bool format16 = (info.format == GDI_BMP_FORMAT_WORDS || info.format == GDI_BMP_FORMAT_RGB565) &&
                          info.bpp == 16;
    const bool format8 = info.format == GDI_BMP_FORMAT_INDEX8 && info.bpp == 8;
    const bool usable = (format16 || format8) && BitmapFits(p.target, info);
    if (!usable) {
        GdiResUnlock(p.target);
        GDI_CHECK(false, GDI_ERR_INCOMPATIBLE_BITMAP);
        return false;
    }
    // The whole state is reset, so scale, transparency, source and fill flags of the previous
    // primitive never carry over.
    r = GdiGERenderState{};
    r.pixels = resource + kGdiResHeader + kGdiBitmapHeader;
    r.width = info.width;
    r.height = info.height;
    r.format = info.format;
    r.pixelSize = format8 ? 1 : 2;
    // The clip starts as the whole target and is cut by the requested clip. With a 100×50 target
    // and a clip at x 120, left becomes 120 and right 100, which GdiGEIntersect collapses to an
    // empty box, so nothing is drawn.
    r.clip = {0, 0, info.width, info.height};
    if (p.clip)
        r.clip = GdiGEIntersect(r.clip, GdiGEBoxOf(p.clip->x, p.clip->y, p.clip->width, p.clip->height));
    return true;
}

// ---- kinds 0 to 5 ------------------------------------------------------------------------

void Line(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Width and height are signed extents that count both end points: x 10 with width 5 ends at
    // 14, with width -5 at 6.
    const int32_t x2 = width >= 0 ? x + width - 1 : x + width + 1;
    const int32_t y2 = height >= 0 ? y + height - 1 : y + height + 1;
    // Purely horizontal or vertical lines are a single run each.
    if (y == y2) {
        GdiGEHLine(std::min(x, x2), std::max(x, x2), y);
        return;
    }
    if (x == x2) {
        GdiGEVLine(x, std::min(y, y2), std::max(y, y2));
        return;
    }
    // dx and dy count pixels along each axis. Both error terms grow by dx and dy per step against
    // n, the longer count. An overflow of the main axis lengthens the current run; an overflow of
    // the cross axis draws the run, steps one row and starts a new run. From (0,0) to (3,1): dx 4,
    // dy 2, n 4. The run grows to 2 at step 2, when e2 reaches 6, so (0..1, 0) is drawn; it grows
    // to 2 again at step 4, so (2..3, 1) is drawn.
    const int32_t sx = x2 > x ? 1 : -1, sy = y2 > y ? 1 : -1;
    const int32_t dx = std::abs(x2 - x) + 1, dy = std::abs(y2 - y) + 1;
    int32_t e1 = 0, e2 = 0, run = 0;
    if (dx > dy) {
        const int32_t n = dx;
        for (int32_t i = 0; i <= n; ++i) {
            e1 += dx;
            e2 += dy;
            if (e1 > n) {
                e1 -= n;
                run += sx;
            }
            if (e2 > n) {
                // A negative run (line going left) is drawn from x + run + 1 up to x.
                if (run >= 1)
                    GdiGEHLine(x, x + run - 1, y);
                else
                    GdiGEHLine(x + run + 1, x, y);
                e2 -= n;
                y += sy;
                x += run;
                run = 0;
            }
        }
    } else {
        // Steep lines use the same scheme with the axes swapped, drawing vertical runs.
        const int32_t n = dy;
        for (int32_t i = 0; i <= n; ++i) {
            e1 += dx;
            e2 += dy;
            if (e2 > n) {
                e2 -= n;
                run += sy;
            }
            if (e1 > n) {
                if (run >= 1)
                    GdiGEVLine(x, y, y + run - 1);
                else
                    GdiGEVLine(x, y + run + 1, y);
                e1 -= n;
                x += sx;
                y += run;
                run = 0;
            }
        }
    }
}

void FilledRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A zero or negative size draws nothing.
    if (w <= 0 || h <= 0)
        return;
    const GdiGERenderState& r = R();
    // When the rectangle lies outside the clip, the three words are still written, with a 0×0 box
    // at the clip's top left.
    GdiGEBox cut = GdiGEIntersect(GdiGEBoxOf(x, y, w, h), r.clip);
    if (cut.Empty())
        cut = {r.clip.left, r.clip.top, r.clip.left, r.clip.top};
    // The step word skips from the end of one row to the start of the next: pitch 320 and width
    // 100 give 220. The mode word was written before by GdiGESetSolidMode.
    const uint32_t words[3] = {ga::EncodeSteps(0, uint32_t(r.width - cut.Width())),
                               ga::EncodeSize(uint32_t(cut.Width()), uint32_t(cut.Height())),
                               ga::EncodeDestination(GdiGETargetOffset(cut.left, cut.top), true)};
    GdiGEWrite(words, 3);
}

void Ellipse(const GdiGEPrimitive& p, bool filled)
{
    // The radii are half the size, truncated, so a width or height below 2 draws nothing; the
    // centre is at x + rx, y + ry.
    const int32_t rx = p.width / 2, ry = p.height / 2;
    if (rx <= 0 || ry <= 0)
        return;
    const int32_t cx = p.x + rx, cy = p.y + ry;
    const int32_t big = std::max(rx, ry);
    // A midpoint circle of the larger radius is traced over one octant, and the coordinates along
    // the shorter axis are scaled by the ratio of the radii. With rx 4 and ry 2 the first step
    // gives (0, 2) and (4, 0), that is the top, bottom, left and right extremes.
    int32_t i = 0, j = big, d = 3 - 2 * big;
    while (j >= i) {
        int32_t c, a, e, b;
        if (ry < rx) {
            c = i;
            a = j * ry / rx;
            e = j;
            b = i * ry / rx;
        } else {
            c = i * rx / ry;
            a = j;
            e = j * rx / ry;
            b = i;
        }
        // Each step mirrors two octant points into all four quadrants; filled ellipses draw the
        // spans between mirrored points instead of the points.
        if (filled) {
            GdiGEHLine(cx - c, cx + c, cy - a);
            GdiGEHLine(cx - c, cx + c, cy + a);
            GdiGEHLine(cx - e, cx + e, cy - b);
            GdiGEHLine(cx - e, cx + e, cy + b);
        } else {
            GdiGEPutPixel(cx - c, cy - a);
            GdiGEPutPixel(cx + c, cy - a);
            GdiGEPutPixel(cx - c, cy + a);
            GdiGEPutPixel(cx + c, cy + a);
            GdiGEPutPixel(cx - e, cy - b);
            GdiGEPutPixel(cx + e, cy - b);
            GdiGEPutPixel(cx - e, cy + b);
            GdiGEPutPixel(cx + e, cy + b);
        }
        // d is the circle's decision term, started at 3 - 2·radius; j steps inward only when d is
        // not negative.
        if (d < 0) {
            d += 4 * i + 6;
        } else {
            d += 4 * (i - j) + 10;
            --j;
        }
        ++i;
    }
}

void Solid(const GdiGEPrimitive& p)
{
    // Fill kinds take their colour from the fill slot and outlines from the line slot, always into
    // register 0. The mode word follows the colour because on RGB565 targets GdiGELoadColor sets
    // the fill flags that GdiGESolidModeWord reads.
    const bool fill = p.kind == GDI_PRIM_FILL_RECT || p.kind == GDI_PRIM_FILL_ELLIPSE;
    GdiGELoadColor(p.colorTable, fill ? kGdiGEFillSlot : kGdiGELineSlot, 0);
    GdiGESetSolidMode();
    switch (p.kind) {
    case GDI_PRIM_PIXEL:
        GdiGEPutPixel(p.x, p.y);
        break;
    case GDI_PRIM_LINE:
        Line(p.x, p.y, p.width, p.height);
        break;
    case GDI_PRIM_RECT: {
        // Right and bottom are inclusive, so the corner pixels are written by both a horizontal
        // and a vertical line.
        const int32_t right = p.x + p.width - 1, bottom = p.y + p.height - 1;
        GdiGEHLine(p.x, right, p.y);
        GdiGEHLine(p.x, right, bottom);
        GdiGEVLine(p.x, p.y, bottom);
        GdiGEVLine(right, p.y, bottom);
        break;
    }
    case GDI_PRIM_FILL_RECT:
        FilledRect(p.x, p.y, p.width, p.height);
        break;
    default:
        // Every remaining kind that reaches here is drawn as an ellipse, filled only for
        // GDI_PRIM_FILL_ELLIPSE.
        Ellipse(p, p.kind == GDI_PRIM_FILL_ELLIPSE);
        break;
    }
}

// ---- kind 6 ------------------------------------------------------------------------------

void Bitmap(const GdiGEPrimitive& p)
{
    GDI_CHECK(p.resource != 0, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(GdiResTypeOf(p.resource) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    if (p.resource == 0 || GdiResTypeOf(p.resource) != GDI_RES_BITMAP)
        return;
    // The unlock is queued at the end even when the bitmap does not fit, so this lock is always
    // matched.
    uint8_t* resource = GdiResLock(p.resource);
    const GdiBitmapInfo info = InfoAt(resource);
    if (BitmapFits(p.resource, info)) {
        // The source is selected before the palette and the blit mode, and the scale flags are
        // stored in the render state, where GdiGEBlit reads them.
        GdiGESelectBitmap(resource);
        GdiGELoadPalette(p.colorTable, info.bpp, 0, 0);
        GdiGESelectBlitMode();
        GdiGERenderState& r = R();
        r.scale = p.flags & (GDI_GE_DOUBLE_HEIGHT | GDI_GE_DOUBLE_WIDTH);
        r.transparent = (p.flags & GDI_GE_TRANSPARENT) != 0;
        r.fourfold = (p.flags & GDI_GE_FOURFOLD) != 0;
        // The destination size is scaled here. Four-fold takes precedence over double height: a
        // 10×8 bitmap with double width and four-fold becomes 20×32.
        const int32_t w = info.width * ((r.scale & GDI_GE_DOUBLE_WIDTH) ? 2 : 1);
        const int32_t h = info.height * (r.fourfold ? 4 : (r.scale & GDI_GE_DOUBLE_HEIGHT) ? 2 : 1);
        GdiGEBlit(p.x, p.y, w, h);
    }
    GdiGEReleaseResource(p.resource);
}

}  // namespace

GdiGEBox GdiGEIntersect(const GdiGEBox& a, const GdiGEBox& b)
{
    // An empty overlap is collapsed to a box of zero size at its left and top, so Width and Height
    // are never negative.
    GdiGEBox c{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (c.Empty())
        c.right = c.left, c.bottom = c.top;
    return c;
}

int32_t GdiGETargetOffset(int32_t x, int32_t y)
{
    const GdiGERenderState& r = R();
    // Returns a byte offset from the accelerator memory base: with pitch 320 and 2-byte pixels,
    // (10, 2) lies (2·320 + 10)·2 = 1300 bytes past the pixels. No bounds are checked; callers
    // clip first.
    return GdiGEOffset(r.pixels) + (y * r.width + x) * int32_t(r.pixelSize);
}

void GdiGELoadColor(GDI_HANDLE table, uint16_t slot, uint8_t reg)
{
    GDI_CHECK(GdiResTypeOf(table) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    uint16_t c = 0;
    {
        GdiMemLockGuard lock(table);
        const uint8_t* pal = lock.data() + kGdiResHeader;
        uint32_t kind;
        std::memcpy(&kind, pal, 4);
        const uint16_t capacity = Read16(pal + 4);
        GDI_CHECK(kind != GDI_PAL_INDEXMAP && capacity > 0, GDI_ERR_INCOMPATIBLE_PALETTE);
        // Slots beyond the table's entries read as 0 (palettes are zero-filled beyond their used
        // entries).
        if (kind != GDI_PAL_INDEXMAP && slot < capacity)
            c = Read16(pal + kGdiPaletteHeader + 2u * slot);
    }
    GdiGERenderState& r = R();
    uint16_t value;
    // Index targets get bit 15 plus the looked-up index. RGB565 widens the 4-bit channels to 5, 6
    // and 5 bits: red 0xF gives 31 and green 0xF gives 63. Other targets keep the low 15 bits with
    // bit 15 set.
    if (r.format == GDI_BMP_FORMAT_INDEX8) {
        value = uint16_t(0x8000 + GdiColorLookup(c));
    } else if (r.format == GDI_BMP_FORMAT_RGB565) {
        const uint32_t red = (c >> 8) & 0xF, green = (c >> 4) & 0xF, blue = c & 0xF;
        value = uint16_t((red * 2 + red / 8) << 11 | (green * 4 + green / 4) << 5 | (blue * 2 + blue / 8));
        // The fill flags come from the converted colour's top bits (red), and only RGB565 targets
        // set them.
        r.directFill = (value & 0x8000) != 0;
        r.fillAttribute = (value >> 13) & 3;
    } else {
        value = uint16_t((c & 0x7FFF) | 0x8000);
    }
    GdiGEWrite(ga::EncodePaletteRegister(reg, value));
}

void GdiGELoadPalette(GDI_HANDLE table, uint32_t bpp, uint16_t firstSlot, uint8_t firstReg)
{
    if (bpp >= 16 || table == 0)
        return;
    GDI_CHECK(GdiResTypeOf(table) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    GdiMemLockGuard lock(table);
    const uint8_t* pal = lock.data() + kGdiResHeader;
    uint32_t kind;
    std::memcpy(&kind, pal, 4);
    const uint16_t capacity = Read16(pal + 4);
    GDI_CHECK(kind != GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    if (kind == GDI_PAL_INDEXMAP)
        return;
    // Every register of the depth is loaded: slots beyond the table's entries read as 0, as in
    // GdiGELoadColor, so no register keeps a colour of an earlier drawing.
    const uint32_t n = std::min<uint32_t>(1u << bpp, 256u - firstReg);
    const GdiGERenderState& r = R();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = uint32_t(firstSlot) + i;
        const uint16_t c = slot < capacity ? Read16(pal + kGdiPaletteHeader + 2u * slot) : 0;
        uint16_t value;
        if (r.format == GDI_BMP_FORMAT_INDEX8) {
            value = uint16_t(0x8000 + GdiColorLookup(c));
        } else if (r.format == GDI_BMP_FORMAT_RGB565) {
            const uint32_t red = (c >> 8) & 0xF, green = (c >> 4) & 0xF, blue = c & 0xF;
            // Unlike GdiGELoadColor, this path does not change the fill flags.
            value = uint16_t((red * 2 + red / 8) << 11 | (green * 4 + green / 4) << 5 | (blue * 2 + blue / 8));
        } else {
            value = uint16_t((c & 0x7FFF) | 0x8000);
        }
        GdiGEWrite(ga::EncodePaletteRegister(firstReg + i, value));
    }
}

uint32_t GdiGESolidModeWord()
{
    const GdiGERenderState& r = R();
    uint32_t mode;
    // Word targets and RGB565 fills with bit 15 set share one base word, index targets use a
    // second and other RGB565 fills a third; the fill attribute goes into bits 16 and 17.
    if (r.format == GDI_BMP_FORMAT_WORDS || r.directFill)
        mode = 0x02407000;
    else if (r.format == GDI_BMP_FORMAT_INDEX8)
        mode = 0x02007000;
    else
        mode = 0x02207000;
    return mode | r.fillAttribute << 16;
}

void GdiGESetSolidMode()
{
    const uint32_t words[2] = {GdiGESolidModeWord(), ga::EncodeWidthIn(1)};
    GdiGEWrite(words, 2);
}

void GdiGEPutPixel(int32_t x, int32_t y)
{
    const GdiGEBox& c = R().clip;
    // Right and bottom are exclusive, as in GdiGEBox.
    if (x < c.left || x >= c.right || y < c.top || y >= c.bottom)
        return;
    const uint32_t words[2] = {ga::EncodeSize(1, 1), ga::EncodeDestination(GdiGETargetOffset(x, y), true)};
    GdiGEWrite(words, 2);
}

// x1 and x2 are inclusive. Rows outside the clip and reversed ranges draw nothing, and both ends
// are cut: with clip right 100, 90..120 gives a run of 10.
void GdiGEHLine(int32_t x1, int32_t x2, int32_t y)
{
    const GdiGERenderState& r = R();
    const GdiGEBox& c = r.clip;
    if (y < c.top || y >= c.bottom || x2 < c.left || x1 >= c.right || x2 < x1)
        return;
    const int32_t from = std::max(x1, c.left);
    const int32_t n = x2 >= c.right ? c.right - from : x2 - from + 1;
    const uint32_t words[3] = {ga::EncodeSteps(0, uint32_t(r.width - n)), ga::EncodeSize(uint32_t(n), 1),
                               ga::EncodeDestination(GdiGETargetOffset(from, y), true)};
    GdiGEWrite(words, 3);
}

void GdiGEVLine(int32_t x, int32_t y1, int32_t y2)
{
    const GdiGERenderState& r = R();
    const GdiGEBox& c = r.clip;
    if (x < c.left || x >= c.right || y2 < c.top || y1 >= c.bottom || y2 < y1)
        return;
    const int32_t from = std::max(y1, c.top);
    const int32_t n = y2 >= c.bottom ? c.bottom - from : y2 - from + 1;
    // A step of pitch minus one moves each one-pixel row straight down to the next row.
    const uint32_t words[3] = {ga::EncodeSteps(0, uint32_t(r.width - 1)), ga::EncodeSize(1, uint32_t(n)),
                               ga::EncodeDestination(GdiGETargetOffset(x, from), true)};
    GdiGEWrite(words, 3);
}

// Unlike FilledRect, the mode word is written first and an empty cut writes nothing.
void GdiGEFillRect(const GdiGEBox& box, uint32_t modeWord)
{
    const GdiGERenderState& r = R();
    const GdiGEBox cut = GdiGEIntersect(box, r.clip);
    if (cut.Empty())
        return;
    const uint32_t words[4] = {modeWord, ga::EncodeSteps(0, uint32_t(r.width - cut.Width())),
                               ga::EncodeSize(uint32_t(cut.Width()), uint32_t(cut.Height())),
                               ga::EncodeDestination(GdiGETargetOffset(cut.left, cut.top), true)};
    GdiGEWrite(words, 4);
}

GDI_HANDLE GdiGEListItem(GDI_HANDLE list, uint32_t index)
{
    if (list == 0)
        return 0;
    GDI_CHECK(GdiMemGetClass(list) == GDI_MEMCLASS_LIST, GDI_ERR_INVALID_HANDLE);
    if (GdiMemGetClass(list) != GDI_MEMCLASS_LIST)
        return 0;
    GdiMemLockGuard lock(list);
    // The list is a 16-bit count followed by 16-bit handles; a block too small for its count
    // yields 0, as do a null list and a handle of another class.
    const uint16_t count = Read16(lock.data());
    if (index >= count || uint64_t(2) + 2ull * count > GdiMemGetSize(list))
        return 0;
    return Read16(lock.data() + 2 + 2 * index);
}

void GdiGERender(const GdiGEPrimitive* primitive)
{
    GDI_CHECK(GdiGEIsStarted(), GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(primitive != nullptr && primitive->target != 0, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(primitive == nullptr || (primitive->kind >= GDI_PRIM_PIXEL && primitive->kind <= GDI_PRIM_FORMATTED16),
              GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!GdiGEIsStarted() || primitive == nullptr || primitive->target == 0 || primitive->kind < GDI_PRIM_PIXEL ||
        primitive->kind > GDI_PRIM_FORMATTED16)
        return;
    // With a need of 0 this never waits; it only rewinds the buffer and runs the queued releases
    // when nothing written is still pending.
    GdiGEWaitSpace(0);
    // A copy is used, so masking the flags leaves the caller's primitive unchanged.
    GdiGEPrimitive p = *primitive;
    if (!OpenTarget(p))
        return;
    // No scaling, slant or transparency on 8-bit targets.
    if (R().format == GDI_BMP_FORMAT_INDEX8)
        p.flags &= GDI_GE_UNDERLINE;
    // With an empty clip nothing is drawn, but the target is still released.
    if (!R().clip.Empty()) {
        switch (p.kind) {
        case GDI_PRIM_BITMAP:
            Bitmap(p);
            break;
        case GDI_PRIM_TEXT:
        case GDI_PRIM_TEXT16:
            GdiGERenderText(p);
            break;
        case GDI_PRIM_TEXT_GRID:
            GdiGERenderTextGrid(p);
            break;
        case GDI_PRIM_FORMATTED:
        case GDI_PRIM_FORMATTED16:
            GdiGERenderFormatted(p);
            break;
        default:
            Solid(p);
            break;
        }
    }
    // The unlock is queued behind the primitive's words, so the target stays locked until the
    // engine has run them.
    GdiGEReleaseResource(p.target);
    // With a batch open, or with the engine busy, sending is left to GdiGEEndBatch or to the
    // sequence-done hook.
    if (GdiGEIdle() && GdiGEBatchDepth() == 0)
        GdiGESend();
}
