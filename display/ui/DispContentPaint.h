#pragma once
// Drawing helpers of the content area: scheme colours handed to a drawing context, and the
// transparent-colour rule. A colour whose Attr is not 0 draws nothing of its own: a fill or an
// outline shows the page background picture in its place (or colour 1 without a picture), a
// line is left out over a picture (or drawn in colour 1).
#include "Cendra.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiCtx.h"

// Scheme colours of the content area (numbers of the 30-colour scheme).
enum : uint8_t {
    DISP_COL_CONTENT_BACKGROUND = 1,
    DISP_COL_ELEMENT_BACKGROUND = 6,
    DISP_COL_FRAME_PRESSED = 7,
    DISP_COL_FRAME = 8,
    DISP_COL_TRANSPARENT = 9,
    DISP_COL_TEXT = 10,
    DISP_COL_TEXT_ACTIVE = 11,
    DISP_COL_EDGE_TOP = 13,
    DISP_COL_EDGE_BOTTOM = 14,
    DISP_COL_EDGE_TOP_PRESSED = 15,
    DISP_COL_EDGE_BOTTOM_PRESSED = 16,
    DISP_COL_BACKGROUND_ACTIVE = 17,
    DISP_COL_BAR_GROUND = 18,
    DISP_COL_BAR_FILL = 19,
    DISP_COL_HEADING = 24,
    DISP_COL_CHART_PLOT = 25,
    DISP_COL_CHART_AXES = 26,
    DISP_COL_CHART_CURVE1 = 27,
    DISP_COL_CHART_CURVE2 = 28,
    DISP_COL_CHART_GRID = 29,
};

// The graphics library's colour for a scheme colour: the low two bits of Attr are the attribute.
GdiColorRec DispGdiColor(const SDyraColor& c);
inline bool DispIsTransparent(const SDyraColor& c) { return c.Attr != 0; }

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
