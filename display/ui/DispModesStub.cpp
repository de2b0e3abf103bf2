// Weak stand-ins for the modes of the content area (DispModes.h) and for the content area's
// mode setter: each mode that is not built answers ERR_NOTIMPL and draws nothing. The real
// definitions replace these.
#include "ui/DispModes.h"

// DISP_WEAK marks each definition below as weak, so a strong definition of the same name elsewhere
// in the link replaces it without a duplicate-symbol error.
#define DISP_WEAK __attribute__((weak))

DISP_WEAK void CA_SetContentMode(int16_t) {}
// Forwards to CA_EditValuePrepareView, so a strong definition of that function alone is enough for
// a view change to work.
DISP_WEAK CENDRA_RESULT CA_EditValueChangeViewMode(int16_t view) { return CA_EditValuePrepareView(view); }

// A null page still gives ERR_INVALID_ARG, so a bad argument stays distinguishable from a mode
// that is not built.
DISP_WEAK CENDRA_RESULT CA_TextViewModeSetPageData(SDyraPage* page) { return page ? ERR_NOTIMPL : ERR_INVALID_ARG; }
DISP_WEAK CENDRA_RESULT CA_TextViewModeDraw() { return ERR_NOTIMPL; }
DISP_WEAK CENDRA_RESULT CA_TextViewModeDrawPicture() { return ERR_NOTIMPL; }
// Both outputs are written even though nothing is done: keyEvent becomes 1 and paging 0, and each
// null pointer is skipped.
DISP_WEAK CENDRA_RESULT CA_TextViewModeElementHandler(int16_t, int16_t* keyEvent, int16_t* paging)
{
    if (keyEvent)
        *keyEvent = 1;
    if (paging)
        *paging = 0;
    return ERR_NOTIMPL;
}
DISP_WEAK CENDRA_RESULT CA_TextViewModeTurnPage(int16_t) { return ERR_NOTIMPL; }
DISP_WEAK void CA_TextViewModeRestart() {}
DISP_WEAK CENDRA_RESULT CA_TextViewModeKeyClickEvent(int16_t, int16_t, int16_t, int16_t, int16_t)
{
    return ERR_NOTIMPL;
}
DISP_WEAK int16_t CA_TextViewModeCheckLength(const char*, int16_t) { return 0; }

DISP_WEAK CENDRA_RESULT CA_EditTextDrawEditMode(GdiCtx*) { return ERR_NOTIMPL; }
// The touch handlers answer RET_FALSE, not ERR_NOTIMPL.
DISP_WEAK CENDRA_RESULT CA_TouchEditText(int16_t, int16_t, int16_t) { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT CA_EditTextModeKeyClickEvent(int16_t, int16_t, int16_t, int16_t, int16_t)
{
    return ERR_NOTIMPL;
}

DISP_WEAK CENDRA_RESULT CA_EditValueDraw(GdiCtx*, int16_t) { return ERR_NOTIMPL; }
DISP_WEAK CENDRA_RESULT CA_TouchEditValue(GdiCtx*, int16_t, int16_t, int16_t) { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT CA_EditValueModeKeyClickEvent(int16_t, int16_t, int16_t, int16_t, int16_t)
{
    return ERR_NOTIMPL;
}
// With no edit-value mode, the view reads as 1 and the password-hiding flag as 0.
DISP_WEAK int16_t CA_EditValueGetView() { return 1; }
DISP_WEAK CENDRA_RESULT CA_EditValuePrepareView(int16_t) { return ERR_NOTIMPL; }
DISP_WEAK int16_t CA_EditValueGetHidePW() { return 0; }

DISP_WEAK void DispModesDone() {}
