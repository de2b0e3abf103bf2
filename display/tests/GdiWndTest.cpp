// Windows: the messages of each operation in their order, the queue, the tree, hit tests and
// the checks.
#include "GdiWndTestSupport.h"
#include <functional>

namespace {

using Msgs = std::vector<WndMsg>;

TEST_F(WndFixture, CreationCallsCreateAndShowDirectly)
{
    const GDI_HANDLE w = Window(3, 4, 20, -5);
    ASSERT_NE(0, w);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_CREATE), Msg(w, GDI_WM_SHOW)}), log_.messages);
    const GdiWndInfo i = Info(w);
    EXPECT_EQ(20, i.width);
    EXPECT_EQ(0, i.height) << "a negative size becomes 0";
    EXPECT_EQ(GDI_WND_VISIBLE, i.flags);
    EXPECT_EQ(GDI_WND_VIEW_WORDS, i.viewFormat);
    EXPECT_EQ(GDI_MEMCLASS_WINDOW, GdiMemGetClass(w));
    EXPECT_EQ(GDI_MEMCLASS_REGION, GdiMemGetClass(i.visRgn));
    EXPECT_EQ(GDI_MEMCLASS_REGION, GdiMemGetClass(i.drawRgn));
    EXPECT_EQ(GDI_WND_VIEW_RGB565, Info(GdiWndCreateRgb(0, 0, 1, 1, nullptr, 0)).viewFormat);
    EXPECT_EQ(GDI_WND_VIEW_INDEX8, Info(GdiWndCreate8(0, 0, 1, 1, nullptr, 0)).viewFormat);
}

// Creation that runs out of memory partway still tells the procedure, with handle 0, and hands
// back every part it had made, so usage afterwards equals usage before.
TEST_F(WndFixture, CreationWithoutRoomGivesWindowZeroToTheProcedure)
{
    // Fill the heap, then give back a few units at its end: room for part of a window only.
    std::vector<GDI_HANDLE> blocks;
    // The 4000-unit loop takes most of the heap in few handles; the 56-unit loop then fills what
    // remains, so the only gap left afterwards is the four small blocks freed below.
    while (GDI_HANDLE h = GdiMemAlloc(4000, GDI_MEMCLASS_LIST, 0))
        blocks.push_back(h);
    while (GDI_HANDLE h = GdiMemAlloc(56, GDI_MEMCLASS_LIST, 0))
        blocks.push_back(h);
    for (int i = 0; i < 4; ++i) {
        GdiMemFree(blocks.back());
        blocks.pop_back();
    }
    // Usage is read after the gap is made and before the failed creation, so any piece that
    // creation left allocated would show as a difference.
    uint32_t used = 0, after = 0;
    GdiMemGetUsage(&used, nullptr);
    EXPECT_EQ(0, Window(0, 0, 10, 10));
    EXPECT_EQ((Msgs{Msg(0, GDI_WM_CREATE), Msg(0, GDI_WM_SHOW)}), log_.messages);
    GdiMemGetUsage(&after, nullptr);
    EXPECT_EQ(used, after) << "what was made is freed again";
    for (GDI_HANDLE h : blocks)
        GdiMemFree(h);
    // With every block freed the same creation succeeds, so the failure above came only from lack
    // of room.
    EXPECT_NE(0, Window(0, 0, 10, 10));
}

// Inserting under a displayed parent posts INSERT and then a paint of the whole window in its own
// coordinates; the window becomes displayed and rendered.
TEST_F(WndFixture, InsertUnderDisplayedParentPostsInsertThenPaint)
{
    const GDI_HANDLE root = Root(100, 80);
    const GDI_HANDLE w = Window(10, 20, 30, 15);
    log_.Clear();
    GdiWndInsert(w, root);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_INSERT), Paint(w, 0, 0, 30, 15)}), log_.messages);
    EXPECT_EQ(GDI_WND_VISIBLE | GDI_WND_DISPLAYED | GDI_WND_RENDERED, GdiWndGetFlags(w));
    EXPECT_EQ(root, GdiWndGetParent(w));
    // With a single child, the root's top and bottom child are the same window.
    EXPECT_EQ(w, GdiWndGetTopChild(root));
    EXPECT_EQ(w, GdiWndGetBottomChild(root));
    const GdiWndInfo i = Info(w);
    // The root holds the view, so the child draws into it at its own position: layer (10, 20).
    EXPECT_EQ(Info(root).view, i.target);
    EXPECT_EQ(10, i.layerX);
    EXPECT_EQ(20, i.layerY);
}

// The parent here has neither a view nor a parent, so nothing is displayed: the insert sends only
// INSERT and no paint, and the child keeps only GDI_WND_VISIBLE.
TEST_F(WndFixture, InsertUnderUndisplayedParentOnlyLinks)
{
    const GDI_HANDLE parent = Window(0, 0, 50, 50);
    const GDI_HANDLE w = Window(1, 1, 5, 5);
    log_.Clear();
    GdiWndInsert(w, parent);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_INSERT)}), log_.messages);
    EXPECT_EQ(GDI_WND_VISIBLE, GdiWndGetFlags(w));
}

// The move parameter packs the old position as x * 65536 + y with y signed: from (2, -1) it is
// 131072 - 1 = 131071, and from (-7, -8) it is -458760.
TEST_F(WndFixture, MoveParameterHoldsTheOldPosition)
{
    struct Case {
        int16_t fromX, fromY, toX, toY;
        // Signed 64 bits, so the negative packed values of the third case fit.
        int64_t param;
    } cases[] = {
        {10, 10, -3, 4, 10 * 65536 + 10},
        {2, -1, 0, 0, 2 * 65536 - 1},
        {-7, -8, 1, 1, -7 * 65536 - 8},
    };
    for (const Case& c : cases) {
        const GDI_HANDLE w = Window(c.fromX, c.fromY, 4, 4);
        log_.Clear();
        GdiWndMove(w, c.toX, c.toY);
        EXPECT_EQ((Msgs{Msg(w, GDI_WM_MOVE, c.param)}), log_.messages) << c.fromX << "," << c.fromY;
        log_.Clear();
        // Moving to where the window already is changes nothing and sends nothing.
        GdiWndMove(w, c.toX, c.toY);
        EXPECT_TRUE(log_.messages.empty()) << "no move, no message";
        GdiWndDestroy(w);
    }
    const GDI_HANDLE w = Window(0, 0, 12, 7);
    log_.Clear();
    // Resize packs the old size the same way, 12 * 65536 + 7 = 786439, and clamps the negative
    // height to 0.
    GdiWndResize(w, 3, -2);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_RESIZE, 12 * 65536 + 7)}), log_.messages);
    int16_t width = -1, height = -1;
    GdiWndGetSize(w, &width, &height);
    EXPECT_EQ(3, width);
    EXPECT_EQ(0, height);
}

// Three children of a root, C on top of B on top of A; each case moves one of them.
TEST_F(WndFixture, SetOrderKindsPlaceTheWindow)
{
    // Each case gives the window by letter, the order kind, the reference window by letter (0 for
    // kinds that take none), the order from top to bottom afterwards, and whether the order
    // changes.
    struct Case {
        const char* name;
        char window;
        uint16_t kind;
        char other;
        const char* order;   // top to bottom afterwards
        bool moved;
    } cases[] = {
        {"top of top", 'C', GDI_WND_TOP, 0, "CBA", false},
        {"bottom to top", 'A', GDI_WND_TOP, 0, "ACB", true},
        {"top to bottom", 'C', GDI_WND_BOTTOM, 0, "BAC", true},
        {"bottom of bottom", 'A', GDI_WND_BOTTOM, 0, "CBA", false},
        {"up of top", 'C', GDI_WND_UP, 0, "CBA", false},
        {"up of middle", 'B', GDI_WND_UP, 0, "BCA", true},
        {"down of bottom", 'A', GDI_WND_DOWN, 0, "CBA", false},
        {"down of top", 'C', GDI_WND_DOWN, 0, "BCA", true},
        {"down of middle", 'B', GDI_WND_DOWN, 0, "CAB", true},
        {"above itself", 'B', GDI_WND_ABOVE, 'B', "CBA", false},
        {"above its lower", 'B', GDI_WND_ABOVE, 'A', "CBA", false},
        {"above the top", 'A', GDI_WND_ABOVE, 'C', "ACB", true},
        {"below the bottom", 'C', GDI_WND_BELOW, 'A', "BAC", true},
        {"below itself", 'B', GDI_WND_BELOW, 'B', "CBA", false},
        {"below its upper", 'B', GDI_WND_BELOW, 'C', "CBA", false},
        {"below the middle", 'C', GDI_WND_BELOW, 'B', "BCA", true},
    };
    // A fresh root per case keeps the cases apart; children made later go on top, so creating A,
    // B, C gives CBA. Worked: "down of middle" swaps B with its lower sibling A, giving CAB;
    // "below the middle" puts C under B, giving BCA.
    for (const Case& c : cases) {
        const GDI_HANDLE root = Root(60, 60);
        GDI_HANDLE w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = Child(root, int16_t(10 * i), 0, 20, 20);
        // Character 0 maps to handle 0, the reference passed for kinds without one.
        auto Of = [&](char n) { return n ? w[n - 'A'] : GDI_HANDLE(0); };
        log_.Clear();
        GdiWndSetOrder(Of(c.window), c.kind, Of(c.other));
        std::string order;
        for (GDI_HANDLE h = GdiWndGetTopChild(root); h; h = GdiWndGetLowerSibling(h))
            order += char('A' + (h == w[0] ? 0 : h == w[1] ? 1 : 2));
        EXPECT_EQ(c.order, order) << c.name;
        std::string up;
        // Walking up from the bottom and prepending checks that the upward links give the same
        // order as the downward walk.
        for (GDI_HANDLE h = GdiWndGetBottomChild(root); h; h = GdiWndGetUpperSibling(h))
            up.insert(up.begin(), char('A' + (h == w[0] ? 0 : h == w[1] ? 1 : 2)));
        EXPECT_EQ(c.order, up) << c.name << ": upward links";
        // A change of order shows as ORDER for the moved window first; a case without a change
        // must send no message at all.
        const bool ordered = !log_.messages.empty() && log_.messages[0] == Msg(Of(c.window), GDI_WM_ORDER);
        EXPECT_EQ(c.moved, ordered) << c.name;
        if (!c.moved) {
            EXPECT_TRUE(log_.messages.empty()) << c.name;
        }
        // Destroying the root takes its three children with it.
        GdiWndDestroy(root);
    }
}

// Raising A sends ORDER, then paints over A's rectangle: the root's part, all of A, and B's
// overlap. A covers 0..20 and B starts at (10, 10), so B's part is (0, 0, 10, 10) in B's
// coordinates.
TEST_F(WndFixture, ReorderRepaintsTheWindowsRectangleFromTheTop)
{
    const GDI_HANDLE root = Root(60, 60);
    const GDI_HANDLE a = Child(root, 0, 0, 20, 20);
    const GDI_HANDLE b = Child(root, 10, 10, 20, 20);
    log_.Clear();
    GdiWndSetOrder(a, GDI_WND_TOP, 0);
    EXPECT_EQ((Msgs{Msg(a, GDI_WM_ORDER), Paint(root, 0, 0, 20, 20), Paint(a, 0, 0, 20, 20), Paint(b, 0, 0, 10, 10)}),
              log_.messages);
}

// Destroy handles the children first, the topmost first: each gets REMOVE with its parent's
// handle, then HIDE and DESTROY; the destroyed window, having no parent, then gets only HIDE and
// DESTROY.
TEST_F(WndFixture, DestroyDeliversChildrenFirst)
{
    const GDI_HANDLE w = Window(0, 0, 50, 50);
    const GDI_HANDLE first = Child(w, 0, 0, 10, 10);
    const GDI_HANDLE top = Child(w, 5, 5, 10, 10);
    log_.Clear();
    GdiWndDestroy(w);
    // `top` was made last and so lies above `first`, which is why its messages come first.
    EXPECT_EQ((Msgs{Msg(top, GDI_WM_REMOVE, w), Msg(top, GDI_WM_HIDE), Msg(top, GDI_WM_DESTROY),
                    Msg(first, GDI_WM_REMOVE, w), Msg(first, GDI_WM_HIDE), Msg(first, GDI_WM_DESTROY),
                    Msg(w, GDI_WM_HIDE), Msg(w, GDI_WM_DESTROY)}),
              log_.messages);
    // After the destroy both handles are invalid, so any query on them panics.
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiWndGetFlags(w));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiWndGetFlags(top));
}

// A deeper tree: each window follows its lower sibling's deepest top child, or its parent.
TEST_F(WndFixture, DestroyWalksTheDeepestTopChildFirst)
{
    const GDI_HANDLE root = Root(100, 100);
    const GDI_HANDLE w = Child(root, 0, 0, 80, 80);
    const GDI_HANDLE a = Child(w, 0, 0, 40, 40);
    const GDI_HANDLE a1 = Child(a, 0, 0, 10, 10);
    const GDI_HANDLE b = Child(w, 40, 0, 40, 40);
    const GDI_HANDLE b1 = Child(b, 0, 0, 10, 10);
    const GDI_HANDLE b2 = Child(b, 10, 0, 10, 10);
    // b1 is hidden beforehand, so its messages below have no HIDE.
    GdiWndHide(b1);
    log_.Clear();
    GdiWndDestroy(w);
    // Paints are left out to compare the removal order alone: w leaves the root first, then b's
    // subtree with b2 ahead of b1, and b before a.
    const Msgs got = log_.Without({GDI_WM_PAINT});
    const Msgs want = {
        Msg(w, GDI_WM_REMOVE, root),
        Msg(b2, GDI_WM_REMOVE, b), Msg(b2, GDI_WM_HIDE), Msg(b2, GDI_WM_DESTROY),
        Msg(b1, GDI_WM_REMOVE, b), Msg(b1, GDI_WM_DESTROY),
        Msg(b, GDI_WM_REMOVE, w), Msg(b, GDI_WM_HIDE), Msg(b, GDI_WM_DESTROY),
        Msg(a1, GDI_WM_REMOVE, a), Msg(a1, GDI_WM_HIDE), Msg(a1, GDI_WM_DESTROY),
        Msg(a, GDI_WM_REMOVE, w), Msg(a, GDI_WM_HIDE), Msg(a, GDI_WM_DESTROY),
        Msg(w, GDI_WM_HIDE), Msg(w, GDI_WM_DESTROY),
    };
    EXPECT_EQ(want, got);
    // With those message kinds left out, only the root's repaint of w's former rectangle remains.
    EXPECT_EQ((Msgs{Paint(root, 0, 0, 80, 80)}), log_.Without({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}))
        << "the parent repaints the window's rectangle";
    // The root ends with no child.
    EXPECT_EQ(0, GdiWndGetTopChild(root));
}

// One operation that queues one message more than the queue holds at first.
TEST_F(WndFixture, SixtyFiveMessagesOfOneOperationArriveInOrder)
{
    // 21 children at three messages each, plus HIDE and DESTROY of w: 21 * 3 + 2 = 65.
    const GDI_HANDLE w = Window(0, 0, 100, 100);
    std::vector<GDI_HANDLE> children;
    for (int i = 0; i < 21; ++i)
        children.push_back(Child(w, int16_t(i), 0, 10, 10));
    log_.Clear();
    GdiWndDestroy(w);
    ASSERT_EQ(65u, log_.messages.size());
    size_t at = 0;
    // The last child made is on top, so the walk goes in reverse creation order.
    for (auto c = children.rbegin(); c != children.rend(); ++c) {
        EXPECT_EQ(Msg(*c, GDI_WM_REMOVE, w), log_.messages[at++]);
        EXPECT_EQ(Msg(*c, GDI_WM_HIDE), log_.messages[at++]);
        EXPECT_EQ(Msg(*c, GDI_WM_DESTROY), log_.messages[at++]);
    }
    EXPECT_EQ(Msg(w, GDI_WM_HIDE), log_.messages[at++]);
    EXPECT_EQ(Msg(w, GDI_WM_DESTROY), log_.messages[at++]);
    // Nothing stays queued once the operation returns.
    EXPECT_EQ(0u, GdiWndPending());
}

// A procedure that runs window operations: their messages join the queue behind the ones still
// waiting, and the nested delivery hands out all of them before the outer operation returns.
struct Nested {
    // Each message is forwarded to the shared log before any nested operation starts.
    WndLog* log;
    GDI_HANDLE target;
    // Counts HIDE deliveries; in the test below there are two.
    int hides = 0;
    static void Proc(GDI_HANDLE wnd, uintptr_t user, uint32_t kind, intptr_t param)
    {
        auto* n = reinterpret_cast<Nested*>(user);
        WndLog::Proc(wnd, reinterpret_cast<uintptr_t>(n->log), kind, param);
        // The first HIDE moves `other` to (1, 0) and the second to (2, 0); the old positions give
        // parameters 0 and 1 * 65536, and both messages come after w's DESTROY because they join
        // the queue behind it.
        if (kind == GDI_WM_HIDE && n->hides++ < 3)
            GdiWndMove(n->target, int16_t(n->hides), 0);
    }
};

TEST_F(WndFixture, MessagesPostedByProceduresArriveInTheSameOperation)
{
    const GDI_HANDLE other = Window(0, 0, 5, 5);
    Nested n{&log_, other};
    // The window and its child both carry this procedure, with the same Nested as user data.
    const GDI_HANDLE w = GdiWndCreate(0, 0, 10, 10, Nested::Proc, reinterpret_cast<uintptr_t>(&n));
    const GDI_HANDLE c = GdiWndCreate(0, 0, 5, 5, Nested::Proc, reinterpret_cast<uintptr_t>(&n));
    GdiWndInsert(c, w);
    log_.Clear();
    GdiWndDestroy(w);
    EXPECT_EQ((Msgs{Msg(c, GDI_WM_REMOVE, w), Msg(c, GDI_WM_HIDE), Msg(c, GDI_WM_DESTROY), Msg(w, GDI_WM_HIDE),
                    Msg(w, GDI_WM_DESTROY), Msg(other, GDI_WM_MOVE, 0), Msg(other, GDI_WM_MOVE, 1 * 65536)}),
              log_.messages);
    EXPECT_EQ(0u, GdiWndPending());
}

// A procedure that destroys a second tree while the first one's messages wait: the queue moves
// the waiting messages down into the room of the delivered one before it grows, in order.
struct Chain {
    WndLog* log;
    GDI_HANDLE second;
    static void Proc(GDI_HANDLE wnd, uintptr_t user, uint32_t kind, intptr_t param)
    {
        auto* c = reinterpret_cast<Chain*>(user);
        WndLog::Proc(wnd, reinterpret_cast<uintptr_t>(c->log), kind, param);
        // `second` is cleared before the call, so only the first delivery starts the nested
        // destroy and a delivery during it cannot start it again.
        if (c->second) {
            const GDI_HANDLE s = c->second;
            c->second = 0;
            GdiWndDestroy(s);
        }
    }
};

TEST_F(WndFixture, WaitingMessagesMoveDownBeforeTheQueueGrows)
{
    // `second` stays 0 while the trees are built, so any message reaching this procedure before
    // then starts nothing.
    Chain chain{&log_, 0};
    const GDI_HANDLE first = GdiWndCreate(0, 0, 10, 10, Chain::Proc, reinterpret_cast<uintptr_t>(&chain));
    const GDI_HANDLE second = Window(0, 0, 10, 10);
    std::vector<GDI_HANDLE> a, b;
    for (int i = 0; i < 13; ++i) {
        a.push_back(Child(first, 0, 0, 5, 5));
        b.push_back(Child(second, 0, 0, 5, 5));
    }
    log_.Clear();
    chain.second = second;
    GdiWndDestroy(first);
    // Per tree: 13 children at three messages each, plus HIDE and DESTROY of its top, 13 * 3 + 2 =
    // 41.
    ASSERT_EQ(82u, log_.messages.size()) << "41 messages of each tree";
    // The first tree's messages in their order, then the second tree's.
    size_t at = 0;
    // The nested destroy starts while the first tree's last messages still wait, yet all 41 of
    // them arrive before any of the second tree's.
    for (auto* tree : {&a, &b}) {
        const GDI_HANDLE top = tree == &a ? first : second;
        for (auto c = tree->rbegin(); c != tree->rend(); ++c) {
            EXPECT_EQ(Msg(*c, GDI_WM_REMOVE, top), log_.messages[at++]);
            EXPECT_EQ(Msg(*c, GDI_WM_HIDE), log_.messages[at++]);
            EXPECT_EQ(Msg(*c, GDI_WM_DESTROY), log_.messages[at++]);
        }
        EXPECT_EQ(Msg(top, GDI_WM_HIDE), log_.messages[at++]);
        EXPECT_EQ(Msg(top, GDI_WM_DESTROY), log_.messages[at++]);
    }
    EXPECT_EQ(0u, GdiWndPending());
}

// Many nested operations: the queue reuses the room of delivered messages and grows when the
// pending ones fill it.
TEST_F(WndFixture, QueueGrowsWhenPendingMessagesFillIt)
{
    // 150 children each as large as p, so each gets a paint when p becomes displayed.
    const GDI_HANDLE root = Root(200, 200);
    const GDI_HANDLE p = Window(0, 0, 200, 200);
    std::vector<GDI_HANDLE> children;
    for (int i = 0; i < 150; ++i)
        children.push_back(Child(p, 0, 0, 200, 200));
    log_.Clear();
    GdiWndInsert(p, root);
    // 152 = INSERT + paint of p + 150 child paints.
    ASSERT_EQ(152u, log_.messages.size()) << "insert, paint of the window and of each child";
    EXPECT_EQ(Msg(p, GDI_WM_INSERT), log_.messages[0]);
    EXPECT_EQ(Paint(p, 0, 0, 200, 200), log_.messages[1]);
    // Children are painted top first, that is in reverse creation order.
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(Paint(children[children.size() - 1 - i], 0, 0, 200, 200), log_.messages[2 + i]);
}

// Hiding w repaints what it covered: the root over (10, 10, 30, 30), and `below`, which w overlaps
// in 10..30 on both axes, over (10, 10, 20, 20) in its own coordinates; `above` and `apart` get
// nothing.
TEST_F(WndFixture, HideRepaintsTheParentAndTheSiblingsBelowOnly)
{
    const GDI_HANDLE root = Root(100, 100);
    const GDI_HANDLE below = Child(root, 0, 0, 30, 30);
    const GDI_HANDLE w = Child(root, 10, 10, 30, 30);
    const GDI_HANDLE above = Child(root, 20, 20, 30, 30);
    const GDI_HANDLE apart = Child(root, 60, 60, 10, 10);
    (void)apart;
    log_.Clear();
    GdiWndHide(w);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_HIDE), Paint(root, 10, 10, 30, 30), Paint(below, 10, 10, 20, 20)}), log_.messages);
    // The window above keeps its flags; hiding w only uncovers what lies below it.
    EXPECT_EQ(GDI_WND_RENDERED | GDI_WND_DISPLAYED, GdiWndGetFlags(above) & (GDI_WND_RENDERED | GDI_WND_DISPLAYED));
    // A hidden window loses all three flags.
    EXPECT_EQ(0, GdiWndGetFlags(w));
    log_.Clear();
    // Hiding it again sends nothing; showing it sends SHOW and a paint of its whole rectangle.
    GdiWndHide(w);
    EXPECT_TRUE(log_.messages.empty());
    GdiWndShow(w);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_SHOW), Paint(w, 0, 0, 30, 30)}), log_.messages);
}

// Hiding p clears p's flags and takes DISPLAYED and RENDERED from its subtree, while c keeps
// GDI_WND_VISIBLE; showing p displays c again, but g, hidden on its own, gets no paint and stays
// without flags.
TEST_F(WndFixture, HidingAParentUndisplaysItsSubtree)
{
    const GDI_HANDLE root = Root(100, 100);
    const GDI_HANDLE p = Child(root, 0, 0, 50, 50);
    const GDI_HANDLE c = Child(p, 0, 0, 10, 10);
    const GDI_HANDLE g = Child(c, 0, 0, 5, 5);
    GdiWndHide(g);
    GdiWndHide(p);
    EXPECT_EQ(0, GdiWndGetFlags(p));
    EXPECT_EQ(GDI_WND_VISIBLE, GdiWndGetFlags(c));
    EXPECT_EQ(0, GdiWndGetFlags(g));
    log_.Clear();
    GdiWndShow(p);
    EXPECT_EQ((Msgs{Msg(p, GDI_WM_SHOW), Paint(p, 0, 0, 50, 50), Paint(c, 0, 0, 10, 10)}), log_.messages);
    EXPECT_EQ(GDI_WND_VISIBLE | GDI_WND_DISPLAYED | GDI_WND_RENDERED, GdiWndGetFlags(c));
    EXPECT_EQ(0, GdiWndGetFlags(g)) << "a hidden grandchild stays undisplayed";
}

// From (10, 10) to (20, 15) at 20x20, the old rectangle 10..30 by 10..30 and the new one 20..40 by
// 15..35 join into (10, 10, 30, 25); the root and `below`, both at the origin, repaint that union,
// and w repaints itself whole.
TEST_F(WndFixture, MoveRepaintsTheUnionFromTheMovedWindow)
{
    const GDI_HANDLE root = Root(100, 100);
    const GDI_HANDLE below = Child(root, 0, 0, 100, 100);
    const GDI_HANDLE w = Child(root, 10, 10, 20, 20);
    log_.Clear();
    GdiWndMove(w, 20, 15);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_MOVE, 10 * 65536 + 10), Paint(root, 10, 10, 30, 25), Paint(w, 0, 0, 20, 20),
                    Paint(below, 10, 10, 30, 25)}),
              log_.messages);
    // The layer position follows the move.
    const GdiWndInfo i = Info(w);
    EXPECT_EQ(20, i.layerX);
    EXPECT_EQ(15, i.layerY);
}

// Invalidation is clipped to the window: (-5, 15, 10, 100) keeps x 0..5 and y 15..20, giving (0,
// 15, 5, 5). A rectangle starting at x = 20 lies past the right edge, a zero width is empty, a
// window whose width was clamped to 0 has nothing to paint, and a window that is not displayed
// gets no paint.
TEST_F(WndFixture, InvalidateClipsToTheWindow)
{
    const GDI_HANDLE root = Root(100, 100);
    const GDI_HANDLE w = Child(root, 10, 10, 20, 20);
    const GDI_HANDLE zero = Child(root, 0, 0, -5, 5);
    const GDI_HANDLE loose = Window(0, 0, 20, 20);
    struct Case {
        GDI_HANDLE wnd;
        bool whole;
        GdiRect rect;
        Msgs want;
    } cases[] = {
        {w, true, {}, {Paint(w, 0, 0, 20, 20)}},
        {w, false, {5, 5, 4, 3}, {Paint(w, 5, 5, 4, 3)}},
        {w, false, {-5, 15, 10, 100}, {Paint(w, 0, 15, 5, 5)}},
        {w, false, {20, 0, 5, 5}, {}},
        {w, false, {3, 3, 0, 4}, {}},
        {zero, true, {}, {}},
        {loose, true, {}, {}},
    };
    for (const Case& c : cases) {
        log_.Clear();
        GdiWndInvalidate(c.wnd, c.whole ? nullptr : &c.rect);
        EXPECT_EQ(c.want, log_.messages) << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
    }
}

// Points are in the given window's coordinates, right and bottom edges excluded, so (100, 0) and
// (0, 80) find nothing. Hidden b is still found: (45, 45) lies in both a and b, and b, made later,
// is above.
TEST_F(WndFixture, FromPointFindsTheDeepestWindowWhateverItsVisibility)
{
    const GDI_HANDLE root = Window(0, 0, 100, 80);
    const GDI_HANDLE a = Child(root, 10, 10, 50, 50);
    const GDI_HANDLE a1 = Child(a, 5, 5, 10, 10);
    const GDI_HANDLE b = Child(root, 40, 40, 30, 30);
    GdiWndHide(b);
    struct Case {
        int16_t x, y;
        GDI_HANDLE want;
    } cases[] = {
        {0, 0, root}, {99, 79, root}, {100, 0, 0}, {0, 80, 0}, {-1, 5, 0},
        {10, 10, a},  {15, 15, a1},   {24, 24, a1}, {25, 25, a}, {45, 45, b}, {69, 69, b}, {70, 70, root},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, GdiWndFromPoint(root, c.x, c.y)) << c.x << "," << c.y;
    // From a, (5, 5) is a1's corner in a's coordinates; a1 is 10 wide, so x = 10 in its own space
    // is outside it.
    EXPECT_EQ(a1, GdiWndFromPoint(a, 5, 5));
    EXPECT_EQ(0, GdiWndFromPoint(a1, 10, 0));
}

TEST_F(WndFixture, OffsetAddsThePositionsUpToTheAncestor)
{
    const GDI_HANDLE root = Window(1, 2, 100, 80);
    const GDI_HANDLE a = Child(root, 10, 20, 50, 50);
    const GDI_HANDLE b = Child(a, 3, 4, 10, 10);
    int16_t x = 100, y = 200;
    // With ancestor 0 every position is summed, the root's own (1, 2) included, and added to the
    // values passed in: 100 + 1 + 10 + 3 = 114, 200 + 2 + 20 + 4 = 226.
    GdiWndGetOffset(b, 0, &x, &y);
    EXPECT_EQ(114, x);
    EXPECT_EQ(226, y);
    x = y = 0;
    // Up to root, the root's own position is left out: 10 + 3 = 13, 20 + 4 = 24.
    GdiWndGetOffset(b, root, &x, &y);
    EXPECT_EQ(13, x);
    EXPECT_EQ(24, y);
    x = y = 0;
    GdiWndGetOffset(b, b, &x, &y);
    EXPECT_EQ(0, x);
    const GDI_HANDLE stranger = Window(0, 0, 1, 1);
    // Asking for the offset to a window that is not an ancestor panics.
    EXPECT_PANIC(GDI_ERR_WINDOW_NOT_INSERTED, GdiWndGetOffset(b, stranger, &x, &y));
    int16_t px = 0, py = 0;
    // Either output of GdiWndGetPos may be null.
    GdiWndGetPos(b, &px, nullptr);
    GdiWndGetPos(b, nullptr, &py);
    EXPECT_EQ(3, px);
    EXPECT_EQ(4, py);
}

// GdiWndSetProc hands back the old procedure and user data through its out pointers, which may be
// null, and later messages go to the new pair.
TEST_F(WndFixture, SetProcReplacesProcedureAndUserData)
{
    WndLog other;
    const GDI_HANDLE w = Window(0, 0, 5, 5);
    GdiWndProc oldProc = nullptr;
    uintptr_t oldUser = 0;
    GdiWndSetProc(w, WndLog::Proc, reinterpret_cast<uintptr_t>(&other), &oldProc, &oldUser);
    EXPECT_EQ(&WndLog::Proc, oldProc);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&log_), oldUser);
    GdiWndHide(w);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_HIDE)}), other.messages);
    // A null procedure stops delivery.
    GdiWndSetProc(w, nullptr, 0, nullptr, nullptr);
    GdiWndShow(w);
    EXPECT_EQ(1u, other.messages.size()) << "no procedure, no delivery";
}

// The first attach sends ATTACH and paints the window and its child; the view has the window's
// size. The window gets RENDERED but not DISPLAYED, having no parent, while its child becomes
// displayed and draws into the view.
TEST_F(WndFixture, ViewAttachmentsAreCounted)
{
    const GDI_HANDLE w = Window(0, 0, 30, 20);
    const GDI_HANDLE c = Child(w, 2, 3, 5, 5);
    log_.Clear();
    const GDI_HANDLE view = GdiWndAttachView(w);
    ASSERT_NE(0, view);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_ATTACH), Paint(w, 0, 0, 30, 20), Paint(c, 0, 0, 5, 5)}), log_.messages);
    GdiBitmapInfo bi;
    GdiBmpGetInfo(view, &bi);
    EXPECT_EQ(30, bi.width);
    EXPECT_EQ(20, bi.height);
    EXPECT_EQ(GDI_BMP_FORMAT_WORDS, bi.format);
    EXPECT_EQ(GDI_WND_VISIBLE | GDI_WND_RENDERED, GdiWndGetFlags(w));
    EXPECT_EQ(GDI_WND_VISIBLE | GDI_WND_DISPLAYED | GDI_WND_RENDERED, GdiWndGetFlags(c));
    EXPECT_EQ(view, Info(c).target);
    log_.Clear();
    // A second attach returns the same view, sends nothing and only raises the count.
    EXPECT_EQ(view, GdiWndAttachView(w));
    EXPECT_TRUE(log_.messages.empty());
    EXPECT_EQ(2, Info(w).viewCount);
    // Only the detachment that brings the count to 0 sends DETACH and frees the view; afterwards
    // both windows keep only GDI_WND_VISIBLE.
    GdiWndDetachView(w);
    EXPECT_TRUE(log_.messages.empty());
    GdiWndDetachView(w);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_DETACH)}), log_.messages);
    EXPECT_EQ(0, Info(w).view);
    EXPECT_EQ(GDI_WND_VISIBLE, GdiWndGetFlags(w));
    EXPECT_EQ(GDI_WND_VISIBLE, GdiWndGetFlags(c));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiBmpGetInfo(view, &bi)) << "the last detachment frees the view";
    EXPECT_PANIC(GDI_ERR_NO_VIEW_ATTACHED, GdiWndDetachView(w));
    // The view's bitmap format follows the window's view format.
    EXPECT_EQ(GDI_BMP_FORMAT_RGB565, [&] {
        GdiBitmapInfo i;
        GdiBmpGetInfo(GdiWndAttachView(GdiWndCreateRgb(0, 0, 4, 4, nullptr, 0)), &i);
        return i.format;
    }());
    EXPECT_EQ(GDI_BMP_FORMAT_INDEX8, [&] {
        GdiBitmapInfo i;
        GdiBmpGetInfo(GdiWndAttachView(GdiWndCreate8(0, 0, 4, 4, nullptr, 0)), &i);
        return i.format;
    }());
}

// Resizing a window with a view replaces the view with one of the new size and repaints the window
// whole after RESIZE.
TEST_F(WndFixture, ResizeOfAWindowWithAViewMakesANewView)
{
    const GDI_HANDLE w = Window(0, 0, 30, 20);
    const GDI_HANDLE view = GdiWndAttachView(w);
    const GDI_HANDLE keep = GdiBmpCreate(1, 1, 16);   // takes a handle so the new view gets another
    log_.Clear();
    GdiWndResize(w, 40, 10);
    EXPECT_EQ((Msgs{Msg(w, GDI_WM_RESIZE, 30 * 65536 + 20), Paint(w, 0, 0, 40, 10)}), log_.messages);
    const GDI_HANDLE now = Info(w).view;
    EXPECT_NE(0, now);
    GdiBitmapInfo bi;
    GdiBmpGetInfo(now, &bi);
    EXPECT_EQ(40, bi.width);
    EXPECT_EQ(10, bi.height);
    // The old handle can be checked for release only when the new view did not reuse it.
    if (now != view) {
        EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiBmpGetInfo(view, &bi)) << "the old view is released";
    }
    GdiResRelease(keep);
}

// PanicCode runs a call and gives the code of the panic it raised.
TEST_F(WndFixture, ChecksPanic)
{
    const GDI_HANDLE root = Window(0, 0, 50, 50);
    const GDI_HANDLE a = Child(root, 0, 0, 10, 10);
    const GDI_HANDLE b = Child(root, 0, 0, 10, 10);
    const GDI_HANDLE loose = Window(0, 0, 10, 10);
    const GDI_HANDLE bmp = GdiBmpCreate(2, 2, 16);
    GdiWndInfo info;
    struct Case {
        const char* name;
        uint16_t code;
        std::function<void()> call;
    } cases[] = {
        {"handle 0", GDI_ERR_INVALID_HANDLE, [&] { GdiWndShow(0); }},
        {"not a window", GDI_ERR_INVALID_HANDLE, [&] { GdiWndHide(bmp); }},
        {"insert twice", GDI_ERR_WINDOW_ALREADY_INSERTED, [&] { GdiWndInsert(a, loose); }},
        {"insert into itself", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiWndInsert(loose, loose); }},
        {"insert into own descendant", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiWndInsert(root, a); }},
        {"remove without parent", GDI_ERR_WINDOW_NOT_INSERTED, [&] { GdiWndRemove(loose); }},
        {"order without parent", GDI_ERR_WINDOW_NOT_INSERTED, [&] { GdiWndSetOrder(loose, GDI_WND_TOP, 0); }},
        {"order above none", GDI_ERR_INVALID_HANDLE, [&] { GdiWndSetOrder(a, GDI_WND_ABOVE, 0); }},
        {"order below a stranger", GDI_ERR_WINDOW_NOT_INSERTED, [&] { GdiWndSetOrder(a, GDI_WND_BELOW, loose); }},
        {"order kind 6", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiWndSetOrder(a, 6, 0); }},
        {"detach without view", GDI_ERR_NO_VIEW_ATTACHED, [&] { GdiWndDetachView(b); }},
        {"info into null", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiWndGetInfo(a, nullptr); }},
        {"offset into null", GDI_ERR_ILLEGAL_ARGUMENTS, [&] { GdiWndGetOffset(a, 0, nullptr, nullptr); }},
        {"unlock unlocked", GDI_ERR_NOT_LOCKED, [&] { GdiWndUnlockChain(a, nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, PanicCode(c.call)) << c.name;
    GdiWndGetInfo(a, &info);
    EXPECT_EQ(root, info.parent) << "nothing changed";

    // Locking a's chain counts one lock on root.
    GdiWndLockChain(a);
    EXPECT_EQ(1, Info(root).lockCount) << "the chain up to the root";
    // While the chain is locked, destroying either window, removing a or attaching a view to a
    // panics.
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { GdiWndDestroy(a); }, [&] { GdiWndDestroy(root); }, [&] { GdiWndRemove(a); },
             [&] { GdiWndAttachView(a); }})
        EXPECT_EQ(GDI_ERR_WINDOW_LOCKED, PanicCode(call));
    EXPECT_EQ(root, GdiWndGetParent(a)) << "a locked subtree is left whole";
    GdiWndUnlockChain(a, nullptr);
    EXPECT_EQ(0, Info(root).lockCount);
    GdiResRelease(bmp);

    // After GdiWndDone every window call panics until GdiWndInit runs again; a second init panics.
    GdiWndDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiWndCreate(0, 0, 1, 1, nullptr, 0));
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiWndGetFlags(a));
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiWndDispatch());
    GdiWndInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiWndInit());
}

TEST_F(WndFixture, LockedAncestorCannotBeDetached)
{
    const GDI_HANDLE root = Root(50, 50);
    const GDI_HANDLE a = Child(root, 0, 0, 10, 10);
    GdiWndLockChain(a);
    EXPECT_EQ(1, Info(root).lockCount) << "up to and including the first window with a view";
    // Root's view cannot be detached while a chain through it is locked.
    EXPECT_PANIC(GDI_ERR_WINDOW_LOCKED, GdiWndDetachView(root));
    const GDI_HANDLE w = Window(0, 0, 5, 5);
    // Locking w and then inserting it under root panics; the comma expression runs both calls
    // inside the check.
    EXPECT_PANIC(GDI_ERR_WINDOW_LOCKED, (GdiWndLockChain(w), GdiWndInsert(w, root)));
    // Both chains are unlocked, w's after its insert failed.
    GdiWndUnlockChain(w, nullptr);
    GdiWndUnlockChain(a, nullptr);
}

} // namespace
