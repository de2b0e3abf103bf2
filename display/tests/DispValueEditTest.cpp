// Value edit modes: what reaches the host's variables and the edit callback for dates, times,
// ports, IP addresses, PINs and numbers; the host's format used only as one f, e or g conversion;
// the cursor and its separators; slider steps; the key area's key sets; reference screens; the
// text view's end, which leaves a running editor alone; numbers too long for their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DispFrameRig.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiWnd.h"
#include "ui/DispContent.h"
#include "ui/DispTextEdit.h"
#include "ui/DispValueEdit.h"

namespace {

using disprig::DisplayHost;
using disprig::DisplaySetUp;

using disprig::EditEvent;
using disprig::EditEvents;
using disprig::OnEdit;

class ValueHost : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        EditEvents().clear();
        DispSetEditEvent(OnEdit);
        labels[9] = "OK";
        labels[10] = "Abbr.";
        SDyraDisplay d = DisplaySetUp(0);
        const char digits[] = "123456789";
        std::memcpy(d.KeyboardMap, digits, 9);
        ASSERT_NO_FATAL_FAILURE(Start(d));
        SDyraDisplayColor scheme = DispGetState().schemes[0];
        scheme.Colors[12] = SDyraColor{0, 0, 8, 0};
        scheme.Colors[17] = SDyraColor{15, 15, 0, 0};
        scheme.Colors[18] = SDyraColor{4, 4, 4, 0};
        scheme.Colors[19] = SDyraColor{0, 12, 0, 0};
        ASSERT_EQ(RET_OK, DispInitDisplayColors(scheme, 0));
        ASSERT_EQ(RET_OK, LoadDisplayColor(0));
        DispFrameState& f = DispGetState().frame;
        if (!f.content) {
            f.content = GdiWndCreate(0, 0, int16_t(width), int16_t(height), nullptr, 0);
            ASSERT_NE(0, f.content);
            GdiWndInsert(f.content, f.root);
            GdiWndSetOrder(f.content, GDI_WND_BOTTOM, 0);
            GdiWndShow(f.content);
        }
    }
    void TearDown() override
    {
        DispEndEditMode();
        DispSetEditEvent(nullptr);
        DisplayHost::TearDown();
    }
    void Type(const std::string& digits)
    {
        for (char c : digits)
            CA_EditValueSetCharacter(c);
    }
    // The content area's background and the editor drawn, as a paint gives them.
    void Draw()
    {
        GdiCtx ctx{};
        ASSERT_TRUE(DispModesOpen(&ctx));
        const GdiColorRec bg = DispSchemeColor(DISP_COL_CONTENT_BG);
        GdiCtxSetColor(&ctx, 0, &bg);
        GdiCtxFillRect(&ctx, 0, 0, int16_t(width), int16_t(height));
        EXPECT_EQ(RET_OK, CA_EditValueDraw(&ctx, -1));
        GdiCtxCloseWindow(&ctx);
    }
};

TEST_F(ValueHost, DatesAreCheckedByMonth)
{
    const struct {
        const char* typed;
        int16_t result, day, month, year;
    } table[] = {
        {"31042009", RET_FALSE, 1, 1, 2000},  // April has 30 days
        {"29022009", RET_FALSE, 1, 1, 2000},  // February by the calendar: 2009 is a common year
        {"28022009", RET_OK, 28, 2, 2009},
        {"29022011", RET_FALSE, 1, 1, 2000},
        {"29022024", RET_OK, 29, 2, 2024},
        {"29022023", RET_FALSE, 1, 1, 2000},
        {"29022000", RET_OK, 29, 2, 2000},    // divisible by 400
        {"29021900", RET_FALSE, 1, 1, 2000},  // divisible by 100 only
        {"30022024", RET_FALSE, 1, 1, 2000},
        {"00012010", RET_FALSE, 1, 1, 2000},  // there is no day 0
        {"31122099", RET_OK, 31, 12, 2099},
        {"01132000", RET_FALSE, 1, 1, 2000},
        {"01002000", RET_FALSE, 1, 1, 2000},
        {"31062000", RET_FALSE, 1, 1, 2000},
        {"31072000", RET_OK, 31, 7, 2000},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.typed);
        int16_t day = 1, month = 1, year = 2000;
        EditEvents().clear();
        ASSERT_EQ(RET_OK, DispStartEditDateMode(&day, &month, &year));
        EXPECT_STREQ(" 01.01.2000", CA_EditValueText());
        Type(t.typed);   // the separators are stepped over
        EXPECT_EQ(t.result, CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM));
        EXPECT_EQ((std::vector<EditEvent>{{3, t.result}}), EditEvents());
        EXPECT_EQ(t.day, day);
        EXPECT_EQ(t.month, month);
        EXPECT_EQ(t.year, year);
    }
    int16_t d = 1, m = 1;
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditDateMode(&d, &m, nullptr));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
}

TEST_F(ValueHost, TimesPortsAddressesAndPins)
{
    // Times.
    const struct {
        const char* typed;
        int16_t result, hour, minute;
    } times[] = {{"2400", RET_FALSE, 7, 5}, {"2359", RET_OK, 23, 59}, {"0060", RET_FALSE, 7, 5}, {"0000", RET_OK, 0, 0}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.typed);
        int16_t h = 7, mi = 5;
        ASSERT_EQ(RET_OK, DispStartEditTimeMode(0, &h, &mi));
        EXPECT_STREQ(" 07:05", CA_EditValueText());
        Type(t.typed);
        EXPECT_EQ(t.result, CA_EditValueEndEditMode(1));
        EXPECT_EQ(t.hour, h);
        EXPECT_EQ(t.minute, mi);
    }
    // Ports: shown padded, confirmed unchanged; above 65535 refused and shown again.
    int16_t port = int16_t(uint16_t(65535));
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    EXPECT_STREQ(" 65535", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_EQ(65535, uint16_t(port));
    port = 80;
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    EXPECT_STREQ(" 00080", CA_EditValueText());
    Type("70000");
    EXPECT_EQ(RET_FALSE, CA_EditValueEndEditMode(1));
    EXPECT_EQ(80, port);
    EXPECT_STREQ(" 00080", CA_EditValueText());
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    Type("65536");
    EXPECT_EQ(RET_FALSE, CA_EditValueEndEditMode(1));
    EXPECT_EQ(80, port);
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    Type("08080");
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_EQ(8080, port);
    // Cancel never writes.
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    Type("00021");
    EXPECT_EQ(RET_FALSE, DispEndEditIPPortMode());
    EXPECT_EQ(8080, port);

    // IP address: the highest byte first, padded; confirmed unchanged it writes the same bytes.
    uint8_t ip[4] = {1, 0, 168, 192};
    ASSERT_EQ(RET_OK, DispStartEditIPMode(ip, 0));
    EXPECT_STREQ(" 192.168.000.001", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 168, 192}), std::vector<uint8_t>(ip, ip + 4));
    // Octets above 255 are refused as a port above 65535 is, and the host's address shows again.
    const struct {
        const char* typed;
        int16_t result;
        std::vector<uint8_t> bytes;
    } addresses[] = {
        {"010000000300", RET_FALSE, {1, 0, 168, 192}}, {"010000000256", RET_FALSE, {1, 0, 168, 192}},
        {"999168000001", RET_FALSE, {1, 0, 168, 192}}, {"010000000255", RET_OK, {255, 0, 0, 10}},
        {"255255255255", RET_OK, {255, 255, 255, 255}}, {"000000000000", RET_OK, {0, 0, 0, 0}},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.typed);
        uint8_t address[4] = {1, 0, 168, 192};
        ASSERT_EQ(RET_OK, DispStartEditIPMode(address, 0));
        Type(a.typed);
        EXPECT_EQ(a.result, CA_EditValueEndEditMode(1));
        EXPECT_EQ(a.bytes, std::vector<uint8_t>(address, address + 4));
        if (a.result != RET_OK)
            EXPECT_STREQ(" 192.168.000.001", CA_EditValueText());
    }

    // Masked PIN: shown as stars, ends by itself with the fifth digit.
    uint32_t pin = 4711;
    EditEvents().clear();
    ASSERT_EQ(RET_OK, DispStartEditPWMode(&pin, 1));
    EXPECT_EQ(1, CA_EditValueGetHidePW());
    EXPECT_STREQ(" 04711", CA_EditValueText());
    Type("1234");
    EXPECT_EQ(DISP_MODE_EDIT_PIN, DispModeWord());
    EXPECT_TRUE(EditEvents().empty());
    Type("5");
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ((std::vector<EditEvent>{{5, RET_OK}}), EditEvents());
    EXPECT_EQ(12345u, pin);
    EXPECT_EQ(0, CA_EditValueGetHidePW());
    // Unmasked: the cursor runs on; at the end of the text it comes back to position 1.
    ASSERT_EQ(RET_OK, DispStartEditPWMode(&pin, 0));
    EXPECT_EQ(0, CA_EditValueGetHidePW());
    Type("987654");
    EXPECT_STREQ(" 48765", CA_EditValueText());
    EXPECT_EQ(2, CA_EditValueCursor());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_EQ(48765u, pin);
}

// An editor still open when the display ends goes with it: after a new start no mode is open
// and nothing reaches the host's variables of before.
TEST_F(ValueHost, AnOpenEditorEndsWithTheDisplay)
{
    uint32_t pin = 4711;
    ASSERT_EQ(RET_OK, DispStartEditPWMode(&pin, 1));
    Type("12");
    char text[41] = "alt";
    ASSERT_EQ(DISP_MODE_EDIT_PIN, DispModeWord());
    ASSERT_EQ(RET_OK, DispDone());
    ASSERT_NO_FATAL_FAILURE(Start(DisplaySetUp(0)));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ(0, CA_EditValueGetHidePW());
    Type("345");
    EXPECT_EQ(RET_FALSE, CA_EditValueEndEditMode(1));
    EXPECT_EQ(4711u, pin);

    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 40));
    ASSERT_EQ(RET_OK, DispDone());
    ASSERT_NO_FATAL_FAILURE(Start(DisplaySetUp(0)));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ(RET_FALSE, CA_EditTextEndEditMode(EDIT_KEY_CONFIRM));
    EXPECT_STREQ("alt", text);
}

TEST_F(ValueHost, NumbersWithTheHostsFormat)
{
    float v = 3.5f;
    EditEvents().clear();
    // Without a width in the format the number takes the width of the widest limit ("10.0").
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, -10.0f, 10.0f, &v, "%.1f"));
    EXPECT_STREQ("  3.5", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueMakeKeyEvent(VALUE_KEY_SIGN));
    EXPECT_STREQ("- 3.5", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM));
    EXPECT_FLOAT_EQ(-3.5f, v);
    EXPECT_EQ((std::vector<EditEvent>{{2, RET_OK}}), EditEvents());

    // A value outside the limits starts at the limit (reported); a typed one beyond is refused.
    v = 12.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 10.0f, &v, "%04.1f"));
    EXPECT_FLOAT_EQ(10.0f, CA_EditValueWorking());
    EXPECT_STREQ(" 10.0", CA_EditValueText());
    Type("99");
    EXPECT_STREQ(" 99.0", CA_EditValueText());
    EXPECT_EQ(RET_FALSE, CA_EditValueEndEditMode(1));
    EXPECT_FLOAT_EQ(12.0f, v);
    EXPECT_STREQ(" 10.0", CA_EditValueText());   // formatted anew from the limit

    // A format narrower than the limits takes their width, and the width of every value the
    // slider reaches.
    v = 123.4f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 1000.0f, &v, "%3.1f"));
    EXPECT_STREQ("  123.4", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_FLOAT_EQ(123.4f, v);
    v = 123456.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 1.0e6f, &v, "%g"));
    EXPECT_STREQ(" 123456", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    v = 1.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(1, 0.0f, 1.0e6f, &v, "%g"));   // "1e+06" is five wide
    const DispValueGeometry& g = CA_EditValueGeometry();
    ASSERT_EQ(RET_OK, CA_TouchEditValue(nullptr, int16_t(g.sliderX + 25), g.knobY, DISP_TOUCH_DOWN));   // 125000
    CA_EditValueKeyClickEvent(0, 1, DISP_TOUCH_UP);   // to the keypad with the slider's value
    EXPECT_STREQ(" 125000", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_FLOAT_EQ(125000.0f, v);

    // The host's format is used only as one %[flags][width][.precision] f, e or g conversion of
    // at most 50 characters; anything else starts nothing.
    char unterminated[64];
    std::memset(unterminated, 'x', sizeof unterminated);
    std::memcpy(unterminated, "%.2f", 4);
    const char* refused[] = {"%s", "%n", "%d", "%f%f", "%100f", "%.123f", "%*f", "%lf", "", "%", "%5.1f%", "%hhn%f"};
    for (const char* f : refused) {
        v = 1.0f;
        EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, 10.0f, &v, f)) << f;
        EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord()) << f;
    }
    std::string longFormat = std::string(47, 'a') + "%.1f";   // the conversion lies past character 50
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, 10.0f, &v, longFormat.c_str()));
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 10.0f, &v, unterminated));   // read up to 50
    EXPECT_EQ(' ', CA_EditValueText()[0]);
    EXPECT_EQ(0, std::strncmp(CA_EditValueText() + 1, " 1.00xxxx", 9));
    EXPECT_EQ(std::strlen(CA_EditValueText()), 1u + 5 + 46);
    DispEndEditValueMode();
    // A huge value in a wide format stays inside the edit text; a format whose numbers leave it no
    // room starts nothing.
    v = 3.0e38f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 3.4e38f, &v, "%99.2f"));
    EXPECT_EQ(1u + 99, std::strlen(CA_EditValueText()));
    DispEndEditValueMode();
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, 3.4e38f, &v, "%99.99f"));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    // Limits that are not numbers or not in order.
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 5.0f, 5.0f, &v, "%f"));
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, NAN, &v, "%f"));
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, INFINITY, &v, "%f"));
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, 1.0f, nullptr, "%f"));
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(0, 0.0f, 1.0f, &v, nullptr));
    v = NAN;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(1, 0.0f, 10.0f, &v, "%.0f"));
    EXPECT_FLOAT_EQ(0.0f, CA_EditValueWorking());
}

TEST_F(ValueHost, SliderStepsAndKeySets)
{
    float v = 50.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(1, 0.0f, 200.0f, &v, "%.0f"));
    const DispValueGeometry& g = CA_EditValueGeometry();
    EXPECT_EQ(60 + 50, CA_EditValueKnob());   // one unit a pixel
    const struct {
        int16_t x, y, kind, result;
        float value;
    } touches[] = {
        {160, 100, DISP_TOUCH_DOWN, RET_OK, 100.0f}, {170, 124, DISP_TOUCH_MOVE, RET_OK, 110.0f},
        {170, 125, DISP_TOUCH_MOVE, RET_FALSE, 110.0f}, {59, 100, DISP_TOUCH_MOVE, RET_FALSE, 110.0f},
        {260, 95, DISP_TOUCH_MOVE, RET_OK, 200.0f},  {60, 100, DISP_TOUCH_MOVE, RET_OK, 0.0f},
        {90, 100, DISP_TOUCH_UP, RET_OK, 0.0f},      {90, 100, 3, ERR_INVALID_ARG, 0.0f},
    };
    for (const auto& t : touches) {
        EXPECT_EQ(t.result, CA_TouchEditValue(nullptr, t.x, t.y, t.kind)) << t.x << "," << t.y;
        EXPECT_FLOAT_EQ(t.value, CA_EditValueWorking()) << t.x << "," << t.y;
    }
    EXPECT_EQ(g.sliderX, CA_EditValueKnob());
    // Key set 0: one pixel a key, never past the slider's ends.
    CA_EditValueKeyClickEvent(0, 0, DISP_TOUCH_UP);
    EXPECT_EQ(g.sliderX, CA_EditValueKnob());
    CA_EditValueKeyClickEvent(1, 0, DISP_TOUCH_UP);
    CA_EditValueKeyClickEvent(1, 0, DISP_TOUCH_UP);
    EXPECT_EQ(g.sliderX + 2, CA_EditValueKnob());
    EXPECT_FLOAT_EQ(2.0f, CA_EditValueWorking());
    EXPECT_STREQ("   2", CA_EditValueText());   // three wide as the maximum "200"
    CA_EditValueKeyClickEvent(1, 0, DISP_TOUCH_DOWN);   // only releases act
    EXPECT_FLOAT_EQ(2.0f, CA_EditValueWorking());
    // Key set 1: to the keypad with the working value; key set 3 reads the text back.
    CA_EditValueKeyClickEvent(0, 1, DISP_TOUCH_UP);
    EXPECT_EQ(0, CA_EditValueGetView());
    Type("007");
    CA_EditValueKeyClickEvent(0, 3, DISP_TOUCH_UP);
    EXPECT_EQ(1, CA_EditValueGetView());
    EXPECT_FLOAT_EQ(7.0f, CA_EditValueWorking());
    EXPECT_EQ(60 + 7, CA_EditValueKnob());
    // Key set 4 confirms with any key.
    EditEvents().clear();
    CA_EditValueKeyClickEvent(3, 4, DISP_TOUCH_UP);
    EXPECT_FLOAT_EQ(7.0f, v);
    EXPECT_EQ((std::vector<EditEvent>{{2, RET_OK}}), EditEvents());

    // Key set 2: the ring of keys 0..11 and its action; key set 5 cancels.
    int16_t h = 15, mi = 2;
    ASSERT_EQ(RET_OK, DispStartEditTimeMode(0, &h, &mi));
    CA_EditValueKeyClickEvent(0, 2, DISP_TOUCH_UP);
    EXPECT_EQ(11, CA_EditValuePressedKey());
    CA_EditValueKeyClickEvent(1, 2, DISP_TOUCH_UP);
    EXPECT_EQ(0, CA_EditValuePressedKey());
    CA_EditValueKeyClickEvent(0, 2, DISP_TOUCH_UP);
    EXPECT_EQ(11, CA_EditValuePressedKey());
    CA_EditValueKeyClickEvent(0, 2, DISP_TOUCH_UP);
    CA_EditValueKeyClickEvent(0, 2, DISP_TOUCH_UP);
    EXPECT_EQ(9, CA_EditValuePressedKey());
    CA_EditValueKeyClickEvent(2, 2, DISP_TOUCH_UP);   // the "0" key
    EXPECT_STREQ(" 05:02", CA_EditValueText());
    CA_EditValueKeyClickEvent(1, 2, DISP_TOUCH_UP);
    CA_EditValueKeyClickEvent(2, 2, DISP_TOUCH_UP);   // key 10 confirms
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ(5, h);
    ASSERT_EQ(RET_OK, DispStartEditTimeMode(0, &h, &mi));
    EditEvents().clear();
    CA_EditValueModeKeyClickEvent(3, 1, 5, 0, DISP_TOUCH_UP);   // element 5: key set 5
    EXPECT_EQ((std::vector<EditEvent>{{4, RET_FALSE}}), EditEvents());
    EXPECT_EQ(RET_FALSE, CA_EditValueEndEditMode(1));   // none running
}

// The text view's end ends only a text view: a running editor goes on (RET_FALSE, the request did
// not apply), and its result reaches the edit callback when it ends, by cancel or by confirm.
TEST_F(ValueHost, TheTextViewsEndLeavesARunningEditorAlone)
{
    char text[41] = "abc";
    float v = 5.0f;
    int16_t day = 1, month = 2, year = 2000, hour = 1, minute = 2, port = 80;
    uint32_t pin = 1;
    uint8_t ip[4] = {1, 2, 3, 4};
    const struct {
        int16_t kind;
        std::function<CENDRA_RESULT()> start;
    } editors[] = {
        {1, [&] { return DispStartEditTextMode(text, 40); }},
        {2, [&] { return DispStartEditValueMode(0, 0.0f, 10.0f, &v, "%.1f"); }},
        {3, [&] { return DispStartEditDateMode(&day, &month, &year); }},
        {4, [&] { return DispStartEditTimeMode(0, &hour, &minute); }},
        {5, [&] { return DispStartEditPWMode(&pin, 0); }},
        {9, [&] { return DispStartEditIPMode(ip, 0); }},
        {10, [&] { return DispStartEditIPPortMode(&port); }},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.kind);
        EditEvents().clear();
        ASSERT_EQ(RET_OK, e.start());
        EXPECT_EQ(RET_FALSE, DispTextViewModeEnd());
        EXPECT_EQ(e.kind, DispModeWord());
        EXPECT_TRUE(EditEvents().empty());
        DispEndEditMode();
        EXPECT_EQ((std::vector<EditEvent>{{e.kind, RET_FALSE}}), EditEvents());
        EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    }
    EditEvents().clear();
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 10.0f, &v, "%.1f"));
    DispTextViewModeEnd();
    Type("07");
    EXPECT_EQ(RET_OK, CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM));
    EXPECT_FLOAT_EQ(7.0f, v);
    EXPECT_EQ((std::vector<EditEvent>{{2, RET_OK}}), EditEvents());
    // A text view, or nothing, ends with RET_OK.
    SDyraTextViewItem item{"Text", nullptr};
    ASSERT_EQ(RET_OK, DispTextViewModeStartEMail(&item));
    EXPECT_EQ(RET_OK, DispTextViewModeEnd());
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    EXPECT_EQ(RET_OK, DispTextViewModeEnd());
    EXPECT_EQ((std::vector<EditEvent>{{2, RET_OK}}), EditEvents());
}

TEST_F(ValueHost, KeypadTouches)
{
    float v = 1.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, -5.0f, 5.0f, &v, "%.2f"));
    EXPECT_STREQ(" 1.00", CA_EditValueText());
    const GdiRect sign = CA_EditValueKey(VALUE_KEY_SIGN);
    const GdiRect zero = CA_EditValueKey(VALUE_KEY_ZERO_WIDE);
    const GdiRect two = CA_EditValueKey(1);
    EXPECT_EQ(210 + 31, two.x);
    EXPECT_EQ(35, two.y);
    CA_TouchEditValue(nullptr, int16_t(two.x + 1), int16_t(two.y + 1), DISP_TOUCH_DOWN);
    EXPECT_EQ(1, CA_EditValuePressedKey());
    CA_TouchEditValue(nullptr, int16_t(two.x + two.width), int16_t(two.y + 1), DISP_TOUCH_MOVE);   // the gap
    EXPECT_EQ(-1, CA_EditValuePressedKey());
    CA_TouchEditValue(nullptr, int16_t(two.x + 1), int16_t(two.y + 1), DISP_TOUCH_UP);
    CA_TouchEditValue(nullptr, int16_t(zero.x + 1), int16_t(zero.y + 1), DISP_TOUCH_UP);
    CA_TouchEditValue(nullptr, int16_t(sign.x + 1), int16_t(sign.y + 1), DISP_TOUCH_UP);
    EXPECT_STREQ("-2.00", CA_EditValueText());   // the cursor skipped the point
    EXPECT_EQ(RET_FALSE, CA_TouchEditValue(nullptr, int16_t(sign.x + 1), int16_t(sign.y + 1), 3));
    EXPECT_EQ(ERR_INVALID_ARG, CA_TouchEditValue(nullptr, int16_t(sign.x + 1), int16_t(sign.y + 1), 7));
    EXPECT_EQ(ERR_INVALID_ARG, CA_EditValueMakeKeyEvent(14));
    EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
    EXPECT_FLOAT_EQ(-2.0f, v);
}

TEST_F(ValueHost, EditorsMatchTheReviewedPictures)
{
    float v = 3.5f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, -10.0f, 10.0f, &v, "%.1f"));
    CA_EditValueHighlightKey(nullptr, 4);
    Draw();
    ExpectGolden("valueedit_keypad");
    DispEndEditMode();
    ASSERT_EQ(RET_OK, DispStartEditValueMode(1, 0.0f, 100.0f, &v, "%.1f"));
    Draw();
    ExpectGolden("valueedit_slider");
    // Probes: track colour 18 right of the knob, fill colour 19 left of it.
    const DispValueGeometry& g = CA_EditValueGeometry();
    Paint();
    EXPECT_EQ(disprig::Rgb(4, 4, 4), At(g.sliderX + 150, g.sliderY + 10));
    EXPECT_EQ(disprig::Rgb(0, 12, 0), At(g.sliderX + 3, g.sliderY + 10));
    DispEndEditMode();
    int16_t d = 24, m = 12, y = 2009;
    ASSERT_EQ(RET_OK, DispStartEditDateMode(&d, &m, &y));
    Type("3");
    Draw();
    ExpectGolden("valueedit_date");
    DispEndEditMode();
    int16_t h = 9, mi = 30;
    ASSERT_EQ(RET_OK, DispStartEditTimeMode(0, &h, &mi));
    Draw();
    ExpectGolden("valueedit_time");
    DispEndEditMode();
    uint32_t pin = 123;
    ASSERT_EQ(RET_OK, DispStartEditPWMode(&pin, 1));
    Draw();
    ExpectGolden("valueedit_pin");
    DispEndEditMode();
    uint8_t ip[4] = {1, 0, 168, 192};
    ASSERT_EQ(RET_OK, DispStartEditIPMode(ip, 0));
    Type("1");
    Draw();
    ExpectGolden("valueedit_ip");
    DispEndEditMode();
    int16_t port = 8080;
    ASSERT_EQ(RET_OK, DispStartEditIPPortMode(&port));
    Draw();
    ExpectGolden("valueedit_port");
}


// ---- Device bytes in the host's format and in the keyboard map ---------------------------------

// A page for the editors: elements 0 to 5 along the bottom of the screen.
SDyraPage EditorPage(int height)
{
    SDyraPage page{};
    page.PrevPage = page.NextPage = -1;
    page.FontSet = 2;
    for (int i = 0; i < 6; ++i) {
        SDyraAnzeigeelement& e = page.Elements[i];
        e.Index = uint16_t(i);
        e.Used = 1;
        e.Top = int16_t(height - 35);
        e.Left = int16_t(38 * i);
        e.Width = 36;
        e.Height = 30;
    }
    return page;
}

void Tap(const GdiRect& r)
{
    EXPECT_EQ(RET_OK, DispTouch(int16_t(r.x + 3), int16_t(r.y + 3), DISP_TOUCH_DOWN));
    EXPECT_EQ(RET_OK, DispTouch(int16_t(r.x + 3), int16_t(r.y + 3), DISP_TOUCH_UP));
}

// The format takes printable text around its one conversion; a control byte (a byte 1 opens an
// escape of the formatted texts the editor draws) starts nothing. A byte 1 in the device's
// keyboard map types nothing. Either way every later drawing works.
TEST_F(ValueHost, ControlBytesNeverReachTheDrawing)
{
    const SDyraPage page = EditorPage(height);
    const struct {
        const char* format;
        int16_t result;
    } formats[] = {
        {"\x01\x05%5.1f", ERR_INVALID_ARG}, {"%5.1f\x01", ERR_INVALID_ARG}, {"\x1f%5.1f", ERR_INVALID_ARG},
        {"%5.1f\x7f", ERR_INVALID_ARG},     {"T=%5.1f", RET_OK},             {"%5.1f \xB0" "C", RET_OK},
        {"%4.0f %%", RET_OK},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        float v = 5.0f;
        EXPECT_EQ(f.result, DispStartEditValueMode(0, 0.0f, 100.0f, &v, f.format));
        EXPECT_EQ(f.result == RET_OK ? DISP_MODE_EDIT_VALUE : DISP_MODE_NORMAL, DispModeWord());
        EXPECT_EQ(RET_OK, DispSetPageData(&page, -1));
        DispEndEditMode();
    }

    DispDone();
    SDyraDisplay d = DisplaySetUp(0);
    std::memcpy(d.KeyboardMap, "\x01" "23456789", 9);
    ASSERT_NO_FATAL_FAILURE(Start(d));
    float v = 5.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 100.0f, &v, "%5.1f"));
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    const std::string before = CA_EditValueText();
    Tap(CA_EditValueKey(1));
    Tap(CA_EditValueKey(0));   // the byte 1
    EXPECT_EQ(before.substr(0, 1) + "2" + before.substr(2), CA_EditValueText());
    Tap(CA_EditValueKey(1));
    Tap(CA_EditValueKey(1));
    EXPECT_EQ(nullptr, std::strchr(CA_EditValueText(), 1));
    EXPECT_EQ(RET_OK, DispSetPageData(&page, -1));
    EXPECT_EQ(RET_OK, DispUpdateAnzeigeelement(0, 1));
}


// ---- Editor results through the display -----------------------------------------------------------

// Typing on the keypad and confirming through element 4 (key set 4), as a finger does.
class ValueTouchHost : public ValueHost {
protected:
    // The keypad keys of a keyboard map holding "-" in place of the "9".
    void StartWithMinusKey()
    {
        DispDone();
        SDyraDisplay d = DisplaySetUp(0);
        std::memcpy(d.KeyboardMap, "12345678-", 9);
        ASSERT_NO_FATAL_FAILURE(Start(d));
    }
    void Show() { ASSERT_EQ(RET_OK, DispSetPageData(&page, -1)); }
    void TypeKeys(const std::string& characters)
    {
        const SDyraDisplay& d = DispGetState().display;
        for (char c : characters) {
            int16_t key = -1;
            for (int16_t k = 0; k < 9 && key < 0; ++k)
                if (char(d.KeyboardMap[k]) == c)
                    key = k;
            if (c == '0')
                key = negative ? VALUE_KEY_ZERO_WIDE : VALUE_KEY_ZERO;
            ASSERT_GE(key, 0) << c;
            Tap(CA_EditValueKey(key));
        }
    }
    void Confirm() { Tap(CA_ElementRect(page.Elements[4])); }
    int LastResult() const { return EditEvents().empty() ? 99 : EditEvents().back().result; }

    SDyraPage page = EditorPage(240);
    bool negative = false;
};

TEST_F(ValueTouchHost, FixedModesTakeOnlyDigitsAndRealDates)
{
    StartWithMinusKey();
    // A "-" typed into a date, a time, a PIN, an address or a port makes the text unreadable.
    int16_t day = 1, month = 1, year = 2000, hour = 1, minute = 1, port = 80;
    uint32_t pin = 4711;
    uint8_t ip[4] = {1, 0, 168, 192};
    const struct {
        const char* name;
        std::function<CENDRA_RESULT()> start;
        const char* typed;
    } minus[] = {
        {"day", [&] { return DispStartEditDateMode(&day, &month, &year); }, "-5"},
        {"hour", [&] { return DispStartEditTimeMode(0, &hour, &minute); }, "-7"},
        {"pin", [&] { return DispStartEditPWMode(&pin, 0); }, "-1234"},
        {"ip", [&] { return DispStartEditIPMode(ip, 0); }, "-10"},
        {"port", [&] { return DispStartEditIPPortMode(&port); }, "-8080"},
    };
    for (const auto& m : minus) {
        SCOPED_TRACE(m.name);
        EditEvents().clear();
        ASSERT_EQ(RET_OK, m.start());
        Show();
        TypeKeys(m.typed);
        Confirm();
        EXPECT_EQ(RET_FALSE, LastResult());
        EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
    }
    EXPECT_EQ(1, day);
    EXPECT_EQ(1, hour);
    EXPECT_EQ(4711u, pin);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 168, 192}), std::vector<uint8_t>(ip, ip + 4));
    EXPECT_EQ(80, port);

    // Octet 999 and the 29th of February of a common year are refused; their neighbours pass.
    const struct {
        const char* typed;
        int16_t result;
    } dates[] = {{"29022011", RET_FALSE}, {"29022012", RET_OK}, {"00032012", RET_FALSE}, {"01032012", RET_OK}};
    DispDone();
    SDyraDisplay d = DisplaySetUp(0);
    std::memcpy(d.KeyboardMap, "123456789", 9);
    ASSERT_NO_FATAL_FAILURE(Start(d));
    for (const auto& t : dates) {
        SCOPED_TRACE(t.typed);
        day = 15, month = 6, year = 2000;
        ASSERT_EQ(RET_OK, DispStartEditDateMode(&day, &month, &year));
        Show();
        TypeKeys(t.typed);
        Confirm();
        EXPECT_EQ(t.result, LastResult());
        EXPECT_EQ(t.result == RET_OK ? 2012 : 2000, year);
    }
    ASSERT_EQ(RET_OK, DispStartEditIPMode(ip, 0));
    Show();
    TypeKeys("999");
    Confirm();
    EXPECT_EQ(RET_FALSE, LastResult());
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 168, 192}), std::vector<uint8_t>(ip, ip + 4));
}

TEST_F(ValueTouchHost, NumbersReadBackAsTheyShow)
{
    const struct {
        const char* format;
        float minimum, maximum, value;
        const char* typed;
        const char* shown;   // after the typing
        int16_t result;
        float stored;
    } cases[] = {
        // The sign apart from the digits, confirmed unchanged.
        {"%4.1f", -10.0f, 10.0f, -5.0f, "", "- 5.0", RET_OK, -5.0f},
        // Typing overwrites the number only, never the format's own text around it; after the
        // last digit the cursor comes back to the number's start.
        {"T=%5.1f \xB0" "C", 0.0f, 100.0f, 5.0f, "012300", " T=002.3 \xB0" "C", RET_OK, 2.3f},
        {"T=%5.1f", 0.0f, 100.0f, 5.0f, "", " T=  5.0", RET_OK, 5.0f},
        // A digit typed before the blanks of a padded number leaves a gap: unreadable, not a 1.
        {"%5.1f", 0.0f, 100.0f, 5.0f, "1", " 1 5.0", RET_FALSE, 5.0f},
        // Without a width the number is as wide as the widest limit: 42 shows and is confirmed.
        {"%.1f", 0.0f, 100.0f, 42.0f, "", "  42.0", RET_OK, 42.0f},
        {"%.1f", 0.0f, 100.0f, 42.0f, "100", " 100.0", RET_OK, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.value << " " << c.typed);
        negative = c.minimum < 0;
        float v = c.value;
        ASSERT_EQ(RET_OK, DispStartEditValueMode(0, c.minimum, c.maximum, &v, c.format));
        Show();
        TypeKeys(c.typed);
        EXPECT_STREQ(c.shown, CA_EditValueText());
        Confirm();
        EXPECT_EQ(c.result, LastResult());
        EXPECT_FLOAT_EQ(c.stored, v);
    }
}

// Limits near the ends of the float range: the slider's step stays finite and a touch anywhere
// on the track writes a number between the limits.
TEST_F(ValueTouchHost, SliderAtTheEndsOfTheFloatRange)
{
    const DispValueGeometry& g = CA_EditValueGeometry();
    const struct {
        int16_t dx;
        float expected;
    } touches[] = {{0, -3.0e38f}, {200, 3.0e38f}, {100, 0.0f}};
    for (const auto& t : touches) {
        SCOPED_TRACE(t.dx);
        float v = 1.0f;
        EditEvents().clear();
        ASSERT_EQ(RET_OK, DispStartEditValueMode(1, -3.0e38f, 3.0e38f, &v, "%.0f"));
        Show();
        EXPECT_EQ(RET_OK, DispTouch(int16_t(g.sliderX + t.dx), int16_t(g.knobY + 5), DISP_TOUCH_DOWN));
        EXPECT_EQ(RET_OK, DispTouch(int16_t(g.sliderX + t.dx), int16_t(g.knobY + 5), DISP_TOUCH_UP));
        Confirm();
        EXPECT_EQ(RET_OK, LastResult());
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(t.expected, v, 3.0e36f);
    }
}


// The scroll bar stays away while an editor runs: the keyboard's delete key and last column in
// portrait and the keypad's third column in landscape lie where it shows; it comes back with
// the next page after the editor.
TEST_F(ValueTouchHost, EditorsReachWhereTheScrollBarShows)
{
    for (const uint16_t orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        DispDone();
        SDyraDisplay d = DisplaySetUp(orientation);
        std::memcpy(d.KeyboardMap, "123456789", 9);
        for (int i = 9; i < 234; ++i)
            d.KeyboardMap[i] = uint8_t('a' + i % 26);
        ASSERT_NO_FATAL_FAILURE(Start(d));
        ASSERT_EQ(0, d.ScrollbarMode);
        page = EditorPage(height);
        const GDI_HANDLE bar = DispGetState().frame.scrollBar;
        const auto barShown = [&] { return (GdiWndGetFlags(bar) & GDI_WND_VISIBLE) != 0; };
        const auto tapKey = [](const DispEditKey& k) {
            // Near the key's right edge, where the scroll bar would be in portrait.
            const GdiRect r{int16_t(k.x + k.width - 6), k.y, 3, k.height};
            Tap(r);
        };

        char text[41] = "ab";
        ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 40));
        Show();
        EXPECT_FALSE(barShown());
        tapKey(CA_EditTextKey(EDIT_KEY_DELETE));
        EXPECT_STREQ("a", CA_EditTextBuffer());
        tapKey(CA_EditTextKey(9));   // the last key of the first row
        EXPECT_STREQ("aj", CA_EditTextBuffer());
        DispEndEditMode();
        Show();
        EXPECT_TRUE(barShown());

        float v = 5.0f;
        ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 100.0f, &v, "%5.1f"));
        Show();
        EXPECT_FALSE(barShown());
        const GdiRect third = CA_EditValueKey(2);
        Tap(GdiRect{int16_t(third.x + third.width - 6), third.y, 3, third.height});
        EXPECT_STREQ(" 3 5.0", CA_EditValueText());
        DispEndEditMode();
        Show();
        EXPECT_TRUE(barShown());
    }
}


// A long text around the format's conversion gives way to the number: the number and the cursor
// stay in the edit field and the limits' numbers in their rows (the reviewed pictures), and
// nothing of the texts reaches the keypad or the slider: outside the rows of text the screen is
// that of the same editor with a format without text. The limit rows were drawn over the keys
// "1" and "7", and the field showed "Grad Celsius im Wohnzimmer" without the number.
TEST_F(ValueTouchHost, LongTextsAroundTheNumberGiveWay)
{
    const char* formats[] = {"%5.1f Grad Celsius im Wohnzimmer unten", "Temperatur im Wohnzimmer unten: %5.1f C"};
    for (const uint16_t orientation : {0, 1})
        for (const int16_t view : {0, 1})
            for (const char* format : formats) {
                SCOPED_TRACE(testing::Message() << format << ", orientation " << orientation << ", view " << view);
                DispDone();
                SDyraDisplay d = DisplaySetUp(orientation);
                std::memcpy(d.KeyboardMap, "123456789", 9);
                ASSERT_NO_FATAL_FAILURE(Start(d));
                page = EditorPage(height);
                const auto screen = [&](const char* f) {
                    float v = 21.5f;
                    EXPECT_EQ(RET_OK, DispStartEditValueMode(view, 0.0f, 100.0f, &v, f));
                    Show();
                    Paint();
                    std::vector<uint32_t> pixels;
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            pixels.push_back(At(x, y));
                    return pixels;
                };
                const std::vector<uint32_t> plain = screen("%5.1f");
                const std::vector<uint32_t> long_ = screen(format);
                const DispValueGeometry& g = CA_EditValueGeometry();
                const std::vector<GdiRect> rows =
                    view == 0 ? std::vector<GdiRect>{g.field, g.maxRow, g.minRow}
                              : std::vector<GdiRect>{{g.sliderX, int16_t(g.sliderY - 20), g.sliderLength, 20},
                                                     {g.sliderX, g.valueLineY, g.sliderLength, 20}};
                int outside = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const bool inRow = std::any_of(rows.begin(), rows.end(), [&](const GdiRect& r) {
                            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                        });
                        const size_t i = size_t(y) * size_t(width) + size_t(x);
                        outside += !inRow && plain[i] != long_[i] ? 1 : 0;
                    }
                EXPECT_EQ(0, outside) << "pixels drawn outside the rows of text";
                if (orientation == 0 && format == formats[0])
                    ExpectGolden(view == 0 ? "valueedit_keypad_longtext" : "valueedit_slider_longtext");
                DispEndEditMode();
            }
}

// The edited text lies inside its field in both orientations: double wide where that fits, the
// 16 characters of an address single wide.
TEST_F(ValueTouchHost, EditTextsFitTheirField)
{
    for (const uint16_t orientation : {0, 1}) {
        DispDone();
        SDyraDisplay d = DisplaySetUp(orientation);
        std::memcpy(d.KeyboardMap, "123456789", 9);
        ASSERT_NO_FATAL_FAILURE(Start(d));
        page = EditorPage(height);
        uint8_t ip[4] = {1, 0, 168, 192};
        int16_t day = 24, month = 12, year = 2009;
        const struct {
            const char* name;
            std::function<CENDRA_RESULT()> start;
        } editors[] = {{"address", [&] { return DispStartEditIPMode(ip, 0); }},
                       {"date", [&] { return DispStartEditDateMode(&day, &month, &year); }}};
        for (const auto& e : editors) {
            SCOPED_TRACE(testing::Message() << e.name << ", orientation " << orientation);
            ASSERT_EQ(RET_OK, e.start());
            Show();
            Paint();
            const GdiRect f = CA_EditValueGeometry().field;
            const uint32_t background = At(f.x + 1, f.y + 1);
            int left = width, right = -1;
            for (int y = f.y; y < f.y + f.height; ++y)
                for (int x = f.x - 3; x < f.x + f.width + 3; ++x)
                    if (At(x, y) != background) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            // A text cut at the field's edges would reach them; a whole one keeps a margin.
            EXPECT_GE(left, f.x + 4) << "text reaches the field's left edge";
            EXPECT_LE(right, f.x + f.width - 5) << "text reaches the field's right edge";
            EXPECT_GT(right - left, f.width / 3) << "no text";
            DispEndEditMode();
        }
    }
}


// Whatever flags the host's format carries, a value between the limits confirmed unchanged is
// the value, positive and negative, at the limits too.
TEST_F(ValueTouchHost, EveryFormatConfirmsItsValueUnchanged)
{
    const char* formats[] = {"%.1f", "%+.1f", "%-7.1f", "%05.1f", "%#.0f", "%.2e", "%g", "% .1f", "%4.1f",
                             "%8.3f C", "Soll %.0f %%"};
    const float values[] = {5.0f, -5.0f, 0.0f, 10.0f, -10.0f, 7.5f};
    for (const char* f : formats)
        for (const float value : values) {
            SCOPED_TRACE(testing::Message() << f << " " << value);
            float v = value;
            EditEvents().clear();
            ASSERT_EQ(RET_OK, DispStartEditValueMode(0, -10.0f, 10.0f, &v, f));
            Show();
            Confirm();
            EXPECT_EQ(RET_OK, LastResult()) << CA_EditValueText();
            // Formats without decimals round: the value is what the text shows.
            char shown[32];
            std::snprintf(shown, sizeof shown, f[1] == '#' || std::strstr(f, ".0f") ? "%.0f" : "%.3g", double(value));
            EXPECT_FLOAT_EQ(float(std::atof(shown)), v) << CA_EditValueText();
        }
}


// ---- Every value the slider reaches ------------------------------------------------------------

// The editor alone, without the display's windows: the walk below draws nothing.
class ValueWalk : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        display = DisplaySetUp(0);
        std::memcpy(display.KeyboardMap, "123456789", 9);
        ASSERT_EQ(RET_OK, DispInitDisplay(&display, nullptr, labels.data(), 1));
        ASSERT_EQ(0, DispGetState().frame.content);
        EditEvents().clear();
        DispSetEditEvent(OnEdit);
    }
    void TearDown() override
    {
        DispEndEditMode();
        DispSetEditEvent(nullptr);
        DisplayHost::TearDown();
    }
};

// The number an edit text shows: the text after the sign and the format's own texts, read back;
// false when it is no number.
bool ShownNumber(const std::string& text, const std::string& prefix, const std::string& suffix, double* out)
{
    if (text.size() < 1 + prefix.size() + suffix.size() || text.compare(1, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = text.substr(1 + prefix.size(), text.size() - 1 - prefix.size() - suffix.size());
    char* stop = nullptr;
    const double v = std::strtod(number.c_str(), &stop);
    while (*stop == ' ')
        ++stop;
    if (*stop || number.find_first_not_of(' ') == std::string::npos)
        return false;
    *out = text[0] == '-' ? -v : v;
    return true;
}

// At every slider position, for formats of every kind the editor takes and limits negative,
// around 0, small and large: the value shows (no "#") on the slider and on the keypad, and
// confirming on the keypad writes the number shown, or the limit a rounding format shows as a
// number beyond it ("%.0f" shows the maximum 37.5 as 38). "%g" printed 37.5 as "#" in the
// width of "100", and the keypad's confirm then kept the host's old value.
TEST_F(ValueWalk, EveryValueTheSliderReachesShowsAndConfirms)
{
    const struct {
        const char* format;
        const char* prefix;
        const char* suffix;
    } formats[] = {
        {"%.0f", "", ""},    {"%5.1f", "", ""},  {"%+.1f", "", ""},  {"%-7.1f", "", ""}, {"%#.0f", "", ""},
        {"%g", "", ""},      {"%.3g", "", ""},   {"% g", "", ""},    {"%#g", "", ""},    {"%10g", "", ""},
        {"%.2e", "", ""},    {"%e", "", ""},     {"Soll %g %%", "Soll ", " %"},
        {"%5.1f Grad Celsius im Wohnzimmer unten", "", " Grad Celsius im Wohnzimmer unten"},
    };
    const struct {
        float minimum, maximum;
    } limits[] = {{0.0f, 100.0f}, {-10.0f, 10.0f}, {0.0f, 1.0f},     {0.0f, 1.0e6f},
                  {-50.0f, 37.5f}, {0.001f, 0.002f}, {-3.0e38f, 3.0e38f}};
    for (const auto& f : formats)
        for (const auto& l : limits) {
            SCOPED_TRACE(testing::Message() << f.format << " from " << l.minimum << " to " << l.maximum);
            int failures = 0;
            for (int16_t offset = 0; offset <= 200 && failures < 3; ++offset) {
                float v = l.minimum;
                ASSERT_EQ(RET_OK, DispStartEditValueMode(1, l.minimum, l.maximum, &v, f.format));
                const DispValueGeometry& g = CA_EditValueGeometry();
                ASSERT_EQ(RET_OK, CA_TouchEditValue(nullptr, int16_t(g.sliderX + offset), g.knobY, DISP_TOUCH_DOWN));
                const std::string slider = CA_EditValueText();
                CA_EditValueKeyClickEvent(0, 1, DISP_TOUCH_UP);   // to the keypad
                const std::string keypad = CA_EditValueText();
                EditEvents().clear();
                CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM);
                double shown = 0;
                const bool readable = ShownNumber(keypad, f.prefix, f.suffix, &shown);
                const float expected = float(shown) > l.maximum   ? l.maximum
                                       : float(shown) < l.minimum ? l.minimum
                                                                  : float(shown);
                double onSlider = 0;
                const bool ok = ShownNumber(slider, f.prefix, f.suffix, &onSlider) && readable &&
                                EditEvents() == std::vector<EditEvent>{{2, RET_OK}} && v == expected;
                EXPECT_TRUE(ok) << "at " << offset << ": slider \"" << slider << "\", keypad \"" << keypad
                                << "\", written " << v;
                failures += ok ? 0 : 1;
            }
        }
    // A format whose numbers leave no room in the edit text starts nothing.
    float v = 0.0f;
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditValueMode(1, -3.0e38f, 3.0e38f, &v, "%.99f"));
    EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
}

// A value typed on the keypad that "%g" prints wider than any slider value (in exponent form)
// shows whole after a trip to the slider view and back, and confirms as it shows.
TEST_F(ValueWalk, ATypedValueShowsWholeAfterTheSlider)
{
    float v = 0.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 1.0e9f, &v, "%g"));
    EXPECT_STREQ("        0", CA_EditValueText());   // as wide as "1.05e+08"
    for (const char c : std::string("12345678"))
        CA_EditValueSetCharacter(c);
    CA_EditValueKeyClickEvent(0, 3, DISP_TOUCH_UP);   // to the slider, reading the text
    EXPECT_FLOAT_EQ(12345678.0f, CA_EditValueWorking());
    CA_EditValueKeyClickEvent(0, 1, DISP_TOUCH_UP);   // back to the keypad
    EXPECT_STREQ(" 1.23457e+07", CA_EditValueText());
    EXPECT_EQ(RET_OK, CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM));
    EXPECT_FLOAT_EQ(1.23457e7f, v);
}


// ---- Numbers too long for their rows ---------------------------------------------------------

// The editor drawn on the display in either orientation; the texts its rows show.
class ValueRows : public ValueTouchHost {
protected:
    void Orient(uint16_t orientation)
    {
        DispDone();
        SDyraDisplay d = DisplaySetUp(orientation);
        std::memcpy(d.KeyboardMap, "123456789", 9);
        ASSERT_NO_FATAL_FAILURE(Start(d));
        page = EditorPage(height);
    }
    // A plain text's width in the page font.
    int32_t Width(const std::string& text) const
    {
        uint16_t w = 0, h = 0;
        GdiFontMeasureText(DispGetState().frame.pageFont, text.c_str(), &w, &h);
        return w;
    }
};

// The text without the blanks around it.
std::string Trimmed(const std::string& t)
{
    const size_t a = t.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// What a shown number says: its value and the unit of its last digit; false for "#" and for
// anything else that is no number. A "-" before a format's own "+" is the value's sign.
bool ReadShown(std::string text, double* value, double* unit)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool negative = text[0] == '-';
    if (negative)
        text = text.substr(std::min(text.find_first_not_of(' ', 1), text.size()));
    if (text.empty() || text.find_first_not_of("+0123456789.e-") != std::string::npos)
        return false;
    char* stop = nullptr;
    const double v = std::strtod(text.c_str(), &stop);
    if (*stop)
        return false;
    const size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const size_t point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : int(mantissa.size() - point - 1);
    *unit = std::pow(10.0, (e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1)) - decimals);
    *value = negative ? -v : v;
    return true;
}

// The shown text is the number v, rounded in its last digit, or the mark "#".
testing::AssertionResult Denotes(const std::string& shown, double v)
{
    double s = 0, unit = 0;
    if (shown.find_first_not_of(" -") != std::string::npos && shown.substr(shown.find_first_not_of(" -")) == "#")
        return testing::AssertionSuccess();
    if (!ReadShown(shown, &s, &unit))
        return testing::AssertionFailure() << "\"" << shown << "\" is no number";
    // Half the unit of the last digit, and the rounding of the text to a double.
    const double read = 2 * (std::nextafter(std::fabs(v), INFINITY) - std::fabs(v));
    if (std::fabs(s - v) > unit / 2 * (1 + 1e-9) + read)
        return testing::AssertionFailure() << "\"" << shown << "\" shows " << s << ", not " << v;
    return testing::AssertionSuccess();
}

// A number too long for its row shows whole: the format's texts and the fraction's last digits
// give way (rounded), then the number takes the exponent form; it is never cut through its
// integer digits. The limits' boxes of the slider showed -3e38 as "-3000000005", the keypad's
// limit rows as "30000000054977557577", the value line and the edit field 1.5e38 as
// "15000000027488778788".
TEST_F(ValueRows, NumbersTooLongForTheirRowShowWhole)
{
    const float max = FLT_MAX;
    const struct {
        int orientation;   // 0 landscape, 1 portrait, -1 both
        int16_t view;
        const char* format;
        float minimum, maximum, value;
        const char *value_, *minimum_, *maximum_;   // the value line or edit field without its blanks
    } cases[] = {
        {-1, 1, "%5.1f", -3.0e38f, 3.0e38f, 1.0f, "1.0", "-3.0e+38", "3.0e+38"},
        {-1, 0, "%5.1f", -3.0e38f, 3.0e38f, 1.0f, "1.0", "-3.0e+38", "3.0e+38"},
        {-1, 1, "%.0f", 0.0f, 3.0e38f, 1.5e38f, "1.5e+38", "0", "3e+38"},
        {-1, 0, "%.0f", 0.0f, 3.0e38f, 1.5e38f, "1.5e+38", "0", "3e+38"},
        {-1, 1, "%.0f", -max, max, -max, "-3.4028235e+38", "-3.4028e+38", "3.4028e+38"},
        {-1, 0, "%.0f", -max, max, max, "3.4028235e+38", "-3.4028235e+38", "3.4028235e+38"},
        {-1, 1, "%+.1f", -3.0e38f, 3.0e38f, 3.0e38f, "+3.0e+38", "-3.0e+38", "+3.0e+38"},
        {-1, 0, "%+.1f", -3.0e38f, 3.0e38f, -3.0e38f, "-+3.0e+38", "-3.0e+38", "+3.0e+38"},
        // Around the rows' widths: what fits stays as the format prints it; the sign takes room.
        {-1, 1, "%.1f", 0.0f, 1.0e9f, 1.0e9f, "1000000000.0", "0.0", "1000000000"},
        {-1, 1, "%.0f", -1.0e10f, 1.0e10f, 1.0e10f, "10000000000", "-1e+10", "10000000000"},
        {-1, 0, "%.0f", -1.0e20f, 1.0e20f, -1.0e20f, "-100000002004087734272", "-100000002004087734272",
         "100000002004087734272"},
        {0, 0, "%.0f", -1.0e22f, 1.0e22f, -1.0e22f, "-1e+22", "-1e+22", "9999999778196308361216"},
        {1, 0, "%.0f", -1.0e22f, 1.0e22f, -1.0e22f, "-9999999778196308361216", "-9999999778196308361216",
         "9999999778196308361216"},
        {0, 0, "%.0f", -1.0e25f, 1.0e25f, 1.0e25f, "1e+25", "-1e+25", "1e+25"},
        {1, 0, "%.0f", -1.0e25f, 1.0e25f, 1.0e25f, "9999999562023526247432192", "-9999999562023526247432192",
         "9999999562023526247432192"},
        {1, 0, "%.0f", -1.0e27f, 1.0e27f, 1.0e27f, "1e+27", "-1e+27", "1e+27"},
        // Decimals give way first, rounded.
        {-1, 1, "%.6f", 0.0f, 99999.99f, 99999.99f, "99999.992188", "0.000000", "99999.99219"},
        {-1, 0, "%.4f", -0.0f, 1234567.9f, 0.0f, "0.0000", "-0.0000", "1234567.8750"},
        {-1, 1, "%.2f", 0.0f, 9999999999.0f, 9999999999.0f, "10000000000.00", "0.00", "1.00e+10"},
        // Zero padding and the format's texts give way too.
        {-1, 1, "%020.1f", 0.0f, 1.0e15f, 1.0e15f, "000999999986991104.0", "0.0", "1.0e+15"},
        {-1, 1, "Soll %.1f Grad", 0.0f, 1.0e12f, 1.0e12f, "Soll 999999995904.0 Grad", "Soll 0.0 Grad", "1.0e+12"},
        // Exponent and general forms keep their exponent and drop mantissa digits.
        {-1, 1, "%.20e", 0.0f, 3.0e38f, 3.0e38f, "3.000000005497756e+38", "0.0000e+00", "3.0000e+38"},
        {-1, 1, "%.20g", 0.0f, 3.0e38f, 3.0e38f, "3.000000005497756e+38", "0", "3e+38"},
        {-1, 1, "%g", -3.0e38f, 3.0e38f, 0.0f, "0", "-3e+38", "3e+38"},
        {-1, 0, "%e", -3.0e38f, 3.0e38f, 0.0f, "0.000000e+00", "-3.000000e+38", "3.000000e+38"},
    };
    for (const int orientation : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Orient(uint16_t(orientation)));
        for (const auto& c : cases) {
            if (c.orientation >= 0 && c.orientation != orientation)
                continue;
            SCOPED_TRACE(testing::Message() << c.format << " " << c.minimum << ".." << c.maximum << " value "
                                            << c.value << " view " << c.view << " orientation " << orientation);
            float v = c.value;
            ASSERT_EQ(RET_OK, DispStartEditValueMode(c.view, c.minimum, c.maximum, &v, c.format));
            Show();
            const DispValueShown& shown = CA_EditValueShown();
            ASSERT_EQ(c.view == 1, shown.slider);
            EXPECT_EQ(c.value_, Trimmed(shown.value));
            EXPECT_EQ(c.minimum_, shown.minimum);
            EXPECT_EQ(c.maximum_, shown.maximum);
            const DispValueGeometry& g = CA_EditValueGeometry();
            EXPECT_LE(Width(shown.minimum), c.view == 1 ? 100 : g.field.width);
            EXPECT_LE(Width(shown.maximum), c.view == 1 ? 100 : g.field.width);
            if (c.view == 1)
                EXPECT_LE(Width(shown.value), g.sliderLength);
            DispEndEditMode();
        }
    }
}

// Typing into a number too long for the edit field: the field shows the number the text reads
// as, whole in a shorter form (also beyond the float range, which confirm then refuses), and
// "#" when the text reads as no number and does not fit; a text that fits shows as typed.
// The field showed the first 20 digits of the 39 around the cursor.
TEST_F(ValueRows, TypingIntoANumberTooLongForTheField)
{
    const struct {
        const char* format;
        float minimum, maximum, value;
        const char* typed;
        const char* field;   // without the blanks around
    } cases[] = {
        {"%.0f", 0.0f, 3.0e38f, 1.5e38f, "", "1.5e+38"},
        {"%.0f", 0.0f, 3.0e38f, 1.5e38f, "2", "2.5e+38"},
        {"%.0f", 0.0f, 3.0e38f, 1.5e38f, "0000000000000000000000000000000000000", "36"},
        {"%.0f", 0.0f, 3.0e38f, 1.5e38f, "9", "9.50000000e+38"},
        {"%.0f", -3.0e38f, 3.0e38f, -1.5e38f, "12", "-1.2e+38"},
        {"%5.1f", -3.0e38f, 3.0e38f, 1.0f, "", "1.0"},
        // Digits typed into the padding leave a gap: shown as typed while it fits, then "#".
        {"%5.1f", -3.0e38f, 3.0e38f, 1.0f, "5", "5                                     1.0"},
        {"%5.1f", -3.0e38f, 3.0e38f, 1.0f, "555555555555", "#"},
    };
    for (const int orientation : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Orient(uint16_t(orientation)));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.format << " " << c.value << " typed " << c.typed << " orientation "
                                            << orientation);
            float v = c.value;
            ASSERT_EQ(RET_OK, DispStartEditValueMode(0, c.minimum, c.maximum, &v, c.format));
            Show();
            Type(c.typed);
            EXPECT_EQ(c.field, Trimmed(CA_EditValueShown().value));
            DispEndEditMode();
        }
    }
}

// A typed number with more digits than a double holds, too long for the edit field: the field
// rounds the typed digits themselves. It showed the double's digits in their place
// ("1234567890123456774144.0" for 1234567890123456789012.345).
TEST_F(ValueRows, ALongTypedNumberShowsItsOwnDigits)
{
    const struct {
        uint16_t orientation;
        const char* format;
        float minimum, maximum, value;
        const char* typed;
        const char* field;   // without the blanks around
    } cases[] = {
        {1, "%.3f", 0.0f, 1.0e22f, 1.0f, "1234567890123456789012345", "1234567890123456789012.3"},
        {1, "%.6f", 0.0f, 1.0e20f, 1.0f, "11111111111111111111111111111", "111111111111111111111.11"},
        {0, "%.6f", 0.0f, 1.0e18f, 1.0f, "1111111111111111111111111111", "111111111111111111.11"},
        {0, "%.6f", 0.0f, 1.0e17f, 1.0f, "1111111111111111111111111111", "11111111111111111.111"},
        {0, "%.6f", -1.0e17f, 1.0e17f, -1.0f, "1111111111111111111111111111", "-11111111111111111.111"},
        // Rounded at the carry.
        {0, "%.6f", 0.0f, 1.0e17f, 1.0f, "12345678901234567999999", "12345678901234568.000"},
        {0, "%.6f", 0.0f, 1.0e17f, 1.0f, "99999999999999999999999", "100000000000000000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " typed " << c.typed << " orientation " << c.orientation);
        ASSERT_NO_FATAL_FAILURE(Orient(c.orientation));
        float v = c.value;
        ASSERT_EQ(RET_OK, DispStartEditValueMode(0, c.minimum, c.maximum, &v, c.format));
        Show();
        Type(c.typed);
        EXPECT_EQ(c.field, Trimmed(CA_EditValueShown().value)) << CA_EditValueText();
        DispEndEditMode();
    }
}

// Limits that are no numbers start nothing; a value that is none, or beyond the limits, starts
// at a limit (reported), and every row shows that limit.
TEST_F(ValueRows, StartsAtTheEndsOfTheFloatRange)
{
    const float max = FLT_MAX;
    const struct {
        float minimum, maximum, value;
        int16_t result;
        float start;
    } cases[] = {
        {0.0f, NAN, 1.0f, ERR_INVALID_ARG, 0.0f},      {NAN, 10.0f, 1.0f, ERR_INVALID_ARG, 0.0f},
        {-INFINITY, 10.0f, 1.0f, ERR_INVALID_ARG, 0.0f}, {0.0f, INFINITY, 1.0f, ERR_INVALID_ARG, 0.0f},
        {-max, max, NAN, RET_OK, -max},                 {-max, max, INFINITY, RET_OK, max},
        {-max, max, -INFINITY, RET_OK, -max},           {-max, max, 0.0f, RET_OK, 0.0f},
        {0.0f, 3.0e38f, -max, RET_OK, 0.0f},            {-3.0e38f, 0.0f, max, RET_OK, 0.0f},
    };
    for (const int16_t view : {0, 1})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " value " << c.value << " view "
                                            << view);
            float v = c.value;
            ASSERT_EQ(c.result, DispStartEditValueMode(view, c.minimum, c.maximum, &v, "%.1f"));
            if (c.result != RET_OK) {
                EXPECT_EQ(DISP_MODE_NORMAL, DispModeWord());
                continue;
            }
            EXPECT_EQ(c.start, CA_EditValueWorking());
            Show();
            const DispValueShown& shown = CA_EditValueShown();
            EXPECT_TRUE(Denotes(shown.value, c.start));
            EXPECT_TRUE(Denotes(shown.minimum, c.minimum));
            EXPECT_TRUE(Denotes(shown.maximum, c.maximum));
            EXPECT_EQ(RET_OK, CA_EditValueEndEditMode(1));
            EXPECT_EQ(c.start, v);
        }
}

// A format that rounds the largest float up ("%.7e" prints it as 3.4028235e+38) shows a number
// that still reads as that float: confirmed unchanged on the keypad, it is the limit. A number
// that reads as no float stays refused. Confirm refused the limit as unreadable.
TEST_F(ValueRows, TheLargestFloatConfirmsAsItShows)
{
    const float max = FLT_MAX;
    const struct {
        const char* format;
        float minimum, maximum, value;
        const char* typed;
        int16_t result;
        float stored;
    } cases[] = {
        {"%.7e", -max, max, max, "", RET_OK, max},
        {"%.7e", -max, max, -max, "", RET_OK, -max},
        {"%.8g", 0.0f, max, max, "", RET_OK, max},
        {"%.15e", -max, 0.0f, -max, "", RET_OK, -max},
        {"%.16e", 0.0f, max, max, "", RET_OK, max},
        {"%.0f", -max, max, max, "", RET_OK, max},
        // 3.4028235e+38 typed where the float below showed (3.4028233e+38); 3.4028236e+38 lies
        // beyond every float.
        {"%.7e", 0.0f, max, std::nextafter(max, 0.0f), "34028235", RET_OK, max},
        {"%.7e", 0.0f, max, max, "34028236", RET_FALSE, max},
        {"%.7e", -max, max, -max, "34028236", RET_FALSE, -max},
    };
    for (const int16_t view : {0, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.format << " " << c.minimum << ".." << c.maximum << " value "
                                            << c.value << " typed " << c.typed << " view " << view);
            float v = c.value;
            ASSERT_EQ(RET_OK, DispStartEditValueMode(view, c.minimum, c.maximum, &v, c.format));
            Show();
            Type(c.typed);
            EXPECT_EQ(c.result, CA_EditValueEndEditMode(1)) << CA_EditValueText();
            EXPECT_EQ(c.stored, v);
        }
}

// For many values, limits and formats in both orientations and views, every row shows its
// number rounded in its last shown digit, or "#": the value line the slider's value, the edit
// field the number its text reads as (or the text as typed where that is no number), the other
// rows the limits.
TEST_F(ValueRows, EveryShownNumberIsItsValue)
{
    const char* formats[] = {"%.0f", "%5.1f", "%.3f",  "%+.2f", "%012.4f", "%.10f", "%f",    "%-8.1f",
                             "% .1f", "%g",   "%.3g",  "%.12g", "%#g",     "%e",    "%.2e",  "%.15e"};
    std::mt19937 random(52);
    const auto magnitude = [&] {
        const double m = std::pow(10.0, std::uniform_real_distribution<double>(-3.0, 38.5)(random));
        return float(std::min(m, double(FLT_MAX)));
    };
    for (const int orientation : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(Orient(uint16_t(orientation)));
        int failures = 0;
        for (int i = 0; i < 300 && failures < 5; ++i) {
            const char* format = formats[random() % std::size(formats)];
            const float maximum = magnitude();
            const float minimum = random() % 3 == 0 ? 0.0f : random() % 2 ? -magnitude() : -maximum;
            if (!(maximum > minimum))
                continue;
            const float value = float(std::uniform_real_distribution<double>(minimum, maximum)(random));
            const int16_t view = int16_t(random() % 2);
            SCOPED_TRACE(testing::Message() << format << " " << minimum << ".." << maximum << " value " << value
                                            << " view " << view << " orientation " << orientation);
            float v = value;
            if (DispStartEditValueMode(view, minimum, maximum, &v, format) != RET_OK)
                continue;   // numbers that leave the format no room in the edit text
            Show();
            if (view == 0 && random() % 2) {
                std::string typed;
                for (int k = int(random() % 6); k > 0; --k)
                    typed += char('0' + random() % 10);
                Type(typed);
            }
            const DispValueShown& shown = CA_EditValueShown();
            const std::string text = CA_EditValueText();
            double number = 0, unit = 0;
            testing::AssertionResult ok = Denotes(shown.minimum, minimum);
            if (ok)
                ok = Denotes(shown.maximum, maximum);
            if (ok && view == 1)
                ok = Denotes(shown.value, CA_EditValueWorking());
            else if (ok && ReadShown(text, &number, &unit))
                ok = Denotes(shown.value, number);
            else if (ok && Trimmed(shown.value.substr(1)) != "#" &&
                     Trimmed(shown.value.substr(1)) != Trimmed(text.substr(1)))
                ok = testing::AssertionFailure() << "\"" << shown.value << "\" for the text \"" << text << "\"";
            EXPECT_TRUE(ok) << "text \"" << text << "\"";
            failures += ok ? 0 : 1;
            DispEndEditMode();
        }
    }
}

// Back on the slider after a text that reads as no number or as a number beyond the limits,
// the value line shows the slider's value (the host's, or the limit), not the typed text.
TEST_F(ValueRows, TheSliderShowsItsValueAfterTheKeypad)
{
    const struct {
        const char* typed;
        float working;
        const char* shown;
    } cases[] = {{"1", 5.0f, "5.0"}, {"9999", 100.0f, "100.0"}, {"0012", 1.2f, "1.2"}};
    ASSERT_NO_FATAL_FAILURE(Orient(0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        float v = 5.0f;
        ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 100.0f, &v, "%5.1f"));
        Show();
        Type(c.typed);
        CA_EditValueKeyClickEvent(0, 3, DISP_TOUCH_UP);   // to the slider, reading the text
        ASSERT_EQ(1, CA_EditValueGetView());
        EXPECT_FLOAT_EQ(c.working, CA_EditValueWorking());
        ASSERT_TRUE(CA_EditValueShown().slider);
        EXPECT_EQ(c.shown, Trimmed(CA_EditValueShown().value));
        DispEndEditMode();
    }
}

} // namespace
