// The content area's pages, its active element and touches: taking a page and single elements
// over, activation by the host, the buttons, the scroll bar and touch, and the key and click
// events that touches on elements raise (or the edit mode's and text view's handling of them).
#include "ui/DispContent.h"

#include <algorithm>

#include "base/DispLog.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiWnd.h"
#include "ui/DispContentModes.h"

namespace {
DispContentState& C() { return CA_State(); }
DispFrameState& Frame() { return DispGetState().frame; }

bool IsEditorMode(int16_t m) { return (m >= CA_MODE_VALUE && m <= CA_MODE_PIN) || m == CA_MODE_IP || m == CA_MODE_IP_PORT; }

// The value editor's view (0 keypad, 1 slider, 2 keypad alone) picks the element that switches
// to the other view; the element's number is the editor's key set, so element 1 (key set 1: to
// the keypad) belongs to the slider and element 3 (key set 3: to the slider) to the keypad.
// Returns the element to select: the switch, or confirm (element 4) when there is none.
int16_t ShowValueViewElements(SDyraAnzeigeelement* el, int16_t view)
{
    el[1].Used = view == 1 ? 1 : 0;
    el[3].Used = view == 0 ? 1 : 0;
    return view == 1 ? 1 : view == 0 ? 3 : 4;
}

bool IsTextViewMode(int16_t m) { return m >= CA_MODE_RSS && m <= CA_MODE_EMAIL; }

bool Selectable(const SDyraAnzeigeelement& e) { return CA_Used(e) && e.NotSelectable == 0; }

void RaiseKey(int16_t i, int16_t state)
{
    if (DispKeyCallback cb = DispGetState().keyCallbackInUse)
        cb(0, i, C().page.PageNumber, state);
}

CENDRA_RESULT HideKeys(CENDRA_RESULT r)
{
    if (r == RET_FALSE)
        SetTastenData(nullptr);
    return r;
}

// Marks the edit mode's elements of a page, by content mode; the text view lays out its lines.
CENDRA_RESULT AdjustForMode()
{
    DispContentState& c = C();
    SDyraAnzeigeelement* el = c.page.Elements;
    switch (c.mode) {
    case CA_MODE_VALUE: {
        const int16_t view = CA_ModeValueEditView();
        if (view < 0 || view > 2)
            return ERR_INVALID_ARG;
        c.valueView = view;
        el[0].Used = 0;
        el[2].Used = 0;
        ShowValueViewElements(el, view);
        el[4].Used = 1;
        el[5].Used = 1;
        break;
    }
    case CA_MODE_DATE:
    case CA_MODE_TIME:
    case CA_MODE_PIN:
    case CA_MODE_IP:
    case CA_MODE_IP_PORT:
        for (int i = 0; i < 4; ++i)
            el[i].Used = 0;
        el[4].Used = CA_ModeHidePW() == 0 ? 1 : 0;
        el[5].Used = 1;
        break;
    case CA_MODE_RSS:
    case CA_MODE_RSS_PICTURE:
    case CA_MODE_EMAIL:
        return CA_ModeTextViewTakePage(&c.page);
    default:
        return RET_OK;
    }
    for (int i = 0; i < 6; ++i)
        el[i].HasKeys = 0;
    return RET_OK;
}

// Takes a page; the selection goes back to none when `reset` is set.
CENDRA_RESULT TakePage(const SDyraPage& page, bool reset)
{
    DispContentState& c = C();
    if (reset)
        c.selected = c.active = c.pressed = c.released = -1;
    c.page = page;
    const CENDRA_RESULT r = AdjustForMode();
    if (r < 0)
        DispLogReport(r, __LINE__, "SetContentAreaData");
    DispLogReport(RET_OK, __LINE__, "SetContentAreaData");
    return RET_OK;
}

// The key event or edit-mode click of a selection, by content mode.
CENDRA_RESULT KeyOfSelection(int16_t i, int16_t kind, int16_t state, bool raiseKey)
{
    const int16_t mode = C().mode;
    const int16_t page = C().page.PageNumber;
    if (IsEditorMode(mode))
        return CA_ModeValueEditKeyClick(3, 0, i, page, kind);
    if (IsTextViewMode(mode)) {
        const CENDRA_RESULT r = CA_ModeTextViewKeyClick(3, 0, i, page, kind);
        if (r < 0)
            DispLogReport(r, __LINE__, "SelectAnzeigeelement");
        return r;
    }
    if (raiseKey)
        RaiseKey(i, state);
    return RET_OK;
}

// Stores element i of the display's page copy, hands it to the content area and repaints the
// span of its old and new rectangles.
CENDRA_RESULT StoreElement(const SDyraAnzeigeelement& e, int16_t i, int16_t select)
{
    SDyraAnzeigeelement& stored = Frame().page.Elements[i];
    const bool hadOld = CA_Used(stored);
    const GdiRect before = CA_ElementRect(stored);
    stored = e;
    const CENDRA_RESULT r = CA_UpdateAnzeigeelementData(&stored, i, 1, select);
    // The selected element emptied or made unselectable gives up the selection and its keys to
    // the first selectable element, or to none.
    DispContentState& c = C();
    if ((c.selected == i || c.active == i) && !Selectable(c.page.Elements[i])) {
        c.selected = c.active = -1;
        if (c.pressed == i)
            c.pressed = -1;
        ActivateFirstAnzeigeelement();
    }
    const bool hasNew = CA_Used(stored);
    const GdiRect after = CA_ElementRect(stored);
    if (hadOld || hasNew) {
        const GdiRect a = hadOld ? before : after;
        const GdiRect b = hasNew ? after : before;
        const int32_t left = std::min<int32_t>(a.x, b.x), top = std::min<int32_t>(a.y, b.y);
        const int32_t right = std::max(int32_t(a.x) + a.width, int32_t(b.x) + b.width);
        const int32_t bottom = std::max(int32_t(a.y) + a.height, int32_t(b.y) + b.height);
        const GdiRect span{int16_t(left), int16_t(top), GdiSat16(right - left), GdiSat16(bottom - top)};
        CA_Repaint(&span);
    }
    return r;
}

// Changes one field of element i of the display's page copy, hands the page to the content area
// again (the selection stays) and draws the element.
template <class Change>
CENDRA_RESULT ChangeElement(int16_t i, const char* function, Change change)
{
    if (!CA_ValidIndex(i) || !CA_Used(Frame().page.Elements[i])) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, function);
        return ERR_INVALID_ARG;
    }
    change(Frame().page.Elements[i]);
    TakePage(Frame().page, false);
    return InvalidateAnzeigeelement(i);
}
} // namespace

CENDRA_RESULT SetContentAreaData(const SDyraPage* page, int16_t repaint)
{
    if (!page) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetContentAreaData");
        return ERR_INVALID_ARG;
    }
    TakePage(*page, true);
    if (repaint == 1)
        CA_Repaint(nullptr);
    return RET_OK;
}

CENDRA_RESULT CA_UpdateAnzeigeelementData(const SDyraAnzeigeelement* e, int16_t i, int16_t repaint, int16_t select)
{
    if (!e || !CA_ValidIndex(i))
        return ERR_INVALID_ARG;
    if (IsTextViewMode(C().mode)) {
        // The text view keeps its lines in the page; it starts its text again instead.
        CA_ModeTextViewRestart();
        return RET_OK;
    }
    C().page.Elements[i] = *e;
    if (repaint == 1 && CA_Used(*e)) {
        const CENDRA_RESULT r = InvalidateAnzeigeelement(i);
        if (r < 0)
            DispLogReport(r, __LINE__, "CA_UpdateAnzeigeelementData");
    }
    if (select == 1)
        return SelectAnzeigeelement(i, 0, DISP_TOUCH_UP);
    return RET_OK;
}

CENDRA_RESULT DrawSelectedAnzeigeelement(int16_t i)
{
    DispContentState& c = C();
    if (!CA_ValidIndex(i) || !CA_Used(c.page.Elements[i]))
        return ERR_INVALID_ARG;
    c.active = i;
    // 1. The element shown as no longer active, the new active one and the pressed one.
    DispFrameState& f = Frame();
    CENDRA_RESULT result = RET_OK;
    if (f.content) {
        GdiCtx ctx{};
        if (GdiCtxOpenWindow(&ctx, f.content) != GDI_OK)
            return ERR_GDI;
        GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
        DispPaint paint;
        paint.ctx = &ctx;
        paint.colors = f.colors.Colors;
        paint.pageBitmap = c.page.BackgroundImage ? c.pageBitmap : 0;
        for (const int16_t e : {c.selected, c.active != c.selected ? c.active : int16_t(-1),
                                c.pressed != c.active ? c.pressed : int16_t(-1)}) {
            const CENDRA_RESULT r = DrawAnzeigeelement(paint, e);
            if (r < 0)
                result = r;
        }
        GdiCtxCloseWindow(&ctx);
    }
    // 2. A new selection shows its keys.
    if (c.selected != c.active) {
        c.selected = c.active;
        const CENDRA_RESULT r = SetTastenData(&c.page.Elements[c.active]);
        if (r < 0)
            DispLogReport(r, __LINE__, "DrawSelectedAnzeigeelement");
    }
    return result;
}

CENDRA_RESULT ActivateFirstAnzeigeelement()
{
    for (int16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i)
        if (Selectable(C().page.Elements[i]))
            return DrawSelectedAnzeigeelement(i);
    return HideKeys(RET_FALSE);
}

CENDRA_RESULT ActivateNextAnzeigeelement()
{
    DispContentState& c = C();
    if (c.selected >= CENDRA_PAGE_ELEMENTS - 1)
        return RET_FALSE;
    for (int16_t i = int16_t(c.selected < 0 ? 0 : c.selected + 1); i < CENDRA_PAGE_ELEMENTS; ++i)
        if (Selectable(c.page.Elements[i]))
            return DrawSelectedAnzeigeelement(i);
    if (c.page.NextPage > 0) {
        // Page changes are the host's: the request is not carried out here.
        DispLogReport(ERR_NOTIMPL, __LINE__, "ActivateNextAnzeigeelement");
        return ERR_NOTIMPL;
    }
    return RET_FALSE;
}

CENDRA_RESULT ActivatePrevAnzeigeelement()
{
    DispContentState& c = C();
    if (c.selected == 0)
        return RET_FALSE;
    if (c.selected < 0)
        c.selected = 0;
    for (int16_t i = int16_t(c.selected - 1); i >= 0; --i)
        if (Selectable(c.page.Elements[i]))
            return DrawSelectedAnzeigeelement(i);
    if (c.page.PrevPage > 0) {
        DispLogReport(ERR_NOTIMPL, __LINE__, "ActivatePrevAnzeigeelement");
        return ERR_NOTIMPL;
    }
    return RET_FALSE;
}

CENDRA_RESULT CA_ActivateAnzeigeelement(int16_t i)
{
    if (uint16_t(i) >= CENDRA_PAGE_ELEMENTS)
        return ERR_INVALID_ARG;
    const SDyraAnzeigeelement& e = C().page.Elements[i];
    if (!CA_Used(e)) {
        DispLogReportDetail(ERR_INVALID_ARG, __LINE__, "CA_ActivateAnzeigeelement", "6");
        return HideKeys(ActivateFirstAnzeigeelement());
    }
    if (DispGetState().clientMode != 1)
        return HideKeys(RET_FALSE);
    if (e.NotSelectable != 0)
        return HideKeys(ActivateFirstAnzeigeelement());
    return HideKeys(DrawSelectedAnzeigeelement(i));
}

int16_t CA_GetActiveAnzeigeelement() { return C().active; }

CENDRA_RESULT CA_ReselectAnzeigeelement(int16_t i)
{
    if (CA_ValidIndex(i) && Selectable(C().page.Elements[i]))
        return DrawSelectedAnzeigeelement(i);
    return ActivateFirstAnzeigeelement();
}

CENDRA_RESULT SelectAnzeigeelement(int16_t i, int16_t report, int16_t kind)
{
    const int16_t state = kind == DISP_TOUCH_DOWN ? 0 : kind == DISP_TOUCH_UP ? 1 : 2;
    DispContentState& c = C();
    // 1. Existing, selectable elements only.
    if (!CA_ValidIndex(i))
        return ERR_INVALID_ARG;
    const SDyraAnzeigeelement& e = c.page.Elements[i];
    if (e.NotSelectable != 0)
        return RET_FALSE;
    // 2. The selection.
    // An empty slot is neither drawn nor heard of.
    const CENDRA_RESULT drawn = DrawSelectedAnzeigeelement(i);
    if (drawn == ERR_INVALID_ARG)
        return drawn;
    if (drawn < 0)
        DispLogReport(drawn, __LINE__, "SelectAnzeigeelement");
    const bool keyEvent = report == 1 && e.NoKeyEvent == 0;
    // 3. Where the last touch ended, the edit mode always hears of it.
    if (i == c.released)
        KeyOfSelection(i, kind, state, keyEvent);
    // 4. Elsewhere only a reported touch on an element with key events.
    else if (keyEvent)
        KeyOfSelection(i, kind, state, true);
    return RET_OK;
}

CENDRA_RESULT TouchContentArea(int16_t x, int16_t y, int16_t kind)
{
    DispContentState& c = C();
    // 1. By kind.
    int16_t report = 0;
    switch (kind) {
    case DISP_TOUCH_DOWN: break;
    case 3: return RET_FALSE;
    case DISP_TOUCH_MOVE: break;
    case DISP_TOUCH_UP: report = 1; break;
    default:
        DispLogReport(ERR_INVALID_ARG, __LINE__, "TouchContentArea");
        kind = DISP_TOUCH_MOVE;
        break;
    }
    const int16_t state = kind == DISP_TOUCH_DOWN ? 0 : kind == DISP_TOUCH_UP ? 1 : 2;
    // 2. A running edit mode sees the touch first.
    if (c.mode == CA_MODE_TEXT_EDIT) {
        if (CA_ModeTextEditTouch(x, y, kind) == 0)
            return RET_OK;
    } else if (c.mode >= CA_MODE_VALUE && c.mode <= CA_MODE_IP_PORT) {
        CA_ModeValueEditTouch(x, y, kind);
    }
    // 3. The selected element first, then the elements in order.
    const auto hit = [&](int16_t i) {
        return CA_ValidIndex(i) && CA_Used(c.page.Elements[i]) && DispInside(CA_ElementRect(c.page.Elements[i]), x, y);
    };
    int16_t i = hit(c.selected) ? c.selected : int16_t(-1);
    for (int16_t k = 0; i < 0 && k < CENDRA_PAGE_ELEMENTS; ++k)
        if (hit(k))
            i = k;
    // 5. No element: a pressed one is released with a key event.
    if (i < 0) {
        if (c.pressed >= 0) {
            c.pressed = -1;
            SelectAnzeigeelement(c.selected, 1, DISP_TOUCH_UP);
        }
        return RET_FALSE;
    }
    // 4. A hit on element i.
    const int16_t page = c.page.PageNumber;
    const bool textView = IsTextViewMode(c.mode);
    bool viewKey = false;
    int16_t paging = 0;
    if (textView) {
        if (kind == DISP_TOUCH_UP)
            CA_ModeTextViewElement(i, &viewKey, &paging);
    } else if (DispClickCallback click = DispGetState().clickCallback) {
        click(2, -1, i, page, kind);
    }
    if (textView && viewKey)
        RaiseKey(i, state);
    bool select = true;
    if (kind == DISP_TOUCH_DOWN) {
        if (c.pressed == i) {
            select = false;
        } else {
            report = 1;
            c.pressed = i;
        }
    } else if (kind == DISP_TOUCH_MOVE) {
        if (c.pressed == i)
            select = false;
        else
            c.pressed = -1;
    } else {
        report = c.pressed == i ? 1 : 0;
        c.pressed = -1;
    }
    if (c.page.Elements[i].NotSelectable == 0) {
        if (select)
            DispSetLastResult(SelectAnzeigeelement(i, report, kind));
        if (kind == DISP_TOUCH_UP)
            c.released = i;
    }
    if (textView && report == 1 && kind == DISP_TOUCH_UP && (paging == 10 || paging == 11))
        return CA_ModeTextViewTurnPage(paging);
    return DispLastResult();
}

CENDRA_RESULT CA_GgfReleaseButton()
{
    DispContentState& c = C();
    if (c.pressed < 0)
        return RET_OK;
    c.pressed = -1;
    return SelectAnzeigeelement(c.selected, 1, DISP_TOUCH_UP);
}

CENDRA_RESULT CA_EditModeKeyClickEvent(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind)
{
    const int16_t mode = C().mode;
    if (mode == CA_MODE_TEXT_EDIT)
        return CA_ModeTextEditKeyClick(part, key, element, page, kind);
    if (IsEditorMode(mode))
        return CA_ModeValueEditKeyClick(part, key, element, page, kind);
    if (IsTextViewMode(mode))
        return DispLastResult();
    return ERR_INVALID_ARG;
}

CENDRA_RESULT CA_EditValueChangeViewMode(int16_t view)
{
    DispContentState& c = C();
    if (view < 0 || view > 2)
        return ERR_INVALID_ARG;
    int16_t target = 0;
    if (c.mode == CA_MODE_VALUE)
        target = ShowValueViewElements(c.page.Elements, view);
    CA_ModeValueEditPrepareView(view);
    c.valueView = view;
    CA_Repaint(nullptr);
    return SelectAnzeigeelement(target, 0, DISP_TOUCH_MOVE);
}

CENDRA_RESULT CA_GetSelectedAnzeigeelement(int16_t* selected)
{
    if (!selected)
        return ERR_INVALID_ARG;
    *selected = C().selected;
    return RET_OK;
}

// ---- Host updates ---------------------------------------------------------------------------

CENDRA_RESULT SetAnzeigeelementData(const SDyraAnzeigeelement* e)
{
    if (!e || e->Index >= CENDRA_PAGE_ELEMENTS) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetAnzeigeelementData");
        return ERR_INVALID_ARG;
    }
    return StoreElement(*e, int16_t(e->Index), 0);
}

CENDRA_RESULT UpdateAnzeigeelementData(const SDyraPage* page, int16_t i)
{
    // A negative element number (all elements) is refused before anything is stored.
    if (!page || !CA_ValidIndex(i)) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "UpdateAnzeigeelementData");
        return ERR_INVALID_ARG;
    }
    return StoreElement(page->Elements[i], i, 1);
}

CENDRA_RESULT UpdateAnzeigeelement(int16_t i, int16_t whole)
{
    if (!CA_ValidIndex(i)) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "UpdateAnzeigeelement");
        return ERR_INVALID_ARG;
    }
    if (whole == 1) {
        CA_Repaint(nullptr);
    } else {
        const GdiRect r = CA_ElementRect(C().page.Elements[i]);
        if (r.width > 0 && r.height > 0)
            CA_Repaint(&r);
    }
    return DispLastResult();
}

CENDRA_RESULT SetAnzeigeelementFuncText(int16_t i, const char* text)
{
    return ChangeElement(i, "SetAnzeigeelementFuncText", [text](SDyraAnzeigeelement& e) { e.FuncText = text; });
}

CENDRA_RESULT SetAnzeigeelementFuncSymbol(int16_t i, const SDyraImage* symbol)
{
    return ChangeElement(i, "SetAnzeigeelementFuncSymbol", [symbol](SDyraAnzeigeelement& e) { e.Symbol = symbol; });
}

CENDRA_RESULT SetAnzeigeelementFuncPositionValue(int16_t i, uint16_t value)
{
    return ChangeElement(i, "SetAnzeigeelementFuncPositionValue", [value](SDyraAnzeigeelement& e) { e.Value = value; });
}

CENDRA_RESULT ActivateAnzeigeelement(int16_t i)
{
    DispLogReport(RET_OK, __LINE__, "DispActivateAnzeigeelement");
    return CA_ActivateAnzeigeelement(i);
}
