#pragma once
// Instruction words of the graphics accelerator and the screen refresh unit, and the pixel and
// colour formats of the graphics memory. Words are 32 bits, little-endian in memory; the
// 24-bit operand is (word bits 0-7) * 65536 + (word bits 16-31).
#include <cstddef>
#include <cstdint>

namespace ga {

// ---- error texts -------------------------------------------------------------------------
inline constexpr const char* kErrInstructionPointer = "GA Error: Instruction pointer out of address range!";
inline constexpr const char* kErrIllegalTransferMode = "GA Error: Illegal transfer mode!";
inline constexpr const char* kErrClippingMode = "GA Error: Unsupported clipping mode!";
inline constexpr const char* kErrIncompatibleCombination = "GA Error: Incompatible transfer combination!";
inline constexpr const char* kErrWidth = "GA Error: WidthOut != WidthIn!";
inline constexpr const char* kErrSourceRange = "GA Error: Source address out of address range!";
inline constexpr const char* kErrDestinationRange = "GA Error: Destination address out of address range!";

inline constexpr const char* kSruIllegalOpcode = "SRU Error: Illegal opcode in instruction!";
inline constexpr const char* kSruNoDisplayBitmap = "SRU Error: No display bitmap available!";
inline constexpr const char* kSruIncompatibleMain = "SRU Error: Incompatible bitmap type (main layer bitmap)!";
inline constexpr const char* kSruIncompatibleAdd = "SRU Error: Incompatible bitmap type (additional layer bitmap)!";
inline constexpr const char* kSruSizeMain = "SRU Error: Illegal bitmap size (main layer bitmap)!";
inline constexpr const char* kSruSizeAdd = "SRU Error: Illegal bitmap size (additional layer bitmap)!";
inline constexpr const char* kSruMemoryMain = "SRU Error: Out of memory (main layer bitmap)!";
inline constexpr const char* kSruMemoryAdd = "SRU Error: Out of memory (additional layer bitmap)!";
inline constexpr const char* kSruUnsupportedMain = "SRU Error: Bitmap type not supported (main layer bitmap)!";
inline constexpr const char* kSruUnsupportedAdd = "SRU Error: Bitmap type not supported (additional layer bitmap)!";
inline constexpr const char* kSruBackgroundSize = "SRU Error: Invalid size of background image!";
inline constexpr const char* kSruBackgroundImage = "SRU Error: Invalid background image!";
inline constexpr const char* kSruScreenBitmap = "SRU Error: Invalid screen bitmap!";
inline constexpr const char* kSruDisplayBitmap = "SRU Error: Invalid display bitmap!";
inline constexpr const char* kSruCopyMain = "SRU Error: Bitmap copy operation failed (main layer bitmap)!";
inline constexpr const char* kSruCopyAdd = "SRU Error: Bitmap copy operation failed (additional layer bitmap)!";
inline constexpr const char* kSruCopyVideo = "SRU Error: Bitmap copy operation failed (video background bitmap)!";
inline constexpr const char* kSruCopyScreen = "SRU Error: Bitmap copy operation failed (screen bitmap)!";

// ---- opcodes -----------------------------------------------------------------------------
enum Opcode : uint32_t {
    OP_CLIP_ADDRESS = 0,
    OP_CLIP_SIZE = 1,
    OP_SOURCE = 2,
    OP_DESTINATION = 3,
    OP_WIDTH_IN = 4,
    OP_SIZE = 5,
    OP_STEPS = 6,
    OP_MODE = 7,
    OP_MAIN_ADDRESS = 8,
    OP_MAIN_SIZE = 9,
    OP_ADD_ADDRESS = 10,
    OP_ADD_SIZE = 11,
    OP_ADD_OFFSET = 12,
    OP_PALETTE = 13,
    OP_NOP = 14,
    OP_BACKGROUND = 15,
};

inline constexpr uint32_t kStartBit = 0x800;
inline constexpr uint32_t kSruPaletteBit = 0x100;

inline uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}

inline uint32_t OpcodeOf(uint32_t w) { return (w >> 12) & 0xF; }
inline uint32_t FlagsOf(uint32_t w) { return (w >> 8) & 0xF; }
inline bool StartOf(uint32_t w) { return (w & kStartBit) != 0; }
inline uint32_t OperandOf(uint32_t w) { return (w & 0xFF) << 16 | (w >> 16); }
// Address operands are signed 24-bit byte offsets from the start of the memory area.
inline int32_t OffsetOf(uint32_t w) {
    uint32_t op = OperandOf(w);
    return (op & 0x800000) ? int32_t(op) - 0x1000000 : int32_t(op);
}
inline uint32_t Field(uint32_t w, unsigned lo, unsigned bits) { return (w >> lo) & ((1u << bits) - 1); }

// Accelerator owns opcodes 0-7, 13 with bit 8 clear and 14; the rest goes to the refresh unit.
inline bool IsRefreshUnitWord(uint32_t w) {
    uint32_t op = OpcodeOf(w);
    return (op >= 8 && op <= 12) || op == 15 || (op == 13 && (w & kSruPaletteBit));
}

// Builds a word from opcode, flag bits and a 24-bit operand.
inline uint32_t MakeWord(uint32_t opcode, uint32_t flags, uint32_t operand) {
    return (operand & 0xFFFF) << 16 | (opcode & 0xF) << 12 | (flags & 0xF) << 8 | ((operand >> 16) & 0xFF);
}
inline uint32_t OperandFromOffset(int32_t offset) { return uint32_t(offset) & 0xFFFFFF; }

// ---- accelerator words -------------------------------------------------------------------
inline uint32_t EncodeClipAddress(int32_t offset, uint32_t clipStep) {
    return MakeWord(OP_CLIP_ADDRESS, clipStep & 0xF, OperandFromOffset(offset));
}
inline uint32_t EncodeClipSize(uint32_t width, uint32_t height, uint32_t clipStep) {
    return (width & 0x7FF) << 16 | ((clipStep >> 4) & 0x1F) << 27 | OP_CLIP_SIZE << 12 | (height & 0x3FF) << 2 |
           ((clipStep >> 9) & 0x3);
}
inline uint32_t EncodeSource(int32_t offset, bool start = false) {
    return MakeWord(OP_SOURCE, start ? 8 : 0, OperandFromOffset(offset));
}
inline uint32_t EncodeDestination(int32_t offset, bool start = false) {
    return MakeWord(OP_DESTINATION, start ? 8 : 0, OperandFromOffset(offset));
}
inline uint32_t EncodeWidthIn(uint32_t width, bool start = false) {
    return (width & 0x7FF) << 16 | OP_WIDTH_IN << 12 | (start ? kStartBit : 0);
}
inline uint32_t EncodeSize(uint32_t widthOut, uint32_t height, bool start = false) {
    return (widthOut & 0x7FF) << 16 | OP_SIZE << 12 | (start ? kStartBit : 0) | (height & 0x3FF);
}
inline uint32_t EncodeSteps(uint32_t sourceStep, uint32_t destStep, bool start = false) {
    return (sourceStep & 0x7FF) << 16 | OP_STEPS << 12 | (start ? kStartBit : 0) | (destStep & 0x7FF);
}
inline uint32_t EncodePaletteRegister(uint32_t reg, uint16_t value) {
    return uint32_t(value) << 16 | OP_PALETTE << 12 | (reg & 0xFF);
}
inline uint32_t EncodeNop() { return OP_NOP << 12; }

// Fields of the transfer mode register (opcode 7).
struct TransferMode {
    uint32_t attribute = 0;   // 0-3, written by transfer mode 0
    bool doubleHeight = false;
    bool doubleWidth = false;
    uint32_t selector = 0;    // 0-31: input format and transfer mode
    bool transparency = false;
    uint32_t clipping = 0;    // 0 off, 3 on
    bool lastLineColour = false;
    bool quadHeight = false;
};
TransferMode DecodeMode(uint32_t w);
uint32_t EncodeMode(const TransferMode& m, bool start = false);

// Input format and transfer mode of a format selector; false for 21 and above.
bool SelectorToFormat(uint32_t selector, uint32_t& inputFormat, uint32_t& transferMode);
// The selector of an input format and transfer mode pair; -1 when there is none.
int32_t FormatToSelector(uint32_t inputFormat, uint32_t transferMode);

// ---- refresh unit words ------------------------------------------------------------------
inline uint32_t EncodeMainAddress(int32_t offset) { return MakeWord(OP_MAIN_ADDRESS, 0, OperandFromOffset(offset)); }
inline uint32_t EncodeAddAddress(int32_t offset) { return MakeWord(OP_ADD_ADDRESS, 0, OperandFromOffset(offset)); }
inline uint32_t EncodeMainSize(uint32_t width, uint32_t height) {
    return (width & 0x7FF) << 16 | OP_MAIN_SIZE << 12 | (height & 0x3FF);
}
inline uint32_t EncodeAddSize(uint32_t width, uint32_t height) {
    return (width & 0x7FF) << 16 | OP_ADD_SIZE << 12 | (height & 0x3FF);
}
// Offsets are sign and magnitude: bit 27 and bit 10 mark negative values.
uint32_t EncodeAddOffset(int32_t dx, int32_t dy);
void DecodeAddOffset(uint32_t w, int32_t& dx, int32_t& dy);
inline uint32_t EncodeSruPalette(uint32_t entry, uint16_t value) {
    return uint32_t(value) << 16 | OP_PALETTE << 12 | kSruPaletteBit | (entry & 0xFF);
}

struct Background {
    uint32_t red4 = 0, green4 = 0, blue4 = 0;  // 4-bit channels
    uint32_t attribute = 0;
    uint32_t layerMode = 3;
    bool attributeOnly = false;
    bool spare30 = false;
    bool spare31 = false;
};
Background DecodeBackground(uint32_t w);
uint32_t EncodeBackground(const Background& b);

// ---- pixel and colour formats ------------------------------------------------------------
struct Rgb {
    uint8_t r, g, b, attribute;
};

inline uint8_t Expand4(uint32_t c) { return uint8_t((c & 0xF) * 17); }
inline uint8_t Expand5(uint32_t c) { c &= 0x1F; return uint8_t(c * 8 + c / 4); }
inline uint8_t Expand6(uint32_t c) { c &= 0x3F; return uint8_t(c * 4 + c / 16); }

// Refresh unit palette entry: bits 0-3 blue, 4-7 green, 8-11 red, 12-13 attribute.
inline Rgb PaletteEntryToRgb(uint16_t e) {
    return Rgb{Expand4(e >> 8), Expand4(e >> 4), Expand4(e), uint8_t((e >> 12) & 3)};
}
// Direct-colour 16-bit pixel (bit 15 set): attribute in bits 13-14.
inline Rgb DirectToRgb(uint16_t p) {
    return Rgb{Expand4(p >> 8), Expand4(p >> 4), Expand4(p), uint8_t((p >> 13) & 3)};
}
inline Rgb Rgb565ToRgb(uint16_t p) { return Rgb{Expand5(p >> 11), Expand6(p >> 5), Expand5(p), 0}; }

// Phase table of indexed 16-bit pixels: true selects index A, false index B.
inline constexpr uint8_t kPhaseTable[4][6] = {
    {0, 0, 1, 0, 0, 1},
    {0, 1, 0, 0, 1, 0},
    {1, 0, 0, 1, 0, 0},
    {1, 1, 1, 0, 0, 0},
};
inline uint32_t IndexA(uint16_t p) { return (p >> 5) & 0xFF; }
inline uint32_t IndexB(uint16_t p) { return ((p >> 10) & 7) * 32 + (p & 0x1F); }
// Palette entry number of an indexed pixel in the given phase (0-5; others count as 0).
inline uint32_t IndexedEntry(uint16_t p, int32_t phase) {
    if (phase < 0 || phase > 5) phase = 0;
    return kPhaseTable[(p >> 13) & 3][phase] ? IndexA(p) : IndexB(p);
}

}  // namespace ga
