// Conversion of PC pictures into the display's 12-bit image format.
#include "app/connect/BitmapData.h"

#include <QImage>
#include <cstring>

#include "CendraSim.h"

namespace anvira::connect {

// Shared by every TBitmapData: it starts at kFixedImageId, so the first image without a fixed id
// takes 0xFFFE.
uint16_t TBitmapData::NextImageId = TBitmapData::kFixedImageId;

TBitmapData::TBitmapData(const std::string& name, int32_t kind, QImage* source, bool dither, TBitmapKeyColor key,
                         bool fixedId)
    : key_(key), fixedId_(fixedId) {
    // Reset first: when Create returns early on a null source, the object holds the empty record
    // (id kNoImageId, no pixels).
    Reset();
    Create(name, kind, source, dither);
}

TBitmapData::~TBitmapData() { FreeImage(); }

bool TBitmapData::Create(const std::string& name, int32_t kind, QImage* source, bool dither) {
    if (!source)
        return false;
    // FreeImage ends in Reset, which clears the name and kind, so they are set only after it.
    FreeImage();
    name_ = name;
    kind_ = kind;
    if (!Convert(source, dither)) {
        FreeImage();
        return false;
    }
    return true;
}

void TBitmapData::FreeImage() {
    pixels_.clear();
    // Releases the capacity too, not just the elements.
    pixels_.shrink_to_fit();
    Reset();
}

void TBitmapData::Reset() {
    name_.clear();
    kind_ = 0;
    image_ = SDyraImage{};
    image_.Id = kNoImageId;
    image_.FillFirst = 1;
    image_.Pixels = nullptr;
}

uint32_t TBitmapData::GetImageSize() const {
    // A 100 x 50 image gives 12 + 2 x 5000 = 10012.
    return 12u + 2u * uint32_t(image_.Width) * uint32_t(image_.Height);
}

bool TBitmapData::Convert(QImage* source, bool dither) {
    if (!source)
        return false;
    // The record holds 16-bit sizes: a larger picture cannot be described.
    if (source->width() > 0xFFFF || source->height() > 0xFFFF)
        return false;
    // Trace: the counter at 0xFFFE hands that id out and steps to 0xFFFF (kNoImageId); the next
    // call sets it to 0, so kNoImageId is never handed out.
    if (fixedId_)
        NextImageId = kFixedImageId;
    if (NextImageId == kNoImageId)
        NextImageId = 0;
    if (dither) {
        *source = source->convertToFormat(QImage::Format_BGR888);
        DitherBitmap(*source);
    }
    const uint16_t id = NextImageId++;
    Create12BitImage(*source, id);
    return GetImageSize() > 0;
}

void TBitmapData::DitherBitmap(QImage& source) {
    const int width = source.width();
    const int height = source.height();
    if (width <= 0 || height <= 0)
        return;
    // One buffer of rows top to bottom without padding, each pixel blue, green, red as the
    // 24-bit rows of the bitmap hold them.
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> buffer(rowBytes * size_t(height));
    // Rows are copied one by one because QImage pads each scanline to a 4-byte boundary, while the
    // buffer has no padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(buffer.data() + size_t(y) * rowBytes, source.constScanLine(y), rowBytes);
    DthConvertBitmap(buffer.data(), width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(source.scanLine(y), buffer.data() + size_t(y) * rowBytes, rowBytes);
}

void TBitmapData::Create12BitImage(const QImage& source, uint16_t id) {
    image_.Height = uint16_t(source.height());
    image_.Width = uint16_t(source.width());
    image_.Id = id;
    image_.FillFirst = 0;
    // Zero-filled; a zero width or height leaves it empty and the record's Pixels null.
    pixels_.assign(size_t(image_.Width) * size_t(image_.Height), 0);
    image_.Pixels = pixels_.empty() ? nullptr : pixels_.data();
    if (pixels_.empty())
        return;
    const QImage work = source.convertToFormat(QImage::Format_RGB888);
    if (work.isNull())
        return;  // no memory for the working copy: the image stays black
    for (int y = 0; y < work.height(); ++y) {
        const uint8_t* row = work.constScanLine(y);
        for (int x = 0; x < work.width(); ++x) {
            // Trace: RGB888 bytes 0xAB, 0x3C, 0xF0 give 0xA, 0x3, 0xF, so colour is 0x0A3F and the
            // pixel 0x8A3F, or 0xCA3F if it is the key colour.
            const uint16_t r4 = row[3 * x] >> 4, g4 = row[3 * x + 1] >> 4, b4 = row[3 * x + 2] >> 4;
            const uint16_t colour = uint16_t(r4 << 8 | g4 << 4 | b4);
            const bool key = r4 == key_.red && g4 == key_.green && b4 == key_.blue;
            pixels_[size_t(y) * image_.Width + size_t(x)] = uint16_t((key ? 0xC000 : 0x8000) | colour);
            // FillFirst stays 0 unless at least one pixel matches the key.
            if (key)
                image_.FillFirst = 1;
        }
    }
}

}  // namespace anvira::connect
