#pragma once
// The content area's modes other than the page of elements: the text view with its picture
// (content modes 6 RSS text, 7 RSS text with picture, 8 e-mail text), the text edit mode with its
// on-screen keyboard (mode 1) and the value edit modes (2 value, 3 date, 4 time, 5 PIN, 9 IP
// address, 10 IP port). The content area calls the functions below.
//
// The modes read the display set-up, key labels, screen size, fonts, colours and windows from
// the shared display state (DispState.h) when they need them, so the frame hands them nothing.
#include "Cendra.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiMem.h"

// Content modes.
enum : int16_t {
    DISP_MODE_NORMAL = 0,
    DISP_MODE_EDIT_TEXT = 1,
    DISP_MODE_EDIT_VALUE = 2,
    DISP_MODE_EDIT_DATE = 3,
    DISP_MODE_EDIT_TIME = 4,
    DISP_MODE_EDIT_PIN = 5,
    DISP_MODE_TEXT_RSS = 6,
    DISP_MODE_TEXT_RSS_PICTURE = 7,
    DISP_MODE_TEXT_EMAIL = 8,
    DISP_MODE_EDIT_IP = 9,
    DISP_MODE_EDIT_PORT = 10,
};

// ---- Provided by the content area ---------------------------------------------------------------
// The modes tell the content area the content mode they start or end (read back with
// CA_GetContentMode, DispFrame.h).
void CA_SetContentMode(int16_t mode);
// The value editor asks for another view (0 or 2 keypad, 1 slider): the content area lays the
// page's elements out for it, calls CA_EditValuePrepareView, repaints and selects.
CENDRA_RESULT CA_EditValueChangeViewMode(int16_t view);

// ---- Text view ----------------------------------------------------------------------------------
// The content area took a page in modes 6 to 8 (its page copy, kept until the next page): labels
// of elements 0 to 8 become the text view's line buffers; first page. ERR_INVALID_ARG for null.
CENDRA_RESULT CA_TextViewModeSetPageData(SDyraPage* page);
// In the paint of modes 6 to 8, before the elements are drawn: mode 7 paints the picture window,
// then the lines of the current screen page are broken into the labels of elements 0 to 8 and
// element 11 (forward) is shown or hidden.
CENDRA_RESULT CA_TextViewModeDraw();
// Mode 7, after the paint of the content area: decodes and draws the item's picture.
CENDRA_RESULT CA_TextViewModeDrawPicture();
// A touch-up (kind 5) on element `element` in modes 6 to 8: *keyEvent 1 when the touch raises a
// key event, *paging 10 (back) or 11 (forward) when it turns the page, else 0.
CENDRA_RESULT CA_TextViewModeElementHandler(int16_t element, int16_t* keyEvent, int16_t* paging);
// Paging code 10 shows the first page, 11 the continuation page; repaints the content window.
CENDRA_RESULT CA_TextViewModeTurnPage(int16_t code);
// Back to the first page at the start of the text (the host updated an element).
void CA_TextViewModeRestart();
// The text view's key click: not implemented, ERR_NOTIMPL.
CENDRA_RESULT CA_TextViewModeKeyClickEvent(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);
// 1 when the text's width in the page font (the lines' font) is at most `width` pixels, else 0.
int16_t CA_TextViewModeCheckLength(const char* text, int16_t width);

// ---- Text edit mode -----------------------------------------------------------------------------
// Draws the keyboard and the edit line (ctx null: opens its own context on the content window).
CENDRA_RESULT CA_EditTextDrawEditMode(GdiCtx* ctx);
// A touch in mode 1; RET_OK when the touch is used up.
CENDRA_RESULT CA_TouchEditText(int16_t x, int16_t y, int16_t kind);
// A soft-key click in mode 1 (as CA_EditModeKeyClickEvent receives it).
CENDRA_RESULT CA_EditTextModeKeyClickEvent(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);

// ---- Value edit modes ---------------------------------------------------------------------------
// Draws the running editor's view (ctx null: its own context); knob -1 keeps the knob position.
CENDRA_RESULT CA_EditValueDraw(GdiCtx* ctx, int16_t knob);
// A touch in modes 2 to 5, 9, 10 (ctx null: its own context).
CENDRA_RESULT CA_TouchEditValue(GdiCtx* ctx, int16_t x, int16_t y, int16_t kind);
// A soft-key click in modes 2 to 5, 9, 10 (as CA_EditModeKeyClickEvent or an element's key click
// receives it); the element number is the key set.
CENDRA_RESULT CA_EditValueModeKeyClickEvent(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);
// The value editor's view: 0 or 2 keypad, 1 slider (1 after start-up).
int16_t CA_EditValueGetView();
// The content area changes the view (CA_EditValueChangeViewMode): the editor takes the view and
// prepares it (keypad: the edit text from the working value; slider: the knob from the value).
CENDRA_RESULT CA_EditValuePrepareView(int16_t view);
// The PIN editor's HidePW flag: 1 while a masked PIN is edited, otherwise 0.
int16_t CA_EditValueGetHidePW();

// ---- Start-up and shut-down ---------------------------------------------------------------------
// DispDone, before the graphics library stops: the splash viewer is destroyed and its window
// hidden; the modes forget their windows and bitmaps.
void DispModesDone();
