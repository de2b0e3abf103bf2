// The scroll bar: a column at the right edge with four buttons, previous page, previous element,
// next element and next page. The element buttons move the active element; the page buttons
// raise click events of parts 4 and 5.
#include "ui/DispFrame.h"

#include <initializer_list>

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiWnd.h"

namespace {
// Every button cell is this tall; SC_LayoutFor, DrawButtons and the hit test in TouchScrollbar all
// depend on it.
constexpr int16_t kButtonHeight = 32;

enum Button : int16_t { kNone = 0, kPrevPage = 1, kPrevElement = 2, kNextPage = 3, kNextElement = 4 };

// page is kept only for its PrevPage and NextPage; layout holds the four button tops and is
// recomputed whenever height changes.
struct Scrollbar {
    SDyraPage page{};
    int16_t height = 0;
    SC_Layout layout{};
};
Scrollbar g_sc;

DispFrameState& Frame() { return DispGetState().frame; }
int16_t Width() { return Frame().scrollRect.width; }

// kNone and any unlisted value fall through to the next-page top.
int16_t TopOf(Button b)
{
    switch (b) {
    case kPrevPage: return g_sc.layout.prevPage;
    case kPrevElement: return g_sc.layout.prevElement;
    case kNextElement: return g_sc.layout.nextElement;
    default: return g_sc.layout.nextPage;
    }
}

CENDRA_RESULT DrawButtons(GdiCtx* ctx, Button pressed)
{
    const DispFrameState& f = Frame();
    GdiCtxSetFont(ctx, 0, f.symbolFont);
    const GdiColorRec back = DispSchemeColor(DISP_COL_TRANSPARENT);
    GdiCtxSetColor(ctx, 0, &back);
    struct Item {
        Button button;
        const char* symbol;
        bool disabled;
    };
    // A page button is disabled when the stored page has no page in that direction, that is, a
    // negative number; the element buttons are never disabled.
    const Item items[] = {
        {kPrevPage, "0", g_sc.page.PrevPage < 0},
        {kPrevElement, "1", false},
        {kNextPage, "3", g_sc.page.NextPage < 0},
        {kNextElement, "2", false},
    };
    for (const Item& item : items) {
        // Disabled wins over pressed, so pressing a page button with no target page keeps it in
        // the disabled colour.
        const uint8_t color =
            item.disabled ? DISP_COL_SCROLL_DISABLED : (item.button == pressed ? DISP_COL_TEXT_ACTIVE : DISP_COL_TEXT);
        const GdiColorRec c = DispSchemeColor(color);
        GdiCtxSetColor(ctx, 1, &c);
        GdiCtxDrawTextRect(ctx, item.symbol, 0, TopOf(item.button), Width(), kButtonHeight,
                           GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
    }
    return RET_OK;
}

// The buttons through the window's own context.
CENDRA_RESULT DrawButtonsOwn(Button pressed)
{
    const GDI_HANDLE w = Frame().scrollBar;
    // Without a window there is nothing to draw, which counts as success.
    if (!w)
        return RET_OK;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, w) != GDI_OK)
        return ERR_GDI;
    // In transparent mode only the symbols are drawn over what is already there; the bar
    // background is not refilled.
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    const CENDRA_RESULT r = DrawButtons(&ctx, pressed);
    GdiCtxCloseWindow(&ctx);
    return r;
}

void CallbackScrollbar(GDI_HANDLE wnd, uintptr_t, uint32_t kind, intptr_t param)
{
    // Only paint messages are handled; a non-zero param is the rectangle to clip to.
    if (kind != GDI_WM_PAINT)
        return;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, wnd) != GDI_OK) {
        DispLogReport(ERR_GDI, __LINE__, "CallbackScrollbar");
        return;
    }
    if (param)
        GdiCtxSetClip(&ctx, reinterpret_cast<const GdiRect*>(param));
    const int16_t w = Width();
    const int16_t h = g_sc.height;
    const GdiColorRec back = DispSchemeColor(DISP_COL_SCROLL_BG);
    const GdiColorRec kept = DispSchemeColor(DISP_COL_EDIT);
    GdiCtxSetColor(&ctx, 0, &back);
    GdiCtxSetColor(&ctx, 1, &kept);
    // Fills only when the background colour's attribute is 0; otherwise the window underneath
    // shows through.
    if (DispSchemeOpaque(DISP_COL_SCROLL_BG))
        GdiCtxFillRect(&ctx, 0, 0, w, h);
    // A transparent text background leaves the bar's background around the symbols.
    GdiCtxSetMode(&ctx, DispSchemeOpaque(DISP_COL_TRANSPARENT) ? 0 : GDI_CTX_TRANSPARENT);
    DrawButtons(&ctx, kNone);
    // Mode goes back to 0 so the two edge lines are drawn normally.
    GdiCtxSetMode(&ctx, 0);
    if (DispSchemeOpaque(DISP_COL_LINE_A)) {
        const GdiColorRec c = DispSchemeColor(DISP_COL_LINE_A);
        GdiCtxSetColor(&ctx, 1, &c);
        GdiCtxDrawLine(&ctx, 0, 0, 0, h);
    }
    if (DispSchemeOpaque(DISP_COL_LINE_B)) {
        const GdiColorRec c = DispSchemeColor(DISP_COL_LINE_B);
        GdiCtxSetColor(&ctx, 1, &c);
        GdiCtxDrawLine(&ctx, 1, 0, 1, h);
    }
    GdiCtxCloseWindow(&ctx);
}
} // namespace

// Button tops for bar height h. For h = 200: previous page at 5, previous element at 43, next
// element at 200 - 64 - 10 = 126, next page at 200 - 32 - 4 = 164, each 32 tall.
SC_Layout SC_LayoutFor(int16_t h)
{
    return SC_Layout{5, int16_t(kButtonHeight + 10 + 1), int16_t(h - kButtonHeight - kButtonHeight - 10),
                     int16_t(h - kButtonHeight - 4)};
}

GDI_HANDLE SC_CreateWindow(GDI_HANDLE parent)
{
    const GdiRect& r = Frame().scrollRect;
    const GDI_HANDLE w = GdiWndCreate(r.x, r.y, r.width, r.height, CallbackScrollbar, 0);
    if (!w) {
        DispLogReport(ERR_GDI, __LINE__, "SC_CreateWindow");
        return 0;
    }
    // The window starts hidden; SC_Show must be called before it appears.
    g_sc.height = r.height;
    g_sc.layout = SC_LayoutFor(r.height);
    GdiWndHide(w);
    GdiWndInsert(w, parent);
    return w;
}

CENDRA_RESULT SC_SetPage(const SDyraPage& page, int16_t repaint)
{
    g_sc.page = page;
    const GDI_HANDLE w = Frame().scrollBar;
    // Only repaint == 1 invalidates the window; any other value just stores the page for the next
    // paint.
    if (repaint == 1 && w)
        GdiWndInvalidate(w, nullptr);
    return RET_OK;
}

CENDRA_RESULT SC_MoveResize(int16_t y, int16_t h)
{
    DispFrameState& f = Frame();
    // A non-positive height is rejected before any state changes.
    if (h <= 0) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SC_MoveResize");
        return ERR_INVALID_ARG;
    }
    g_sc.height = h;
    g_sc.layout = SC_LayoutFor(h);
    // With no window yet, the new layout is still kept for when one exists.
    if (!f.scrollBar)
        return RET_OK;
    GdiWndMove(f.scrollBar, f.scrollRect.x, y);
    GdiWndResize(f.scrollBar, f.scrollRect.width, h);
    // The bar is moved to the top of the window order so that it stays above the windows it
    // overlaps.
    GdiWndSetOrder(f.scrollBar, GDI_WND_TOP, 0);
    GdiWndInvalidate(f.scrollBar, nullptr);
    return RET_OK;
}

void SC_Show()
{
    DispFrameState& f = Frame();
    if (f.scrollBar)
        GdiWndShow(f.scrollBar);
    // Marked as shown only when a window exists.
    f.scrollBarShown = f.scrollBar != 0;
}

void SC_Hide()
{
    DispFrameState& f = Frame();
    if (f.scrollBar)
        GdiWndHide(f.scrollBar);
    f.scrollBarShown = false;
}

CENDRA_RESULT SC_GgfReleaseButton() { return DrawButtonsOwn(kNone); }

CENDRA_RESULT TouchScrollbar(int16_t x, int16_t y, int16_t kind)
{
    // 1. By kind.
    bool mayPress = false, acts = false;
    // Kind 3 is refused before anything is drawn.
    if (kind == 3)
        return RET_FALSE;
    if (kind == DISP_TOUCH_DOWN || kind == DISP_TOUCH_MOVE) {
        mayPress = true;
    } else if (kind == DISP_TOUCH_UP) {
        // On release, the buttons are first redrawn unpressed; the action follows after the hit
        // test.
        DrawButtonsOwn(kNone);
        acts = true;
    } else {
        // An unknown kind is logged but still runs the hit test with neither flag set, so at most
        // the unpressed redraw happens.
        DispLogReport(ERR_INVALID_ARG, __LINE__, "TouchScrollbar");
    }
    // 2. Progress.
    DispLogReport(DispLastResult(), __LINE__, "TouchScrollbar");
    // 3. Hit test.
    Button hit = kNone;
    // A hit needs x inside the bar width and top <= y < top + 32. With h = 200, y = 50 hits
    // previous element (43..74); y = 100 hits nothing.
    for (Button b : {kPrevPage, kNextPage, kPrevElement, kNextElement}) {
        const int16_t by = TopOf(b);
        if (x >= 0 && x < Width() && y >= by && y < by + kButtonHeight) {
            hit = b;
            break;
        }
    }
    // 4. No button.
    if (hit == kNone)
        return DrawButtonsOwn(kNone);
    // 5. Pressed look.
    if (mayPress && kind == DISP_TOUCH_DOWN)
        DrawButtonsOwn(hit);
    // 6. The action.
    if (acts) {
        // The callback is read at the moment of release, so whichever one is installed then
        // receives the event.
        const DispClickCallback click = DispGetState().clickCallback;
        switch (hit) {
        // Element buttons pass on the result of the activation.
        case kPrevElement: return ActivatePrevAnzeigeelement();
        case kNextElement: return ActivateNextAnzeigeelement();
        case kPrevPage:
            // Page click: part 4, element and item -1, the target page number; nothing is sent
            // without a callback or a previous page, and RET_OK is returned either way.
            if (click && g_sc.page.PrevPage >= 0)
                click(4, -1, -1, g_sc.page.PrevPage, DISP_TOUCH_UP);
            return RET_OK;
        case kNextPage:
            if (click && g_sc.page.NextPage >= 0)
                click(5, -1, -1, g_sc.page.NextPage, DISP_TOUCH_UP);
            return RET_OK;
        default: break;
        }
    }
    return RET_OK;
}
