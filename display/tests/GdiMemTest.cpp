// Block heap: area limits, unit rounding, placement, compaction, locks, handles and a long
// random run against a shadow model.
#include "GdiTestSupport.h"
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// misalign is added to an aligned start, size is passed as given, and units is the expected number
// of 64-byte units when the area is accepted.
struct AreaCase {
    const char* name;
    uint32_t misalign;
    uint32_t size;
    bool accepted;
    uint32_t units;   // when accepted
};

class HeapAreaTest : public ::testing::TestWithParam<AreaCase> {
protected:
    void TearDown() override { StopAllModules(); }
};

TEST_P(HeapAreaTest, AlignsAndChecksTheArea)
{
    const AreaCase& c = GetParam();
    // The extra 64 bytes leave room for the misaligned start.
    TestArea area(c.size + 64);
    // PanicCode yields 0 when the call returns normally.
    uint16_t code = PanicCode([&] { GdiMemInit(area.Start(c.misalign), c.size); });
    if (!c.accepted) {
        EXPECT_EQ(GDI_ERR_INVALID_MEMORY_AREA, code);
        return;
    }
    ASSERT_EQ(0, code);
    uint8_t* start = nullptr;
    uint32_t size = 0;
    GdiMemGetArea(&start, &size);
    // The start is rounded up to a 64-byte boundary, and the size is rounded down to whole units.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(start) % 64);
    EXPECT_EQ(c.units * 64, size);
    // Sentinels take two units; the rest is one free block.
    uint32_t used = 0;
    GdiMemGetUsage(&used, nullptr);
    EXPECT_EQ(2u * 64, used);
    // Each block carries an 8-byte header, so (units - 2) * 64 - 8 bytes fill every free unit
    // exactly. One byte more needs another unit, so that allocation returns 0.
    GDI_HANDLE all = GdiMemAlloc((c.units - 2) * 64 - 8, 7, 0);
    EXPECT_NE(0, all);
    GdiMemFree(all);
    EXPECT_EQ(0, GdiMemAlloc((c.units - 2) * 64 - 7, 7, 0));
    EXPECT_EQ(1, GdiMemCheck());
}

// Aligned960 is 15 units and is refused, while 1024 bytes make 16 units and are accepted.
// Misaligned by 1, the start moves up 63 bytes: 1024 leaves 961 bytes (15 units, refused), and
// 1087 leaves 1024 (16 units). 4193280 is 65520 * 64. 4193343 rounds down to the same 65520 units,
// and 4193344 makes 65521 units, which is refused. The accepted range is therefore 16 to 65520
// units.
INSTANTIATE_TEST_SUITE_P(
    Areas, HeapAreaTest,
    ::testing::Values(AreaCase{"Aligned1024", 0, 1024, true, 16}, AreaCase{"Aligned960", 0, 960, false, 0},
                      AreaCase{"Misaligned1024", 1, 1024, false, 0},
                      AreaCase{"Misaligned1087", 1, 1087, true, 16},
                      AreaCase{"Largest", 0, 4193280, true, 65520},
                      AreaCase{"LargestAfterAlignment", 0, 4193343, true, 65520},
                      AreaCase{"OneUnitTooMany", 0, 4193344, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeapStartTest, RepeatedStartIsRefused)
{
    TestArea area(4096);
    GdiMemInit(area.Start(), area.Size());
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiMemInit(area.Start(), area.Size()));
    // StopAllModules returns the heap to its unstarted state, so any later call panics with
    // NOT_INITIALIZED.
    StopAllModules();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiMemAlloc(10, 0, 0));
}

// units is (size + 8 + 63) / 64, the header included. For example, 57 + 8 = 65 bytes takes 2
// units, and 16376 + 8 = 16384 bytes takes exactly 256.
struct RoundingCase {
    uint32_t size;
    uint32_t units;
};

class HeapRoundingTest : public HeapFixture, public ::testing::WithParamInterface<RoundingCase> {};

TEST_P(HeapRoundingTest, RequestTakesWholeUnits)
{
    const RoundingCase& c = GetParam();
    uint32_t before = UsedBytes();
    GDI_HANDLE h = GdiMemAlloc(c.size, 3, 0);
    ASSERT_NE(0, h);
    // GdiMemGetSize reports the whole units minus the header, never the size that was requested.
    EXPECT_EQ(c.units * 64 - 8, GdiMemGetSize(h));
    EXPECT_EQ(before + c.units * 64, UsedBytes());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeapRoundingTest,
                         ::testing::Values(RoundingCase{1, 1}, RoundingCase{56, 1}, RoundingCase{57, 2},
                                           RoundingCase{120, 2}, RoundingCase{121, 3}, RoundingCase{16376, 256}));

using HeapTest = HeapFixture;

TEST_F(HeapTest, SizeZeroAndIllegalFlags)
{
    // A zero size gives handle 0 without a panic. PAGE and SPAN together are an illegal
    // combination.
    EXPECT_EQ(0, GdiMemAlloc(0, 0, 0));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiMemAlloc(10, 0, GDI_MEM_PAGE | GDI_MEM_SPAN));
}

TEST_F(HeapTest, HeaderFlagsFollowTheRequest)
{
    // GDI_MEM_ZERO is not kept among the block flags, but the block's bytes come out zeroed.
    // Locking adds GDI_BLK_LOCKED, and the class argument is stored as given.
    GDI_HANDLE h = GdiMemAlloc(10, 6, GDI_MEM_MOVABLE | GDI_MEM_PAGE | GDI_MEM_ZERO);
    EXPECT_EQ(GDI_BLK_USED | GDI_BLK_MOVABLE | GDI_BLK_PAGE, GdiMemGetFlags(h));
    EXPECT_EQ(6, GdiMemGetClass(h));
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    EXPECT_EQ(GDI_BLK_USED | GDI_BLK_LOCKED | GDI_BLK_MOVABLE | GDI_BLK_PAGE, GdiMemGetFlags(h));
    for (uint32_t i = 0; i < GdiMemGetSize(h); ++i)
        ASSERT_EQ(0, p[i]);
    EXPECT_EQ(p, GdiMemGetPtr(h));
    GdiMemUnlock(h);
}

TEST_F(HeapTest, InvalidHandlesAreRefused)
{
    // Handle 0 and handle 1024 lie outside the handle range. Handle 5 was never handed out.
    // GdiMemGetPtr needs a locked block.
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemLock(0));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemLock(1024));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemFree(5));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemGetSize(5));
    GDI_HANDLE h = GdiMemAlloc(10, 0, 0);
    EXPECT_PANIC(GDI_ERR_NOT_LOCKED, GdiMemGetPtr(h));
}

class PagedHeapTest : public HeapFixture {
protected:
    // 3 * 16384 bytes are 768 units, which make three pages of 256 units each.
    PagedHeapTest() : HeapFixture(3 * 16384) {}
};

TEST_F(PagedHeapTest, PageBoundedBlocksStayInsideOnePage)
{
    // 257 units can never fit inside one page.
    EXPECT_EQ(0, GdiMemAlloc(257 * 64 - 8, 0, GDI_MEM_PAGE));
    // Page 0 loses its first unit to the start sentinel, page 2 its last to the end sentinel:
    // only page 1 holds a whole-page block.
    GDI_HANDLE whole = GdiMemAlloc(256 * 64 - 8, 0, GDI_MEM_PAGE);
    ASSERT_NE(0, whole);
    EXPECT_EQ(256u, UnitOf(whole));
    EXPECT_EQ(0, GdiMemAlloc(256 * 64 - 8, 0, GDI_MEM_PAGE));
    // A block that does not fit before the boundary starts on it.
    GdiMemFree(whole);
    // This block takes units 1 to 200, right after the start sentinel. The paged block would cross
    // unit 256 if placed at 201 (201 + 100 > 256), so it starts at 256.
    GDI_HANDLE low = GdiMemAlloc(200 * 64 - 8, 0, 0);
    EXPECT_EQ(1u, UnitOf(low));
    GDI_HANDLE paged = GdiMemAlloc(100 * 64 - 8, 0, GDI_MEM_PAGE);
    EXPECT_EQ(256u, UnitOf(paged));
    // The gap before the boundary is still free for a small block.
    GDI_HANDLE gap = GdiMemAlloc(55 * 64 - 8, 0, 0);
    // 55 units fill units 201 to 255 exactly.
    EXPECT_EQ(201u, UnitOf(gap));
}

TEST_F(PagedHeapTest, CompactionMovesPageBoundedBlocksToTheBoundary)
{
    // fixed takes units 1 to 170, g takes 171 to 220 and h takes 221 to 280. paged starts at 281,
    // and 281 + 100 stays inside page 1.
    GDI_HANDLE fixed = GdiMemAlloc(170 * 64 - 8, 0, 0);
    GDI_HANDLE g = GdiMemAlloc(50 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE h = GdiMemAlloc(60 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE paged = GdiMemAlloc(100 * 64 - 8, 0, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    ASSERT_EQ(281u, UnitOf(paged));
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(paged));
    for (int i = 0; i < 100 * 64 - 8; ++i)
        p[i] = uint8_t(i * 13);
    GdiMemUnlock(paged);
    GdiMemFree(g);
    GdiMemFree(h);
    // At unit 171 the block would cross the boundary at 256: it goes to the boundary instead.
    GdiMemCompact();
    EXPECT_EQ(256u, UnitOf(paged));
    p = static_cast<uint8_t*>(GdiMemLock(paged));
    for (int i = 0; i < 100 * 64 - 8; ++i)
        ASSERT_EQ(uint8_t(i * 13), p[i]) << i;
    GdiMemUnlock(paged);
    // 85 units cover units 171 to 255, the stretch that compaction left open.
    GDI_HANDLE gap = GdiMemAlloc(85 * 64 - 8, 0, 0);
    EXPECT_EQ(171u, UnitOf(gap)) << "the part before the boundary stays free";
    // The check keeps the fixed block in use until the test ends.
    EXPECT_NE(0, fixed);
}

TEST_F(HeapTest, FreedNeighboursMergeIntoOneBlock)
{
    // a, b and c lie next to each other. Freeing b and then a merges them into one 20-unit free
    // block, and c keeps that block apart from the free space behind it.
    GDI_HANDLE a = GdiMemAlloc(10 * 64 - 8, 0, 0);
    GDI_HANDLE b = GdiMemAlloc(10 * 64 - 8, 0, 0);
    GDI_HANDLE c = GdiMemAlloc(10 * 64 - 8, 0, 0);
    uint32_t unitA = UnitOf(a);
    GdiMemFree(b);
    GdiMemFree(a);
    EXPECT_EQ(1, GdiMemCheck());
    // The joined 20 units in front of c take a 20-unit block at a's place.
    GDI_HANDLE d = GdiMemAlloc(20 * 64 - 8, 0, 0);
    EXPECT_EQ(unitA, UnitOf(d));
    EXPECT_NE(0, c);
}

// Fills a block with bytes derived from its handle.
void Fill(GDI_HANDLE h, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    for (uint32_t i = 0; i < size; ++i)
        p[i] = uint8_t(h * 31 + i * 7);
    GdiMemUnlock(h);
}

// Holds stops at the first byte that does not match the pattern Fill wrote.
bool Holds(GDI_HANDLE h, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    bool ok = true;
    for (uint32_t i = 0; i < size && ok; ++i)
        ok = p[i] == uint8_t(h * 31 + i * 7);
    GdiMemUnlock(h);
    return ok;
}

class SmallHeapTest : public HeapFixture {
protected:
    SmallHeapTest() : HeapFixture(64 * 64) {}   // 62 usable units
};

TEST_F(SmallHeapTest, CompactionClosesGapsBetweenMovableBlocks)
{
    std::vector<GDI_HANDLE> blocks;
    // 31 two-unit blocks use all 62 units. Freeing indices 0, 2, …, 30 frees 16 blocks, which
    // leaves 32 units in two-unit gaps.
    for (int i = 0; i < 31; ++i) {
        blocks.push_back(GdiMemAlloc(2 * 64 - 8, 0, GDI_MEM_MOVABLE));
        Fill(blocks.back(), 2 * 64 - 8);
    }
    for (size_t i = 0; i < blocks.size(); i += 2)
        GdiMemFree(blocks[i]);
    // 32 free units in 2-unit gaps: a 20-unit block fits only after compaction.
    GDI_HANDLE big = GdiMemAlloc(20 * 64 - 8, 0, 0);
    ASSERT_NE(0, big);
    // The odd-indexed blocks may have been moved by the compaction, so their contents are checked
    // at their new places.
    for (size_t i = 1; i < blocks.size(); i += 2)
        EXPECT_TRUE(Holds(blocks[i], 2 * 64 - 8)) << "handle " << blocks[i];
}

TEST_F(SmallHeapTest, LockedBlocksAreNeverMoved)
{
    // a takes units 1 and 2, b 3 and 4, x 5 and 6, c 7 and 8. Freeing a and x opens gaps on both
    // sides of b.
    GDI_HANDLE a = GdiMemAlloc(2 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE b = GdiMemAlloc(2 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE x = GdiMemAlloc(2 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE c = GdiMemAlloc(2 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GdiMemFree(a);
    GdiMemFree(x);
    void* pb = GdiMemLock(b);
    uint32_t unitC = UnitOf(c);
    GdiMemCompact();
    EXPECT_EQ(pb, GdiMemGetPtr(b));
    EXPECT_EQ(unitC - 2, UnitOf(c)) << "the unlocked block behind the locked one closes up";
    // Reallocating or freeing a locked block panics rather than failing quietly.
    EXPECT_PANIC(GDI_ERR_MEMORY_LOCKED, GdiMemRealloc(b, 500));
    EXPECT_PANIC(GDI_ERR_MEMORY_LOCKED, GdiMemFree(b));
    GdiMemUnlock(b);
}

TEST_F(HeapTest, LockCountLimits)
{
    GDI_HANDLE h = GdiMemAlloc(10, 0, 0);
    // The lock count holds at most 65535, so the 65536th lock panics.
    for (int i = 0; i < 65535; ++i)
        GdiMemLock(h);
    EXPECT_PANIC(GDI_ERR_MEMORY_LOCKED, GdiMemLock(h));
    for (int i = 0; i < 65535; ++i)
        GdiMemUnlock(h);
    // Once the count is back at zero, the LOCKED flag is cleared, and a further unlock panics.
    EXPECT_EQ(GDI_BLK_USED, GdiMemGetFlags(h));
    EXPECT_PANIC(GDI_ERR_NOT_LOCKED, GdiMemUnlock(h));
}

class LargeHeapTest : public HeapFixture {
protected:
    // 1100 units hold 1023 one-unit blocks plus the two sentinels, so the handle range, not space,
    // is what runs out.
    LargeHeapTest() : HeapFixture(1100 * 64) {}
};

TEST_F(LargeHeapTest, OnlyHandles1To1023Exist)
{
    std::vector<GDI_HANDLE> live;
    for (int i = 0; i < 1023; ++i) {
        GDI_HANDLE h = GdiMemAlloc(1, 0, 0);
        ASSERT_NE(0, h) << i;
        live.push_back(h);
    }
    EXPECT_EQ(0, GdiMemAlloc(1, 0, 0)) << "the 1,024th live handle";
    GdiMemFree(live[500]);
    // The freed handle is the only free one, so it is handed out again.
    EXPECT_EQ(live[500], GdiMemAlloc(1, 0, 0));
}

TEST_F(HeapTest, HandleSearchResumesAfterTheLastOne)
{
    GDI_HANDLE a = GdiMemAlloc(1, 0, 0);
    GDI_HANDLE b = GdiMemAlloc(1, 0, 0);
    GdiMemFree(a);
    // The next handle comes after b, not a's freed one, because the search resumes after the last
    // handle handed out.
    EXPECT_EQ(b + 1, GdiMemAlloc(1, 0, 0));
}

TEST_F(SmallHeapTest, ReallocationKeepsOrMovesTheBlock)
{
    // a takes units 1 to 10 and b takes 11 to 14.
    GDI_HANDLE a = GdiMemAlloc(10 * 64 - 8, 0, GDI_MEM_MOVABLE);
    GDI_HANDLE b = GdiMemAlloc(4 * 64 - 8, 0, 0);
    Fill(a, 10 * 64 - 8);
    uint32_t unitA = UnitOf(a);
    EXPECT_EQ(a, GdiMemRealloc(a, 5 * 64 - 8));
    EXPECT_EQ(unitA, UnitOf(a)) << "shrinking stays in place";
    // Shrinking a to 5 units freed units 6 to 10, and this 3-unit block starts at unit 6.
    GDI_HANDLE c = GdiMemAlloc(3 * 64 - 8, 0, 0);   // takes the freed units behind a
    EXPECT_EQ(unitA + 5, UnitOf(c));
    GdiMemFree(c);
    // Growing to 8 units uses 3 of the 5 free units before b.
    EXPECT_EQ(a, GdiMemRealloc(a, 8 * 64 - 8));
    EXPECT_EQ(unitA, UnitOf(a)) << "growing into the free neighbour stays in place";
    EXPECT_EQ(a, GdiMemRealloc(a, 20 * 64 - 8));
    EXPECT_NE(unitA, UnitOf(a)) << "blocked by b: moved";
    // Only the first 5 units of a's bytes are still guaranteed, the part that survived the shrink.
    EXPECT_TRUE(Holds(a, 5 * 64 - 8));
    // A fixed block that cannot grow in place fails and stays valid.
    GDI_HANDLE d = GdiMemAlloc(2 * 64 - 8, 0, 0);
    GDI_HANDLE e = GdiMemAlloc(2 * 64 - 8, 0, 0);
    Fill(d, 2 * 64 - 8);
    // d cannot grow because e follows it, and as a fixed block it cannot move. The call returns 0,
    // and d keeps its contents.
    EXPECT_EQ(0, GdiMemRealloc(d, 4 * 64 - 8));
    EXPECT_TRUE(Holds(d, 2 * 64 - 8));
    // The check keeps b and e in use.
    EXPECT_NE(0, b + e);
    EXPECT_EQ(0, GdiMemRealloc(a, 0)) << "size 0 frees";
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemGetSize(a));
}

// calls counts the handler's calls, giveUpAfter is the call from which it gives up, and toFree is
// a handle it frees on its second call.
struct HandlerLog {
    int calls = 0;
    int giveUpAfter = 0;
    GDI_HANDLE toFree = 0;
};

// A return of 0 asks the heap to try the request again, and a non-zero return ends it with a
// failure. On the second call the handler frees toFree and asks for another try.
int CountingHandler(void* arg)
{
    auto* log = static_cast<HandlerLog*>(arg);
    ++log->calls;
    if (log->toFree && log->calls == 2) {
        GdiMemFree(log->toFree);
        log->toFree = 0;
        return 0;
    }
    return log->calls >= log->giveUpAfter ? 1 : 0;
}

TEST_F(SmallHeapTest, OutOfMemoryHandlerDecidesOnAnotherTry)
{
    // The filler takes 40 of the 62 units, which leaves 22, too few for 30.
    GDI_HANDLE filler = GdiMemAlloc(40 * 64 - 8, 0, 0);
    HandlerLog log;
    log.giveUpAfter = 3;
    // old and oldArg are preset to non-null values so that the check can show that the previous
    // handler, here none, is reported back as null.
    GdiOutOfMemoryHandler old = CountingHandler;
    void* oldArg = &log;
    GdiMemSetOutOfMemoryHandler(CountingHandler, &log, &old, &oldArg);
    EXPECT_EQ(nullptr, old);
    EXPECT_EQ(0, GdiMemAlloc(30 * 64 - 8, 0, 0));
    EXPECT_EQ(3, log.calls) << "0 asks again, non-zero ends";
    // A handler that makes room gets the request served on the next try.
    log = HandlerLog{0, 100, filler};
    EXPECT_NE(0, GdiMemAlloc(30 * 64 - 8, 0, 0));
    EXPECT_EQ(2, log.calls);
    // A request larger than the whole area never calls the handler.
    log = HandlerLog{0, 1, 0};
    // 100 units exceed the whole area of 62, so the request fails without calling the handler.
    EXPECT_EQ(0, GdiMemAlloc(100 * 64, 0, 0));
    EXPECT_EQ(0, log.calls);
    GdiMemSetOutOfMemoryHandler(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(SmallHeapTest, LibraryHandlerPanicsWhenMemoryRunsOut)
{
    // The library's own handler panics instead of letting the allocation return 0.
    GdiMemSetOutOfMemoryHandler(GdiOutOfMemory, nullptr, nullptr, nullptr);
    EXPECT_NE(0, GdiMemAlloc(40 * 64 - 8, 0, 0));
    EXPECT_PANIC(GDI_ERR_OUT_OF_MEMORY, GdiMemAlloc(30 * 64 - 8, 0, 0));
}

// The area starts at a device address that puts reserved unit 0x004FFFC0 at unit 1023.
class ReservedHeapTest : public ::testing::Test {
protected:
    static constexpr uint32_t kUnits = 2048;
    ReservedHeapTest() : area_(kUnits * 64) {}
    void SetUp() override
    {
        // The device base must be set before GdiMemInit for the reserved units to be found.
        // 0x004FFFC0 - 0x004F0000 = 0xFFC0 = 65472 bytes, which is 1023 units of 64.
        GdiMemSetDeviceBase(0x004F0000);
        GdiMemInit(area_.Start(), area_.Size());
    }
    void TearDown() override
    {
        // Every test in this fixture must leave the heap consistent.
        EXPECT_EQ(1, GdiMemCheck());
        StopAllModules();
    }
    uint32_t UnitOf(GDI_HANDLE h)
    {
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
        GdiMemUnlock(h);
        return uint32_t((p - area_.Start()) / 64);
    }
    TestArea area_;
};

TEST_F(ReservedHeapTest, OrdinaryBlocksAvoidReservedUnits)
{
    // 2,046 units between the sentinels, one of them reserved.
    GDI_HANDLE before = GdiMemAlloc(1022 * 64 - 8, 0, GDI_MEM_MOVABLE);
    ASSERT_NE(0, before);
    EXPECT_EQ(0, GdiMemAlloc(1024 * 64 - 8, 0, 0)) << "1,023 units behind the reserved unit";
    GDI_HANDLE after = GdiMemAlloc(1023 * 64 - 8, 0, 0);
    ASSERT_NE(0, after);
    EXPECT_EQ(1024u, UnitOf(after));
    GdiMemFree(before);
    GdiMemFree(after);
    // A block that may span reserved units takes the whole stretch, and gives the reserved
    // unit back when freed.
    GDI_HANDLE span = GdiMemAlloc(2046 * 64 - 8, 3, GDI_MEM_SPAN | GDI_MEM_MOVABLE);
    ASSERT_NE(0, span);
    EXPECT_EQ(GDI_BLK_USED | GDI_BLK_SPAN | GDI_BLK_MOVABLE, GdiMemGetFlags(span));
    GdiMemFree(span);
    // After the span block is freed, the reserved unit is marked again, so no ordinary 1024-unit
    // block fits.
    EXPECT_EQ(0, GdiMemAlloc(1024 * 64 - 8, 0, 0));
    // 1100 units starting at unit 1 cover the reserved unit 1023.
    GDI_HANDLE split = GdiMemAlloc(1100 * 64 - 8, 3, GDI_MEM_SPAN);
    ASSERT_NE(0, split);
    // Shrinking below the reserved unit marks it again.
    EXPECT_EQ(split, GdiMemRealloc(split, 500 * 64 - 8));
    // The shrunk block ends at unit 500. Units 501 to 1022 and 1024 to 2046 give no stretch of
    // 1024 units, but 1023 units still fit.
    EXPECT_EQ(0, GdiMemAlloc(1024 * 64 - 8, 0, 0));
    EXPECT_NE(0, GdiMemAlloc(1023 * 64 - 8, 0, 0));
}

TEST_F(ReservedHeapTest, CompactionMarksReservedUnitsAgain)
{
    // gap takes units 1 to 100, and span takes 101 to 1600, across the reserved unit.
    GDI_HANDLE gap = GdiMemAlloc(100 * 64 - 8, 0, 0);
    GDI_HANDLE span = GdiMemAlloc(1500 * 64 - 8, 3, GDI_MEM_SPAN | GDI_MEM_MOVABLE);
    ASSERT_NE(0, span);
    Fill(span, 1500 * 64 - 8);
    GdiMemFree(gap);
    GdiMemCompact();
    // After compaction the span block covers units 1 to 1500, still across the reserved unit.
    EXPECT_EQ(1u, UnitOf(span));
    EXPECT_TRUE(Holds(span, 1500 * 64 - 8));
    EXPECT_EQ(1, GdiMemCheck());
    GdiMemFree(span);
    EXPECT_EQ(0, GdiMemAlloc(1024 * 64 - 8, 0, 0));
}

// Long random runs against a model of the live handles, their sizes and lock counts.
struct Shadow {
    uint32_t size;
    uint32_t units;
    int locks;
};

class HeapShadowTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { StopAllModules(); }
};

TEST_P(HeapShadowTest, EveryHandleKeepsItsOwnBytes)
{
    // 48 KiB make 768 units.
    TestArea area(48 * 1024);
    GdiMemInit(area.Start(), area.Size());
    std::mt19937 rng(GetParam());
    std::map<GDI_HANDLE, Shadow> live;
    // pick needs a non-empty map. The branch order guarantees this, because an empty map always
    // takes the allocation branch.
    auto pick = [&]() {
        auto it = live.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
        return it;
    };
    // This mirrors the heap's rounding: the 8-byte header, then whole 64-byte units.
    auto unitsOf = [](uint32_t size) { return (size + 8 + 63) / 64; };
    auto randomSize = [&]() {
        uint32_t r = rng() % 100;
        // About 70% of sizes are up to 300 bytes, 25% up to 3000 and 5% up to 12000. A size is
        // never 0, so a reallocation here never frees.
        return r < 70 ? 1 + rng() % 300 : r < 95 ? 1 + rng() % 3000 : 1 + rng() % 12000;
    };
    // PAGE and SPAN never appear together, because that combination panics.
    constexpr uint8_t kFlagSets[] = {GDI_MEM_MOVABLE, GDI_MEM_MOVABLE | GDI_MEM_PAGE, GDI_MEM_MOVABLE | GDI_MEM_SPAN,
                                     0, GDI_MEM_PAGE, GDI_MEM_MOVABLE | GDI_MEM_ZERO};
    for (int step = 0; step < 20000; ++step) {
        uint32_t op = rng() % 100;
        if (op < 35 || live.empty()) {
            uint32_t size = randomSize();
            uint8_t flags = kFlagSets[rng() % (sizeof kFlagSets)];
            GDI_HANDLE h = GdiMemAlloc(size, uint8_t(rng() % 7), flags);
            // A failed allocation returns 0 here, because no out-of-memory handler is installed.
            if (h) {
                ASSERT_EQ(0u, live.count(h)) << "handle handed out twice";
                live[h] = Shadow{size, unitsOf(size), 0};
                Fill(h, size);
            }
        } else if (op < 55) {
            auto it = pick();
            // Locked blocks are skipped for reallocation and freeing, because both panic on them.
            if (it->second.locks == 0) {
                uint32_t size = randomSize();
                GDI_HANDLE h = it->first;
                if (GdiMemRealloc(h, size) == h) {
                    // Only the shorter of the old and the new size is guaranteed to be kept.
                    ASSERT_TRUE(Holds(h, std::min(size, it->second.size))) << "step " << step;
                    it->second = Shadow{size, unitsOf(size), 0};
                    Fill(h, size);
                } else {
                    ASSERT_TRUE(Holds(h, it->second.size)) << "a failed reallocation keeps the block";
                }
            }
        } else if (op < 70) {
            auto it = pick();
            if (it->second.locks == 0) {
                GdiMemFree(it->first);
                live.erase(it);
            }
        } else if (op < 85) {
            auto it = pick();
            GdiMemLock(it->first);
            ++it->second.locks;
        } else if (op < 97) {
            auto it = pick();
            if (it->second.locks > 0) {
                GdiMemUnlock(it->first);
                --it->second.locks;
            }
        } else {
            GdiMemCompact();
        }
        // After every step the used bytes must equal the two sentinel units plus all live units,
        // times 64.
        ASSERT_EQ(1, GdiMemCheck()) << "step " << step;
        uint32_t units = 2;
        for (const auto& [h, s] : live)
            units += s.units;
        uint32_t used = 0;
        GdiMemGetUsage(&used, nullptr);
        ASSERT_EQ(units * 64, used) << "step " << step;
        // Every 500 steps the contents and the reported size of all live blocks are checked.
        if (step % 500 == 0) {
            for (const auto& [h, s] : live) {
                ASSERT_TRUE(Holds(h, s.size)) << "handle " << h << " at step " << step;
                ASSERT_EQ(s.units * 64 - 8, GdiMemGetSize(h));
            }
        }
    }
    for (const auto& [h, s] : live)
        ASSERT_TRUE(Holds(h, s.size)) << "handle " << h;
}

INSTANTIATE_TEST_SUITE_P(Seeds, HeapShadowTest, ::testing::Values(1u, 7u, 2024u, 99991u));

TEST(HeapCheckTest, FindsADamagedHeader)
{
    TestArea area(4096);
    GdiMemInit(area.Start(), area.Size());
    GDI_HANDLE h = GdiMemAlloc(10, 0, 0);
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
    GdiMemUnlock(h);
    EXPECT_EQ(1, GdiMemCheck());
    // The header lies in the 8 bytes before the data.
    p[-8 + 6] = 0x55;   // the header's handle field
    EXPECT_EQ(0, GdiMemCheck());
    // Once the damage is found, allocation panics instead of going on.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_HEAP, GdiMemAlloc(10, 0, 0));
    StopAllModules();
}

TEST(HeapByteOpsTest, CopyMoveSet)
{
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // GdiMemMove takes the destination first and copies the overlapping bytes correctly, moving
    // them one place up.
    GdiMemMove(b + 1, b, 4);
    EXPECT_EQ(0, std::memcmp(b, "\x01\x01\x02\x03\x04\x06\x07\x08", 8));
    GdiMemSet(b, 9, 0);
    // A zero or negative count writes nothing, so b[0] keeps its 1.
    GdiMemSet(b, 9, -3);
    EXPECT_EQ(1, b[0]);
    GdiMemSet(b, 9, 2);
    // GdiMemCopy copies b[0] and b[1], both 9 by now, to b[4] and b[5].
    GdiMemCopy(b + 4, b, 2);
    EXPECT_EQ(0, std::memcmp(b, "\x09\x09\x02\x03\x09\x09\x07\x08", 8));
}

} // namespace
