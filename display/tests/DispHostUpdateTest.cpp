// What a host changes on a running display reaches the screen and the display's own copies:
// status elements added or moved, soft-key texts, a new edit mode over a running one, a colour
// or set-up change with an active element, an emptied selected element, bars beyond their range.
#include "DispFrameRig.h"

#include <cstring>
#include <string>
#include <vector>

#include "gdi/GdiWnd.h"
#include "ui/DispContent.h"
#include "ui/DispTextView.h"
#include "ui/DispValueEdit.h"

using namespace disprig;

namespace {

// Three selectable elements; 1 and 2 have soft keys, 0 has none.
SDyraPage ThreeElements()
{
    SDyraPage p{};
    p.PageNumber = 4;
    p.PrevPage = p.NextPage = -1;
    p.FontSet = 2;
    for (uint16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i)
        p.Elements[i].Index = i;
    for (uint16_t i = 0; i < 3; ++i)
        p.Elements[i] = Element(i, 10, int16_t(40 + 40 * i), 200, 30);
    p.Elements[1].HasKeys = p.Elements[2].HasKeys = 1;
    p.Elements[1].Keys[0].Line1 = "Eins";
    p.Elements[2].Keys[0].Line1 = "Zwei";
    p.Elements[2].Keys[1].Line1 = "Alt";
    return p;
}

class HostUpdates : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        EditEvents().clear();
        DispSetEditEvent(OnEdit);
        SDyraDisplay d = DisplaySetUp(0);
        d.ScrollbarMode = 1;
        ASSERT_NO_FATAL_FAILURE(Start(d));
        SDyraDisplayColor scheme = DispGetState().schemes[0];
        scheme.Colors[DISP_COL_KEY_TEXT] = SDyraColor{15, 0, 0, 0};
        scheme.Colors[DISP_COL_BAR_FILL] = SDyraColor{0, 12, 0, 0};
        scheme.Colors[DISP_COL_BAR_BG] = SDyraColor{4, 4, 4, 0};
        for (int16_t s = 0; s < 2; ++s)
            ASSERT_EQ(RET_OK, DispInitDisplayColors(scheme, s));
    }
    void TearDown() override
    {
        DispEndEditMode();
        DispTextViewModeEnd();
        DispSetEditEvent(nullptr);
        DispSetClientMode(0);
        DisplayHost::TearDown();
    }
    static int16_t Selected()
    {
        int16_t s = -2;
        CA_GetSelectedAnzeigeelement(&s);
        return s;
    }
    static EditEvent LastEdit() { return EditEvents().empty() ? EditEvent{0, 0} : EditEvents().back(); }
    static bool Visible(GDI_HANDLE w) { return w && (GdiWndGetFlags(w) & GDI_WND_VISIBLE) != 0; }
    // The pixels of the key area as the screen shows them.
    std::vector<uint32_t> KeyArea()
    {
        Paint();
        std::vector<uint32_t> v;
        const GdiRect& r = DispGetState().frame.keyRect;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = 0; x < width; ++x)
                v.push_back(At(x, y));
        return v;
    }
    SDyraPage page = ThreeElements();
};

// ---- Status bar ------------------------------------------------------------------------------------

TEST_F(HostUpdates, StatusElementsAddedOrMovedTakeTextAndSymbol)
{
    SDyraStatusBar bar{};
    for (uint16_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i)
        bar.Elements[i].Index = i;
    bar.Elements[2].Used = 1;
    bar.Elements[2].Kind = 1;
    bar.Elements[2].X = 10;
    bar.Elements[2].Text = "Uhr";
    std::strcpy(bar.Elements[2].TextCopy, "Uhr");
    ASSERT_EQ(RET_OK, DispSetStatusBarData(&bar));
    page.ShowStatusbar = 1;
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    const auto clickedAt = [&](int16_t x) {
        Clicks().clear();
        DispTouch(x, 5, DISP_TOUCH_UP);
        for (const Event& e : Clicks())
            if (e.part == 1)
                return e.element;
        return -1;
    };

    // An element the host adds later takes a text and a symbol like one of the record.
    SDyraStatusElement added{};
    added.Index = 6;
    added.Used = 1;
    added.Kind = 1;
    added.X = 200;
    added.Text = "Neu";
    std::strcpy(added.TextCopy, "Neu");
    ASSERT_EQ(RET_OK, DispSetStatusBarElementData(&added));
    EXPECT_EQ(RET_OK, DispSetStatusBarElementFuncText(6, "Neuer"));
    EXPECT_EQ(6, clickedAt(202));
    static const uint16_t pixels[4] = {0x8F00, 0x8F00, 0x8F00, 0x8F00};
    static const SDyraImage symbol{1, 2, 2, 0, pixels};
    EXPECT_EQ(RET_OK, DispSetStatusBarElementFuncSymbol(6, &symbol));

    // An element the host moves stays where it moved when its text changes.
    SDyraStatusElement moved = bar.Elements[2];
    moved.X = 100;
    ASSERT_EQ(RET_OK, DispSetStatusBarElementData(&moved));
    EXPECT_EQ(2, clickedAt(102));
    EXPECT_EQ(RET_OK, DispSetStatusBarElementFuncText(2, "12:00"));
    EXPECT_EQ(2, clickedAt(102));
    EXPECT_EQ(-1, clickedAt(12));
    // An element the host empties refuses them.
    moved.Used = 0;
    ASSERT_EQ(RET_OK, DispSetStatusBarElementData(&moved));
    EXPECT_EQ(ERR_INVALID_ARG, DispSetStatusBarElementFuncText(2, "x"));
    EXPECT_EQ(-1, clickedAt(102));
}

// ---- Soft keys --------------------------------------------------------------------------------------

TEST_F(HostUpdates, KeyDataReachesTheShownKeys)
{
    DispSetClientMode(1);
    ASSERT_EQ(RET_OK, DispSetPageData(&page, 2));
    ASSERT_EQ(2, Selected());
    const std::vector<uint32_t> before = KeyArea();
    SDyraPage changed = page;
    changed.Elements[2].Keys[1].Line1 = "Neu";
    ASSERT_EQ(RET_OK, DispUpdateKeyData(&changed, 2, 1));
    const std::vector<uint32_t> updated = KeyArea();
    EXPECT_NE(before, updated);
    // What a page with the new key text shows.
    ASSERT_EQ(RET_OK, DispSetPageData(&changed, 2));
    EXPECT_EQ(KeyArea(), updated);

    // Keys of an element that is not the active one show when it becomes active; the key area of
    // an active element without keys stays hidden.
    ASSERT_EQ(RET_OK, DispSetPageData(&page, 0));
    ASSERT_EQ(0, Selected());
    ASSERT_FALSE(Visible(DispGetState().frame.keyArea));
    changed = page;
    changed.Elements[1].Keys[0].Line1 = "Anders";
    ASSERT_EQ(RET_OK, DispUpdateKeyData(&changed, 1, 0));
    EXPECT_FALSE(Visible(DispGetState().frame.keyArea));
    ASSERT_EQ(RET_OK, DispButtonPressed(1));
    ASSERT_EQ(1, Selected());
    const std::vector<uint32_t> shown = KeyArea();
    ASSERT_EQ(RET_OK, DispSetPageData(&changed, 1));
    EXPECT_EQ(KeyArea(), shown);
}

// ---- Edit modes ---------------------------------------------------------------------------------------

TEST_F(HostUpdates, ANewModeEndsTheRunningOne)
{
    char text[21] = "alt";
    float v = 5.0f;
    int16_t day = 1, month = 2, year = 2024;
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 20));
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 10.0f, &v, "%4.1f"));
    EXPECT_EQ((std::vector<EditEvent>{{DISP_EDIT_TEXT, RET_FALSE}}), EditEvents());
    EXPECT_EQ(DISP_MODE_EDIT_VALUE, CA_GetContentMode());
    ASSERT_EQ(RET_OK, DispStartEditDateMode(&day, &month, &year));
    EXPECT_EQ((std::vector<EditEvent>{{DISP_EDIT_TEXT, RET_FALSE}, {DISP_EDIT_VALUE, RET_FALSE}}), EditEvents());
    // A start that is refused leaves the running mode alone.
    EXPECT_EQ(ERR_INVALID_ARG, DispStartEditTimeMode(0, nullptr, nullptr));
    EXPECT_EQ(DISP_MODE_EDIT_DATE, CA_GetContentMode());
    EXPECT_EQ(2u, EditEvents().size());
    ASSERT_EQ(RET_OK, DispStartEditTextMode(text, 20));
    EXPECT_EQ((EditEvent{DISP_EDIT_DATE, RET_FALSE}), LastEdit());
    EXPECT_STREQ("alt", text);
    EXPECT_EQ(1, day);

    // An RSS text with its picture window, then an editor: the window goes with the text view.
    SDyraTextViewItem item{"Text", "bild.gif"};
    ASSERT_EQ(RET_OK, DispTextViewModeStartRss(&item));
    EXPECT_EQ((EditEvent{DISP_EDIT_TEXT, RET_FALSE}), LastEdit());
    ASSERT_EQ(DISP_MODE_TEXT_RSS_PICTURE, CA_GetContentMode());
    ASSERT_TRUE(Visible(CA_TextViewModePictureWindow()));
    ASSERT_EQ(RET_OK, DispStartEditValueMode(0, 0.0f, 10.0f, &v, "%4.1f"));
    EXPECT_FALSE(Visible(CA_TextViewModePictureWindow()));
    EXPECT_EQ(DISP_MODE_EDIT_VALUE, CA_GetContentMode());
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    ASSERT_EQ(RET_FALSE, DispEndEditMode());
    EXPECT_EQ((EditEvent{DISP_EDIT_VALUE, RET_FALSE}), LastEdit());
}

// ---- The active element --------------------------------------------------------------------------------

TEST_F(HostUpdates, ColourAndSetUpChangesKeepTheActiveElement)
{
    for (const int16_t clientMode : {0, 1}) {
        SCOPED_TRACE(clientMode);
        DispSetClientMode(clientMode);
        ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
        ASSERT_EQ(0, Selected());
        ASSERT_EQ(RET_OK, DispButtonPressed(1));
        ASSERT_EQ(RET_OK, DispButtonPressed(1));
        ASSERT_EQ(2, Selected());
        const std::vector<uint32_t> keys = KeyArea();
        ASSERT_EQ(RET_OK, DispSetDisplayDefaultColor(1));
        EXPECT_EQ(2, Selected());
        EXPECT_EQ(2, CA_State().active);
        EXPECT_EQ(keys, KeyArea());
        SDyraDisplay d = display;
        d.DefaultColorScheme = 0;
        ASSERT_EQ(RET_OK, DispSetDisplayData(&d));
        EXPECT_EQ(2, Selected());
        EXPECT_EQ(keys, KeyArea());
    }
}

TEST_F(HostUpdates, AnEmptiedSelectedElementGivesUpSelectionAndKeys)
{
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    ASSERT_EQ(RET_OK, DispButtonPressed(1));
    ASSERT_EQ(1, Selected());
    ASSERT_TRUE(Visible(DispGetState().frame.keyArea));
    // Emptied: the first selectable element takes the selection, and with it its (no) keys.
    SDyraAnzeigeelement e = page.Elements[1];
    e.Used = 0;
    ASSERT_EQ(RET_OK, DispSetAnzeigeelementData(&e));
    EXPECT_EQ(0, Selected());
    EXPECT_FALSE(Visible(DispGetState().frame.keyArea));
    EXPECT_EQ(0, DispGetState().frame.keyAreaFlag);
    // Made not selectable through an update of the page's element.
    ASSERT_EQ(RET_OK, DispSetPageData(&page, -1));
    ASSERT_EQ(RET_OK, DispButtonPressed(1));
    ASSERT_EQ(RET_OK, DispButtonPressed(1));
    ASSERT_EQ(2, Selected());
    SDyraPage changed = page;
    changed.Elements[2].NotSelectable = 1;
    DispUpdateAnzeigeelementData(&changed, 2);
    EXPECT_EQ(0, Selected());
    EXPECT_FALSE(Visible(DispGetState().frame.keyArea));
    // The last selectable element emptied: nothing is selected, no keys show.
    SDyraPage single = page;
    single.Elements[0].NotSelectable = 1;
    single.Elements[2].Used = 0;
    ASSERT_EQ(RET_OK, DispSetPageData(&single, -1));
    ASSERT_EQ(1, Selected());
    ASSERT_TRUE(Visible(DispGetState().frame.keyArea));
    e = single.Elements[1];
    e.Used = 0;
    ASSERT_EQ(RET_OK, DispSetAnzeigeelementData(&e));
    EXPECT_EQ(-1, Selected());
    EXPECT_FALSE(Visible(DispGetState().frame.keyArea));
    Keys().clear();
    DispButtonPressed(2);   // a soft key of nothing
    DispButtonReleased(2);
    for (const Event& k : Keys())
        EXPECT_NE(1, k.element);
}

// ---- Bars ------------------------------------------------------------------------------------------------

// A value below the bar's minimum shows an empty bar, one above its maximum a full bar, however
// far above; a maximum not above the minimum an empty one.
TEST_F(HostUpdates, BarsBeyondTheirRange)
{
    const struct {
        uint16_t min, max, value;
        int fill;   // pixels of the fill, L - 3 at most
    } bars[] = {
        {100, 200, 50, 0},    {100, 200, 99, 0},     {100, 200, 100, 0},  {100, 200, 150, 78},
        {100, 200, 200, 153}, {0, 1, 656, 153},      {0, 10, 60000, 153}, {0, 65535, 65535, 153},
        {200, 100, 150, 0},   {0, 200, 65535, 153},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(testing::Message() << b.min << ".." << b.max << " value " << b.value);
        SDyraPage p = page;
        SDyraAnzeigeelement& e = p.Elements[0];
        e = Element(0, 10, 60, 200, 30);   // L = 200 - 40 - 4 = 156, fill from x 53
        e.FuncKind = 3;
        e.FuncOffset = 40;
        e.Min = b.min;
        e.Max = b.max;
        e.Value = b.value;
        e.NotSelectable = 1;
        ASSERT_EQ(RET_OK, DispSetPageData(&p, -1));
        Paint();
        int fill = 0;
        while (fill < 200 && At(53 + fill, 70) == Rgb(0, 12, 0))
            ++fill;
        EXPECT_EQ(b.fill, fill);
    }
}

} // namespace
