#pragma once
// Block heap of the graphics library (module Gdimem): 64-byte units of the caller's memory area,
// blocks named by 16-bit handles 1..1023, lock counts, page-bounded and reserved placement and
// compaction of unlocked movable blocks. The heap never touches the process heap.
#include <cstdint>

typedef uint16_t GDI_HANDLE;

// Request flags of GdiMemAlloc.
enum : uint8_t {
    GDI_MEM_ZERO = 0x01,
    GDI_MEM_MOVABLE = 0x02,
    GDI_MEM_PAGE = 0x04,   // never crosses a 16-KB page boundary
    GDI_MEM_SPAN = 0x08,   // may span reserved units
};

// Header flags of a block, as GdiMemGetFlags reports them.
enum : uint8_t {
    GDI_BLK_USED = 0x01,
    GDI_BLK_LOCKED = 0x02,
    GDI_BLK_MOVABLE = 0x04,
    GDI_BLK_RESERVED = 0x08,
    GDI_BLK_PAGE = 0x10,
    GDI_BLK_SPAN = 0x20,
};

// Memory classes of the library's modules.
enum : uint8_t {
    GDI_MEMCLASS_QUEUE = 0,
    GDI_MEMCLASS_HASH = 1,
    GDI_MEMCLASS_REGION = 2,
    GDI_MEMCLASS_RESOURCE = 3,
    GDI_MEMCLASS_ENGINE = 4,
    GDI_MEMCLASS_WINDOW = 5,
    GDI_MEMCLASS_LIST = 6,
};

constexpr uint32_t kGdiMemUnit = 64;
constexpr uint32_t kGdiMemHeader = 8;
constexpr uint32_t kGdiMemMinUnits = 16;
constexpr uint32_t kGdiMemMaxUnits = 65520;
constexpr uint32_t kGdiMemPageUnits = 256;
constexpr uint16_t kGdiMemHandles = 1024;

typedef int (*GdiOutOfMemoryHandler)(void* arg);

void GdiMemInit(void* start, uint32_t size);
void GdiMemDone();
GDI_HANDLE GdiMemAlloc(uint32_t size, uint8_t memClass, uint8_t flags);
GDI_HANDLE GdiMemRealloc(GDI_HANDLE h, uint32_t size);
void GdiMemFree(GDI_HANDLE h);
void* GdiMemLock(GDI_HANDLE h);
void GdiMemUnlock(GDI_HANDLE h);
void* GdiMemGetPtr(GDI_HANDLE h);
uint8_t GdiMemGetClass(GDI_HANDLE h);
uint8_t GdiMemGetFlags(GDI_HANDLE h);
uint32_t GdiMemGetSize(GDI_HANDLE h);
void GdiMemGetUsage(uint32_t* used, uint32_t* peak);
void GdiMemSetOutOfMemoryHandler(GdiOutOfMemoryHandler handler, void* arg, GdiOutOfMemoryHandler* oldHandler,
                                 void** oldArg);
int GdiMemCheck();
// One compaction pass; the heap runs it itself when a placement fails.
void GdiMemCompact();
void* GdiMemCopy(void* dst, const void* src, int32_t length);
void* GdiMemMove(void* dst, const void* src, int32_t length);
void* GdiMemSet(void* dst, uint8_t value, int32_t length);

// The area that the heap divides (aligned start, whole units), for binding the accelerator to
// the same memory; null and 0 while the heap is not initialised.
void GdiMemGetArea(uint8_t** start, uint32_t* size);

// Device address of the aligned area start (0 by default). Page boundaries and the reserved
// addresses are device addresses; on the PC the accelerator counts from the area start, so the
// default makes them offsets into the area. Takes effect at the next GdiMemInit.
void GdiMemSetDeviceBase(uint32_t base);

// Holds one lock on a block for the length of a scope; also gives the lock back while a panic
// unwinds.
class GdiMemLockGuard {
public:
    explicit GdiMemLockGuard(GDI_HANDLE h) : h_(h), p_(static_cast<uint8_t*>(GdiMemLock(h))) {}
    ~GdiMemLockGuard() noexcept;
    GdiMemLockGuard(const GdiMemLockGuard&) = delete;
    GdiMemLockGuard& operator=(const GdiMemLockGuard&) = delete;
    uint8_t* data() const { return p_; }
    // Gives the lock back early.
    void Unlock();

private:
    GDI_HANDLE h_;
    uint8_t* p_;
};
