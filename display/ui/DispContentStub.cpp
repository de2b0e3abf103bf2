// Weak stand-ins for the content area's functions: the frame, key area and scroll bar link and
// run without the content area, which shows nothing and has no elements. The content area's
// own definitions replace these.
#include "ui/DispFrame.h"
#include "base/DispLog.h"

#define DISP_WEAK __attribute__((weak))

DISP_WEAK void CA_Init() {}
DISP_WEAK GDI_HANDLE CA_CreateWindow(GDI_HANDLE) { return 0; }
DISP_WEAK CENDRA_RESULT SetContentAreaData(const SDyraPage*, int16_t) { return RET_OK; }
DISP_WEAK CENDRA_RESULT ActivateFirstAnzeigeelement()
{ return RET_FALSE; }
DISP_WEAK CENDRA_RESULT ActivateNextAnzeigeelement() { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT ActivatePrevAnzeigeelement() { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT CA_ActivateAnzeigeelement(int16_t) { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT TouchContentArea(int16_t, int16_t, int16_t) { return RET_FALSE; }
DISP_WEAK CENDRA_RESULT CA_GgfReleaseButton() { return DispLastResult(); }
DISP_WEAK CENDRA_RESULT CA_EditModeKeyClickEvent(int16_t, int16_t, int16_t, int16_t, int16_t)
{
    return ERR_INVALID_ARG;
}
DISP_WEAK int16_t CA_GetContentMode() { return 0; }
DISP_WEAK void CA_Done() {}
