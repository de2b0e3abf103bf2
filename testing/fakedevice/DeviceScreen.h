#pragma once
// The display device's screen as it streams it over the remote connection, in the device's own
// wire layout: display records of their full size, display elements, and one screen (set-up,
// colours, windows, a start-up page and a page of 16 elements: bars, texts and symbols) whose
// texts and symbol lie in the project's flash image at the addresses the records name. The
// remote-display tests and the demo of fakedevice_server send the same records; the example
// project carries the flash contents they refer to.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fakedevice {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& b, std::size_t off, uint16_t v);
void PutU32(Bytes& b, std::size_t off, uint32_t v);
void PutF32(Bytes& b, std::size_t off, float f);
void PutText(Bytes& b, std::size_t off, const std::string& t);

// Codes of the display records the screen is made of.
enum : uint16_t {
    kDispHeartbeatCode = 0x5000,
    kDispInitDisplayCode = 0x5020,
    kDispSetPageDataCode = 0x5021,
    kDispPositionValueCode = 0x5027,
    kDispInitWindowsCode = 0x5028,
    kDispInitDisplayColorsCode = 0x5029,
    kDispTouchCode = 0x502C,
    kDispLoadStartUpPageCode = 0x5036,
};

// Size of a display record with its 4-byte packet header; 4 for a code that is no display record.
std::size_t DisplayRecordSize(uint16_t code);
// A display record of the code's full size, zero-filled, packet 1 of 1.
Bytes DisplayRecord(uint16_t code);

// A display element (134 bytes) in wire layout.
struct TWireElement {
    uint16_t index = 0, used = 1;
    int16_t top = 0, left = 0;
    uint16_t width = 100, height = 20, funcKind = 1, funcOffset = 60;
    uint32_t label = 0, symbol = 0, diagram = 0, background = 0;
    uint32_t line1[4] = {}, line2[4] = {};
    uint16_t value = 0, min = 0, max = 100;
};
void PutElement(Bytes& b, std::size_t e, const TWireElement& w);

// A direct colour of 4 bits a channel in the graphics memory's 16-bit format.
uint16_t Direct(int r, int g, int b);
// A text in the flash: its characters and the terminating zero.
Bytes FlashText(const std::string& t);
// A picture record in the flash: id, height, width, 0, then the pixels p(x, y) row by row in
// the graphics memory's 16-bit format.
Bytes FlashImage(uint16_t id, uint16_t width, uint16_t height, const std::function<uint16_t(uint16_t, uint16_t)>& pixel);

// Byte runs at device addresses.
using TFlashPieces = std::vector<std::pair<uint32_t, Bytes>>;

struct TDeviceScreen {
    static constexpr uint32_t kHeading = 0x201000;
    static constexpr uint32_t kLabels = 0x202000;  // 16 labels, 0x40 apart
    static constexpr uint32_t kSymbol = 0x210000;
    static constexpr int kElements = 16;

    static Bytes InitDisplay();
    static Bytes Colors();
    static TWireElement Element(uint16_t i);
    // A page of the code (start-up page or page data) with its page block at offset at.
    static Bytes Page(uint16_t code, std::size_t at, int elements);
    static Bytes StartUpPage();
    static Bytes FullPage();
    static Bytes PositionValue(uint16_t element, uint16_t value);
    // Set-up, colours, windows, start-up page and the page of 16 elements, in sending order.
    static std::vector<std::pair<uint16_t, Bytes>> Script();
    // The heading, the 16 labels and the symbol the pages refer to.
    static TFlashPieces Flash();
};

} // namespace fakedevice
