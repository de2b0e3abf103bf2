// The data-logger chart: label formats (usable formats, overflowing values, the C locale),
// time labels, value blocks in the device's layout, and charts drawn through a window context
// with probes at coordinates from the chart's margins and a reviewed picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GdiDrawRig.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontData.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"
#include "ui/DispChart.h"

namespace {

std::string Label(const char* format, double v)
{
    char out[kDispLabelMax];
    DispChartValueLabel(format, v, out, sizeof out);
    return out;
}

TEST(DispChartLabel, FormatsAreUsedOnlyWhenTheyHoldOneFloatingPointConversion)
{
    struct Case {
        const char* format;
        bool usable;
    } cases[] = {
        {"%5.1f", true},  {"%g", true},       {"%+08.3e", true},  {"%.2f C", true}, {"T %-6.1f %%", true},
        {nullptr, false}, {"", false},        {"text", false},    {"%d", false},    {"%s", false},
        {"%n", false},    {"%5.1f%f", false}, {"%*f", false},     {"%Lf", false},   {"%lf", false},
        {"%123f", false}, {"%.123f", false},  {"%", false},       {"%5.1", false},  {"%%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DispChartLabelFormatUsable(c.format), c.usable) << (c.format ? c.format : "(null)");
}

TEST(DispChartLabel, ValueLabelsFromATable)
{
    struct Case {
        const char* format;
        double value;
        const char* label;
    } cases[] = {
        {"%5.1f", 21.5, " 21.5"},
        {"%5.1f", 12345.6, "###.#"},   // wider than the format applied to 0
        {"%5.1f", -99.9, "-99.9"},
        {"%.0f", 123.0, "#"},      // "0" is one character
        {"%4.1f C", 21.54, "21.5 C"},
        {"%s", 1.0, "%s"},             // not a usable format: drawn as it stands
        {"%n%n", 1.0, "%n%n"},
        {"%d", 1.0, "%d"},
        {nullptr, 1.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Label(c.format, c.value), c.label) << (c.format ? c.format : "(null)") << " " << c.value;
}

TEST(DispChartLabel, ABoundedBufferIsNeverOverrun)
{
    char out[4];
    std::memset(out, 'x', sizeof out);
    DispChartValueLabel("%8.3f", 1.0, out, 3);
    EXPECT_EQ(std::string(out), "  ");
    EXPECT_EQ(out[3], 'x');
}

// A host with a German locale (as a Qt host sets it from the environment) still gets points.
TEST(DispChartLabel, NumbersUseTheCLocaleWhateverTheProcessLocaleIs)
{
    if (!testsupport::HaveTool("localedef"))
        GTEST_SKIP() << "no localedef";
    const std::string dir = testsupport::TempPath("locales");
    testsupport::RunCommand("mkdir -p " + testsupport::ShellQuote(dir) + " && localedef -i de_DE -f UTF-8 " +
                            testsupport::ShellQuote(dir + "/de_DE.UTF-8") + " >/dev/null 2>&1");
    const char* oldPath = std::getenv("LOCPATH");
    const std::string keepPath = oldPath ? oldPath : "";
    setenv("LOCPATH", dir.c_str(), 1);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        oldPath ? setenv("LOCPATH", keepPath.c_str(), 1) : unsetenv("LOCPATH");
        GTEST_SKIP() << "German locale could not be built";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 21.5);
    EXPECT_STREQ(probe, "21,5") << "the locale is in effect";
    EXPECT_EQ(Label("%4.1f", 21.5), "21.5");
    EXPECT_EQ(Label("%5.1f", 12345.6), "###.#");
    std::setlocale(LC_ALL, before.c_str());
    oldPath ? setenv("LOCPATH", keepPath.c_str(), 1) : unsetenv("LOCPATH");
}

TEST(DispChartLabel, TimeLabelsByRangeDateFormatAndClock)
{
    // year 26, week 7, month 2 (upper bits not read), hour, day 14 (bit 0 not read), minute 5
    const auto stamp = [](uint8_t hour) {
        return std::vector<uint8_t>{26, 7, uint8_t(0xF0 | 2), hour, uint8_t(14 << 1 | 1), 5, 0xFF, 0xFF};
    };
    struct Case {
        int16_t range;
        int16_t dateFormat;
        uint16_t clock24h;
        uint8_t hour;
        const char* label;
    } cases[] = {
        {0, 0, 1, 13, "13:05"},       {0, 0, 0, 0, "12:05 am"},     {0, 0, 0, 11, "11:05 am"},
        {0, 0, 0, 12, "12:05 pm"},    {0, 0, 0, 13, "01:05 pm"},    {1, 0, 1, 9, "14.02 09:05"},
        {1, 2, 0, 23, "02.14 11:05 pm"}, {2, 1, 1, 0, "14.02.26"},  {3, 3, 1, 0, "02.14.26"},
        {2, 4, 1, 0, ""},             {1, -1, 1, 0, ""},            {4, 9, 1, 0, "02/26"},
        {5, 0, 1, 0, "KW 07/26"},     {6, 0, 1, 0, "---"},          {-1, 0, 1, 0, "---"},
    };
    for (const Case& c : cases) {
        DispChartSettings s;
        s.dateFormat = c.dateFormat;
        s.clock24h = c.clock24h;
        s.weekWord = "KW";
        char out[kDispLabelMax];
        DispChartTimeLabel(stamp(c.hour).data(), c.range, s, out, sizeof out);
        EXPECT_STREQ(out, c.label) << "range " << c.range << " format " << c.dateFormat << " hour " << int(c.hour);
    }
}

// Value block bytes: Count, a reserved word, then records of 38 bytes.
std::vector<uint8_t> Block(uint16_t count, size_t records)
{
    std::vector<uint8_t> b(4 + records * CENDRA_WIRE_SIZE_DATALOGGERRECORD, 0);
    b[0] = uint8_t(count);
    b[1] = uint8_t(count >> 8);
    for (size_t i = 0; i < records; ++i) {
        uint8_t* r = b.data() + 4 + i * CENDRA_WIRE_SIZE_DATALOGGERRECORD;
        const float v = float(i) + 0.5f;
        std::memcpy(r + 12 + 8, &v, 4);   // entry 1's value (little-endian host)
        r[12] = uint8_t(i);               // entry 1's year
        r[36] = 1;
    }
    return b;
}

TEST(DispChartValues, CountIsBoundedByTheBlockAndShortBlocksAreRefused)
{
    SDyraDataloggerRecord records[8];
    SDyraDataloggerValues values{};
    std::vector<uint8_t> b = Block(1000, 3);
    ASSERT_TRUE(DispChartDecodeValues(b.data(), b.size(), records, 8, &values));
    EXPECT_EQ(values.Count, 3) << "no more records than the block holds";
    EXPECT_FLOAT_EQ(values.Records[2].Entries[1].Value, 2.5f);
    EXPECT_EQ(values.Records[2].Entries[1].Stamp[0], 2);
    EXPECT_EQ(values.Records[2].Valid, 1);
    // A block cut inside its last record holds one record less.
    ASSERT_TRUE(DispChartDecodeValues(b.data(), b.size() - 1, records, 8, &values));
    EXPECT_EQ(values.Count, 2);
    // Bounded by the caller's room too.
    b = Block(6, 6);
    ASSERT_TRUE(DispChartDecodeValues(b.data(), b.size(), records, 4, &values));
    EXPECT_EQ(values.Count, 4);
    // Shorter than the header: refused, and no records.
    for (size_t size : {0u, 1u, 3u}) {
        EXPECT_FALSE(DispChartDecodeValues(b.data(), size, records, 8, &values)) << size;
        EXPECT_EQ(values.Count, 0);
    }
    EXPECT_FALSE(DispChartDecodeValues(nullptr, 100, records, 8, &values));
}

// ---- Drawing --------------------------------------------------------------------------------

SDyraDisplayColor Scheme()
{
    SDyraDisplayColor s{};
    for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
        s.Colors[i] = SDyraColor{uint8_t(i % 16), uint8_t((i * 5) % 16), uint8_t((i * 11) % 16), 0};
    s.Colors[1] = SDyraColor{2, 2, 2, 0};
    s.Colors[9] = SDyraColor{0, 0, 15, 2};   // transparent
    s.Colors[10] = SDyraColor{15, 15, 15, 0};
    s.Colors[25] = SDyraColor{1, 3, 6, 0};
    s.Colors[26] = SDyraColor{12, 12, 12, 0};
    s.Colors[27] = SDyraColor{15, 4, 0, 0};
    s.Colors[28] = SDyraColor{0, 15, 4, 0};
    s.Colors[29] = SDyraColor{5, 5, 8, 0};
    return s;
}

SDyraDataloggerRecord Rec(float value, uint8_t hour, uint16_t valid = 1)
{
    SDyraDataloggerRecord r{};
    for (auto& e : r.Entries) {
        e.Value = value;
        e.Stamp[3] = hour;
        e.Stamp[5] = 30;
    }
    r.Valid = valid;
    return r;
}

class DispChartDraw : public DrawRig {
protected:
    void SetUp() override
    {
        DrawRig::SetUp();
        font = GdiResLoad(GdiBuiltinFont(2), 0);
        ASSERT_NE(font, 0);
        settings.font = font;
        settings.weekWord = "KW";
        element.Used = 1;
        element.Width = kW;
        element.Height = kH;
        element.FuncKind = 4;
        element.Diagram = &diagram;
        diagram.YText = "";
        diagram.YLabelFormat = "%4.1f";
    }
    void TearDown() override
    {
        GdiResRelease(font);
        DrawRig::TearDown();
    }
    CENDRA_RESULT Draw()
    {
        GdiCtx ctx{};
        EXPECT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, root));
        GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);   // as the content area draws
        DispPaint paint;
        paint.ctx = &ctx;
        paint.colors = scheme.Colors;
        const CENDRA_RESULT r = DispDrawDatalogger(paint, element, settings);
        GdiCtxCloseWindow(&ctx);
        return r;
    }
    int32_t Colour(int n) const { return drawrig::Shown(DispColor(scheme.Colors[n])); }

    GDI_HANDLE font = 0;
    DispChartSettings settings;
    SDyraDisplayColor scheme = Scheme();
    SDyraAnzeigeelement element{};
    SDyraDiagram diagram{};
};

// Without texts, labels and legend: top margin 5, bottom margin 14, left margin 20, so the
// plot is x0 = 10, y0 = 5, pw = W - 20, ph = H - 14.
TEST_F(DispChartDraw, PlotAxesAndCurveAtTheirComputedCoordinates)
{
    const SDyraDataloggerRecord records[] = {Rec(10, 1), Rec(0, 0)};   // newest first
    const SDyraDataloggerValues values{2, 0, records};
    const SDyraDataloggerCurve curve{"a", &values, 0, 0.0f, 1.0f};
    diagram.Curve1 = &curve;
    diagram.Min = 0;
    diagram.Max = 10;
    ASSERT_EQ(Draw(), RET_OK);
    const int x0 = 10, y0 = 5, pw = kW - 20, ph = kH - 14;
    EXPECT_EQ(Display(x0 + 50, y0 + 50), Colour(25)) << "plot";
    EXPECT_EQ(Display(x0 - 2, y0 + 50), Colour(26)) << "value axis, outer line";
    EXPECT_EQ(Display(x0 - 1, y0 + 50), Colour(26)) << "value axis, inner line";
    EXPECT_EQ(Display(x0 + pw, y0 + 50), Colour(26)) << "right border";
    EXPECT_EQ(Display(x0 + 50, y0 + ph + 1), Colour(26)) << "time axis";
    EXPECT_EQ(Display(x0 + 50, y0 + ph + 2), Colour(26)) << "time axis";
    EXPECT_EQ(Display(x0 + 50, y0 + ph + 3), 0) << "below the axis";
    EXPECT_EQ(Display(x0 + pw + 1, y0 + 50), 0) << "right of the chart";
    // The oldest record (0) at (x0, y0 + ph), the newest (10 = max) at (x0 + trunc(pw / 60), y0).
    EXPECT_EQ(Display(x0, y0 + ph), Colour(27));
    EXPECT_EQ(Display(x0 + pw / 60, y0), Colour(27));
}

TEST_F(DispChartDraw, AChartThatDoesNotFitIsCrossedOut)
{
    element.Width = 100;
    element.Height = 13;   // below the bottom margin of 14
    EXPECT_EQ(Draw(), ERR_OUT_OF_RANGE);
    EXPECT_EQ(Display(4, 4), Colour(26));
    EXPECT_EQ(Display(94, 4), Colour(26));
    EXPECT_EQ(Display(4, 7), Colour(26));
    EXPECT_EQ(Display(94, 7), Colour(26));
    EXPECT_EQ(Display(50, 12), 0) << "no plot";
}

TEST_F(DispChartDraw, AnEmptyAreaIsRefusedWithoutDrawing)
{
    for (auto [width, offset, height] : {std::tuple{0, 0, 50}, {40, 40, 50}, {40, 60, 50}, {40, 0, 0}}) {
        element.Width = uint16_t(width);
        element.FuncOffset = uint16_t(offset);
        element.Height = uint16_t(height);
        EXPECT_EQ(Draw(), ERR_OUT_OF_RANGE) << width << " " << offset << " " << height;
    }
    for (int x = 0; x < kW; x += 7)
        for (int y = 0; y < kH; y += 7)
            ASSERT_EQ(Display(x, y), 0) << x << ", " << y;
}

TEST_F(DispChartDraw, RefusalsOfTheRecords)
{
    diagram.YText = nullptr;
    EXPECT_EQ(Draw(), ERR_INVALID_ARG) << "null YText";
    diagram.YText = "";
    const SDyraDataloggerRecord records[] = {Rec(1, 1), Rec(2, 0)};
    const SDyraDataloggerValues values{2, 0, records};
    const SDyraDataloggerCurve curve{"a", &values, 3, 0.0f, 1.0f};
    diagram.Curve2 = &curve;
    EXPECT_EQ(Draw(), ERR_INVALID_ARG) << "selector 3";
    // A value range that gives no finite scale is refused, never divided by.
    const SDyraDataloggerCurve good{"a", &values, 0, 0.0f, 1.0f};
    diagram.Curve2 = &good;
    diagram.Min = -INFINITY;
    diagram.Max = INFINITY;
    EXPECT_EQ(Draw(), ERR_INVALID_ARG) << "scale 0";
}

// Title, axis texts, labels, legend, grid and two curves, one leaving the fixed range.
class DispFullChart : public DispChartDraw {
protected:
    void SetUp() override
    {
        DispChartDraw::SetUp();
        for (int i = 0; i < 40; ++i) {
            r1.push_back(Rec(float(20 + 8 * ((i * 7) % 5) - i / 4), uint8_t(i % 24)));
            r2.push_back(Rec(float(5 + i), uint8_t(i % 24), i % 9 == 4 ? 0 : 1));
        }
        v1 = SDyraDataloggerValues{uint16_t(r1.size()), 0, r1.data()};
        v2 = SDyraDataloggerValues{uint16_t(r2.size()), 0, r2.data()};
        diagram = SDyraDiagram{};
        diagram.ShowLegend = 1;
        diagram.ShowTitle = 1;
        diagram.Title = "Temperatur";
        diagram.ShowYText = 1;
        diagram.YText = "C";
        diagram.ShowXText = 0;
        diagram.XText = "Zeit";
        diagram.AutoScale = 0;
        diagram.Min = 0;
        diagram.Max = 40;
        diagram.ShowTimeLabels = 1;
        diagram.ShowYLabels = 1;
        diagram.YLabelFormat = "%4.1f";
        diagram.XDivisions = 6;
        diagram.YDivisions = 4;
        diagram.YGrid = 1;
        diagram.XGrid = 2;
        diagram.TimeRange = 0;
        diagram.Curve1 = &c1;
        diagram.Curve2 = &c2;
        settings.clock24h = 0;
    }
    uint16_t Width(const char* text) const
    {
        uint16_t w = 0, h = 0;
        GdiFontMeasureText(font, text, &w, &h);
        return w;
    }
    // Pixels of the text colour in the rectangle.
    int TextPixels(int x, int y, int w, int h) const
    {
        int n = 0;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                n += Display(xx, yy) == Colour(10) ? 1 : 0;
        return n;
    }

    std::vector<SDyraDataloggerRecord> r1, r2;
    SDyraDataloggerValues v1{}, v2{};
    SDyraDataloggerCurve c1{"Innen", &v1, 0, 0.0f, 1.0f}, c2{"Aussen", &v2, 1, 1.0f, 0.5f};
};

TEST_F(DispFullChart, MatchesTheReviewedPicture)
{
    ASSERT_EQ(Draw(), RET_OK);
    ExpectGolden("chart_full");
}

// A label that does not fit beside the others is left out; none is drawn over another one, an
// axis, a tick or a legend mark.
TEST_F(DispFullChart, LabelsNeitherTouchNorOverlap)
{
    uint16_t unused = 0, fhU = 0;
    GdiFontMeasureText(font, "qpY\xD6\xC4", &unused, &fhU);
    const int fh = fhU;
    const int wl = std::max(Width("40.0"), Width(" 0.0"));
    const int x0 = 10 + wl, y0 = fh + 10, pw = kW - wl - 20, ph = kH - (3 * fh + 21);
    ASSERT_EQ(Draw(), RET_OK);
    // The value labels end clear of the ticks (from x0 - 5) and the axis (x0 - 2).
    EXPECT_GT(TextPixels(0, y0, x0 - 5, fh), 0) << "the upper value label";
    EXPECT_EQ(TextPixels(x0 - 5, y0, 5, fh), 0) << "the upper value label reaches the axis";
    EXPECT_EQ(TextPixels(x0 - 5, y0 + ph - fh, 5, fh), 0) << "the lower value label reaches the axis";
    // "03:30 pm" and "12:30 am" do not both fit the plot's width: the newest label stays alone.
    const int ty = y0 + ph + 5;
    const int wNew = Width("12:30 am");
    ASSERT_GT(Width("03:30 pm") + wNew, pw);
    EXPECT_GT(TextPixels(x0 + pw - wNew, ty, wNew, fh), 0) << "the newest time label";
    EXPECT_EQ(TextPixels(x0, ty, pw - wNew - 1, fh), 0) << "the oldest time label over the newest";
    // The curve-2 mark leaves curve 1's name whole.
    const int ly = y0 + ph + fh + 5, nameX = 12 + fh, nameW = Width("Innen");
    const int withBoth = TextPixels(nameX, ly + 1, nameW, fh);
    diagram.Curve2 = nullptr;
    Fill(root, drawrig::Rgb(0, 0, 0));
    ASSERT_EQ(Draw(), RET_OK);
    EXPECT_EQ(withBoth, TextPixels(nameX, ly + 1, nameW, fh)) << "the curve-2 mark covers the name";

    // On the 24-hour clock both time labels fit, with a gap between them.
    diagram.Curve2 = &c2;
    settings.clock24h = 1;
    Fill(root, drawrig::Rgb(0, 0, 0));
    ASSERT_EQ(Draw(), RET_OK);
    const int wOld = Width("03:30"), wNewer = Width("12:30");
    ASSERT_LT(wOld + wNewer + 6, pw);
    EXPECT_GT(TextPixels(x0, ty, wOld, fh), 0) << "the oldest time label";
    EXPECT_GT(TextPixels(x0 + pw - wNewer, ty, wNewer, fh), 0) << "the newest time label";
    EXPECT_EQ(TextPixels(x0 + wOld, ty, pw - wOld - wNewer, fh), 0);

    // A plot lower than two labels keeps the upper value label only.
    element.Height = uint16_t(3 * fh + 21 + fh + fh / 2);
    Fill(root, drawrig::Rgb(0, 0, 0));
    ASSERT_EQ(Draw(), RET_OK);
    const int lowPh = element.Height - (3 * fh + 21);
    EXPECT_GT(TextPixels(0, y0, x0 - 5, fh), 0);
    EXPECT_EQ(TextPixels(0, y0 + fh, x0 - 5, lowPh - fh + 1), 0) << "the lower value label over the upper";
}

// What each value of ShowYLabels and ShowTimeLabels means: 0 no labels; 1 labels in a margin of
// their own, left of the value axis (which moves right by the wider label) and below the plot
// (which gets lower by a label); any other value labels inside the plot with no room reserved,
// the value labels along its left edge clear of the ticks, the time labels along its bottom edge,
// and the lower value label above them when both are there.
TEST_F(DispFullChart, LabelsByTheirSwitches)
{
    uint16_t unused = 0, fhU = 0;
    GdiFontMeasureText(font, "qpY\xD6\xC4", &unused, &fhU);
    const int fh = fhU;
    const int wl = std::max(Width("40.0"), Width(" 0.0")), wNew = Width("12:30");
    diagram.ShowLegend = 0;
    settings.clock24h = 1;
    // Curves would cross the labels inside the plot; their records still give the time labels.
    v1.Count = 2;
    diagram.Curve2 = nullptr;
    c1.Factor = 0;
    enum Where { kNone, kMargin, kPlot };
    struct Case {
        uint16_t yLabels, timeLabels;
        Where value, time;
    } cases[] = {
        {0, 0, kNone, kNone},       {1, 0, kMargin, kNone},    {2, 0, kPlot, kNone},     {3, 0, kPlot, kNone},
        {0x8000, 0, kPlot, kNone},  {0xFFFF, 0, kPlot, kNone}, {0, 1, kNone, kMargin},   {0, 2, kNone, kPlot},
        {0, 0xFFFF, kNone, kPlot},  {1, 2, kMargin, kPlot},    {2, 1, kPlot, kMargin},   {2, 2, kPlot, kPlot},
        {0xFFFF, 7, kPlot, kPlot},
    };
    for (const Case& c : cases) {
        diagram.ShowYLabels = c.yLabels;
        diagram.ShowTimeLabels = c.timeLabels;
        Fill(root, drawrig::Rgb(0, 0, 0));
        ASSERT_EQ(Draw(), RET_OK);
        const std::string name = "ShowYLabels " + std::to_string(c.yLabels) + ", ShowTimeLabels " +
                                 std::to_string(c.timeLabels);
        const int x0 = 10 + (c.value == kMargin ? wl : 0), y0 = fh + 10, pw = kW - 20 - (x0 - 10);
        const int ph = kH - (fh + 19) - (c.time == kMargin ? fh : 0);
        EXPECT_EQ(Colour(26), Display(x0 - 1, y0 + ph / 2)) << name << ": the value axis";
        EXPECT_EQ(Colour(26), Display(x0 + pw / 2, y0 + ph + 1)) << name << ": the time axis";
        // Value labels: the upper one at the plot's top, the lower one at its bottom, or above
        // the time labels inside the plot.
        const int margin = TextPixels(0, y0, x0 - 5, ph + 1);
        const int lowerY = y0 + ph - fh - (c.time == kPlot ? fh : 0);
        const int upper = TextPixels(x0 + 6, y0, Width("40.0"), fh), lower = TextPixels(x0 + 6, lowerY, Width(" 0.0"), fh);
        EXPECT_EQ(c.value == kMargin, margin > 0) << name;
        EXPECT_EQ(c.value == kPlot, upper > 0) << name;
        EXPECT_EQ(c.value == kPlot, lower > 0) << name;
        // Time labels: the newest at the right, below the plot or inside it along its bottom.
        const int below = TextPixels(x0, y0 + ph + 3, pw, kH - (y0 + ph + 3));
        const int inside = TextPixels(x0 + pw - wNew, y0 + ph - fh, wNew, fh);
        EXPECT_EQ(c.time == kMargin, below > 0) << name;
        EXPECT_EQ(c.time == kPlot, inside > 0) << name;
    }

    // A plot lower than two labels keeps its time labels and leaves the value labels out.
    diagram.ShowYLabels = 2;
    diagram.ShowTimeLabels = 2;
    const int ph = fh + fh / 2, y0 = fh + 10, timeY = y0 + ph - fh;
    element.Height = uint16_t(fh + 19 + ph);
    Fill(root, drawrig::Rgb(0, 0, 0));
    ASSERT_EQ(Draw(), RET_OK);
    EXPECT_GT(TextPixels(kW - 10 - wNew, timeY, wNew, fh), 0) << "the newest time label";
    EXPECT_EQ(TextPixels(10, y0, kW - 20, timeY - y0), 0) << "a value label over the time labels";
}

// The whole display, read once: red + green * 256 + blue * 65536 for each pixel.
std::vector<int32_t> Screen()
{
    GdiGEFlush();
    SimRebuildDisplay(0);
    Painted().clear();
    SimDrawBitmap(nullptr, 0, 0);
    std::vector<int32_t> out(Painted().size() / 3);
    for (size_t p = 0; p < out.size(); ++p)
        out[p] = Painted()[3 * p] + Painted()[3 * p + 1] * 256 + Painted()[3 * p + 2] * 65536;
    return out;
}

// Whatever its switches say, a chart draws only inside its element: every value of ShowYLabels
// and ShowTimeLabels, with and without texts and legend, with and without a function offset, in
// a roomy element and in low and narrow ones, leaves every pixel around the element as it was.
TEST_F(DispFullChart, NothingIsDrawnOutsideTheElement)
{
    const int left = 30, top = 20;
    diagram.AutoScale = 1;
    struct Size {
        uint16_t width, height;
    } sizes[] = {{100, 90}, {100, 50}, {100, 36}, {100, 20}, {100, 14}, {44, 90}};
    for (const Size& size : sizes)
        for (const uint16_t yLabels : {0, 1, 2, 3, 0xFFFF})
            for (const uint16_t timeLabels : {0, 1, 2, 0xFFFF})
                for (const bool texts : {false, true})
                    for (const uint16_t offset : {0, 12}) {
                        element.Left = left;
                        element.Top = top;
                        element.Width = size.width;
                        element.Height = size.height;
                        element.FuncOffset = offset;
                        diagram.ShowYLabels = yLabels;
                        diagram.ShowTimeLabels = timeLabels;
                        diagram.ShowTitle = diagram.ShowYText = diagram.ShowXText = diagram.ShowLegend = texts;
                        Fill(root, drawrig::Rgb(0, 0, 0));
                        const CENDRA_RESULT r = Draw();
                        const std::vector<int32_t> screen = Screen();
                        int outside = 0, inside = 0;
                        for (int y = 0; y < kH; ++y)
                            for (int x = 0; x < kW; ++x) {
                                const bool in =
                                    x >= left && x < left + size.width && y >= top && y < top + size.height;
                                (in ? inside : outside) += screen[size_t(y) * kW + size_t(x)] != 0;
                            }
                        const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height) +
                                                 ", ShowYLabels " + std::to_string(yLabels) + ", ShowTimeLabels " +
                                                 std::to_string(timeLabels) + (texts ? ", texts and legend" : "") +
                                                 ", FuncOffset " + std::to_string(offset);
                        // Crossed out when it does not fit; a plot without height has no scale.
                        EXPECT_TRUE(r == RET_OK || r == ERR_OUT_OF_RANGE || r == ERR_INVALID_ARG) << name << ": " << r;
                        EXPECT_EQ(0, outside) << name;
                        EXPECT_GT(inside, 0) << name;
                    }
}

} // namespace
