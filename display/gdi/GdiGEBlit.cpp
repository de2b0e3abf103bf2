// Bitmap transfers of the graphics engine: bit-packed sources (glyphs and 1-, 2-, 4-bit bitmaps)
// clipped by the accelerator's clip window, byte and word sources cut to their visible part, and
// the two-pass transfers through the work block.
#include "gdi/GdiGERender.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiRes.h"
#include "gdi/GaWords.h"
#include <algorithm>
#include <cstring>

namespace {

GdiGERenderState& R() { return g_geRender; }

// The transfer registers' limits: 11 bits across (no target is wider), 10 bits down. Row bands
// of byte sources stay at a multiple of 4 and column bands at an even width, so scaled sources
// split cleanly.
constexpr int32_t kMaxHeight = 1023;
constexpr int32_t kBandRows = 1020;
constexpr int32_t kBandColumns = 2046;
constexpr uint32_t kModeClipOn = 3u << 27;
constexpr uint32_t kModeWords16 = 0x02607000;   // input format 5, transfer mode 1
constexpr uint32_t kModeRaw8 = 0x02807000;      // input format 6, transfer mode 4

uint32_t Steps(int32_t source, int32_t destination)
{
    return ga::EncodeSteps(uint32_t(source), uint32_t(destination));
}

int32_t RowFactor()
{
    const GdiGERenderState& r = R();
    return r.fourfold ? 4 : (r.scale & GDI_GE_DOUBLE_HEIGHT) ? 2 : 1;
}

bool Same(const GdiGEBox& a, const GdiGEBox& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void ClipWords(int32_t x, int32_t y, int32_t w, int32_t h, int32_t step)
{
    const uint32_t words[2] = {ga::EncodeClipAddress(GdiGETargetOffset(x, y), uint32_t(step)),
                               ga::EncodeClipSize(uint32_t(w), uint32_t(h), uint32_t(step))};
    GdiGEWrite(words, 2);
}

// Ends a transfer into a 16-bit target: clip words when needed, the mode word and the
// destination with start. With transparency, clipping and a visible part as wide as the
// transfer, the last visible column is written by a transfer of its own.
void Finish16(int32_t dx, int32_t dy, int32_t transferWidth, const GdiGEBox& visible, bool clipping, uint32_t base)
{
    const GdiGERenderState& r = R();
    const bool lastColumnApart = clipping && r.transparent && visible.Width() == transferWidth;
    if (clipping) {
        const int32_t w = lastColumnApart ? visible.Width() - 1 : visible.Width();
        ClipWords(visible.left, visible.top, w, visible.Height(), r.width - w);
    }
    const uint32_t destination = ga::EncodeDestination(GdiGETargetOffset(dx, dy), true);
    const uint32_t words[2] = {GdiGETransferMode(base, clipping ? 3 : 0), destination};
    GdiGEWrite(words, 2);
    if (lastColumnApart) {
        ClipWords(visible.right - 1, visible.top, 1, visible.Height(), r.width - 1);
        GdiGEWrite(destination);
    }
}

// One part of a byte or word source: the destination box `box` (rounded to the scaling) is
// transferred from source column `column`, row `row`; `visible` is what of it may be written.
void BytesPart(const GdiGEBox& box, const GdiGEBox& visible, int32_t column, int32_t row)
{
    const GdiGERenderState& r = R();
    const bool wide = (r.scale & GDI_GE_DOUBLE_WIDTH) != 0;
    const int32_t widthIn = wide ? box.Width() / 2 : box.Width();
    const uint8_t* src = r.source + (size_t(r.widthIn) * size_t(row) + size_t(column)) * (r.bpp / 8);
    const uint32_t source = ga::EncodeSource(GdiGEOffset(src));
    const int32_t sourceStep = r.widthIn - widthIn;
    const int32_t destStep = r.width - box.Width();
    if (r.format == GDI_BMP_FORMAT_INDEX8) {
        GdiGEWrite(ga::EncodeWidthIn(uint32_t(widthIn)));
        if (destStep % 2 == 0 && r.width % 2 == 0) {
            const uint32_t words[5] = {source, ga::EncodeSize(uint32_t(box.Width()), uint32_t(box.Height())),
                                       Steps(sourceStep, destStep), r.blitMode,
                                       ga::EncodeDestination(GdiGETargetOffset(box.left, box.top), true)};
            GdiGEWrite(words, 5);
            return;
        }
        const uint32_t setup[3] = {ga::EncodeSize(uint32_t(box.Width()), 1), Steps(0, 0), r.blitMode};
        GdiGEWrite(setup, 3);
        for (int32_t y = 0; y < box.Height(); ++y) {
            const uint32_t words[2] = {ga::EncodeSource(GdiGEOffset(src + size_t(y) * size_t(r.widthIn))),
                                       ga::EncodeDestination(GdiGETargetOffset(box.left, box.top + y), true)};
            GdiGEWrite(words, 2);
        }
        return;
    }
    const uint32_t words[4] = {source, ga::EncodeWidthIn(uint32_t(widthIn)),
                               ga::EncodeSize(uint32_t(box.Width()), uint32_t(box.Height())),
                               Steps(sourceStep, destStep)};
    GdiGEWrite(words, 4);
    Finish16(box.left + r.slant, box.top, box.Width(), visible, !Same(box, visible), r.blitMode);
}

// Converts source lines k to k + n − 1 of the current bit-packed source into 16-bit pixels in the
// work block, with the work block as clip area. The transfer starts at the first line, or with
// `fromNearLine` at the nearest line at or above k that begins on a byte, so that a strip far down
// a large source does not pass every line above it again.
void ConvertStrip(int32_t k, int32_t n, bool fromNearLine)
{
    const GdiGERenderState& r = R();
    const uint32_t lineBits = uint32_t(r.widthIn) * r.bpp;
    int32_t from = 0;
    if (fromNearLine) {
        int32_t every = 1;
        while ((uint32_t(every) * lineBits) % 8 != 0)
            every *= 2;
        from = k - k % every;
    }
    const int32_t lines = fromNearLine ? k + n - from : r.sourceHeight;
    const int32_t workOffset = GdiGEOffset(GdiGEWorkBlock());
    const uint32_t words[8] = {
        ga::EncodeClipAddress(workOffset, 0),
        ga::EncodeClipSize(uint32_t(r.widthIn), uint32_t(n), 0),
        ga::EncodeSource(GdiGEOffset(r.source + size_t(from) * lineBits / 8)),
        ga::EncodeWidthIn(uint32_t(r.widthIn)),
        ga::EncodeSize(uint32_t(r.widthIn), uint32_t(lines)),
        Steps(0, 0),
        r.blitMode + kModeClipOn,
        ga::EncodeDestination(workOffset - 2 * (k - from) * r.widthIn, true),
    };
    GdiGEWrite(words, 8);
}

// On an RGB565 target a direct transfer ignores transparency (bit 14 is a colour bit there), so a
// transfer out of the work block ignores it as well while this guard lives.
class WorkTransparency {
public:
    WorkTransparency() : saved_(R().transparent)
    {
        if (R().format == GDI_BMP_FORMAT_RGB565)
            R().transparent = false;
    }
    ~WorkTransparency() { R().transparent = saved_; }
    WorkTransparency(const WorkTransparency&) = delete;
    WorkTransparency& operator=(const WorkTransparency&) = delete;

private:
    bool saved_;
};

// Draws a converted strip of n source lines from the work block at (x, y), destination size w ×
// rows, as a word source: only the columns and rows that are visible are transferred.
void DrawWorkStrip(int32_t x, int32_t y, int32_t w, int32_t rows, int32_t n)
{
    GdiGERenderState& r = R();
    const GdiGERenderState saved = r;
    r.source = GdiGEWorkBlock();
    r.bpp = 16;
    r.sourceHeight = n;
    r.blitMode = kModeWords16;
    r.slant = 0;
    {
        WorkTransparency guard;
        GdiGEBlitBytes(x, y, w, rows);
    }
    r = saved;
}

}  // namespace

void GdiGESelectBitmap(const uint8_t* resource)
{
    GdiBitmapInfo info;
    std::memcpy(&info, resource + kGdiResHeader, sizeof info);
    GdiGESelectGlyph(resource + kGdiResHeader + kGdiBitmapHeader, info.bpp, info.width, info.height);
    R().slant = 0;
}

void GdiGESelectGlyph(const uint8_t* bits, uint32_t bpp, int32_t width, int32_t height)
{
    GdiGERenderState& r = R();
    r.source = bits;
    r.bpp = bpp;
    r.widthIn = width;
    r.sourceHeight = height;
}

void GdiGESelectBlitMode()
{
    GdiGERenderState& r = R();
    // Input formats 0, 1, 2, 3 for 1, 2, 4, 8 bits; transfer mode by target.
    uint32_t input;
    switch (r.bpp) {
    case 1: input = 0; break;
    case 2: input = 1; break;
    case 4: input = 2; break;
    case 8: input = 3; break;
    default: input = 5; break;
    }
    if (input == 5) {
        r.blitMode = r.format == GDI_BMP_FORMAT_INDEX8 ? 0 : kModeWords16;
        return;
    }
    const uint32_t mode = r.format == GDI_BMP_FORMAT_WORDS ? 1 : r.format == GDI_BMP_FORMAT_RGB565 ? 3 : 2;
    r.blitMode = (input * 4 + mode) << 21 | 0x7000;
}

uint32_t GdiGETransferMode(uint32_t base, uint32_t clipping)
{
    const GdiGERenderState& r = R();
    return base + (r.scale << 18) + (uint32_t(r.transparent) << 26) + (clipping << 27) +
           (uint32_t(r.fourfold) << 30);
}

void GdiGEClipWords(const GdiGEBox& visible)
{
    ClipWords(visible.left, visible.top, visible.Width(), visible.Height(), R().width - visible.Width());
}

void GdiGEBlit(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (R().bpp < 8)
        GdiGEBlitPacked(x, y, w, h);
    else
        GdiGEBlitBytes(x, y, w, h);
}

void GdiGEBlitPacked(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const GdiGERenderState& r = R();
    if (w <= 0 || h <= 0 || r.widthIn <= 0 || r.blitMode == 0)
        return;
    const bool sixteen = r.format != GDI_BMP_FORMAT_INDEX8;
    const bool tall = h > kMaxHeight;
    // A bit-packed line cannot be cut into columns, and a transfer wider than its target would
    // need a negative destination step: such a transfer goes through the work block, from which
    // only its visible columns are drawn.
    const bool wider = w > r.width;
    if (!tall && !wider) {
        const uint32_t words[4] = {ga::EncodeSource(GdiGEOffset(r.source)), ga::EncodeWidthIn(uint32_t(r.widthIn)),
                                   ga::EncodeSize(uint32_t(w), uint32_t(h)), Steps(0, r.width - w)};
        GdiGEWrite(words, 4);
    }
    const GdiGEBox box = GdiGEBoxOf(x + r.slant, y, w, h);
    const GdiGEBox visible = GdiGEIntersect(box, r.clip);
    if (visible.Empty())
        return;
    const bool whole = Same(box, visible);
    if (!sixteen) {
        if (!tall && (r.width - w) % 2 == 0 && whole) {
            const uint32_t words[2] = {r.blitMode, ga::EncodeDestination(GdiGETargetOffset(x, y), true)};
            GdiGEWrite(words, 2);
        } else {
            GdiGEBlit8Strips(x, y, w, h);
        }
        return;
    }
    const bool scaledHeight = (r.scale & GDI_GE_DOUBLE_HEIGHT) || r.fourfold;
    if (tall || wider || (scaledHeight && r.widthIn % 12 == 1)) {
        GdiGEBlitScaledStrips(x, y, w, h);
        return;
    }
    Finish16(x + r.slant, y, w, visible, !whole, r.blitMode);
}

void GdiGEBlitBytes(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const GdiGERenderState& r = R();
    if (w <= 0 || h <= 0 || r.widthIn <= 0 || r.blitMode == 0)
        return;
    const GdiGEBox visible = GdiGEIntersect(GdiGEBoxOf(x, y, w, h), r.clip);
    if (visible.Empty())
        return;
    // Round the visible part out to whole source pixels: an odd column offset with double width
    // starts a column early, row offsets with double or four-fold height start at a multiple of
    // the factor.
    const bool wide = (r.scale & GDI_GE_DOUBLE_WIDTH) != 0;
    const int32_t factor = RowFactor();
    int32_t columnOffset = visible.left - x;
    int32_t rowOffset = visible.top - y;
    GdiGEBox rounded = visible;
    if (wide && columnOffset % 2 != 0) {
        --rounded.left;
        --columnOffset;
    }
    if (wide)
        rounded.right = rounded.left + 2 * ((rounded.Width() + 1) / 2);
    const int32_t moveUp = rowOffset % factor;
    rounded.top -= moveUp;
    rowOffset -= moveUp;
    rounded.bottom = rounded.top + factor * ((rounded.Height() + factor - 1) / factor);
    const int32_t firstColumn = wide ? columnOffset / 2 : columnOffset;
    const int32_t firstRow = rowOffset / factor;
    // No part may be wider than the target, or its destination step would go negative; doubled
    // parts stay an even number of columns. A target one column wide takes its column from the
    // source pixel under it, without doubling across.
    const bool oneColumn = wide && r.width < 2;
    int32_t bandColumns = kBandColumns;
    if (oneColumn) {
        rounded.left = visible.left;
        rounded.right = visible.right;
        bandColumns = 1;
    } else if (wide) {
        bandColumns = std::min(kBandColumns, r.width & ~1);
    }
    const uint32_t scale = r.scale;
    if (oneColumn)
        R().scale &= ~uint32_t(GDI_GE_DOUBLE_WIDTH);
    // Parts that the registers can hold; almost always one.
    for (int32_t top = rounded.top; top < rounded.bottom; top += kBandRows) {
        for (int32_t left = rounded.left; left < rounded.right; left += bandColumns) {
            const GdiGEBox part{left, top, std::min(left + bandColumns, rounded.right),
                                std::min(top + kBandRows, rounded.bottom)};
            const GdiGEBox partVisible = GdiGEIntersect(part, visible);
            if (partVisible.Empty())
                continue;
            const int32_t column = firstColumn + (wide && !oneColumn ? (left - rounded.left) / 2 : left - rounded.left);
            const int32_t row = firstRow + (top - rounded.top) / factor;
            BytesPart(part, partVisible, column, row);
        }
    }
    R().scale = scale;
}

void GdiGEBlitScaledStrips(int32_t x, int32_t y, int32_t w, int32_t h)
{
    (void)h;
    const GdiGERenderState& r = R();
    const int32_t factor = RowFactor();
    // Lines converted per strip: what the work block holds, and what one transfer can scale.
    const int32_t perStrip =
        std::max<int32_t>(1, std::min<int32_t>(int32_t(kGdiGEWorkBytes / 2) / r.widthIn, kBandRows / factor));
    // Wider than the target: each strip is drawn from the work block cut to its visible columns.
    const bool cut = w > r.width;
    const int32_t workOffset = GdiGEOffset(GdiGEWorkBlock());
    int32_t stripTop = y;
    for (int32_t k = 0; k < r.sourceHeight; k += perStrip) {
        const int32_t n = std::min(perStrip, r.sourceHeight - k);
        const int32_t rows = n * factor;
        const GdiGEBox box = GdiGEBoxOf(x + r.slant, stripTop, w, rows);
        const GdiGEBox visible = GdiGEIntersect(box, r.clip);
        if (!visible.Empty()) {
            ConvertStrip(k, n, cut);
            if (cut) {
                DrawWorkStrip(x + r.slant, stripTop, w, rows, n);
            } else {
                const uint32_t draw[4] = {ga::EncodeSource(workOffset), ga::EncodeWidthIn(uint32_t(r.widthIn)),
                                          ga::EncodeSize(uint32_t(w), uint32_t(rows)), Steps(0, r.width - w)};
                GdiGEWrite(draw, 4);
                WorkTransparency guard;
                Finish16(x + r.slant, stripTop, w, visible, !Same(box, visible), kModeWords16);
            }
        }
        stripTop += rows;
    }
}

void GdiGEBlit8Strips(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const GdiGERenderState& r = R();
    const GdiGEBox visible = GdiGEIntersect(GdiGEBoxOf(x, y, w, h), r.clip);
    if (visible.Empty())
        return;
    const int32_t perStrip = std::max<int32_t>(1, int32_t(kGdiGEWorkBytes / 2) / r.widthIn);
    uint8_t* work = GdiGEWorkBlock();
    const int32_t workOffset = GdiGEOffset(work);
    const bool clipped = r.sourceHeight > perStrip;
    for (int32_t k = 0; k < r.sourceHeight; k += perStrip) {
        const int32_t n = std::min(perStrip, r.sourceHeight - k);
        const GdiGEBox rows = GdiGEIntersect(GdiGEBoxOf(x, y + k, w, n), visible);
        if (rows.Empty())
            continue;
        if (clipped) {
            const uint32_t clip[2] = {ga::EncodeClipAddress(workOffset, 0),
                                      ga::EncodeClipSize(uint32_t(r.widthIn), uint32_t(n), 0)};
            GdiGEWrite(clip, 2);
        }
        const uint32_t convert[6] = {
            ga::EncodeSource(GdiGEOffset(r.source)),
            ga::EncodeWidthIn(uint32_t(r.widthIn)),
            ga::EncodeSize(uint32_t(r.widthIn), uint32_t(r.sourceHeight)),
            Steps(0, 0),
            r.blitMode + (clipped ? kModeClipOn : 0),
            ga::EncodeDestination(workOffset - k * r.widthIn, true),
        };
        GdiGEWrite(convert, 6);
        const uint32_t setup[4] = {ga::EncodeWidthIn(uint32_t(rows.Width())), ga::EncodeSize(uint32_t(rows.Width()), 1),
                                   Steps(0, 0), kModeRaw8};
        GdiGEWrite(setup, 4);
        for (int32_t row = rows.top; row < rows.bottom; ++row) {
            const uint8_t* src = work + size_t(row - (y + k)) * size_t(r.widthIn) + size_t(rows.left - x);
            const uint32_t words[2] = {ga::EncodeSource(GdiGEOffset(src)),
                                       ga::EncodeDestination(GdiGETargetOffset(rows.left, row), true)};
            GdiGEWrite(words, 2);
        }
    }
}
