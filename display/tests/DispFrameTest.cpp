// The display frame: start-up in both orientations, schemes and their hand-over, the start-up
// page, status bar, key area and scroll bar drawn and touched, with pixel probes and reviewed
// reference screens.
#include "DispFrameRig.h"

#include <clocale>
#include <cstdio>

using namespace disprig;

namespace {

// A scheme whose colours are told apart by their numbers; every colour opaque but 9.
SDyraDisplayColor Scheme(int n)
{
    // Colour i of scheme n gets red (i + n) % 16, green (i / 16 × 8 + i × 3 + n) % 16 and blue (i
    // × 5 + 2n, plus 7 from colour 16 on) % 16. For example, colour 1 of scheme 2 is 3, 5, 9.
    // Different n shift every channel, so probes can tell the schemes apart.
    SDyraDisplayColor s{};
    for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
        s.Colors[i] = SDyraColor{uint8_t((i + n) % 16), uint8_t((i / 16 * 8 + i * 3 + n) % 16),
                                   uint8_t((i * 5 + 2 * n + (i >= 16 ? 7 : 0)) % 16), 0};
    // Every other colour keeps Attr 0 from the zeroed record; only the transparent slot is marked
    // with 2.
    s.Colors[DISP_COL_TRANSPARENT].Attr = 2;
    return s;
}
// Rgb multiplies each 4-bit channel by 17, so 10 becomes 170 and 15 becomes 255. That matches the
// 8-bit values At reads from the capture.
uint32_t Of(const SDyraColor& c) { return Rgb(c.R, c.G, c.B); }

// EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so can
// only be used in functions returning void.
SDyraPage StartUpPage()
{
    SDyraPage page{};
    EXPECT_EQ(RET_OK, DispLoadStartUpPage(&page));
    return page;
}

class Frame : public DisplayHost {};

// Only orientation 1 turns the screen to 240 × 320; 0 and the unknown 7 stay landscape. The key
// width is a quarter of the width (320 / 4 = 80, 240 / 4 = 60). The key area and scroll bar sit 40
// from the bottom and right edges, as DisplaySetUp gives.
TEST_F(Frame, OrientationsGiveScreenAndKeySizes)
{
    struct Case {
        uint16_t orientation;
        int16_t w, h, kw;
    };
    for (const Case c : {Case{0, 320, 240, 80}, Case{1, 240, 320, 60}, Case{7, 320, 240, 80}}) {
        Start(DisplaySetUp(c.orientation));
        const DispFrameState& f = DispGetState().frame;
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
        EXPECT_EQ(f.keyWidth, c.kw);
        EXPECT_EQ(f.keyRect.y, c.h - 40);
        EXPECT_EQ(f.scrollRect.x, c.w - 40);
        // Each case restarts the display, so it is ended here; TearDown ends the last one again.
        DispDone();
    }
}

// Without a status-bar record, every slot is numbered by its position and left unused.
TEST_F(Frame, NullStatusBarGivesTenEmptyElements)
{
    Start(DisplaySetUp(0));
    for (int i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
        EXPECT_EQ(DispGetState().statusBar.Elements[i].Index, i);
        EXPECT_EQ(DispGetState().statusBar.Elements[i].Used, 0);
    }
}

// Loading writes only the first ten elements and the page links. FontSet, fields of key records
// and elements from 10 on keep what the caller put there.
TEST_F(Frame, StartUpPageFields)
{
    SDyraPage page{};
    page.FontSet = 3;
    page.Elements[4].Keys[1].Line1X = 9;
    page.Elements[12].Index = 77;
    ASSERT_EQ(RET_OK, DispLoadStartUpPage(&page));
    EXPECT_EQ(page.PrevPage, -1);
    EXPECT_EQ(page.NextPage, -1);
    EXPECT_EQ(page.FontSet, 3);
    for (int i = 0; i < 10; ++i) {
        const SDyraAnzeigeelement& e = page.Elements[i];
        EXPECT_EQ(e.Top, 30 + 19 * i);
        EXPECT_EQ(e.Left, 10);
        EXPECT_EQ(e.Width, 230);
        EXPECT_EQ(e.NotSelectable, 1);
        EXPECT_EQ(e.FuncOffset, 150);
        EXPECT_EQ(e.FuncKind, 1);
    }
    // Element 9 starts at 30 + 19 × 9 = 201; ending at 219 makes it 18 high, one pixel less than
    // the 19-pixel step.
    EXPECT_EQ(page.Elements[9].Top + page.Elements[9].Height, 219);
    EXPECT_EQ(page.Elements[4].Keys[1].Line1X, 9);
    EXPECT_EQ(page.Elements[12].Used, 0);
    EXPECT_EQ(page.Elements[12].Index, 77);
}

// The same start-up page must fit both orientations; sx is the scroll bar's left column, 40 in
// from the right edge.
TEST_F(Frame, StartUpPageInBothOrientations)
{
    for (uint16_t orientation : {uint16_t(0), uint16_t(1)}) {
        Start(DisplaySetUp(orientation));
        SDyraPage page = StartUpPage();
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        Paint();
        // Start-up colours: colour 1 and the scroll-bar background 3 are 10, 10, 10; the line at
        // the scroll bar's left edge is colour 22, which the start-up scheme leaves at 0, 0, 0.
        const int sx = width - 40;
        EXPECT_EQ(At(5, 5), Rgb(10, 10, 10));
        EXPECT_EQ(At(sx, 100), Rgb(0, 0, 0));
        EXPECT_EQ(At(sx + 1, 100), Rgb(0, 0, 0));
        // Three columns into the bar, past its edge lines, near the top: the bar's own background.
        EXPECT_EQ(At(sx + 3, 2), Rgb(10, 10, 10));
        // The scroll bar reaches the screen's bottom: no element has keys.
        EXPECT_EQ(DispGetState().frame.scrollRect.height, height);
        ExpectGolden(orientation == 1 ? "disp_startup_portrait" : "disp_startup_landscape");
        DispDone();
    }
}

// All schemes are stored first, then each page picks one by number. This shows the page's
// ColorScheme, not the last stored scheme, decides what every part paints. The status bar is 30
// high, so y 29 is its last row, and the scroll bar starts at x 320 - 40 = 280.
TEST_F(Frame, EachSchemeIsHandedToThePartsAtItsPage)
{
    Start(DisplaySetUp(0));
    for (int16_t n = 0; n < CENDRA_SCHEMES; ++n)
        ASSERT_EQ(RET_OK, DispInitDisplayColors(Scheme(n), n));
    for (int16_t n = 0; n < CENDRA_SCHEMES; ++n) {
        SDyraPage page = StartUpPage();
        page.ColorScheme = n;
        page.ShowStatusbar = 1;
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        Paint();
        const SDyraDisplayColor s = Scheme(n);
        EXPECT_EQ(At(5, 100), Of(s.Colors[1])) << "scheme " << n;          // root, colour 1
        EXPECT_EQ(At(5, 5), Of(s.Colors[4])) << "scheme " << n;            // status bar background
        EXPECT_EQ(At(5, 29), Of(s.Colors[23])) << "scheme " << n;          // its bottom line
        EXPECT_EQ(At(5, 28), Of(s.Colors[22])) << "scheme " << n;          // two above the bottom
        EXPECT_EQ(At(280, 100), Of(s.Colors[22])) << "scheme " << n;       // scroll bar x 0
        EXPECT_EQ(At(281, 100), Of(s.Colors[23])) << "scheme " << n;       // scroll bar x 1
        EXPECT_EQ(At(300, 40), Of(s.Colors[3])) << "scheme " << n;         // scroll bar background
        // One reference screen per scheme number.
        ExpectGolden("disp_scheme_" + std::to_string(n));
    }
}

// Scheme 1 is stored in slot 2 and shown. Slot 2 is then overwritten with scheme 5, and the same
// page is set again. The screen still shows scheme 1, because the page asks for the scheme number
// already loaded.
TEST_F(Frame, SameSchemeIsNotHandedAgainAfterUpdate)
{
    Start(DisplaySetUp(0));
    DispInitDisplayColors(Scheme(1), 2);
    SDyraPage page = StartUpPage();
    page.ColorScheme = 2;
    DispSetPageData(&page, -1);
    DispUpdateColors(Scheme(5), 2);
    DispSetPageData(&page, -1);
    Paint();
    EXPECT_EQ(At(5, 100), Of(Scheme(1).Colors[1]));
}

// A default scheme of 9 in the set-up does not stop the start. The page's own number is checked:
// -1, -2 and 8 are all refused.
TEST_F(Frame, UntrustedSchemeNumbersAreRefused)
{
    SDyraDisplay d = DisplaySetUp(0);
    d.DefaultColorScheme = 9;
    Start(d);
    SDyraPage page = StartUpPage();
    page.ColorScheme = -1;
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispSetPageData(&page, -1));
    page.ColorScheme = 8;
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispSetPageData(&page, -1));
    page.ColorScheme = -2;
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispSetPageData(&page, -1));
}

// The status bar's 200 fits the 240 rows and is kept; 60000 and 1000 are cut to the screen's
// height and width.
TEST_F(Frame, SizesBeyondTheScreenAreCutAndNoNegativeHeightReachesTheLibrary)
{
    SDyraDisplay d = DisplaySetUp(0);
    d.StatusbarHeight = 200;
    d.KeyAreaHeight = 60000;
    d.ScrollbarWidth = 1000;
    Start(d);
    const DispFrameState& f = DispGetState().frame;
    EXPECT_EQ(f.statusRect.height, 200);
    EXPECT_EQ(f.keyRect.height, 240);
    EXPECT_EQ(f.scrollRect.width, 320);
    SDyraPage page = StartUpPage();
    page.ShowStatusbar = 1;
    EXPECT_EQ(RET_OK, DispSetPageData(&page, -1));
    SDyraAnzeigeelement e{};
    e.Used = 1;
    e.HasKeys = 1;
    // 240 - 240 - 200 leaves no room: refused, never handed to the window.
    EXPECT_EQ(ERR_INVALID_ARG, SetTastenData(&e));
    // A touch with every part at its extreme still answers OK.
    EXPECT_EQ(RET_OK, DispTouch(10, 10, DISP_TOUCH_DOWN));
}

// Mode 0 always shows the bar, mode 1 never does even with both neighbour pages, and mode 2 shows
// it only while the page has a previous or next page.
TEST_F(Frame, ScrollbarModes)
{
    struct Case {
        int16_t mode, prev, next;
        bool shown;
        CENDRA_RESULT touch;
    };
    for (const Case c : {Case{0, -1, -1, true, RET_OK}, Case{1, 2, 3, false, RET_OK}, Case{2, -1, 3, true, RET_OK},
                         Case{2, -1, -1, false, RET_OK}}) {
        SDyraDisplay d = DisplaySetUp(0);
        d.ScrollbarMode = c.mode;
        Start(d);
        SDyraPage page = StartUpPage();
        page.PrevPage = c.prev;
        page.NextPage = c.next;
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        EXPECT_EQ(DispGetState().frame.scrollBarShown, c.shown) << c.mode << " " << c.prev << " " << c.next;
        Paint();
        // Scheme 0 start-up colours: line 22 is black where the bar shows, root grey 10 elsewhere.
        EXPECT_EQ(At(280, 120), c.shown ? Rgb(0, 0, 0) : Rgb(10, 10, 10));
        // Only the one case where mode 2 shows the bar has a reference screen.
        if (c.mode == 2 && c.shown)
            ExpectGolden("disp_scrollbar_mode2");
        DispDone();
    }
}

// Mode 7 neither fails the next page nor hides the bar that mode 0 showed.
TEST_F(Frame, UnknownScrollbarModeIsReportedAndLeavesTheBar)
{
    Start(DisplaySetUp(0));
    SDyraPage page = StartUpPage();
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    EXPECT_TRUE(DispGetState().frame.scrollBarShown);
    DispSetSCrollbarBehaviour(7);
    EXPECT_EQ(RET_OK, DispSetPageData(&page, -1));
    EXPECT_TRUE(DispGetState().frame.scrollBarShown);
}

// ---- Scroll bar touches ---------------------------------------------------------------------

TEST_F(Frame, ScrollbarLayoutFor150)
{
    // For a 150-high bar the next-page button starts at 150 - 36 = 114. The 240-high bar of the
    // next test puts it at 240 - 36 = 204; both start the previous-page button 5 from the top.
    const SC_Layout l = SC_LayoutFor(150);
    EXPECT_EQ(l.prevPage, 5);
    EXPECT_EQ(l.prevElement, 43);
    EXPECT_EQ(l.nextElement, 76);
    EXPECT_EQ(l.nextPage, 114);
}

// Only a release over a button acts. Part 4 is previous page with the page number 4, part 5 is
// next page with 6, and both report kind 5. A press, a touch between or outside the buttons, and
// kinds 3 and 7 report nothing.
TEST_F(Frame, ScrollbarTouchesGiveTheirClicks)
{
    Start(DisplaySetUp(0));
    SDyraPage page = StartUpPage();
    page.PrevPage = 4;
    page.NextPage = 6;
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    // Bar 240 high at x 280: previous page 5..36, next page 204..235.
    struct Case {
        int16_t x, y, kind;
        std::vector<Event> clicks;
    };
    const Case cases[] = {
        {290, 10, DISP_TOUCH_UP, {{4, -1, -1, 4, 5}}},
        {290, 210, DISP_TOUCH_UP, {{5, -1, -1, 6, 5}}},
        {290, 10, DISP_TOUCH_DOWN, {}},
        {290, 100, DISP_TOUCH_UP, {}},   // between the buttons
        {290, 4, DISP_TOUCH_UP, {}},     // above the first button
        {290, 10, 3, {}},
        {290, 10, 7, {}},                // an unknown kind neither presses nor acts
    };
    // Clicks are cleared before each touch, so each expectation covers that one touch only.
    for (const Case& c : cases) {
        Clicks().clear();
        DispTouch(c.x, c.y, c.kind);
        EXPECT_EQ(Clicks(), c.clicks) << c.x << ", " << c.y << " kind " << c.kind;
    }
    // With no previous page, the previous-page button no longer reports anything.
    page.PrevPage = -1;
    DispSetPageData(&page, -1);
    Clicks().clear();
    DispTouch(290, 10, DISP_TOUCH_UP);
    EXPECT_TRUE(Clicks().empty());
}

// Scheme 3 in slot 0, which the page uses, makes pressed and released faces differ from the grey
// start-up colours. y 215 lies inside the next-page button at 204..235.
TEST_F(Frame, ScrollbarPressedButtonIsDrawnPressed)
{
    Start(DisplaySetUp(0));
    SDyraDisplayColor s = Scheme(3);
    DispInitDisplayColors(s, 0);
    SDyraPage page = StartUpPage();
    page.NextPage = 2;
    DispSetPageData(&page, -1);
    DispTouch(300, 215, DISP_TOUCH_DOWN);
    ExpectGolden("disp_scrollbar_pressed");
    DispTouch(300, 215, DISP_TOUCH_UP);
    ExpectGolden("disp_scrollbar_released");
}

// ---- Key area -------------------------------------------------------------------------------

class Keys : public DisplayHost {
protected:
    // Key events carry page 7 and element 3 from here. Only key 1 has a second line. The recorder
    // is cleared last, so events from setting up never reach a test.
    void ShowKeys(uint16_t orientation = 0)
    {
        Start(DisplaySetUp(orientation));
        page = StartUpPage();
        page.PageNumber = 7;
        DispSetPageData(&page, -1);
        element = SDyraAnzeigeelement{};
        element.Index = 3;
        element.Used = 1;
        element.HasKeys = 1;
        static const char* const texts[] = {"Auf", "Ab", "Stop", "Men\xFC"};
        for (int k = 0; k < 4; ++k) {
            element.Keys[k].Line1 = texts[k];
            element.Keys[k].Line2 = k == 1 ? "zwei" : nullptr;
        }
        ASSERT_EQ(RET_OK, SetTastenData(&element));
        Keys_().clear();
    }
    // Inside class Keys the name Keys means the class itself, so the recorder function needs its
    // namespace name.
    static std::vector<Event>& Keys_() { return disprig::Keys(); }
    SDyraPage page{};
    SDyraAnzeigeelement element{};
};

// Key k covers x 80k + 1 .. 80k + 80, so x 80 is key 0 and x 81 key 1. A press gives a key event
// with state 0 and a click of kind 2. A move gives only a click of kind 4. A release gives state 1
// and kind 5 for the pressed key wherever it lands. A press on another key first releases the old
// one, a release with nothing pressed clicks key -1, and kind 3 does nothing.
TEST_F(Keys, TouchTable)
{
    ShowKeys();
    // Key area at y 200..239, keys 80 wide sharing their border column with the right neighbour.
    struct Step {
        int16_t x, y, kind;
        std::vector<Event> keys, clicks;
    };
    const Step steps[] = {
        {170, 210, DISP_TOUCH_DOWN, {{0, 2, 3, 7, 0}}, {{3, 2, 3, 7, 2}}},
        {10, 210, DISP_TOUCH_MOVE, {}, {{3, 0, 3, 7, 4}}},
        {300, 239, DISP_TOUCH_UP, {{0, 2, 3, 7, 1}}, {{3, 2, 3, 7, 5}}},
        {90, 210, DISP_TOUCH_DOWN, {{0, 1, 3, 7, 0}}, {{3, 1, 3, 7, 2}}},
        {250, 210, DISP_TOUCH_DOWN, {{0, 1, 3, 7, 1}, {0, 3, 3, 7, 0}}, {{3, 3, 3, 7, 2}}},
        {250, 210, DISP_TOUCH_UP, {{0, 3, 3, 7, 1}}, {{3, 3, 3, 7, 5}}},
        {10, 210, DISP_TOUCH_UP, {}, {{3, -1, 3, 7, 5}}},
        {80, 210, DISP_TOUCH_DOWN, {{0, 0, 3, 7, 0}}, {{3, 0, 3, 7, 2}}},
        {81, 210, DISP_TOUCH_DOWN, {{0, 0, 3, 7, 1}, {0, 1, 3, 7, 0}}, {{3, 1, 3, 7, 2}}},
        {100, 210, 3, {}, {}},
    };
    for (const Step& s : steps) {
        Keys_().clear();
        Clicks().clear();
        DispTouch(s.x, s.y, s.kind);
        EXPECT_EQ(Keys_(), s.keys) << s.x << ", " << s.y << " kind " << s.kind;
        EXPECT_EQ(Clicks(), s.clicks) << s.x << ", " << s.y << " kind " << s.kind;
    }
}

// Buttons 2..5 are keys 0..3. A release answers for whichever key is pressed: release 3 after
// press 4 releases key 2. A second release finds nothing pressed, and buttons 6 and 7 are refused.
TEST_F(Keys, HardwareButtonsTable)
{
    ShowKeys();
    struct Step {
        bool press;
        int16_t button;
        CENDRA_RESULT result;
        std::vector<Event> keys;
    };
    const Step steps[] = {
        {true, 2, RET_OK, {{0, 0, 3, 7, 0}}},
        {true, 2, RET_OK, {{0, 0, 3, 7, 0}}},   // pressed again: another press, no release
        {false, 2, RET_OK, {{0, 0, 3, 7, 1}}},
        {true, 5, RET_OK, {{0, 3, 3, 7, 0}}},
        {true, 4, RET_OK, {{0, 3, 3, 7, 1}, {0, 2, 3, 7, 0}}},
        {false, 3, RET_OK, {{0, 2, 3, 7, 1}}},
        {false, 3, RET_OK, {}},
        {true, 7, ERR_INVALID_ARG, {}},
        {false, 6, ERR_INVALID_ARG, {}},
    };
    for (const Step& s : steps) {
        Keys_().clear();
        EXPECT_EQ(s.press ? DispButtonPressed(s.button) : DispButtonReleased(s.button), s.result);
        EXPECT_EQ(Keys_(), s.keys) << (s.press ? "press " : "release ") << s.button;
    }
}

TEST_F(Keys, PressedAndReleasedScreens)
{
    ShowKeys();
    Paint();
    // Key 1 released: border colour 8 (0, 0, 0) at its left edge x 80, face colour 5 inside.
    EXPECT_EQ(At(80, 220), Rgb(0, 0, 0));
    EXPECT_EQ(At(81, 201), Rgb(14, 14, 14));   // upper-left bevel 13
    EXPECT_EQ(At(159, 220), Rgb(4, 4, 4));     // lower-right bevel 14 at x + w - 2
    ExpectGolden("disp_keys_released");
    // Button 3 is key 1, the key whose bevels are probed at x 81 and 159.
    DispButtonPressed(3);
    Paint();
    EXPECT_EQ(At(81, 201), Rgb(7, 7, 7));      // pressed bevel 15
    EXPECT_EQ(At(159, 220), Rgb(7, 7, 7));     // pressed bevel 16
    ExpectGolden("disp_keys_pressed");
    DispButtonReleased(3);
}

// With keys shown, the scroll bar stops at the key area, 240 - 40 = 200.
TEST_F(Keys, KeyAreaHidesAndTheScrollbarReachesDown)
{
    ShowKeys();
    EXPECT_EQ(DispGetState().frame.scrollRect.height, 200);
    SDyraAnzeigeelement noKeys = element;
    noKeys.HasKeys = 2;   // not 1: the key area is hidden, and the scroll bar reaches down
    SetTastenData(&noKeys);
    EXPECT_EQ(DispGetState().frame.scrollRect.height, 240);
    SetTastenData(nullptr);
    EXPECT_EQ(DispGetState().frame.keyAreaFlag, 0);
    EXPECT_EQ(DispGetState().frame.scrollRect.height, 240);
}

// Element 15 and key 3 are accepted while 16 and -1 are not, so the checks admit elements up to 15
// and keys from 0.
TEST_F(Keys, UpdateKeyDataChecks)
{
    ShowKeys();
    EXPECT_EQ(ERR_INVALID_ARG, DispUpdateKeyData(nullptr, 0, 0));
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispUpdateKeyData(&page, 16, 0));
    EXPECT_EQ(ERR_OUT_OF_RANGE, DispUpdateKeyData(&page, 0, -1));
    EXPECT_EQ(RET_OK, DispUpdateKeyData(&page, 15, 3));
}

// ---- Status bar -----------------------------------------------------------------------------

class Status : public DisplayHost {
protected:
    // The bar goes in with the set-up record. Scheme 2 in slot 0 makes the bar's colours differ
    // from the start-up ones, and the page shows the bar with 1.
    void StartWith(SDyraStatusBar& bar)
    {
        Start(DisplaySetUp(0), &bar);
        DispInitDisplayColors(Scheme(2), 0);
        SDyraPage page = StartUpPage();
        page.ShowStatusbar = 1;
        DispSetPageData(&page, -1);
    }
    // snprintf cuts the text to the copy's size and always ends it with a zero.
    static SDyraStatusElement Text(uint16_t index, uint16_t x, const char* text)
    {
        SDyraStatusElement e{};
        e.Index = index;
        e.Used = 1;
        e.X = x;
        e.Kind = 1;
        e.Text = text;
        std::snprintf(e.TextCopy, sizeof e.TextCopy, "%s", text);
        return e;
    }
};

TEST_F(Status, TextAndPictureElements)
{
    static uint16_t pixels[40 * 12];
    for (int i = 0; i < 40 * 12; ++i)
        pixels[i] = uint16_t(0x8000 | (i % 12 < 6 ? 0x0F00 : 0x00F0));   // direct colours
    static const SDyraImage image{1, 40, 12, 0, pixels};
    SDyraStatusBar bar{};
    for (uint16_t i = 0; i < 10; ++i)
        bar.Elements[i].Index = i;
    bar.Elements[0] = Text(0, 4, "12:30");
    bar.Elements[1] = Text(1, 100, "Wohnzimmer");
    bar.Elements[2].Index = 2;
    bar.Elements[2].Used = 1;
    bar.Elements[2].X = 250;
    bar.Elements[2].Kind = 2;
    bar.Elements[2].Image = &image;
    StartWith(bar);
    Paint();
    // A picture 40 high in a 30-pixel bar is drawn 28 rows high from the top.
    EXPECT_NE(At(251, 27), Of(Scheme(2).Colors[4]));
    // Row 28, below the picture's 28 rows, shows the bar's line in colour 22, as in the scheme
    // test.
    EXPECT_EQ(At(251, 28), Of(Scheme(2).Colors[22]));
    ExpectGolden("disp_statusbar");
}

// Element 0 is measured over "ABCDEFGHIJ" from x 10, so x 60 still hits it though Text is one
// letter. Element 4 starts at 270 with six letters and covers 282, where the kind-3 element 3
// takes no touch. Clicks are part 1, page -1, kind 2.
TEST_F(Status, TouchesByTextCopyAndUsedIsOne)
{
    SDyraStatusBar bar{};
    for (uint16_t i = 0; i < 10; ++i)
        bar.Elements[i].Index = i;
    bar.Elements[0] = Text(0, 10, "ABCDEFGHIJ");
    bar.Elements[0].Text = "A";   // touches count over the copy's width
    bar.Elements[1] = Text(1, 200, "");
    bar.Elements[2] = Text(2, 250, "X");
    bar.Elements[2].Used = 2;     // not 1: neither drawn nor touched
    bar.Elements[3] = Text(3, 280, "Y");
    bar.Elements[3].Kind = 3;
    bar.Elements[4] = Text(4, 270, "ZZZZZZ");
    StartWith(bar);
    struct Case {
        int16_t x, y;
        std::vector<Event> clicks;
    };
    const Case cases[] = {
        {12, 5, {{1, -1, 0, -1, 2}}},
        {60, 5, {{1, -1, 0, -1, 2}}},
        {200, 5, {}},                  // empty copy: width 0
        {252, 5, {}},                  // Used 2
        {282, 5, {{1, -1, 4, -1, 2}}}, // kind 3 is passed over to element 4
    };
    for (const Case& c : cases) {
        Clicks().clear();
        DispTouch(c.x, c.y, DISP_TOUCH_DOWN);
        EXPECT_EQ(Clicks(), c.clicks) << c.x;
    }
    // Status bar shown with 2: its touches go to the content area.
    SDyraPage page = StartUpPage();
    // ShowStatusbar 2 sends touches at the bar's rows to the content instead.
    page.ShowStatusbar = 2;
    DispSetPageData(&page, -1);
    Clicks().clear();
    DispTouch(12, 5, DISP_TOUCH_DOWN);
    EXPECT_TRUE(Clicks().empty());
}

// An element is filed by its Index, not its position: position 3 with Index 7 lands in slot 7, so
// slot 7's rect starts at x 40. Slots end at 9, so 10 is refused.
TEST_F(Status, UntrustedElementsAreRefused)
{
    SDyraStatusBar bar{};
    for (uint16_t i = 0; i < 10; ++i)
        bar.Elements[i].Index = i;
    bar.Elements[3] = Text(7, 40, "sieben");   // files slot 7
    bar.Elements[7].Index = 3;                 // and the element at position 7 slot 3
    bar.Elements[5].Index = 200;               // refused
    // An image element whose Used is not 1 never has its picture read.
    bar.Elements[6].Index = 6;
    bar.Elements[6].Used = 3;
    bar.Elements[6].Kind = 2;
    bar.Elements[6].Image = reinterpret_cast<const SDyraImage*>(uintptr_t(8));
    // A copy without its terminating zero is measured within its 80 bytes.
    bar.Elements[8] = Text(8, 150, "");
    std::memset(bar.Elements[8].TextCopy, 'W', sizeof bar.Elements[8].TextCopy);
    StartWith(bar);
    GdiRect r{};
    EXPECT_EQ(RET_OK, SB_GetElementRect(7, &r));
    EXPECT_EQ(r.x, 40);
    EXPECT_GT(r.width, 0);
    EXPECT_EQ(RET_OK, SB_GetElementRect(8, &r));
    EXPECT_GT(r.width, 0);
    EXPECT_EQ(ERR_INVALID_ARG, SB_GetElementRect(10, &r));
    // A picture of size 0 is refused, not handed to the library.
    static const uint16_t none[1] = {0};
    static const SDyraImage empty{2, 0, 5, 0, none};
    SDyraStatusElement pic{};
    pic.Index = 9;
    pic.Used = 1;
    pic.Kind = 2;
    pic.Image = &empty;
    // The empty picture still answers OK, and the paint that follows must draw with it in place.
    EXPECT_EQ(RET_OK, DispSetStatusBarElementData(&pic));
    Paint();
    // Used 0 and used 2 elements are refused for text changes.
    EXPECT_EQ(ERR_INVALID_ARG, DispSetStatusBarElementFuncText(0, "x"));
    EXPECT_EQ(ERR_INVALID_ARG, DispSetStatusBarElementFuncText(6, "x"));
}

TEST_F(Status, FuncTextKeepsSeventyNineCharactersInTheCopy)
{
    SDyraStatusBar bar{};
    for (uint16_t i = 0; i < 10; ++i)
        bar.Elements[i].Index = i;
    bar.Elements[1] = Text(1, 10, "a");
    StartWith(bar);
    // Static, because the display keeps the Text pointer after the call returns, as the last check
    // shows.
    static char text[101];
    std::memset(text, 'x', 100);
    EXPECT_EQ(RET_OK, DispSetStatusBarElementFuncText(1, text));
    const SDyraStatusElement& e = DispGetState().statusBar.Elements[1];
    // 100 letters in an 80-byte copy: 79 letters and the terminating zero.
    EXPECT_EQ(std::strlen(e.TextCopy), 79u);
    EXPECT_EQ(e.Text, text);
}

// Text width adds up letter by letter: "AB" is as wide as "A" plus "B", and one line of the font
// has one height.
TEST_F(Frame, TextSizeCountsOnlyCharactersOfTheDisplayFont)
{
    Start(DisplaySetUp(0));
    uint16_t h = 0, w = 0, h1 = 0, w1 = 0;
    ASSERT_EQ(RET_OK, DispGetTextSize("AB", &h, &w));
    ASSERT_EQ(RET_OK, DispGetTextSize("A", &h1, &w1));
    EXPECT_GT(h, 0);
    EXPECT_EQ(h, h1);
    uint16_t hb = 0, wb = 0;
    DispGetTextSize("B", &hb, &wb);
    EXPECT_EQ(w, w1 + wb);
    // Control characters are not in the font: they count nothing, and alone give height 0.
    ASSERT_EQ(RET_OK, DispGetTextSize("A\x05" "B", &h1, &w1));
    EXPECT_EQ(w1, w);
    ASSERT_EQ(RET_OK, DispGetTextSize("\x05\x06", &h1, &w1));
    EXPECT_EQ(h1, 0);
    EXPECT_EQ(w1, 0);
}

// The last argument 0 starts without a restart. The stored schemes stay, the portrait set-up
// applies, and loadedScheme -1 makes the next page hand its scheme over again.
TEST_F(Frame, InitDisplayWithoutRestartKeepsSchemesAndTakesTheNewSetUp)
{
    Start(DisplaySetUp(0));
    DispInitDisplayColors(Scheme(4), 3);
    SDyraDisplay portrait = DisplaySetUp(1);
    ASSERT_EQ(RET_OK, DispInitDisplay(&portrait, nullptr, labels.data(), 0));
    EXPECT_EQ(DispGetState().frame.width, 240);
    EXPECT_EQ(DispGetState().frame.keyWidth, 60);
    EXPECT_EQ(DispGetState().schemes[3].Colors[1].R, Scheme(4).Colors[1].R);
    EXPECT_EQ(DispGetState().frame.loadedScheme, -1);
}

// ---- Touch routing and locale ---------------------------------------------------------------

TEST_F(Frame, TouchOutsideEveryPartReleasesAndAnswersOk)
{
    // A touch outside the screen still answers OK.
    Start(DisplaySetUp(0));
    SDyraPage page = StartUpPage();
    DispSetPageData(&page, -1);
    EXPECT_EQ(RET_OK, DispTouch(-5, 500, DISP_TOUCH_DOWN));
    EXPECT_EQ(ERR_INVALID_ARG, DispButtonPressed(7));
}

// The log callback is a lambda without captures so it can convert to a function pointer, which is
// why it writes to statics. Button 9 is refused, and its report text is recorded once in each
// locale.
TEST_F(Frame, ReportsAreTheSameInAnyLocale)
{
    static std::vector<std::string> texts;
    static char buffer[200];
    static int16_t code;
    texts.clear();
    DispSetLogFunction(
        [](int16_t*, char* t) -> int32_t {
            texts.emplace_back(t ? t : "");
            return 0;
        },
        &code, buffer, sizeof buffer);
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the string it returned, so the old name is copied
    // first.
    const std::string saved = old ? old : "C";
    // Without a German locale setlocale returns null and changes nothing, so both reports come
    // from the same locale.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    DispButtonPressed(9);
    std::setlocale(LC_ALL, "C");
    DispButtonPressed(9);
    // The locale and log function are restored before the assertions, so a failure leaves neither
    // set for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    DispSetLogFunction(nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], texts[1]);
    if (!german)
        GTEST_LOG_(INFO) << "no German locale installed; compared in the C locale only";
}

} // namespace
