#pragma once
// Resource manager of the graphics library (module gdiresmg): reference-counted heap blocks of
// memory class 3 whose type decides how they are set up, filled from static descriptors, sized
// and freed. Shared loads of one descriptor share one resource through a sorted table.
#include "gdi/GdiMem.h"
#include <cstdint>

enum : uint8_t {
    GDI_RES_LANGUAGE = 0,   // language table: a descriptor kind, never a resource
    GDI_RES_PALETTE = 2,
    GDI_RES_BITMAP = 3,
    GDI_RES_FONT = 4,
    GDI_RES_TEXTSTYLE = 5,
    GDI_RES_STATIC_BITMAP = 7,
};
constexpr uint8_t kGdiResTypes = 16;

// Static resource descriptor. `data` points at the type's source data; for a language table at
// an array of GdiResLanguageEntry, with `size` = entries × sizeof(GdiResLanguageEntry).
struct GdiResDescriptor {
    uint8_t type;
    const void* data;
    uint32_t size;
};

struct GdiResLanguageEntry {
    uint8_t language;   // 1..127 selects, 0 is the default
    const GdiResDescriptor* descriptor;
};

// Resource header at the start of the block's data; the type's own data follows at
// kGdiResHeader. The descriptor is a real address, so the header is 16 bytes.
struct GdiResInfo {
    uint16_t refCount;
    uint16_t type;
    const GdiResDescriptor* descriptor;   // null for GdiResAlloc and private loads
};
constexpr uint32_t kGdiResHeader = 16;
static_assert(sizeof(GdiResInfo) <= kGdiResHeader);

// Type operations; each returns 0 or a graphics error code. An absent operation is skipped.
struct GdiResOps {
    uint16_t (*init)(uint8_t* data, GDI_HANDLE h);
    uint16_t (*free)(uint8_t* data, GDI_HANDLE h);
    uint16_t (*load)(uint8_t* data, GDI_HANDLE h, const GdiResDescriptor* descriptor);
    uint16_t (*size)(const GdiResDescriptor* descriptor, uint32_t* size);
};

void GdiResInit();
void GdiResDone();
uint8_t GdiResRegisterType(uint8_t type, const GdiResOps* ops, uint8_t memFlags);
GDI_HANDLE GdiResAlloc(uint8_t type, uint32_t size);
GDI_HANDLE GdiResLoad(const GdiResDescriptor* descriptor, uint8_t privateCopy);
void GdiResRelease(GDI_HANDLE h);
void GdiResAddRef(GDI_HANDLE h);
// Address of the resource header; the block stays locked until GdiResUnlock.
uint8_t* GdiResLock(GDI_HANDLE h);
// Undoes one GdiResLock and releases one reference.
void GdiResUnlock(GDI_HANDLE h);
void GdiResGetInfo(GDI_HANDLE h, GdiResInfo* info);
void GdiResSetLanguage(uint8_t language);
uint8_t GdiResGetLanguage();

// The resource's type, or 0 when the handle names no resource block (for the type checks of
// the modules that own a resource type).
uint16_t GdiResTypeOf(GDI_HANDLE h);

// The sharing table of shared loads (a hash table keyed by descriptor address).
GDI_HANDLE GdiResSharingTable();
