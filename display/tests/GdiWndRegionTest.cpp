// Visible and drawable regions of overlapping windows: a worked example, subtrees renewed whole,
// and random trees and operations, views attached and detached among them, whose regions,
// targets and layer positions are checked pixel by pixel against a hit-test model.
#include "GdiWndTestSupport.h"
#include "SimTestRig.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kW = 80, kH = 60;

// The pixels of a region inside the root's view.
std::vector<bool> Mask(GDI_HANDLE rgn)
{
    std::vector<bool> m(kW * kH, false);
    for (const GdiRect& r : RegionRects(rgn, GdiRect{0, 0, kW, kH}))
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                m[size_t(y * kW + x)] = true;
    return m;
}

std::vector<bool> MaskOf(std::initializer_list<GdiRect> rects)
{
    std::vector<bool> m(kW * kH, false);
    for (const GdiRect& r : rects)
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (x >= 0 && y >= 0 && x < kW && y < kH)
                    m[size_t(y * kW + x)] = true;
    return m;
}

std::vector<bool> Minus(std::vector<bool> a, const std::vector<bool>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = a[i] && !b[i];
    return a;
}

class WndRegionTest : public WndFixture {};

TEST_F(WndRegionTest, OverlappingWindowsShareThePixelsOfTheirParent)
{
    const GDI_HANDLE root = Root(kW, kH);
    const GDI_HANDLE a = Child(root, 10, 10, 40, 30);
    const GDI_HANDLE c = Child(a, 5, 5, 10, 10);
    const GDI_HANDLE b = Child(root, 30, 20, 40, 30);
    const auto aRect = MaskOf({{10, 10, 40, 30}}), bRect = MaskOf({{30, 20, 40, 30}}), cRect = MaskOf({{15, 15, 10, 10}});
    EXPECT_EQ(Minus(Minus(MaskOf({{0, 0, kW, kH}}), aRect), bRect), Mask(Info(root).drawRgn));
    EXPECT_EQ(bRect, Mask(Info(b).visRgn));
    EXPECT_EQ(bRect, Mask(Info(b).drawRgn));
    EXPECT_EQ(Minus(aRect, bRect), Mask(Info(a).visRgn));
    EXPECT_EQ(Minus(Minus(aRect, bRect), cRect), Mask(Info(a).drawRgn));
    EXPECT_EQ(cRect, Mask(Info(c).visRgn));
    EXPECT_TRUE(SameRects({{10, 10, 40, 10}, {10, 20, 20, 20}}, RegionRects(Info(a).visRgn)))
        << RectsText(RegionRects(Info(a).visRgn));

    // B moves over C: C loses the part under B, A gets back what B left.
    GdiWndMove(b, 20, 20);
    const auto bNow = MaskOf({{20, 20, 40, 30}});
    EXPECT_EQ(Minus(cRect, bNow), Mask(Info(c).visRgn));
    EXPECT_EQ(Minus(aRect, bNow), Mask(Info(a).visRgn));
    // A on top: all of A and C are visible again, B keeps what A leaves.
    GdiWndSetOrder(a, GDI_WND_TOP, 0);
    EXPECT_EQ(cRect, Mask(Info(c).visRgn));
    EXPECT_EQ(Minus(bNow, aRect), Mask(Info(b).visRgn));
    // A child reaching out of its parent is cut to the parent.
    GdiWndMove(c, 30, 25);
    EXPECT_EQ(MaskOf({{40, 35, 10, 5}}), Mask(Info(c).visRgn));
}

// A child moved out of its parent keeps no visible region at its old place, so nothing drawn
// into it can land there.
TEST_F(WndRegionTest, ChildMovedOutOfItsParentKeepsNoOldRegion)
{
    const GDI_HANDLE root = Root(kW, kH);
    const GDI_HANDLE p = Child(root, 10, 10, 30, 4);
    const GDI_HANDLE c = Child(p, 5, 1, 10, 10);
    EXPECT_EQ(MaskOf({{15, 11, 10, 3}}), Mask(Info(c).visRgn));
    GdiWndMove(c, 5, 10);
    EXPECT_EQ(MaskOf({}), Mask(Info(c).visRgn));
    EXPECT_EQ(MaskOf({}), Mask(Info(c).drawRgn));
    EXPECT_EQ(MaskOf({{10, 10, 30, 4}}), Mask(Info(p).drawRgn));
}

// A window that lost its pixels while hidden sees nothing when shown again, and neither do its
// children: no region keeps what it saw at the earlier size.
TEST_F(WndRegionTest, AWindowWithoutPixelsSeesNothing)
{
    const GDI_HANDLE root = Root(kW, kH);
    const GDI_HANDLE a = Child(root, 17, 38, 47, 20);
    const GDI_HANDLE c = Child(a, 2, 2, 10, 10);
    const auto none = MaskOf({});
    struct Case {
        const char* name;
        int16_t width, height;
    } cases[] = {{"no height", 29, 0}, {"no width", 0, 20}};
    for (const Case& k : cases) {
        GdiWndResize(a, 47, 20);
        ASSERT_EQ(MaskOf({{19, 40, 10, 10}}), Mask(Info(c).visRgn)) << k.name;
        GdiWndHide(a);
        GdiWndResize(a, k.width, k.height);
        GdiWndShow(a);
        EXPECT_EQ(none, Mask(Info(a).visRgn)) << k.name;
        EXPECT_EQ(none, Mask(Info(c).visRgn)) << k.name;
        EXPECT_EQ(MaskOf({{0, 0, kW, kH}}), Mask(Info(root).drawRgn)) << k.name;
    }
}

// A subtree that becomes displayed again is renewed whole: a grandchild that went in while its
// ancestor was hidden, and lies outside its parent, keeps neither the place nor the pixels it
// had as a child of the root.
TEST_F(WndRegionTest, AShownSubtreeIsRenewedWhole)
{
    const GDI_HANDLE root = Root(kW, kH);
    const GDI_HANDLE a = Child(root, 52, 4, 14, 17);
    const GDI_HANDLE b = Child(a, 41, 9, 27, 27);   // outside a
    const GDI_HANDLE c = Child(root, 45, -9, 49, 29);
    ASSERT_EQ(MaskOf({{45, 0, 35, 20}}), Mask(Info(c).visRgn));
    GdiWndRemove(c);
    GdiWndHide(a);
    GdiWndInsert(c, b);
    GdiWndShow(a);
    const GdiWndInfo i = Info(c);
    EXPECT_EQ(52 + 41 + 45, i.layerX);
    EXPECT_EQ(4 + 9 - 9, i.layerY);
    EXPECT_EQ(MaskOf({}), Mask(i.visRgn));
}

// A window that gets its view again renews its whole subtree, also a grandchild below a child
// outside the window that moved while the window had no view, even when the new view bitmap has
// the handle of the old one.
TEST_F(WndRegionTest, AViewAttachedAgainRenewsTheWholeSubtree)
{
    const GDI_HANDLE w = Window(0, 0, 40, 30);
    const GDI_HANDLE first = GdiWndAttachView(w);
    ASSERT_NE(0, first);
    const GDI_HANDLE outside = Child(w, 50, 0, 20, 20);
    const GDI_HANDLE g = Child(outside, 2, 2, 5, 5);
    ASSERT_EQ(52, Info(g).layerX);
    GdiWndDetachView(w);
    GdiWndMove(g, 4, 6);
    // Every other handle taken, so that the new view gets the old view's handle.
    std::vector<GDI_HANDLE> held;
    while (const GDI_HANDLE b = GdiMemAlloc(16, GDI_MEMCLASS_LIST, 0))
        held.push_back(b);
    ASSERT_NE(held.end(), std::find(held.begin(), held.end(), first));
    GdiMemFree(first);
    const GDI_HANDLE again = GdiWndAttachView(w);
    for (GDI_HANDLE b : held)
        if (b != first)
            GdiMemFree(b);
    ASSERT_EQ(first, again);
    const GdiWndInfo i = Info(g);
    EXPECT_EQ(again, i.target);
    EXPECT_EQ(54, i.layerX);
    EXPECT_EQ(6, i.layerY);
    EXPECT_EQ(MaskOf({}), Mask(i.visRgn));
    EXPECT_EQ(again, Info(outside).target);
    GdiWndDestroy(w);
}

// ---- random trees with views -----------------------------------------------------------------

// The whole library on the simulator: a window with a view that lies in a displayed tree is
// copied into its target, which takes the graphics engine.
class WndViewTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StopLibrary();
        ASSERT_NO_FATAL_FAILURE(StartSimHost(rec_, CapturePainted));
        std::memset(area_.Start(), 0, area_.Size());
        GdiInit(area_.Start(), area_.Size());
    }
    void TearDown() override
    {
        EXPECT_TRUE(rec_.errors.empty()) << (rec_.errors.empty() ? "" : rec_.errors[0]);
        EXPECT_EQ(1, GdiMemCheck());
        StopLibrary();
        StopSimHost();
    }
    TestArea area_{1024 * 1024};
    SimRecorder rec_;
};

// The tree as the window records hold it, read once per step.
struct Snapshot {
    std::map<GDI_HANDLE, GdiWndInfo> info;
    explicit Snapshot(const std::vector<GDI_HANDLE>& windows)
    {
        for (GDI_HANDLE w : windows)
            GdiWndGetInfo(w, &info[w]);
    }
    const GdiWndInfo& operator[](GDI_HANDLE w) const { return info.at(w); }
};

// Model: a window with a view holds the pixels of its view. Each pixel belongs to the deepest
// window reached by descending from that window into the topmost visible child containing it, a
// child with a view of its own ending the descent. A displayed window draws into the view of its
// nearest ancestor with one, at its offset from that ancestor; its visible region is the pixels of
// that view whose descent passes through it, its drawable region those it owns (of its own view
// when it has one). Regions hold nothing outside the view they belong to.
struct ViewModel {
    std::map<GDI_HANDLE, std::vector<bool>> vis;    // in the view of the nearest ancestor with one
    std::map<GDI_HANDLE, std::vector<bool>> draw;   // in that view, or in its own view when it has one

    explicit ViewModel(const Snapshot& s)
    {
        for (const auto& [w, i] : s.info)
            if (i.view)
                Descend(s, w);
    }

private:
    static void Set(std::vector<bool>& mask, size_t size, size_t p)
    {
        if (mask.empty())
            mask.assign(size, false);
        mask[p] = true;
    }
    void Descend(const Snapshot& s, GDI_HANDLE a)
    {
        const GdiWndInfo& ai = s[a];
        const size_t size = size_t(ai.width) * size_t(ai.height);
        draw[a].assign(size, false);
        for (int y = 0; y < ai.height; ++y)
            for (int x = 0; x < ai.width; ++x) {
                const size_t p = size_t(y) * size_t(ai.width) + size_t(x);
                GDI_HANDLE owner = a;
                int px = x, py = y;
                while (owner == a || !s[owner].view) {
                    GDI_HANDLE hit = 0;
                    for (GDI_HANDLE c = s[owner].topChild; c && !hit; c = s[c].lower) {
                        const GdiWndInfo& ci = s[c];
                        if ((ci.flags & GDI_WND_VISIBLE) && px >= ci.x && py >= ci.y && px < ci.x + ci.width &&
                            py < ci.y + ci.height)
                            hit = c;
                    }
                    if (!hit)
                        break;
                    px -= s[hit].x;
                    py -= s[hit].y;
                    Set(vis[hit], size, p);
                    owner = hit;
                }
                if (owner == a || !s[owner].view)
                    Set(draw[owner], size, p);
            }
    }
};

// The pixels of a region inside (0, 0, width, height), and how many of its pixels lie outside.
struct RegionPixels {
    std::vector<bool> inside;
    long outside = 0;
};
RegionPixels PixelsOf(GDI_HANDLE rgn, int width, int height)
{
    RegionPixels out;
    out.inside.assign(size_t(width) * size_t(height), false);
    for (const GdiRect& r : RegionRects(rgn))
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                if (x >= 0 && y >= 0 && x < width && y < height)
                    out.inside[size_t(y) * size_t(width) + size_t(x)] = true;
                else
                    ++out.outside;
            }
    return out;
}

// What differs between a region and the model's pixels, as a picture ('m' only in the model,
// 'g' only in the region), or nothing when they agree.
std::string Difference(const RegionPixels& got, const std::vector<bool>& want, int width)
{
    if (got.inside == want && got.outside == 0)
        return "";
    std::string out = std::to_string(got.outside) + " pixels outside\n";
    for (size_t p = 0; p < want.size(); ++p) {
        out += want[p] ? (got.inside[p] ? '#' : 'm') : (got.inside[p] ? 'g' : '.');
        if ((p + 1) % size_t(width) == 0)
            out += '\n';
    }
    return out;
}

// Every window's regions, target and position against the model; the first difference, or
// nothing.
std::string CheckAgainstTheModel(const std::vector<GDI_HANDLE>& live)
{
    const Snapshot s(live);
    const ViewModel m(s);
    const auto expected = [](const std::map<GDI_HANDLE, std::vector<bool>>& masks, GDI_HANDLE w, size_t size) {
        const auto found = masks.find(w);
        return found != masks.end() && !found->second.empty() ? found->second : std::vector<bool>(size, false);
    };
    for (GDI_HANDLE w : live) {
        const GdiWndInfo& i = s[w];
        const std::string name = "window " + std::to_string(w);
        if (i.view) {
            const std::string d = Difference(PixelsOf(i.drawRgn, i.width, i.height),
                                             expected(m.draw, w, size_t(i.width) * size_t(i.height)), i.width);
            if (!d.empty())
                return name + ": drawable region in its own view\n" + d;
        }
        if (!(i.flags & GDI_WND_DISPLAYED))
            continue;
        // Displayed: it draws into the view of its nearest ancestor with one.
        GDI_HANDLE space = i.parent;
        int ox = i.x, oy = i.y;
        while (space && !s[space].view) {
            ox += s[space].x;
            oy += s[space].y;
            space = s[space].parent;
        }
        if (!space)
            return name + ": displayed without an ancestor with a view";
        const GdiWndInfo& si = s[space];
        const std::string in = " in the view of window " + std::to_string(space) + "\n";
        if (i.target != si.view)
            return name + ": target " + std::to_string(i.target) + " instead of " + std::to_string(si.view) + in;
        if (i.layerX != ox || i.layerY != oy)
            return name + ": layer position " + std::to_string(i.layerX) + "," + std::to_string(i.layerY) +
                   " instead of " + std::to_string(ox) + "," + std::to_string(oy) + in;
        const size_t size = size_t(si.width) * size_t(si.height);
        std::string d = Difference(PixelsOf(i.visRgn, si.width, si.height), expected(m.vis, w, size), si.width);
        if (!d.empty())
            return name + ": visible region" + in + d;
        if (!i.view) {
            d = Difference(PixelsOf(i.drawRgn, si.width, si.height), expected(m.draw, w, size), si.width);
            if (!d.empty())
                return name + ": drawable region" + in + d;
        }
    }
    return "";
}

// Random trees and operations, views attached and detached among them: after every step, every
// window's regions, target and layer position are those of the model.
TEST_F(WndViewTreeTest, RandomTreesWithViewsMatchTheModel)
{
    std::mt19937 rng(20240613);
    auto R = [&](int lo, int hi) { return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    const auto inside = [](GDI_HANDLE o, GDI_HANDLE w) {
        for (GDI_HANDLE a = o; a; a = GdiWndGetParent(a))
            if (a == w)
                return true;
        return false;
    };
    for (int round = 0; round < 30; ++round) {
        const GDI_HANDLE root = GdiWndCreate(0, 0, kW, kH, nullptr, 0);
        ASSERT_NE(0, GdiWndAttachView(root));
        std::vector<GDI_HANDLE> windows;
        for (int step = 0; step < 60; ++step) {
            int op = R(0, 11);
            if (windows.size() < 3)
                op = 0;
            const GDI_HANDLE w = windows.empty() ? 0 : windows[size_t(R(0, int(windows.size()) - 1))];
            switch (op) {
            case 0:
            case 1:
            case 2: {
                // A new window under any window of the tree, or under one left without a parent.
                std::vector<GDI_HANDLE> parents = windows;
                parents.push_back(root);
                const GDI_HANDLE parent = parents[size_t(R(0, int(parents.size()) - 1))];
                // One draw per statement: the order of arguments' evaluation differs between compilers.
                const int16_t x = R(-15, kW), y = R(-15, kH), cw = R(0, 50), ch = R(0, 40);
                const GDI_HANDLE n = GdiWndCreate(x, y, cw, ch, nullptr, 0);
                GdiWndInsert(n, parent);
                windows.push_back(n);
                break;
            }
            case 3: {
                const int16_t x = R(-15, kW), y = R(-15, kH);
                GdiWndMove(w, x, y);
                break;
            }
            case 4: {
                const int16_t cw = R(0, 50), ch = R(0, 40);
                GdiWndResize(w, cw, ch);
                break;
            }
            case 5:
                if (GdiWndGetFlags(w) & GDI_WND_VISIBLE)
                    GdiWndHide(w);
                else
                    GdiWndShow(w);
                break;
            case 6:
                GdiWndSetOrder(w, uint16_t(R(0, 3)), 0);
                break;
            case 7: {
                // Destroy the window and its subtree.
                std::vector<GDI_HANDLE> keep;
                for (GDI_HANDLE o : windows)
                    if (!inside(o, w))
                        keep.push_back(o);
                GdiWndDestroy(w);
                windows = keep;
                break;
            }
            case 8: {
                // Take it out, and put it under another window outside its own subtree or leave it
                // without a parent for a while.
                if (GdiWndGetParent(w))
                    GdiWndRemove(w);
                std::vector<GDI_HANDLE> parents{root, 0};
                for (GDI_HANDLE o : windows)
                    if (!inside(o, w))
                        parents.push_back(o);
                if (const GDI_HANDLE p = parents[size_t(R(0, int(parents.size()) - 1))])
                    GdiWndInsert(w, p);
                break;
            }
            case 9:
                GdiWndInvalidate(w, nullptr);
                break;
            case 10:
                ASSERT_NE(0, GdiWndAttachView(w));
                break;
            default:
                if (GdiWndInfo i; GdiWndGetInfo(w, &i), i.viewCount > 0)
                    GdiWndDetachView(w);
                else
                    ASSERT_NE(0, GdiWndAttachView(w));
                break;
            }
            // Now and then a window left without a parent goes back under the root.
            for (GDI_HANDLE o : windows)
                if (!GdiWndGetParent(o) && R(0, 3) == 0)
                    GdiWndInsert(o, root);
            std::vector<GDI_HANDLE> live = windows;
            live.push_back(root);
            const std::string difference = CheckAgainstTheModel(live);
            ASSERT_EQ("", difference) << "round " << round << " step " << step << " operation " << op;
        }
        std::vector<GDI_HANDLE> loose;
        for (GDI_HANDLE o : windows)
            if (!GdiWndGetParent(o))
                loose.push_back(o);
        for (GDI_HANDLE o : loose)
            GdiWndDestroy(o);
        GdiWndDestroy(root);
    }
}

} // namespace
