// Library start and stop in module order, a fresh library on every start, the screen after the
// start, lists, and the running library's sorted tables at the limit of one heap page.
#include "GdiDrawRig.h"
#include <functional>

namespace {

// The simulator initialised as a host does it; the library started by each test.
class LibStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        StopLibrary();
        SimDone();
        ASSERT_EQ(SimInit(), SIM_OK);
        SimSetBitmapSize(64, 32);
        std::memset(area_.Start(), 0, area_.Size());
    }
    void TearDown() override
    {
        StopLibrary();
        SimDone();
    }
    static uint32_t Used()
    {
        uint32_t u = 0;
        GdiMemGetUsage(&u, nullptr);
        return u;
    }
    TestArea area_{512 * 1024};
};

// The blocks that the modules make at their start follow the start order: the resource
// manager's sharing table, the engine's instruction buffer and work block, the message queue and
// the screen's background palette.
TEST_F(LibStart, ModulesStartInTheirOrder)
{
    GdiInit(area_.Start(), area_.Size());
    ASSERT_TRUE(GdiIsRunning());
    const uint8_t want[] = {GDI_MEMCLASS_HASH, GDI_MEMCLASS_ENGINE, GDI_MEMCLASS_ENGINE, GDI_MEMCLASS_QUEUE,
                            GDI_MEMCLASS_RESOURCE};
    for (GDI_HANDLE h = 1; h <= 5; ++h)
        EXPECT_EQ(want[h - 1], GdiMemGetClass(h)) << "handle " << h;
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiMemGetClass(6)) << "nothing else is made at the start";
    EXPECT_EQ(GdiResSharingTable(), 1);
    EXPECT_EQ(GDI_RES_PALETTE, GdiResTypeOf(5));
    // The screen after the start: transparent black, no layer.
    GdiColorRec bg{9, 9, 9, 9};
    GdiScrGetBackground(&bg);
    EXPECT_EQ(GdiColorToWord(GdiColorRec{0, 0, 0, GDI_ATTR_TRANSPARENT}), GdiColorToWord(bg));
    EXPECT_EQ(0, GdiScrGetLayerWindow(GDI_SCR_MAIN));
    EXPECT_EQ(0, GdiScrGetLayerBitmap(GDI_SCR_MAIN));
    int16_t a = 0, b = 0, x = 9, y = 9;
    GdiScrGetLayerPos(GDI_SCR_MAIN, &a, &b);
    GdiScrGetLayerPos(GDI_SCR_ADDITIONAL, &x, &y);
    EXPECT_EQ(32, a);
    EXPECT_EQ(16, b);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(0, GdiScrGetFlags());
    ASSERT_NE(nullptr, GdiGetVersion());
    EXPECT_GT(std::strlen(GdiGetVersion()), 0u);
}

// After the stop every module refuses its operations, and a stop of a stopped library is
// harmless.
TEST_F(LibStart, DoneStopsEveryModule)
{
    GdiInit(area_.Start(), area_.Size());
    const GDI_HANDLE wnd = GdiWndCreate(0, 0, 4, 4, nullptr, 0);
    GdiCtx ctx{};
    GdiDone();
    EXPECT_FALSE(GdiIsRunning());
    struct Case {
        const char* module;
        std::function<void()> call;
    } cases[] = {
        {"contexts", [&] { GdiCtxSetMode(&ctx, 0); }},
        {"screen", [&] { GdiScrUpdate(); }},
        {"windows", [&] { GdiWndDispatch(); }},
        {"regions", [&] { GdiRegCreate(4, 4); }},
        {"engine", [&] { GdiGEFlush(); }},
        {"text styles", [&] { GdiTtxCreate(1, 1, 8, 8, nullptr); }},
        {"fonts", [&] { GdiFontCreate(32, 1, 8, 8, 1); }},
        {"bitmaps", [&] { GdiBmpCreate(1, 1, 16); }},
        {"colours", [&] { GdiColorCreatePalette(GDI_PAL_COLORS, 2); }},
        {"resources", [&] { GdiResAlloc(GDI_RES_PALETTE, 8); }},
        {"lists", [&] { GdiListCreate(1); }},
        {"hash tables", [&] { GdiHashCreate(1, 1); }},
        {"heap", [&] { GdiMemAlloc(8, GDI_MEMCLASS_LIST, 0); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GDI_ERR_NOT_INITIALIZED, PanicCode(c.call)) << c.module;
    (void)wnd;
    GdiDone();
    GdiDone();
    EXPECT_FALSE(GdiIsRunning());
}

TEST_F(LibStart, EachStartOnTheSameAreaGivesAFreshLibrary)
{
    GdiInit(area_.Start(), area_.Size());
    const uint32_t fresh = Used();
    const GDI_HANDLE root = GdiWndCreate(0, 0, 64, 32, nullptr, 0);
    GdiScrSetLayerWindow(GDI_SCR_MAIN, root);
    GdiWndInsert(GdiWndCreate(1, 1, 5, 5, nullptr, 0), root);
    GdiListCreate(50);
    EXPECT_GT(Used(), fresh);
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiInit(area_.Start(), area_.Size()));
    EXPECT_TRUE(GdiIsRunning()) << "the running library goes on";
    EXPECT_EQ(root, GdiScrGetLayerWindow(GDI_SCR_MAIN));
    GdiDone();
    GdiInit(area_.Start(), area_.Size());
    EXPECT_EQ(fresh, Used());
    EXPECT_EQ(0, GdiScrGetLayerWindow(GDI_SCR_MAIN));
    EXPECT_EQ(0u, GdiWndPending());
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiWndGetFlags(root)) << "the old windows are gone";
    // The new library works: a window shown as main layer and drawn into.
    const GDI_HANDLE again = GdiWndCreate(0, 0, 64, 32, nullptr, 0);
    ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, again));
    GdiCtx ctx{};
    ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, again));
    const GdiColorRec c{0, 15, 0, 0};
    GdiCtxSetColor(&ctx, 0, &c);
    GdiCtxFillRect(&ctx, 0, 0, 64, 32);
    GdiCtxCloseWindow(&ctx);
    GdiGEFlush();
    SimRebuildDisplay(0);
    XColorInfo info{};
    SimGetColorInfo(&info, 63, 31);
    EXPECT_EQ(drawrig::Shown(c), info.displayValue & 0xFFFFFF);
}

TEST_F(LibStart, ListsHoldZerosUntilSet)
{
    GdiInit(area_.Start(), area_.Size());
    const GDI_HANDLE list = GdiListCreate(5);
    ASSERT_NE(0, list);
    EXPECT_EQ(GDI_MEMCLASS_LIST, GdiMemGetClass(list));
    EXPECT_EQ(GDI_BLK_USED | GDI_BLK_MOVABLE | GDI_BLK_PAGE, GdiMemGetFlags(list));
    EXPECT_GE(GdiMemGetSize(list), 12u);
    EXPECT_EQ(5, GdiListGetCount(list));
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(0, GdiListGet(list, i));
    GdiListSet(list, 4, 0xBEEF);
    GdiListSet(list, 0, 7);
    EXPECT_EQ(0xBEEF, GdiListGet(list, 4));
    EXPECT_EQ(7, GdiListGet(list, 0));
    EXPECT_PANIC(GDI_ERR_INVALID_INDEX, GdiListGet(list, 5));
    EXPECT_PANIC(GDI_ERR_INVALID_INDEX, GdiListSet(list, 5, 1));
    const GDI_HANDLE empty = GdiListCreate(0);
    ASSERT_NE(0, empty);
    EXPECT_EQ(0, GdiListGetCount(empty));
    EXPECT_PANIC(GDI_ERR_INVALID_INDEX, GdiListGet(empty, 0));
    const GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiListGet(pal, 0));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiListDestroy(0));
    GdiListDestroy(list);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiListGetCount(list));
    GdiListDestroy(empty);
    GdiListDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiListCreate(1));
    GdiListInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiListInit());
}

// A sorted table may hold up to 4,095 entries, but its block is page-bounded: one 16-KB page
// holds at most 1,364 entries of 12 bytes. In the running library the growth past the page
// therefore ends in the out-of-memory panic, and the table keeps what it held.
TEST_F(LibStart, SortedTablesEndAtThePageNotAtTheirEntryLimit)
{
    GdiInit(area_.Start(), area_.Size());
    constexpr uint32_t kPageEntries = (kGdiMemPageUnits * kGdiMemUnit - kGdiMemHeader - kGdiHashHeader) / kGdiHashEntry;
    static_assert(kPageEntries == 1364 && kPageEntries < kGdiHashMaxCapacity);
    const GDI_HANDLE t = GdiHashCreate(64, 16);   // as the sharing table grows
    uint32_t n = 0;
    uint16_t code = 0;
    while (code == 0 && n < kGdiHashMaxCapacity) {
        code = PanicCode([&] { ASSERT_EQ(GDI_OK, GdiHashInsert(t, n, n)); });
        if (code == 0)
            ++n;
    }
    EXPECT_EQ(GDI_ERR_OUT_OF_MEMORY, code);
    EXPECT_EQ(1360u, n) << "64 + 81 steps of 16 fill the page; the next step would not fit";
    GdiHashInfo info;
    GdiHashGetInfo(t, &info);
    EXPECT_EQ(1360, info.capacity);
    EXPECT_EQ(1360, info.count);
    uint32_t v = 0;
    EXPECT_EQ(GDI_OK, GdiHashLookup(t, 1359, &v));
    EXPECT_EQ(1359u, v);
}

} // namespace
