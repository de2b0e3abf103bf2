// The display frame: start-up on a set-up record, the root and frame windows, the eight colour
// schemes and their hand-over, pages, the scroll-bar layout, touch and button routing, shut-down.
#include "ui/DispFrame.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "base/DispLog.h"
#include "gdi/GdiErr.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontData.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiScr.h"
#include "gdi/GdiWnd.h"
#include "ui/DispModes.h"

namespace {
constexpr GdiColorRec kScreenBackground{2, 6, 9, GDI_ATTR_OPAQUE};
constexpr GdiColorRec kRootFill{3, 3, 3, GDI_ATTR_OPAQUE};

DispFrameState& Frame() { return DispGetState().frame; }

bool ValidScheme(int32_t scheme) { return scheme >= 0 && scheme < CENDRA_SCHEMES; }

// Handles of the frame belong to one start of the graphics library; after a restart they name
// nothing and are forgotten without release.
bool HandlesLive()
{
    const DispFrameState& f = Frame();
    return f.started && GdiIsRunning() && GdiStartCount() == f.libraryStart;
}

void ReleaseFonts()
{
    DispFrameState& f = Frame();
    if (HandlesLive()) {
        for (GDI_HANDLE h : {f.displayFont, f.pageFont, f.symbolFont, f.editFont})
            if (h)
                GdiResRelease(h);
    }
    f.displayFont = f.pageFont = f.symbolFont = f.editFont = 0;
}

// Fills the root window's area with one colour, opaque whatever its attribute.
void FillRoot(GdiColorRec color)
{
    DispFrameState& f = Frame();
    if (!f.root)
        return;
    color.attr = GDI_ATTR_OPAQUE;
    GdiCtx ctx{};
    if (GdiCtxOpenWindow(&ctx, f.root) != GDI_OK) {
        DispLogReport(ERR_GDI, __LINE__, "FillRoot");
        return;
    }
    GdiCtxSetColor(&ctx, 0, &color);
    GdiCtxFillRect(&ctx, 0, 0, f.width, f.height);
    GdiCtxCloseWindow(&ctx);
}

int16_t Clamp(uint16_t value, int16_t limit) { return int16_t(value > uint16_t(limit) ? limit : value); }

bool EditorRuns(int16_t mode) { return (mode >= 1 && mode <= 5) || mode == 9 || mode == 10; }

// The scroll bar by the set-up's ScrollbarMode, as at every page and every touch. While an
// editor runs it is hidden: the keyboard and the keypad reach under it.
CENDRA_RESULT ApplyScrollbarMode()
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    const int16_t mode = s.display.ScrollbarMode;
    if (mode < 0 || mode > 2) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "ScrollbarMode");
        return ERR_INVALID_ARG;
    }
    if (!DispScrollbarShows(f.page)) {
        SC_Hide();
        return RET_OK;
    }
    if (mode == 2)
        SC_SetPage(f.page, 0);
    SC_Show();
    return ResizeWindowScrollbar();
}

// A new set-up on windows that stand already: the status bar and the key area take the new
// rectangles (the scroll bar is laid out whenever it is shown). Left at the rectangles of the
// first set-up they could cover the content window and hide its direct redraws.
void LayOutFrameWindows()
{
    const DispFrameState& f = Frame();
    for (const auto& [w, r] : {std::pair{f.statusBar, f.statusRect}, std::pair{f.keyArea, f.keyRect}}) {
        if (!w)
            continue;
        GdiWndMove(w, r.x, r.y);
        GdiWndResize(w, r.width, r.height);
    }
}

// Reports a failure of a part that handled a touch; the touch goes on.
void ReportFailure(CENDRA_RESULT r, int line, const char* function)
{
    if (r < 0)
        DispLogReport(r, line, function);
}
} // namespace

static CENDRA_RESULT ShowPage(const SDyraPage* page, int16_t activate, int16_t keep);
static CENDRA_RESULT ShowPageAgain();

GDI_HANDLE DispLoadFont(int16_t fontSet) { return GdiResLoad(GdiBuiltinFont(fontSet), 0); }

bool DispScrollbarShows(const SDyraPage& page)
{
    const DispState& s = DispGetState();
    if (EditorRuns(CA_GetContentMode()))
        return false;
    switch (s.display.ScrollbarMode) {
    case 0: return true;
    case 1: return false;
    case 2: return page.PrevPage >= 0 || page.NextPage >= 0;
    default: return s.frame.scrollBarShown;
    }
}

CENDRA_RESULT InitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar, const char* const* keyLabels,
                          int16_t mode)
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    if (!display) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "InitDisplay");
        return RET_OK;
    }
    // 1. A fresh graphics library on the library's own memory area.
    if (mode == 1) {
        DispModesDone();
        GdiDone();
        GdiInit(DispMemoryArea(), kDispMemoryAreaSize);
        f = DispFrameState{};
        f.started = true;
        f.libraryStart = GdiStartCount();
        DispLogReport(RET_OK, __LINE__, "InitDisplay");
    } else if (!f.started || !GdiIsRunning() || GdiStartCount() != f.libraryStart) {
        // No graphics library of ours runs: the set-up is taken, nothing is drawn.
        DispLogReport(ERR_GDI, __LINE__, "InitDisplay");
        f.started = false;
    }
    const bool live = HandlesLive();

    // 2. No scheme loaded; the screen background.
    f.loadedScheme = -1;
    if (live)
        GdiScrSetBackground(&kScreenBackground);

    // 3. The set-up and its keyboard map.
    s.display = *display;
    std::memcpy(s.keyboardMap, display->KeyboardMap, sizeof s.keyboardMap);
    for (int i = 0; i < CENDRA_KEY_LABELS; ++i)
        s.keyLabels[i] = keyLabels ? keyLabels[i] : nullptr;

    // 4. Screen size and frame rectangles; heights and widths beyond the screen are cut to it.
    f.width = display->Orientation == 1 ? 240 : 320;
    f.height = display->Orientation == 1 ? 320 : 240;
    f.keyWidth = int16_t(f.width / 4);
    const int16_t sbH = Clamp(display->StatusbarHeight, f.height);
    const int16_t sbW = Clamp(display->ScrollbarWidth, f.width);
    const int16_t kaH = Clamp(display->KeyAreaHeight, f.height);
    f.contentRect = GdiRect{0, 0, f.width, f.height};
    f.statusRect = GdiRect{0, 0, f.width, sbH};
    f.scrollRect = GdiRect{int16_t(f.width - sbW), 0, sbW, int16_t(f.height - kaH)};
    f.keyRect = GdiRect{0, int16_t(f.height - kaH), f.width, kaH};
    if (live && f.root)
        LayOutFrameWindows();
    DispLogReport(RET_OK, __LINE__, "InitDisplay");

    // 5. Fonts.
    if (live) {
        ReleaseFonts();
        f.displayFont = DispLoadFont(display->FontSet);
        f.pageFont = DispLoadFont(display->FontSet);
        f.editFont = GdiResLoad(GdiBuiltinEditFont(), 0);
        f.symbolFont = GdiResLoad(GdiBuiltinSymbolFont(), 0);
        DispLogReport(RET_OK, __LINE__, "InitDisplay");
    }

    // 6. Status bar: the given record, or ten empty elements.
    if (statusBar) {
        s.statusBar = *statusBar;
    } else {
        s.statusBar = SDyraStatusBar{};
        for (uint16_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i)
            s.statusBar.Elements[i].Index = i;
    }
    InitStatusbar(s.statusBar);

    // 7. The parts take the key callback and the set-up.
    s.keyCallbackInUse = s.keyCallback;
    Key_Init();
    CA_Init();

    // 8. The start-up colours in every scheme.
    if (mode == 1)
        for (SDyraDisplayColor& scheme : s.schemes)
            LoadStartUpDisplayColor(&scheme);

    // 9. The end.
    DispLogReport(RET_OK, __LINE__, "InitDisplay");
    return RET_OK;
}

CENDRA_RESULT InitWindows()
{
    DispFrameState& f = Frame();
    if (!HandlesLive()) {
        DispLogReport(ERR_GDI, __LINE__, "InitWindows");
        return RET_OK;
    }
    if (f.root) {
        // The windows of this library start exist already.
        DispLogReport(RET_FALSE, __LINE__, "InitWindows");
        return RET_OK;
    }
    // 1. The root window as the main layer.
    f.root = GdiWndCreate(0, 0, f.width, f.height, nullptr, 0);
    if (!f.root) {
        DispLogReport(ERR_GDI, __LINE__, "InitWindows");
        return RET_OK;
    }
    GdiScrSetLayerWindow(GDI_SCR_MAIN, f.root);
    GdiScrSetLayerPos(GDI_SCR_MAIN, 0, 0);
    GdiWndShow(f.root);
    FillRoot(kRootFill);
    // 2. The content area (the whole screen).
    f.content = CA_CreateWindow(f.root);
    // 4. Key area, scroll bar and status bar, each the topmost child in this order.
    f.keyArea = Key_CreateWindow(f.root);
    f.scrollBar = SC_CreateWindow(f.root);
    f.statusBar = SB_CreateWindow(f.root);
    // 5. The end.
    DispLogReport(RET_OK, __LINE__, "InitWindows");
    return RET_OK;
}

CENDRA_RESULT InitDisplayColors(const SDyraDisplayColor& colors, int16_t scheme)
{
    if (!ValidScheme(scheme)) {
        DispLogReport(ERR_OUT_OF_RANGE, __LINE__, "InitDisplayColors");
        return ERR_OUT_OF_RANGE;
    }
    DispGetState().schemes[scheme] = colors;
    return RET_OK;
}

CENDRA_RESULT UpdateColors(const SDyraDisplayColor& colors, int16_t scheme)
{
    const CENDRA_RESULT r = InitDisplayColors(colors, scheme);
    if (r != RET_OK || !HandlesLive())
        return r;
    // The parts keep the colours of the last scheme load; the repaint shows what they hold.
    const DispFrameState& f = Frame();
    for (GDI_HANDLE w : {f.statusBar, f.keyArea, f.scrollBar, f.content})
        if (w)
            GdiWndInvalidate(w, nullptr);
    return r;
}

CENDRA_RESULT LoadDisplayColor(int16_t scheme)
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    if (scheme < -1 || scheme >= CENDRA_SCHEMES) {
        DispLogReport(ERR_OUT_OF_RANGE, __LINE__, "LoadDisplayColor");
        return ERR_OUT_OF_RANGE;
    }
    const int32_t resolved = scheme == -1 ? int32_t(s.display.DefaultColorScheme) : scheme;
    // The default scheme comes with the set-up record and is checked like any scheme number.
    if (!ValidScheme(resolved)) {
        DispLogReport(ERR_OUT_OF_RANGE, __LINE__, "LoadDisplayColor");
        return ERR_OUT_OF_RANGE;
    }
    if (resolved == f.loadedScheme)
        return RET_OK;
    f.loadedScheme = scheme;
    f.colors = s.schemes[resolved];
    if (HandlesLive())
        FillRoot(DispColor(f.colors.Colors[DISP_COL_CONTENT_BG]));
    return RET_OK;
}

CENDRA_RESULT SetDisplayDefaultColor(int16_t scheme)
{
    if (!ValidScheme(scheme)) {
        DispLogReport(ERR_OUT_OF_RANGE, __LINE__, "SetDisplayDefaultColor");
        return ERR_OUT_OF_RANGE;
    }
    DispState& s = DispGetState();
    s.display.DefaultColorScheme = uint16_t(scheme);
    return ShowPageAgain();
}

CENDRA_RESULT SetDisplayData(const SDyraDisplay* display)
{
    if (!display) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetDisplayData");
        return ERR_INVALID_ARG;
    }
    DispState& s = DispGetState();
    s.display.ScrollbarMode = display->ScrollbarMode;
    s.display.DefaultColorScheme = display->DefaultColorScheme;
    s.display.FontSet = display->FontSet;
    return ShowPageAgain();
}

CENDRA_RESULT SetPageData(const SDyraPage* page, int16_t activate) { return ShowPage(page, activate, -1); }

// The current page shown again with the element that is active now, whatever the client mode:
// a colour or set-up change is no activation by the host.
static CENDRA_RESULT ShowPageAgain()
{
    const SDyraPage page = DispGetState().frame.page;
    const int16_t active = CA_GetActiveAnzeigeelement();
    return ShowPage(&page, -1, active);
}

// SetPageData; `keep` not negative makes that element the active one again in step 6.
static CENDRA_RESULT ShowPage(const SDyraPage* page, int16_t activate, int16_t keep)
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    if (!page) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "SetPageData");
        return ERR_INVALID_ARG;
    }
    // 1. The page.
    f.page = *page;
    DispLogReport(RET_OK, __LINE__, "SetPageData");
    const bool live = HandlesLive();
    // 2. The page font: 6 is the display font's set.
    if (live) {
        if (f.pageFont)
            GdiResRelease(f.pageFont);
        f.pageFont = DispLoadFont(f.page.FontSet == 6 ? s.display.FontSet : f.page.FontSet);
    }
    // 3. Colours.
    const CENDRA_RESULT colors = LoadDisplayColor(f.page.ColorScheme);
    if (colors != RET_OK) {
        DispLogReport(colors, __LINE__, "SetPageData");
        return colors;
    }
    DispLogReport(RET_OK, __LINE__, "SetPageData");
    if (!live) {
        DispLogReport(ERR_GDI, __LINE__, "SetPageData");
        return RET_OK;
    }
    // 4. Content area and scroll bar take the page.
    ReportFailure(SetContentAreaData(&f.page, 1), __LINE__, "SetPageData");
    ReportFailure(SC_SetPage(f.page, 1), __LINE__, "SetPageData");
    // 5. Status bar.
    if (f.page.ShowStatusbar != 0)
        SB_Show();
    else
        SB_Hide();
    // 6. The element to activate.
    ReportFailure(keep >= 0       ? CA_ReselectAnzeigeelement(keep)
                  : activate < 0 ? ActivateFirstAnzeigeelement()
                                 : CA_ActivateAnzeigeelement(activate),
                  __LINE__, "SetPageData");
    // 7. Scroll bar by its mode.
    ApplyScrollbarMode();
    // 8. The end.
    DispLogReport(RET_OK, __LINE__, "SetPageData");
    return RET_OK;
}

CENDRA_RESULT ResizeWindowScrollbar()
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    const int16_t sbH = f.statusRect.height;
    const int16_t kaH = f.keyRect.height;
    const int32_t y = f.page.ShowStatusbar != 0 ? sbH : 0;
    int32_t h = f.height - kaH - y;
    // The scroll bar reaches down to the screen's bottom whenever the key area is not shown.
    if (f.keyAreaFlag != 1)
        h += kaH;
    f.scrollRect.y = int16_t(y);
    f.scrollRect.height = int16_t(h < 0 ? 0 : h);
    if (h <= 0) {
        // Status bar and key area leave no room: the scroll bar keeps its window as it was.
        DispLogReport(ERR_INVALID_ARG, __LINE__, "ResizeWindowScrollbar");
        return ERR_INVALID_ARG;
    }
    return SC_MoveResize(int16_t(y), int16_t(h));
}

CENDRA_RESULT Touch(int16_t x, int16_t y, int16_t kind)
{
    DispState& s = DispGetState();
    DispFrameState& f = s.frame;
    if (!HandlesLive()) {
        DispLogReport(ERR_GDI, __LINE__, "Touch");
        return ERR_GDI;
    }
    CENDRA_RESULT r = RET_OK;
    // 1. The key area while it shows an element's keys.
    if (f.keyAreaFlag == 1 && DispInside(f.keyRect, x, y)) {
        ReportFailure(TouchKeys(int16_t(x - f.keyRect.x), int16_t(y - f.keyRect.y), kind), __LINE__, "Touch");
        CA_GgfReleaseButton();
        return SC_GgfReleaseButton();
    }
    // 2. The scroll bar by its mode, which may have changed.
    ApplyScrollbarMode();
    // 3. The scroll bar.
    if (f.scrollBarShown && DispInside(f.scrollRect, x, y)) {
        ReportFailure(TouchScrollbar(int16_t(x - f.scrollRect.x), int16_t(y - f.scrollRect.y), kind), __LINE__,
                      "Touch");
        CA_GgfReleaseButton();
        return Key_GgfReleaseButton();
    }
    // 4. The status bar, when its touches are on.
    if (f.page.ShowStatusbar == 1 && DispInside(f.statusRect, x, y)) {
        ReportFailure(TouchStatusbar(int16_t(x - f.statusRect.x), int16_t(y - f.statusRect.y), kind), __LINE__,
                      "Touch");
        CA_GgfReleaseButton();
        Key_GgfReleaseButton();
        return SC_GgfReleaseButton();
    }
    // 5. The content area, or nothing.
    if (DispInside(f.contentRect, x, y)) {
        ReportFailure(TouchContentArea(x, y, kind), __LINE__, "Touch");
        Key_GgfReleaseButton();
        return SC_GgfReleaseButton();
    }
    CA_GgfReleaseButton();
    r = Key_GgfReleaseButton();
    return r;
}

CENDRA_RESULT ButtonPressed(int16_t button)
{
    CENDRA_RESULT r;
    if (button == 0)
        r = ActivatePrevAnzeigeelement();
    else if (button == 1)
        r = ActivateNextAnzeigeelement();
    else if (button >= 2 && button <= 5)
        r = SetKeyState(int16_t(button - 2), 1);
    else
        r = ERR_INVALID_ARG;
    DispLogReport(r, __LINE__, "ButtonPressed");
    return r;
}

CENDRA_RESULT ButtonReleased(int16_t button)
{
    CENDRA_RESULT r;
    if (button == 0 || button == 1)
        r = DispLastResult();
    else if (button >= 2 && button <= 5)
        r = SetKeyState(-1, 1);
    else
        r = ERR_INVALID_ARG;
    DispLogReport(r, __LINE__, "ButtonReleased");
    return r;
}

CENDRA_RESULT Done()
{
    DispFrameState& f = Frame();
    DispLogReport(RET_OK, __LINE__, "Done");
    // The modes hide the splash window and drop their viewers while the library still runs.
    DispModesDone();
    GdiDone();
    // The library has gone with every handle: they are forgotten, not released.
    CA_Done();
    SB_Done();
    const DispFrameState fresh{};
    f.displayFont = f.pageFont = f.symbolFont = f.editFont = 0;
    f.root = f.content = f.statusBar = f.scrollBar = f.keyArea = 0;
    f.started = false;
    f.loadedScheme = fresh.loadedScheme;
    f.keyAreaFlag = 0;
    f.scrollBarShown = f.statusBarShown = false;
    DispLogReport(RET_OK, __LINE__, "Done");
    return RET_OK;
}

CENDRA_RESULT GetTextSize(const char* text, uint16_t* height, uint16_t* width)
{
    if (!text || !height || !width) {
        DispLogReport(ERR_INVALID_ARG, __LINE__, "GetTextSize");
        return ERR_INVALID_ARG;
    }
    *height = 0;
    *width = 0;
    const GDI_HANDLE font = Frame().displayFont;
    if (text[0] == '\0' || !font || !HandlesLive())
        return RET_OK;
    uint8_t* resource = GdiResLock(font);
    GdiFontView view;
    GdiFontViewOf(font, resource, &view);
    uint32_t w = 0;
    bool any = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (!GdiFontHas(view, *p))
            continue;
        any = true;
        w += view.info.width ? view.info.width : GdiFontWidthOf(view, *p);
    }
    const uint16_t fontHeight = view.info.height;
    GdiResUnlock(font);
    *width = uint16_t(w > 0xFFFF ? 0xFFFF : w);
    *height = any ? fontHeight : 0;
    return RET_OK;
}
