#pragma once
// A device's screen as records in the device's layout: set-up, colours, windows, a start-up
// page and a page of 16 elements (bars, texts and symbols), with the texts and the symbol they
// refer to in a flash image.
#include <string>
#include <utility>
#include <vector>

#include "app/connect/RemoteRecords.h"
#include "app/connect/tests/RemoteTestSupport.h"

namespace remotetest {

using namespace anvira::connect;

constexpr uint32_t kHeading = 0x201000;
constexpr uint32_t kLabels = 0x202000;  // 16 labels, 0x40 apart
constexpr uint32_t kSymbol = 0x210000;

struct TDeviceScreen {
    static Bytes InitDisplay() {
        Bytes r = Record(kDispInitDisplay);
        PutU16(r, 4 + 6, 20);   // status bar
        PutU16(r, 4 + 8, 30);   // scroll bar
        PutU16(r, 4 + 10, 40);  // key area
        PutU16(r, 4 + 12, 2);
        PutU16(r, 4 + 274, 1);
        return r;
    }
    static Bytes Colors() {
        Bytes r = Record(kDispInitDisplayColors);
        for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i) {
            r[6 + 4 * i + 0] = uint8_t(i * 5 % 16);
            r[6 + 4 * i + 1] = uint8_t(i * 3 % 16);
            r[6 + 4 * i + 2] = uint8_t(15 - i % 16);
        }
        r[6 + 4 * 9 + 3] = 2;  // the transparent colour
        return r;
    }
    static TWireElement Element(uint16_t i) {
        TWireElement e;
        e.index = i;
        e.left = int16_t(2 + 72 * (i % 4));
        e.top = int16_t(24 + 44 * (i / 4));
        e.width = 68;
        e.height = 40;
        e.label = kLabels + 0x40 * i;
        e.funcKind = uint16_t(i % 3 == 0 ? 3 : i % 3 == 1 ? 1 : 2);
        e.symbol = e.funcKind == 2 ? kSymbol : 0;
        e.value = uint16_t(i * 6);
        return e;
    }
    static Bytes Page(uint16_t code, std::size_t at, int elements) {
        Bytes r = Record(code);
        PutU16(r, at + 0, uint16_t(code == kDispLoadStartUpPage ? 0 : 1));
        PutU16(r, at + 2, uint16_t(-1));
        PutU16(r, at + 4, uint16_t(-1));
        PutU16(r, at + 6, 1);
        PutU16(r, at + 8, 1);
        for (uint16_t i = 0; i < elements; ++i)
            PutElement(r, at + 10 + 134 * i, Element(i));
        PutU32(r, at + 2158, kHeading);
        PutU16(r, at + 2162, 0);
        PutU16(r, at + 2164, 6);
        return r;
    }
    static Bytes StartUpPage() { return Page(kDispLoadStartUpPage, 4, 1); }
    static Bytes FullPage() {
        Bytes r = Page(kDispSetPageData, 6, 16);
        PutU16(r, 4, 0);
        return r;
    }
    static Bytes PositionValue(uint16_t element, uint16_t value) {
        Bytes r = Record(kDispSetAnzeigeelementFuncPositionValue);
        PutU16(r, 4, element);
        PutU16(r, 6, value);
        return r;
    }
    static std::vector<std::pair<uint16_t, Bytes>> Script() {
        return {{kDispInitDisplay, InitDisplay()},
                {kDispInitDisplayColors, Colors()},
                {kDispInitWindows, Record(kDispInitWindows)},
                {kDispLoadStartUpPage, StartUpPage()},
                {kDispSetPageData, FullPage()}};
    }
    static void FillFlash(TFlash& flash) {
        flash.Text(kHeading, "Erdgeschoss");
        for (int i = 0; i < 16; ++i)
            flash.Text(kLabels + 0x40 * uint32_t(i), "Raum " + std::to_string(i + 1));
        flash.Image(kSymbol, 7, 16, 12, [](uint16_t x, uint16_t y) {
            return Direct((x * 15) / 16, (y * 15) / 12, 8);
        });
    }
};

} // namespace remotetest
