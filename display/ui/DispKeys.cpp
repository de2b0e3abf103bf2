// The key area: four soft keys along the bottom of the screen with the texts of the active
// element's keys; presses and releases raise key events, touches on a key click events of part 3
// or, during an edit mode, the edit mode's key click.
#include "ui/DispFrame.h"
#include "ui/DispContent.h"

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiWnd.h"

namespace {
struct KeyArea {
    SDyraAnzeigeelement element{};   // the element whose keys are shown; nothing drawn while Used is 0
    SDyraPage page{};                // the page it belongs to
    int16_t pressed = -1;            // pressed key, -1 none
    int16_t pressedElement = -1;     // element and page current when it was pressed
    int16_t pressedPage = -1;
};
KeyArea g_keys;

DispFrameState& Frame() { return DispGetState().frame; }

void Raise(int16_t key, int16_t element, int16_t page, int16_t state)
{
    if (DispKeyCallback cb = DispGetState().keyCallbackInUse)
        cb(key, element, page, state);
}

void Click(int16_t key, int16_t kind)
{
    if (DispClickCallback cb = DispGetState().clickCallback)
        cb(3, key, int16_t(g_keys.element.Index), g_keys.page.PageNumber, kind);
}

void SetOpaque(GdiCtx* ctx, uint8_t slot, uint8_t color)
{
    const GdiColorRec c = DispSchemeColor(color);
    GdiCtxSetColor(ctx, slot, &c);
}

CENDRA_RESULT DrawKey(GdiCtx* ctx, int16_t i, bool pressed)
{
    if (g_keys.element.Used == 0)
        return RET_FALSE;
    if (i < 0 || i >= CENDRA_SOFT_KEYS)
        return ERR_OUT_OF_RANGE;
    const DispFrameState& f = Frame();
    const int16_t kw = f.keyWidth;
    const int16_t kaH = f.keyRect.height;
    const int16_t x = int16_t(i * kw), y = 0, w = int16_t(kw + 1), h = kaH;
    const uint8_t border = pressed ? DISP_COL_FRAME_PRESSED : DISP_COL_FRAME;
    const uint8_t upper = pressed ? DISP_COL_TOP3D_PRESSED : DISP_COL_TOP3D;
    const uint8_t lower = pressed ? DISP_COL_BOTTOM3D_PRESSED : DISP_COL_BOTTOM3D;
    const uint8_t text = pressed ? DISP_COL_TEXT_ACTIVE : DISP_COL_KEY_TEXT;
    // 1. Face and border.
    if (DispSchemeOpaque(DISP_COL_KEY_FACE)) {
        SetOpaque(ctx, 0, DISP_COL_KEY_FACE);
        GdiCtxFillRect(ctx, x, y, w, h);
    }
    if (DispSchemeOpaque(border)) {
        SetOpaque(ctx, 1, border);
        GdiCtxDrawRect(ctx, x, y, w, h);
    }
    // 2. Upper-left bevel.
    if (DispSchemeOpaque(upper)) {
        SetOpaque(ctx, 1, upper);
        GdiCtxDrawRect(ctx, int16_t(x + 1), int16_t(y + 1), int16_t(w - 2), int16_t(h - 2));
    }
    // 3. Lower-right bevel.
    if (DispSchemeOpaque(lower)) {
        SetOpaque(ctx, 1, lower);
        GdiCtxDrawLine(ctx, int16_t(x + w - 2), int16_t(y + 2), int16_t(x + w - 2), int16_t(y + h - 2));
        GdiCtxDrawLine(ctx, int16_t(x + 2), int16_t(y + h - 2), int16_t(x + w - 2), int16_t(y + h - 2));
    }
    // 4. The two text lines.
    const SDyraTaste& key = g_keys.element.Keys[i];
    const int16_t d = pressed ? 1 : 0;
    const int16_t lineHeight = int16_t(kaH / 2 - 4);
    if (lineHeight <= 0)
        return RET_OK;   // no room for text in a key area this low
    GdiCtxSetFont(ctx, 0, f.pageFont);
    SetOpaque(ctx, 0, DISP_COL_TRANSPARENT);
    SetOpaque(ctx, 1, text);
    const uint16_t align = uint16_t(key.Align1 | key.Align2);
    const int16_t width = int16_t(kw + 1 - 4);
    GdiCtxDrawTextRect(ctx, key.Line1 ? key.Line1 : "", GdiSat16(int32_t(x) + 4 + key.Line1X + d), int16_t(2 + d),
                       width, lineHeight, align);
    GdiCtxDrawTextRect(ctx, key.Line2 ? key.Line2 : "", GdiSat16(int32_t(x) + 4 + key.Line2X + d),
                       int16_t(kaH / 2 + d), width, lineHeight, align);
    return RET_OK;
}

void CallbackKeys(GDI_HANDLE, uintptr_t, uint32_t kind, intptr_t)
{
    if (kind != GDI_WM_PAINT)
        return;
    const CENDRA_RESULT r = SetKeyState(g_keys.pressed, 0);
    if (r < 0)
        DispLogReport(r, __LINE__, "CallbackKeys");
}
} // namespace

void Key_Init()
{
    g_keys.element.Used = 0;
}

int16_t Key_PressedKey() { return g_keys.pressed; }

GDI_HANDLE Key_CreateWindow(GDI_HANDLE parent)
{
    const GdiRect& r = Frame().keyRect;
    const GDI_HANDLE w = GdiWndCreate(r.x, r.y, r.width, r.height, CallbackKeys, 0);
    if (!w) {
        DispLogReport(ERR_GDI, __LINE__, "Key_CreateWindow");
        return 0;
    }
    GdiWndHide(w);
    GdiWndInsert(w, parent);
    return w;
}

CENDRA_RESULT SetKeyState(int16_t k, uint16_t report)
{
    const DispFrameState& f = Frame();
    // 1. The release of another key that was pressed.
    const int16_t p = g_keys.pressed;
    if (p >= 0 && k != p && report == 1 && g_keys.pressedElement >= 0)
        Raise(p, g_keys.pressedElement, g_keys.pressedPage, 1);
    // 2. The four keys, and the press.
    CENDRA_RESULT result = RET_OK;
    for (int16_t i = 0; i < CENDRA_SOFT_KEYS; ++i) {
        if (f.keyArea) {
            GdiCtx ctx{};
            if (GdiCtxOpenWindow(&ctx, f.keyArea) != GDI_OK) {
                result = ERR_GDI;
            } else {
                GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
                const CENDRA_RESULT r = DrawKey(&ctx, i, i == k);
                if (r < 0)
                    result = r;
                GdiCtxCloseWindow(&ctx);
            }
        }
        if (i == k && report == 1 && g_keys.element.Used != 0)
            Raise(i, int16_t(g_keys.element.Index), g_keys.page.PageNumber, 0);
    }
    // 3. The pressed key with the element and page it belongs to.
    g_keys.pressed = k;
    g_keys.pressedElement = g_keys.element.Used != 0 ? int16_t(g_keys.element.Index) : int16_t(-1);
    g_keys.pressedPage = g_keys.page.PageNumber;
    return result;
}

CENDRA_RESULT SetTastenData(const SDyraAnzeigeelement* element)
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    if (!element) {
        if (f.keyArea)
            GdiWndHide(f.keyArea);
        f.keyAreaFlag = 0;
        // No element is active: a soft key pressed now names no element of before.
        g_keys.element.Used = 0;
    } else {
        g_keys.element = *element;
        g_keys.page = f.page;
        f.keyAreaFlag = element->HasKeys;
        const CENDRA_RESULT r = SetKeyState(-1, 0);
        if (r < 0)
            DispLogReport(r, __LINE__, "SetTastenData");
        if (f.keyArea) {
            if (element->HasKeys == 1) {
                GdiWndShow(f.keyArea);
                GdiWndInvalidate(f.keyArea, nullptr);
            } else {
                GdiWndHide(f.keyArea);
            }
        }
    }
    return ResizeWindowScrollbar();
}

CENDRA_RESULT Key_UpdateKeyData(const SDyraPage* page, int16_t e, int16_t k)
{
    if (!page) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "UpdateKeyData");
        return ERR_INVALID_ARG;
    }
    if (e < 0 || e >= CENDRA_PAGE_ELEMENTS || k < 0 || k >= CENDRA_SOFT_KEYS) {
        DispLogReport(ERR_OUT_OF_RANGE, __LINE__, "UpdateKeyData");
        return ERR_OUT_OF_RANGE;
    }
    const SDyraTaste& key = page->Elements[e].Keys[k];
    g_keys.page.Elements[e].Keys[k] = key;
    // The display's and the content area's pages take the key too: the element shows it whenever
    // it becomes the active one.
    Frame().page.Elements[e].Keys[k] = key;
    CA_State().page.Elements[e].Keys[k] = key;
    // Keys shown now are those of the active element: only its key changes on screen. A key area
    // that shows no keys stays hidden.
    int16_t selected = -1;
    CA_GetSelectedAnzeigeelement(&selected);
    const GDI_HANDLE w = Frame().keyArea;
    if (selected == e && Frame().keyAreaFlag == 1 && g_keys.element.Used != 0) {
        g_keys.element.Keys[k] = key;
        if (w) {
            GdiWndShow(w);
            GdiWndInvalidate(w, nullptr);
        }
    }
    return RET_OK;
}

CENDRA_RESULT TouchKeys(int16_t x, int16_t y, int16_t kind)
{
    const DispFrameState& f = Frame();
    CENDRA_RESULT result = RET_OK;
    if (kind == 3)
        return RET_FALSE;
    const int16_t element = int16_t(g_keys.element.Index);
    const int16_t page = g_keys.page.PageNumber;
    if (kind == DISP_TOUCH_UP) {
        const int16_t p = g_keys.pressed;
        if (CA_GetContentMode() != 0) {
            const CENDRA_RESULT r = SetKeyState(-1, 0);
            if (r < 0)
                DispLogReport(r, __LINE__, "TouchKeys");
            return CA_EditModeKeyClickEvent(3, p, element, page, DISP_TOUCH_UP);
        }
        result = SetKeyState(-1, 1);
        if (result < 0)
            DispLogReport(result, __LINE__, "TouchKeys");
        Click(p, DISP_TOUCH_UP);
        return result;
    }
    if (kind != DISP_TOUCH_DOWN && kind != DISP_TOUCH_MOVE) {
        // Other kinds are reported and otherwise taken as a move.
        DispLogReport(ERR_INVALID_ARG, __LINE__, "TouchKeys");
    }
    const int32_t kw = f.keyWidth;
    for (int16_t i = 0; i < CENDRA_SOFT_KEYS; ++i) {
        if (!(x >= i * kw && x < i * kw + kw + 1 && y >= 0 && y < f.keyRect.height))
            continue;
        if (kind == DISP_TOUCH_DOWN) {
            const CENDRA_RESULT r = SetKeyState(i, 1);
            if (r < 0) {
                DispLogReport(r, __LINE__, "TouchKeys");
                result = r;
            }
        }
        if (CA_GetContentMode() == 1)
            CA_EditModeKeyClickEvent(3, i, element, page, kind);
        Click(i, kind);
        return result;
    }
    const CENDRA_RESULT r = SetKeyState(-1, 1);
    if (r < 0)
        DispLogReport(r, __LINE__, "TouchKeys");
    return RET_FALSE;
}

CENDRA_RESULT Key_GgfReleaseButton()
{
    DispSetLastResult(RET_OK);
    if (g_keys.pressed >= 0) {
        const CENDRA_RESULT r = SetKeyState(-1, 1);
        DispSetLastResult(r);
    }
    return DispLastResult();
}
