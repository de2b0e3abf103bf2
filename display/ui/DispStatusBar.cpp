// The status bar: ten status elements (a text or a small picture at a host-given x position)
// in a strip along the top of the screen, and click events of part 1 for touches on them.
// An element counts as used only when its Used word is 1, for drawing and for touches alike.
#include "ui/DispFrame.h"

#include <cstring>

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"
#include "ui/DispImage.h"

namespace {
struct StatusBar {
    SDyraStatusElement elements[CENDRA_STATUS_ELEMENTS]{};
    GDI_HANDLE bitmaps[CENDRA_STATUS_ELEMENTS]{};
    bool filed = false;   // the element table holds a record (the rectangle store)
    uint32_t bitmapStart = 0;   // the graphics library start the bitmaps belong to
};
StatusBar g_bar;

DispFrameState& Frame() { return DispGetState().frame; }
int16_t BarWidth() { return Frame().statusRect.width; }
int16_t BarHeight() { return Frame().statusRect.height; }

bool Used(const SDyraStatusElement& e) { return e.Used == 1; }

CENDRA_RESULT File(const SDyraStatusElement* e)
{
    if (!e || e->Index >= CENDRA_STATUS_ELEMENTS)
        return ERR_INVALID_ARG;
    g_bar.elements[e->Index] = *e;
    return RET_OK;
}

// The length of a text copy, which need not end inside its 80 bytes.
uint32_t CopyLength(const char (&copy)[CENDRA_STATUS_TEXT_COPY])
{
    return uint32_t(strnlen(copy, sizeof copy));
}

void Repaint(const GdiRect* rect)
{
    const GDI_HANDLE w = Frame().statusBar;
    if (w)
        GdiWndInvalidate(w, rect);
}

// A bitmap of the image's pixels; 0 for an image without pixels or with a size of 0 or beyond
// what a bitmap holds.
GDI_HANDLE BitmapOf(const SDyraImage& image)
{
    // An empty picture draws nothing and counts as refused.
    if (image.Width == 0 || image.Height == 0)
        return 0;
    GDI_HANDLE h = 0;
    return CreateAndFillImage(&image, &h) == RET_OK ? h : 0;
}

void SetTextColours(GdiCtx* ctx)
{
    const GdiColorRec back = DispSchemeColor(DISP_COL_TRANSPARENT);
    const GdiColorRec text = DispSchemeColor(DISP_COL_STATUS_TEXT);
    GdiCtxSetColor(ctx, 0, &back);
    GdiCtxSetColor(ctx, 1, &text);
    // A transparent text background is not drawn.
    GdiCtxSetMode(ctx, DispSchemeOpaque(DISP_COL_TRANSPARENT) ? 0 : GDI_CTX_TRANSPARENT);
}

CENDRA_RESULT DrawStatusElement(int16_t i, GdiCtx* ctx)
{
    if (i < 0 || i >= CENDRA_STATUS_ELEMENTS)
        return ERR_INVALID_ARG;
    const SDyraStatusElement& e = g_bar.elements[i];
    if (!Used(e))
        return RET_OK;
    const int16_t sbH = BarHeight();
    switch (e.Kind) {
    case 0:
        return RET_OK;
    case 1: {
        const int32_t width = int32_t(BarWidth()) - e.X;
        if (width <= 0 || sbH - 2 <= 0)
            return RET_OK;   // nothing of the element lies inside the bar
        GdiCtxSetFont(ctx, 0, Frame().pageFont);
        SetTextColours(ctx);
        GdiCtxDrawTextRect(ctx, e.Text ? e.Text : "", int16_t(e.X), 0, int16_t(width), int16_t(sbH - 2),
                           GDI_ALIGN_VCENTER | 1);
        return RET_OK;
    }
    case 2: {
        if (!e.Image)
            return RET_OK;
        if (g_bar.bitmaps[i])
            GdiResRelease(g_bar.bitmaps[i]);
        g_bar.bitmaps[i] = BitmapOf(*e.Image);
        if (!g_bar.bitmaps[i])
            return ERR_INVALID_ARG;
        int32_t top = 0;
        int32_t dh = e.Image->Height;
        if (dh > sbH - 2)
            dh = sbH - 2;
        else
            top = (sbH - e.Image->Height - 2) / 2;
        if (dh <= 0)
            return RET_OK;
        GdiCtxDrawBitmap(ctx, g_bar.bitmaps[i], int16_t(e.X), int16_t(top), 0, 0, int16_t(e.Image->Width),
                         int16_t(dh));
        return RET_OK;
    }
    default:
        return ERR_INVALID_ARG;
    }
}

void DrawStatusElemente(GdiCtx* ctx)
{
    for (int16_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
        const CENDRA_RESULT r = DrawStatusElement(i, ctx);
        if (r != RET_OK)
            DispLogReport(r, __LINE__, "DrawStatusElement");
    }
}

void CallbackStatusbar(GDI_HANDLE wnd, uintptr_t, uint32_t kind, intptr_t param)
{
    if (kind != GDI_WM_PAINT)
        return;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, wnd) != GDI_OK) {
        DispLogReport(ERR_GDI, __LINE__, "CallbackStatusbar");
        return;
    }
    if (param)
        GdiCtxSetClip(&ctx, reinterpret_cast<const GdiRect*>(param));
    const int16_t w = BarWidth();
    const int16_t h = BarHeight();
    const GdiColorRec back = DispSchemeColor(DISP_COL_STATUS_BG);
    const GdiColorRec kept = DispSchemeColor(DISP_COL_EDIT);
    GdiCtxSetColor(&ctx, 0, &back);
    GdiCtxSetColor(&ctx, 1, &kept);
    if (DispSchemeOpaque(DISP_COL_STATUS_BG))
        GdiCtxFillRect(&ctx, 0, 0, w, h);
    if (DispSchemeOpaque(DISP_COL_LINE_B)) {
        const GdiColorRec c = DispSchemeColor(DISP_COL_LINE_B);
        GdiCtxSetColor(&ctx, 1, &c);
        GdiCtxDrawLine(&ctx, 0, int16_t(h - 1), w, int16_t(h - 1));
    }
    if (DispSchemeOpaque(DISP_COL_LINE_A)) {
        const GdiColorRec c = DispSchemeColor(DISP_COL_LINE_A);
        GdiCtxSetColor(&ctx, 1, &c);
        GdiCtxDrawLine(&ctx, 0, int16_t(h - 2), w, int16_t(h - 2));
    }
    DrawStatusElemente(&ctx);
    GdiCtxCloseWindow(&ctx);
}
} // namespace

CENDRA_RESULT InitStatusbar(const SDyraStatusBar& record)
{
    // Bitmaps of the running library are given back; those of an earlier start went with it.
    const bool live = GdiIsRunning() && GdiStartCount() == g_bar.bitmapStart;
    for (GDI_HANDLE& h : g_bar.bitmaps) {
        if (h && live)
            GdiResRelease(h);
        h = 0;
    }
    g_bar.bitmapStart = GdiStartCount();
    for (const SDyraStatusElement& e : record.Elements)
        if (File(&e) != RET_OK)
            DispLogReport(ERR_INVALID_ARG, __LINE__, "InitStatusbar");
    g_bar.filed = true;
    return RET_OK;
}

GDI_HANDLE SB_CreateWindow(GDI_HANDLE parent)
{
    const GdiRect& r = Frame().statusRect;
    const GDI_HANDLE w = GdiWndCreate(r.x, r.y, r.width, r.height, CallbackStatusbar, 0);
    if (!w) {
        DispLogReport(ERR_GDI, __LINE__, "SB_CreateWindow");
        return 0;
    }
    // Hidden before it goes in: it paints first when it is shown.
    GdiWndHide(w);
    GdiWndInsert(w, parent);
    return w;
}

CENDRA_RESULT SB_SetStatusBarData(const SDyraStatusBar* record)
{
    if (!record) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetStatusBarData");
        return ERR_INVALID_ARG;
    }
    DispGetState().statusBar = *record;
    CENDRA_RESULT r = RET_OK;
    for (const SDyraStatusElement& e : DispGetState().statusBar.Elements) {
        r = File(&e);
        if (r != RET_OK)
            DispLogReport(r, __LINE__, "SetStatusBarData");
    }
    Repaint(nullptr);
    return r;
}

CENDRA_RESULT SB_SetElementData(const SDyraStatusElement* element)
{
    if (File(element) != RET_OK) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetStatusBarElementData");
    } else {
        // The display's copy takes the element too, so that a later text or symbol change starts
        // from it: every element of the copy filed in that slot, or the copy's element of that
        // number when none is.
        SDyraStatusElement* copy = DispGetState().statusBar.Elements;
        bool kept = false;
        for (int i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
            if (copy[i].Index == element->Index) {
                copy[i] = *element;
                kept = true;
            }
        }
        if (!kept)
            copy[element->Index] = *element;
    }
    Repaint(nullptr);
    return RET_OK;
}

namespace {
// Sets the text or the image of element i of the display's copy and repaints the span of its
// old and new rectangles.
template <class Change>
CENDRA_RESULT ChangeElement(int16_t i, const char* function, Change change)
{
    if (i < 0 || i >= CENDRA_STATUS_ELEMENTS || !Used(DispGetState().statusBar.Elements[i])) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, function);
        return ERR_INVALID_ARG;
    }
    SDyraStatusElement& e = DispGetState().statusBar.Elements[i];
    // The element is filed by its own Index, which the copy carries.
    const int16_t slot = int16_t(e.Index);
    GdiRect before{};
    const bool hadBefore = SB_GetElementRect(slot, &before) == RET_OK;
    change(e);
    File(&e);
    GdiRect after{};
    const bool hasAfter = SB_GetElementRect(slot, &after) == RET_OK;
    if (!hadBefore)
        before = after;
    if (!hasAfter)
        after = before;
    const int32_t left = before.x < after.x ? before.x : after.x;
    const int32_t rightA = int32_t(before.x) + before.width;
    const int32_t rightB = int32_t(after.x) + after.width;
    const int32_t right = rightA > rightB ? rightA : rightB;
    const GdiRect span{int16_t(left), 0, GdiSat16(right - left), BarHeight()};
    Repaint(&span);
    return RET_OK;
}
} // namespace

CENDRA_RESULT SB_SetElementFuncText(int16_t element, const char* text)
{
    return ChangeElement(element, "SetStatusBarElementFuncText", [text](SDyraStatusElement& e) {
        e.Text = text;
        // At most 79 characters of the host's text are read into the copy.
        const size_t n = text ? strnlen(text, CENDRA_STATUS_TEXT_COPY - 1) : 0;
        std::memcpy(e.TextCopy, text ? text : "", n);
        std::memset(e.TextCopy + n, 0, sizeof e.TextCopy - n);
    });
}

CENDRA_RESULT SB_SetElementFuncSymbol(int16_t element, const SDyraImage* image)
{
    return ChangeElement(element, "SetStatusBarElementFuncSymbol", [image](SDyraStatusElement& e) { e.Image = image; });
}

CENDRA_RESULT SB_GetElementRect(int16_t i, GdiRect* rect)
{
    if (i < 0 || i >= CENDRA_STATUS_ELEMENTS || !rect || !g_bar.filed)
        return ERR_INVALID_ARG;
    const SDyraStatusElement& e = g_bar.elements[i];
    const int16_t x = GdiSat16(e.X);
    switch (e.Kind) {
    case 1: {
        uint16_t w = 0, h = 0;
        const GDI_HANDLE font = Frame().displayFont;
        if (!font)
            return ERR_INVALID_ARG;
        GdiFontMeasureTextN(font, e.TextCopy, CopyLength(e.TextCopy), &w, &h);
        *rect = GdiRect{x, 0, GdiSat16(w), GdiSat16(h)};
        return RET_OK;
    }
    case 2:
        *rect = e.Image ? GdiRect{x, 0, GdiSat16(e.Image->Width), BarHeight()} : GdiRect{x, 0, 0, 0};
        return RET_OK;
    default:
        *rect = GdiRect{0, 0, BarWidth(), BarHeight()};
        return ERR_INVALID_ARG;
    }
}

CENDRA_RESULT TouchStatusbar(int16_t x, int16_t y, int16_t kind)
{
    for (int16_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
        if (!Used(g_bar.elements[i]))
            continue;
        GdiRect r{};
        const CENDRA_RESULT got = SB_GetElementRect(i, &r);
        if (got != RET_OK) {
            DispLogReport(got, __LINE__, "TouchStatusbar");
            continue;
        }
        if (!DispInside(r, x, y))
            continue;
        if (DispClickCallback click = DispGetState().clickCallback)
            click(1, -1, i, -1, kind);
        break;
    }
    return RET_FALSE;
}

void SB_Show()
{
    DispFrameState& f = Frame();
    if (!f.statusBar)
        return;
    GdiWndShow(f.statusBar);
    GdiWndInvalidate(f.statusBar, nullptr);
    f.statusBarShown = true;
}

void SB_Hide()
{
    DispFrameState& f = Frame();
    if (f.statusBar)
        GdiWndHide(f.statusBar);
    f.statusBarShown = false;
}

void SB_Done()
{
    for (GDI_HANDLE& h : g_bar.bitmaps)
        h = 0;
}
