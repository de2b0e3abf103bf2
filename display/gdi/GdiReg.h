#pragma once
// Regions of the graphics library (module gdireg): sets of pixels stored as horizontal bands of
// runs along x in one movable, page-bounded heap block (memory class 2), changed in place.
//
// Block layout (16-bit values): {capacity, growth step, used, origin x, origin y}, then `used`
// entries of band list. A band is {height, size, runs..., 0}; a run is bits 0-14 its length,
// bit 15 set for a gap. Runs start at origin x; the list ends with the terminal band {0, 3, 0}.
#include "gdi/GdiMem.h"
#include <cstdint>

// Rectangle of the graphics library.
struct GdiRect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

struct GdiRegHeader {
    uint16_t capacity;
    uint16_t growth;
    uint16_t used;
    int16_t originX;
    int16_t originY;
};

constexpr uint32_t kGdiRegHeader = 10;
constexpr uint16_t kGdiRegGap = 0x8000;
constexpr uint16_t kGdiRegRunMask = 0x7FFF;
// Entries of the empty region (the terminal band alone) and of a single rectangle.
constexpr uint16_t kGdiRegEmptyUsed = 3;
constexpr uint16_t kGdiRegRectUsed = 7;
// A page-bounded block holds at most this many entries.
constexpr uint32_t kGdiRegMaxCapacity = (kGdiMemPageUnits * kGdiMemUnit - kGdiMemHeader - kGdiRegHeader) / 2;
// Regions hold pixels with coordinates from kGdiRegCoordMin up to below kGdiRegCoordEnd on both
// axes; every rectangle is cut to that square first, so every run and extent fits its field.
constexpr int32_t kGdiRegCoordMin = -16384;
constexpr int32_t kGdiRegCoordEnd = 16384;

// Called once per rectangle of a region inside an area; the rectangle is valid during the call.
typedef void (*GdiRegEnumProc)(const GdiRect* rect, void* user);

void GdiRegInit();
void GdiRegDone();
// A new empty region with room for max(capacity, 3) entries; 0 when the heap has no room.
GDI_HANDLE GdiRegCreate(uint16_t capacity, uint16_t growth);
void GdiRegFree(GDI_HANDLE region);
void GdiRegGetHeader(GDI_HANDLE region, GdiRegHeader* header);
// The destination becomes an exact copy of the source; it grows first when needed.
void GdiRegCopy(GDI_HANDLE dst, GDI_HANDLE src);
// The region becomes the rectangle; null or an empty rectangle gives the empty region.
void GdiRegSetRect(GDI_HANDLE region, const GdiRect* rect);
void GdiRegSubtractRect(GDI_HANDLE region, const GdiRect* rect);
void GdiRegIntersectRect(GDI_HANDLE region, const GdiRect* rect);
// Tests: 0 when the condition holds, GDI_ERR_CONDITION_FALSE when not.
uint16_t GdiRegIsEmpty(GDI_HANDLE region);
uint16_t GdiRegEqual(GDI_HANDLE a, GDI_HANDLE b);
uint16_t GdiRegContainsPoint(GDI_HANDLE region, int16_t x, int16_t y);
uint16_t GdiRegIntersectsRect(GDI_HANDLE region, const GdiRect* rect);
// Calls `proc` for each piece of the region inside `area`, bands from the top, runs from the
// left. The region stays locked during the calls.
void GdiRegEnumRects(GDI_HANDLE region, const GdiRect* area, GdiRegEnumProc proc, void* user);
// Resizes the block to `capacity` entries rounded up to the growth step (never below `used`);
// no room is GDI_ERR_OUT_OF_MEMORY through GdiPanic.
void GdiRegGrow(GDI_HANDLE region, uint32_t capacity);
void GdiRegNormalize(GDI_HANDLE region);
// 0, or GDI_ERR_CORRUPTED_REGION when the block breaks an invariant.
uint16_t GdiRegCheck(GDI_HANDLE region);
