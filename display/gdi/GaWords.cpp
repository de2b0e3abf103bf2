// Codecs of the transfer mode, offset and background words.
#include "gdi/GaWords.h"

namespace ga {

// Bit 20 is not read; every other field has its own bit range, from the attribute in bits 16-17 up
// to quad height in bit 30.
TransferMode DecodeMode(uint32_t w) {
    TransferMode m;
    m.attribute = Field(w, 16, 2);
    m.doubleHeight = Field(w, 18, 1);
    m.doubleWidth = Field(w, 19, 1);
    m.selector = Field(w, 21, 5);
    m.transparency = Field(w, 26, 1);
    m.clipping = Field(w, 27, 2);
    m.lastLineColour = Field(w, 29, 1);
    m.quadHeight = Field(w, 30, 1);
    return m;
}

// Each field is masked to its width, so out-of-range values cannot spill into neighbouring fields.
// The opcode goes into bits 12-15 and the optional start bit into bit 11.
uint32_t EncodeMode(const TransferMode& m, bool start) {
    return (m.attribute & 3) << 16 | uint32_t(m.doubleHeight) << 18 | uint32_t(m.doubleWidth) << 19 |
           (m.selector & 0x1F) << 21 | uint32_t(m.transparency) << 26 | (m.clipping & 3) << 27 |
           uint32_t(m.lastLineColour) << 29 | uint32_t(m.quadHeight) << 30 | OP_MODE << 12 |
           (start ? kStartBit : 0);
}

bool SelectorToFormat(uint32_t selector, uint32_t& inputFormat, uint32_t& transferMode) {
    static constexpr uint8_t kHigh[5][2] = {{4, 2}, {4, 0}, {4, 1}, {5, 1}, {6, 4}};
    // Selectors below 16 split directly into format and mode: selector 9 gives format 2, mode 1.
    // Selectors 16-20 come from the kHigh table.
    if (selector < 16) {
        inputFormat = selector / 4;
        transferMode = selector % 4;
        return true;
    }
    if (selector <= 20) {
        inputFormat = kHigh[selector - 16][0];
        transferMode = kHigh[selector - 16][1];
        return true;
    }
    return false;
}

int32_t FormatToSelector(uint32_t inputFormat, uint32_t transferMode) {
    // Searches upward, so when two selectors map to the same pair, the lower one is returned.
    for (uint32_t s = 0; s <= 20; ++s) {
        uint32_t f = 0, t = 0;
        SelectorToFormat(s, f, t);
        if (f == inputFormat && t == transferMode) return int32_t(s);
    }
    return -1;
}

uint32_t EncodeAddOffset(int32_t dx, int32_t dy) {
    // Sign and magnitude: the magnitude is cut to 11 bits for x and 10 for y, with the signs in
    // bits 27 and 10. For dx -5 and dy 3: 5 goes into bits 16-26, bit 27 is set, and 3 goes into
    // bits 0-9.
    uint32_t mx = uint32_t(dx < 0 ? -dx : dx) & 0x7FF;
    uint32_t my = uint32_t(dy < 0 ? -dy : dy) & 0x3FF;
    return mx << 16 | uint32_t(dx < 0) << 27 | OP_ADD_OFFSET << 12 | uint32_t(dy < 0) << 10 | my;
}

void DecodeAddOffset(uint32_t w, int32_t& dx, int32_t& dy) {
    dx = int32_t(Field(w, 16, 11));
    if (Field(w, 27, 1)) dx = -dx;
    dy = int32_t(Field(w, 0, 10));
    if (Field(w, 10, 1)) dy = -dy;
}

// Channels sit in bits 16-27 (blue lowest), the attribute in bits 28-29, and the layer mode in
// bits 0-3.
Background DecodeBackground(uint32_t w) {
    Background b;
    b.layerMode = Field(w, 0, 4);
    b.attributeOnly = Field(w, 4, 1);
    b.blue4 = Field(w, 16, 4);
    b.green4 = Field(w, 20, 4);
    b.red4 = Field(w, 24, 4);
    b.attribute = Field(w, 28, 2);
    b.spare30 = Field(w, 30, 1);
    b.spare31 = Field(w, 31, 1);
    return b;
}

uint32_t EncodeBackground(const Background& b) {
    return (b.layerMode & 0xF) | uint32_t(b.attributeOnly) << 4 | OP_BACKGROUND << 12 | (b.blue4 & 0xF) << 16 |
           (b.green4 & 0xF) << 20 | (b.red4 & 0xF) << 24 | (b.attribute & 3) << 28 | uint32_t(b.spare30) << 30 |
           uint32_t(b.spare31) << 31;
}

}  // namespace ga
