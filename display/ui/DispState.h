#pragma once
// State of the display application: what the export layer keeps (callbacks, client mode, the
// stored schemes) and the display frame shared by every part (set-up copy, screen size, frame
// rectangles, fonts, the colours handed at the last scheme load, the current page and the
// handles of the root and frame windows). One display per process; all of it is static.
#include "Cendra.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiWndRect.h"

// Scheme colour numbers: what each of the 30 colours of a scheme paints.
enum DispColorIndex : uint8_t {
    DISP_COL_UNUSED = 0,
    DISP_COL_CONTENT_BG = 1,          // content background, root window, edit modes
    DISP_COL_SCROLL_DISABLED = 2,     // disabled scroll-bar symbol
    DISP_COL_SCROLL_BG = 3,
    DISP_COL_STATUS_BG = 4,
    DISP_COL_KEY_FACE = 5,
    DISP_COL_ELEMENT_BG = 6,
    DISP_COL_FRAME_PRESSED = 7,       // element and soft-key frame while pressed
    DISP_COL_FRAME = 8,               // element and soft-key frame
    DISP_COL_TRANSPARENT = 9,         // background of every text
    DISP_COL_TEXT = 10,               // element text, scroll-bar symbol
    DISP_COL_TEXT_ACTIVE = 11,        // active element text, pressed soft-key text and symbol
    DISP_COL_EDIT = 12,               // edit modes only
    DISP_COL_TOP3D = 13,
    DISP_COL_BOTTOM3D = 14,
    DISP_COL_TOP3D_PRESSED = 15,
    DISP_COL_BOTTOM3D_PRESSED = 16,
    DISP_COL_ACTIVE_BG = 17,
    DISP_COL_BAR_BG = 18,
    DISP_COL_BAR_FILL = 19,
    DISP_COL_STATUS_TEXT = 20,
    DISP_COL_KEY_TEXT = 21,
    DISP_COL_LINE_A = 22,             // status bar 2 above its bottom; scroll bar at x 0
    DISP_COL_LINE_B = 23,             // status bar bottom line; scroll bar at x 1
    DISP_COL_HEADING = 24,
    DISP_COL_CHART_PLOT = 25,
    DISP_COL_CHART_AXES = 26,
    DISP_COL_CHART_CURVE1 = 27,
    DISP_COL_CHART_CURVE2 = 28,
    DISP_COL_CHART_GRID = 29,
};

// The display frame's windows, fonts and layout (valid between DispInitDisplay and DispDone).
struct DispFrameState {
    int16_t width = 320;              // screen W: 320 landscape, 240 portrait
    int16_t height = 240;             // screen H
    int16_t keyWidth = 80;            // W / 4
    GdiRect contentRect{};            // 0, 0, W, H
    GdiRect statusRect{};             // 0, 0, W, StatusbarHeight
    GdiRect scrollRect{};             // W - ScrollbarWidth, y, ScrollbarWidth, h (see the layout)
    GdiRect keyRect{};                // 0, H - KeyAreaHeight, W, KeyAreaHeight

    GDI_HANDLE displayFont = 0;       // chosen by the set-up's FontSet
    GDI_HANDLE pageFont = 0;          // chosen by the page's FontSet, renewed for every page
    GDI_HANDLE symbolFont = 0;        // the scroll bar's symbols
    GDI_HANDLE editFont = 0;          // the edit modes' symbols

    GDI_HANDLE root = 0;
    GDI_HANDLE content = 0;           // made by the content area
    GDI_HANDLE statusBar = 0;
    GDI_HANDLE scrollBar = 0;
    GDI_HANDLE keyArea = 0;

    int16_t loadedScheme = -1;        // the scheme last loaded, -1 none
    SDyraDisplayColor colors{};       // the colours handed at the last scheme load
    SDyraPage page{};                 // the current page
    uint16_t keyAreaFlag = 0;         // HasKeys of the element the key area shows, 0 none
    bool scrollBarShown = false;
    bool statusBarShown = false;
    bool started = false;             // DispInitDisplay ran on a running graphics library
    uint32_t libraryStart = 0;        // the graphics library start the handles belong to
};

struct DispState {
    DispKeyCallback keyCallback = nullptr;       // as installed by DispSetKeyEvent
    DispKeyCallback keyCallbackInUse = nullptr;  // taken over by DispInitDisplay
    DispClickCallback clickCallback = nullptr;   // read at once by every part
    DispEditCallback editCallback = nullptr;
    int16_t clientMode = 0;
    SDyraDisplay display{};
    uint8_t keyboardMap[CENDRA_KEYBOARD_MAP]{};
    const char* keyLabels[CENDRA_KEY_LABELS]{};  // the host's key-label texts (pointers kept)
    SDyraStatusBar statusBar{};                  // the display's copy of the status bar record
    SDyraDisplayColor schemes[CENDRA_SCHEMES]{};
    DispFrameState frame;
};

DispState& DispGetState();

// The display library's own memory area for the graphics library (64-byte aligned).
constexpr uint32_t kDispMemoryAreaSize = 0x3FF000;
uint8_t* DispMemoryArea();

// A colour of the current scheme as the graphics library takes it (the attribute's low 2 bits).
inline GdiColorRec DispColor(const SDyraColor& c)
{
    return GdiColorRec{uint8_t(c.R & 15), uint8_t(c.G & 15), uint8_t(c.B & 15), uint8_t(c.Attr & 3)};
}
inline GdiColorRec DispSchemeColor(uint8_t index)
{
    return DispColor(DispGetState().frame.colors.Colors[index < CENDRA_SCHEME_COLORS ? index : 0]);
}
// The display application draws nothing with a colour whose attribute is not 0.
inline bool DispOpaque(const SDyraColor& c) { return c.Attr == 0; }
inline bool DispSchemeOpaque(uint8_t index)
{
    return index < CENDRA_SCHEME_COLORS && DispOpaque(DispGetState().frame.colors.Colors[index]);
}
inline bool DispInside(const GdiRect& r, int32_t x, int32_t y)
{
    return x >= r.x && x < int32_t(r.x) + r.width && y >= r.y && y < int32_t(r.y) + r.height;
}
