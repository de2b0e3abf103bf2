// Visible and drawable regions of overlapping windows: a worked example, and random trees and
// operations checked pixel by pixel against a hit-test model.
#include "GdiWndTestSupport.h"
#include <algorithm>
#include <random>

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

// Model: the owner of a pixel is the deepest displayed window reached by descending from the
// root into the topmost visible child that contains it. Every displayed window's visible region
// holds exactly the pixels whose descent passes through it, its drawable region those it owns.
struct Model {
    GDI_HANDLE root;
    std::vector<GDI_HANDLE> windows;

    static bool Contains(const GdiWndInfo& w, int x, int y)
    {
        return x >= w.x && y >= w.y && x < w.x + w.width && y < w.y + w.height;
    }
    std::vector<GDI_HANDLE> Path(int x, int y) const
    {
        std::vector<GDI_HANDLE> path{root};
        GDI_HANDLE current = root;
        int px = x, py = y;
        for (;;) {
            GDI_HANDLE hit = 0;
            for (GDI_HANDLE c = GdiWndGetTopChild(current); c && !hit; c = GdiWndGetLowerSibling(c)) {
                GdiWndInfo i;
                GdiWndGetInfo(c, &i);
                if ((i.flags & GDI_WND_VISIBLE) && Contains(i, px, py)) {
                    hit = c;
                    px -= i.x;
                    py -= i.y;
                }
            }
            if (!hit)
                return path;
            path.push_back(hit);
            current = hit;
        }
    }
};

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

TEST_F(WndRegionTest, RandomTreesMatchTheHitTestModel)
{
    std::mt19937 rng(20240613);
    auto R = [&](int lo, int hi) { return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    for (int round = 0; round < 30; ++round) {
        Model m{Root(kW, kH), {}};
        for (int step = 0; step < 60; ++step) {
            const int op = R(0, 9);
            std::vector<GDI_HANDLE> all = m.windows;
            all.push_back(m.root);
            if (op <= 2 || m.windows.size() < 3) {
                const GDI_HANDLE parent = all[size_t(R(0, int(all.size()) - 1))];
                // One draw per statement: the order of arguments' evaluation differs between compilers.
                const int16_t x = R(-15, kW), y = R(-15, kH), cw = R(0, 50), ch = R(0, 40);
                const GDI_HANDLE w = GdiWndCreate(x, y, cw, ch, nullptr, 0);
                GdiWndInsert(w, parent);
                m.windows.push_back(w);
                continue;
            }
            const GDI_HANDLE w = m.windows[size_t(R(0, int(m.windows.size()) - 1))];
            switch (op) {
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
                for (GDI_HANDLE o : m.windows) {
                    bool inside = false;
                    for (GDI_HANDLE a = o; a; a = GdiWndGetParent(a))
                        inside = inside || a == w;
                    if (!inside)
                        keep.push_back(o);
                }
                GdiWndDestroy(w);
                m.windows = keep;
                break;
            }
            case 8: {
                // Take it out and put it under another window outside its own subtree.
                GdiWndRemove(w);
                std::vector<GDI_HANDLE> parents{m.root};
                for (GDI_HANDLE o : m.windows) {
                    bool inside = false;
                    for (GDI_HANDLE a = o; a; a = GdiWndGetParent(a))
                        inside = inside || a == w;
                    if (!inside && GdiWndGetParent(o))
                        parents.push_back(o);
                }
                GdiWndInsert(w, parents[size_t(R(0, int(parents.size()) - 1))]);
                break;
            }
            default:
                GdiWndInvalidate(w, nullptr);
                break;
            }

            // Compare every displayed window's regions with the model.
            std::vector<std::vector<GDI_HANDLE>> paths(kW * kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    paths[size_t(y * kW + x)] = m.Path(x, y);
            for (GDI_HANDLE w2 : all) {
                if (w2 != m.root && std::find(m.windows.begin(), m.windows.end(), w2) == m.windows.end())
                    continue;
                const GdiWndInfo i = Info(w2);
                if (!(i.flags & GDI_WND_DISPLAYED) && w2 != m.root)
                    continue;
                std::vector<bool> vis(kW * kH), draw(kW * kH);
                for (size_t p = 0; p < paths.size(); ++p) {
                    vis[p] = std::find(paths[p].begin(), paths[p].end(), w2) != paths[p].end();
                    draw[p] = paths[p].back() == w2;
                }
                if (w2 != m.root) {
                    if (vis != Mask(i.visRgn)) {
                        const auto got = Mask(i.visRgn);
                        for (int y = 0; y < kH; ++y) {
                            std::string line;
                            for (int x = 0; x < kW; ++x)
                                line += vis[y * kW + x] ? (got[y * kW + x] ? '#' : 'm') : (got[y * kW + x] ? 'g' : '.');
                            printf("%s\n", line.c_str());
                        }
                        printf("op %d w %d parent %d: x %d y %d %dx%d layer %d,%d\n", op, w2, i.parent, i.x, i.y, i.width, i.height, i.layerX, i.layerY);
                        for (GDI_HANDLE a = i.parent; a; a = GdiWndGetParent(a)) {
                            const GdiWndInfo pi = Info(a);
                            printf("  ancestor %d: x %d y %d %dx%d flags %x view %d\n", a, pi.x, pi.y, pi.width, pi.height,
                                   pi.flags, pi.view);
                        }
                    }
                    ASSERT_EQ(vis, Mask(i.visRgn)) << "round " << round << " step " << step << " window " << w2;
                }
                ASSERT_EQ(draw, Mask(i.drawRgn)) << "round " << round << " step " << step << " window " << w2;
                // The root's view is the only view: every displayed window below it draws into it.
                EXPECT_EQ(w2 == m.root ? 0 : Info(m.root).view, i.target)
                    << "round " << round << " step " << step << " window " << w2;
            }
        }
        GdiWndDestroy(m.root);
    }
}

} // namespace
