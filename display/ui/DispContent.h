#pragma once
// The content area: the window behind the status bar, scroll bar and key area that shows the
// current page (background colour or picture, heading, 16 display elements), chooses the active
// element and turns touches on elements into key and click events. The frame's entry points are
// declared in DispFrame.h; what the edit modes, the text view and the exports need besides is here.
#include "ui/DispFrame.h"
#include "ui/DispContentPaint.h"

// Content modes.
enum : int16_t {
    CA_MODE_NORMAL = 0,
    CA_MODE_TEXT_EDIT = 1,
    CA_MODE_VALUE = 2,
    CA_MODE_DATE = 3,
    CA_MODE_TIME = 4,
    CA_MODE_PIN = 5,
    CA_MODE_RSS = 6,
    CA_MODE_RSS_PICTURE = 7,
    CA_MODE_EMAIL = 8,
    CA_MODE_IP = 9,
    CA_MODE_IP_PORT = 10,
};

// What the content area keeps between calls (valid between DispInitDisplay and DispDone).
struct DispContentState {
    SDyraPage page{};                 // the content area's own copy of the page
    int16_t mode = CA_MODE_NORMAL;
    int16_t selected = -1;            // drawn as selection, its keys in the key area
    int16_t active = -1;              // drawn in the active colours
    int16_t pressed = -1;             // under a finger that went down on it
    int16_t released = -1;            // where the last touch ended
    int16_t valueView = 1;            // the value editor's view: 0 keypad, 1 slider, 2 keypad alone
    GDI_HANDLE pageBitmap = 0;        // the page background picture, and the Id it was made from
    uint16_t pageBitmapId = 0;
    GDI_HANDLE backgrounds[CENDRA_PAGE_ELEMENTS]{};   // element background pictures
    GDI_HANDLE symbols[CENDRA_PAGE_ELEMENTS]{};       // element symbols
    uint32_t bitmapStart = 0;         // the graphics library start the bitmaps belong to
};
DispContentState& CA_State();

// An element exists (drawn, touchable, selectable) only when its Used word is 1.
inline bool CA_Used(const SDyraAnzeigeelement& e) { return e.Used == 1; }
inline bool CA_ValidIndex(int32_t i) { return i >= 0 && i < CENDRA_PAGE_ELEMENTS; }

// ---- Drawing ----------------------------------------------------------------------------------
// Draws element i into an open context of the content window: RET_FALSE for an index outside
// 0..15 or an empty slot; a picture failure ends the drawing with it; else RET_OK (failures of
// the element's function are reported and kept as the last result code).
CENDRA_RESULT DrawAnzeigeelement(const DispPaint& paint, int16_t i);
void DrawAllAnzeigeelemente(const DispPaint& paint);
// Draws element i at once through a context of its own; ERR_INVALID_ARG for an empty slot.
CENDRA_RESULT InvalidateAnzeigeelement(int16_t i);
// Converts the page background picture when needed and draws it.
CENDRA_RESULT DrawBackgroundImage(const DispPaint& paint);
// Repaints the content window (null: all of it).
void CA_Repaint(const GdiRect* rect);
// The rectangle of element e, cut to what the graphics library's coordinates hold.
GdiRect CA_ElementRect(const SDyraAnzeigeelement& e);

// ---- Selection and touch ----------------------------------------------------------------------
CENDRA_RESULT CA_UpdateAnzeigeelementData(const SDyraAnzeigeelement* e, int16_t i, int16_t repaint, int16_t select);
CENDRA_RESULT DrawSelectedAnzeigeelement(int16_t i);
CENDRA_RESULT SelectAnzeigeelement(int16_t i, int16_t report, int16_t kind);
CENDRA_RESULT CA_EditValueChangeViewMode(int16_t view);
CENDRA_RESULT CA_GetSelectedAnzeigeelement(int16_t* selected);
void CA_SetContentMode(int16_t mode);

// ---- Host updates (bodies of the exports) -----------------------------------------------------
CENDRA_RESULT SetAnzeigeelementData(const SDyraAnzeigeelement* e);
CENDRA_RESULT UpdateAnzeigeelementData(const SDyraPage* page, int16_t i);
CENDRA_RESULT UpdateAnzeigeelement(int16_t i, int16_t whole);
CENDRA_RESULT SetAnzeigeelementFuncText(int16_t i, const char* text);
CENDRA_RESULT SetAnzeigeelementFuncSymbol(int16_t i, const SDyraImage* symbol);
CENDRA_RESULT SetAnzeigeelementFuncPositionValue(int16_t i, uint16_t value);
CENDRA_RESULT ActivateAnzeigeelement(int16_t i);
