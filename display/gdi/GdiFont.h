#pragma once
// Fonts of the graphics library (module GdiFont): resources of type 4 holding glyphs of 1, 2 or 4
// bits per pixel for a contiguous range of character codes, in three kinds: variable width (a
// table of offsets and widths), fixed width, and cached (64 slots filled on demand from the
// static source font). Text styles (module gdittx, type 5) are grids of character cells drawn
// with up to 16 fonts. Formatted texts and their measuring are in gdi/GdiFontText.h.
//
// Glyph bits: rows follow each other without padding, pixels packed most significant bit first
// (the accelerator's order). A glyph of width w takes (w × height × depth + 7) / 8 bytes and is
// stored in its size rounded up to even.
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include <cstdint>

// Font kinds.
enum : uint32_t {
    GDI_FONT_VARIABLE = 0,
    GDI_FONT_FIXED = 1,
    GDI_FONT_CACHED = 2,
};

// Glyph table entry of a static font.
struct GdiFontGlyph {
    const uint8_t* bits;
    uint16_t width;
};

// Source data of a static font (the data of a type-4 descriptor).
struct GdiFontSource {
    uint16_t first;               // code of the first glyph; never 0
    uint16_t count;               // glyphs; first + count stays below 65,536
    uint16_t depth;               // 1, 2 or 4
    uint16_t height;              // rows per glyph, at most 128
    uint32_t kind;                // GDI_FONT_*
    const GdiFontGlyph* glyphs;   // count entries
};

// Font header at the start of a font resource's data (after the resource header). The source
// table is a real address, so the header is 32 bytes; the kinds' layouts follow it:
// - variable width: count entries {u16 offset of the glyph's bits from the header's start,
//   u16 width}, then the glyphs; every glyph ends at or before offset 65,536;
// - fixed width: count glyphs of one rounded size, glyph i at kGdiFontHeader + i × size;
// - cached: a bit array of (count + 7) / 8 bytes rounded up to even (first character in the
//   most significant bit of byte 0; set = in a slot), then min(count, 64) slots at slotOffset,
//   each a GdiFontSlot header followed by room for the widest source glyph.
struct GdiFontInfo {
    uint16_t first;
    uint16_t count;
    uint16_t depth;
    uint16_t height;
    uint16_t width;          // fixed width: the glyph width; 0 in the other kinds
    uint16_t padding;
    uint32_t kind;
    uint16_t slotOffset;     // cached: where the slots begin, from the header's start
    uint16_t slotCount;      // cached: number of slots
    uint16_t slotSize;       // cached: bytes per slot, header included
    uint16_t currentSlot;    // cached: the slot used last
    const GdiFontGlyph* source;   // cached: the source font's glyph table
};
constexpr uint32_t kGdiFontHeader = 32;
static_assert(sizeof(GdiFontInfo) == kGdiFontHeader);

// Header of a glyph-cache slot; the glyph bits follow at kGdiFontSlotHeader. The graphics engine
// lowers useCount (the third field, at byte 4) once the instructions drawing the slot have run.
struct GdiFontSlot {
    uint16_t character;
    uint16_t width;
    uint16_t useCount;
};
constexpr uint32_t kGdiFontSlotHeader = 6;
static_assert(sizeof(GdiFontSlot) == kGdiFontSlotHeader);

constexpr uint16_t kGdiFontMaxWidth = 128;
constexpr uint16_t kGdiFontMaxHeight = 128;
constexpr uint16_t kGdiFontMaxSlots = 64;
// Glyph bytes of a fixed-width font: count × rounded size stays at or below this.
constexpr uint32_t kGdiFontMaxFixedBytes = 65508;
// A measured width or height never exceeds this (it fits a signed 16-bit coordinate).
constexpr uint16_t kGdiMaxExtent = 0x7FFF;
// Longest text the measuring and drawing code reads: a 0-terminated text ends here at the latest.
constexpr uint32_t kGdiTextMaxUnits = 0x7FFF;

// (width × height × depth + 7) / 8, and that rounded up to even.
uint32_t GdiFontGlyphBytes(uint32_t width, uint32_t height, uint32_t depth);
uint32_t GdiFontGlyphRoom(uint32_t width, uint32_t height, uint32_t depth);

void GdiFontInit();
void GdiFontDone();
bool GdiFontStarted();
// A fixed-width font with undefined glyph bits; 0 when the heap has no room.
GDI_HANDLE GdiFontCreate(uint16_t first, uint16_t count, uint16_t width, uint16_t height, uint16_t depth);
void GdiFontGetInfo(GDI_HANDLE font, GdiFontInfo* info);
void GdiFontSetGlyph(GDI_HANDLE font, uint16_t character, const uint8_t* bits);
// Copies a glyph, or the byte-wise OR of two (extra character not 0), into a fixed-width font.
void GdiFontCopyGlyph(GDI_HANDLE dst, uint16_t dstCharacter, GDI_HANDLE src, uint16_t srcCharacter,
                      uint16_t extraCharacter);
// Width = sum of the widths of the characters inside the font's range (at most kGdiMaxExtent);
// height = the font height. The text ends at a 0 or after kGdiTextMaxUnits units.
void GdiFontMeasureText(GDI_HANDLE font, const char* text, uint16_t* width, uint16_t* height);
// The same for 16-bit little-endian units (any alignment).
void GdiFontMeasureText16(GDI_HANDLE font, const void* text, uint16_t* width, uint16_t* height);
// Bounded forms: at most `maxUnits` units are read (fewer when a 0 comes first).
void GdiFontMeasureTextN(GDI_HANDLE font, const char* text, uint32_t maxUnits, uint16_t* width, uint16_t* height);
void GdiFontMeasureText16N(GDI_HANDLE font, const void* text, uint32_t maxUnits, uint16_t* width,
                           uint16_t* height);
// The extents of a plain text drawn at the text position with a drawing mode (0x01 double
// height, 0x02 double width, 0x04 slanted, 0x20 four-fold height; others change nothing here):
// the text position advances by `advance`; the drawn box is `width` × `height`, where a slanted
// text reaches half its height further right.
struct GdiTextExtent {
    uint16_t advance;
    uint16_t width;
    uint16_t height;
};
void GdiFontMeasureStyled(GDI_HANDLE font, const void* text, uint32_t maxUnits, bool wide, uint16_t mode,
                          GdiTextExtent* extent);

// Puts a character of a cached font into a slot and raises the slot's use count: 0 and the slot
// index, or GDI_ERR_CACHE_FULL (returned, no panic) when every slot is in use.
uint16_t GdiFontCacheGlyph(GDI_HANDLE font, uint16_t character, uint16_t* slot);

// Read access to a font whose block the caller holds locked, for the drawing and measuring code.
struct GdiFontView {
    uint8_t* data = nullptr;   // the font header; the kind's layout follows
    uint32_t size = 0;         // bytes of font data in the block
    GdiFontInfo info{};
};
// Fills `view` from `resource`, the address GdiResLock (or GdiMemLock) gave for `font`; panics
// with GDI_ERR_INVALID_HANDLE when `font` is not a font.
void GdiFontViewOf(GDI_HANDLE font, uint8_t* resource, GdiFontView* view);
bool GdiFontHas(const GdiFontView& view, uint32_t character);
// The glyph width of a character (table width, fixed width or source width); 0 outside the range.
uint16_t GdiFontWidthOf(const GdiFontView& view, uint32_t character);
// The glyph bits of a variable-width or fixed-width font; null outside the range and for cached
// fonts (they draw from slots: GdiFontCacheGlyph, then GdiFontSlotOf).
const uint8_t* GdiFontBitsOf(const GdiFontView& view, uint32_t character);
// Address of a cached font's slot (its GdiFontSlot header; the bits follow); null for a slot
// outside the font.
uint8_t* GdiFontSlotOf(const GdiFontView& view, uint16_t slot);

// Text styles (type 5). A cell is a 16-bit character and 32-bit attributes whose bits 0-3 pick
// the font slot; the other bits are the graphics engine's.
struct GdiTextCell {
    uint16_t character;
    uint16_t padding;
    uint32_t attributes;
};

constexpr uint16_t kGdiTtxFonts = 16;

// Text style data (after the resource header).
struct GdiTextStyleInfo {
    uint16_t rows;
    uint16_t columns;
    uint16_t cellWidth;
    uint16_t cellHeight;
    uint16_t firstMargin;    // columns skipped at the left of each row
    uint16_t lastMargin;     // columns skipped at the right of each row
    GDI_HANDLE fonts[kGdiTtxFonts];   // each held with one reference
    const GdiTextCell* cells;          // rows × columns cells, never null
};

void GdiTtxInit();
void GdiTtxDone();
// A text style; 0 when the heap has no room. The grid must stay within kGdiMaxExtent pixels on
// both axes (columns × cell width, rows × cell height).
GDI_HANDLE GdiTtxCreate(uint16_t rows, uint16_t columns, uint16_t cellWidth, uint16_t cellHeight,
                        const GdiTextCell* cells);
// Holds `font` (0: none) in slot 0..15 with one reference and releases the slot's old font.
void GdiTtxSetFont(GDI_HANDLE style, GDI_HANDLE font, uint16_t slot);
void GdiTtxSetCells(GDI_HANDLE style, uint16_t rows, uint16_t columns, const GdiTextCell* cells);
void GdiTtxSetMargins(GDI_HANDLE style, uint16_t firstMargin, uint16_t lastMargin);
void GdiTtxGetInfo(GDI_HANDLE style, GdiTextStyleInfo* info);
