// The content area: display elements of every kind drawn (frames by style, active and pressed
// colours, bars, symbols, background pictures, heading), with pixel probes and reviewed
// reference screens; activation by the host and the buttons; touches on elements and the key
// and click events they raise; untrusted element records.
#include "DispFrameRig.h"

#include <cstring>
#include <string>

#include "ui/DispContent.h"
#include "ui/DispModes.h"

using namespace disprig;

namespace {

// Colours told apart by their numbers; all opaque but the transparent colour 9.
SDyraDisplayColor Distinct()
{
    SDyraDisplayColor s{};
    for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
        s.Colors[i] = SDyraColor{uint8_t(i & 15), uint8_t((i >> 4) * 8 + 2), uint8_t((i * 7 + 3) & 15), 0};
    s.Colors[DISP_COL_TRANSPARENT].Attr = 2;
    return s;
}
uint32_t C(int n)
{
    const SDyraColor c = Distinct().Colors[n];
    return Rgb(c.R, c.G, c.B);
}

// A 16-bit direct colour word of the graphics memory.
constexpr uint16_t Word(int r, int g, int b) { return uint16_t(0x8000 | r << 8 | g << 4 | b); }

SDyraPage EmptyPage()
{
    SDyraPage p{};
    p.PageNumber = 7;
    p.PrevPage = -1;
    p.NextPage = -1;
    p.ColorScheme = 0;
    p.FontSet = 2;
    for (uint16_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i)
        p.Elements[i].Index = i;
    return p;
}

std::vector<std::string>& Reports()
{
    static std::vector<std::string> v;
    return v;
}

class Content : public DisplayHost {
protected:
    void SetUp() override
    {
        DisplayHost::SetUp();
        Reports().clear();
        static char buffer[200];
        static int16_t code;
        DispSetLogFunction(
            [](int16_t*, char* t) -> int32_t {
                Reports().emplace_back(t ? t : "");
                return 0;
            },
            &code, buffer, sizeof buffer);
        SDyraDisplay d = DisplaySetUp(0);
        d.ScrollbarMode = 1;   // the whole screen is the content area's
        ASSERT_NO_FATAL_FAILURE(Start(d));
        ASSERT_EQ(RET_OK, DispInitDisplayColors(Distinct(), 0));
        DispSetClientMode(1);
    }
    void TearDown() override
    {
        DispSetLogFunction(nullptr, nullptr, nullptr, 0);
        DispSetClientMode(0);
        DisplayHost::TearDown();
    }
    void Show(const SDyraPage& p, int16_t activate = -1)
    {
        page = p;
        ASSERT_EQ(RET_OK, DispSetPageData(&page, activate));
        Keys().clear();
        Clicks().clear();
    }
    static int16_t Selected()
    {
        int16_t s = -2;
        CA_GetSelectedAnzeigeelement(&s);
        return s;
    }
    bool Reported(const std::string& part) const
    {
        for (const std::string& r : Reports())
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    SDyraPage page{};
};

// ---- Frames, colours and bars ---------------------------------------------------------------

SDyraPage ProbePage()
{
    SDyraPage p = EmptyPage();
    p.Elements[0] = Element(0, 10, 10, 60, 30);            // style 0
    p.Elements[1] = Element(1, 80, 10, 60, 30);            // style 1
    p.Elements[1].Style = 1;
    p.Elements[2] = Element(2, 150, 10, 60, 30);           // style 2, not active
    p.Elements[2].Style = 2;
    p.Elements[3] = Element(3, 220, 10, 60, 30);           // style 2, made active
    p.Elements[3].Style = 2;
    SDyraAnzeigeelement bar = Element(4, 10, 60, 200, 30);
    bar.FuncKind = 3;
    bar.FuncOffset = 40;
    bar.Min = 0;
    bar.Max = 200;
    bar.Value = 50;
    p.Elements[4] = bar;
    bar.Index = 5;
    bar.Top = 100;
    bar.Min = 100;
    bar.Value = 50;                                        // below Min: an empty bar
    p.Elements[5] = bar;
    bar.Index = 6;
    bar.Top = 140;
    bar.Min = bar.Max = 100;                               // no range: an empty bar
    bar.Value = 150;
    p.Elements[6] = bar;
    p.Elements[7] = Element(7, 250, 100, 0, 30);           // no width
    p.Elements[8] = Element(8, 250, 150, 30, 0);           // no height
    p.Elements[9] = Element(9, 250, 190, 30, 30);          // Used 2 is no element
    p.Elements[9].Used = 2;
    for (int i = 4; i < 10; ++i)
        p.Elements[i].NotSelectable = 1;
    return p;
}

TEST_F(Content, FrameColoursByStyleActiveAndPressed)
{
    Show(ProbePage(), 3);
    ASSERT_EQ(Selected(), 3);
    Paint();
    // Style 0: frame and edges in the transparent colour, drawn in colour 1 without a picture.
    EXPECT_EQ(At(10, 10), C(1));
    EXPECT_EQ(At(11, 20), C(1));
    EXPECT_EQ(At(68, 20), C(1));
    EXPECT_EQ(At(30, 25), C(6));
    // Style 1: border 8, top-left 13 at x + 1 and y + 1, bottom-right 14 at x + w - 2 and y + h - 2.
    EXPECT_EQ(At(80, 10), C(8));
    EXPECT_EQ(At(139, 25), C(8));
    EXPECT_EQ(At(81, 20), C(13));
    EXPECT_EQ(At(100, 11), C(13));
    EXPECT_EQ(At(138, 20), C(14));
    EXPECT_EQ(At(100, 38), C(14));
    EXPECT_EQ(At(100, 25), C(6));
    // Style 2 raised only while active; the active element's inside is colour 17.
    EXPECT_EQ(At(150, 10), C(1));
    EXPECT_EQ(At(151, 20), C(1));
    EXPECT_EQ(At(220, 10), C(8));
    EXPECT_EQ(At(221, 20), C(13));
    EXPECT_EQ(At(278, 20), C(14));
    EXPECT_EQ(At(240, 25), C(17));
    // Elements without width or height, and Used other than 1, draw nothing.
    EXPECT_EQ(At(250, 100), C(1));
    EXPECT_EQ(At(251, 110), C(1));
    EXPECT_EQ(At(250, 150), C(1));
    EXPECT_EQ(At(260, 200), C(1));

    // A finger on the style-1 element: pressed colours 7, 15, 16; it becomes the active one.
    DispTouch(100, 20, DISP_TOUCH_DOWN);
    Paint();
    EXPECT_EQ(At(80, 10), C(7));
    EXPECT_EQ(At(81, 20), C(15));
    EXPECT_EQ(At(138, 20), C(16));
    EXPECT_EQ(At(100, 25), C(17));
    EXPECT_EQ(At(221, 20), C(1));   // element 3 no longer active
    DispTouch(100, 20, DISP_TOUCH_UP);
    Paint();
    EXPECT_EQ(At(80, 10), C(8));
    EXPECT_EQ(At(81, 20), C(13));
}

TEST_F(Content, BarFillLengths)
{
    Show(ProbePage(), 3);
    Paint();
    // Element 4: L = 200 - 40 - 4 = 156; ground from x 52, 155 wide, y 63..86; p = 25 %, f = 39
    // from x 53, y 64..85.
    EXPECT_EQ(At(52, 70), C(18));
    EXPECT_EQ(At(53, 64), C(19));
    EXPECT_EQ(At(91, 85), C(19));
    EXPECT_EQ(At(92, 70), C(18));
    EXPECT_EQ(At(53, 63), C(18));
    EXPECT_EQ(At(53, 86), C(18));
    EXPECT_EQ(At(206, 70), C(18));
    EXPECT_EQ(At(207, 70), C(6));
    // Element 5, Value below Min: empty.
    EXPECT_EQ(At(53, 110), C(18));
    EXPECT_EQ(At(205, 110), C(18));
    // Element 6, Max equal to Min: an empty bar.
    EXPECT_EQ(At(53, 150), C(18));
    EXPECT_EQ(At(120, 150), C(18));

    // One value update redraws the bar: 200 of 0..200 is full.
    EXPECT_EQ(RET_OK, DispSetAnzeigeelementFuncPositionValue(4, 200));
    Paint();
    EXPECT_EQ(At(205, 70), C(19));
    EXPECT_EQ(At(206, 70), C(18));
    EXPECT_EQ(DispGetState().frame.page.Elements[4].Value, 200);
    EXPECT_EQ(CA_State().page.Elements[4].Value, 200);
    EXPECT_EQ(Selected(), 3);   // the selection stays
    EXPECT_EQ(RET_OK, DispSetAnzeigeelementFuncPositionValue(4, 0));
    Paint();
    EXPECT_EQ(At(53, 70), C(18));
}

// A host may start the display on one set-up and get another before the first page (a preview
// started from its own settings, then the device's set-up): the status bar and key area windows
// take the new set-up's rectangles, so that element redraws are seen wherever the old, larger
// rectangles covered the content window. The screens equal those of a start on the second
// set-up.
TEST_F(Content, ANewSetUpLaysTheFrameWindowsOutAgain)
{
    SDyraDisplay d = DisplaySetUp(0);
    d.ScrollbarMode = 1;
    SDyraPage p = ProbePage();
    p.ShowStatusbar = 1;
    auto screens = [&] {
        std::vector<std::vector<uint8_t>> shots;
        Show(p, 3);
        Paint();
        shots.push_back(Captured().pixels);
        EXPECT_EQ(RET_OK, DispSetAnzeigeelementFuncPositionValue(4, 200));
        Paint();
        shots.push_back(Captured().pixels);
        EXPECT_EQ(RET_OK, DispButtonPressed(0));   // the selection moves by direct redraws
        EXPECT_EQ(Selected(), 2);
        Paint();
        shots.push_back(Captured().pixels);
        return shots;
    };
    ASSERT_NO_FATAL_FAILURE(Start(d));
    ASSERT_EQ(RET_OK, DispInitDisplayColors(Distinct(), 0));
    const auto direct = screens();
    EXPECT_EQ(At(205, 70), C(19)) << "the full bar";

    SDyraDisplay whole = d;
    whole.StatusbarHeight = whole.KeyAreaHeight = 0xFFFF;   // cut to the whole screen
    ASSERT_NO_FATAL_FAILURE(Start(whole));
    ASSERT_EQ(RET_OK, DispInitDisplayColors(Distinct(), 0));
    ASSERT_EQ(RET_OK, DispInitDisplay(&d, nullptr, labels.data(), 0));
    ASSERT_EQ(RET_OK, DispInitWindows());
    const auto later = screens();
    ASSERT_EQ(direct.size(), later.size());
    for (std::size_t i = 0; i < direct.size(); ++i)
        EXPECT_TRUE(direct[i] == later[i]) << "screen " << i;
}

TEST_F(Content, HeadingAtThirtyFiveWithStatusBarAndFiveWithout)
{
    for (const uint16_t bar : {uint16_t(0), uint16_t(1)}) {
        SDyraPage p = EmptyPage();
        p.ShowHeading = 1;
        p.ShowStatusbar = bar;
        p.Heading = "Wohnzimmer";
        Show(p);
        Paint();
        const int top = bar ? 35 : 5;
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) == C(24)) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        EXPECT_GE(first, top) << "status bar " << bar;
        EXPECT_LT(last, top + 17) << "status bar " << bar;
        EXPECT_GT(last, first);
        ExpectGolden(bar ? "content_heading_statusbar" : "content_heading");
    }
}

// ---- Pictures -------------------------------------------------------------------------------

struct Pictures {
    std::vector<uint16_t> page = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> symbol = std::vector<uint16_t>(24 * 16);
    std::vector<uint16_t> wide = std::vector<uint16_t>(120 * 10);
    SDyraImage pageImage{}, symbolImage{}, wideImage{};
    Pictures()
    {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                page[size_t(y) * 320 + size_t(x)] = Word(x / 20, y / 15, ((x + y) / 40) & 15);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                symbol[size_t(y) * 24 + size_t(x)] = (x == 0 || y == 0 || x == 23 || y == 15) ? Word(15, 15, 0)
                                                     : ((x / 4 + y / 4) & 1) ? Word(15, 0, 0) : Word(0, 0, 15);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = Word(int(i % 120) / 8, 8, 4);
        pageImage = SDyraImage{1, 240, 320, 0, page.data()};
        symbolImage = SDyraImage{2, 16, 24, 0, symbol.data()};
        wideImage = SDyraImage{3, 10, 120, 0, wide.data()};
    }
    uint32_t PageAt(int x, int y) const
    {
        const uint16_t w = page[size_t(y) * 320 + size_t(x)];
        return Rgb(w >> 8 & 15, w >> 4 & 15, w & 15);
    }
};

TEST_F(Content, TransparentBackgroundShowsThePagePicture)
{
    Pictures pics;
    SDyraPage p = EmptyPage();
    p.BackgroundImage = &pics.pageImage;
    p.Elements[0] = Element(0, 40, 40, 100, 60);
    p.Elements[0].TransparentBackground = 1;
    p.Elements[0].Label = "Durchsicht";
    p.Elements[1] = Element(1, 180, 40, 100, 60);
    p.Elements[1].Style = 1;
    p.Elements[1].Label = "Fl\xE4" "che";
    for (SDyraAnzeigeelement& e : p.Elements)
        e.NotSelectable = 1;
    Show(p);
    Paint();
    // The inside and the flat frame of element 0 are the picture's pixels; element 1 is filled.
    EXPECT_EQ(At(120, 90), pics.PageAt(120, 90));
    EXPECT_EQ(At(40, 40), pics.PageAt(40, 40));
    EXPECT_EQ(At(139, 99), pics.PageAt(139, 99));
    EXPECT_EQ(At(270, 90), C(6));
    EXPECT_EQ(At(180, 40), C(8));
    EXPECT_EQ(At(10, 200), pics.PageAt(10, 200));
    EXPECT_EQ(CA_State().pageBitmapId, 1);
    ExpectGolden("content_background");
    // The same Id is not converted again.
    const GDI_HANDLE made = CA_State().pageBitmap;
    Show(p);
    Paint();
    EXPECT_EQ(CA_State().pageBitmap, made);
}

TEST_F(Content, SymbolPlacementsAndElementPictures)
{
    Pictures pics;
    SDyraPage p = EmptyPage();
    const uint16_t aligns[] = {0, 1, 2, 4};
    for (uint16_t i = 0; i < 4; ++i) {
        SDyraAnzeigeelement e = Element(i, int16_t(10 + 75 * i), 20, 70, 40);
        e.FuncKind = 2;
        e.FuncOffset = 10;
        e.FuncHAlign = aligns[i];
        e.Symbol = &pics.symbolImage;
        e.NotSelectable = 1;
        p.Elements[i] = e;
    }
    // A symbol wider than its element, centred: cut to w - 4, drawn from x + 2.
    SDyraAnzeigeelement wide = Element(4, 10, 80, 60, 30);
    wide.FuncKind = 2;
    wide.FuncHAlign = 2;
    wide.Symbol = &pics.wideImage;
    wide.NotSelectable = 1;
    p.Elements[4] = wide;
    // An element background picture at the bottom right.
    SDyraAnzeigeelement back = Element(5, 100, 80, 80, 40);
    back.BackgroundImage = &pics.symbolImage;
    back.ImageVPlace = 32;
    back.ImageHPlace = 4;
    back.NotSelectable = 1;
    p.Elements[5] = back;
    Show(p);
    Paint();
    // Vertically centred: oy = (40 - 16 - 4) / 2 = 10, drawn at y 20 + 10 + 2 = 32.
    EXPECT_EQ(At(10 + 10, 32), Rgb(15, 15, 0));     // FuncHAlign 0: x + FuncOffset
    EXPECT_EQ(At(85 + 2, 32), Rgb(15, 15, 0));      // 1: x + 2
    EXPECT_EQ(At(160 + 21, 32), Rgb(15, 15, 0));    // 2: x + (70 - 24 - 4) / 2
    EXPECT_EQ(At(235 + 42, 47), Rgb(15, 15, 0));    // 4: x + 70 - 24 - 4, the right edge at x + 65
    EXPECT_EQ(At(235 + 65, 40), Rgb(15, 15, 0));
    EXPECT_EQ(At(235 + 66, 40), C(6));
    // The wide symbol: its columns 0..55 from x 12.
    EXPECT_EQ(At(12, 85 + 5), Rgb(0, 8, 4));
    EXPECT_EQ(At(12 + 55, 85 + 5), Rgb(55 / 8, 8, 4));
    EXPECT_EQ(At(12 + 56, 90), C(1));   // the flat right edge at x + w - 2
    // Background picture at the bottom right: x 100 + 80 - 24 - 4 + 2 = 154, y 80 + 40 - 16 - 4 + 2 = 102.
    EXPECT_EQ(At(154, 102), Rgb(15, 15, 0));
    EXPECT_EQ(At(153, 102), C(6));
    EXPECT_EQ(At(177, 117), Rgb(15, 15, 0));
    ExpectGolden("content_symbols");
}

TEST_F(Content, PicturesWithoutPixelsOrTooLargeAreRefused)
{
    std::vector<uint16_t> px(4, Word(1, 2, 3));
    SDyraImage none{5, 2, 2, 0, nullptr};
    SDyraImage huge{6, 2, 4000, 0, px.data()};
    SDyraImage empty{7, 0, 2, 0, px.data()};
    SDyraPage p = EmptyPage();
    p.BackgroundImage = &none;
    for (uint16_t i = 0; i < 3; ++i) {
        SDyraAnzeigeelement e = Element(i, int16_t(10 + 60 * i), 20, 50, 30);
        e.FuncKind = 2;
        e.Symbol = i == 0 ? &none : i == 1 ? &huge : &empty;
        e.BackgroundImage = i == 2 ? &huge : nullptr;
        p.Elements[i] = e;
    }
    Show(p);
    Paint();
    EXPECT_EQ(CA_State().pageBitmap, 0);
    EXPECT_EQ(At(30, 30), C(17));   // element 0 is drawn up to its symbol
    EXPECT_TRUE(Reported("DrawAnzeigeelement"));
}

// ---- The reference page ---------------------------------------------------------------------

struct ChartData {
    SDyraDataloggerRecord records[6]{};
    SDyraDataloggerValues values{};
    SDyraDataloggerCurve curve{};
    SDyraDiagram diagram{};
    ChartData()
    {
        for (int i = 0; i < 6; ++i) {
            records[i].Valid = 1;
            for (SDyraDataloggerEntry& en : records[i].Entries) {
                en.Value = float(20 + (i * 7) % 5);
                en.Stamp[3] = uint8_t(12 - i);
            }
        }
        values = SDyraDataloggerValues{6, 0, records};
        curve = SDyraDataloggerCurve{"T", &values, 0, 0.0f, 1.0f};
        diagram.AutoScale = 1;
        diagram.YText = "";
        diagram.XDivisions = 3;
        diagram.YDivisions = 2;
        diagram.YGrid = 1;
        diagram.TimeRange = 1;
        diagram.Curve1 = &curve;
    }
};

SDyraPage ReferencePage(const Pictures& pics, const ChartData& chart)
{
    SDyraPage p = EmptyPage();
    p.ShowHeading = 1;
    p.Heading = "\xDC" "bersicht";
    static const char* const labels[16] = {"Flach", "Knopf", "Aktiv?", "Aktiv", "Text 0", "Text 1", "Text 2",
                                           "Text 4", "Sym 0", "Sym 1", "Sym 2", "Sym 4", "Balken", "Unter", nullptr,
                                           "Bild"};
    for (uint16_t i = 0; i < 16; ++i) {
        SDyraAnzeigeelement e = Element(i, int16_t(2 + (i % 4) * 79), int16_t(24 + (i / 4) * 53), 76, 50);
        e.Label = labels[i];
        e.Indent = 2;
        e.LabelVAlign = 0;
        e.LabelHAlign = 1;
        e.Style = uint16_t(i % 3);
        e.FuncOffset = 20;
        e.FuncVAlign = GDI_ALIGN_BOTTOM;
        p.Elements[i] = e;
    }
    p.Elements[0].Style = 0;
    p.Elements[1].Style = 1;
    p.Elements[1].LabelHAlign = GDI_ALIGN_HCENTER;
    p.Elements[1].LabelVAlign = GDI_ALIGN_VCENTER;
    p.Elements[2].Style = 2;
    p.Elements[2].LabelHAlign = GDI_ALIGN_RIGHT;
    p.Elements[2].LabelVAlign = GDI_ALIGN_BOTTOM;
    p.Elements[3].Style = 2;   // the active one
    const uint16_t aligns[] = {0, 1, 2, 4};
    for (int k = 0; k < 4; ++k) {
        SDyraAnzeigeelement& t = p.Elements[4 + k];
        t.FuncKind = 1;
        t.FuncHAlign = aligns[k];
        t.FuncText = "21.5 \xB0" "C";
        SDyraAnzeigeelement& s = p.Elements[8 + k];
        s.FuncKind = 2;
        s.FuncHAlign = aligns[k];
        s.Symbol = k == 2 ? &pics.wideImage : &pics.symbolImage;
    }
    p.Elements[12].FuncKind = 3;
    p.Elements[12].Min = 10;
    p.Elements[12].Max = 30;
    p.Elements[12].Value = 25;
    p.Elements[13].FuncKind = 3;
    p.Elements[13].Min = 10;
    p.Elements[13].Max = 30;
    p.Elements[13].Value = 5;
    p.Elements[14].FuncKind = 4;
    p.Elements[14].FuncOffset = 0;
    p.Elements[14].Diagram = &chart.diagram;
    p.Elements[15].BackgroundImage = &pics.symbolImage;
    p.Elements[15].ImageHPlace = 2;
    p.Elements[15].ImageVPlace = 16;
    p.Elements[15].TransparentBackground = 1;
    return p;
}

TEST_F(Content, SixteenElementsOfEveryKindAndAlignment)
{
    Pictures pics;
    ChartData chart;
    Show(ReferencePage(pics, chart), 3);
    EXPECT_EQ(Selected(), 3);
    ExpectGolden("content_page16");
    // Pressed element 1 (style 1): pressed colours and its label one pixel lower.
    DispTouch(100, 40, DISP_TOUCH_DOWN);
    ExpectGolden("content_page16_pressed");
    DispTouch(100, 40, DISP_TOUCH_UP);
}

TEST_F(Content, ReferencePageInPortrait)
{
    DispDone();
    SDyraDisplay d = DisplaySetUp(1);
    d.ScrollbarMode = 1;
    Start(d);
    DispInitDisplayColors(Distinct(), 0);
    Pictures pics;
    ChartData chart;
    SDyraPage p = ReferencePage(pics, chart);
    p.ShowStatusbar = 1;
    for (SDyraAnzeigeelement& e : p.Elements) {
        const int i = e.Index;
        e.Left = int16_t(2 + (i % 3) * 79);
        e.Top = int16_t(56 + (i / 3) * 52);
    }
    p.Elements[15].Used = 0;
    Show(p, 3);
    ExpectGolden("content_page_portrait");
}

// Charts side by side, each with its value and time labels in one of their forms: in a margin of
// their own (1), inside the plot (2 and any other non-zero value), none (0). Every label stays
// inside its element.
TEST_F(Content, ChartLabelsStayInsideTheirElements)
{
    SDyraDataloggerRecord records[10]{};
    for (int i = 0; i < 10; ++i) {
        records[i].Valid = 1;
        for (SDyraDataloggerEntry& en : records[i].Entries) {
            en.Value = float(20 + (i * 3) % 10);
            en.Stamp[3] = uint8_t(12 - i);
            en.Stamp[5] = 30;
        }
    }
    const SDyraDataloggerValues values{10, 0, records};
    const SDyraDataloggerCurve curve{"T", &values, 0, 0.0f, 1.0f};
    struct Form {
        uint16_t yLabels, timeLabels;
    } forms[] = {{1, 1}, {2, 2}, {0, 9}, {9, 0}};
    SDyraDiagram diagrams[4]{};
    SDyraPage p = EmptyPage();
    for (uint16_t i = 0; i < 4; ++i) {
        SDyraDiagram& d = diagrams[i];
        d.AutoScale = 1;
        d.YText = "";
        d.YLabelFormat = "%4.1f";
        d.ShowYLabels = forms[i].yLabels;
        d.ShowTimeLabels = forms[i].timeLabels;
        d.XDivisions = 4;
        d.YDivisions = 4;
        d.YGrid = 1;
        d.TimeRange = 0;
        d.Curve1 = &curve;
        SDyraAnzeigeelement e = Element(i, int16_t(2 + (i % 2) * 158), int16_t(2 + (i / 2) * 118), 157, 117);
        e.FuncKind = 4;
        e.Style = 1;
        e.Diagram = &d;
        p.Elements[i] = e;
    }
    Show(p);
    ExpectGolden("content_chart_labels");
}

// ---- Activation -----------------------------------------------------------------------------

SDyraPage SelectablePage(std::initializer_list<int> selectable)
{
    SDyraPage p = EmptyPage();
    for (uint16_t i = 0; i < 8; ++i) {
        p.Elements[i] = Element(i, int16_t(10 + 75 * (i % 4)), int16_t(20 + 60 * (i / 4)), 70, 50);
        p.Elements[i].NotSelectable = 1;
    }
    for (int i : selectable)
        p.Elements[i].NotSelectable = 0;
    return p;
}

TEST_F(Content, NextAndPrevByTheButtons)
{
    struct Step {
        int16_t button;
        CENDRA_RESULT result;
        int16_t selected;
    };
    for (const int16_t neighbour : {int16_t(-1), int16_t(2)}) {
        SDyraPage p = SelectablePage({2, 5});
        p.NextPage = neighbour;
        p.PrevPage = neighbour == 2 ? int16_t(3) : int16_t(-1);
        Show(p);
        ASSERT_EQ(Selected(), 2);
        const CENDRA_RESULT beyond = neighbour == 2 ? ERR_NOTIMPL : RET_FALSE;
        const Step steps[] = {{1, RET_OK, 5}, {1, beyond, 5}, {0, RET_OK, 2}, {0, beyond, 2}, {1, RET_OK, 5}};
        for (const Step& s : steps) {
            EXPECT_EQ(DispButtonPressed(s.button), s.result) << "button " << s.button << " next page " << neighbour;
            EXPECT_EQ(Selected(), s.selected) << "button " << s.button << " next page " << neighbour;
        }
    }
}

TEST_F(Content, PrevWithNothingSelectedThenNextStartsAfterElementZero)
{
    DispSetClientMode(0);
    Show(SelectablePage({0, 2}), 5);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(DispButtonPressed(0), RET_FALSE);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(CA_State().active, -1);
    EXPECT_EQ(DispButtonPressed(1), RET_OK);
    EXPECT_EQ(Selected(), 2);
}

TEST_F(Content, ActivationByIndex)
{
    SDyraPage p = SelectablePage({1, 3, 5});
    p.Elements[5].HasKeys = 1;
    p.Elements[3].NotSelectable = 0;
    p.Elements[6].NotSelectable = 1;
    p.Elements[5].Keys[0].Line1 = "Ein";

    // Client mode 1: element 5 with its keys.
    Show(p, 5);
    EXPECT_EQ(Selected(), 5);
    EXPECT_EQ(DispGetState().frame.keyAreaFlag, 1);
    // Client mode 0: nothing is selected and the key area is hidden.
    DispSetClientMode(0);
    Show(p, 5);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(DispGetState().frame.keyAreaFlag, 0);
    DispSetClientMode(1);
    // An element that is not selectable: the first selectable one.
    Show(p, 6);
    EXPECT_EQ(Selected(), 1);
    // An empty slot is reported with "6" and the first selectable element follows.
    Reports().clear();
    p.Elements[12].Used = 0;
    Show(p, 12);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(Reported(" / 6"));
    // The export.
    EXPECT_EQ(DispActivateAnzeigeelement(3), RET_OK);
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(DispActivateAnzeigeelement(16), ERR_INVALID_ARG);
    EXPECT_EQ(DispActivateAnzeigeelement(-1), ERR_INVALID_ARG);
    EXPECT_EQ(Selected(), 3);
    // No selectable element at all: RET_FALSE and the key area hidden.
    Show(SelectablePage({}), -1);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(DispGetState().frame.keyAreaFlag, 0);
}

// ---- Touches --------------------------------------------------------------------------------

SDyraPage TouchPage()
{
    SDyraPage p = EmptyPage();
    p.Elements[3] = Element(3, 0, 30, 81, 150);     // x 0..80, y 30..179
    p.Elements[4] = Element(4, 100, 30, 80, 60);
    p.Elements[5] = Element(5, 100, 100, 80, 60);
    p.Elements[5].NoKeyEvent = 1;
    p.Elements[6] = Element(6, 200, 30, 80, 60);
    p.Elements[6].NotSelectable = 1;
    p.Elements[7] = Element(7, 200, 100, 80, 60);
    p.Elements[7].Used = 2;                          // not an element: never touched
    return p;
}

TEST_F(Content, TouchTable)
{
    Show(TouchPage(), -1);
    ASSERT_EQ(Selected(), 3);
    struct Step {
        int16_t x, y, kind;
        std::vector<Event> keys, clicks;
        int16_t selected;
    };
    const Step steps[] = {
        // Down and up on element 3: states 0 and 1, clicks of kinds 2 and 5.
        {10, 40, DISP_TOUCH_DOWN, {{0, 0, 3, 7, 0}}, {{2, -1, 3, 7, 2}}, 3},
        {10, 40, DISP_TOUCH_MOVE, {}, {{2, -1, 3, 7, 4}}, 3},
        {10, 40, DISP_TOUCH_UP, {{0, 0, 3, 7, 1}}, {{2, -1, 3, 7, 5}}, 3},
        // Down on 3 at its last column and row, moved to 4, up on 4: only the press of 3.
        {80, 179, DISP_TOUCH_DOWN, {{0, 0, 3, 7, 0}}, {{2, -1, 3, 7, 2}}, 3},
        {110, 40, DISP_TOUCH_MOVE, {}, {{2, -1, 4, 7, 4}}, 4},
        {110, 40, DISP_TOUCH_UP, {}, {{2, -1, 4, 7, 5}}, 4},
        // Just outside element 3: x 81, y 180.
        {81, 40, DISP_TOUCH_DOWN, {}, {}, 4},
        {10, 180, DISP_TOUCH_DOWN, {}, {}, 4},
        // NoKeyEvent 1: selected, clicks only.
        {110, 110, DISP_TOUCH_DOWN, {}, {{2, -1, 5, 7, 2}}, 5},
        {110, 110, DISP_TOUCH_UP, {}, {{2, -1, 5, 7, 5}}, 5},
        // Kind 3 is ignored.
        {10, 40, 3, {}, {}, 5},
        // Not selectable: clicks, no key event, the selection stays.
        {210, 40, DISP_TOUCH_DOWN, {}, {{2, -1, 6, 7, 2}}, 5},
        {210, 40, DISP_TOUCH_UP, {}, {{2, -1, 6, 7, 5}}, 5},
        // Used 2 is no element.
        {210, 110, DISP_TOUCH_DOWN, {}, {}, 5},
        // Down on 3, moved off every element: released with a key event.
        {10, 40, DISP_TOUCH_DOWN, {{0, 0, 3, 7, 0}}, {{2, -1, 3, 7, 2}}, 3},
        {90, 200, DISP_TOUCH_MOVE, {{0, 0, 3, 7, 1}}, {}, 3},
        {90, 200, DISP_TOUCH_UP, {}, {}, 3},
        // An unknown kind goes on as a move.
        {110, 40, 9, {}, {{2, -1, 4, 7, 4}}, 4},
    };
    for (const Step& s : steps) {
        Keys().clear();
        Clicks().clear();
        DispTouch(s.x, s.y, s.kind);
        EXPECT_EQ(Keys(), s.keys) << s.x << ", " << s.y << " kind " << s.kind;
        EXPECT_EQ(Clicks(), s.clicks) << s.x << ", " << s.y << " kind " << s.kind;
        EXPECT_EQ(Selected(), s.selected) << s.x << ", " << s.y << " kind " << s.kind;
    }
    EXPECT_EQ(RET_FALSE, TouchContentArea(10, 40, 3));
}

TEST_F(Content, ReleasedElementAnswersTheHostsSelectWithAKeyEvent)
{
    Show(TouchPage(), -1);
    DispTouch(110, 40, DISP_TOUCH_DOWN);
    DispTouch(110, 40, DISP_TOUCH_UP);
    Keys().clear();
    // The host updates element 4, on which the last touch ended: it is selected with a key event
    // only when reported; the update does not report.
    SDyraPage update = page;
    update.Elements[4].Label = "Neu";
    EXPECT_EQ(RET_OK, DispUpdateAnzeigeelementData(&update, 4));
    EXPECT_TRUE(Keys().empty());
    EXPECT_EQ(Selected(), 4);
}

// ---- Host updates and untrusted records ------------------------------------------------------

TEST_F(Content, ElementUpdatesStoreRepaintAndSelect)
{
    Show(ProbePage(), 3);
    // DispSetAnzeigeelementData files by Index and does not select.
    SDyraAnzeigeelement e = Element(2, 150, 10, 60, 30);
    e.Style = 1;
    EXPECT_EQ(RET_OK, DispSetAnzeigeelementData(&e));
    Paint();
    EXPECT_EQ(At(150, 10), C(8));
    EXPECT_EQ(Selected(), 3);
    // Moved: the old place is painted over.
    e.Left = 150;
    e.Top = 180;
    EXPECT_EQ(RET_OK, DispSetAnzeigeelementData(&e));
    Paint();
    EXPECT_EQ(At(150, 10), C(1));
    EXPECT_EQ(At(150, 180), C(8));
    // DispUpdateAnzeigeelementData takes element i of the given page and selects it.
    SDyraPage other = ProbePage();
    other.Elements[1].Style = 2;
    EXPECT_EQ(RET_OK, DispUpdateAnzeigeelementData(&other, 1));
    EXPECT_EQ(Selected(), 1);
    Paint();
    EXPECT_EQ(At(80, 10), C(8));
    EXPECT_EQ(At(100, 25), C(17));
    EXPECT_EQ(DispGetState().frame.page.Elements[1].Style, 2);
    // DispUpdateAnzeigeelement repaints and answers the last result.
    EXPECT_EQ(DispUpdateAnzeigeelement(1, 1), RET_OK);
    EXPECT_EQ(DispUpdateAnzeigeelement(16, 0), ERR_INVALID_ARG);
}

TEST_F(Content, UntrustedElementNumbersAndEmptySlotsAreRefused)
{
    Show(ProbePage(), 3);
    const SDyraPage before = DispGetState().frame.page;
    SDyraPage other = ProbePage();
    for (SDyraAnzeigeelement& e : other.Elements)
        e.Left = 5;
    // A negative element number (all elements) is refused before anything is stored.
    EXPECT_EQ(DispUpdateAnzeigeelementData(&other, -1), ERR_INVALID_ARG);
    EXPECT_EQ(DispUpdateAnzeigeelementData(&other, 16), ERR_INVALID_ARG);
    EXPECT_EQ(DispUpdateAnzeigeelementData(nullptr, 2), ERR_INVALID_ARG);
    EXPECT_EQ(0, std::memcmp(&before.Elements, &DispGetState().frame.page.Elements, sizeof before.Elements));
    EXPECT_EQ(0, std::memcmp(&before.Elements, &CA_State().page.Elements, sizeof before.Elements));
    SDyraAnzeigeelement e = Element(16, 0, 0, 10, 10);
    EXPECT_EQ(DispSetAnzeigeelementData(&e), ERR_INVALID_ARG);
    EXPECT_EQ(DispSetAnzeigeelementData(nullptr), ERR_INVALID_ARG);
    // Function changes on empty slots or outside 0..15.
    EXPECT_EQ(DispSetAnzeigeelementFuncText(12, "x"), ERR_INVALID_ARG);
    EXPECT_EQ(DispSetAnzeigeelementFuncSymbol(12, nullptr), ERR_INVALID_ARG);
    EXPECT_EQ(DispSetAnzeigeelementFuncPositionValue(12, 3), ERR_INVALID_ARG);
    EXPECT_EQ(DispSetAnzeigeelementFuncPositionValue(-1, 3), ERR_INVALID_ARG);
    EXPECT_EQ(DispSetAnzeigeelementFuncPositionValue(9, 3), ERR_INVALID_ARG);   // Used 2
    EXPECT_EQ(DispSetAnzeigeelementFuncText(0, "Neu"), RET_OK);
    EXPECT_STREQ(CA_State().page.Elements[0].FuncText, "Neu");
    // The selection helpers.
    EXPECT_EQ(CA_GetSelectedAnzeigeelement(nullptr), ERR_INVALID_ARG);
    EXPECT_EQ(DrawSelectedAnzeigeelement(16), ERR_INVALID_ARG);
    EXPECT_EQ(DrawSelectedAnzeigeelement(12), ERR_INVALID_ARG);
    EXPECT_EQ(SelectAnzeigeelement(12, 1, DISP_TOUCH_UP), ERR_INVALID_ARG);
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(CA_State().active, 3);
}

TEST_F(Content, ExtremeElementGeometryDrawsWithoutFault)
{
    SDyraPage p = EmptyPage();
    const int16_t lefts[] = {32767, -32768, 300, -5};
    for (uint16_t i = 0; i < 4; ++i) {
        SDyraAnzeigeelement e = Element(i, lefts[i], lefts[3 - i], 65535, uint16_t(i == 2 ? 1 : 65535));
        e.FuncKind = uint16_t(1 + i);
        e.FuncOffset = 65535;
        e.Indent = 65535;
        e.Label = "x";
        e.Max = 65535;
        e.Value = 65535;
        p.Elements[i] = e;
    }
    p.Elements[4] = Element(4, 10, 10, 3, 3);
    p.Elements[4].FuncKind = 3;
    p.Elements[4].Max = 10;
    p.Elements[4].Value = 5;
    p.Elements[5] = Element(5, 20, 10, 10, 10);
    p.Elements[5].FuncKind = 77;
    Show(p);
    Paint();
    EXPECT_NE(DispLastResult(), ERR_GDI);
    EXPECT_EQ(DispTouch(100, 100, DISP_TOUCH_DOWN), RET_OK);
    EXPECT_EQ(DispTouch(100, 100, DISP_TOUCH_UP), RET_OK);
}

TEST_F(Content, FormattedTextWithAnUnknownCommandIsNotHandedToTheLibrary)
{
    SDyraPage p = EmptyPage();
    p.Elements[0] = Element(0, 10, 10, 100, 40);
    p.Elements[0].Label = "\x01\xFE" "Kaputt";           // escape and a command the library does not know
    p.Elements[0].FuncKind = 1;
    p.Elements[0].FuncText = "\x01\x01" "Zwei";        // a line break: drawn formatted
    p.Elements[1] = Element(1, 150, 10, 60, 30);
    p.Elements[1].Style = 1;
    p.ShowHeading = 1;
    p.Heading = "\x01\xFD";
    Show(p, 1);
    EXPECT_NE(DispLastResult(), ERR_GDI);
    EXPECT_EQ(Selected(), 1);
    Paint();
    EXPECT_EQ(At(150, 10), C(8));   // the elements after it are drawn
    EXPECT_TRUE(Reported("DrawAnzeigeelement"));
}

// ---- Value edit mode started by the host ----------------------------------------------------------

std::vector<Event>& EditResults()
{
    static std::vector<Event> v;
    return v;
}

// A host's value edit page: the view switches (1 and 3), confirm (4) and cancel (5) away from
// the slider and the keypad, and elements 0 and 2 that the value mode never shows.
SDyraPage ValueEditPage()
{
    SDyraPage p = EmptyPage();
    p.Elements[0] = Element(0, 0, 35, 50, 30);
    p.Elements[1] = Element(1, 0, 140, 50, 30);
    p.Elements[2] = Element(2, 0, 70, 50, 30);
    p.Elements[3] = Element(3, 0, 175, 50, 30);
    p.Elements[4] = Element(4, 60, 200, 60, 30);
    p.Elements[5] = Element(5, 130, 200, 60, 30);
    return p;
}

// The view numbers are the value editor's (0 keypad, 1 slider, 2 keypad alone). Element i acts
// with the editor's key set i: element 1 switches to the keypad and is shown with the slider,
// element 3 switches to the slider and is shown with the keypad.
TEST_F(Content, ValueEditViewsShowTheirSwitchAndConfirmReachesTheEditCallback)
{
    EditResults().clear();
    DispSetEditEvent([](int32_t kind, int32_t result) -> int32_t {
        EditResults().push_back({int16_t(kind), int16_t(result), 0, 0, 0});
        return 0;
    });
    float value = 50.0f;
    ASSERT_EQ(RET_OK, DispStartEditValueMode(1, 0.0f, 200.0f, &value, "%.0f"));
    ASSERT_EQ(DISP_MODE_EDIT_VALUE, CA_GetContentMode());
    Show(ValueEditPage(), -1);
    const auto used = [] {
        std::string u;
        for (int i = 0; i < 6; ++i)
            u += char('0' + CA_State().page.Elements[i].Used);
        return u;
    };
    const auto tap = [](int16_t x, int16_t y) {
        DispTouch(x, y, DISP_TOUCH_DOWN);
        DispTouch(x, y, DISP_TOUCH_UP);
    };
    // Slider view: element 1 shown.
    EXPECT_EQ("010011", used());
    // Element 1: to the keypad; element 3 shown and selected.
    tap(10, 150);
    EXPECT_EQ(0, CA_EditValueGetView());
    EXPECT_EQ("000111", used());
    EXPECT_EQ(3, Selected());
    // Element 3: back to the slider; element 1 shown and selected.
    tap(10, 185);
    EXPECT_EQ(1, CA_EditValueGetView());
    EXPECT_EQ("010011", used());
    EXPECT_EQ(1, Selected());
    // The keypad alone: neither switch, confirm selected.
    ASSERT_EQ(RET_OK, CA_EditValueChangeViewMode(2));
    EXPECT_EQ(2, CA_EditValueGetView());
    EXPECT_EQ("000011", used());
    EXPECT_EQ(4, Selected());
    EXPECT_EQ(ERR_INVALID_ARG, CA_EditValueChangeViewMode(3));
    ASSERT_EQ(RET_OK, CA_EditValueChangeViewMode(1));
    EXPECT_EQ("010011", used());
    // Element 4 confirms: the host's variable and the edit callback.
    value = -1.0f;
    tap(70, 210);
    EXPECT_FLOAT_EQ(50.0f, value);
    EXPECT_EQ((std::vector<Event>{{DISP_MODE_EDIT_VALUE, RET_OK, 0, 0, 0}}), EditResults());
    DispSetEditEvent(nullptr);
}

} // namespace
