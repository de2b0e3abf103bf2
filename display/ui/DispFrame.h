#pragma once
// The display frame: start-up, windows, colour schemes, pages, touch routing and shut-down, and
// the interfaces between the frame's parts. The frame, the status bar, the key area and the
// scroll bar are in DispFrame*.cpp, DispStatusBar.cpp, DispKeys.cpp and DispScrollbar.cpp; the
// content area (DispContent*.cpp) provides the CA_* and Activate* functions below.
#include "ui/DispState.h"

// ---- Frame (bodies of the exports) -------------------------------------------------------------
CENDRA_RESULT InitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar,
                          const char* const* keyLabels, int16_t mode);
CENDRA_RESULT InitWindows();
CENDRA_RESULT InitDisplayColors(const SDyraDisplayColor& colors, int16_t scheme);
CENDRA_RESULT UpdateColors(const SDyraDisplayColor& colors, int16_t scheme);
// Hands the scheme's colours to every part unless it is the scheme last loaded; -1 = default.
CENDRA_RESULT LoadDisplayColor(int16_t scheme);
CENDRA_RESULT SetDisplayDefaultColor(int16_t scheme);
CENDRA_RESULT SetDisplayData(const SDyraDisplay* display);
CENDRA_RESULT SetPageData(const SDyraPage* page, int16_t activate);
// Lays the scroll bar out between status bar and key area (also whenever the key area shows
// or hides).
CENDRA_RESULT ResizeWindowScrollbar();
// Whether the scroll bar shows with this page by the set-up's ScrollbarMode (an unknown mode
// leaves it as it is; it never shows while an editor runs).
bool DispScrollbarShows(const SDyraPage& page);
CENDRA_RESULT Touch(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT ButtonPressed(int16_t button);
CENDRA_RESULT ButtonReleased(int16_t button);
CENDRA_RESULT Done();
CENDRA_RESULT GetTextSize(const char* text, uint16_t* height, uint16_t* width);
// The built-in font of a font set (0, 1, 2, 3, 5; others give set 2) as a loaded resource.
GDI_HANDLE DispLoadFont(int16_t fontSet);
// Start-up page and start-up colours.
CENDRA_RESULT LoadStartUpPage(SDyraPage* page);
CENDRA_RESULT LoadStartUpDisplayColor(SDyraDisplayColor* colors);

// ---- Status bar --------------------------------------------------------------------------------
CENDRA_RESULT InitStatusbar(const SDyraStatusBar& record);
GDI_HANDLE SB_CreateWindow(GDI_HANDLE parent);
CENDRA_RESULT SB_SetStatusBarData(const SDyraStatusBar* record);
CENDRA_RESULT SB_SetElementData(const SDyraStatusElement* element);
CENDRA_RESULT SB_SetElementFuncText(int16_t element, const char* text);
CENDRA_RESULT SB_SetElementFuncSymbol(int16_t element, const SDyraImage* image);
CENDRA_RESULT SB_GetElementRect(int16_t element, GdiRect* rect);
CENDRA_RESULT TouchStatusbar(int16_t x, int16_t y, int16_t kind);
void SB_Show();
void SB_Hide();
void SB_Done();

// ---- Key area ----------------------------------------------------------------------------------
void Key_Init();
GDI_HANDLE Key_CreateWindow(GDI_HANDLE parent);
// Takes the active element's keys over (null: none is active); lays the scroll bar out again.
CENDRA_RESULT SetTastenData(const SDyraAnzeigeelement* element);
CENDRA_RESULT Key_UpdateKeyData(const SDyraPage* page, int16_t element, int16_t key);
CENDRA_RESULT SetKeyState(int16_t key, uint16_t report);
CENDRA_RESULT TouchKeys(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT Key_GgfReleaseButton();
int16_t Key_PressedKey();

// ---- Scroll bar --------------------------------------------------------------------------------
GDI_HANDLE SC_CreateWindow(GDI_HANDLE parent);
CENDRA_RESULT SC_SetPage(const SDyraPage& page, int16_t repaint);
CENDRA_RESULT SC_MoveResize(int16_t y, int16_t h);
CENDRA_RESULT TouchScrollbar(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT SC_GgfReleaseButton();
void SC_Show();
void SC_Hide();
// Top of each button for a window h high: previous page, previous element, next element, next page.
struct SC_Layout {
    int16_t prevPage, prevElement, nextElement, nextPage;
};
SC_Layout SC_LayoutFor(int16_t h);

// ---- Content area (DispContent*.cpp; the rest of its interface is in DispContent.h) -----------
void CA_Init();                                          // at DispInitDisplay, after the fonts
GDI_HANDLE CA_CreateWindow(GDI_HANDLE root);             // content window 0, 0, W, H, inserted
CENDRA_RESULT SetContentAreaData(const SDyraPage* page, int16_t repaint);
CENDRA_RESULT ActivateFirstAnzeigeelement();
CENDRA_RESULT ActivateNextAnzeigeelement();
CENDRA_RESULT ActivatePrevAnzeigeelement();
CENDRA_RESULT CA_ActivateAnzeigeelement(int16_t element);
// The element active now (-1 none); after the page was taken again, makes that element the
// active one again, or the first selectable one when it is none or no longer selectable.
int16_t CA_GetActiveAnzeigeelement();
CENDRA_RESULT CA_ReselectAnzeigeelement(int16_t element);
CENDRA_RESULT TouchContentArea(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT CA_GgfReleaseButton();
CENDRA_RESULT CA_EditModeKeyClickEvent(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);
int16_t CA_GetContentMode();                             // 0 normal, 1 text edit, ...
void CA_Done();                                          // forgets its bitmaps (library gone)
