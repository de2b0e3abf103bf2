#pragma once
// Inside of GdiGERender: the render state of the primitive being written and the helpers that
// write its words (colours, solid runs and fills, bitmap transfers), shared by the primitive
// kinds in GdiGERender.cpp, GdiGEBlit.cpp and GdiGEText.cpp.
#include "gdi/GdiGE.h"
#include "gdi/GdiMem.h"
#include <cstdint>

struct GdiFontView;

// A rectangle as left, top, right, bottom (right and bottom exclusive), in target pixels.
struct GdiGEBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};
GdiGEBox GdiGEIntersect(const GdiGEBox& a, const GdiGEBox& b);
inline GdiGEBox GdiGEBoxOf(int32_t x, int32_t y, int32_t w, int32_t h) { return {x, y, x + w, y + h}; }

struct GdiGERenderState {
    // Target.
    uint8_t* pixels = nullptr;
    int32_t width = 0;       // pitch in pixels
    int32_t height = 0;
    uint32_t pixelSize = 2;
    uint8_t format = 0;
    GdiGEBox clip;           // empty: nothing is drawn
    bool directFill = false; // RGB565 fill colour with bit 15 set
    uint32_t fillAttribute = 0;
    // Current source (glyph or bitmap).
    const uint8_t* source = nullptr;
    uint32_t bpp = 1;
    int32_t widthIn = 0;     // source pixels per line
    int32_t sourceHeight = 0;
    uint32_t blitMode = 0;   // 0: no transfer for this source and target
    uint32_t scale = 0;      // 0x01 double height, 0x02 double width (0x04 slant: no effect)
    bool fourfold = false;
    bool transparent = false;
    int32_t slant = 0;
};
extern GdiGERenderState g_geRender;

// Address operand of target pixel (x, y).
int32_t GdiGETargetOffset(int32_t x, int32_t y);

// One palette register from a colour-table slot; on RGB565 targets also the fill flags.
void GdiGELoadColor(GDI_HANDLE table, uint16_t slot, uint8_t reg);
// min(2^bpp, entries - first slot) registers from consecutive slots; nothing for 16 bits or
// table 0.
void GdiGELoadPalette(GDI_HANDLE table, uint32_t bpp, uint16_t firstSlot, uint8_t firstReg);
// Mode word of a constant fill for the current target and fill colour.
uint32_t GdiGESolidModeWord();
void GdiGESetSolidMode();
void GdiGEPutPixel(int32_t x, int32_t y);
void GdiGEHLine(int32_t x1, int32_t x2, int32_t y);
void GdiGEVLine(int32_t x, int32_t y1, int32_t y2);
// Fills the rectangle cut to the clip area with the given mode word.
void GdiGEFillRect(const GdiGEBox& box, uint32_t modeWord);

// Sources: a locked bitmap (its resource address) or a glyph.
void GdiGESelectBitmap(const uint8_t* resource);
void GdiGESelectGlyph(const uint8_t* bits, uint32_t bpp, int32_t width, int32_t height);
// Blit mode word for the current source depth and target format (0 where none exists).
void GdiGESelectBlitMode();
// Mode word of a 16-bit-target transfer with the current scale, transparency and four-fold.
uint32_t GdiGETransferMode(uint32_t base, uint32_t clipping);
// Clip words for the visible part.
void GdiGEClipWords(const GdiGEBox& visible);

// Draws the current source at (x, y) with the destination size w × h (already scaled):
// bit-packed sources (bpp below 8) and byte or word sources.
void GdiGEBlitPacked(int32_t x, int32_t y, int32_t w, int32_t h);
void GdiGEBlitBytes(int32_t x, int32_t y, int32_t w, int32_t h);
void GdiGEBlitScaledStrips(int32_t x, int32_t y, int32_t w, int32_t h);
void GdiGEBlit8Strips(int32_t x, int32_t y, int32_t w, int32_t h);
// Draws the current source with the packed or byte path by its depth.
void GdiGEBlit(int32_t x, int32_t y, int32_t w, int32_t h);

// Text kinds (GdiGEText.cpp).
void GdiGERenderText(const GdiGEPrimitive& p);
void GdiGERenderTextGrid(const GdiGEPrimitive& p);
void GdiGERenderFormatted(const GdiGEPrimitive& p);

// Item `index` of a list block (memory class 6); 0 for list 0 or an index beyond its count.
GDI_HANDLE GdiGEListItem(GDI_HANDLE list, uint32_t index);
// Puts a cached font's glyph into a slot, flushing the engine while the cache is full and the
// buffer holds anything. Null when it cannot be had; otherwise `release` receives the slot's
// release entry, which the caller writes once the glyph's words are in the buffer.
const uint8_t* GdiGECachedGlyph(GDI_HANDLE font, const GdiFontView& view, uint16_t character, int32_t* width,
                                uint32_t* release);
