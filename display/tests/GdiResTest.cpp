// Sorted key tables and the resource manager: sharing, private copies, languages, counters and
// the clean-up of failed loads.
#include "GdiTestSupport.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using HashTest = GdiFixture;

TEST_F(HashTest, InsertLookupRemove)
{
    GDI_HANDLE t = GdiHashCreate(4, 4);
    ASSERT_NE(0, t);
    EXPECT_EQ(GDI_OK, GdiHashInsert(t, 5, 50));
    // A second insert of key 5 is refused and keeps the value 50.
    EXPECT_EQ(GDI_ERR_KEY_ALREADY_DEFINED, GdiHashInsert(t, 5, 51));
    uint32_t v = 77;
    EXPECT_EQ(GDI_ERR_NOT_FOUND, GdiHashLookup(t, 6, &v));
    EXPECT_EQ(77u, v) << "an absent key leaves the value untouched";
    EXPECT_EQ(GDI_OK, GdiHashLookup(t, 5, &v));
    EXPECT_EQ(50u, v);
    EXPECT_EQ(GDI_ERR_KEY_NOT_DEFINED, GdiHashRemove(t, 6));
    EXPECT_EQ(GDI_OK, GdiHashRemove(t, 5));
    EXPECT_EQ(0, GdiHashGetCount(t));
    // A null output pointer panics instead of returning an error code.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiHashLookup(t, 5, nullptr));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiHashGetInfo(t, nullptr));
    GDI_HANDLE notTable = GdiMemAlloc(10, GDI_MEMCLASS_LIST, 0);
    // A block of another memory class is rejected as an invalid handle.
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiHashGetCount(notTable));
    GdiHashDestroy(t);
}

TEST_F(HashTest, KeysSortAsUnsignedNumbers)
{
    GDI_HANDLE t = GdiHashCreate(8, 8);
    EXPECT_EQ(GDI_OK, GdiHashInsert(t, 0x80000000u, 2));
    EXPECT_EQ(GDI_OK, GdiHashInsert(t, 0x10, 1));
    EXPECT_EQ(GDI_OK, GdiHashInsert(t, ~GDI_HASH_KEY(0), 3));
    // The guard keeps the block locked while raw entries are read: each entry is kGdiHashEntry
    // bytes with its key first, after a kGdiHashHeader header, and the keys come out in ascending
    // unsigned order, so 0x80000000 falls between 0x10 and all ones.
    GdiMemLockGuard lock(t);
    GDI_HASH_KEY keys[3];
    for (int i = 0; i < 3; ++i)
        std::memcpy(&keys[i], lock.data() + kGdiHashHeader + i * kGdiHashEntry, sizeof keys[i]);
    EXPECT_EQ(0x10u, keys[0]);
    EXPECT_EQ(0x80000000u, keys[1]);
    EXPECT_EQ(~GDI_HASH_KEY(0), keys[2]);
}

TEST_F(HashTest, RandomKeysStayFindable)
{
    GDI_HANDLE t = GdiHashCreate(0, 32);
    std::mt19937_64 rng(5);
    std::vector<GDI_HASH_KEY> keys;
    for (int i = 0; i < 600; ++i) {
        GDI_HASH_KEY k = rng();
        keys.push_back(k);
        ASSERT_EQ(GDI_OK, GdiHashInsert(t, k, uint32_t(i)));
    }
    for (size_t i = 0; i < keys.size(); i += 2)
        ASSERT_EQ(GDI_OK, GdiHashRemove(t, keys[i]));
    for (size_t i = 0; i < keys.size(); ++i) {
        uint32_t v = 0;
        // Entries at even indices were removed; each odd index must still map to its own value.
        ASSERT_EQ(i % 2 ? GDI_OK : GDI_ERR_NOT_FOUND, GdiHashLookup(t, keys[i], &v));
        if (i % 2) {
            ASSERT_EQ(uint32_t(i), v);
        }
    }
    GdiHashInfo info;
    GdiHashGetInfo(t, &info);
    // 600 entries in steps of 32 from 0 round up to 608 = 19 × 32; removing 300 does not shrink
    // the table.
    EXPECT_EQ(608, info.capacity);
    EXPECT_EQ(300, info.count);
}

TEST_F(HashTest, TablesGrowByTheirStepUpToTheLimit)
{
    GDI_HANDLE fixed = GdiHashCreate(1, 0);
    EXPECT_EQ(GDI_OK, GdiHashInsert(fixed, 1, 1));
    // With step 0 the table never grows, so the second key panics with HASH_TABLE_FULL.
    EXPECT_PANIC(GDI_ERR_HASH_TABLE_FULL, GdiHashInsert(fixed, 2, 2));
    // The largest page-bounded table cannot grow past 4,095 entries.
    GDI_HANDLE big = GdiHashCreate(1362, 3000);
    ASSERT_NE(0, big);
    for (uint32_t i = 0; i < 1362; ++i)
        ASSERT_EQ(GDI_OK, GdiHashInsert(big, i, i));
    EXPECT_PANIC(GDI_ERR_HASH_TABLE_FULL, GdiHashInsert(big, 99999, 0));
    EXPECT_EQ(1362, GdiHashGetCount(big));
}

TEST_F(HashTest, FailedGrowthReportsOutOfMemory)
{
    // 1,400 entries no longer fit in one 16-KB page.
    GDI_HANDLE t = GdiHashCreate(1300, 100);
    for (uint32_t i = 0; i < 1300; ++i)
        ASSERT_EQ(GDI_OK, GdiHashInsert(t, i, i + 1));
    // Unlike a full table, a failed allocation returns GDI_ERR_OUT_OF_MEMORY without a panic, and
    // every stored entry stays.
    EXPECT_EQ(GDI_ERR_OUT_OF_MEMORY, GdiHashInsert(t, 5000, 0));
    uint32_t v = 0;
    EXPECT_EQ(GDI_OK, GdiHashLookup(t, 1299, &v));
    EXPECT_EQ(1300u, v);
    EXPECT_EQ(1300, GdiHashGetCount(t));
}

// A resource type with counted operations and a switchable load error.
struct Probe {
    int inits = 0, frees = 0, loads = 0;
    uint16_t loadError = GDI_OK;
};
// The callbacks share this probe; SetUp resets it so each test counts from 0.
Probe g_probe;

uint16_t ProbeInit(uint8_t*, GDI_HANDLE)
{
    ++g_probe.inits;
    return GDI_OK;
}
uint16_t ProbeFree(uint8_t*, GDI_HANDLE)
{
    ++g_probe.frees;
    return GDI_OK;
}
// Copies the descriptor's bytes into the block; with loadError set, it fails before copying, so a
// test can force a failed load.
uint16_t ProbeLoad(uint8_t* data, GDI_HANDLE, const GdiResDescriptor* d)
{
    ++g_probe.loads;
    if (g_probe.loadError)
        return g_probe.loadError;
    std::memcpy(data, d->data, d->size);
    return GDI_OK;
}
// Reports the descriptor's own size, so a loaded block holds exactly its bytes.
uint16_t ProbeSize(const GdiResDescriptor* d, uint32_t* size)
{
    *size = d->size;
    return GDI_OK;
}
// The callbacks are in the order init, free, load, size.
constexpr GdiResOps kProbeOps = {ProbeInit, ProbeFree, ProbeLoad, ProbeSize};
constexpr uint8_t kProbeType = 9;

const char kTextA[] = "language zero";
const char kTextB[] = "language two";
const GdiResDescriptor kDescA = {kProbeType, kTextA, sizeof kTextA};
const GdiResDescriptor kDescB = {kProbeType, kTextB, sizeof kTextB};

class ResTest : public GdiFixture {
protected:
    void SetUp() override
    {
        GdiFixture::SetUp();
        g_probe = Probe{};
        GdiResRegisterType(kProbeType, &kProbeOps, GDI_MEM_MOVABLE);
    }
    GdiResInfo Info(GDI_HANDLE h)
    {
        GdiResInfo info{};
        GdiResGetInfo(h, &info);
        return info;
    }
    uint16_t SharingCount() { return GdiHashGetCount(GdiResSharingTable()); }
};

TEST_F(ResTest, SharedLoadsShareOneBlock)
{
    // Used bytes before any load, compared after the last release to show that the block is gone.
    uint32_t base = UsedBytes();
    GDI_HANDLE a = GdiResLoad(&kDescA, 0);
    GDI_HANDLE b = GdiResLoad(&kDescA, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, Info(a).refCount);
    EXPECT_EQ(&kDescA, Info(a).descriptor);
    // The second load found the shared block, so the load callback ran once.
    EXPECT_EQ(1, g_probe.loads);
    GdiResRelease(a);
    EXPECT_EQ(1, Info(a).refCount);
    GdiResRelease(a);
    // The last release frees the block, removes its sharing entry and calls the free callback
    // once.
    EXPECT_EQ(base, UsedBytes());
    EXPECT_EQ(0, SharingCount());
    EXPECT_EQ(1, g_probe.frees);
    GDI_HANDLE c = GdiResLoad(&kDescA, 0);
    EXPECT_EQ(2, g_probe.loads) << "a third load makes a new block";
    GdiResRelease(c);
}

TEST_F(ResTest, PrivateLoadsMakeCopies)
{
    GDI_HANDLE shared = GdiResLoad(&kDescA, 0);
    // A second argument of 1 makes a private copy: a new block with no descriptor, kept out of the
    // sharing table.
    GDI_HANDLE copy = GdiResLoad(&kDescA, 1);
    EXPECT_NE(shared, copy);
    EXPECT_EQ(nullptr, Info(copy).descriptor);
    GdiResRelease(copy);
    EXPECT_EQ(1, Info(shared).refCount);
    EXPECT_EQ(1, SharingCount());
    uint8_t* p = GdiResLock(shared);
    // The resource data starts kGdiResHeader bytes into the block and includes the text's closing
    // 0, because sizeof counts it.
    EXPECT_STREQ(kTextA, reinterpret_cast<char*>(p + kGdiResHeader));
    EXPECT_EQ(2, Info(shared).refCount) << "a lock holds a reference";
    GdiResUnlock(shared);
    EXPECT_EQ(1, Info(shared).refCount);
    GdiResRelease(shared);
}

struct LanguageCase {
    const char* name;
    bool withDefault;
    uint8_t language;
    const GdiResDescriptor* expected;   // null: GDI_ERR_LANGUAGE_NOT_DEFINED
};
// Test names show the case by its name, not by its bytes.
inline void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }


class ResLanguageTest : public ResTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ResLanguageTest, PicksTheCurrentLanguageOrTheDefault)
{
    const LanguageCase& c = GetParam();
    // Each entry pairs a language with a descriptor, and language 0 marks the default; the table
    // descriptor gives their total size in bytes.
    const GdiResLanguageEntry withDefault[] = {{0, &kDescA}, {2, &kDescB}};
    const GdiResLanguageEntry withoutDefault[] = {{3, &kDescA}, {2, &kDescB}};
    const GdiResLanguageEntry* entries = c.withDefault ? withDefault : withoutDefault;
    const GdiResDescriptor table = {GDI_RES_LANGUAGE, entries, 2 * sizeof(GdiResLanguageEntry)};
    GdiResSetLanguage(c.language);
    EXPECT_EQ(c.language, GdiResGetLanguage());
    if (!c.expected) {
        EXPECT_PANIC(GDI_ERR_LANGUAGE_NOT_DEFINED, GdiResLoad(&table, 0));
        return;
    }
    GDI_HANDLE h = GdiResLoad(&table, 0);
    // Info reports the descriptor that was chosen, not the language table.
    EXPECT_EQ(c.expected, Info(h).descriptor);
    GdiResRelease(h);
}

// Worked: language 5 has no entry, so Fallback takes the language-0 entry A; without a 0 entry, 5
// panics, while 3 still finds A.
INSTANTIATE_TEST_SUITE_P(Languages, ResLanguageTest,
                         ::testing::Values(LanguageCase{"Exact", true, 2, &kDescB},
                                           LanguageCase{"Fallback", true, 5, &kDescA},
                                           LanguageCase{"CurrentIsDefault", true, 0, &kDescA},
                                           LanguageCase{"NoDefaultNoMatch", false, 5, nullptr},
                                           LanguageCase{"NoDefaultButMatch", false, 3, &kDescA}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResTest, LastDefaultEntryCounts)
{
    // Both entries are defaults; the later one, B, is chosen.
    const GdiResLanguageEntry entries[] = {{0, &kDescA}, {0, &kDescB}};
    const GdiResDescriptor table = {GDI_RES_LANGUAGE, entries, sizeof entries};
    GdiResSetLanguage(1);
    GDI_HANDLE h = GdiResLoad(&table, 0);
    EXPECT_EQ(&kDescB, Info(h).descriptor);
    GdiResRelease(h);
}

TEST_F(ResTest, ReferenceCounterStopsAt65535)
{
    GDI_HANDLE h = GdiResLoad(&kDescA, 0);
    // The load gives 1 and the loop adds 65,533 more (i = 2..65,534), giving 65,534; reaching
    // 65,535 is refused, so AddRef, a shared load and a lock each panic.
    for (int i = 2; i < 65535; ++i)
        GdiResAddRef(h);
    EXPECT_EQ(65534, Info(h).refCount);
    EXPECT_PANIC(GDI_ERR_COUNTER_OVERFLOW, GdiResAddRef(h));
    EXPECT_PANIC(GDI_ERR_COUNTER_OVERFLOW, GdiResLoad(&kDescA, 0));
    EXPECT_PANIC(GDI_ERR_COUNTER_OVERFLOW, GdiResLock(h));
    // The refused lock leaves the block unlocked.
    EXPECT_EQ(0, GdiMemGetFlags(h) & GDI_BLK_LOCKED);
}

TEST_F(ResTest, SharingTableGrowsOnThe65thResource)
{
    // Each of the 65 descriptors is a separate object, so every load adds its own sharing entry;
    // the table holds 64 and grows to 80 on the 65th.
    static char texts[65][4];
    static GdiResDescriptor descs[65];
    std::vector<GDI_HANDLE> handles;
    GdiHashInfo info;
    for (int i = 0; i < 65; ++i) {
        descs[i] = GdiResDescriptor{kProbeType, texts[i], sizeof texts[i]};
        handles.push_back(GdiResLoad(&descs[i], 0));
        GdiHashGetInfo(GdiResSharingTable(), &info);
        EXPECT_EQ(i < 64 ? 64 : 80, info.capacity) << i;
    }
    for (GDI_HANDLE h : handles)
        GdiResRelease(h);
    EXPECT_EQ(0, SharingCount());
}

TEST_F(ResTest, FailedLoadLeavesNothingBehind)
{
    uint32_t base = UsedBytes();
    g_probe.loadError = GDI_ERR_CORRUPTED_RESOURCE;
    // The panic carries the load callback's code; the block is freed through the free callback,
    // and no sharing entry remains.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&kDescA, 0));
    EXPECT_EQ(base, UsedBytes());
    EXPECT_EQ(0, SharingCount());
    EXPECT_EQ(1, g_probe.frees);
    g_probe.loadError = GDI_ERR_OUT_OF_MEMORY;
    EXPECT_EQ(0, GdiResLoad(&kDescA, 0)) << "lack of memory returns 0 without a panic";
    EXPECT_EQ(base, UsedBytes());
}

TEST_F(ResTest, ArgumentAndTypeChecks)
{
    // Type numbers must be 1..15; 0 and 16 are refused.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiResRegisterType(0, &kProbeOps, 0));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiResRegisterType(16, &kProbeOps, 0));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiResRegisterType(10, nullptr, 0));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiResLoad(nullptr, 0));
    const GdiResDescriptor badType = {16, kTextA, 4};
    // A descriptor type of 16 is out of range and counts as corrupted, while 12 is in range but
    // unregistered.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&badType, 0));
    const GdiResDescriptor unregistered = {12, kTextA, 4};
    EXPECT_PANIC(GDI_ERR_UNREGISTERED_RESOURCE, GdiResLoad(&unregistered, 0));
    EXPECT_PANIC(GDI_ERR_UNREGISTERED_RESOURCE, GdiResAlloc(12, 10));
    const GdiResDescriptor empty = {kProbeType, kTextA, 0};
    // A descriptor of size 0 counts as corrupted.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&empty, 0));
    GDI_HANDLE notRes = GdiMemAlloc(10, GDI_MEMCLASS_WINDOW, 0);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiResRelease(notRes));
    GDI_HANDLE h = GdiResAlloc(kProbeType, 10);
    // GdiResAlloc runs the type's init callback.
    EXPECT_EQ(1, g_probe.inits);
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiResGetInfo(h, nullptr));
    EXPECT_PANIC(GDI_ERR_NOT_LOCKED, GdiResUnlock(h));
    GdiResRelease(h);
    GdiResDone();
    // After GdiResDone, loads panic with NOT_INITIALIZED.
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiResLoad(&kDescA, 0));
}

} // namespace
