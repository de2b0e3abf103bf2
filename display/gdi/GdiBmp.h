#pragma once
// Bitmaps of the graphics library (module GdiBmp): resources of type 3 with an 8-byte bitmap
// header and the pixels; static bitmaps (type 7) are stored raw or run-length coded and become
// ordinary type-3 bitmaps when loaded.
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <cstddef>
#include <cstdint>

// Bitmap formats.
enum : uint8_t {
    GDI_BMP_FORMAT_WORDS = 0,      // 16-bit colour words
    GDI_BMP_FORMAT_PACKED = 16,    // 1, 2 or 4 bits per pixel with a palette
    GDI_BMP_FORMAT_INDEX8 = 64,    // 8 bits per pixel with a palette
    GDI_BMP_FORMAT_RGB565 = 128,
};

constexpr int16_t kGdiBmpMaxWidth = 2047;
constexpr int16_t kGdiBmpMaxHeight = 1023;

// Bitmap header at the start of the resource data; the pixels follow at kGdiBitmapHeader.
struct GdiBitmapInfo {
    int16_t width;
    int16_t height;
    uint8_t bpp;
    uint8_t format;
    GDI_HANDLE palette;
};
constexpr uint32_t kGdiBitmapHeader = 8;
static_assert(sizeof(GdiBitmapInfo) == kGdiBitmapHeader);

// Source data of a static bitmap (type-3 or type-7 descriptor).
struct GdiBitmapSource {
    int16_t width;
    int16_t height;
    uint16_t bpp;                       // its low byte becomes the header's depth
    const void* pixels;                 // raw pixels (type 3) or the pixel stream (type 7)
    const GdiResDescriptor* palette;    // palette descriptor, or null
    uint32_t streamLength;              // bytes of the pixel stream (type 7 only)
};

// Coding kinds of a pixel stream (its first byte).
enum : uint8_t {
    GDI_STREAM_RAW = 0,
    GDI_STREAM_BYTE_RUNS = 1,
    GDI_STREAM_WORD_RUNS = 2,
};

void GdiBmpInit();
void GdiBmpDone();
GDI_HANDLE GdiBmpCreate(int16_t width, int16_t height, uint16_t bpp);
GDI_HANDLE GdiBmpCreateRgb(int16_t width, int16_t height);
void GdiBmpSetPalette(GDI_HANDLE bmp, GDI_HANDLE pal);
void GdiBmpGetInfo(GDI_HANDLE bmp, GdiBitmapInfo* info);

// Pixel bytes of a bitmap: (width × height × bpp + 7) / 8.
uint32_t GdiBmpPixelBytes(int32_t width, int32_t height, uint32_t bpp);

// Decodes a pixel stream into exactly `outLength` bytes. A stream that would write past the
// output, read past its own end, or describe fewer bytes is GDI_ERR_CORRUPTED_RESOURCE.
uint16_t GdiBmpDecodeStream(const uint8_t* stream, size_t length, uint8_t* out, size_t outLength);
