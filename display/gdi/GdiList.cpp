// Plain 16-bit lists in heap blocks: {u16 count, count × u16 items}.
#include "gdi/GdiList.h"
#include "gdi/GdiExt.h"
#include <cstring>

namespace {
// Set by GdiListInit and cleared by GdiListDone; every other call checks it.
bool g_listInit = false;

// Accepts only live blocks of the list memory class, so a handle of another module is refused.
void CheckList(GDI_HANDLE list)
{
    GDI_CHECK(g_listInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiMemGetClass(list) == GDI_MEMCLASS_LIST, GDI_ERR_INVALID_HANDLE);
}

// Copies through memcpy, so the count and items need no alignment inside the block.
uint16_t Read16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Write16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
} // namespace

void GdiListInit()
{
    GDI_CHECK(!g_listInit, GDI_ERR_ALREADY_INITIALIZED);
    g_listInit = true;
}

void GdiListDone() { g_listInit = false; }

GDI_HANDLE GdiListCreate(uint16_t count)
{
    GDI_CHECK(g_listInit, GDI_ERR_NOT_INITIALIZED);
    // Two bytes for the count plus two per item, zero-filled. A count of 5 asks for 12 bytes, and
    // every item reads 0 until it is set.
    GDI_HANDLE h = GdiMemAlloc(2u * count + 2, GDI_MEMCLASS_LIST, GDI_MEM_ZERO | GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    if (h == 0)
        return 0;
    GdiMemLockGuard lock(h);
    Write16(lock.data(), count);
    return h;
}

void GdiListDestroy(GDI_HANDLE list)
{
    CheckList(list);
    GdiMemFree(list);
}

void GdiListSet(GDI_HANDLE list, uint16_t index, uint16_t value)
{
    CheckList(list);
    GdiMemLockGuard lock(list);
    const uint16_t count = Read16(lock.data());
    GDI_CHECK(index < count, GDI_ERR_INVALID_INDEX);
    // An index at or past the count writes nothing when the check does not stop.
    if (index < count)
        Write16(lock.data() + 2 + 2u * index, value);
}

uint16_t GdiListGet(GDI_HANDLE list, uint16_t index)
{
    CheckList(list);
    GdiMemLockGuard lock(list);
    const uint16_t count = Read16(lock.data());
    GDI_CHECK(index < count, GDI_ERR_INVALID_INDEX);
    // An index at or past the count yields 0 when the check does not stop.
    return index < count ? Read16(lock.data() + 2 + 2u * index) : 0;
}

uint16_t GdiListGetCount(GDI_HANDLE list)
{
    CheckList(list);
    GdiMemLockGuard lock(list);
    return Read16(lock.data());
}
