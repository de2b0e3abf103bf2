// Resource manager: type table, creation, shared and private loads, references.
#include "gdi/GdiRes.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiHash.h"
#include <cstring>

namespace {
// Per-type entry of the type table: the operations are copied in at registration, and memFlags are
// the flags that GdiResAlloc hands to GdiMemAlloc for blocks of this type.
struct TypeEntry {
    GdiResOps ops{};
    bool registered = false;
    uint8_t memFlags = 0;
};

// State shared by every call: types is indexed by type number, and entry 0 can never be
// registered, so it serves as the unregistered fallback.
struct ResState {
    bool initialised = false;
    TypeEntry types[kGdiResTypes];
    GDI_HANDLE sharing = 0;
    uint8_t language = 0;
};

ResState g_res;

constexpr uint16_t kSharingCapacity = 64;
constexpr uint16_t kSharingGrowth = 16;
// GdiResAddRef and GdiResLock refuse when count + 1 would reach this value, so a count never goes
// above 0xFFFE.
constexpr uint16_t kMaxRefs = 0xFFFF;

// Header layout: count at byte 0, type at byte 2, descriptor at byte 8, with bytes 4-7 unused.
// memcpy reads the fields at any alignment of the block.
GdiResInfo ReadHeader(const uint8_t* p)
{
    GdiResInfo info;
    std::memcpy(&info.refCount, p, 2);
    std::memcpy(&info.type, p + 2, 2);
    std::memcpy(&info.descriptor, p + 8, sizeof info.descriptor);
    return info;
}

void WriteHeader(uint8_t* p, const GdiResInfo& info)
{
    // The whole 16-byte header is zeroed first, so the unused bytes are always zero.
    std::memset(p, 0, kGdiResHeader);
    std::memcpy(p, &info.refCount, 2);
    std::memcpy(p + 2, &info.type, 2);
    std::memcpy(p + 8, &info.descriptor, sizeof info.descriptor);
}

void SetRefCount(uint8_t* p, uint16_t count) { std::memcpy(p, &count, 2); }

GDI_HASH_KEY KeyOf(const GdiResDescriptor* d) { return GDI_HASH_KEY(reinterpret_cast<uintptr_t>(d)); }

void CheckResource(GDI_HANDLE h)
{
    GDI_CHECK(g_res.initialised, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiMemGetClass(h) == GDI_MEMCLASS_RESOURCE, GDI_ERR_INVALID_HANDLE);
}

// Type numbers out of range map to entry 0, whose ops are all null and which is never registered.
const TypeEntry& TypeOf(uint16_t type) { return g_res.types[type < kGdiResTypes ? type : 0]; }

// A language table resolves to the entry of the current language, else to its default.
const GdiResDescriptor* Resolve(const GdiResDescriptor* d)
{
    if (d->type != GDI_RES_LANGUAGE)
        return d;
    const auto* entries = static_cast<const GdiResLanguageEntry*>(d->data);
    uint32_t n = entries ? d->size / uint32_t(sizeof(GdiResLanguageEntry)) : 0;
    const GdiResDescriptor* fallback = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        if (entries[i].language == g_res.language && g_res.language != 0)
            return entries[i].descriptor;
        if (entries[i].language == 0)
            fallback = entries[i].descriptor;
    }
    GDI_CHECK(fallback != nullptr, GDI_ERR_LANGUAGE_NOT_DEFINED);
    return fallback;
}

// Removes a half-made or finished resource: free operation, sharing entry, block.
uint16_t Destroy(GDI_HANDLE h, uint8_t* p)
{
    GdiResInfo info = ReadHeader(p);
    uint16_t err = GDI_OK;
    if (info.descriptor)
        GdiHashRemove(g_res.sharing, KeyOf(info.descriptor));
    const TypeEntry& t = TypeOf(info.type);
    if (t.ops.free)
        err = t.ops.free(p + kGdiResHeader, h);
    GdiMemUnlock(h);
    GdiMemFree(h);
    return err;
}

// Lowers the count, or destroys the resource at its last reference. The block is locked once
// by the caller; that lock is given back here.
void ReleaseLocked(GDI_HANDLE h, uint8_t* p)
{
    // Example: count 2 becomes 1 and the block is unlocked; count 1 destroys the resource.
    GdiResInfo info = ReadHeader(p);
    if (info.refCount > 1) {
        SetRefCount(p, uint16_t(info.refCount - 1));
        GdiMemUnlock(h);
        return;
    }
    uint16_t err = Destroy(h, p);
    GDI_CHECK(err == GDI_OK, err);
}
} // namespace

void GdiResInit()
{
    GDI_CHECK(!g_res.initialised, GDI_ERR_ALREADY_INITIALIZED);
    // Resets type registrations and the language as well.
    g_res = ResState{};
    g_res.sharing = GdiHashCreate(kSharingCapacity, kSharingGrowth);
    GDI_CHECK(g_res.sharing != 0, GDI_ERR_OUT_OF_MEMORY);
    g_res.initialised = true;
}

void GdiResDone() { g_res.initialised = false; }

uint8_t GdiResRegisterType(uint8_t type, const GdiResOps* ops, uint8_t memFlags)
{
    GDI_CHECK(g_res.initialised, GDI_ERR_NOT_INITIALIZED);
    // Type 0 is reserved, since it is the language-table kind and the fallback entry of TypeOf.
    GDI_CHECK(type != 0 && type < kGdiResTypes && ops != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (type == 0 || type >= kGdiResTypes || !ops)
        return type;
    TypeEntry& t = g_res.types[type];
    t.ops = *ops;
    t.registered = true;
    t.memFlags = memFlags;
    return type;
}

GDI_HANDLE GdiResAlloc(uint8_t type, uint32_t size)
{
    GDI_CHECK(g_res.initialised, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(type < kGdiResTypes && TypeOf(type).registered, GDI_ERR_UNREGISTERED_RESOURCE);
    const TypeEntry& t = TypeOf(type);
    // Summed in 64 bits so that a size near UINT32_MAX does not wrap to a small block.
    uint64_t total = uint64_t(size) + kGdiResHeader;
    if (total > UINT32_MAX)
        return 0;
    GDI_HANDLE h = GdiMemAlloc(uint32_t(total), GDI_MEMCLASS_RESOURCE, t.memFlags);
    if (h == 0)
        return 0;
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    WriteHeader(p, GdiResInfo{1, type, nullptr});
    uint16_t err = t.ops.init ? t.ops.init(p + kGdiResHeader, h) : uint16_t(GDI_OK);
    if (err != GDI_OK) {
        if (t.ops.free)
            t.ops.free(p + kGdiResHeader, h);
        GdiMemUnlock(h);
        GdiMemFree(h);
        // Running out of memory in init returns 0 quietly; any other error is reported.
        GDI_CHECK(err == GDI_ERR_OUT_OF_MEMORY, err);
        return 0;
    }
    GdiMemUnlock(h);
    return h;
}

GDI_HANDLE GdiResLoad(const GdiResDescriptor* descriptor, uint8_t privateCopy)
{
    GDI_CHECK(g_res.initialised, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(descriptor != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // The sharing key is the resolved descriptor, so one language table yields a separate shared
    // resource for each language in effect.
    const GdiResDescriptor* d = Resolve(descriptor);
    GDI_CHECK(d != nullptr && d->type != GDI_RES_LANGUAGE && d->type < kGdiResTypes, GDI_ERR_CORRUPTED_RESOURCE);
    GDI_CHECK(TypeOf(d->type).registered, GDI_ERR_UNREGISTERED_RESOURCE);
    const TypeEntry& t = TypeOf(d->type);

    if (!privateCopy) {
        uint32_t found = 0;
        // A shared hit only adds a reference; no size or load operation runs.
        if (GdiHashLookup(g_res.sharing, KeyOf(d), &found) == GDI_OK) {
            GDI_HANDLE h = GDI_HANDLE(found);
            GdiResAddRef(h);
            return h;
        }
    }

    uint32_t size = 0;
    // A type without a size operation leaves size 0, which the next check reports as a corrupted
    // resource.
    uint16_t err = t.ops.size ? t.ops.size(d, &size) : uint16_t(GDI_OK);
    if (err == GDI_ERR_OUT_OF_MEMORY)
        return 0;
    GDI_CHECK(err == GDI_OK, err);
    GDI_CHECK(size != 0, GDI_ERR_CORRUPTED_RESOURCE);

    GDI_HANDLE h = GdiResAlloc(d->type, size);
    if (h == 0)
        return 0;
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    // The descriptor is written to the header before the insert, so Destroy removes the sharing
    // entry if the load fails.
    if (!privateCopy) {
        GdiResInfo info = ReadHeader(p);
        info.descriptor = d;
        WriteHeader(p, info);
        // The table may have to grow, which needs every lock on it given back: it holds none.
        if (GdiHashInsert(g_res.sharing, KeyOf(d), h) != GDI_OK) {
            // Cleared so that Destroy does not remove an entry for d that was never inserted.
            info.descriptor = nullptr;
            WriteHeader(p, info);
            Destroy(h, p);
            return 0;
        }
    }
    err = t.ops.load ? t.ops.load(p + kGdiResHeader, h, d) : uint16_t(GDI_OK);
    if (err != GDI_OK) {
        // Nothing of the attempt stays behind, then the error is reported.
        Destroy(h, p);
        GDI_CHECK(err == GDI_ERR_OUT_OF_MEMORY, err);
        return 0;
    }
    GdiMemUnlock(h);
    return h;
}

void GdiResRelease(GDI_HANDLE h)
{
    CheckResource(h);
    // This lock is the one that ReleaseLocked gives back.
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    ReleaseLocked(h, p);
}

void GdiResAddRef(GDI_HANDLE h)
{
    CheckResource(h);
    GdiMemLockGuard lock(h);
    GdiResInfo info = ReadHeader(lock.data());
    GDI_CHECK(uint32_t(info.refCount) + 1 < kMaxRefs, GDI_ERR_COUNTER_OVERFLOW);
    SetRefCount(lock.data(), uint16_t(info.refCount + 1));
}

uint8_t* GdiResLock(GDI_HANDLE h)
{
    CheckResource(h);
    // Both the memory lock and the added reference stay until GdiResUnlock, which undoes both.
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    GdiResInfo info = ReadHeader(p);
    if (uint32_t(info.refCount) + 1 >= kMaxRefs) {
        GdiMemUnlock(h);
        GDI_CHECK(false, GDI_ERR_COUNTER_OVERFLOW);
    }
    SetRefCount(p, uint16_t(info.refCount + 1));
    return p;
}

void GdiResUnlock(GDI_HANDLE h)
{
    CheckResource(h);
    // The caller's lock is the one that the release gives back.
    uint8_t* p = static_cast<uint8_t*>(GdiMemGetPtr(h));
    ReleaseLocked(h, p);
}

void GdiResGetInfo(GDI_HANDLE h, GdiResInfo* info)
{
    CheckResource(h);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!info)
        return;
    GdiMemLockGuard lock(h);
    *info = ReadHeader(lock.data());
}

// Only later loads resolve with the new language; resources already loaded are kept.
void GdiResSetLanguage(uint8_t language) { g_res.language = language; }

uint8_t GdiResGetLanguage() { return g_res.language; }

uint16_t GdiResTypeOf(GDI_HANDLE h)
{
    // No initialisation or class check is reported: any other handle simply gives 0.
    if (GdiMemGetClass(h) != GDI_MEMCLASS_RESOURCE)
        return 0;
    GdiMemLockGuard lock(h);
    return ReadHeader(lock.data()).type;
}

GDI_HANDLE GdiResSharingTable() { return g_res.sharing; }
