#pragma once
// Built-in fonts of the display: static font descriptors (type 4) for GdiResLoad, generated from
// the DejaVu fonts by display/fontgen into GdiFontData.cpp. Every text font covers the
// Windows-1252 codes 32 to 255 (codes without a character show the font's box glyph) in 1 bit
// per pixel, since the display draws texts with two colours (slot 0 background, slot 1 text).
#include "gdi/GdiRes.h"
#include <cstdint>

// The display font of a font set: 0, 1, 2, 3 and 5 are built in; any other value gives set 2.
const GdiResDescriptor* GdiBuiltinFont(int fontSet);
// The scroll bar's symbol font: "0" previous page, "1" previous element, "2" next element,
// "3" next page.
const GdiResDescriptor* GdiBuiltinSymbolFont();
// The edit modes' symbol font: 32 the page-0/1 key (shift), 33 to 36 the keys of pages 2 to 5,
// 37 delete, 38 the sign key.
const GdiResDescriptor* GdiBuiltinEditFont();
// A cached (64-slot) form of the fixed-width font of set 5, for text grids.
const GdiResDescriptor* GdiBuiltinGridFont();
