#pragma once
// Drawing helpers of the content area: scheme colours handed to a drawing context, and the
// transparent-colour rule. A colour whose Attr is not 0 draws nothing of its own: a fill or an
// outline shows the page background picture in its place (or colour 1 without a picture), a
// line is left out over a picture (or drawn in colour 1).
#include "Cendra.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiCtx.h"
#include "ui/DispState.h"


// What one painting of the content area draws with.
struct DispPaint {
    GdiCtx* ctx = nullptr;
    const SDyraColor* colors = nullptr;   // the 30 colours of the loaded scheme
    GDI_HANDLE pageBitmap = 0;            // the page background picture's bitmap, 0 for none

    const SDyraColor& Color(uint8_t n) const { return colors[n < CENDRA_SCHEME_COLORS ? n : 0]; }
    void SetSlot(uint8_t slot, uint8_t colour) const;
    // Drawing with scheme colour `colour` under the transparent-colour rule.
    void Fill(uint8_t colour, int16_t x, int16_t y, int16_t w, int16_t h) const;
    void Outline(uint8_t colour, int16_t x, int16_t y, int16_t w, int16_t h) const;
    void Line(uint8_t colour, int16_t x1, int16_t y1, int16_t x2, int16_t y2) const;

private:
    void CopyPicture(int16_t x, int16_t y, int16_t w, int16_t h) const;
};
