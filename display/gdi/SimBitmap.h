#pragma once
// SimBitmap: a 24-bit bottom-up picture with one attribute byte per pixel, placed on the
// display, optionally made from a layer in the graphics memory. The refresh unit composes the
// screen from five of them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CendraSim.h"

class SimBitmap {
public:
    enum Kind : int32_t {
        KIND_2BIT = 0,
        KIND_8BIT = 1,
        KIND_16BIT = 2,
        KIND_RGB565 = 3,
        KIND_PICTURE = 4,
        KIND_NONE = 5,
    };
    enum Result : int32_t {
        RESULT_OK = 0,
        RESULT_NOT_ON_LAYER = 3,
        RESULT_INCOMPATIBLE = 5,
        RESULT_SIZE = 6,
        RESULT_MEMORY = 7,
        RESULT_NO_SOURCE = 8,
        RESULT_UNSUPPORTED = 9,
    };
    static constexpr int32_t kMaxWidth = 2048;
    static constexpr int32_t kMaxHeight = 1024;

    SimBitmap();
    virtual ~SimBitmap();
    SimBitmap(const SimBitmap&) = delete;
    SimBitmap& operator=(const SimBitmap&) = delete;

    void SetPosition(int32_t x, int32_t y) { x_ = x; y_ = y; }
    void SetSize(int32_t width, int32_t height);
    void SetKind(int32_t kind);
    // The layer lies at `offset` inside the memory area [base, base + size); pixels outside the
    // area read as 0.
    void SetMemory(const uint8_t* base, size_t size, int64_t offset);
    void ClearMemory();
    void SetPalette(const uint16_t* palette);
    void MarkChanged() { contentChanged_ = true; }

    int32_t AllocateBuffers();
    int32_t Update(int32_t phase);
    int32_t UpdateLine(int32_t line, int32_t phase);
    // Rectangle in display coordinates, right and bottom inclusive.
    int32_t UpdateRect(const SimRect& rect, int32_t phase);
    // Coordinates relative to this bitmap's top-left corner.
    int32_t Fill(uint8_t red, uint8_t green, uint8_t blue, uint8_t attribute, int32_t x, int32_t y,
                 int32_t width, int32_t height);
    // Display coordinates; this is the screen bitmap.
    int32_t CopyLayer(SimBitmap* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase,
                      bool attributeOnly);
    // Display coordinates; this is the display bitmap.
    int32_t Blend(SimBitmap* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase);
    // Fills `rect` (display coordinates, inclusive) with the area a transfer wrote on this layer.
    int32_t MapTransfer(SimRect* rect, const SimTransferInfo* transfer) const;

    void Draw(SimHostDC dc, int32_t x, int32_t y) const;
    void Stretch(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height) const;
    int32_t Import(SimHostDC dc, SimHostBitmap bitmap);
    int32_t GetPixelInfo(int32_t* kind, int32_t* value, int32_t x, int32_t y) const;

    int32_t X() const { return x_; }
    int32_t Y() const { return y_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t GetKind() const { return kind_; }
    bool ContentChanged() const { return contentChanged_; }
    bool HasBuffers() const { return !newBuffers_ && !pixels_.empty(); }
    int32_t Stride() const { return stride_; }
    const uint8_t* Pixels() const { return pixels_.data(); }
    const uint8_t* Attributes() const { return attributes_.data(); }
    // Colour of a pixel counted from the top-left of the bitmap; no range check.
    const uint8_t* PixelAt(int32_t px, int32_t py) const {
        return pixels_.data() + size_t(height_ - 1 - py) * size_t(stride_) + size_t(px) * 3;
    }
    uint8_t AttributeAt(int32_t px, int32_t py) const {
        return attributes_[size_t(height_ - 1 - py) * size_t(width_) + size_t(px)];
    }

private:
    int32_t EnsureBuffers();
    int32_t EnsureCurrent(int32_t phase);
    int32_t ConvertRows(int32_t row0, int32_t row1, int32_t col0, int32_t col1, int32_t phase);
    void Convert2Bit();
    void Convert8Bit();
    void Convert16Bit(int32_t row0, int32_t row1, int32_t col0, int32_t col1, int32_t phase);
    void ConvertRgb565(int32_t row0, int32_t row1, int32_t col0, int32_t col1);
    uint8_t* Pix(int32_t px, int32_t py) {
        return pixels_.data() + size_t(height_ - 1 - py) * size_t(stride_) + size_t(px) * 3;
    }
    uint8_t* Attr(int32_t px, int32_t py) {
        return attributes_.data() + size_t(height_ - 1 - py) * size_t(width_) + size_t(px);
    }
    uint8_t MemByte(int64_t offset) const;
    void PutPaletteColour(int32_t px, int32_t py, uint32_t entry);

    int32_t x_ = 0, y_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t kind_ = KIND_NONE;
    const uint8_t* memBase_ = nullptr;
    size_t memSize_ = 0;
    int64_t memOffset_ = 0;
    bool hasMemory_ = false;
    const uint16_t* palette_ = nullptr;
    int32_t stride_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> attributes_;
    bool contentChanged_ = true;
    bool newBuffers_ = true;
};
