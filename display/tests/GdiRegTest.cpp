// Regions: the band list of each operation, and random sequences of operations against a
// pixel-set model.
#include "GdiTestSupport.h"
#include "gdi/GdiReg.h"
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// SetUp starts the region module after the heap and TearDown stops it before the heap goes, so
// each test has both available.
class RegionFixture : public HeapFixture {
protected:
    void SetUp() override
    {
        HeapFixture::SetUp();
        GdiRegInit();
    }
    void TearDown() override
    {
        GdiRegDone();
        HeapFixture::TearDown();
    }

    // The band list of a region, entry by entry.
    static std::vector<uint16_t> Bands(GDI_HANDLE r)
    {
        // Takes the used count from the header, then copies that many 16-bit entries, which begin
        // kGdiRegHeader bytes into the locked block; the lock is released before returning.
        GdiRegHeader h{};
        GdiRegGetHeader(r, &h);
        std::vector<uint16_t> out(h.used);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(r));
        std::memcpy(out.data(), p + kGdiRegHeader, 2u * h.used);
        GdiMemUnlock(r);
        return out;
    }
    static GdiRegHeader Header(GDI_HANDLE r)
    {
        GdiRegHeader h{};
        GdiRegGetHeader(r, &h);
        return h;
    }
    static std::vector<GdiRect> Pieces(GDI_HANDLE r, GdiRect area)
    {
        std::vector<GdiRect> out;
        GdiRegEnumRects(
            r, &area, [](const GdiRect* rc, void* u) { static_cast<std::vector<GdiRect>*>(u)->push_back(*rc); }, &out);
        return out;
    }
    // The second argument of GdiRegCreate is the growth step; the Grow test shows these regions
    // growing in steps of 8 entries.
    GDI_HANDLE Rect(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        GDI_HANDLE r = GdiRegCreate(16, 8);
        GdiRect rc{x, y, w, h};
        GdiRegSetRect(r, &rc);
        return r;
    }
};

// G is the flag that marks a run as a gap, and a run without it is inside; for example, G | 5 is a
// 5-pixel gap.
constexpr uint16_t G = kGdiRegGap;

TEST_F(RegionFixture, NewRegionIsEmptyAtOrigin)
{
    GDI_HANDLE r = GdiRegCreate(0, 0);
    ASSERT_NE(0, r);
    GdiRegHeader h = Header(r);
    // Even a request for 0 entries gives capacity 3, exactly the terminal band {0, 3, 0} that ends
    // every band list.
    EXPECT_EQ(3, h.capacity);
    EXPECT_EQ(3, h.used);
    EXPECT_EQ(0, h.originX);
    EXPECT_EQ(0, h.originY);
    EXPECT_EQ(GDI_OK, GdiRegIsEmpty(r));
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
    EXPECT_EQ(GDI_MEMCLASS_REGION, GdiMemGetClass(r));
    EXPECT_EQ(GDI_BLK_USED | GDI_BLK_MOVABLE | GDI_BLK_PAGE, GdiMemGetFlags(r));
    // The block needs 2 bytes for each entry plus 10 more.
    EXPECT_GE(GdiMemGetSize(r), 2u * 3 + 10);
}

TEST_F(RegionFixture, RectangleHasOneBand)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    // One band: height 40, entry count 4 (height, count, one run, closing 0), and a 30-pixel
    // inside run measured from originX 10; the terminal band {0, 3, 0} follows.
    EXPECT_EQ((std::vector<uint16_t>{40, 4, 30, 0, 0, 3, 0}), Bands(r));
    EXPECT_EQ(10, Header(r).originX);
    EXPECT_EQ(20, Header(r).originY);
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegIsEmpty(r));
}

TEST_F(RegionFixture, EmptyOrNullRectangleGivesEmptyRegion)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect flat{7, 9, 5, 0};
    GdiRegSetRect(r, &flat);
    // A zero height leaves only the terminal band, yet the origin still takes the rectangle's
    // corner; a null rectangle resets the origin to 0.
    EXPECT_EQ((std::vector<uint16_t>{0, 3, 0}), Bands(r));
    EXPECT_EQ(7, Header(r).originX);
    EXPECT_EQ(9, Header(r).originY);
    GdiRegSetRect(r, nullptr);
    EXPECT_EQ(3, Header(r).used);
    EXPECT_EQ(0, Header(r).originX);
}

TEST_F(RegionFixture, SubtractInsideSplitsIntoThreeBands)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect hole{20, 30, 5, 5};
    GdiRegSubtractRect(r, &hole);
    // The middle band, 5 rows high, reads 10 inside, a 5-pixel gap, then 15 inside: 10 + 5 + 15 =
    // 30, the full width, and its count of 6 covers height, count, three runs and the closing 0.
    EXPECT_EQ((std::vector<uint16_t>{10, 4, 30, 0, 5, 6, 10, G | 5, 15, 0, 25, 4, 30, 0, 0, 3, 0}), Bands(r));
    EXPECT_EQ(10, Header(r).originX);
    EXPECT_EQ(20, Header(r).originY);
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
}

TEST_F(RegionFixture, SubtractEverythingLeavesTerminalBand)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect all{0, 0, 100, 100};
    GdiRegSubtractRect(r, &all);
    EXPECT_EQ((std::vector<uint16_t>{0, 3, 0}), Bands(r));
    EXPECT_EQ(GDI_OK, GdiRegIsEmpty(r));
}

TEST_F(RegionFixture, SubtractingTheTopKeepsAnEmptyBandAboveTheRest)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect top{0, 0, 100, 25};
    GdiRegSubtractRect(r, &top);
    // Rows 20..24 have no runs; they stay a band of their own, the origin stays.
    EXPECT_EQ((std::vector<uint16_t>{5, 3, 0, 35, 4, 30, 0, 0, 3, 0}), Bands(r));
    EXPECT_EQ(20, Header(r).originY);
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
}

TEST_F(RegionFixture, SubtractRightEdgeDropsTrailingGap)
{
    GDI_HANDLE r = Rect(0, 0, 20, 10);
    GdiRect right{15, 0, 10, 10};
    GdiRegSubtractRect(r, &right);
    // Columns 15..19 would only be a gap at the end of the band; no entry is stored for them,
    // which leaves one 15-pixel run.
    EXPECT_EQ((std::vector<uint16_t>{10, 4, 15, 0, 0, 3, 0}), Bands(r));
}

TEST_F(RegionFixture, SubtractBesideRegionChangesNothing)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    std::vector<uint16_t> before = Bands(r);
    // Each area either ends just before the rectangle (x 0..9, y 0..19), starts just after it (x
    // 40, y 60) or has no width (0 and -5), so it removes nothing.
    for (GdiRect away : {GdiRect{0, 0, 10, 100}, GdiRect{0, 0, 100, 20}, GdiRect{40, 0, 5, 100},
                         GdiRect{0, 60, 100, 5}, GdiRect{15, 25, 0, 10}, GdiRect{15, 25, -5, 10}}) {
        GdiRegSubtractRect(r, &away);
        EXPECT_EQ(before, Bands(r)) << away.x << "," << away.y << "," << away.width << "," << away.height;
    }
}

TEST_F(RegionFixture, IntersectMovesOrigin)
{
    GDI_HANDLE r = Rect(0, 0, 100, 100);
    GdiRect keep{50, 50, 100, 100};
    GdiRegIntersectRect(r, &keep);
    // The overlap starts at 50,50, which becomes the new origin, and is one 50-by-50 band.
    EXPECT_EQ((std::vector<uint16_t>{50, 4, 50, 0, 0, 3, 0}), Bands(r));
    EXPECT_EQ(50, Header(r).originX);
    EXPECT_EQ(50, Header(r).originY);
}

TEST_F(RegionFixture, IntersectWithoutOverlapIsEmpty)
{
    GDI_HANDLE r = Rect(0, 0, 10, 10);
    GdiRect away{20, 20, 5, 5};
    GdiRegIntersectRect(r, &away);
    EXPECT_EQ(GDI_OK, GdiRegIsEmpty(r));
    EXPECT_EQ(3, Header(r).used);
}

TEST_F(RegionFixture, EnumerateGapBandLeftFirst)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect hole{20, 30, 5, 5};
    GdiRegSubtractRect(r, &hole);
    // Pieces come band by band from the top and left to right within a band, each as tall as its
    // band; the band with the hole gives two pieces.
    std::vector<GdiRect> got = Pieces(r, GdiRect{0, 0, 200, 200});
    ASSERT_EQ(4u, got.size());
    auto same = [](GdiRect a, GdiRect b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    EXPECT_TRUE(same(GdiRect{10, 20, 30, 10}, got[0]));
    EXPECT_TRUE(same(GdiRect{10, 30, 10, 5}, got[1]));
    EXPECT_TRUE(same(GdiRect{25, 30, 15, 5}, got[2]));
    EXPECT_TRUE(same(GdiRect{10, 35, 30, 25}, got[3]));
    // Inside an area: cut to it; an area without size yields nothing.
    got = Pieces(r, GdiRect{15, 32, 8, 10});
    ASSERT_EQ(2u, got.size());
    // Worked: the area is x 15..22, y 32..41; the hole band's left run 10..19, cut to 15..19 over
    // rows 32..34, gives {15,32,5,3}; its right run starts at 25, past 22, so it gives nothing;
    // the bottom band gives {15,35,8,7}.
    EXPECT_TRUE(same(GdiRect{15, 32, 5, 3}, got[0]));
    EXPECT_TRUE(same(GdiRect{15, 35, 8, 7}, got[1]));
    EXPECT_TRUE(Pieces(r, GdiRect{15, 32, 0, 10}).empty());
}

TEST_F(RegionFixture, CopyGrowsToSourceUsedRoundedToOwnStep)
{
    GDI_HANDLE src = Rect(10, 20, 30, 40);
    GdiRect hole{20, 30, 5, 5};
    GdiRegSubtractRect(src, &hole);   // used 17
    GDI_HANDLE dst = GdiRegCreate(3, 8);
    GdiRegCopy(dst, src);
    // The 17 used entries, rounded up to dst's step of 8, give 24, because dst's starting capacity
    // of 3 cannot hold them.
    EXPECT_EQ(24, Header(dst).capacity);
    EXPECT_EQ(Bands(src), Bands(dst));
    EXPECT_EQ(10, Header(dst).originX);
    EXPECT_EQ(GDI_OK, GdiRegEqual(src, dst));
}

TEST_F(RegionFixture, EqualComparesPixelsNotOrigins)
{
    // The same pixels, one region with an empty band above them.
    GDI_HANDLE a = Rect(10, 20, 30, 40);
    GdiRect top{0, 0, 100, 25};
    GdiRegSubtractRect(a, &top);
    GDI_HANDLE b = Rect(10, 25, 30, 35);
    // a keeps an empty 5-row band and originY 20, while b starts at 25 with no such band; because
    // the pixels match, Equal still answers GDI_OK.
    EXPECT_EQ(GDI_OK, GdiRegEqual(a, b));
    GdiRect pixel{39, 59, 1, 1};
    GdiRegSubtractRect(b, &pixel);
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegEqual(a, b));
}

TEST_F(RegionFixture, PointAndRectangleTests)
{
    GDI_HANDLE r = Rect(10, 20, 30, 40);
    GdiRect hole{20, 30, 5, 5};
    GdiRegSubtractRect(r, &hole);
    EXPECT_EQ(GDI_OK, GdiRegContainsPoint(r, 10, 20));
    EXPECT_EQ(GDI_OK, GdiRegContainsPoint(r, 39, 59));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 9, 20));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 40, 20));
    // (22,32) lies in the hole, and (10,60) is the first row below the bottom edge 20 + 40.
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 22, 32));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 10, 60));
    GdiRect inHole{21, 31, 3, 3}, overHole{19, 31, 3, 3};
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegIntersectsRect(r, &inHole));
    // overHole covers columns 19..21, and column 19 is still inside.
    EXPECT_EQ(GDI_OK, GdiRegIntersectsRect(r, &overHole));
}

TEST_F(RegionFixture, GrowRoundsToStepAndNeverBelowUsed)
{
    GDI_HANDLE r = Rect(0, 0, 5, 5);
    // A request for 20 is rounded up to the step of 8, giving 24.
    GdiRegGrow(r, 20);
    EXPECT_EQ(24, Header(r).capacity);
    EXPECT_LE(2u * 24 + 10, GdiMemGetSize(r));
    GdiRegGrow(r, 1);
    // A request for 1 is below the 7 entries in use, so it is raised to 7 and rounded to 8; the
    // bands are kept.
    EXPECT_EQ(8, Header(r).capacity);   // 7 used, rounded to the step
    EXPECT_EQ((std::vector<uint16_t>{5, 4, 5, 0, 0, 3, 0}), Bands(r));
}

TEST_F(RegionFixture, CoordinatesAreCutToTheSquare)
{
    // A rectangle over the whole 16-bit range: its runs would not fit 15 bits uncut.
    GDI_HANDLE r = Rect(-32768, -32768, 32767, 32767);
    // The rectangle spans -32,768..-2; cut to -16,384..-2, it is still not empty.
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegIsEmpty(r));
    GdiRect wide{-32768, 0, 32767, 10};
    GdiRegSetRect(r, &wide);
    // An x below the square is cut to kGdiRegCoordMin, which becomes the origin.
    EXPECT_EQ(kGdiRegCoordMin, Header(r).originX);
    GdiRect far{32000, 32000, 767, 767};
    GdiRegSetRect(r, &far);   // entirely outside the square
    EXPECT_EQ(GDI_OK, GdiRegIsEmpty(r));
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
    // x + width beyond 16 bits does not wrap around.
    GDI_HANDLE s = Rect(0, 0, 100, 10);
    GdiRect cut{50, 0, 32767, 10};
    GdiRegSubtractRect(s, &cut);
    // 50 + 32,767 exceeds 16 bits; the subtraction still removes columns 50..99 instead of using a
    // wrapped edge, so the first 50 columns stay.
    EXPECT_EQ((std::vector<uint16_t>{10, 4, 50, 0, 0, 3, 0}), Bands(s));
}

TEST_F(RegionFixture, ChecksPanic)
{
    GDI_HANDLE r = Rect(0, 0, 5, 5);
    // Starting the module a second time without GdiRegDone panics.
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiRegInit());
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiRegSubtractRect(r, nullptr));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiRegIntersectRect(r, nullptr));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiRegGetHeader(r, nullptr));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiRegEnumRects(r, nullptr, [](const GdiRect*, void*) {}, nullptr));
    GDI_HANDLE other = GdiMemAlloc(40, GDI_MEMCLASS_LIST, 0);
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiRegIsEmpty(other));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiRegCopy(r, other));
    GdiMemFree(other);
    GdiRegDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiRegIsEmpty(r));
    // The module is restarted so that TearDown's GdiRegDone has a running module to stop.
    GdiRegInit();
}

TEST_F(RegionFixture, DamagedBlockIsReportedNotReadPast)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> entries;   // header used = entries.size()
    };
    const Case cases[] = {
        {"no terminal band", {5, 4, 5, 0}},
        {"band size beyond used", {5, 40, 5, 0, 0, 3, 0}},
        {"band without its 0", {5, 4, 5, 7, 0, 3, 0}},
        {"ends with a gap", {5, 5, 5, G | 2, 0, 0, 3, 0}},
        {"two insides in a row", {5, 5, 5, 2, 0, 0, 3, 0}},
        {"zero-length run", {5, 5, G, 5, 0, 0, 3, 0}},
        {"terminal band too long", {5, 4, 5, 0, 0, 4, 0, 0}},
        {"runs past the square", {5, 5, 0x7FFF, 0, 0, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        // The block has 4 spare entries and step 0; its used count (a 16-bit value at byte 4) and
        // its entries are then written directly, without the region functions.
        GDI_HANDLE r = GdiRegCreate(uint16_t(c.entries.size() + 4), 0);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(r));
        uint16_t used = uint16_t(c.entries.size());
        std::memcpy(p + 4, &used, 2);
        std::memcpy(p + kGdiRegHeader, c.entries.data(), 2 * c.entries.size());
        GdiMemUnlock(r);
        EXPECT_EQ(GDI_ERR_CORRUPTED_REGION, GdiRegCheck(r)) << c.what;
        GdiRect area{0, 0, 100, 100};
        // Besides GdiRegCheck returning the code, operations that walk the bands panic with it
        // instead of reading past the stored entries.
        EXPECT_PANIC(GDI_ERR_CORRUPTED_REGION, GdiRegSubtractRect(r, &area)) << c.what;
        EXPECT_PANIC(GDI_ERR_CORRUPTED_REGION, Pieces(r, area)) << c.what;
        GdiRegFree(r);
    }
    // A used count beyond the capacity.
    GDI_HANDLE r = Rect(0, 0, 5, 5);
    uint8_t* p = static_cast<uint8_t*>(GdiMemLock(r));
    // 200 is far above the capacity this region was created with.
    uint16_t used = 200;
    std::memcpy(p + 4, &used, 2);
    GdiMemUnlock(r);
    EXPECT_EQ(GDI_ERR_CORRUPTED_REGION, GdiRegCheck(r));
    EXPECT_PANIC(GDI_ERR_CORRUPTED_REGION, GdiRegIsEmpty(r));
}

TEST_F(RegionFixture, TooManyEntriesForOnePageIsOutOfMemory)
{
    // A checkerboard row needs an entry per pixel: more than a page-bounded block holds.
    GDI_HANDLE r = Rect(0, 0, 9000, 1);
    auto checker = [&] {
        // Each 1-pixel hole at an odd x splits a run, so the row needs about one entry per pixel,
        // roughly 9,000.
        for (int16_t x = 1; x < 9000; x += 2) {
            GdiRect dot{x, 0, 1, 1};
            GdiRegSubtractRect(r, &dot);
        }
    };
    EXPECT_PANIC(GDI_ERR_OUT_OF_MEMORY, checker());
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));   // the last stored state is intact
    // A capacity above kGdiRegMaxCapacity is refused with handle 0.
    EXPECT_EQ(0, GdiRegCreate(uint16_t(kGdiRegMaxCapacity + 1), 0));
}

// The pixel-set model: which pixels of a window of the plane are inside.
class Model {
public:
    // Random rectangles start at -6..38 and extend at most 24, so model pixels never go past 61.
    static constexpr int kMin = -6, kMax = 42;   // the random rectangles stay around this window
    // A null rectangle stands for an empty one and leaves the model empty.
    void Set(const GdiRect* r)
    {
        px_.clear();
        if (r)
            Or(*r);
    }
    // A width or height of zero or less makes the loops run zero times, so nothing is removed.
    void Subtract(const GdiRect& r)
    {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                px_.erase({x, y});
    }
    // Keeps only the pixels inside r; with a zero width or height, nothing is kept.
    void Intersect(const GdiRect& r)
    {
        std::set<std::pair<int, int>> kept;
        for (auto p : px_)
            if (p.first >= r.x && p.first < r.x + r.width && p.second >= r.y && p.second < r.y + r.height)
                kept.insert(p);
        px_ = std::move(kept);
    }
    bool Has(int x, int y) const { return px_.count({x, y}) != 0; }
    const std::set<std::pair<int, int>>& pixels() const { return px_; }

private:
    void Or(const GdiRect& r)
    {
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                px_.insert({x, y});
    }
    std::set<std::pair<int, int>> px_;
};

// The normal form every changing operation leaves: no two neighbouring bands alike, the last
// band before the terminal one has runs.
void ExpectNormalized(const std::vector<uint16_t>& e, const std::string& where)
{
    // prev is the start of the previous band, SIZE_MAX before the first one; the walk stops at the
    // terminal band, whose height is 0, or at the end of the entries.
    size_t pos = 0, prev = SIZE_MAX;
    while (pos + 1 < e.size() && e[pos] != 0) {
        size_t size = e[pos + 1];
        if (prev != SIZE_MAX && e[prev + 1] == size) {
            // Bands with the same entry count are compared from their first run through the
            // closing 0; heights are left out, so stacked bands with the same runs count as alike
            // even if their heights differ.
            EXPECT_FALSE(std::equal(e.begin() + long(prev) + 2, e.begin() + long(prev + size), e.begin() + long(pos) + 2))
                << where << ": equal neighbours at " << pos;
        }
        prev = pos;
        pos += size;
    }
    if (prev != SIZE_MAX) {
        // A count of 3 holds only height, count and 0, an empty band; an empty band may sit on
        // top, as after subtracting the top, but not directly above the terminal band.
        EXPECT_GT(e[prev + 1], 3) << where << ": last band has no runs";
    }
}

TEST_F(RegionFixture, RandomOperationsMatchPixelModel)
{
    auto randomRect = [](std::mt19937& rng) {
        // Sizes from -3 let empty and negative rectangles reach the region functions.
        std::uniform_int_distribution<int> pos(Model::kMin, Model::kMax - 4), ext(-3, 24);
        return GdiRect{int16_t(pos(rng)), int16_t(pos(rng)), int16_t(ext(rng)), int16_t(ext(rng))};
    };
    // The model gets sizes clamped to 0, matching the region: subtracting a negative size changes
    // nothing, and intersecting with it empties.
    auto positive = [](GdiRect r) {
        r.width = std::max<int16_t>(r.width, 0);
        r.height = std::max<int16_t>(r.height, 0);
        return r;
    };
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        std::mt19937 rng(seed);
        // reg[0] starts at capacity 3, with a step of 0 for every third seed and 4..32 otherwise;
        // reg[1] starts at 55 with step 32, so growth is tested from many sizes.
        GDI_HANDLE reg[2] = {GdiRegCreate(3, uint16_t(seed % 3 == 0 ? 0 : 4 + seed % 29)), GdiRegCreate(55, 32)};
        Model model[2];
        for (int step = 0; step < 40; ++step) {
            // The region, the rectangle and the operation all come from the seeded rng in a fixed
            // order, so a reported seed and step replay exactly.
            int which = int(rng() % 2);
            GdiRect r = randomRect(rng);
            GDI_HANDLE h = reg[which];
            Model& m = model[which];
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Weights out of 8: set 1, subtract 3, intersect 2, copy 1, normalize 1. The model is
            // set only when both sizes are positive.
            switch (rng() % 8) {
            case 0: GdiRegSetRect(h, &r); m.Set(r.width > 0 && r.height > 0 ? &r : nullptr); break;
            case 1:
            case 2:
            case 3: GdiRegSubtractRect(h, &r); m.Subtract(positive(r)); break;
            case 4:
            case 5: GdiRegIntersectRect(h, &r); m.Intersect(positive(r)); break;
            // Copies the other region into h, destination first, and copies the other model
            // likewise.
            case 6: GdiRegCopy(h, reg[1 - which]); m = model[1 - which]; break;
            // Normalizing keeps every pixel, so the model is unchanged.
            case 7: GdiRegNormalize(h); break;
            }
            ASSERT_EQ(GDI_OK, GdiRegCheck(h)) << where;
            std::vector<uint16_t> bands = Bands(h);
            ExpectNormalized(bands, where);
            // Points of the window (and around it) answer as the model does.
            std::uniform_int_distribution<int> coord(Model::kMin - 2, Model::kMax + 26);
            for (int i = 0; i < 300; ++i) {
                int x = coord(rng), y = coord(rng);
                ASSERT_EQ(m.Has(x, y), GdiRegContainsPoint(h, int16_t(x), int16_t(y)) == GDI_OK)
                    << where << " at " << x << "," << y;
            }
            for (auto px : m.pixels())
                ASSERT_EQ(GDI_OK, GdiRegContainsPoint(h, int16_t(px.first), int16_t(px.second))) << where;
            EXPECT_EQ(m.pixels().empty(), GdiRegIsEmpty(h) == GDI_OK) << where;
            // The enumerated pieces tile the model exactly, without overlap.
            std::set<std::pair<int, int>> tiled;
            size_t area = 0;
            // The area -100..199 covers every pixel a random rectangle can reach.
            for (GdiRect p : Pieces(h, GdiRect{-100, -100, 300, 300})) {
                EXPECT_GT(p.width, 0) << where;
                EXPECT_GT(p.height, 0) << where;
                for (int y = p.y; y < p.y + p.height; ++y)
                    for (int x = p.x; x < p.x + p.width; ++x)
                        tiled.insert({x, y});
                area += size_t(p.width) * size_t(p.height);
            }
            EXPECT_EQ(m.pixels(), tiled) << where;
            // If pieces overlapped, the summed areas would exceed the number of distinct pixels.
            EXPECT_EQ(tiled.size(), area) << where << ": pieces overlap";
            // Pieces inside a random area are the model's pixels inside it.
            GdiRect a = positive(randomRect(rng));
            std::set<std::pair<int, int>> inArea, want;
            for (GdiRect p : Pieces(h, a))
                for (int y = p.y; y < p.y + p.height; ++y)
                    for (int x = p.x; x < p.x + p.width; ++x)
                        inArea.insert({x, y});
            for (auto px : m.pixels())
                if (px.first >= a.x && px.first < a.x + a.width && px.second >= a.y && px.second < a.y + a.height)
                    want.insert(px);
            EXPECT_EQ(want, inArea) << where;
            EXPECT_EQ(!want.empty(), GdiRegIntersectsRect(h, &a) == GDI_OK) << where;
            EXPECT_EQ(model[0].pixels() == model[1].pixels(), GdiRegEqual(reg[0], reg[1]) == GDI_OK) << where;
        }
        GdiRegFree(reg[0]);
        GdiRegFree(reg[1]);
        // With both regions freed, GdiMemCheck must return 1 after each seed.
        EXPECT_EQ(1, GdiMemCheck());
    }
}

}  // namespace
