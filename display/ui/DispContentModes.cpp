// The content area's side of pictures and of the edit modes and text view: each call goes to
// the picture helpers (DispImage.h) or to the running mode (DispModes.h).
#include "ui/DispContentModes.h"

#include "ui/DispImage.h"
#include "ui/DispModes.h"

// Every failing path leaves the handle at 0, because it is cleared before the checks run. The
// helper rejects sizes too large for a bitmap.
CENDRA_RESULT CA_ImageCreate(const SDyraImage* image, GDI_HANDLE* bitmap)
{
    *bitmap = 0;
    // A picture without pixels or of size 0 gives no bitmap; the helper takes the rest.
    if (!image || !image->Pixels || image->Width == 0 || image->Height == 0)
        return ERR_INVALID_ARG;
    const CENDRA_RESULT r = CreateAndFillImage(image, bitmap);
    // Anything the helper left in the handle on failure is dropped, so a caller never keeps a
    // half-made bitmap.
    if (r != RET_OK)
        *bitmap = 0;
    return r;
}

void CA_ImageRelease(GDI_HANDLE* bitmap)
{
    // The handle is zeroed after the release, so the caller's copy no longer names the freed
    // bitmap.
    ReleaseImage(bitmap);
    *bitmap = 0;
}

// Each mode call below only forwards to the running mode's handler and returns its result
// unchanged.
CENDRA_RESULT CA_ModeTextEditPaint(GdiCtx* ctx) { return CA_EditTextDrawEditMode(ctx); }
CENDRA_RESULT CA_ModeTextEditTouch(int16_t x, int16_t y, int16_t kind) { return CA_TouchEditText(x, y, kind); }
CENDRA_RESULT CA_ModeTextEditKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind)
{
    return CA_EditTextModeKeyClickEvent(part, key, element, page, kind);
}

CENDRA_RESULT CA_ModeValueEditPaint(GdiCtx* ctx) { return CA_EditValueDraw(ctx, -1); }
CENDRA_RESULT CA_ModeValueEditTouch(int16_t x, int16_t y, int16_t kind) { return CA_TouchEditValue(nullptr, x, y, kind); }
CENDRA_RESULT CA_ModeValueEditKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind)
{
    return CA_EditValueModeKeyClickEvent(part, key, element, page, kind);
}
CENDRA_RESULT CA_ModeValueEditPrepareView(int16_t view) { return CA_EditValuePrepareView(view); }
int16_t CA_ModeValueEditView() { return CA_EditValueGetView(); }
int16_t CA_ModeHidePW() { return CA_EditValueGetHidePW(); }

CENDRA_RESULT CA_ModeTextViewTakePage(SDyraPage* page) { return CA_TextViewModeSetPageData(page); }
CENDRA_RESULT CA_ModeTextViewDraw() { return CA_TextViewModeDraw(); }
CENDRA_RESULT CA_ModeTextViewDrawPicture() { return CA_TextViewModeDrawPicture(); }
void CA_ModeTextViewRestart() { CA_TextViewModeRestart(); }
// Both outputs are set even when the handler leaves them untouched. For example, a handler that
// writes no key and no paging gives keyEvent false and paging 0.
void CA_ModeTextViewElement(int16_t i, bool* keyEvent, int16_t* paging)
{
    // The key starts at 0, so any non-zero value the handler writes becomes a key event.
    int16_t key = 0;
    *paging = 0;
    CA_TextViewModeElementHandler(i, &key, paging);
    *keyEvent = key != 0;
}
CENDRA_RESULT CA_ModeTextViewTurnPage(int16_t paging) { return CA_TextViewModeTurnPage(paging); }
CENDRA_RESULT CA_ModeTextViewKeyClick(int16_t part, int16_t key, int16_t element, int16_t page, int16_t kind)
{
    return CA_TextViewModeKeyClickEvent(part, key, element, page, kind);
}
