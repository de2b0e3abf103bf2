#pragma once
// Plain 16-bit lists of the graphics library (module gdilist): a count and that many 16-bit
// items in one zero-filled heap block of memory class 6. Drawing contexts keep their font and
// bitmap slots in them.
#include "gdi/GdiMem.h"
#include <cstdint>

void GdiListInit();
void GdiListDone();
// A list of `count` zero items; 0 when there is no room.
GDI_HANDLE GdiListCreate(uint16_t count);
void GdiListDestroy(GDI_HANDLE list);
void GdiListSet(GDI_HANDLE list, uint16_t index, uint16_t value);
uint16_t GdiListGet(GDI_HANDLE list, uint16_t index);
uint16_t GdiListGetCount(GDI_HANDLE list);
