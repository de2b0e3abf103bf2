// Windows: the tree, display state, visible and drawable regions, paint posting, views and the
// locks that drawing contexts hold.
#include "gdi/GdiWnd.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiReg.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiScr.h"
#include "gdi/GdiWndIntern.h"
#include <cstring>

using namespace gdiwnd;

namespace {
bool g_wndInit = false;

// ---- linking ------------------------------------------------------------------------------

void Unlink(GDI_HANDLE h)
{
    GDI_HANDLE parent, lower, upper;
    {
        Ref w(h);
        parent = w->parent;
        lower = w->lower;
        upper = w->upper;
        w->lower = w->upper = 0;
    }
    if (upper)
        Ref(upper)->lower = lower;
    else
        Ref(parent)->topChild = lower;
    if (lower)
        Ref(lower)->upper = upper;
    else
        Ref(parent)->bottomChild = upper;
}

// Links h into parent's children directly above `below`, or at the bottom when it is 0.
void LinkAbove(GDI_HANDLE h, GDI_HANDLE parent, GDI_HANDLE below)
{
    GDI_HANDLE above;
    if (below) {
        Ref b(below);
        above = b->upper;
        b->upper = h;
    } else {
        Ref p(parent);
        above = p->bottomChild;
        p->bottomChild = h;
    }
    if (above)
        Ref(above)->lower = h;
    else
        Ref(parent)->topChild = h;
    Ref w(h);
    w->parent = parent;
    w->lower = below;
    w->upper = above;
}

// ---- display state ------------------------------------------------------------------------

// Brings the rendered flag of h in line with its displayed flag and view, and walks down while
// children change their state.
void UpdateState(GDI_HANDLE h)
{
    bool rendered;
    GDI_HANDLE child;
    {
        Ref w(h);
        rendered = (w->flags & GDI_WND_DISPLAYED) || w->view != 0;
        if (rendered == bool(w->flags & GDI_WND_RENDERED))
            return;
        w->flags = uint8_t(rendered ? w->flags | GDI_WND_RENDERED : w->flags & ~GDI_WND_RENDERED);
        child = w->topChild;
    }
    while (child) {
        bool changed = false;
        GDI_HANDLE next;
        {
            Ref c(child);
            next = c->lower;
            if (rendered && (c->flags & GDI_WND_VISIBLE) && !(c->flags & GDI_WND_DISPLAYED)) {
                c->flags |= GDI_WND_DISPLAYED;
                changed = true;
            } else if (!rendered && (c->flags & GDI_WND_DISPLAYED)) {
                c->flags = uint8_t(c->flags & ~GDI_WND_DISPLAYED);
                changed = true;
            }
        }
        if (changed)
            UpdateState(child);
        child = next;
    }
}

bool Rendered(GDI_HANDLE h) { return h && (Ref(h)->flags & GDI_WND_RENDERED); }

Box LayerBox(const GdiWndInfo& w) { return BoxOf(w.layerX, w.layerY, w.width, w.height); }
Box OwnBox(const GdiWndInfo& w) { return BoxOf(0, 0, w.width, w.height); }
Box ParentBox(const GdiWndInfo& w) { return BoxOf(w.x, w.y, w.width, w.height); }

// ---- regions ------------------------------------------------------------------------------

// Steps 2 to 4 of the recomputation for window p and an area in the coordinates of the bitmap
// that p's children draw into. With `all`, every child is renewed whatever the area: the children
// of a window without pixels see nothing, wherever they lie. A child that now draws into another
// bitmap or at another place keeps nothing of what it held: it is renewed with its whole subtree,
// also where it lies outside the area. Each child's subtree is renewed as soon as its own visible
// region is, which gives what steps 3 and 4 give one after the other.
void RecomputeIn(GDI_HANDLE p, const Box& area, bool all = false, GDI_HANDLE fresh = 0)
{
    GDI_HANDLE drawRgn, baseTarget, child;
    int32_t baseX, baseY;
    {
        Ref w(p);
        drawRgn = w->drawRgn;
        child = w->topChild;
        if (w->view) {
            const GdiRect r{0, 0, w->width, w->height};
            GdiRegSetRect(drawRgn, &r);
            baseX = baseY = 0;
            baseTarget = w->view;
        } else {
            GdiRegCopy(drawRgn, w->visRgn);
            baseX = w->layerX;
            baseY = w->layerY;
            baseTarget = w->target;
        }
    }
    for (GDI_HANDLE q = child; q;) {
        GDI_HANDLE next;
        bool descend = false, whole = false;
        {
            Ref c(q);
            next = c->lower;
            if (c->flags & GDI_WND_VISIBLE) {
                const int16_t layerX = GdiSat16(baseX + c->x), layerY = GdiSat16(baseY + c->y);
                const bool moved = c->target != baseTarget || c->layerX != layerX || c->layerY != layerY;
                c->target = baseTarget;
                c->layerX = layerX;
                c->layerY = layerY;
                const Box lb = LayerBox(*c);
                const GdiRect lr = RectOf(lb);
                // A window without pixels overlaps no area, but its visible region must still become
                // empty: it may hold what it saw at an earlier size or while it was hidden. A window
                // that has just become displayed holds regions from before.
                whole = all || moved || lb.Empty() || q == fresh;
                const bool renew = whole || Overlaps(lb, area);
                if (renew) {
                    GdiRegCopy(c->visRgn, drawRgn);
                    GdiRegIntersectRect(c->visRgn, &lr);
                }
                GdiRegSubtractRect(drawRgn, &lr);
                descend = renew && !c->view;
            }
        }
        if (descend)
            RecomputeIn(q, area, whole);
        q = next;
    }
}

// Recomputes the regions of p and its descendants for an area in p's coordinates (null: all of
// p); only while p is rendered. The area is not cut to p: a child that moved out of p still has
// its visible region renewed (to nothing), so it never draws at its old place. `fresh`, a child
// of p that has just become displayed, has its whole subtree renewed; with `whole`, every
// descendant is renewed (p's children draw into another bitmap than before).
void Recompute(GDI_HANDLE p, const Box* area, GDI_HANDLE fresh = 0, bool whole = false)
{
    Box a;
    {
        Ref w(p);
        if (!(w->flags & GDI_WND_RENDERED))
            return;
        a = area ? *area : OwnBox(*w);
        if (!w->view)
            a = Move(a, w->layerX, w->layerY);
    }
    RecomputeIn(p, a, whole, fresh);
}

// ---- copying views and posting paint ------------------------------------------------------

struct CopyJob {
    GdiGEPrimitive prim;
};

void RenderPiece(const GdiRect* rect, void* user)
{
    auto* job = static_cast<CopyJob*>(user);
    job->prim.clip = rect;
    GdiGERender(&job->prim);
}

// Copies q's view into its target for an area in the target's coordinates, one bitmap primitive
// per rectangle of q's visible region inside it.
void CopyView(GDI_HANDLE q, const Box& area)
{
    CopyJob job{};
    GDI_HANDLE visRgn;
    Box a;
    {
        Ref w(q);
        if (!w->view || !w->target)
            return;
        job.prim.kind = GDI_PRIM_BITMAP;
        job.prim.target = w->target;
        job.prim.resource = w->view;
        job.prim.colorTable = 0;
        job.prim.x = w->layerX;
        job.prim.y = w->layerY;
        job.prim.width = w->width;
        job.prim.height = w->height;
        job.prim.textLength = 0;
        job.prim.flags = 0;
        visRgn = w->visRgn;
        a = Intersect(area, LayerBox(*w));
    }
    if (a.Empty())
        return;
    const GdiRect r = RectOf(a);
    GdiRegEnumRects(visRgn, &r, RenderPiece, &job);
}

// Visits c, the siblings below it and their descendants for an area in the coordinates of their
// target bitmap: views are copied, other windows get paint.
void PaintVisit(GDI_HANDLE c, const Box& area)
{
    for (GDI_HANDLE q = c; q;) {
        GDI_HANDLE next, top = 0;
        bool hasView = false, visit = false;
        Box o;
        int32_t lx = 0, ly = 0;
        {
            Ref w(q);
            next = w->lower;
            if (w->flags & GDI_WND_DISPLAYED) {
                o = Intersect(LayerBox(*w), area);
                visit = !o.Empty();
                hasView = w->view != 0;
                top = w->topChild;
                lx = w->layerX;
                ly = w->layerY;
            }
        }
        if (visit) {
            if (hasView) {
                CopyView(q, o);
            } else {
                PostPaint(q, RectOf(Move(o, -lx, -ly)));
                PaintVisit(top, o);
            }
        }
        q = next;
    }
}

// Posts paint to p for an area in p's coordinates (null: all of p) and then visits `first` and
// the siblings below it; only while p is rendered.
void PaintPost(GDI_HANDLE p, const Box* area, GDI_HANDLE first)
{
    Box a;
    {
        Ref w(p);
        if (!(w->flags & GDI_WND_RENDERED))
            return;
        a = OwnBox(*w);
        if (area)
            a = Intersect(a, *area);
        if (a.Empty())
            return;
        PostPaint(p, RectOf(a));
        if (!w->view)
            a = Move(a, w->layerX, w->layerY);
    }
    PaintVisit(first, a);
}

// What a window gets once it is displayed: its view copied into the target, or paint.
void Present(GDI_HANDLE h)
{
    bool hasView;
    Box lb;
    GDI_HANDLE top;
    {
        Ref w(h);
        hasView = w->view != 0;
        lb = LayerBox(*w);
        top = w->topChild;
    }
    if (hasView)
        CopyView(h, lb);
    else
        PaintPost(h, nullptr, top);
}

void UpdateScreenFor(GDI_HANDLE h)
{
    if ((Ref(h)->flags & GDI_WND_LAYER) && GdiScrIsRunning())
        GdiScrUpdate();
}

// ---- creation and destruction -------------------------------------------------------------

GDI_HANDLE Create(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user,
                  uint8_t format)
{
    GDI_CHECK(g_wndInit, GDI_ERR_NOT_INITIALIZED);
    GDI_HANDLE h = GdiMemAlloc(kGdiWndRecord, GDI_MEMCLASS_WINDOW, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    GDI_HANDLE vis = h ? GdiRegCreate(kGdiWndRegionCapacity, kGdiWndRegionGrowth) : 0;
    GDI_HANDLE draw = vis ? GdiRegCreate(kGdiWndRegionCapacity, kGdiWndRegionGrowth) : 0;
    if (!draw) {
        if (vis)
            GdiRegFree(vis);
        if (h)
            GdiMemFree(h);
        h = 0;
    } else {
        GdiMemLockGuard lock(h);
        std::memset(lock.data(), 0, kGdiWndRecord);
        GdiWndInfo* w = new (lock.data()) GdiWndInfo{};
        w->x = x;
        w->y = y;
        w->width = width < 0 ? 0 : width;
        w->height = height < 0 ? 0 : height;
        w->flags = GDI_WND_VISIBLE;
        w->viewFormat = format;
        w->visRgn = vis;
        w->drawRgn = draw;
        w->proc = proc;
        w->user = user;
    }
    if (proc) {
        proc(h, user, GDI_WM_CREATE, 0);
        proc(h, user, GDI_WM_SHOW, 0);
    }
    return h;
}

// Takes a window out of its parent: message 4, then the parent's regions and paint.
void RemoveFromParent(GDI_HANDLE h)
{
    GDI_HANDLE parent, lower;
    bool displayed;
    Box old;
    {
        Ref w(h);
        parent = w->parent;
        lower = w->lower;
        displayed = w->flags & GDI_WND_DISPLAYED;
        old = ParentBox(*w);
    }
    Post(h, GDI_WM_REMOVE, parent);
    Unlink(h);
    Ref(h)->parent = 0;
    if (displayed) {
        Ref(h)->flags &= uint8_t(~GDI_WND_DISPLAYED);
        UpdateState(h);
        Recompute(parent, &old);
        PaintPost(parent, &old, lower);
    }
}

GDI_HANDLE DeepestTop(GDI_HANDLE h)
{
    for (GDI_HANDLE t = Ref(h)->topChild; t; t = Ref(h)->topChild)
        h = t;
    return h;
}

// Every window of the subtree may go: none locked, none a screen layer.
void CheckDestroyable(GDI_HANDLE h)
{
    GDI_HANDLE child;
    {
        Ref w(h);
        GDI_CHECK(w->lockCount == 0, GDI_ERR_WINDOW_LOCKED);
        GDI_CHECK(!(w->flags & GDI_WND_LAYER), GDI_ERR_LAYER_WINDOW);
        child = w->topChild;
    }
    for (GDI_HANDLE c = child; c; c = Ref(c)->lower)
        CheckDestroyable(c);
}

// Messages that destroying one window posts at most.
constexpr uint32_t kDestroyMessages = 4;

// Destroys a window without children; one with a parent leaves its parent's child list first,
// so the tree stays whole between two windows.
void DestroyOne(GDI_HANDLE h)
{
    GdiWndInfo w = *Ref(h);
    if (w.parent) {
        Post(h, GDI_WM_REMOVE, w.parent);
        Unlink(h);
    }
    if (w.view) {
        Post(h, GDI_WM_DETACH, 0);
        GdiResRelease(w.view);
    }
    if (w.flags & GDI_WND_VISIBLE)
        Post(h, GDI_WM_HIDE, 0);
    GdiRegFree(w.visRgn);
    GdiRegFree(w.drawRgn);
    Post(h, GDI_WM_DESTROY, 0);
    GdiMemFree(h);
}

// Whether a bitmap of the size can be made at all.
bool ViewFits(int32_t width, int32_t height) { return width <= kGdiBmpMaxWidth && height <= kGdiBmpMaxHeight; }

GDI_HANDLE MakeView(const GdiWndInfo& w)
{
    switch (w.viewFormat) {
    case GDI_WND_VIEW_INDEX8:
        return GdiBmpCreate(w.width, w.height, 8);
    case GDI_WND_VIEW_RGB565:
        return GdiBmpCreateRgb(w.width, w.height);
    default:
        return GdiBmpCreate(w.width, w.height, 16);
    }
}

int64_t Pack(int16_t a, int16_t b) { return int64_t(a) * 65536 + b; }
} // namespace

namespace gdiwnd {

bool Initialised() { return g_wndInit; }

void CheckWindow(GDI_HANDLE h)
{
    GDI_CHECK(g_wndInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(h != 0 && GdiMemGetClass(h) == GDI_MEMCLASS_WINDOW, GDI_ERR_INVALID_HANDLE);
}

GdiRect RectOf(const Box& b)
{
    const int16_t x = GdiSat16(b.x0), y = GdiSat16(b.y0);
    if (b.Empty())
        return GdiRect{x, y, 0, 0};
    return GdiRect{x, y, GdiSat16(int32_t(GdiSat16(b.x1)) - x), GdiSat16(int32_t(GdiSat16(b.y1)) - y)};
}

} // namespace gdiwnd

void GdiWndInit()
{
    GDI_CHECK(!g_wndInit, GDI_ERR_ALREADY_INITIALIZED);
    QueueInit();
    g_wndInit = true;
}

void GdiWndDone() { g_wndInit = false; }

GDI_HANDLE GdiWndCreate(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user)
{
    return Create(x, y, width, height, proc, user, GDI_WND_VIEW_WORDS);
}

GDI_HANDLE GdiWndCreateRgb(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user)
{
    return Create(x, y, width, height, proc, user, GDI_WND_VIEW_RGB565);
}

GDI_HANDLE GdiWndCreate8(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user)
{
    return Create(x, y, width, height, proc, user, GDI_WND_VIEW_INDEX8);
}

void GdiWndDestroy(GDI_HANDLE h)
{
    CheckWindow(h);
    // The whole subtree is checked before anything of it changes.
    CheckDestroyable(h);
    if (Ref(h)->parent)
        RemoveFromParent(h);
    // Children first: each destroyed window leaves its parent, so the deepest top child of what
    // is left is the next one (the lower sibling's deepest top child, or the parent when there is
    // no lower sibling). A subtree can post more messages than the queue holds: what is queued is
    // then delivered between two windows, while the tree is whole. The window itself is held
    // meanwhile, so no procedure can destroy it, insert it or change its view under this loop.
    ++Ref(h)->lockCount;
    for (;;) {
        if (QueueRoom() < kDestroyMessages)
            GdiWndDispatch();
        const GDI_HANDLE d = DeepestTop(h);
        if (d == h)
            break;
        // What a procedure did in between is checked again.
        CheckDestroyable(d);
        DestroyOne(d);
    }
    --Ref(h)->lockCount;
    DestroyOne(h);
    GdiWndDispatch();
}

void GdiWndInsert(GDI_HANDLE h, GDI_HANDLE parent)
{
    CheckWindow(h);
    CheckWindow(parent);
    {
        Ref w(h);
        GDI_CHECK(w->parent == 0, GDI_ERR_WINDOW_ALREADY_INSERTED);
        GDI_CHECK(w->lockCount == 0, GDI_ERR_WINDOW_LOCKED);
    }
    // A window cannot go into itself or into one of its own descendants.
    for (GDI_HANDLE a = parent; a; a = Ref(a)->parent)
        GDI_CHECK(a != h, GDI_ERR_ILLEGAL_ARGUMENTS);
    LinkAbove(h, parent, Ref(parent)->topChild);
    Post(h, GDI_WM_INSERT, 0);
    bool display;
    Box rect;
    {
        Ref w(h);
        display = (w->flags & GDI_WND_VISIBLE) && Rendered(parent);
        rect = ParentBox(*w);
        if (display)
            w->flags |= GDI_WND_DISPLAYED;
    }
    if (display) {
        UpdateState(h);
        Recompute(parent, &rect, h);
        Present(h);
    }
    GdiWndDispatch();
}

void GdiWndRemove(GDI_HANDLE h)
{
    CheckWindow(h);
    {
        Ref w(h);
        GDI_CHECK(w->parent != 0, GDI_ERR_WINDOW_NOT_INSERTED);
        GDI_CHECK(w->lockCount == 0, GDI_ERR_WINDOW_LOCKED);
    }
    RemoveFromParent(h);
    GdiWndDispatch();
}

void GdiWndSetOrder(GDI_HANDLE h, uint16_t kind, GDI_HANDLE other)
{
    CheckWindow(h);
    GdiWndInfo w = *Ref(h);
    GDI_CHECK(w.parent != 0, GDI_ERR_WINDOW_NOT_INSERTED);
    GDI_CHECK(kind <= GDI_WND_BELOW, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (kind == GDI_WND_ABOVE || kind == GDI_WND_BELOW) {
        GDI_CHECK(other != 0, GDI_ERR_INVALID_HANDLE);
        CheckWindow(other);
        GDI_CHECK(Ref(other)->parent == w.parent, GDI_ERR_WINDOW_NOT_INSERTED);
    }
    // The window that will lie directly below it.
    GDI_HANDLE below = h;
    switch (kind) {
    case GDI_WND_TOP:
        below = Ref(w.parent)->topChild;
        break;
    case GDI_WND_BOTTOM:
        below = 0;
        break;
    case GDI_WND_UP:
        below = w.upper ? w.upper : h;
        break;
    case GDI_WND_DOWN:
        below = w.lower ? Ref(w.lower)->lower : h;
        break;
    case GDI_WND_ABOVE:
        below = other;
        break;
    case GDI_WND_BELOW:
        below = Ref(other)->lower;
        break;
    }
    if (below != h && below != w.lower) {
        Unlink(h);
        LinkAbove(h, w.parent, below);
        Post(h, GDI_WM_ORDER, 0);
        if (w.flags & GDI_WND_DISPLAYED) {
            const Box rect = ParentBox(w);
            Recompute(w.parent, &rect);
            PaintPost(w.parent, &rect, Ref(w.parent)->topChild);
        }
    }
    GdiWndDispatch();
}

void GdiWndShow(GDI_HANDLE h)
{
    CheckWindow(h);
    bool changed;
    GDI_HANDLE parent;
    {
        Ref w(h);
        changed = !(w->flags & GDI_WND_VISIBLE);
        w->flags |= GDI_WND_VISIBLE;
        parent = w->parent;
    }
    if (changed) {
        Post(h, GDI_WM_SHOW, 0);
        UpdateScreenFor(h);
        if (Rendered(parent)) {
            Box rect;
            {
                Ref w(h);
                w->flags |= GDI_WND_DISPLAYED;
                rect = ParentBox(*w);
            }
            UpdateState(h);
            Recompute(parent, &rect, h);
            Present(h);
        }
    }
    GdiWndDispatch();
}

void GdiWndHide(GDI_HANDLE h)
{
    CheckWindow(h);
    bool changed;
    GDI_HANDLE parent, lower;
    Box rect;
    {
        Ref w(h);
        changed = w->flags & GDI_WND_VISIBLE;
        w->flags = uint8_t(w->flags & ~GDI_WND_VISIBLE);
        parent = w->parent;
        lower = w->lower;
        rect = ParentBox(*w);
    }
    if (changed) {
        Post(h, GDI_WM_HIDE, 0);
        UpdateScreenFor(h);
        if (Rendered(parent)) {
            Ref(h)->flags &= uint8_t(~GDI_WND_DISPLAYED);
            UpdateState(h);
            Recompute(parent, &rect);
            PaintPost(parent, &rect, lower);
        }
    }
    GdiWndDispatch();
}

void GdiWndMove(GDI_HANDLE h, int16_t x, int16_t y)
{
    CheckWindow(h);
    GdiWndInfo w = *Ref(h);
    if (w.x != x || w.y != y) {
        {
            Ref r(h);
            r->x = x;
            r->y = y;
        }
        Post(h, GDI_WM_MOVE, Pack(w.x, w.y));
        if (w.flags & GDI_WND_DISPLAYED) {
            const Box area = Union(ParentBox(w), BoxOf(x, y, w.width, w.height));
            Recompute(w.parent, &area);
            PaintPost(w.parent, &area, h);
        }
    }
    GdiWndDispatch();
}

void GdiWndResize(GDI_HANDLE h, int16_t width, int16_t height)
{
    CheckWindow(h);
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    GdiWndInfo w = *Ref(h);
    if (w.width != width || w.height != height) {
        // A window with a view cannot grow beyond what a bitmap can be: refused before anything
        // changes, so it keeps its size and its view.
        const bool fits = !w.view || ViewFits(width, height);
        GDI_CHECK(fits, GDI_ERR_ILLEGAL_ARGUMENTS);
        if (!fits)
            return;
        {
            Ref r(h);
            r->width = width;
            r->height = height;
        }
        Post(h, GDI_WM_RESIZE, Pack(w.width, w.height));
        const Box area = Union(ParentBox(w), BoxOf(w.x, w.y, width, height));
        if (w.view) {
            GdiResRelease(w.view);
            Ref(h)->view = 0;
            const GDI_HANDLE view = MakeView(*Ref(h));
            GDI_CHECK(view != 0, GDI_ERR_OUT_OF_MEMORY);
            Ref(h)->view = view;
            // The children draw into the new view: all of them are renewed, and one that lies
            // outside the new size keeps nothing of what it saw before.
            Recompute(h, nullptr, 0, true);
            PaintPost(h, nullptr, w.topChild);
        }
        UpdateScreenFor(h);
        if (w.flags & GDI_WND_DISPLAYED) {
            Recompute(w.parent, &area);
            PaintPost(w.parent, &area, h);
        }
    }
    GdiWndDispatch();
}

void GdiWndInvalidate(GDI_HANDLE h, const GdiRect* rect)
{
    CheckWindow(h);
    {
        Ref w(h);
        if (w->flags & GDI_WND_RENDERED) {
            Box a = OwnBox(*w);
            if (rect)
                a = Intersect(a, BoxOf(*rect));
            if (!a.Empty())
                PostPaint(h, RectOf(a));
        }
    }
    GdiWndDispatch();
}

GDI_HANDLE GdiWndAttachView(GDI_HANDLE h)
{
    CheckWindow(h);
    GDI_HANDLE view;
    bool first, fits;
    {
        Ref w(h);
        GDI_CHECK(w->lockCount == 0, GDI_ERR_WINDOW_LOCKED);
        GDI_CHECK(uint16_t(w->viewCount) != 0xFFFF, GDI_ERR_COUNTER_OVERFLOW);
        first = w->viewCount == 0;
        view = w->view;
        // A window larger than a bitmap can be gets no view, and its count stays.
        fits = !first || ViewFits(w->width, w->height);
        if (fits)
            w->viewCount = int16_t(uint16_t(w->viewCount) + 1);
    }
    if (!fits) {
        GdiWndDispatch();
        return 0;
    }
    if (first) {
        view = MakeView(*Ref(h));
        if (!view) {
            Ref(h)->viewCount = 0;
            GdiWndDispatch();
            return 0;
        }
        Ref(h)->view = view;
        Post(h, GDI_WM_ATTACH, 0);
        UpdateState(h);
        // The children draw into the view now, also those outside the window: all of them are
        // renewed, so none keeps the bitmap or the place it drew into before.
        Recompute(h, nullptr, 0, true);
        PaintPost(h, nullptr, Ref(h)->topChild);
    }
    GdiWndDispatch();
    return view;
}

void GdiWndDetachView(GDI_HANDLE h)
{
    CheckWindow(h);
    GDI_HANDLE view = 0;
    {
        Ref w(h);
        GDI_CHECK(w->viewCount != 0, GDI_ERR_NO_VIEW_ATTACHED);
        GDI_CHECK(w->lockCount == 0, GDI_ERR_WINDOW_LOCKED);
        if (w->viewCount == 1)
            GDI_CHECK(!(w->flags & GDI_WND_LAYER), GDI_ERR_LAYER_WINDOW);
        w->viewCount = int16_t(uint16_t(w->viewCount) - 1);
        if (w->viewCount == 0) {
            view = w->view;
            w->view = 0;
        }
    }
    if (view) {
        GdiResRelease(view);
        UpdateState(h);
        // The children draw into the window's target again: all of them are renewed, so none
        // keeps the released view.
        Recompute(h, nullptr, 0, true);
        Post(h, GDI_WM_DETACH, 0);
    }
    GdiWndDispatch();
}

void GdiWndSetProc(GDI_HANDLE h, GdiWndProc proc, uintptr_t user, GdiWndProc* oldProc, uintptr_t* oldUser)
{
    CheckWindow(h);
    Ref w(h);
    if (oldProc)
        *oldProc = w->proc;
    if (oldUser)
        *oldUser = w->user;
    w->proc = proc;
    w->user = user;
}

void GdiWndGetInfo(GDI_HANDLE h, GdiWndInfo* info)
{
    CheckWindow(h);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (info)
        *info = *Ref(h);
}

GDI_HANDLE GdiWndGetParent(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->parent;
}

GDI_HANDLE GdiWndGetTopChild(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->topChild;
}

GDI_HANDLE GdiWndGetBottomChild(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->bottomChild;
}

GDI_HANDLE GdiWndGetLowerSibling(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->lower;
}

GDI_HANDLE GdiWndGetUpperSibling(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->upper;
}

uint8_t GdiWndGetFlags(GDI_HANDLE h)
{
    CheckWindow(h);
    return Ref(h)->flags;
}

void GdiWndGetPos(GDI_HANDLE h, int16_t* x, int16_t* y)
{
    CheckWindow(h);
    Ref w(h);
    if (x)
        *x = w->x;
    if (y)
        *y = w->y;
}

void GdiWndGetSize(GDI_HANDLE h, int16_t* width, int16_t* height)
{
    CheckWindow(h);
    Ref w(h);
    if (width)
        *width = w->width;
    if (height)
        *height = w->height;
}

void GdiWndGetOffset(GDI_HANDLE h, GDI_HANDLE ancestor, int16_t* x, int16_t* y)
{
    CheckWindow(h);
    GDI_CHECK(x != nullptr && y != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (ancestor)
        CheckWindow(ancestor);
    int32_t dx = 0, dy = 0;
    for (GDI_HANDLE c = h; c != ancestor;) {
        GDI_CHECK(c != 0, GDI_ERR_WINDOW_NOT_INSERTED);
        if (c == 0)
            return;
        Ref w(c);
        dx += w->x;
        dy += w->y;
        c = w->parent;
    }
    if (x)
        *x = GdiSat16(*x + dx);
    if (y)
        *y = GdiSat16(*y + dy);
}

GDI_HANDLE GdiWndFromPoint(GDI_HANDLE h, int16_t x, int16_t y)
{
    CheckWindow(h);
    int32_t px = x, py = y;
    {
        Ref w(h);
        if (px < 0 || py < 0 || px >= w->width || py >= w->height)
            return 0;
    }
    GDI_HANDLE current = h;
    for (;;) {
        GDI_HANDLE hit = 0;
        for (GDI_HANDLE c = Ref(current)->topChild; c && !hit;) {
            Ref w(c);
            if (px >= w->x && py >= w->y && px < int32_t(w->x) + w->width && py < int32_t(w->y) + w->height) {
                hit = c;
                px -= w->x;
                py -= w->y;
            }
            c = w->lower;
        }
        if (!hit)
            return current;
        current = hit;
    }
}

void GdiWndSetLayer(GDI_HANDLE h, bool layer)
{
    CheckWindow(h);
    Ref w(h);
    w->flags = uint8_t(layer ? w->flags | GDI_WND_LAYER : w->flags & ~GDI_WND_LAYER);
}

void GdiWndLockChain(GDI_HANDLE h)
{
    CheckWindow(h);
    for (GDI_HANDLE c = h; c;) {
        Ref w(c);
        GDI_CHECK(w->lockCount != 0xFFFF, GDI_ERR_COUNTER_OVERFLOW);
        c = w->view ? 0 : w->parent;
    }
    for (GDI_HANDLE c = h; c;) {
        Ref w(c);
        if (w->lockCount == 0)
            w->dirty = GdiRect{0, 0, 0, 0};
        ++w->lockCount;
        c = w->view ? 0 : w->parent;
    }
}

void GdiWndUnlockChain(GDI_HANDLE h, const GdiRect* drawn)
{
    CheckWindow(h);
    Box a = drawn ? BoxOf(*drawn) : Box{};
    GDI_HANDLE viewWindow = 0;
    for (GDI_HANDLE c = h; c;) {
        Ref w(c);
        GDI_CHECK(w->lockCount != 0, GDI_ERR_NOT_LOCKED);
        if (w->lockCount == 0)
            return;
        a = Union(a, BoxOf(w->dirty));
        if (w->lockCount > 1) {
            // Another context still holds this window: it takes the area along when it closes.
            w->dirty = RectOf(a);
            --w->lockCount;
            for (GDI_HANDLE u = w->view ? 0 : w->parent; u;) {
                Ref uw(u);
                --uw->lockCount;
                u = uw->view ? 0 : uw->parent;
            }
            return;
        }
        --w->lockCount;
        if (w->view) {
            viewWindow = c;
            break;
        }
        a = Move(a, w->x, w->y);
        c = w->parent;
    }
    // From the first window with a view upwards: each window with a view that is displayed
    // copies it into its target, up to a window that a context still holds.
    for (GDI_HANDLE c = viewWindow; c;) {
        bool copy;
        Box target;
        {
            Ref w(c);
            if (w->lockCount > 0) {
                w->dirty = RectOf(Union(a, BoxOf(w->dirty)));
                return;
            }
            copy = w->view && (w->flags & GDI_WND_DISPLAYED);
            target = Move(a, w->layerX, w->layerY);
        }
        if (copy)
            CopyView(c, target);
        Ref w(c);
        a = Move(a, w->x, w->y);
        c = w->parent;
    }
}
