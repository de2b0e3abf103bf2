// Sorted key tables in heap blocks.
#include "gdi/GdiHash.h"
#include "gdi/GdiExt.h"
#include <cstring>

namespace {
// Set by GdiHashInit and cleared by GdiHashDone; every other public call of the module checks it
// first.
bool g_hashInit = false;

// View of one locked table block through its raw pointer. Every field is read and written with
// memcpy at byte offsets of the block layout, so the block needs no alignment. p holds only while
// the block stays locked.
struct Table {
    uint8_t* p;
    uint16_t capacity() const { return Get16(0); }
    uint16_t growth() const { return Get16(2); }
    uint16_t count() const { return Get16(4); }
    void setCapacity(uint16_t v) { Put16(0, v); }
    void setCount(uint16_t v) { Put16(4, v); }
    // Entry i starts after the 6-byte header. For example, entry 2 starts at 6 + 2 × 12 = 30, with
    // its key at 30 and its value at 38.
    uint8_t* entry(uint32_t i) const { return p + kGdiHashHeader + i * kGdiHashEntry; }
    GDI_HASH_KEY key(uint32_t i) const
    {
        GDI_HASH_KEY k;
        std::memcpy(&k, entry(i), sizeof k);
        return k;
    }
    uint32_t value(uint32_t i) const
    {
        uint32_t v;
        std::memcpy(&v, entry(i) + 8, sizeof v);
        return v;
    }
    void set(uint32_t i, GDI_HASH_KEY k, uint32_t v)
    {
        std::memcpy(entry(i), &k, sizeof k);
        std::memcpy(entry(i) + 8, &v, sizeof v);
    }
    uint16_t Get16(uint32_t off) const
    {
        uint16_t v;
        std::memcpy(&v, p + off, sizeof v);
        return v;
    }
    void Put16(uint32_t off, uint16_t v) { std::memcpy(p + off, &v, sizeof v); }

    // Index of the key, or where it would go; `found` tells which.
    uint32_t Search(GDI_HASH_KEY k, bool& found) const
    {
        // Halves the range [lo, hi) over the ascending keys. Searching 8 in {3, 7, 9}: mid 1 holds
        // 7 < 8, so lo = 2; mid 2 holds 9 > 8, so hi = 2. The loop ends and returns 2, the slot in
        // front of 9, with found false.
        uint32_t lo = 0, hi = count();
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            GDI_HASH_KEY m = key(mid);
            if (m == k) {
                found = true;
                return mid;
            }
            if (m < k)
                lo = mid + 1;
            else
                hi = mid;
        }
        found = false;
        return lo;
    }
};

// Rejects a live handle of another memory class, so a block of another module is never read as a
// table.
void CheckTable(GDI_HANDLE h)
{
    GDI_CHECK(g_hashInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiMemGetClass(h) == GDI_MEMCLASS_HASH, GDI_ERR_INVALID_HANDLE);
}

// Bytes for the header plus capacity entries. Capacity 10 gives 126 bytes, which the heap rounds
// up to whole units.
uint32_t BlockSize(uint32_t capacity) { return kGdiHashEntry * capacity + kGdiHashHeader; }

// Locks a table for the length of one operation.
struct Locked {
    GDI_HANDLE h;
    Table t;
    // Takes one heap lock and keeps the block's address in t for the whole operation.
    explicit Locked(GDI_HANDLE handle) : h(handle), t{static_cast<uint8_t*>(GdiMemLock(handle))} {}
    ~Locked()
    {
        // Also runs while a panic unwinds; a second panic must not escape from here.
        try {
            if (h)
                GdiMemUnlock(h);
        } catch (const GdiPanicError&) {
        }
    }
    // Gives the lock back early and clears h, so the destructor does not unlock a second time.
    void Release()
    {
        GdiMemUnlock(h);
        h = 0;
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};
} // namespace

void GdiHashInit()
{
    GDI_CHECK(!g_hashInit, GDI_ERR_ALREADY_INITIALIZED);
    g_hashInit = true;
}

void GdiHashDone() { g_hashInit = false; }

GDI_HANDLE GdiHashCreate(uint16_t capacity, uint16_t growth)
{
    GDI_CHECK(g_hashInit, GDI_ERR_NOT_INITIALIZED);
    // Allocates a movable block kept within one 16-KB page. A failed allocation returns 0 instead
    // of a table.
    GDI_HANDLE h = GdiMemAlloc(BlockSize(capacity), GDI_MEMCLASS_HASH, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    if (h == 0)
        return 0;
    Locked l(h);
    l.t.Put16(0, capacity);
    l.t.Put16(2, growth);
    // A new table starts with no entries.
    l.t.Put16(4, 0);
    return h;
}

void GdiHashDestroy(GDI_HANDLE h)
{
    CheckTable(h);
    GdiMemFree(h);
}

void GdiHashGetInfo(GDI_HANDLE h, GdiHashInfo* info)
{
    CheckTable(h);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // Tests again because GDI_CHECK may return instead of stopping.
    if (!info)
        return;
    Locked l(h);
    *info = GdiHashInfo{l.t.capacity(), l.t.growth(), l.t.count()};
}

uint16_t GdiHashInsert(GDI_HANDLE h, GDI_HASH_KEY key, uint32_t value)
{
    CheckTable(h);
    uint32_t pos;
    {
        Locked l(h);
        bool found;
        // The insertion slot is found before any growth. Growing keeps the entries in place and in
        // order, so pos still holds afterwards.
        pos = l.t.Search(key, found);
        if (found)
            return GDI_ERR_KEY_ALREADY_DEFINED;
        if (l.t.count() >= l.t.capacity()) {
            // Summed in 32 bits, so a capacity near 65535 plus the step cannot wrap. Capacity 10
            // with step 5 grows to 15. A step of 0 means the table never grows.
            uint32_t grown = uint32_t(l.t.capacity()) + l.t.growth();
            GDI_CHECK(l.t.growth() != 0 && grown <= kGdiHashMaxCapacity, GDI_ERR_HASH_TABLE_FULL);
            if (l.t.growth() == 0 || grown > kGdiHashMaxCapacity)
                return GDI_ERR_HASH_TABLE_FULL;
            // The heap refuses to resize a locked block, so the lock is given back first.
            l.Release();
            if (GdiMemRealloc(h, BlockSize(grown)) == 0)
                return GDI_ERR_OUT_OF_MEMORY;
            // The block may have moved during the resize, so it is locked anew to record the new
            // capacity.
            Locked g(h);
            g.t.setCapacity(uint16_t(grown));
        }
    }
    // Locked again for the insert itself, since an address taken before the growth may no longer
    // hold.
    Locked l(h);
    uint16_t count = l.t.count();
    // Shifts entries pos..count-1 one slot up. With count 3 and pos 1, two entries move and slot 1
    // is free for the new key; with pos equal to count, nothing moves.
    std::memmove(l.t.entry(pos + 1), l.t.entry(pos), size_t(count - pos) * kGdiHashEntry);
    l.t.set(pos, key, value);
    l.t.setCount(uint16_t(count + 1));
    return GDI_OK;
}

uint16_t GdiHashRemove(GDI_HANDLE h, GDI_HASH_KEY key)
{
    CheckTable(h);
    Locked l(h);
    bool found;
    uint32_t pos = l.t.Search(key, found);
    if (!found)
        return GDI_ERR_KEY_NOT_DEFINED;
    uint16_t count = l.t.count();
    // Shifts the entries behind pos one slot down over the removed one. Removing the last entry
    // moves nothing.
    std::memmove(l.t.entry(pos), l.t.entry(pos + 1), size_t(count - pos - 1) * kGdiHashEntry);
    l.t.setCount(uint16_t(count - 1));
    return GDI_OK;
}

uint16_t GdiHashLookup(GDI_HANDLE h, GDI_HASH_KEY key, uint32_t* value)
{
    CheckTable(h);
    GDI_CHECK(value != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    Locked l(h);
    bool found;
    uint32_t pos = l.t.Search(key, found);
    if (!found)
        return GDI_ERR_NOT_FOUND;
    // Skipped when a null pointer got past the check; the call still reports GDI_OK.
    if (value)
        *value = l.t.value(pos);
    return GDI_OK;
}

uint16_t GdiHashGetCount(GDI_HANDLE h)
{
    CheckTable(h);
    Locked l(h);
    return l.t.count();
}
