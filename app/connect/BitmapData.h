#pragma once
// A PC picture as an image in the display's 12-bit colour format, as Cendra takes it in its
// SDyraImage record, optionally dithered first to 4 bits a channel by DthConvertBitmap. Each
// image takes an id from a counter shared by the whole program; pixels of one key colour are
// marked transparent.
//
// A pixel: bits 0..3 blue, 4..7 green, 8..11 red (the top four bits of each 8-bit channel),
// bit 15 always set, bit 14 set for a pixel of the key colour.
#include <cstdint>
#include <string>
#include <vector>

#include "Cendra.h"

class QImage;

namespace anvira::connect {

// Key colour in 4-bit channels (0..15); the fourth byte is unused.
struct TBitmapKeyColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;
};

class TBitmapData {
public:
    static constexpr uint16_t kFixedImageId = 0xFFFE;
    static constexpr uint16_t kNoImageId = 0xFFFF;

    // Converts `source` at once (Create); an object whose conversion failed holds an empty image.
    // With dithering the source itself is dithered in place.
    TBitmapData(const std::string& name, int32_t kind, QImage* source, bool dither, TBitmapKeyColor key,
                bool fixedId);
    ~TBitmapData();
    TBitmapData(const TBitmapData&) = delete;
    TBitmapData& operator=(const TBitmapData&) = delete;

    // Replaces the image by the conversion of `source`; false for a null or unusable source
    // (a null source changes nothing).
    bool Create(const std::string& name, int32_t kind, QImage* source, bool dither);
    void FreeImage();
    void Reset();
    // Bytes of the image record and its pixels: 12 + 2 x width x height.
    uint32_t GetImageSize() const;

    const std::string& Name() const { return name_; }
    int32_t Kind() const { return kind_; }
    // The image record; its pixels belong to this object.
    const SDyraImage& Image() const { return image_; }
    const SDyraImage* ImageAddress() const { return &image_; }

    // The id the next image takes; 0xFFFE at program start. Tests set it back.
    static uint16_t NextImageId;

private:
    bool Convert(QImage* source, bool dither);
    static void DitherBitmap(QImage& source);
    void Create12BitImage(const QImage& source, uint16_t id);

    std::string name_;
    int32_t kind_ = 0;
    SDyraImage image_{};
    std::vector<uint16_t> pixels_;
    TBitmapKeyColor key_;
    bool fixedId_ = false;
};

}  // namespace anvira::connect
