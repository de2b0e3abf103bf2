// Runs the edit modes on arbitrary records with the display started: the device's keyboard map
// and orientation, the host's format (50 bytes without a terminating zero), limits and values,
// dates, times, PINs, addresses and ports, followed by a sequence of digits, keypad keys, key-area
// clicks, touches through the display, repaints and ends. Every edit mode is drawn on the way. No
// input may hand printf a format other than one floating-point conversion, make the graphics
// library panic, write past the edit text or the host's text field, or read past a record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Cendra.h"
#include "CendraSim.h"
#include "FuzzDisplay.h"
#include "gdi/GdiMem.h"
#include "ui/DispState.h"
#include "ui/DispTextEdit.h"
#include "ui/DispValueEdit.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    int16_t S16() { return int16_t(U8() | U8() << 8); }
    float F32()
    {
        uint32_t u = uint32_t(U8()) | uint32_t(U8()) << 8 | uint32_t(U8()) << 16 | uint32_t(U8()) << 24;
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

const char* g_labels[CENDRA_KEY_LABELS] = {"", "", "", "", "", "", "OK", " ", "Abbr.", "OK", "Abbr.", "KW"};

bool Start()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SimInit();
    return true;
}

// A panic of the graphics library reaches an export as ERR_GDI.
void Check(CENDRA_RESULT r)
{
    if (r == ERR_GDI || r == ERR_UNKNOWN) {
        std::fprintf(stderr, "unexpected result %d\n", r);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    Reader r{data, size};
    // The display as the device sets it up: its keyboard map and orientation.
    SDyraDisplay d = FuzzDisplaySetUp();
    for (int i = 0; i < 16; ++i)
        d.KeyboardMap[i] = r.U8();
    // Portrait only for the byte 1, so that mutations seldom restart the graphics library.
    d.Orientation = r.U8() == 1 ? 1 : 0;
    // A start of the display repaints the whole screen; the keyboard map alone is read by the
    // editors when they start.
    static uint16_t orientation = 0xFFFF;
    if (d.Orientation != orientation) {
        Check(DispInitDisplay(&d, nullptr, g_labels, 1));
        Check(DispInitWindows());
        orientation = d.Orientation;
    }
    std::memcpy(DispGetState().display.KeyboardMap, d.KeyboardMap, sizeof d.KeyboardMap);
    // The editor's page: elements 0 to 5 along the bottom.
    static SDyraPage page;
    page = SDyraPage{};
    page.PrevPage = page.NextPage = -1;
    for (int i = 0; i < 6; ++i) {
        SDyraAnzeigeelement& e = page.Elements[i];
        e.Index = uint16_t(i);
        e.Used = 1;
        e.Top = 200;
        e.Left = int16_t(38 * i);
        e.Width = 36;
        e.Height = 30;
    }
    // The host's format, exactly 50 bytes and no zero behind them.
    std::vector<char> format(kEditFormatMax);
    for (char& c : format)
        c = char(r.U8());
    float value = r.F32();
    const float mn = r.F32(), mx = r.F32();
    int16_t day = r.S16(), month = r.S16(), year = r.S16(), hour = r.S16(), minute = r.S16(), port = r.S16();
    uint32_t pin = uint32_t(r.S16()) << 8;
    uint8_t ip[4] = {r.U8(), r.U8(), r.U8(), r.U8()};
    // The host's text field: maxLength characters and a zero, guarded at its end.
    const int16_t maxLength = int16_t(r.U8() | (r.U8() & 1) << 8);
    std::vector<char> text(size_t(maxLength) + 2, 0);
    std::memset(text.data(), 'a', size_t(maxLength));
    text[size_t(maxLength) + 1] = 0x5A;
    switch (r.U8() % 7) {
    case 0: CA_EditValueStart(int16_t(r.U8() % 4), mn, mx, &value, format.data()); break;
    case 1: CA_EditValueDateStart(&day, &month, &year); break;
    case 2: CA_EditValueTimeStart(0, &hour, &minute); break;
    case 3: CA_EditValuePWStart(&pin, int16_t(r.U8() & 1)); break;
    case 4: CA_EditValueIPStart(ip, 0); break;
    case 5: CA_EditValueIPPortStart(&port); break;
    default: CA_EditTextStartEditMode(text.data(), maxLength); break;
    }
    Check(DispSetPageData(&page, -1));
    while (r.n) {
        const uint8_t op = r.U8();
        const int16_t a = r.S16(), b = r.S16();
        switch (op % 11) {
        case 0: CA_EditValueSetCharacter(char('0' + (a & 7))); break;
        case 1: CA_EditValueMakeKeyEvent(int16_t(a % 16)); break;
        case 2: CA_EditValueKeyClickEvent(int16_t(a & 3), int16_t(b % 7), 5); break;
        case 3: CA_TouchEditValue(nullptr, a, b, int16_t(r.U8() % 7)); break;
        case 4: CA_EditValuePrepareView(int16_t(a % 4)); break;
        case 5: CA_TouchEditText(a, b, int16_t(r.U8() % 7)); break;
        case 6: CA_EditTextMakeKeyEvent(int16_t(a % 250)); break;
        case 7: CA_EditTextKeyClickEvent(int16_t(a & 3), 5); break;
        case 8: Check(DispTouch(int16_t(a % 340), int16_t(b % 340), int16_t(2 + (r.U8() & 3)))); break;
        case 9: Check(DispUpdateAnzeigeelement(0, 1)); break;
        default: CA_EditValueEndEditMode(int16_t(a & 1)); break;
        }
        if (std::strlen(CA_EditValueText()) >= kEditValueText || std::strlen(CA_EditTextBuffer()) >= kEditTextBuffer)
            std::abort();
    }
    CA_EditTextEndEditMode(EDIT_KEY_CONFIRM);
    CA_EditValueEndEditMode(1);
    if (text[size_t(maxLength) + 1] != 0x5A)
        std::abort();   // the confirm wrote past the host's field
    if (GdiMemCheck() != 1)
        std::abort();
    return 0;
}
