// Block heap: placement, compaction, reallocation and the heap check.
#include "gdi/GdiMem.h"
#include "gdi/GdiExt.h"
#include <cstring>

namespace {
// Block header, 8 bytes at the start of every block.
struct Hdr {
    // Size of the block in units, header included; the start block at unit 0 is a used block of
    // size 1.
    uint16_t size;   // units, header included; 0 only in the end sentinel
    // Lets Release step back to the block before; it is 0 only in the start block at unit 0.
    uint16_t prev;   // units of the block before
    // All-zero flags mean free. A used block carries GDI_BLK_USED plus its other header flags.
    uint8_t flags;
    uint8_t cls;
    // Handle naming the block. It is 0 for free blocks, reserved units, the start block and the
    // end sentinel.
    uint16_t handle;
};
static_assert(sizeof(Hdr) == kGdiMemHeader);

struct Entry {
    // Unit 0 always holds the start block, so no live block has pos 0.
    uint16_t pos;    // first unit of the block; 0 = entry free
    // Number of outstanding GdiMemLock calls. The block's LOCKED flag is set exactly while this is
    // above 0.
    uint16_t lock;
};

// Device addresses of units that ordinary blocks must not occupy.
constexpr uint32_t kReservedAddresses[] = {0x004FFFC0, 0x008FFFC0, 0x009FFFC0, 0x00BFFFC0, 0x00DFFFC0};
// Number of entries in the address table, and so the most reserved units one heap can hold.
constexpr int kMaxReserved = sizeof kReservedAddresses / sizeof kReservedAddresses[0];

struct Heap {
    uint8_t* base = nullptr;
    uint16_t units = 0;
    uint32_t deviceBase = 0;
    uint32_t nextDeviceBase = 0;
    uint16_t reserved[kMaxReserved] = {};   // unit indices inside the area, ascending
    int reservedCount = 0;
    Entry entries[kGdiMemHandles] = {};
    // Handle at which the next search for a free entry begins, so handles are handed out
    // round-robin over 1..1023.
    uint16_t nextSearch = 1;
    // Units in use, counting the start block and the end sentinel; peak is the highest value inUse
    // has reached.
    uint32_t inUse = 0;
    uint32_t peak = 0;
    GdiOutOfMemoryHandler handler = nullptr;
    void* handlerArg = nullptr;
    bool initialised = false;
};

Heap g;

// The exact flags of a reserved unit. IsReservedUnit compares for equality, so a header with any
// other flag set is not a reserved unit.
constexpr uint8_t kReservedFlags = GDI_BLK_USED | GDI_BLK_RESERVED;

// Reads the header of unit i by copy. A change takes effect only when it is written back with Put.
inline Hdr Get(uint32_t i)
{
    Hdr h;
    std::memcpy(&h, g.base + i * kGdiMemUnit, sizeof h);
    return h;
}

inline void Put(uint32_t i, const Hdr& h) { std::memcpy(g.base + i * kGdiMemUnit, &h, sizeof h); }

inline void SetSize(uint32_t i, uint16_t size)
{
    Hdr h = Get(i);
    h.size = size;
    Put(i, h);
}

inline void SetPrev(uint32_t i, uint16_t prev)
{
    Hdr h = Get(i);
    h.prev = prev;
    Put(i, h);
}

// Tells the block behind i how large i is.
inline void LinkNext(uint32_t i)
{
    uint16_t size = Get(i).size;
    SetPrev(i + size, size);
}

inline bool IsFree(const Hdr& h) { return h.flags == 0; }
inline bool IsReservedUnit(const Hdr& h) { return h.flags == kReservedFlags; }

// Position of unit i inside its 16-KB device page.
inline uint32_t UnitInPage(uint32_t i) { return ((g.deviceBase / kGdiMemUnit) + i) % kGdiMemPageUnits; }

// Splits block i after `units`; the rest becomes a free block.
void Split(uint32_t i, uint16_t units)
{
    Hdr h = Get(i);
    uint32_t rest = i + units;
    // The remainder takes the old size minus units and records units as its predecessor. LinkNext
    // then points the block behind the remainder back at it.
    Put(rest, Hdr{uint16_t(h.size - units), units, 0, 0, 0});
    LinkNext(rest);
    h.size = units;
    Put(i, h);
}

// Joins free block i with a free block behind it.
void MergeNext(uint32_t i)
{
    Hdr h = Get(i);
    Hdr n = Get(i + h.size);
    // The end sentinel has size 0 and is never joined; only a free neighbour merges.
    if (n.size != 0 && IsFree(n)) {
        h.size = uint16_t(h.size + n.size);
        Put(i, h);
        LinkNext(i);
    }
}

// Gives every reserved unit inside free block i a one-unit block of its own.
void MarkReserved(uint32_t i)
{
    // Walks the reserved units in ascending order. After one is carved out, i moves to the free
    // remainder behind it, so units further up are still found.
    for (int r = 0; r < g.reservedCount; ++r) {
        uint32_t u = g.reserved[r];
        Hdr h = Get(i);
        if (!IsFree(h) || u < i || u >= i + h.size)
            continue;
        // A reserved unit inside the block is cut out as a one-unit block. The part before it is
        // split off first, then the part after it.
        if (u > i) {
            Split(i, uint16_t(u - i));
            i = u;
            h = Get(i);
        }
        if (h.size > 1)
            Split(i, 1);
        Hdr res = Get(i);
        res.flags = kReservedFlags;
        Put(i, res);
        uint32_t next = i + 1;
        // Stops when the unit behind is the end sentinel or not free, because then no later
        // reserved unit can lie in this free block.
        if (Get(next).size == 0 || !IsFree(Get(next)))
            return;
        i = next;
    }
}

// Makes block i free and joins it with free neighbours; returns the joined block.
uint32_t Release(uint32_t i)
{
    Hdr h = Get(i);
    h.flags = 0;
    h.cls = 0;
    h.handle = 0;
    Put(i, h);
    MergeNext(i);
    // The start block is never free, so joining backward never goes below unit 1.
    if (h.prev != 0) {
        uint32_t before = i - h.prev;
        if (IsFree(Get(before))) {
            MergeNext(before);
            i = before;
        }
    }
    // Reserved units that a span block had absorbed become free along with it; this cuts them out
    // of the joined block again.
    MarkReserved(i);
    return i;
}

// Gives free block i (at least `units` long) to a request.
uint32_t Take(uint32_t i, uint16_t units, uint8_t flags, uint8_t cls, uint16_t handle)
{
    if (Get(i).size > units) {
        // The tail beyond units becomes a free block. For a span request, that tail may still hold
        // reserved units absorbed from the run, and these are cut out again.
        Split(i, units);
        if (flags & GDI_BLK_SPAN)
            MarkReserved(i + units);
    }
    Hdr h = Get(i);
    h.flags = uint8_t(flags | GDI_BLK_USED);
    h.cls = cls;
    h.handle = handle;
    Put(i, h);
    return i;
}

// Finds room for a block of `units` with the given header flags; 0 when there is none.
uint32_t Place(uint32_t units, uint8_t flags, uint8_t cls, uint16_t handle)
{
    // Two units belong to the start block and the end sentinel, so a request above units - 2 can
    // never be placed.
    if (units > uint32_t(g.units) - 2)
        return 0;
    uint16_t n = uint16_t(units);
    if (flags & GDI_BLK_PAGE) {
        if (units > kGdiMemPageUnits)
            return 0;
        for (uint32_t i = 1;;) {
            Hdr h = Get(i);
            if (h.size == 0)
                return 0;
            if (IsFree(h) && h.size >= units) {
                // Units left before the next page boundary. Take a free block at unit 250 of 20
                // units, a request of 10, and device base 0: the 6 units before the boundary are
                // too few, but 20 - 6 = 14 ≥ 10. So the block is split at unit 256 and the request
                // starts the new page.
                uint32_t before = kGdiMemPageUnits - UnitInPage(i);
                if (before >= units)
                    return Take(i, n, flags, cls, handle);
                if (h.size > before && h.size - before >= units) {
                    Split(i, uint16_t(before));
                    return Take(i + before, n, flags, cls, handle);
                }
            }
            i += h.size;
        }
    }
    // A span request may cover reserved units. Free blocks and reserved units in a row are joined
    // into one free block before the request takes it.
    if (flags & GDI_BLK_SPAN) {
        for (uint32_t i = 1;;) {
            Hdr h = Get(i);
            if (h.size == 0)
                return 0;
            if (!IsFree(h) && !IsReservedUnit(h)) {
                i += h.size;
                continue;
            }
            // A run of free blocks and reserved units up to the next ordinary used block.
            uint32_t j = i, total = 0;
            for (Hdr r = h; r.size != 0 && (IsFree(r) || IsReservedUnit(r)); r = Get(j)) {
                total += r.size;
                j += r.size;
            }
            // The run is joined only when it is long enough. Otherwise the scan continues behind
            // it, and its reserved units stay as they were.
            if (total >= units) {
                Hdr merged = Get(i);
                merged.size = uint16_t(total);
                merged.flags = 0;
                merged.cls = 0;
                merged.handle = 0;
                Put(i, merged);
                LinkNext(i);
                return Take(i, n, flags, cls, handle);
            }
            i = j;
        }
    }
    // Plain first fit from the lowest address.
    for (uint32_t i = 1;;) {
        Hdr h = Get(i);
        if (h.size == 0)
            return 0;
        if (IsFree(h) && h.size >= units)
            return Take(i, n, flags, cls, handle);
        i += h.size;
    }
}

// Units of a request of `size` data bytes; kGdiMemMaxUnits when it can never be served.
uint32_t UnitsFor(uint32_t size)
{
    // The header is included: 100 data bytes make 108 bytes, rounded up to 2 units of 64.
    uint64_t bytes = uint64_t(size) + kGdiMemHeader;
    // Sizes beyond the unit limit map to kGdiMemMaxUnits. That is above g.units - 2, which is at
    // most 65518, so such a request never fits. The sum is taken in 64 bits, so a size near 4 GB
    // does not wrap.
    if ((bytes / kGdiMemUnit) * kGdiMemUnit > uint64_t(kGdiMemMaxUnits) * kGdiMemUnit)
        return kGdiMemMaxUnits;
    return uint32_t((bytes + kGdiMemUnit - 1) / kGdiMemUnit);
}

// Maps request flags to header flags. GDI_MEM_ZERO has no header flag and acts only at allocation.
uint8_t HeaderFlags(uint8_t request)
{
    uint8_t f = 0;
    if (request & GDI_MEM_MOVABLE)
        f |= GDI_BLK_MOVABLE;
    if (request & GDI_MEM_PAGE)
        f |= GDI_BLK_PAGE;
    if (request & GDI_MEM_SPAN)
        f |= GDI_BLK_SPAN;
    return f;
}

void AddInUse(int64_t delta)
{
    // delta is negative on a free or a shrink; the peak only ever rises.
    g.inUse = uint32_t(int64_t(g.inUse) + delta);
    if (g.inUse > g.peak)
        g.peak = g.inUse;
}

// Asks the out-of-memory handler whether to try again.
bool TryAgain(uint32_t units)
{
    // Without a handler, or for a request that could never fit, the caller gives up at once. A
    // handler that returns 0 asks for one more attempt.
    if (!g.handler || units > uint32_t(g.units) - 2)
        return false;
    return g.handler(g.handlerArg) == 0;
}

void CheckHeap()
{
    // Runs the full heap walk after every change, so damage is reported at the call that caused
    // it.
    GDI_CHECK(GdiMemCheck() == 1, GDI_ERR_CORRUPTED_HEAP);
}

// The entry of a handle that must name a live block.
Entry& ValidEntry(GDI_HANDLE h)
{
    GDI_CHECK(g.initialised, GDI_ERR_NOT_INITIALIZED);
    // The index is clamped to 0 before the array is read. An out-of-range handle then reads entry
    // 0, whose pos is never set, even when the check does not stop.
    GDI_CHECK(h != 0 && h < kGdiMemHandles && g.entries[h < kGdiMemHandles ? h : 0].pos != 0,
              GDI_ERR_INVALID_HANDLE);
    return g.entries[h < kGdiMemHandles ? h : 0];
}

// Data begins after the 8-byte header in the block's first unit.
void* DataOf(uint32_t pos) { return g.base + pos * kGdiMemUnit + kGdiMemHeader; }
} // namespace

// Rounds down to a whole unit, for example 0x1234 to 0x1200. The value is copied into deviceBase
// only by GdiMemInit.
void GdiMemSetDeviceBase(uint32_t base) { g.nextDeviceBase = base - base % kGdiMemUnit; }

void GdiMemInit(void* start, uint32_t size)
{
    GDI_CHECK(!g.initialised, GDI_ERR_ALREADY_INITIALIZED);
    uintptr_t s = reinterpret_cast<uintptr_t>(start);
    // Rounds the start up to a 64-byte boundary, and the bytes skipped are lost. Take 4096 bytes
    // starting 48 bytes before a boundary: 4048 remain, which gives 63 units.
    uintptr_t aligned = (s + kGdiMemUnit - 1) & ~uintptr_t(kGdiMemUnit - 1);
    uint32_t skipped = uint32_t(aligned - s);
    uint32_t units = size > skipped ? (size - skipped) / kGdiMemUnit : 0;
    GDI_CHECK(start != nullptr && units >= kGdiMemMinUnits && units <= kGdiMemMaxUnits,
              GDI_ERR_INVALID_MEMORY_AREA);
    if (!start || units < kGdiMemMinUnits || units > kGdiMemMaxUnits)
        return;   // check switch off: nothing sensible to set up

    g.base = reinterpret_cast<uint8_t*>(aligned);
    g.units = uint16_t(units);
    g.deviceBase = g.nextDeviceBase;
    // Unit 0 becomes a one-unit used start block, and unit 1 one free block of everything in
    // between. The last unit becomes an end sentinel of size 0, whose prev points back to the free
    // block.
    Put(0, Hdr{1, 0, GDI_BLK_USED, 0, 0});
    Put(1, Hdr{uint16_t(units - 2), 1, 0, 0, 0});
    Put(units - 1, Hdr{0, uint16_t(units - 2), GDI_BLK_USED, 0, 0});

    g.reservedCount = 0;
    // Only addresses at or above the device base, on a unit boundary and strictly between the
    // start block and the sentinel become reserved units.
    for (uint32_t addr : kReservedAddresses) {
        if (addr < g.deviceBase)
            continue;
        uint32_t u = (addr - g.deviceBase) / kGdiMemUnit;
        if ((addr - g.deviceBase) % kGdiMemUnit == 0 && u >= 1 && u < units - 1)
            g.reserved[g.reservedCount++] = uint16_t(u);
    }
    // Cuts the reserved units out of the single free block.
    MarkReserved(1);

    std::memset(g.entries, 0, sizeof g.entries);
    g.nextSearch = 1;
    // The start block and the end sentinel count as two units in use.
    g.inUse = g.peak = 2;
    g.handler = nullptr;
    g.handlerArg = nullptr;
    g.initialised = true;
    CheckHeap();
}

void GdiMemDone() { g.initialised = false; }

GDI_HANDLE GdiMemAlloc(uint32_t size, uint8_t memClass, uint8_t flags)
{
    for (;;) {
        // A zero size returns 0 before any check runs.
        if (size == 0)
            return 0;
        GDI_CHECK(g.initialised, GDI_ERR_NOT_INITIALIZED);
        // A block cannot be both page-bounded and spanning.
        GDI_CHECK((flags & (GDI_MEM_PAGE | GDI_MEM_SPAN)) != (GDI_MEM_PAGE | GDI_MEM_SPAN),
                  GDI_ERR_ILLEGAL_ARGUMENTS);
        uint32_t units = UnitsFor(size);

        uint16_t handle = 0;
        // Looks at each of the 1023 handles once, starting at nextSearch and wrapping from 1023 to
        // 1. With nextSearch 1020, k = 5 gives 1025 - 1023 = 2.
        for (uint32_t k = 0; k < kGdiMemHandles - 1; ++k) {
            uint32_t e = g.nextSearch + k;
            if (e >= kGdiMemHandles)
                e -= kGdiMemHandles - 1;
            if (g.entries[e].pos == 0) {
                handle = uint16_t(e);
                break;
            }
        }

        uint32_t pos = 0;
        uint8_t hflags = HeaderFlags(flags);
        if (handle != 0) {
            pos = Place(units, hflags, memClass, handle);
            // Compaction is tried only for a request that could fit in an empty heap.
            if (pos == 0 && units <= uint32_t(g.units) - 2) {
                GdiMemCompact();
                pos = Place(units, hflags, memClass, handle);
            }
        }
        if (pos != 0) {
            g.entries[handle] = Entry{uint16_t(pos), 0};
            g.nextSearch = uint16_t(handle + 1 < kGdiMemHandles ? handle + 1 : 1);
            // Zeroes the whole data area of the units, which may be larger than size.
            if (flags & GDI_MEM_ZERO)
                std::memset(DataOf(pos), 0, units * kGdiMemUnit - kGdiMemHeader);
            CheckHeap();
            AddInUse(units);
            return handle;
        }
        // Both a missing handle and missing room end here, and the handler decides whether the
        // loop runs again.
        if (!TryAgain(units))
            return 0;
    }
}

GDI_HANDLE GdiMemRealloc(GDI_HANDLE h, uint32_t size)
{
    for (;;) {
        // A zero size frees the block and returns 0.
        if (size == 0) {
            GdiMemFree(h);
            return 0;
        }
        Entry& e = ValidEntry(h);
        // Resizing needs an unlocked block, since growing may move it.
        GDI_CHECK(e.lock == 0, GDI_ERR_MEMORY_LOCKED);
        uint32_t pos = e.pos;
        Hdr hd = Get(pos);
        uint32_t units = UnitsFor(size);
        uint32_t old = hd.size;
        if (units == old)
            return h;

        bool done = false;
        if (units < old) {
            // Shrinking never moves the block.
            Split(pos, uint16_t(units));
            // The tail split off becomes free and joins a free block behind it. For a span block,
            // that tail may hold reserved units, which are cut out again.
            MergeNext(pos + units);
            if (hd.flags & GDI_BLK_SPAN)
                MarkReserved(pos + units);
            done = true;
        } else {
            uint32_t missing = units - old;
            Hdr n = Get(pos + old);
            // Grows in place only if the block behind is free and large enough. A page block must
            // also still end within its page.
            bool fits = n.size != 0 && IsFree(n) && n.size >= missing;
            if (fits && (hd.flags & GDI_BLK_PAGE))
                fits = UnitInPage(pos) + units <= kGdiMemPageUnits;
            if (fits) {
                // Takes the whole free neighbour, then gives back any part beyond the new size.
                hd.size = uint16_t(old + n.size);
                Put(pos, hd);
                LinkNext(pos);
                if (hd.size > units)
                    Split(pos, uint16_t(units));
                done = true;
            } else if (hd.flags & GDI_BLK_MOVABLE) {
                // Only the placement flags carry over. Take adds USED, and LOCKED cannot be set
                // because the block is unlocked.
                uint8_t keep = hd.flags & (GDI_BLK_MOVABLE | GDI_BLK_PAGE | GDI_BLK_SPAN);
                // Place writes handle h into the new header while the entry still names the old
                // block. The data is copied and the entry switched before the old block is
                // released.
                uint32_t moved = Place(units, keep, hd.cls, h);
                if (moved == 0) {
                    GdiMemCompact();
                    moved = Place(units, keep, hd.cls, h);
                }
                if (moved != 0) {
                    // Compaction may have moved the old block: take its place from the entry again.
                    uint32_t from = g.entries[h].pos;
                    // Copies the old data size; bytes past it in the new block are left as they
                    // were.
                    std::memcpy(DataOf(moved), DataOf(from), old * kGdiMemUnit - kGdiMemHeader);
                    g.entries[h].pos = uint16_t(moved);
                    Release(from);
                    done = true;
                }
            }
        }
        if (done) {
            CheckHeap();
            // Counts the change in units.
            AddInUse(int64_t(units) - int64_t(old));
            return h;
        }
        if (!TryAgain(units))
            return 0;
    }
}

void GdiMemFree(GDI_HANDLE h)
{
    Entry& e = ValidEntry(h);
    GDI_CHECK(e.lock == 0, GDI_ERR_MEMORY_LOCKED);
    uint32_t pos = e.pos;
    // Subtracts the block's units before Release clears its header and merges it.
    AddInUse(-int64_t(Get(pos).size));
    Release(pos);
    // Clearing pos frees the handle for a later allocation.
    e.pos = 0;
    CheckHeap();
}

void* GdiMemLock(GDI_HANDLE h)
{
    Entry& e = ValidEntry(h);
    // The count is 16 bits wide, so a block already at 0xFFFF locks refuses another.
    GDI_CHECK(e.lock != 0xFFFF, GDI_ERR_MEMORY_LOCKED);
    // Only the first lock sets LOCKED in the header, and that flag keeps compaction from moving
    // the block.
    if (e.lock++ == 0) {
        Hdr hd = Get(e.pos);
        hd.flags |= GDI_BLK_LOCKED;
        Put(e.pos, hd);
    }
    return DataOf(e.pos);
}

void GdiMemUnlock(GDI_HANDLE h)
{
    Entry& e = ValidEntry(h);
    GDI_CHECK(e.lock != 0, GDI_ERR_NOT_LOCKED);
    // Keeps the count from wrapping below 0 when the check does not stop.
    if (e.lock == 0)
        return;
    // LOCKED is cleared only when the last lock is returned.
    if (--e.lock == 0) {
        Hdr hd = Get(e.pos);
        hd.flags &= uint8_t(~GDI_BLK_LOCKED);
        Put(e.pos, hd);
    }
}

void* GdiMemGetPtr(GDI_HANDLE h)
{
    Entry& e = ValidEntry(h);
    // Only a locked block keeps a fixed address, so the pointer is given out only under a lock.
    GDI_CHECK(e.lock != 0, GDI_ERR_NOT_LOCKED);
    return DataOf(e.pos);
}

uint8_t GdiMemGetClass(GDI_HANDLE h) { return Get(ValidEntry(h).pos).cls; }

uint8_t GdiMemGetFlags(GDI_HANDLE h) { return Get(ValidEntry(h).pos).flags; }

// Data bytes of the block: 2 units give 2 × 64 - 8 = 120.
uint32_t GdiMemGetSize(GDI_HANDLE h) { return uint32_t(Get(ValidEntry(h).pos).size) * kGdiMemUnit - kGdiMemHeader; }

void GdiMemGetUsage(uint32_t* used, uint32_t* peak)
{
    // Counts are kept in units and reported in bytes.
    if (used)
        *used = g.inUse * kGdiMemUnit;
    if (peak)
        *peak = g.peak * kGdiMemUnit;
}

void GdiMemSetOutOfMemoryHandler(GdiOutOfMemoryHandler handler, void* arg, GdiOutOfMemoryHandler* oldHandler,
                                 void** oldArg)
{
    GDI_CHECK(g.initialised, GDI_ERR_NOT_INITIALIZED);
    // Hands back the previous handler and argument, so a caller can restore them later.
    if (oldHandler)
        *oldHandler = g.handler;
    if (oldArg)
        *oldArg = g.handlerArg;
    g.handler = handler;
    g.handlerArg = arg;
}

void GdiMemCompact()
{
    if (!g.initialised)
        return;
    // One pass from low to high addresses. Each movable, unlocked block that follows a free block
    // slides down into it, and the free space moves up behind it.
    for (uint32_t i = 1;;) {
        Hdr f = Get(i);
        if (f.size == 0)
            return;
        if (!IsFree(f)) {
            i += f.size;
            continue;
        }
        uint32_t b = i + f.size;
        Hdr bh = Get(b);
        if (bh.size == 0)
            return;
        // A fixed or locked block stays where it is, and the scan resumes behind it.
        if (!(bh.flags & GDI_BLK_MOVABLE) || (bh.flags & GDI_BLK_LOCKED)) {
            i = b + bh.size;
            continue;
        }
        uint32_t dest = i;
        if (bh.flags & GDI_BLK_PAGE) {
            uint32_t inPage = UnitInPage(i);
            // A page block that would cross a page boundary from i is moved to the start of the
            // next page instead; if it already starts there, it stays. With i at page offset 250
            // and a 10-unit block, the boundary lies 6 units on, and units 250..255 stay free.
            if (inPage + bh.size > kGdiMemPageUnits) {
                uint32_t boundary = i + (kGdiMemPageUnits - inPage);
                if (boundary == b) {
                    i = b + bh.size;
                    continue;
                }
                dest = boundary;
            }
        }
        uint32_t end = b + bh.size;
        // Uses memmove because source and target overlap when the block moves down by less than
        // its own size.
        std::memmove(g.base + dest * kGdiMemUnit, g.base + b * kGdiMemUnit, size_t(bh.size) * kGdiMemUnit);
        // When a gap is left before the moved block, the gap keeps its free header and the block
        // points back to it. Otherwise the block takes over the free block's predecessor.
        if (dest > i) {
            SetSize(i, uint16_t(dest - i));
            SetPrev(dest, uint16_t(dest - i));
        } else {
            SetPrev(dest, f.prev);
        }
        uint32_t rest = dest + bh.size;
        // Everything from the end of the moved block to its old end becomes one free block, which
        // then joins a free block behind it.
        Put(rest, Hdr{uint16_t(end - rest), bh.size, 0, 0, 0});
        LinkNext(rest);
        MergeNext(rest);
        // The entry follows the block; its lock count stays 0 since only unlocked blocks move.
        g.entries[bh.handle].pos = uint16_t(dest);
        // Reserved units that the span block covered at its old place now lie in the free rest,
        // and they are cut out again.
        if (bh.flags & GDI_BLK_SPAN)
            MarkReserved(rest);
        // Continues at the new free block, so further blocks slide down into it in the same pass.
        i = rest;
    }
}

// Returns 1 when the whole heap is consistent and 0 otherwise, including when the heap is not
// initialised.
int GdiMemCheck()
{
    if (!g.initialised)
        return 0;
    const uint32_t last = uint32_t(g.units) - 1;
    Hdr s = Get(0);
    // The start block must be a used block with no class, no handle and no predecessor.
    if (s.flags != GDI_BLK_USED || s.cls != 0 || s.handle != 0 || s.prev != 0 || s.size == 0)
        return 0;
    uint32_t usedBlocks = 0;
    bool prevFree = false;
    uint32_t i = s.size;
    uint16_t prevSize = s.size;
    for (;;) {
        if (i > last)
            return 0;
        Hdr h = Get(i);
        // Every header's prev must equal the size of the block before it, so the chain can be
        // walked both ways.
        if (h.prev != prevSize)
            return 0;
        if (h.size == 0)
            break;
        if (i + h.size > last)
            return 0;
        if (IsFree(h)) {
            // Release always joins neighbours, so two free blocks in a row count as damage.
            if (h.cls != 0 || h.handle != 0 || prevFree)
                return 0;
            prevFree = true;
        } else {
            prevFree = false;
            // The two top flag bits have no named flag, and no block may carry them.
            if (!(h.flags & GDI_BLK_USED) || (h.flags & 0xC0))
                return 0;
            if ((h.flags & GDI_BLK_RESERVED) && (h.flags & (GDI_BLK_MOVABLE | GDI_BLK_PAGE | GDI_BLK_SPAN)))
                return 0;
            if ((h.flags & GDI_BLK_PAGE) && (h.flags & GDI_BLK_SPAN))
                return 0;
            if (h.flags & GDI_BLK_RESERVED) {
                // A reserved unit is a single unit with no class and no handle.
                if (h.cls != 0 || h.handle != 0 || h.size != 1)
                    return 0;
            } else {
                // An ordinary used block must be named by a handle whose entry points back to it.
                // That entry's lock count must also match the LOCKED flag.
                if (h.handle == 0 || h.handle >= kGdiMemHandles || g.entries[h.handle].pos != i)
                    return 0;
                if (bool(h.flags & GDI_BLK_LOCKED) != (g.entries[h.handle].lock != 0))
                    return 0;
                if ((h.flags & GDI_BLK_PAGE) && UnitInPage(i) + h.size > kGdiMemPageUnits)
                    return 0;
                ++usedBlocks;
            }
        }
        prevSize = h.size;
        i += h.size;
    }
    Hdr e = Get(i);
    // The walk must end on the last unit, with a plain used sentinel.
    if (i != last || e.flags != GDI_BLK_USED || e.cls != 0 || e.handle != 0)
        return 0;
    uint32_t liveEntries = 0;
    for (const Entry& en : g.entries)
        if (en.pos != 0)
            ++liveEntries;
    // Every live entry must match exactly one ordinary used block.
    if (liveEntries != usedBlocks)
        return 0;
    if (g.inUse > g.peak)
        return 0;
    return 1;
}

void* GdiMemCopy(void* dst, const void* src, int32_t length)
{
    // A zero or negative length copies nothing, and dst is still returned.
    if (length > 0)
        std::memcpy(dst, src, size_t(length));
    return dst;
}

void* GdiMemMove(void* dst, const void* src, int32_t length)
{
    if (length > 0)
        std::memmove(dst, src, size_t(length));
    return dst;
}

void* GdiMemSet(void* dst, uint8_t value, int32_t length)
{
    if (length > 0)
        std::memset(dst, value, size_t(length));
    return dst;
}

void GdiMemGetArea(uint8_t** start, uint32_t* size)
{
    // Reports the aligned start and all units, the start block and the sentinel included.
    if (start)
        *start = g.initialised ? g.base : nullptr;
    if (size)
        *size = g.initialised ? uint32_t(g.units) * kGdiMemUnit : 0;
}

GdiMemLockGuard::~GdiMemLockGuard() noexcept
{
    // A second panic while one unwinds must not escape from here.
    try {
        // h_ is 0 after Unlock, so the lock is never returned twice.
        if (h_)
            GdiMemUnlock(h_);
    } catch (const GdiPanicError&) {
    }
}

void GdiMemLockGuard::Unlock()
{
    GDI_HANDLE h = h_;
    // The guard is cleared before unlocking, so the destructor skips it even if GdiMemUnlock
    // panics.
    h_ = 0;
    p_ = nullptr;
    if (h)
        GdiMemUnlock(h);
}
