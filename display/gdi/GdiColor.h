#pragma once
// Colours and palettes of the graphics library (module GdiColor): 4 bits per channel plus a
// 2-bit attribute, stored as 16-bit colour words; palettes are resources of type 2.
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <cstdint>

// Pixel attributes.
enum : uint8_t {
    GDI_ATTR_OPAQUE = 0,
    GDI_ATTR_HALF = 1,
    GDI_ATTR_TRANSPARENT = 2,
    GDI_ATTR_SHADOW = 3,
};

struct GdiColorRec {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t attr;
};

// Palette kinds.
enum : uint32_t {
    GDI_PAL_INDEXMAP = 0,
    GDI_PAL_COLORS = 1,
};

// Palette data after the resource header: {u32 kind, u16 capacity, u16 used}, then the entries
// (colour words, or bytes for an index map).
constexpr uint32_t kGdiPaletteHeader = 8;

struct GdiPaletteInfo {
    uint32_t kind;
    uint16_t capacity;
    uint16_t used;
};

// Source data of a static palette (type-2 descriptor).
struct GdiPaletteSource {
    uint32_t kind;            // must not be 0
    uint16_t capacity;
    uint16_t used;
    const uint16_t* entries;  // used colour words
};

uint16_t GdiColorToWord(const GdiColorRec& c);
GdiColorRec GdiColorFromWord(uint16_t w);

void GdiColorInit();
void GdiColorDone();
GDI_HANDLE GdiColorCreatePalette(uint32_t kind, uint16_t capacity);
void GdiColorGetEntry(GDI_HANDLE pal, uint8_t index, GdiColorRec* c);
void GdiColorSetEntry(GDI_HANDLE pal, uint8_t index, const GdiColorRec* c);
uint8_t GdiColorGetMapEntry(GDI_HANDLE pal, uint8_t index);
void GdiColorSetMapEntry(GDI_HANDLE pal, uint8_t index, uint8_t value);
void GdiColorGetPaletteInfo(GDI_HANDLE pal, GdiPaletteInfo* info);
void GdiColorCopyPalette(GDI_HANDLE dst, GDI_HANDLE src);
void GdiColorBuildLookup(GDI_HANDLE pal, uint8_t redBits, uint8_t greenBits, uint8_t blueBits);
uint8_t GdiColorLookup(uint16_t word);
