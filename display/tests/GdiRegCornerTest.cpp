// Regions set to rectangles whose corner lies at or beyond the edges of the coordinate square
// (-16,384 to below 16,384): the region stays one that its own check accepts, and every
// operation after it works.
#include "GdiTestSupport.h"
#include "gdi/GdiReg.h"

#include <vector>

namespace {

// SetUp starts the region module only after the heap is up, and TearDown stops it before the heap
// goes, so every region call in a test runs with both modules live.
class RegionCorners : public HeapFixture {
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
    static GdiRegHeader Header(GDI_HANDLE r)
    {
        GdiRegHeader h{};
        GdiRegGetHeader(r, &h);
        return h;
    }
    // Counts the pieces that GdiRegEnumRects reports through the user pointer, over an area that
    // starts at the square's lower corner and spans 32,767 each way, so it ends just short of
    // 16,383.
    static int Pieces(GDI_HANDLE r)
    {
        int n = 0;
        const GdiRect all{-16384, -16384, 32767, 32767};
        GdiRegEnumRects(r, &all, [](const GdiRect*, void* u) { ++*static_cast<int*>(u); }, &n);
        return n;
    }
};

} // namespace

TEST_F(RegionCorners, AnEmptyRectangleAtAnyCornerGivesARegionThatWorks)
{
    // Every case has a width or height of zero or less, so the region is empty and only its origin
    // keeps the corner; the expected origins are clamped to -16,384..16,384, so x -16,385 becomes
    // -16,384, 32,767 becomes 16,384, and 16,384 itself stays.
    struct Case {
        int16_t x, y, w, h;
        int16_t originX, originY;   // the corner, moved into the square
    };
    const Case cases[] = {
        {5, 7, 0, 3, 5, 7},
        {-16384, -16384, 0, 0, -16384, -16384},
        {-16385, 0, 0, 5, -16384, 0},
        {0, -16385, 5, 0, 0, -16384},
        {-20000, -20000, 0, 0, -16384, -16384},
        {-32768, -32768, -1, -1, -16384, -16384},
        {-32768, 5, -5, 3, -16384, 5},
        {16383, 16383, 0, 0, 16383, 16383},
        {16384, 16384, 0, 0, 16384, 16384},
        {32767, 32767, 0, 0, 16384, 16384},
    };
    for (const Case& c : cases) {
        const GDI_HANDLE r = GdiRegCreate(16, 8);
        const GDI_HANDLE other = GdiRegCreate(16, 8);
        const GdiRect rect{c.x, c.y, c.w, c.h};
        EXPECT_PANIC(0, GdiRegSetRect(r, &rect)) << c.x << "," << c.y;
        EXPECT_EQ(GDI_OK, GdiRegCheck(r)) << c.x << "," << c.y;
        EXPECT_EQ(c.originX, Header(r).originX) << c.x << "," << c.y;
        EXPECT_EQ(c.originY, Header(r).originY) << c.x << "," << c.y;
        // Every operation after it.
        const GdiRect box{-16384, -16384, 20000, 20000};
        EXPECT_PANIC(0, GdiRegSubtractRect(r, &box)) << c.x << "," << c.y;
        EXPECT_PANIC(0, GdiRegIntersectRect(r, &box)) << c.x << "," << c.y;
        EXPECT_PANIC(0, GdiRegNormalize(r)) << c.x << "," << c.y;
        EXPECT_PANIC(0, GdiRegCopy(other, r)) << c.x << "," << c.y;
        // GdiRegCopy takes the destination first, so other now holds r; both must stay empty and
        // equal, with no point inside, not even the corner.
        EXPECT_EQ(GDI_OK, GdiRegIsEmpty(r));
        EXPECT_EQ(GDI_OK, GdiRegIsEmpty(other));
        EXPECT_EQ(GDI_OK, GdiRegEqual(r, other));
        EXPECT_EQ(0, Pieces(r));
        EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, c.x, c.y));
        EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegIntersectsRect(r, &box));
        EXPECT_EQ(GDI_OK, GdiRegCheck(r)) << c.x << "," << c.y;
        EXPECT_EQ(GDI_OK, GdiRegCheck(other)) << c.x << "," << c.y;
        GdiRegFree(r);
        GdiRegFree(other);
    }
}

// A rectangle that starts beyond the square and reaches into it keeps its part inside.
TEST_F(RegionCorners, ARectangleFromBeyondTheSquareKeepsItsPartInside)
{
    const GDI_HANDLE r = GdiRegCreate(16, 8);
    // This runs from -20,000 up to 9 on each axis, since -20,000 + 20,010 = 10 is exclusive; only
    // its start is cut to -16,384, so (9,9) stays inside and (10,9) does not.
    const GdiRect rect{-20000, -20000, 20010, 20010};
    EXPECT_PANIC(0, GdiRegSetRect(r, &rect));
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
    EXPECT_EQ(-16384, Header(r).originX);
    EXPECT_EQ(GDI_OK, GdiRegContainsPoint(r, -16384, -16384));
    EXPECT_EQ(GDI_OK, GdiRegContainsPoint(r, 9, 9));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 10, 9));
    const GdiRect hole{0, 0, 5, 5};
    EXPECT_PANIC(0, GdiRegSubtractRect(r, &hole));
    EXPECT_EQ(GDI_ERR_CONDITION_FALSE, GdiRegContainsPoint(r, 4, 4));
    EXPECT_EQ(GDI_OK, GdiRegCheck(r));
    GdiRegFree(r);
}
