// The content area's side of pictures and of the edit modes and text view.
#include "ui/DispContentModes.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiRes.h"

CENDRA_RESULT CA_ImageCreate(const SDyraImage* image, GDI_HANDLE* bitmap)
{
    *bitmap = 0;
    if (!image || !image->Pixels || image->Width == 0 || image->Height == 0 ||
        image->Width > uint16_t(kGdiBmpMaxWidth) || image->Height > uint16_t(kGdiBmpMaxHeight))
        return ERR_INVALID_ARG;
    const GdiBitmapSource source{int16_t(image->Width), int16_t(image->Height), 16, image->Pixels, nullptr, 0};
    const GdiResDescriptor descriptor{GDI_RES_BITMAP, &source, sizeof source};
    *bitmap = GdiResLoad(&descriptor, 1);
    return *bitmap ? RET_OK : ERR_GDI;
}

void CA_ImageRelease(GDI_HANDLE* bitmap)
{
    if (*bitmap)
        GdiResRelease(*bitmap);
    *bitmap = 0;
}

// Until the edit modes and the text view are there, they have nothing to draw or to answer.
CENDRA_RESULT CA_ModeTextEditPaint(GdiCtx*) { return RET_OK; }
CENDRA_RESULT CA_ModeTextEditTouch(int16_t, int16_t, int16_t) { return 1; }
CENDRA_RESULT CA_ModeTextEditKeyClick(int16_t, int16_t, int16_t, int16_t, int16_t) { return RET_OK; }
CENDRA_RESULT CA_ModeValueEditPaint(GdiCtx*) { return RET_OK; }
CENDRA_RESULT CA_ModeValueEditTouch(int16_t, int16_t, int16_t) { return RET_OK; }
CENDRA_RESULT CA_ModeValueEditKeyClick(int16_t, int16_t, int16_t, int16_t, int16_t) { return RET_OK; }
CENDRA_RESULT CA_ModeValueEditPrepareKeypad() { return RET_OK; }
int16_t CA_ModeHidePW() { return 0; }
CENDRA_RESULT CA_ModeTextViewTakePage(SDyraPage* page) { return page ? RET_OK : ERR_INVALID_ARG; }
CENDRA_RESULT CA_ModeTextViewDraw() { return RET_OK; }
CENDRA_RESULT CA_ModeTextViewDrawPicture() { return RET_OK; }
void CA_ModeTextViewRestart() {}
void CA_ModeTextViewElement(int16_t, bool* keyEvent, int16_t* paging)
{
    *keyEvent = true;
    *paging = 0;
}
CENDRA_RESULT CA_ModeTextViewTurnPage(int16_t) { return RET_OK; }
CENDRA_RESULT CA_ModeTextViewKeyClick(int16_t, int16_t, int16_t, int16_t, int16_t) { return ERR_NOTIMPL; }
