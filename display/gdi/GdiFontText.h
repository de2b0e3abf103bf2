#pragma once
// Formatted texts: characters in which the unit 1 opens an escape; the unit after it is a
// command, and some commands take one more unit as argument. 8-bit texts have byte units, 16-bit
// texts little-endian 16-bit units (any alignment). A unit of 0 ends the text wherever it stands,
// also in place of a command or an argument, and so does the end of the bounded length: a
// malformed text ends there and nothing behind it is read.
//
// Measuring and drawing read a text with the same GdiFmtReader, so both see the same commands
// and the same lines.
#include "gdi/GdiMem.h"
#include <cstdint>

// Commands.
enum : uint16_t {
    GDI_FMT_ESCAPE = 1,          // the unit that opens an escape
    GDI_FMT_NEWLINE = 0x01,
    GDI_FMT_WIDTH_SINGLE = 0x10,
    GDI_FMT_WIDTH_DOUBLE = 0x11,
    GDI_FMT_HEIGHT_SINGLE = 0x12,
    GDI_FMT_HEIGHT_DOUBLE = 0x13,
    GDI_FMT_UNDERLINE_OFF = 0x14,
    GDI_FMT_UNDERLINE_ON = 0x15,
    GDI_FMT_TRANSPARENT_OFF = 0x16,
    GDI_FMT_TRANSPARENT_ON = 0x17,
    GDI_FMT_TEXT_COLOR = 0x20,   // argument: colour slot + 1
    GDI_FMT_BACK_COLOR = 0x30,   // argument: colour slot + 1
    GDI_FMT_TAB = 0x40,          // argument: stop distance + 1
    GDI_FMT_FONT = 0x50,         // argument: 1 the current font, else font list slot + 1
    GDI_FMT_BITMAP = 0x60,       // argument: bitmap list slot + 1
    GDI_FMT_NOP = 0xF0,
    GDI_FMT_NOP_ARG = 0xF1,      // argument ignored
};

// Flags of formatted-text measuring and drawing.
enum : uint16_t {
    GDI_FMT_CENTER = 0x02,       // line x offset (rectangle width − line width) / 2
    GDI_FMT_RIGHT = 0x04,        // line x offset rectangle width − line width
    GDI_FMT_VCENTER = 0x10,
    GDI_FMT_BOTTOM = 0x20,
    GDI_FMT_OWN_HEIGHTS = 0x40,  // without 0x80: every line keeps its own height
    GDI_FMT_NO_BITMAP_HEIGHT = 0x80,
};

// Line tables hold this many lines; a line break that would open one more ends the text.
constexpr uint16_t kGdiFmtMaxLines = 80;

bool GdiFmtIsCommand(uint16_t command);
bool GdiFmtTakesArgument(uint16_t command);

struct GdiFmtToken {
    enum Kind : uint8_t { Char, Command } kind = Char;
    uint16_t value = 0;   // the character, or the command
    uint16_t arg = 0;     // the argument of a command that takes one
};

// Reads a formatted text token by token. Next gives false at the end: a unit of 0, the bounded
// length, or a line break beyond kGdiFmtMaxLines lines. Unknown commands come back as commands
// without argument; the caller decides what they mean.
class GdiFmtReader {
public:
    GdiFmtReader(const void* text, uint32_t maxUnits, bool wide);
    bool Next(GdiFmtToken* token);
    // Index of the line the reader is in (0 for the first).
    uint16_t Line() const { return line_; }

private:
    bool Unit(uint16_t* u);
    const uint8_t* text_;
    uint32_t max_;
    uint32_t pos_ = 0;
    bool wide_;
    bool ended_ = false;
    uint16_t line_ = 0;
};

// Line tables of a measured text: each line's x offset in the rectangle and its height.
struct GdiFmtLayout {
    uint16_t lines = 0;
    int16_t x[kGdiFmtMaxLines] = {};
    int16_t height[kGdiFmtMaxLines] = {};
};

// What a formatted text may draw with: the current font and the font and bitmap lists
// (list handles of 16-bit items, 0 when the context has none).
struct GdiFmtSources {
    GDI_HANDLE font = 0;
    GDI_HANDLE fontList = 0;
    GDI_HANDLE bitmapList = 0;
};

// Measures a formatted text aligned in a rectangle `rectWidth` wide (0 when only measuring):
// the widest line's width and the total height (either pointer may be null), and, when `layout`
// is given, every line's x offset and height. `maxUnits` bounds the units read (use
// kGdiTextMaxUnits for a 0-terminated text). GDI_ERR_NO_FONT when the sources hold nothing;
// an unknown command is GDI_ERR_INVALID_ESCAPE_CHARACTER.
void GdiFontMeasureFormatted(const GdiFmtSources* sources, const void* text, uint32_t maxUnits, bool wide,
                             int16_t rectWidth, uint16_t flags, GdiFmtLayout* layout, uint16_t* width,
                             uint16_t* height);
