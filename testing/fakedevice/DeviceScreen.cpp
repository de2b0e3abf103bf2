/*
 * Builds the byte images of the emulated screen: little-endian field writers, zero-filled display
 * records sized by code, 134-byte elements placed into page records, and the flash texts and
 * picture those pages point at. Script and Flash draw on the same TDeviceScreen address constants,
 * so the addresses the records name and the places the flash pieces occupy agree. Every writer
 * goes through at(), so a field past a record's end throws std::out_of_range instead of growing
 * the record.
 */
#include "testing/fakedevice/DeviceScreen.h"

#include <cstring>

namespace fakedevice {

// Low byte first: 0x1234 at offset 4 puts 0x34 at 4 and 0x12 at 5.
void PutU16(Bytes& b, std::size_t off, uint16_t v) {
    b.at(off) = uint8_t(v);
    b.at(off + 1) = uint8_t(v >> 8);
}
void PutU32(Bytes& b, std::size_t off, uint32_t v) {
    PutU16(b, off, uint16_t(v));
    PutU16(b, off + 2, uint16_t(v >> 16));
}
void PutF32(Bytes& b, std::size_t off, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, off, v);
}
// Writes the characters only, with no terminating zero; the byte after the text keeps what it
// held, zero in a fresh record.
void PutText(Bytes& b, std::size_t off, const std::string& t) {
    for (std::size_t i = 0; i < t.size(); ++i)
        b.at(off + i) = uint8_t(t[i]);
}

// Unlisted codes fall back to 4, the bare packet header, so DisplayRecord gives them no fields.
std::size_t DisplayRecordSize(uint16_t code) {
    switch (code) {
    case 0x5000: return 6;
    case 0x5020: return 1290;
    case 0x5021: return 2172;
    case 0x5022: case 0x5025: case 0x50A1: return 46;
    case 0x5023: case 0x5026: return 10;
    case 0x5024: return 966;
    case 0x5027: return 8;
    case 0x5028: case 0x502D: case 0x5033: case 0x503A: case 0x503C: case 0x503E: case 0x5090: return 4;
    case 0x5029: return 126;
    case 0x502A: case 0x502B: case 0x5034: case 0x5035: case 0x503D: return 6;
    case 0x502C: case 0x5030: case 0x5031: case 0x5032: case 0x503B: return 10;
    case 0x502E: return 39;
    case 0x502F: return 68;
    case 0x5036: return 2170;
    case 0x5037: return 142;
    case 0x5038: case 0x5039: case 0x50A2: return 2510;
    case 0x50A0: return 66;
    default: return 4;
    }
}

Bytes DisplayRecord(uint16_t code) {
    Bytes b(DisplayRecordSize(code), 0);
    PutU16(b, 0, 1);
    PutU16(b, 2, 1);
    return b;
}

// e is the element's start offset in the record; bytes not written here, such as 18-19 and
// 110-117, keep their value.
void PutElement(Bytes& b, std::size_t e, const TWireElement& w) {
    PutU16(b, e + 0, w.index);
    PutU16(b, e + 2, w.used);
    PutU16(b, e + 4, uint16_t(w.top));
    PutU16(b, e + 6, uint16_t(w.left));
    PutU16(b, e + 8, w.width);
    PutU16(b, e + 10, w.height);
    PutU16(b, e + 12, w.funcOffset);
    PutU16(b, e + 14, 2);   // indent
    PutU16(b, e + 16, 1);   // raised
    PutU32(b, e + 20, w.label);
    PutU16(b, e + 24, w.value);
    PutU16(b, e + 26, w.min);
    PutU16(b, e + 28, w.max);
    PutU32(b, e + 30, 0xDEADBEEF);  // never a reference: replaced by the function-text slot
    PutU32(b, e + 34, w.symbol);
    for (int k = 0; k < 4; ++k) {
        // Each of the four steps has its line1 word 4 bytes before its line2 word: k = 2 writes at
        // 70 and 74.
        PutU32(b, e + 38 + 16 * std::size_t(k), w.line1[k]);
        PutU32(b, e + 42 + 16 * std::size_t(k), w.line2[k]);
    }
    PutU16(b, e + 108, w.funcKind);
    PutU32(b, e + 118, w.diagram);
    PutU32(b, e + 122, w.background);
}

// Four bits each for r, g and b under the top bit: Direct(15, 0, 8) is 0x8F08; a value over 15
// spills into the next channel up.
uint16_t Direct(int r, int g, int b) { return uint16_t(0x8000 | r << 8 | g << 4 | b); }

Bytes FlashText(const std::string& t) {
    Bytes b(t.begin(), t.end());
    b.push_back(0);
    return b;
}

// Pixels start at byte 12, so bytes 6 to 11 stay zero; a 16 by 12 picture takes 12 + 2 * 16 * 12 =
// 396 bytes.
Bytes FlashImage(uint16_t id, uint16_t width, uint16_t height, const std::function<uint16_t(uint16_t, uint16_t)>& pixel) {
    Bytes b(12 + 2 * std::size_t(width) * height, 0);
    PutU16(b, 0, id);
    PutU16(b, 2, height);
    PutU16(b, 4, width);
    PutU16(b, 6, 0);
    for (uint16_t y = 0; y < height; ++y)
        for (uint16_t x = 0; x < width; ++x)
            PutU16(b, 12 + 2 * (std::size_t(y) * width + x), pixel(x, y));
    return b;
}

Bytes TDeviceScreen::InitDisplay() {
    Bytes r = DisplayRecord(kDispInitDisplayCode);
    PutU16(r, 4 + 6, 20);   // status bar
    PutU16(r, 4 + 8, 30);   // scroll bar
    PutU16(r, 4 + 10, 40);  // key area
    PutU16(r, 4 + 12, 2);
    PutU16(r, 4 + 274, 1);
    return r;
}

Bytes TDeviceScreen::Colors() {
    Bytes r = DisplayRecord(kDispInitDisplayColorsCode);
    // Thirty 4-byte entries from offset 6: entry 9 gets 13, 11 and 6 in bytes 42 to 44; the last
    // entry ends at byte 125, the record's last.
    for (int i = 0; i < 30; ++i) {
        r[6 + 4 * std::size_t(i) + 0] = uint8_t(i * 5 % 16);
        r[6 + 4 * std::size_t(i) + 1] = uint8_t(i * 3 % 16);
        r[6 + 4 * std::size_t(i) + 2] = uint8_t(15 - i % 16);
    }
    r[6 + 4 * 9 + 3] = 2;  // the transparent colour
    return r;
}

// Four columns 72 apart from x = 2 and rows 44 apart from y = 24: element 5 sits at left 74, top
// 68. Kinds repeat 3, 1, 2, only kind 2 carries the symbol, and element 3 is a bar starting at
// value 18.
TWireElement TDeviceScreen::Element(uint16_t i) {
    TWireElement e;
    e.index = i;
    e.left = int16_t(2 + 72 * (i % 4));
    e.top = int16_t(24 + 44 * (i / 4));
    e.width = 68;
    e.height = 40;
    e.label = kLabels + 0x40 * i;
    e.funcKind = uint16_t(i % 3 == 0 ? 3 : i % 3 == 1 ? 1 : 2);
    e.symbol = e.funcKind == 2 ? kSymbol : 0;
    // A bar takes the element's width beside a short indent, so that its value shows.
    if (e.funcKind == 3)
        e.funcOffset = 40;
    e.value = uint16_t(i * 6);
    return e;
}

// Elements follow the 10-byte page head at at + 10, 134 bytes apiece, leaving room for 16 before
// the heading field.
Bytes TDeviceScreen::Page(uint16_t code, std::size_t at, int elements) {
    Bytes r = DisplayRecord(code);
    PutU16(r, at + 0, uint16_t(code == kDispLoadStartUpPageCode ? 0 : 1));
    PutU16(r, at + 2, uint16_t(-1));
    PutU16(r, at + 4, uint16_t(-1));
    PutU16(r, at + 6, 1);
    PutU16(r, at + 8, 1);
    for (uint16_t i = 0; i < elements; ++i)
        PutElement(r, at + 10 + 134 * std::size_t(i), Element(i));
    // With at = 6 the last field ends at 6 + 2166 = 2172, the full page record's size; with at = 4
    // it ends at 2170, the start-up page's size.
    PutU32(r, at + 2158, kHeading);
    PutU16(r, at + 2162, 0);
    PutU16(r, at + 2164, 6);
    return r;
}

Bytes TDeviceScreen::StartUpPage() { return Page(kDispLoadStartUpPageCode, 4, 1); }

Bytes TDeviceScreen::FullPage() {
    Bytes r = Page(kDispSetPageDataCode, 6, kElements);
    PutU16(r, 4, 0);
    return r;
}

Bytes TDeviceScreen::PositionValue(uint16_t element, uint16_t value) {
    Bytes r = DisplayRecord(kDispPositionValueCode);
    PutU16(r, 4, element);
    PutU16(r, 6, value);
    return r;
}

std::vector<std::pair<uint16_t, Bytes>> TDeviceScreen::Script() {
    return {{kDispInitDisplayCode, InitDisplay()},
            {kDispInitDisplayColorsCode, Colors()},
            {kDispInitWindowsCode, DisplayRecord(kDispInitWindowsCode)},
            {kDispLoadStartUpPageCode, StartUpPage()},
            {kDispSetPageDataCode, FullPage()}};
}

// Labels sit in 0x40-byte slots from 0x202000 to 0x2023FF; the heading and the symbol lie outside
// that range.
TFlashPieces TDeviceScreen::Flash() {
    TFlashPieces pieces;
    pieces.emplace_back(kHeading, FlashText("Erdgeschoss"));
    for (uint32_t i = 0; i < uint32_t(kElements); ++i)
        pieces.emplace_back(kLabels + 0x40 * i, FlashText("Raum " + std::to_string(i + 1)));
    // Red runs 0 to 14 across and green 0 to 13 down; blue stays at 8.
    pieces.emplace_back(kSymbol, FlashImage(7, 16, 12, [](uint16_t x, uint16_t y) {
                            return Direct((x * 15) / 16, (y * 15) / 12, 8);
                        }));
    return pieces;
}

} // namespace fakedevice
