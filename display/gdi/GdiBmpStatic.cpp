// Bitmaps: creation, palettes, and loading of raw and run-length coded static bitmaps.
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include <cstring>

namespace {
// Set by GdiBmpInit and cleared by GdiBmpDone; GdiBmpCreate, GdiBmpCreateRgb, GdiBmpSetPalette and
// GdiBmpGetInfo check it first.
bool g_bmpInit = false;

// The only depths a bitmap may have; a source's bpp is masked to its low byte before this test, so
// only that byte counts.
bool ValidDepth(uint32_t d) { return d == 1 || d == 2 || d == 4 || d == 8 || d == 16; }

// Picks the header format from the depth: 8 gives INDEX8, 16 gives WORDS, and 1, 2 or 4 give
// PACKED; RGB565 is set only by GdiBmpCreateRgb.
uint8_t FormatOf(uint32_t depth)
{
    if (depth == 8)
        return GDI_BMP_FORMAT_INDEX8;
    if (depth == 16)
        return GDI_BMP_FORMAT_WORDS;
    return GDI_BMP_FORMAT_PACKED;
}

// memcpy rather than a cast, so the header can be read at any byte position.
GdiBitmapInfo ReadInfo(const uint8_t* data)
{
    GdiBitmapInfo info;
    std::memcpy(&info, data, sizeof info);
    return info;
}

void WriteInfo(uint8_t* data, const GdiBitmapInfo& info) { std::memcpy(data, &info, sizeof info); }

// Zeroes the header, so a fresh resource names no palette for BitmapFree to release.
uint16_t BitmapInit(uint8_t* data, GDI_HANDLE)
{
    GdiBitmapInfo info{};
    WriteInfo(data, info);
    return GDI_OK;
}

// The palette field is cleared and written back before the release, so the header never keeps
// naming a palette it no longer holds.
uint16_t BitmapFree(uint8_t* data, GDI_HANDLE)
{
    GdiBitmapInfo info = ReadInfo(data);
    if (info.palette) {
        GDI_HANDLE pal = info.palette;
        info.palette = 0;
        WriteInfo(data, info);
        GdiResRelease(pal);
    }
    return GDI_OK;
}

const GdiBitmapSource* SourceOf(const GdiResDescriptor* d)
{
    return static_cast<const GdiBitmapSource*>(d->data);
}

// A source whose sizes contradict the bitmap limits is refused before anything is sized.
bool ValidSource(const GdiBitmapSource* s)
{
    return s && s->width >= 0 && s->width <= kGdiBmpMaxWidth && s->height >= 0 && s->height <= kGdiBmpMaxHeight &&
           ValidDepth(s->bpp & 0xFF) && s->pixels;
}

// Both types share this size: decoded pixel bytes plus the header, e.g. 10×4 at 2 bpp gives 10 + 8
// = 18 bytes; a type-7 stream length plays no part, since the stream is decoded into that space.
uint16_t BitmapSize(const GdiResDescriptor* d, uint32_t* size)
{
    if (d->type != GDI_RES_BITMAP && d->type != GDI_RES_STATIC_BITMAP)
        return GDI_ERR_CORRUPTED_RESOURCE;
    const GdiBitmapSource* s = SourceOf(d);
    if (!ValidSource(s))
        return GDI_ERR_CORRUPTED_RESOURCE;
    *size = GdiBmpPixelBytes(s->width, s->height, s->bpp & 0xFF) + kGdiBitmapHeader;
    return GDI_OK;
}

// Steps shared by both loaders: the palette and the header.
uint16_t LoadHeader(uint8_t* data, const GdiBitmapSource* s)
{
    // Only the low byte of bpp is the depth, matching ValidSource.
    uint32_t depth = s->bpp & 0xFF;
    GdiBitmapInfo info{s->width, s->height, uint8_t(depth), FormatOf(depth), 0};
    // A palette must be a colour palette with at least 2^depth used entries, e.g. 16 for depth 4;
    // a 16-bit source with a palette is refused.
    if (s->palette) {
        GDI_HANDLE pal = GdiResLoad(s->palette, 0);
        if (pal == 0)
            return GDI_ERR_OUT_OF_MEMORY;
        // Held from here on, so the free operation gives it back whatever follows.
        info.palette = pal;
        WriteInfo(data, info);
        if (GdiResTypeOf(pal) != GDI_RES_PALETTE)
            return GDI_ERR_CORRUPTED_RESOURCE;
        GdiPaletteInfo pi;
        GdiColorGetPaletteInfo(pal, &pi);
        if (pi.kind == GDI_PAL_INDEXMAP || depth >= 16 || pi.used < (1u << depth))
            return GDI_ERR_CORRUPTED_RESOURCE;
    }
    WriteInfo(data, info);
    return GDI_OK;
}

uint16_t BitmapLoad(uint8_t* data, GDI_HANDLE, const GdiResDescriptor* d)
{
    const GdiBitmapSource* s = SourceOf(d);
    if (d->type != GDI_RES_BITMAP || !ValidSource(s))
        return GDI_ERR_CORRUPTED_RESOURCE;
    if (uint16_t err = LoadHeader(data, s))
        return err;
    // Type-3 pixels are copied as they stand, exactly the computed byte count.
    std::memcpy(data + kGdiBitmapHeader, s->pixels, GdiBmpPixelBytes(s->width, s->height, s->bpp & 0xFF));
    return GDI_OK;
}

// Same header steps as BitmapLoad, but the pixels come from the coded stream, which must decode to
// exactly the computed byte count.
uint16_t StaticBitmapLoad(uint8_t* data, GDI_HANDLE, const GdiResDescriptor* d)
{
    const GdiBitmapSource* s = SourceOf(d);
    if (d->type != GDI_RES_STATIC_BITMAP || !ValidSource(s))
        return GDI_ERR_CORRUPTED_RESOURCE;
    if (uint16_t err = LoadHeader(data, s))
        return err;
    uint16_t err = GdiBmpDecodeStream(static_cast<const uint8_t*>(s->pixels), s->streamLength,
                                      data + kGdiBitmapHeader, GdiBmpPixelBytes(s->width, s->height, s->bpp & 0xFF));
    if (err)
        return err;
    // From now on the resource is an ordinary bitmap.
    uint16_t type = GDI_RES_BITMAP;
    // Overwrites the two bytes at offset 2 of the resource header in front of data with
    // GDI_RES_BITMAP; this runs only after the decode succeeded.
    std::memcpy(data - kGdiResHeader + 2, &type, 2);
    return GDI_OK;
}

// Both types share init, free and size; only the load step differs.
constexpr GdiResOps kBitmapOps = {BitmapInit, BitmapFree, BitmapLoad, BitmapSize};
constexpr GdiResOps kStaticBitmapOps = {BitmapInit, BitmapFree, StaticBitmapLoad, BitmapSize};

// Reads the run grammar with `W`-byte units (1: byte runs, 2: word runs).
template <int W>
class RunDecoder {
public:
    // pos is where the grammar starts, past the kind byte or bytes.
    RunDecoder(const uint8_t* s, size_t len, size_t pos, uint8_t* out, size_t outLen)
        : s_(s), len_(len), pos_(pos), out_(out), outLen_(outLen)
    {
    }

    // Each group starts with a count unit (0 ends the stream), then tokens up to a 0 token: a
    // positive token t reads one value unit and writes it t times, a negative token -n copies n
    // literal units; the group's output then appears count times. Byte-run example: 02 03 07 00 00
    // writes 07 07 07 twice, six bytes, and succeeds only if the output is exactly six bytes.
    uint16_t Run()
    {
        for (;;) {
            uint32_t count;
            if (!Read(count))
                return GDI_ERR_CORRUPTED_RESOURCE;
            if (count == 0)
                break;
            size_t groupStart = at_;
            for (;;) {
                uint32_t raw;
                if (!Read(raw))
                    return GDI_ERR_CORRUPTED_RESOURCE;
                // Tokens are signed in the unit's width: byte runs allow -128..127, word runs
                // -32768..32767.
                int32_t t = W == 1 ? int32_t(int8_t(raw)) : int32_t(int16_t(raw));
                if (t == 0)
                    break;
                if (t > 0) {
                    uint32_t v;
                    // Room is checked before any byte is written, so a run that would overflow
                    // writes nothing.
                    if (!Read(v) || !Room(size_t(t) * W))
                        return GDI_ERR_CORRUPTED_RESOURCE;
                    for (int32_t i = 0; i < t; ++i)
                        Write(v);
                } else {
                    // The int64 negation keeps -32768 exact before it is scaled by the unit width.
                    size_t n = size_t(-int64_t(t)) * W;
                    // Literal units must all be present in the stream as well as fit in the
                    // output.
                    if (n > len_ - pos_ || !Room(n))
                        return GDI_ERR_CORRUPTED_RESOURCE;
                    std::memcpy(out_ + at_, s_ + pos_, n);
                    pos_ += n;
                    at_ += n;
                }
            }
            // The group's output stands `count` times in a row.
            size_t group = at_ - groupStart;
            // count is at least 1 here, since 0 ended the loop, so count - 1 more copies are
            // needed; the 64-bit product cannot wrap, e.g. 4 bytes repeated 0xFFFFFFFF times is
            // refused instead of wrapping small.
            if (group && !Room(uint64_t(group) * (count - 1)))
                return GDI_ERR_CORRUPTED_RESOURCE;
            for (uint32_t i = 1; i < count && group; ++i) {
                // The source is the group's first output, which lies wholly before at_, so the
                // regions never overlap.
                std::memcpy(out_ + at_, out_ + groupStart, group);
                at_ += group;
            }
        }
        // Output shorter than outLen_ is refused, so every pixel byte is defined.
        return at_ == outLen_ ? uint16_t(GDI_OK) : uint16_t(GDI_ERR_CORRUPTED_RESOURCE);
    }

private:
    // Reads one unit; words are little-endian, low byte first.
    bool Read(uint32_t& v)
    {
        // Comparing the remaining bytes rather than pos_ + W cannot overflow; it relies on pos_
        // never passing len_.
        if (len_ - pos_ < size_t(W))
            return false;
        v = W == 1 ? s_[pos_] : uint32_t(s_[pos_] | s_[pos_ + 1] << 8);   // words need not be aligned
        pos_ += W;
        return true;
    }
    // Same subtraction form, relying on at_ never passing outLen_.
    bool Room(uint64_t n) const { return n <= outLen_ - at_; }
    void Write(uint32_t v)
    {
        out_[at_++] = uint8_t(v);
        if (W == 2)
            out_[at_++] = uint8_t(v >> 8);
    }

    const uint8_t* s_;
    size_t len_;
    size_t pos_;
    uint8_t* out_;
    size_t outLen_;
    size_t at_ = 0;
};
} // namespace

// Computed in 64 bits and rounded up to whole bytes: 3×2 at 4 bpp gives (24 + 7) / 8 = 3; a zero
// or negative side gives 0.
uint32_t GdiBmpPixelBytes(int32_t width, int32_t height, uint32_t bpp)
{
    if (width <= 0 || height <= 0)
        return 0;
    return uint32_t((uint64_t(height) * bpp * uint64_t(width) + 7) / 8);
}

uint16_t GdiBmpDecodeStream(const uint8_t* stream, size_t length, uint8_t* out, size_t outLength)
{
    if (!stream || length < 1)
        return GDI_ERR_CORRUPTED_RESOURCE;
    switch (stream[0]) {
    case GDI_STREAM_RAW:
        // A longer raw stream is accepted and its extra bytes ignored; a shorter one is refused.
        if (length - 1 < outLength)
            return GDI_ERR_CORRUPTED_RESOURCE;
        if (outLength)
            std::memcpy(out, stream + 1, outLength);
        return GDI_OK;
    case GDI_STREAM_BYTE_RUNS:
        return RunDecoder<1>(stream, length, 1, out, outLength).Run();
    case GDI_STREAM_WORD_RUNS:
        // Word decoding starts at offset 2, one byte past the kind byte; this check keeps that
        // start within the stream, which Read's subtraction needs.
        if (length < 2)
            return GDI_ERR_CORRUPTED_RESOURCE;
        return RunDecoder<2>(stream, length, 2, out, outLength).Run();
    default:
        return GDI_ERR_CORRUPTED_RESOURCE;
    }
}

// Registers both bitmap types with their operations; a second call without GdiBmpDone fails the
// check.
void GdiBmpInit()
{
    GDI_CHECK(!g_bmpInit, GDI_ERR_ALREADY_INITIALIZED);
    GdiResRegisterType(GDI_RES_BITMAP, &kBitmapOps, GDI_MEM_MOVABLE | GDI_MEM_SPAN);
    GdiResRegisterType(GDI_RES_STATIC_BITMAP, &kStaticBitmapOps, GDI_MEM_MOVABLE | GDI_MEM_SPAN);
    g_bmpInit = true;
}

// Only clears the flag, so the create and query calls fail their checks until GdiBmpInit runs
// again.
void GdiBmpDone() { g_bmpInit = false; }

// A depth below 16 gets a fresh colour palette of 2^bpp slots, e.g. 16 for depth 4; depth 16 gets
// none and the WORDS format.
GDI_HANDLE GdiBmpCreate(int16_t width, int16_t height, uint16_t bpp)
{
    GDI_CHECK(g_bmpInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(ValidDepth(bpp) && width >= 0 && width <= kGdiBmpMaxWidth && height >= 0 && height <= kGdiBmpMaxHeight,
              GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_HANDLE h = GdiResAlloc(GDI_RES_BITMAP, GdiBmpPixelBytes(width, height, bpp) + kGdiBitmapHeader);
    if (h == 0)
        return 0;
    GDI_HANDLE pal = 0;
    if (bpp < 16) {
        pal = GdiColorCreatePalette(GDI_PAL_COLORS, uint16_t(1u << bpp));
        // The bitmap is released when no palette can be made, so a failure leaves nothing
        // allocated.
        if (pal == 0) {
            GdiResRelease(h);
            return 0;
        }
    }
    GdiMemLockGuard lock(h);
    // The bitmap header sits right after the resource header in the locked block.
    WriteInfo(lock.data() + kGdiResHeader, GdiBitmapInfo{width, height, uint8_t(bpp), FormatOf(bpp), pal});
    return h;
}

// Like GdiBmpCreate at depth 16, but marked RGB565 and never given a palette.
GDI_HANDLE GdiBmpCreateRgb(int16_t width, int16_t height)
{
    GDI_CHECK(g_bmpInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(width >= 0 && width <= kGdiBmpMaxWidth && height >= 0 && height <= kGdiBmpMaxHeight,
              GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_HANDLE h = GdiResAlloc(GDI_RES_BITMAP, GdiBmpPixelBytes(width, height, 16) + kGdiBitmapHeader);
    if (h == 0)
        return 0;
    GdiMemLockGuard lock(h);
    WriteInfo(lock.data() + kGdiResHeader, GdiBitmapInfo{width, height, 16, GDI_BMP_FORMAT_RGB565, 0});
    return h;
}

// Passing 0 as pal removes the palette. The new palette gets a reference before the old one is
// released, so setting the palette it already has leaves its count unchanged.
void GdiBmpSetPalette(GDI_HANDLE bmp, GDI_HANDLE pal)
{
    GDI_CHECK(g_bmpInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    GDI_CHECK(pal == 0 || GdiResTypeOf(pal) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    GdiMemLockGuard lock(bmp);
    uint8_t* data = lock.data() + kGdiResHeader;
    GdiBitmapInfo info = ReadInfo(data);
    GDI_CHECK(info.bpp < 16, GDI_ERR_INCOMPATIBLE_BITMAP);
    if (pal) {
        GdiPaletteInfo pi;
        GdiColorGetPaletteInfo(pal, &pi);
        // Same rule as loading: a colour palette with at least 2^bpp used entries.
        GDI_CHECK(pi.kind != GDI_PAL_INDEXMAP && info.bpp < 16 && pi.used >= (1u << info.bpp),
                  GDI_ERR_INCOMPATIBLE_PALETTE);
        GdiResAddRef(pal);
    }
    GDI_HANDLE old = info.palette;
    info.palette = pal;
    WriteInfo(data, info);
    if (old)
        GdiResRelease(old);
}

// Copies the 8-byte header out while the block is locked.
void GdiBmpGetInfo(GDI_HANDLE bmp, GdiBitmapInfo* info)
{
    GDI_CHECK(g_bmpInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    if (!info)
        return;
    GdiMemLockGuard lock(bmp);
    *info = ReadInfo(lock.data() + kGdiResHeader);
}
