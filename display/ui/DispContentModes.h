#pragma once
// What the content area takes from outside itself: bitmaps of the host's pictures, and the
// calls into the text edit mode, the value edit modes and the text view while one of them runs.
#include "Cendra.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiMem.h"

// A bitmap of the picture's pixels in *bitmap: RET_OK; ERR_INVALID_ARG for a picture without
// pixels or with a size of 0 or beyond what a bitmap holds (the handle is then 0).
CENDRA_RESULT CA_ImageCreate(const SDyraImage* image, GDI_HANDLE* bitmap);
void CA_ImageRelease(GDI_HANDLE* bitmap);

// Text edit mode (content mode 1).
CENDRA_RESULT CA_ModeTextEditPaint(GdiCtx* ctx);
// RET_OK: the touch is used up.
CENDRA_RESULT CA_ModeTextEditTouch(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT CA_ModeTextEditKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);

// Value, date, time, PIN, IP-address and IP-port editors (content modes 2 to 5, 9, 10).
CENDRA_RESULT CA_ModeValueEditPaint(GdiCtx* ctx);
CENDRA_RESULT CA_ModeValueEditTouch(int16_t x, int16_t y, int16_t kind);
CENDRA_RESULT CA_ModeValueEditKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);
// The editor takes the view (0 or 2 keypad, 1 slider) and prepares it; the editor's view.
CENDRA_RESULT CA_ModeValueEditPrepareView(int16_t view);
int16_t CA_ModeValueEditView();
// The PIN editor's HidePW flag (0 for the other editors).
int16_t CA_ModeHidePW();

// Text view (content modes 6 to 8).
CENDRA_RESULT CA_ModeTextViewTakePage(SDyraPage* page);
CENDRA_RESULT CA_ModeTextViewDraw();
CENDRA_RESULT CA_ModeTextViewDrawPicture();
void CA_ModeTextViewRestart();
// Touch-up on element i: whether it becomes a key event, and the paging code (10, 11, 0 none).
void CA_ModeTextViewElement(int16_t i, bool* keyEvent, int16_t* paging);
CENDRA_RESULT CA_ModeTextViewTurnPage(int16_t paging);
CENDRA_RESULT CA_ModeTextViewKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind);
