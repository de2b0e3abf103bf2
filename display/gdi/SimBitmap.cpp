// 24-bit pictures of the refresh unit: buffers, layer conversion, fill, copy, blend, painting.
#include "gdi/SimBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CendraPaint.h"
#include "gdi/GaWords.h"

namespace {

// Used in place of a missing palette so that any 8-bit index still reads inside a 256-entry table.
const uint16_t kZeroPalette[256] = {};

// Intersect can leave right below left or bottom above top; Empty() treats those as no area.
struct Cut {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
};

// Clips a to the rectangle of width w and height h at (x, y). Example: a = {0, 0, 10, 10}, x = -2,
// w = 5 gives left 0 and right 3.
Cut Intersect(Cut a, int32_t x, int32_t y, int32_t w, int32_t h) {
    return Cut{std::max(a.left, x), std::max(a.top, y), std::min(a.right, x + w), std::min(a.bottom, y + h)};
}

}  // namespace

SimBitmap::SimBitmap() = default;
SimBitmap::~SimBitmap() = default;

// Only a real change marks the buffers for reallocation, so repeated calls with the same size keep
// the pixels.
void SimBitmap::SetSize(int32_t width, int32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    newBuffers_ = contentChanged_ = true;
}

void SimBitmap::SetKind(int32_t kind) {
    if (kind == kind_) return;
    kind_ = kind;
    newBuffers_ = contentChanged_ = true;
}

// hasMemory_ is set even when base is null; memSize_ is then 0 and every MemByte read returns 0.
void SimBitmap::SetMemory(const uint8_t* base, size_t size, int64_t offset) {
    memBase_ = base;
    memSize_ = base ? size : 0;
    memOffset_ = offset;
    hasMemory_ = true;
    contentChanged_ = true;
}

void SimBitmap::ClearMemory() {
    memBase_ = nullptr;
    memSize_ = 0;
    memOffset_ = 0;
    hasMemory_ = false;
    contentChanged_ = true;
}

void SimBitmap::SetPalette(const uint16_t* palette) {
    palette_ = palette;
    contentChanged_ = true;
}

// Checks the size limits first, then the kind and what it needs: 2-bit needs a palette, and every
// kind except a picture needs memory. Old buffers are released before the new ones are assigned.
// On allocation failure both vectors are empty and newBuffers_ stays set, so the next
// EnsureBuffers tries again.
int32_t SimBitmap::AllocateBuffers() {
    if (width_ < 1 || width_ > kMaxWidth || height_ < 1 || height_ > kMaxHeight) return RESULT_SIZE;
    if (kind_ == KIND_NONE) return RESULT_INCOMPATIBLE;
    if (kind_ == KIND_2BIT && !palette_) return RESULT_INCOMPATIBLE;
    if (kind_ != KIND_PICTURE && !hasMemory_) return RESULT_INCOMPATIBLE;
    pixels_.clear();
    pixels_.shrink_to_fit();
    attributes_.clear();
    attributes_.shrink_to_fit();
    // Rows hold 3 bytes per pixel, padded up to a multiple of 4: width 5 gives 15 bytes, rounded
    // to 16; width 2048 gives 6144.
    const int32_t stride = ((width_ * 24 + 31) / 32) * 4;
    try {
        pixels_.assign(size_t(stride) * size_t(height_), 0);
        attributes_.assign(size_t(width_) * size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        pixels_.clear();
        attributes_.clear();
        return RESULT_MEMORY;
    }
    stride_ = stride;
    newBuffers_ = false;
    return RESULT_OK;
}

// Reallocates only after SetSize or SetKind changed something. An empty pixel vector afterwards,
// left by an earlier failed allocation, reports RESULT_MEMORY.
int32_t SimBitmap::EnsureBuffers() {
    if (newBuffers_) {
        int32_t r = AllocateBuffers();
        if (r != RESULT_OK) return r;
    }
    return pixels_.empty() ? int32_t(RESULT_MEMORY) : int32_t(RESULT_OK);
}

// Brings buffers and content up to date before this bitmap is read by CopyLayer or Blend.
int32_t SimBitmap::EnsureCurrent(int32_t phase) {
    int32_t r = EnsureBuffers();
    if (r != RESULT_OK) return r;
    return contentChanged_ ? Update(phase) : int32_t(RESULT_OK);
}

// offset counts from the start of the layer. memOffset_ moves it into the memory area, and
// anything before or past the area reads as 0.
uint8_t SimBitmap::MemByte(int64_t offset) const {
    int64_t o = memOffset_ + offset;
    return (o >= 0 && uint64_t(o) < memSize_) ? memBase_[o] : 0;
}

// Only the low 8 bits of entry are used, so the index stays within 256 entries. Colour is stored
// blue, green, red, and the palette attribute goes with it.
void SimBitmap::PutPaletteColour(int32_t px, int32_t py, uint32_t entry) {
    const uint16_t* pal = palette_ ? palette_ : kZeroPalette;
    ga::Rgb c = ga::PaletteEntryToRgb(pal[entry & 0xFF]);
    uint8_t* p = Pix(px, py);
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    *Attr(px, py) = c.attribute;
}

// Pixels are packed four per byte, the first pixel in the top two bits: pixel n = 5 reads byte 1
// and shifts by 6 - 2*1 = 4. The two-bit value picks one of palette entries 252 to 255. The whole
// layer is always converted.
void SimBitmap::Convert2Bit() {
    int64_t n = 0;
    for (int32_t py = 0; py < height_; ++py) {
        for (int32_t px = 0; px < width_; ++px, ++n) {
            uint32_t v = (MemByte(n / 4) >> (6 - 2 * (n % 4))) & 3;
            PutPaletteColour(px, py, 252 + v);
        }
    }
}

// One byte per pixel, used as a palette index. Layer rows are width_ bytes without padding.
void SimBitmap::Convert8Bit() {
    for (int32_t py = 0; py < height_; ++py) {
        const int64_t row = int64_t(py) * width_;
        for (int32_t px = 0; px < width_; ++px) PutPaletteColour(px, py, MemByte(row + px));
    }
}

// Converts the inclusive block of rows row0..row1 and columns col0..col1. A little-endian word
// with bit 15 set is a direct colour; otherwise ga::IndexedEntry picks a palette entry using
// phase.
void SimBitmap::Convert16Bit(int32_t row0, int32_t row1, int32_t col0, int32_t col1, int32_t phase) {
    const uint16_t* pal = palette_ ? palette_ : kZeroPalette;
    auto put = [pal, phase](uint16_t v, uint8_t* p, uint8_t* a) {
        ga::Rgb c = (v & 0x8000) ? ga::DirectToRgb(v) : ga::PaletteEntryToRgb(pal[ga::IndexedEntry(v, phase)]);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        *a = c.attribute;
    };
    const int32_t n = col1 - col0 + 1;
    for (int32_t py = row0; py <= row1; ++py) {
        uint8_t* p = Pix(col0, py);
        uint8_t* a = Attr(col0, py);
        const int64_t first = 2 * (int64_t(py) * width_ + col0);  // relative to the layer
        const int64_t at = memOffset_ + first;
        // Fast path when all n words of the row lie inside the memory area. Otherwise each byte
        // goes through MemByte, so the parts outside read as 0.
        if (at >= 0 && uint64_t(at + 2 * int64_t(n)) <= memSize_) {
            const uint8_t* src = memBase_ + at;
            for (int32_t i = 0; i < n; ++i, src += 2, p += 3, ++a) put(uint16_t(src[0] | src[1] << 8), p, a);
        } else {
            for (int32_t i = 0; i < n; ++i, p += 3, ++a)
                put(uint16_t(MemByte(first + 2 * i) | MemByte(first + 2 * i + 1) << 8), p, a);
        }
    }
}

// Little-endian 16-bit words decoded by ga::Rgb565ToRgb. These pixels get attribute 0 and use no
// palette.
void SimBitmap::ConvertRgb565(int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
    for (int32_t py = row0; py <= row1; ++py) {
        uint8_t* p = Pix(col0, py);
        uint8_t* a = Attr(col0, py);
        for (int32_t px = col0; px <= col1; ++px, p += 3, ++a) {
            const int64_t o = 2 * (int64_t(py) * width_ + px);
            ga::Rgb c = ga::Rgb565ToRgb(uint16_t(MemByte(o) | MemByte(o + 1) << 8));
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            *a = 0;
        }
    }
}

// Bounds are inclusive and relative to the layer; only the 16-bit and RGB565 kinds use them.
// Picture bitmaps have nothing to convert, and an unknown kind returns RESULT_UNSUPPORTED.
int32_t SimBitmap::ConvertRows(int32_t row0, int32_t row1, int32_t col0, int32_t col1, int32_t phase) {
    switch (kind_) {
    case KIND_2BIT: Convert2Bit(); break;
    case KIND_8BIT: Convert8Bit(); break;
    case KIND_16BIT: Convert16Bit(row0, row1, col0, col1, phase); break;
    case KIND_RGB565: ConvertRgb565(row0, row1, col0, col1); break;
    case KIND_PICTURE: break;
    default: return RESULT_UNSUPPORTED;
    }
    return RESULT_OK;
}

int32_t SimBitmap::Update(int32_t phase) {
    int32_t r = EnsureBuffers();
    if (r != RESULT_OK) return r;
    r = ConvertRows(0, height_ - 1, 0, width_ - 1, phase);
    // The change flag is cleared only after a successful conversion, so after a failure the next
    // EnsureCurrent tries again.
    if (r == RESULT_OK) contentChanged_ = false;
    return r;
}

// line is a display row. The rectangle spans this bitmap's full width, and UpdateRect clamps it to
// the layer.
int32_t SimBitmap::UpdateLine(int32_t line, int32_t phase) {
    SimRect rect{x_, line, x_ + width_ - 1, line};
    return UpdateRect(rect, phase);
}

int32_t SimBitmap::UpdateRect(const SimRect& rect, int32_t phase) {
    int32_t r = EnsureBuffers();
    if (r != RESULT_OK) return r;
    // Pending changes need the full conversion, not just the rectangle. 2-bit layers then return
    // without converting and 8-bit layers reconvert entirely; only the other kinds convert the
    // clamped part.
    if (contentChanged_) return Update(phase);
    if (kind_ == KIND_2BIT) return RESULT_OK;
    if (kind_ == KIND_8BIT) return ConvertRows(0, height_ - 1, 0, width_ - 1, phase);
    // Turns display coordinates into layer coordinates and clamps them to the layer: rect.left 90
    // with x_ 100 gives left 0.
    const int32_t left = std::max(rect.left - x_, 0);
    const int32_t top = std::max(rect.top - y_, 0);
    const int32_t right = std::min(rect.right - x_, width_ - 1);
    const int32_t bottom = std::min(rect.bottom - y_, height_ - 1);
    if (right < left || bottom < top) return RESULT_OK;
    return ConvertRows(top, bottom, left, right, phase);
}

// Only the part inside this bitmap is written; an area fully outside returns RESULT_OK without
// change.
int32_t SimBitmap::Fill(uint8_t red, uint8_t green, uint8_t blue, uint8_t attribute, int32_t x, int32_t y,
                        int32_t width, int32_t height) {
    int32_t r = EnsureBuffers();
    if (r != RESULT_OK) return r;
    Cut c = Intersect(Cut{0, 0, width_, height_}, x, y, width, height);
    if (c.Empty()) return RESULT_OK;
    // The first row is written pixel by pixel, the others are copies of it.
    const size_t rowBytes = size_t(c.right - c.left) * 3;
    uint8_t* first = Pix(c.left, c.top);
    for (uint8_t* p = first; p < first + rowBytes; p += 3) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
    // Every row, the first included, gets the attribute byte.
    for (int32_t py = c.top; py < c.bottom; ++py) {
        if (py != c.top) std::memcpy(Pix(c.left, py), first, rowBytes);
        std::memset(Attr(c.left, py), attribute, size_t(c.right - c.left));
    }
    return RESULT_OK;
}

// Updates the source first, then this bitmap, and clips the requested area to both placements in
// display coordinates. Pixels with attribute 0 or 1 copy colour and attribute. Higher attributes
// leave the colour as it is and copy only the attribute when attributeOnly is set.
int32_t SimBitmap::CopyLayer(SimBitmap* source, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t phase, bool attributeOnly) {
    if (!source) return RESULT_NO_SOURCE;
    int32_t r = source->EnsureCurrent(phase);
    if (r != RESULT_OK) return r;
    if ((r = EnsureCurrent(phase)) != RESULT_OK) return r;
    Cut c = Intersect(Cut{x_, y_, x_ + width_, y_ + height_}, x, y, width, height);
    c = Intersect(c, source->x_, source->y_, source->width_, source->height_);
    if (c.Empty()) return RESULT_OK;
    for (int32_t dy = c.top; dy < c.bottom; ++dy) {
        const uint8_t* sp = source->Pix(c.left - source->x_, dy - source->y_);
        const uint8_t* sa = source->Attr(c.left - source->x_, dy - source->y_);
        uint8_t* dp = Pix(c.left - x_, dy - y_);
        uint8_t* da = Attr(c.left - x_, dy - y_);
        for (int32_t dx = c.left; dx < c.right; ++dx, sp += 3, dp += 3, ++sa, ++da) {
            const uint8_t a = *sa;
            if (a <= 1) {
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                *da = a;
            } else if (attributeOnly) {
                *da = a;
            }
        }
    }
    return RESULT_OK;
}

// Clips like CopyLayer. The source attribute decides for each pixel: 0 copies the colour, 1
// averages it with this bitmap (200 and 100 give 150), 2 leaves this bitmap unchanged, and higher
// values halve this bitmap's colour. This bitmap's attributes are not touched.
int32_t SimBitmap::Blend(SimBitmap* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase) {
    if (!source) return RESULT_NO_SOURCE;
    int32_t r = source->EnsureCurrent(phase);
    if (r != RESULT_OK) return r;
    if ((r = EnsureCurrent(phase)) != RESULT_OK) return r;
    Cut c = Intersect(Cut{x_, y_, x_ + width_, y_ + height_}, x, y, width, height);
    c = Intersect(c, source->x_, source->y_, source->width_, source->height_);
    if (c.Empty()) return RESULT_OK;
    for (int32_t dy = c.top; dy < c.bottom; ++dy) {
        const uint8_t* sp = source->Pix(c.left - source->x_, dy - source->y_);
        const uint8_t* sa = source->Attr(c.left - source->x_, dy - source->y_);
        uint8_t* dp = Pix(c.left - x_, dy - y_);
        for (int32_t dx = c.left; dx < c.right; ++dx, sp += 3, dp += 3, ++sa) {
            switch (*sa) {
            case 0:
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                break;
            case 1:
                for (int k = 0; k < 3; ++k) dp[k] = uint8_t((sp[k] + dp[k]) / 2);
                break;
            case 2: break;
            default:
                for (int k = 0; k < 3; ++k) dp[k] = uint8_t(dp[k] / 2);
                break;
            }
        }
    }
    return RESULT_OK;
}

// Only 8-bit layers with transfer kind 0 (1 byte per pixel) and 16-bit or RGB565 layers with kind
// 1 (2 bytes) match. rect is zeroed first, so a failure leaves an empty rectangle.
int32_t SimBitmap::MapTransfer(SimRect* rect, const SimTransferInfo* transfer) const {
    if (rect) *rect = SimRect{0, 0, 0, 0};
    if (!transfer) return RESULT_NO_SOURCE;
    int32_t pixelSize;
    if (kind_ == KIND_8BIT && transfer->kind == 0) pixelSize = 1;
    else if ((kind_ == KIND_16BIT || kind_ == KIND_RGB565) && transfer->kind == 1) pixelSize = 2;
    else return RESULT_NOT_ON_LAYER;
    if (!hasMemory_ || width_ < 1 || height_ < 1) return RESULT_NOT_ON_LAYER;
    // Compare as integer offsets from the memory area, never as pointers outside it.
    const int64_t at = int64_t(uintptr_t(transfer->address) - uintptr_t(memBase_)) - memOffset_;
    if (at < 0) return RESULT_NOT_ON_LAYER;
    // A transfer over several rows must advance by exactly one layer row: width plus step must
    // equal width_.
    if (transfer->height >= 2 && int64_t(transfer->width) + transfer->step != width_) return RESULT_NOT_ON_LAYER;
    if (at > int64_t(width_) * height_ * pixelSize) return RESULT_NOT_ON_LAYER;
    // Example: 2-byte pixels, width_ 100 and at 404 give element 202, so left 2 and top 2. The far
    // corner is clamped to the layer, and the whole rectangle is shifted by the layer position.
    const int64_t e = at / pixelSize;
    int64_t left = e % width_, top = e / width_;
    int64_t right = std::min<int64_t>(left + transfer->width - 1, width_ - 1);
    int64_t bottom = std::min<int64_t>(top + transfer->height - 1, height_ - 1);
    if (rect) *rect = SimRect{int32_t(left + x_), int32_t(top + y_), int32_t(right + x_), int32_t(bottom + y_)};
    return RESULT_OK;
}

// Does nothing if the host hook is absent or the buffers are not ready.
void SimBitmap::Draw(SimHostDC dc, int32_t x, int32_t y) const {
    const SimPaintHooks& hooks = *CendraPaintHooks();
    if (!hooks.draw || !HasBuffers()) return;
    hooks.draw(dc, x, y, pixels_.data(), width_, height_, stride_);
}

void SimBitmap::Stretch(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height) const {
    const SimPaintHooks& hooks = *CendraPaintHooks();
    if (!hooks.stretch || !HasBuffers()) return;
    hooks.stretch(dc, x, y, width, height, pixels_.data(), width_, height_, stride_);
}

// Attributes are cleared to 0, so CopyLayer and Blend copy every imported pixel as is. The read
// hook fills the pixels, and zero rows read counts as failure. Success clears the change flag, so
// EnsureCurrent needs no Update afterwards.
int32_t SimBitmap::Import(SimHostDC dc, SimHostBitmap bitmap) {
    int32_t r = EnsureBuffers();
    if (r != RESULT_OK) return r;
    std::fill(attributes_.begin(), attributes_.end(), uint8_t(0));
    const SimPaintHooks& hooks = *CendraPaintHooks();
    int32_t rows = hooks.read ? hooks.read(dc, bitmap, pixels_.data(), width_, height_, stride_) : 0;
    if (rows <= 0) return RESULT_INCOMPATIBLE;
    contentChanged_ = false;
    return RESULT_OK;
}

// Returns -1, with kind KIND_NONE and value 0, when the point is off the bitmap, the content is
// stale or no buffers exist.
int32_t SimBitmap::GetPixelInfo(int32_t* kind, int32_t* value, int32_t x, int32_t y) const {
    if (kind) *kind = KIND_NONE;
    if (value) *value = 0;
    const int32_t px = x - x_, py = y - y_;
    if (px < 0 || py < 0 || px >= width_ || py >= height_ || contentChanged_ || !HasBuffers()) return -1;
    const uint8_t* p = PixelAt(px, py);
    if (kind) *kind = kind_;
    // Red goes in the low byte, then green and blue, with the attribute in the top byte; pixels
    // are stored blue first.
    if (value) *value = int32_t(p[2] + p[1] * 256u + p[0] * 65536u + uint32_t(AttributeAt(px, py)) * 16777216u);
    return 0;
}
