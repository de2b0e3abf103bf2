#pragma once
// Sorted key tables of the graphics library (module gdihash): keys kept in ascending unsigned
// order in one heap block (memory class 1) and searched by halving. Keys are wide enough to hold
// an address of the process (the resource manager keys its sharing table by descriptor address).
#include "gdi/GdiMem.h"
#include <cstdint>

typedef uint64_t GDI_HASH_KEY;

// Block layout: {u16 capacity, u16 growth step, u16 count}, then capacity entries of
// {u64 key, u32 value}.
constexpr uint32_t kGdiHashHeader = 6;
constexpr uint32_t kGdiHashEntry = 12;
constexpr uint32_t kGdiHashMaxCapacity = 4095;

struct GdiHashInfo {
    uint16_t capacity;
    uint16_t growth;
    uint16_t count;
};

void GdiHashInit();
void GdiHashDone();
GDI_HANDLE GdiHashCreate(uint16_t capacity, uint16_t growth);
void GdiHashDestroy(GDI_HANDLE h);
void GdiHashGetInfo(GDI_HANDLE h, GdiHashInfo* info);
uint16_t GdiHashInsert(GDI_HANDLE h, GDI_HASH_KEY key, uint32_t value);
uint16_t GdiHashRemove(GDI_HANDLE h, GDI_HASH_KEY key);
uint16_t GdiHashLookup(GDI_HANDLE h, GDI_HASH_KEY key, uint32_t* value);
uint16_t GdiHashGetCount(GDI_HANDLE h);
