#pragma once
// Screen layers of the graphics library (module GdiScr): what the screen refresh unit shows (a
// background colour, a main layer and an additional layer, each a window's view or a bitmap),
// programmed through the graphics engine.
#include "gdi/GdiColor.h"
#include "gdi/GdiMem.h"
#include <cstdint>

// Layers of GdiScrSetLayerWindow / GdiScrSetLayerPos.
enum : uint16_t {
    GDI_SCR_MAIN = 0,
    GDI_SCR_ADDITIONAL = 1,
    GDI_SCR_ADDITIONAL_2BIT = 2,   // layer kind of GdiScrSetLayerBitmap only
};

// Screen mode flags that are kept.
constexpr uint16_t kGdiScrFlagMask = 0x43;
// The 2-bit additional layer's palette goes into the refresh unit's palette from this index.
constexpr uint8_t kGdiScr2BitFirstIndex = 252;
constexpr int16_t kGdiScr2BitWidth = 64;

void GdiScrInit();
void GdiScrDone();
void GdiScrSetBackground(const GdiColorRec* color);
void GdiScrGetBackground(GdiColorRec* color);
void GdiScrSetFlags(uint16_t flags);
uint16_t GdiScrGetFlags();
// Shows the window's view in the layer (0 main, 1 additional), or nothing for window 0;
// returns the view bitmap.
GDI_HANDLE GdiScrSetLayerWindow(uint16_t layer, GDI_HANDLE wnd);
GDI_HANDLE GdiScrGetLayerWindow(uint16_t layer);
// Shows a bitmap directly (kind 0 main, 1 additional, 2 the 2-bit additional layer); returns it.
GDI_HANDLE GdiScrSetLayerBitmap(uint16_t kind, GDI_HANDLE bmp);
GDI_HANDLE GdiScrGetLayerBitmap(uint16_t kind);
// Layer 1: the additional layer's position; layer 0: the two main-layer values.
void GdiScrSetLayerPos(uint16_t layer, int16_t a, int16_t b);
void GdiScrGetLayerPos(uint16_t layer, int16_t* a, int16_t* b);
void GdiScrUpdate();

// Layer combination mode of the refresh unit for what is shown: main format (-1: none),
// additional format (-1: none) and whether the additional layer is the 2-bit layer.
uint8_t GdiScrCombinationMode(int32_t mainFormat, int32_t addFormat, bool add2Bit);
// True while the screen module runs (the window module asks before reprogramming).
bool GdiScrIsRunning();
