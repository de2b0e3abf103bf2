#pragma once
// Drawing contexts of the graphics library (module Gdictx): a caller-owned record opened on a
// bitmap or on a window, with a 256-slot colour table, a text position, a mode word, a current
// font, font and bitmap slot lists for formatted texts and a clip rectangle. Each drawing call
// becomes one drawing primitive for the graphics engine; on a window it is clipped to the
// drawable region and directed into the right view, and closing copies the drawn area up.
#include "gdi/GdiColor.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiWnd.h"
#include "gdi/GdiWndRect.h"
#include <cstdint>

// Mode word; it goes whole to the engine with text and bitmap primitives.
enum : int16_t {
    GDI_CTX_DOUBLE_HEIGHT = 0x01,
    GDI_CTX_DOUBLE_WIDTH = 0x02,
    GDI_CTX_SLANT = 0x04,
    GDI_CTX_TRANSPARENT = 0x08,
    GDI_CTX_UNDERLINE = 0x10,
    GDI_CTX_QUAD_HEIGHT = 0x20,
};

// Alignment flags of the text-in-a-rectangle calls.
enum : uint16_t {
    GDI_ALIGN_HCENTER = 0x02,
    GDI_ALIGN_RIGHT = 0x04,
    GDI_ALIGN_VCENTER = 0x10,
    GDI_ALIGN_BOTTOM = 0x20,
};

constexpr uint16_t kGdiCtxSlots = 256;

// The drawing context record, owned by the caller.
struct GdiCtx {
    GDI_HANDLE bitmap;        // target of a bitmap context
    GDI_HANDLE window;        // window of a window context
    GdiWndInfo* windowRecord; // the window's record, locked while open
    GDI_HANDLE colors;        // colour palette of 256 entries
    int16_t textX, textY;
    int16_t mode;
    GDI_HANDLE font;          // current font, held with one reference
    GdiRect clip;
    int16_t clipOn;
    GDI_HANDLE fontList;      // 256 slots, made at the first use
    GDI_HANDLE bitmapList;    // 256 slots, made at the first use
    GdiRect drawn;            // union of what a window context drew, window coordinates
};

void GdiCtxInit();
void GdiCtxDone();

// Both return 0, or GDI_ERR_OUT_OF_MEMORY when the colour table cannot be made.
uint16_t GdiCtxOpenBitmap(GdiCtx* ctx, GDI_HANDLE bmp);
void GdiCtxCloseBitmap(GdiCtx* ctx);
uint16_t GdiCtxOpenWindow(GdiCtx* ctx, GDI_HANDLE wnd);
void GdiCtxCloseWindow(GdiCtx* ctx);

void GdiCtxSetColor(GdiCtx* ctx, uint8_t slot, const GdiColorRec* color);
void GdiCtxGetColor(GdiCtx* ctx, uint8_t slot, GdiColorRec* color);
void GdiCtxSetPalette(GdiCtx* ctx, GDI_HANDLE pal);
void GdiCtxSetFont(GdiCtx* ctx, uint8_t slot, GDI_HANDLE font);
GDI_HANDLE GdiCtxGetFont(GdiCtx* ctx, uint8_t slot);
void GdiCtxSetBitmapSlot(GdiCtx* ctx, uint8_t slot, GDI_HANDLE bmp);
GDI_HANDLE GdiCtxGetBitmapSlot(GdiCtx* ctx, uint8_t slot);
void GdiCtxSetMode(GdiCtx* ctx, int16_t mode);
int16_t GdiCtxGetMode(GdiCtx* ctx);
void GdiCtxSetTextPos(GdiCtx* ctx, int16_t x, int16_t y);
void GdiCtxGetTextPos(GdiCtx* ctx, int16_t* x, int16_t* y);
// A rectangle with a non-zero width or height turns clipping on; null or 0 × 0 turns it off.
void GdiCtxSetClip(GdiCtx* ctx, const GdiRect* rect);
void GdiCtxGetClip(GdiCtx* ctx, GdiRect* rect);
void GdiCtxSetScreenPalette(GdiCtx* ctx, GDI_HANDLE pal, uint8_t first);

void GdiCtxDrawPixel(GdiCtx* ctx, int16_t x, int16_t y);
// Both ends included.
void GdiCtxDrawLine(GdiCtx* ctx, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void GdiCtxDrawRect(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height);
void GdiCtxFillRect(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height);
void GdiCtxDrawEllipse(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height);
void GdiCtxFillEllipse(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height);
void GdiCtxDrawBitmap(GdiCtx* ctx, GDI_HANDLE bmp, int16_t x, int16_t y, int16_t srcX, int16_t srcY, int16_t width,
                      int16_t height);
void GdiCtxCopy(GdiCtx* ctx, GdiCtx* src, int16_t x, int16_t y, int16_t srcX, int16_t srcY, int16_t width,
                int16_t height);
// Texts end at a 0 unit; 16-bit texts are little-endian units at any alignment.
void GdiCtxDrawText(GdiCtx* ctx, const char* text);
void GdiCtxDrawText16(GdiCtx* ctx, const void* text);
void GdiCtxDrawTextRect(GdiCtx* ctx, const char* text, int16_t x, int16_t y, int16_t width, int16_t height,
                        uint16_t align);
void GdiCtxDrawText16Rect(GdiCtx* ctx, const void* text, int16_t x, int16_t y, int16_t width, int16_t height,
                          uint16_t align);
void GdiCtxDrawTextGrid(GdiCtx* ctx, GDI_HANDLE style, int16_t x, int16_t y);
void GdiCtxDrawFormattedText(GdiCtx* ctx, const char* text, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t flags);
void GdiCtxDrawFormattedText16(GdiCtx* ctx, const void* text, int16_t x, int16_t y, int16_t width, int16_t height,
                               uint16_t flags);

// Formatted-text measuring with the context's font and lists (rectangle width 0): the widest
// line's width and the total height, either pointer may be null.
void GdiCtxMeasureFormattedText(GdiCtx* ctx, const char* text, uint16_t* width, uint16_t* height, uint16_t flags);
void GdiCtxMeasureFormattedText16(GdiCtx* ctx, const void* text, uint16_t* width, uint16_t* height,
                                  uint16_t flags);
