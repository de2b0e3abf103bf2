// Scheme colours in drawing contexts and the transparent-colour rule of the content area.
#include "ui/DispContentPaint.h"

#include <algorithm>

#include "gdi/GdiBmp.h"

void DispPaint::SetSlot(uint8_t slot, uint8_t colour) const
{
    // Color maps an out-of-range number to scheme colour 0, and DispColor turns the scheme entry
    // into the record the context takes. Fills use slot 0; outlines and lines use slot 1.
    const GdiColorRec rec = DispColor(Color(colour));
    GdiCtxSetColor(ctx, slot, &rec);
}

// Copies the rectangle of the page background picture into place, cut to the picture.
void DispPaint::CopyPicture(int16_t x, int16_t y, int16_t w, int16_t h) const
{
    GdiBitmapInfo info{};
    GdiBmpGetInfo(pageBitmap, &info);
    // The source and target positions are the same, so the picture lines up with the area's
    // origin. For example, x = -5 and w = 20 on a picture 10 wide gives x0 = 0 and x1 = 10, so 10
    // columns are copied.
    const int32_t x0 = std::max<int32_t>(x, 0), y0 = std::max<int32_t>(y, 0);
    const int32_t x1 = std::min<int32_t>(int32_t(x) + w, info.width), y1 = std::min<int32_t>(int32_t(y) + h, info.height);
    // A rectangle lying wholly off the picture copies nothing.
    if (x1 <= x0 || y1 <= y0)
        return;
    GdiCtxDrawBitmap(ctx, pageBitmap, int16_t(x0), int16_t(y0), int16_t(x0), int16_t(y0), int16_t(x1 - x0),
                     int16_t(y1 - y0));
}

void DispPaint::Fill(uint8_t colour, int16_t x, int16_t y, int16_t w, int16_t h) const
{
    // Empty or negative sizes return before any slot is changed.
    if (w <= 0 || h <= 0)
        return;
    if (DispOpaque(Color(colour))) {
        SetSlot(0, colour);
        GdiCtxFillRect(ctx, x, y, w, h);
    } else if (pageBitmap) {
        CopyPicture(x, y, w, h);
    } else {
        SetSlot(0, DISP_COL_CONTENT_BG);
        GdiCtxFillRect(ctx, x, y, w, h);
    }
}

void DispPaint::Outline(uint8_t colour, int16_t x, int16_t y, int16_t w, int16_t h) const
{
    if (w <= 0 || h <= 0)
        return;
    if (DispOpaque(Color(colour))) {
        SetSlot(1, colour);
        GdiCtxDrawRect(ctx, x, y, w, h);
    } else if (pageBitmap) {
        // A transparent outline restores the whole rectangle from the picture, not only its
        // border.
        CopyPicture(x, y, w, h);
    } else {
        SetSlot(1, DISP_COL_CONTENT_BG);
        GdiCtxDrawRect(ctx, x, y, w, h);
    }
}

void DispPaint::Line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) const
{
    if (DispOpaque(Color(colour))) {
        SetSlot(1, colour);
    } else if (pageBitmap) {
        // A line cannot be copied from the picture, so nothing is drawn over one.
        return;
    } else {
        SetSlot(1, DISP_COL_CONTENT_BG);
    }
    GdiCtxDrawLine(ctx, x1, y1, x2, y2);
}
