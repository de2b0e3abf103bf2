// Painting of the content area: its window and paint procedure, the page background colour or
// picture, the heading and the display elements (frame, background picture, label and one
// function: text, symbol, value bar or data-logger chart).
#include "ui/DispContent.h"

#include <algorithm>

#include "base/DispLog.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWnd.h"
#include "ui/DispChart.h"
#include "ui/DispContentModes.h"

namespace {
constexpr uint16_t kAlignLeft = 1;
DispContentState g_content;

DispFrameState& Frame() { return DispGetState().frame; }

// Bitmaps belong to one start of the graphics library; after a restart they name nothing.
bool BitmapsLive() { return GdiIsRunning() && GdiStartCount() == g_content.bitmapStart; }

void Release(GDI_HANDLE& h)
{
    if (h && BitmapsLive())
        CA_ImageRelease(&h);
    h = 0;
}

int16_t Sat(int32_t v) { return GdiSat16(v); }

// Element extents beyond what the screen can show are cut; the drawing is clipped anyway.
constexpr int32_t kMaxExtent = 4096;
int32_t Extent(uint16_t v) { return std::min<int32_t>(v, kMaxExtent); }

bool IsEditMode(int16_t m) { return (m >= CA_MODE_TEXT_EDIT && m <= CA_MODE_PIN) || m == CA_MODE_IP || m == CA_MODE_IP_PORT; }
bool IsTextViewMode(int16_t m) { return m >= CA_MODE_RSS && m <= CA_MODE_EMAIL; }

// Colours of element i: frame by Style, text and background by active and pressed.
struct ElementColours {
    uint8_t top3d, bottom3d, border, font, background;
};
ElementColours ColoursOf(const SDyraAnzeigeelement& e, int16_t i)
{
    const bool active = i == g_content.active;
    const bool pressed = i == g_content.pressed;
    ElementColours c{DISP_COL_TRANSPARENT, DISP_COL_TRANSPARENT, DISP_COL_TRANSPARENT,
                     active ? uint8_t(DISP_COL_TEXT_ACTIVE) : uint8_t(DISP_COL_TEXT),
                     active ? uint8_t(DISP_COL_ACTIVE_BG) : uint8_t(DISP_COL_ELEMENT_BG)};
    if (e.TransparentBackground == 1)
        c.background = DISP_COL_TRANSPARENT;
    if ((e.Style == 1 && !pressed) || (e.Style == 2 && active)) {
        c.top3d = DISP_COL_TOP3D;
        c.bottom3d = DISP_COL_BOTTOM3D;
        c.border = DISP_COL_FRAME;
    } else if (e.Style == 1 && pressed) {
        c.top3d = DISP_COL_TOP3D_PRESSED;
        c.bottom3d = DISP_COL_BOTTOM3D_PRESSED;
        c.border = DISP_COL_FRAME_PRESSED;
    }
    return c;
}

// A formatted text from the host is drawn only when every command in it is one the graphics
// library knows; an unknown one would stop the library.
bool FormattedUsable(const char* text)
{
    GdiFmtReader reader(text, kGdiTextMaxUnits, false);
    GdiFmtToken t;
    while (reader.Next(&t))
        if (t.kind == GdiFmtToken::Command && !GdiFmtIsCommand(t.value))
            return false;
    return true;
}

// A text in a rectangle: formatted when its first byte is 1, else plain.
void Text(const DispPaint& p, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags)
{
    if (w <= 0 || h <= 0)
        return;
    if (text && text[0] == 1) {
        if (!FormattedUsable(text)) {
            DispLogReport(ERR_INVALID_ARG, __LINE__, "DrawAnzeigeelement");
            return;
        }
        GdiCtxDrawFormattedText(p.ctx, text, Sat(x), Sat(y), Sat(w), Sat(h), flags);
    }
    else
        GdiCtxDrawTextRect(p.ctx, text ? text : "", Sat(x), Sat(y), Sat(w), Sat(h), flags);
}

void TextColours(const DispPaint& p, uint8_t text)
{
    GdiCtxSetFont(p.ctx, 0, Frame().pageFont);
    p.SetSlot(0, DISP_COL_TRANSPARENT);
    p.SetSlot(1, text);
}

// Draws the top-left dw × dh pixels of a bitmap, cut to the bitmap.
void Picture(const DispPaint& p, GDI_HANDLE bmp, int32_t x, int32_t y, int32_t dw, int32_t dh)
{
    GdiBitmapInfo info{};
    GdiBmpGetInfo(bmp, &info);
    dw = std::min<int32_t>(dw, info.width);
    dh = std::min<int32_t>(dh, info.height);
    if (dw <= 0 || dh <= 0)
        return;
    GdiCtxDrawBitmap(p.ctx, bmp, Sat(x), Sat(y), 0, 0, Sat(dw), Sat(dh));
}

// Offset and drawn extent of an element background picture along one axis: place 0 at `at`,
// `start` (left/top), `centre`, `end` (right/bottom); other values at 0 with the picture's extent.
struct Span {
    int32_t offset, extent;
};
Span Place(uint16_t place, uint16_t start, uint16_t centre, uint16_t end, int32_t size, int32_t picture, uint16_t at)
{
    if (place == 0) {
        const int32_t o = std::min<int32_t>(at, size);
        return Span{o, std::min<int32_t>(picture, size - o - 4)};
    }
    if (place == start)
        return Span{0, std::min<int32_t>(picture, size - 4)};
    if (place == centre)
        return size - 4 < picture ? Span{0, size - 4} : Span{(size - picture - 4) / 2, picture};
    if (place == end)
        return size - 4 < picture ? Span{0, size - 4} : Span{size - picture - 4, picture};
    return Span{0, picture};
}

CENDRA_RESULT DrawFunction(const DispPaint& p, const SDyraAnzeigeelement& e, int16_t i, int32_t x, int32_t y,
                           int32_t w, int32_t h, int32_t s, uint8_t font)
{
    switch (e.FuncKind) {
    case 0:
        return RET_OK;
    case 1: {
        if (e.Width < e.FuncOffset)
            return ERR_INVALID_ARG;
        int32_t o = e.FuncOffset;
        uint16_t flag = e.FuncHAlign;
        switch (e.FuncHAlign) {
        case 0: o = e.FuncOffset; flag = kAlignLeft; break;
        case 1: o = 3; flag = kAlignLeft; break;
        case 4: o = 3; flag = GDI_ALIGN_RIGHT; break;
        case 2: o = 0; flag = GDI_ALIGN_HCENTER; break;
        default: break;
        }
        TextColours(p, font);
        Text(p, e.FuncText, x + 2 + o, y + s + 2, w - o - 4, h - 5, uint16_t(e.FuncVAlign | flag));
        return RET_OK;
    }
    case 2: {
        GDI_HANDLE& bmp = g_content.symbols[i];
        Release(bmp);
        if (!e.Symbol)
            return RET_OK;
        const CENDRA_RESULT made = CA_ImageCreate(e.Symbol, &bmp);
        if (made != RET_OK)
            return made;
        const int32_t pw = e.Symbol->Width, ph = e.Symbol->Height;
        const Span v = h - 4 < ph ? Span{0, h - 4} : Span{(h - ph - 4) / 2, ph};
        Span u{e.FuncOffset, pw};
        switch (e.FuncHAlign) {
        case 1: u = Span{2, std::min<int32_t>(pw, w - 4)}; break;
        case 2: u = w - 4 < pw ? Span{2, w - 4} : Span{(w - pw - 4) / 2, pw}; break;
        case 4: u = w - 4 < pw ? Span{0, w - 4} : Span{w - pw - 4, pw}; break;
        default: break;
        }
        Picture(p, bmp, x + u.offset, y + v.offset + 2, u.extent, v.extent);
        return RET_OK;
    }
    case 3: {
        const int32_t L = w - int32_t(e.FuncOffset) - 4;
        p.Fill(DISP_COL_BAR_BG, Sat(x + e.FuncOffset + 2), Sat(y + 3), Sat(L - 1), Sat(h - 6));
        // The value counts inside the range: below Min the bar is empty, above Max full. A range
        // of 0 or a Max below Min shows an empty bar.
        if (e.Max <= e.Min || L <= 3)
            return RET_OK;
        const int32_t value = std::clamp<int32_t>(e.Value, e.Min, e.Max);
        const int32_t percent = (value - e.Min) * 100 / (int32_t(e.Max) - e.Min);
        const int32_t f = std::min<int32_t>(percent * L / 100, L - 3);
        p.Fill(DISP_COL_BAR_FILL, Sat(x + e.FuncOffset + 3), Sat(y + 4), Sat(f), Sat(h - 8));
        return RET_OK;
    }
    case 4: {
        if (!e.Diagram)
            return ERR_INVALID_ARG;
        const DispState& st = DispGetState();
        DispChartSettings cs;
        cs.font = Frame().pageFont;
        cs.fontColour = font;
        cs.transparentColour = DISP_COL_TRANSPARENT;
        cs.dateFormat = st.display.DateFormat;
        cs.clock24h = st.display.Clock24h;
        cs.weekWord = st.keyLabels[11];
        return DispDrawDatalogger(p, e, cs);
    }
    default:
        return ERR_INVALID_ARG;
    }
}

// The paint: window background, edit mode or page background, text view, heading, elements.
void Paint(GDI_HANDLE wnd, const GdiRect* rect)
{
    DispFrameState& f = Frame();
    const int16_t mode = g_content.mode;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, wnd) != GDI_OK) {
        DispLogReport(ERR_GDI, __LINE__, "CallbackContentArea");
        return;
    }
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    if (rect)
        GdiCtxSetClip(&ctx, rect);
    DispPaint paint;
    paint.ctx = &ctx;
    paint.colors = f.colors.Colors;
    paint.SetSlot(0, DISP_COL_CONTENT_BG);
    const auto background = [&] {
        if (DispSchemeOpaque(DISP_COL_CONTENT_BG)) {
            paint.SetSlot(0, DISP_COL_CONTENT_BG);
            GdiCtxFillRect(&ctx, 0, 0, f.width, f.height);
        }
    };
    // 1. Edit modes draw their editor over the background.
    if (IsEditMode(mode)) {
        background();
        const CENDRA_RESULT r = mode == CA_MODE_TEXT_EDIT ? CA_ModeTextEditPaint(&ctx) : CA_ModeValueEditPaint(&ctx);
        if (r < 0)
            DispLogReport(r, __LINE__, "CallbackContentArea");
    } else if (mode > CA_MODE_IP_PORT || mode < 0) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "CallbackContentArea");
    }
    // 2. The page background.
    const SDyraImage* picture = g_content.page.BackgroundImage;
    if (picture) {
        if (picture->Width < f.width || picture->Height < f.height || picture->FillFirst == 1)
            background();
        const CENDRA_RESULT r = DrawBackgroundImage(paint);
        if (r < 0)
            DispLogReport(r, __LINE__, "CallbackContentArea");
        paint.pageBitmap = g_content.pageBitmap;
    } else if (mode == CA_MODE_NORMAL || IsTextViewMode(mode)) {
        background();
    }
    // 3. The text view's lines.
    if (IsTextViewMode(mode)) {
        const CENDRA_RESULT r = CA_ModeTextViewDraw();
        if (r < 0)
            DispLogReport(r, __LINE__, "CallbackContentArea");
    }
    // 4. The heading.
    const SDyraPage& page = g_content.page;
    if (page.ShowHeading != 0 && page.Heading) {
        TextColours(paint, DISP_COL_HEADING);
        Text(paint, page.Heading, 0, page.ShowStatusbar != 0 ? 35 : 5, f.width, 17,
             GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
    }
    // 5. The elements.
    DrawAllAnzeigeelemente(paint);
    GdiCtxCloseWindow(&ctx);
    // 6. The text view's picture.
    if (mode == CA_MODE_RSS_PICTURE) {
        const CENDRA_RESULT r = CA_ModeTextViewDrawPicture();
        if (r < 0)
            DispLogReport(r, __LINE__, "CallbackContentArea");
    }
}

void CallbackContentArea(GDI_HANDLE wnd, uintptr_t, uint32_t kind, intptr_t param)
{
    if (kind != GDI_WM_PAINT)
        return;
    Paint(wnd, reinterpret_cast<const GdiRect*>(param));
}
} // namespace

DispContentState& CA_State() { return g_content; }

namespace {

// Forgets the page: its pointers are the host's and need not outlive the display.
void ForgetPage()
{
    g_content.page = SDyraPage{};
    g_content.selected = g_content.active = g_content.pressed = g_content.released = -1;
}
} // namespace

void CA_Init()
{
    // A new start of the graphics library shows no page yet.
    if (GdiStartCount() != g_content.bitmapStart)
        ForgetPage();
    // Bitmaps of the running library are given back; those of an earlier start went with it.
    Release(g_content.pageBitmap);
    for (int i = 0; i < CENDRA_PAGE_ELEMENTS; ++i) {
        Release(g_content.backgrounds[i]);
        Release(g_content.symbols[i]);
    }
    g_content.pageBitmapId = 0;
    g_content.bitmapStart = GdiStartCount();
    g_content.selected = g_content.active = g_content.pressed = g_content.released = -1;
}

void CA_Done()
{
    // The library has gone with the bitmaps: forgotten, not released.
    g_content.pageBitmap = 0;
    g_content.pageBitmapId = 0;
    for (int i = 0; i < CENDRA_PAGE_ELEMENTS; ++i)
        g_content.backgrounds[i] = g_content.symbols[i] = 0;
    ForgetPage();
}

GDI_HANDLE CA_CreateWindow(GDI_HANDLE root)
{
    const DispFrameState& f = Frame();
    const GDI_HANDLE w = GdiWndCreate(0, 0, f.width, f.height, CallbackContentArea, 0);
    if (!w) {
        DispLogReport(ERR_GDI, __LINE__, "CA_CreateWindow");
        return 0;
    }
    GdiWndInsert(w, root);
    GdiWndAttachView(w);
    return w;
}

int16_t CA_GetContentMode() { return g_content.mode; }
void CA_SetContentMode(int16_t mode) { g_content.mode = mode; }

void CA_Repaint(const GdiRect* rect)
{
    const GDI_HANDLE w = Frame().content;
    if (w)
        GdiWndInvalidate(w, rect);
}

GdiRect CA_ElementRect(const SDyraAnzeigeelement& e)
{
    return GdiRect{e.Left, e.Top, Sat(Extent(e.Width)), Sat(Extent(e.Height))};
}

CENDRA_RESULT DrawBackgroundImage(const DispPaint& paint)
{
    const SDyraImage* picture = g_content.page.BackgroundImage;
    if (!picture)
        return RET_FALSE;
    if (!g_content.pageBitmap || g_content.pageBitmapId != picture->Id) {
        Release(g_content.pageBitmap);
        // A failed conversion is tried once more.
        CENDRA_RESULT r = CA_ImageCreate(picture, &g_content.pageBitmap);
        if (r != RET_OK)
            r = CA_ImageCreate(picture, &g_content.pageBitmap);
        if (r != RET_OK) {
            g_content.pageBitmap = 0;
            return r;
        }
        g_content.pageBitmapId = picture->Id;
    }
    const DispFrameState& f = Frame();
    Picture(paint, g_content.pageBitmap, 0, 0, f.width, f.height);
    return RET_OK;
}

CENDRA_RESULT DrawAnzeigeelement(const DispPaint& p, int16_t i)
{
    // 1. Existing elements only; an element without extent draws nothing.
    if (!CA_ValidIndex(i))
        return RET_FALSE;
    const SDyraAnzeigeelement& e = g_content.page.Elements[i];
    if (!CA_Used(e))
        return RET_FALSE;
    if (e.Width == 0 || e.Height == 0)
        return RET_FALSE;
    const int32_t x = e.Left, y = e.Top, w = Extent(e.Width), h = Extent(e.Height);
    // 2. Colours.
    const ElementColours c = ColoursOf(e, i);
    // 3. Frame, inside and 3-D edges.
    p.Outline(c.border, Sat(x), Sat(y), Sat(w), Sat(h));
    p.Fill(c.background, Sat(x + 2), Sat(y + 2), Sat(w - 4), Sat(h - 4));
    p.Line(c.top3d, Sat(x + 1), Sat(y + 1), Sat(x + 1), Sat(y + h - 1));
    p.Line(c.top3d, Sat(x + 1), Sat(y + 1), Sat(x + w - 1), Sat(y + 1));
    p.Line(c.bottom3d, Sat(x + w - 2), Sat(y + 2), Sat(x + w - 2), Sat(y + h - 2));
    p.Line(c.bottom3d, Sat(x + 2), Sat(y + h - 2), Sat(x + w - 2), Sat(y + h - 2));
    // 4. The pressed element's texts sit one pixel lower.
    const int32_t s = i == g_content.pressed ? 1 : 0;
    // 5. The background picture, converted anew at every drawing.
    GDI_HANDLE& bmp = g_content.backgrounds[i];
    Release(bmp);
    if (e.BackgroundImage) {
        const CENDRA_RESULT made = CA_ImageCreate(e.BackgroundImage, &bmp);
        if (made != RET_OK)
            return made;
        const Span v = Place(e.ImageVPlace, 8, 16, 32, h, e.BackgroundImage->Height, e.ImageY);
        const Span u = Place(e.ImageHPlace, 1, 2, 4, w, e.BackgroundImage->Width, e.ImageX);
        Picture(p, bmp, x + u.offset + 2, y + v.offset + 2, u.extent, v.extent);
    }
    // 6. The label.
    if (e.Label) {
        TextColours(p, c.font);
        Text(p, e.Label, x + 2 + e.Indent, y + s + 2, w - int32_t(e.Indent) - 4, h - 5,
             uint16_t(e.LabelVAlign | e.LabelHAlign));
    }
    DispLogReport(RET_OK, __LINE__, "DrawAnzeigeelement");
    // 7. The function; its failure is reported and kept.
    const CENDRA_RESULT r = DrawFunction(p, e, i, x, y, w, h, s, c.font);
    if (r != RET_OK) {
        DispLogReport(r, __LINE__, "DrawAnzeigeelement");
        DispSetLastResult(r);
    }
    // 8. The end.
    DispLogReport(RET_OK, __LINE__, "DrawAnzeigeelement");
    return RET_OK;
}

void DrawAllAnzeigeelemente(const DispPaint& p)
{
    for (int16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i) {
        if (!CA_Used(g_content.page.Elements[i]))
            continue;
        const CENDRA_RESULT r = DrawAnzeigeelement(p, i);
        if (r < 0)
            DispLogReport(r, __LINE__, "DrawAllAnzeigeelemente");
    }
}

CENDRA_RESULT InvalidateAnzeigeelement(int16_t i)
{
    if (!CA_ValidIndex(i) || !CA_Used(g_content.page.Elements[i]))
        return ERR_INVALID_ARG;
    DispFrameState& f = Frame();
    if (!f.content)
        return ERR_GDI;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, f.content) != GDI_OK)
        return ERR_GDI;
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    DispPaint paint;
    paint.ctx = &ctx;
    paint.colors = f.colors.Colors;
    paint.pageBitmap = g_content.page.BackgroundImage ? g_content.pageBitmap : 0;
    const CENDRA_RESULT r = DrawAnzeigeelement(paint, i);
    GdiCtxCloseWindow(&ctx);
    if (DispGetState().display.Orientation == 1) {
        const GdiRect rect = CA_ElementRect(g_content.page.Elements[i]);
        GdiWndInvalidate(f.content, &rect);
    }
    return r;
}
