// Windows at the limits: views at and beyond the largest bitmap, children of a view that shrinks,
// and the destruction of a subtree that posts more messages than the queue can hold.
#include "GdiDrawRig.h"
#include "GdiWndTestSupport.h"

#include <vector>

namespace {

// Room for an 8-bit view of 2,047 x 1,023.
class WndLimits : public WndFixture {
protected:
    WndLimits() : WndFixture(4000 * 1024) {}

    GDI_HANDLE Create(uint8_t format, int16_t w, int16_t h)
    {
        const uintptr_t user = reinterpret_cast<uintptr_t>(&log_);
        if (format == GDI_WND_VIEW_INDEX8)
            return GdiWndCreate8(0, 0, w, h, WndLog::Proc, user);
        if (format == GDI_WND_VIEW_RGB565)
            return GdiWndCreateRgb(0, 0, w, h, WndLog::Proc, user);
        return GdiWndCreate(0, 0, w, h, WndLog::Proc, user);
    }
    static GdiBitmapInfo BitmapOf(GDI_HANDLE bmp)
    {
        GdiBitmapInfo i{};
        GdiBmpGetInfo(bmp, &i);
        return i;
    }
    int Count(uint32_t kind) const
    {
        int n = 0;
        for (const WndMsg& m : log_.messages)
            n += m.kind == kind;
        return n;
    }
    std::vector<GdiRect> Visible(GDI_HANDLE w) { return RegionRects(Info(w).visRgn); }
    // Whether the handle no longer names a window (a freed handle is refused by the heap).
    static bool Gone(GDI_HANDLE h)
    {
        uint8_t cls = 0;
        return PanicCode([&] { cls = GdiMemGetClass(h); }) == GDI_ERR_INVALID_HANDLE || cls != GDI_MEMCLASS_WINDOW;
    }
};

} // namespace

// ---- views at the largest bitmap --------------------------------------------------------------

TEST_F(WndLimits, AWindowLargerThanABitmapGetsNoViewAndKeepsItsCount)
{
    struct Case {
        uint8_t format;
        int16_t w, h;
        bool view;
    };
    const Case cases[] = {
        {GDI_WND_VIEW_WORDS, 2047, 1, true},      {GDI_WND_VIEW_WORDS, 1, 1023, true},
        {GDI_WND_VIEW_WORDS, 2048, 1, false},     {GDI_WND_VIEW_WORDS, 1, 1024, false},
        {GDI_WND_VIEW_RGB565, 2048, 1024, false}, {GDI_WND_VIEW_INDEX8, 32767, 32767, false},
        {GDI_WND_VIEW_INDEX8, 2047, 1023, true},  {GDI_WND_VIEW_INDEX8, 2048, 1023, false},
        {GDI_WND_VIEW_INDEX8, 2047, 1024, false},
    };
    for (const Case& c : cases) {
        const GDI_HANDLE w = Create(c.format, c.w, c.h);
        ASSERT_NE(0, w);
        // Twice: a refused attachment changes nothing, so the second is refused alike.
        for (int attempt = 0; attempt < 2; ++attempt) {
            log_.Clear();
            GDI_HANDLE view = 0;
            EXPECT_PANIC(0, view = GdiWndAttachView(w)) << c.w << " x " << c.h;
            const GdiWndInfo i = Info(w);
            if (c.view) {
                EXPECT_NE(0, view) << c.w << " x " << c.h;
                EXPECT_EQ(view, i.view);
                EXPECT_EQ(attempt + 1, i.viewCount);
                EXPECT_EQ(attempt == 0 ? 1 : 0, Count(GDI_WM_ATTACH));
                EXPECT_EQ(c.w, BitmapOf(view).width);
                EXPECT_EQ(c.h, BitmapOf(view).height);
            } else {
                EXPECT_EQ(0, view) << c.w << " x " << c.h;
                EXPECT_EQ(0, i.view) << c.w << " x " << c.h;
                EXPECT_EQ(0, i.viewCount) << c.w << " x " << c.h;
                EXPECT_EQ(0, Count(GDI_WM_ATTACH));
                EXPECT_PANIC(GDI_ERR_NO_VIEW_ATTACHED, GdiWndDetachView(w));
            }
        }
        if (c.view) {
            GdiWndDetachView(w);
            GdiWndDetachView(w);
            EXPECT_EQ(0, Info(w).view);
        }
        EXPECT_PANIC(0, GdiWndDestroy(w)) << c.w << " x " << c.h;
    }
}

TEST_F(WndLimits, AViewWindowResizedBeyondABitmapKeepsItsSizeAndView)
{
    const GDI_HANDLE w = Create(GDI_WND_VIEW_INDEX8, 100, 50);
    const GDI_HANDLE view = GdiWndAttachView(w);
    ASSERT_NE(0, view);
    struct Step {
        int16_t w, h;
        bool done;
    };
    const Step steps[] = {{2048, 50, false}, {100, 1024, false}, {2047, 1023, true}, {2048, 1023, false},
                          {2047, 1024, false}, {5, 5, true}, {-3, 32767, false}};
    int16_t width = 100, height = 50;
    for (const Step& s : steps) {
        const GDI_HANDLE before = Info(w).view;
        log_.Clear();
        EXPECT_PANIC(s.done ? 0 : GDI_ERR_ILLEGAL_ARGUMENTS, GdiWndResize(w, s.w, s.h)) << s.w << " x " << s.h;
        if (s.done) {
            width = s.w;
            height = s.h;
        }
        const GdiWndInfo i = Info(w);
        EXPECT_EQ(width, i.width) << s.w << " x " << s.h;
        EXPECT_EQ(height, i.height) << s.w << " x " << s.h;
        EXPECT_EQ(1, i.viewCount);
        ASSERT_NE(0, i.view);
        if (!s.done)
            EXPECT_EQ(before, i.view) << "the old view stays";
        EXPECT_EQ(width, BitmapOf(i.view).width);
        EXPECT_EQ(height, BitmapOf(i.view).height);
        EXPECT_EQ(s.done ? 1 : 0, Count(GDI_WM_RESIZE)) << s.w << " x " << s.h;
    }
    // A window without a view may be as large as it likes; it just gets no view.
    const GDI_HANDLE plain = Create(GDI_WND_VIEW_WORDS, 10, 10);
    EXPECT_PANIC(0, GdiWndResize(plain, 3000, 2000));
    EXPECT_EQ(0, GdiWndAttachView(plain));
    GdiWndDestroy(plain);
    GdiWndDetachView(w);
    GdiWndDestroy(w);
}

// A window too large for a view cannot become a screen layer: the layer it was meant for is
// left empty, and the window stays an ordinary one that can be destroyed.
class LayerLimits : public DrawRig {};

TEST_F(LayerLimits, AWindowLargerThanABitmapCannotBecomeAScreenLayer)
{
    for (uint16_t layer : {uint16_t(GDI_SCR_ADDITIONAL), uint16_t(GDI_SCR_MAIN)}) {
        const GDI_HANDLE w = GdiWndCreate(0, 0, 2048, 10, nullptr, 0);
        GDI_HANDLE view = 1;
        EXPECT_PANIC(0, view = GdiScrSetLayerWindow(layer, w)) << layer;
        EXPECT_EQ(0, view);
        EXPECT_EQ(0, GdiScrGetLayerWindow(layer));
        EXPECT_FALSE(GdiWndGetFlags(w) & GDI_WND_LAYER);
        GdiWndInfo i;
        GdiWndGetInfo(w, &i);
        EXPECT_EQ(0, i.viewCount);
        EXPECT_PANIC(0, GdiScrUpdate());
        EXPECT_PANIC(0, GdiWndDestroy(w));
    }
}

// ---- children of a view that shrinks ------------------------------------------------------

TEST_F(WndLimits, ChildrenOutsideAShrunkenViewSeeNothingOfTheirOldPlace)
{
    const GDI_HANDLE root = Root(100, 80);
    const GDI_HANDLE outside = Child(root, 60, 50, 30, 20);
    const GDI_HANDLE grandchild = Child(outside, 2, 2, 5, 5);
    const GDI_HANDLE across = Child(root, 40, 30, 30, 20);
    ASSERT_TRUE(SameRects({{60, 50, 30, 20}}, Visible(outside))) << RectsText(Visible(outside));
    ASSERT_TRUE(SameRects({{62, 52, 5, 5}}, Visible(grandchild)));

    GdiWndResize(root, 50, 40);
    EXPECT_TRUE(Visible(outside).empty()) << RectsText(Visible(outside));
    EXPECT_EQ(GDI_OK, GdiRegIsEmpty(Info(outside).drawRgn));
    EXPECT_TRUE(Visible(grandchild).empty()) << RectsText(Visible(grandchild));
    EXPECT_TRUE(SameRects({{40, 30, 10, 10}}, Visible(across))) << RectsText(Visible(across));
    EXPECT_TRUE(SameRects({{0, 0, 50, 30}, {0, 30, 40, 10}}, RegionRects(Info(root).drawRgn)))
        << RectsText(RegionRects(Info(root).drawRgn));

    // Grown again, they see their places again.
    GdiWndResize(root, 100, 80);
    EXPECT_TRUE(SameRects({{62, 52, 5, 5}}, Visible(grandchild))) << RectsText(Visible(grandchild));
    EXPECT_TRUE(SameRects({{60, 50, 30, 20}}, Visible(outside))) << RectsText(Visible(outside));
    GdiWndDestroy(root);
}

// ---- destroying many windows --------------------------------------------------------------

// The messages of destroying `w`, children first, as the window module defines them: 4, 8, 2 for
// each child (its view, if any, is 12 before 8), and 12, 8, 2 for a root with a view.
std::vector<WndMsg> DestroyMessages(GDI_HANDLE w, bool isRoot)
{
    std::vector<WndMsg> out;
    for (GDI_HANDLE c = GdiWndGetTopChild(w); c; c = GdiWndGetLowerSibling(c)) {
        const std::vector<WndMsg> sub = DestroyMessages(c, false);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    GdiWndInfo i;
    GdiWndGetInfo(w, &i);
    if (!isRoot)
        out.push_back(Msg(w, GDI_WM_REMOVE, i.parent));
    if (i.view)
        out.push_back(Msg(w, GDI_WM_DETACH));
    if (i.flags & GDI_WND_VISIBLE)
        out.push_back(Msg(w, GDI_WM_HIDE));
    out.push_back(Msg(w, GDI_WM_DESTROY));
    return out;
}

TEST_F(WndLimits, DestroyingMoreWindowsThanTheQueueHoldsDeliversEveryMessage)
{
    uint32_t usedBefore = 0, peak = 0;
    struct Shape {
        const char* name;
        int children, grandchildren;
    };
    // The first round grows the message queue to its full size, which it keeps; from then on every
    // round gives back exactly what it took.
    int round = 0;
    for (const Shape& s : {Shape{"200 children", 200, 0}, Shape{"25 children of 9", 25, 9}, Shape{"one", 1, 0},
                           Shape{"200 children again", 200, 0}}) {
        GdiMemGetUsage(&usedBefore, &peak);
        const GDI_HANDLE root = Root(200, 100);
        std::vector<GDI_HANDLE> all{root};
        for (int c = 0; c < s.children; ++c) {
            const GDI_HANDLE child = Child(root, int16_t(c % 20 * 10), int16_t(c / 20 * 10), 12, 12);
            all.push_back(child);
            for (int g = 0; g < s.grandchildren; ++g)
                all.push_back(Child(child, int16_t(g), int16_t(g), 4, 4));
            if (c % 7 == 3)
                GdiWndHide(child);
        }
        const std::vector<WndMsg> expected = DestroyMessages(root, true);
        log_.Clear();
        EXPECT_PANIC(0, GdiWndDestroy(root)) << s.name;
        EXPECT_EQ(expected.size(), log_.messages.size()) << s.name;
        EXPECT_TRUE(expected == log_.messages) << s.name;
        for (GDI_HANDLE h : all)
            EXPECT_TRUE(Gone(h)) << s.name << ": window " << h;
        EXPECT_EQ(0u, GdiWndPending());
        uint32_t used = 0;
        GdiMemGetUsage(&used, &peak);
        if (round++ > 0)
            EXPECT_EQ(usedBefore, used) << s.name << ": every block is free again";
    }
}

// Window procedures run while the subtree goes (the queue ran full): what they do to the windows
// that are left is taken along, and the window being destroyed cannot be taken away under it.
TEST_F(WndLimits, ProceduresThatActWhileASubtreeGoesLeaveNothingBehind)
{
    struct Actor {
        GDI_HANDLE root = 0, victim = 0, added = 0, stolen = 0;
        uint16_t destroyRoot = 0, insertRoot = 0;
        bool acted = false;
        static void Proc(GDI_HANDLE wnd, uintptr_t user, uint32_t kind, intptr_t)
        {
            auto* a = reinterpret_cast<Actor*>(user);
            if (kind != GDI_WM_DESTROY || a->acted || wnd == a->root)
                return;
            a->acted = true;
            // Another window of the subtree goes by itself, a new one comes in, one is taken
            // out and survives.
            GdiWndDestroy(a->victim);
            a->added = GdiWndCreate(0, 0, 3, 3, nullptr, 0);
            GdiWndInsert(a->added, a->root);
            GdiWndRemove(a->stolen);
            a->destroyRoot = PanicCode([&] { GdiWndDestroy(a->root); });
            const GDI_HANDLE other = GdiWndCreate(0, 0, 3, 3, nullptr, 0);
            a->insertRoot = PanicCode([&] { GdiWndInsert(a->root, other); });
            GdiWndDestroy(other);
        }
    } actor;
    // How many windows the heap's handles allow (each takes three: its record and two regions).
    auto WindowsThatFit = [] {
        std::vector<GDI_HANDLE> windows;
        for (GDI_HANDLE w = GdiWndCreate(0, 0, 1, 1, nullptr, 0); w; w = GdiWndCreate(0, 0, 1, 1, nullptr, 0))
            windows.push_back(w);
        for (GDI_HANDLE w : windows)
            GdiWndDestroy(w);
        return windows.size();
    };
    const size_t fit = WindowsThatFit();
    actor.root = Root(200, 100);
    std::vector<GDI_HANDLE> children;
    for (int c = 0; c < 200; ++c) {
        const GDI_HANDLE child = GdiWndCreate(int16_t(c % 20 * 10), int16_t(c / 20 * 10), 12, 12, Actor::Proc,
                                              reinterpret_cast<uintptr_t>(&actor));
        GdiWndInsert(child, actor.root);
        children.push_back(child);
    }
    actor.victim = children[10];      // low in the stack: destroyed late
    actor.stolen = children[5];
    EXPECT_PANIC(0, GdiWndDestroy(actor.root));
    EXPECT_TRUE(actor.acted) << "the queue ran full and was delivered on the way";
    EXPECT_EQ(GDI_ERR_WINDOW_LOCKED, actor.destroyRoot);
    EXPECT_EQ(GDI_ERR_WINDOW_LOCKED, actor.insertRoot);
    EXPECT_TRUE(Gone(actor.added)) << "the window put in on the way went too";
    ASSERT_FALSE(Gone(actor.stolen)) << "the window taken out stays";
    EXPECT_EQ(0, GdiWndGetParent(actor.stolen));
    GdiWndSetProc(actor.stolen, nullptr, 0, nullptr, nullptr);
    GdiWndDestroy(actor.stolen);
    // Nothing is left behind: as many windows fit as before.
    EXPECT_EQ(fit, WindowsThatFit());
}
