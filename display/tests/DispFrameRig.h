#pragma once
// A host of the display as Anvira's preview is one: simulator initialised with its callbacks,
// the display started on a set-up record, the screen captured from SimDrawBitmap; and recorders
// for key and click events.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Cendra.h"
#include "CendraPaint.h"
#include "testing/support/Files.h"
#include "testing/support/Golden.h"
#include "SimTestRig.h"
#include "base/DispLog.h"
#include "ui/DispFrame.h"

namespace disprig {

struct Event {
    int part, key, element, page, kind;
    bool operator==(const Event&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.part << ", " << e.key << ", " << e.element << ", " << e.page << ", " << e.kind << "}";
}
inline std::vector<Event>& Keys()
{
    static std::vector<Event> v;
    return v;
}
inline std::vector<Event>& Clicks()
{
    static std::vector<Event> v;
    return v;
}
inline int32_t OnKey(int32_t key, int32_t element, int32_t page, int32_t state)
{
    Keys().push_back(Event{0, key, element, page, state});
    return 0;
}
inline int32_t OnClick(int32_t part, int32_t key, int32_t element, int32_t page, int32_t kind)
{
    Clicks().push_back(Event{part, key, element, page, kind});
    return 0;
}

struct Shot {
    std::vector<uint8_t> pixels;   // bottom-up BGR rows as SimDrawBitmap paints them
    int32_t width = 0, height = 0, stride = 0;
};
inline Shot& Captured()
{
    static Shot s;
    return s;
}
inline void Capture(SimHostDC, int32_t, int32_t, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    Captured().pixels.assign(pixels, pixels + size_t(height) * size_t(stride));
    Captured().width = width;
    Captured().height = height;
    Captured().stride = stride;
}

// A colour of 4 bits a channel as the display bitmap shows it.
inline uint32_t Rgb(int r, int g, int b) { return uint32_t(r * 17) | uint32_t(g * 17) << 8 | uint32_t(b * 17) << 16; }

// A used display element at (left, top) of w × h, every other field 0.
inline SDyraAnzeigeelement Element(uint16_t i, int16_t left, int16_t top, uint16_t w, uint16_t h)
{
    SDyraAnzeigeelement e{};
    e.Index = i;
    e.Used = 1;
    e.Left = left;
    e.Top = top;
    e.Width = w;
    e.Height = h;
    return e;
}

inline SDyraDisplay DisplaySetUp(uint16_t orientation)
{
    SDyraDisplay d{};
    d.Orientation = orientation;
    d.ScrollbarMode = 0;
    d.StatusbarHeight = 30;
    d.ScrollbarWidth = 40;
    d.KeyAreaHeight = 40;
    d.FontSet = 2;
    d.DefaultColorScheme = 0;
    d.Clock24h = 1;
    return d;
}

class DisplayHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        Keys().clear();
        Clicks().clear();
        ASSERT_NO_FATAL_FAILURE(StartSimHost(rec, Capture));
        DispSetKeyEvent(OnKey);
        DispSetClickEvent(OnClick);
    }
    void TearDown() override
    {
        DispDone();
        DispSetKeyEvent(nullptr);
        DispSetClickEvent(nullptr);
        StopSimHost();
        DispSetLastResult(RET_OK);
    }
    // Starts the display and its windows on the set-up; the schemes hold the start-up colours.
    void Start(const SDyraDisplay& d, const SDyraStatusBar* bar = nullptr)
    {
        display = d;
        width = d.Orientation == 1 ? 240 : 320;
        height = d.Orientation == 1 ? 320 : 240;
        SimSetBitmapSize(width, height);
        // Every case starts from the same stored schemes.
        for (SDyraDisplayColor& scheme : DispGetState().schemes)
            scheme = SDyraDisplayColor{};
        ASSERT_EQ(RET_OK, DispInitDisplay(&display, bar, labels.data(), 1));
        ASSERT_EQ(RET_OK, DispInitWindows());
    }
    // Paints the display and returns the colour at (x, y) as red + green × 256 + blue × 65536.
    void Paint()
    {
        Captured() = Shot{};
        SimDrawBitmap(nullptr, 0, 0);
        ASSERT_EQ(Captured().width, width);
        ASSERT_EQ(Captured().height, height);
    }
    uint32_t At(int x, int y) const
    {
        const Shot& s = Captured();
        const uint8_t* p = s.pixels.data() + size_t(s.height - 1 - y) * size_t(s.stride) + size_t(x) * 3;
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    void ExpectGolden(const std::string& name)
    {
        Paint();
        const Shot& s = Captured();
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t c = At(x, y);
                uint8_t* o = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
                o[0] = uint8_t(c);
                o[1] = uint8_t(c >> 8);
                o[2] = uint8_t(c >> 16);
            }
        (void)s;
        testsupport::ExpectMatchesGolden(testsupport::SourceFolder() + "/golden", name, rgb.data(), width, height,
                                         size_t(width) * 3);
    }

    SimRecorder rec;
    SDyraDisplay display{};
    std::array<const char*, CENDRA_KEY_LABELS> labels{};
    int width = 320, height = 240;
};

// What the display hands the host's edit callback, in order.
struct EditEvent {
    int kind, result;
    bool operator==(const EditEvent&) const = default;
};
inline std::vector<EditEvent>& EditEvents()
{
    static std::vector<EditEvent> v;
    return v;
}
inline int32_t OnEdit(int32_t kind, int32_t result)
{
    EditEvents().push_back({kind, result});
    return 0;
}

} // namespace disprig
