#pragma once
// Graphics engine of the graphics library (module GdiGE): turns drawing and screen changes into
// accelerator instruction words in an instruction buffer of the graphics memory, hands them to
// the accelerator in chunks of at most 510 words, keeps the resources that queued words read
// locked until the words have run, and programs the screen refresh unit.
//
// Drawing: fill a GdiGEPrimitive and call GdiGERender, once per clip rectangle. Screen: fill a
// GdiGEScreenRequest and call GdiGEProgramScreen.
#include "gdi/GdiMem.h"
#include "gdi/GdiWndRect.h"
#include <cstdint>

// ---- drawing primitives ------------------------------------------------------------------

// Primitive kinds.
enum : int32_t {
    GDI_PRIM_PIXEL = 0,
    GDI_PRIM_LINE = 1,
    GDI_PRIM_RECT = 2,            // outline
    GDI_PRIM_FILL_RECT = 3,
    GDI_PRIM_ELLIPSE = 4,         // outline
    GDI_PRIM_FILL_ELLIPSE = 5,
    GDI_PRIM_BITMAP = 6,
    GDI_PRIM_TEXT = 7,            // 8-bit characters
    GDI_PRIM_TEXT16 = 8,          // 16-bit little-endian characters
    GDI_PRIM_TEXT_GRID = 9,
    GDI_PRIM_FORMATTED = 10,      // formatted text of 8-bit units
    GDI_PRIM_FORMATTED16 = 11,    // formatted text of 16-bit little-endian units
};

// Flags of bitmaps, texts and text grids (kinds 6 to 9).
enum : uint16_t {
    GDI_GE_DOUBLE_HEIGHT = 0x01,
    GDI_GE_DOUBLE_WIDTH = 0x02,
    GDI_GE_SLANT = 0x04,
    GDI_GE_TRANSPARENT = 0x08,
    GDI_GE_UNDERLINE = 0x10,
    GDI_GE_FOURFOLD = 0x20,
};
// Flags of formatted texts (kinds 10 and 11): vertical place of a run in its line.
enum : uint16_t {
    GDI_GE_LINE_CENTRE = 0x10,
    GDI_GE_LINE_BOTTOM = 0x20,
};

// Colour-table slots the primitives take their colours from. Pixels, lines, outlines, underlines
// and the glyph pixels of 1-bit texts use the line slot; filled rectangles and ellipses, and the
// background pixels of 1-bit texts, the fill slot. Bitmaps and multi-bit texts load their palette
// from slot 0 upward.
constexpr uint8_t kGdiGELineSlot = 1;
constexpr uint8_t kGdiGEFillSlot = 0;

// Text length that means "up to the terminating 0".
constexpr int32_t kGdiGEToTerminator = -1;

// Formatted texts: commands and reading in gdi/GdiFontText.h.

// One drawing primitive. Coordinates are in the target bitmap's pixels.
struct GdiGEPrimitive {
    int32_t kind;
    GDI_HANDLE target;       // bitmap of format 0, 64 or 128 drawn into
    GDI_HANDLE resource;     // bitmap (6), font (7, 8, 10, 11) or text style (9)
    GDI_HANDLE colorTable;   // colour palette whose slots give the colours; 0: none
    int16_t x;
    int16_t y;
    int16_t width;           // kind 1: signed extents, both ends included
    int16_t height;
    const GdiRect* clip;     // null: the whole target
    const void* text;        // kinds 7, 8, 10, 11
    // Units of `text` that may be read (the text also ends at a unit of 0); kGdiGEToTerminator
    // when the text is 0-terminated (it then ends after kGdiTextMaxUnits units at the latest).
    int32_t textLength;
    uint16_t flags;
    GDI_HANDLE fontList;     // kinds 10, 11: list of font handles
    GDI_HANDLE bitmapList;   // kinds 10, 11: list of bitmap handles
    const int16_t* lineX;    // kinds 10, 11: x offset of each line (GdiFmtLayout::x)
    const int16_t* lineHeight;   // (GdiFmtLayout::height)
    int32_t lineCount;       // entries of lineX and lineHeight; lines beyond them are not drawn
};

// Attribute bits of a text-grid cell (GdiTextCell, gdi/GdiFont.h).
enum : uint32_t {
    GDI_CELL_FONT_MASK = 0x0000000F,      // font slot 0-15
    GDI_CELL_DOUBLE_WIDTH = 0x00000100,
    GDI_CELL_DOUBLE_HEIGHT = 0x00000200,
    GDI_CELL_UNDERLINE = 0x00000400,
    GDI_CELL_LOWER_HALF = 0x00000800,     // with double height: the glyph's lower half
    GDI_CELL_COLOR_MODE_SHIFT = 12,       // 2 bits
    GDI_CELL_PHASE_SHIFT = 14,            // 2 bits: phase class of the refresh unit
    GDI_CELL_COLOR_B_SHIFT = 16,          // 5 bits
    GDI_CELL_COLOR_A_SHIFT = 21,          // 5 bits
    GDI_CELL_BANK_SHIFT = 26,             // 3 bits
};

// ---- screen programming ------------------------------------------------------------------

enum : int32_t {
    GDI_SCREEN_BACKGROUND = 0,   // background colour (palette entry 0) and layer mode
    GDI_SCREEN_MAIN = 1,         // main layer bitmap (or none)
    GDI_SCREEN_ADDITIONAL = 2,   // additional layer bitmap and position
    GDI_SCREEN_PALETTE = 3,      // refresh-unit palette entries from a colour palette
};
// Screen mode flags that the engine reads.
enum : uint16_t {
    GDI_SCREEN_FLAG_SPARE30 = 0x01,   // kept by the refresh unit in word bit 30
    GDI_SCREEN_FLAG_SPARE31 = 0x02,   // kept by the refresh unit in word bit 31
    GDI_SCREEN_FLAG_ATTR_ONLY = 0x40, // transparent and shadow pixels leave only their attribute
};

struct GdiGEScreenRequest {
    int32_t kind;
    GDI_HANDLE palette;
    uint8_t layerMode;
    uint8_t firstIndex;
    int16_t x;
    int16_t y;
    GDI_HANDLE bitmap;
    uint16_t screenFlags;
};

// ---- operations --------------------------------------------------------------------------

// Allocates and locks the instruction buffer and the work block, resets the screen palette
// cache and installs the sequence-done hook. GDI_ERR_ALREADY_INITIALIZED when started twice,
// GDI_ERR_OUT_OF_MEMORY when a block cannot be had.
void GdiGEInit();
// Removes the hook and clears the started flag (frees nothing).
void GdiGEDone();
bool GdiGEIsStarted();

// Hands the next chunk (at most 510 words) to the accelerator; the sequence-done hook sends the
// chunks after it, so one call drains everything written.
void GdiGESend();
// The hook run after every executed chunk.
void GdiGESequenceDone();
// Returns when n words are free, or after everything written has run and the buffer was reset
// (its release entries carried out).
void GdiGEWaitSpace(int16_t n);
// Sends everything and resets the buffer, unless it is empty.
void GdiGEFlush();
// Nested batches: drawing inside is sent only when the buffer runs full or the batch ends.
void GdiGEBeginBatch();
void GdiGEEndBatch();

// Writes the refresh-unit words of one request and sends them.
void GdiGEProgramScreen(const GdiGEScreenRequest* request);
// Copies `source` (format 0), or its part `rect`, rotated a quarter turn into `destination`
// (format 0, width = source height, height = source width): source pixel (x, y) lands at column
// destination width - 1 - y, row x.
void GdiGERotate(GDI_HANDLE destination, GDI_HANDLE source, const GdiRect* rect);

// Writes the words of one drawing primitive; sends them when the accelerator is idle and no
// batch is open.
void GdiGERender(const GdiGEPrimitive* primitive);
