// The data-logger chart: value range, margins, plot, divisions, texts, legend, labels, curves.
#include "ui/DispChart.h"

#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gdi/GdiFont.h"

namespace {

// Number formatting in the C locale whatever the process locale is (a host may have set a locale
// with a decimal comma); uselocale only changes the calling thread.
class CLocaleScope {
public:
    // The C locale is made once and kept for the life of the process. If newlocale fails, old_
    // stays empty, the destructor restores nothing, and printing uses the thread's current locale.
    CLocaleScope()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (c)
            old_ = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (old_)
            uselocale(old_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t old_ = locale_t(0);
};

void CopyText(const char* text, char* out, size_t size)
{
    // A zero size writes nothing. Otherwise the text is cut to size - 1 characters and terminated,
    // and a null text becomes an empty string.
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", text ? text : "");
}

// Prints one value with a format that DispChartLabelFormatUsable accepted.
void PrintValue(const char* format, double value, char* out, size_t size)
{
    CLocaleScope c;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    // A negative return leaves an empty string. A truncated result keeps the terminated prefix
    // that snprintf wrote.
    if (std::snprintf(out, size, format, value) < 0 && size)
        out[0] = 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// Truncation towards zero into the range the drawing coordinates can take.
int32_t Trunc(double v)
{
    // NaN is the only value unequal to itself, and it maps to 0. Infinities and other large values
    // clamp to plus or minus 30000 before the cast, so the int32_t conversion cannot overflow.
    if (!(v == v))
        return 0;
    if (v > 30000.0)
        return 30000;
    if (v < -30000.0)
        return -30000;
    return int32_t(v);
}

// Clamps to the same plus or minus 30000 and narrows to int16_t for the drawing calls; 40000
// becomes 30000.
int16_t C16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -30000, 30000)); }

bool GridAt(int16_t grid, uint32_t k, uint32_t n)
{
    // Grid style 1 draws at every division, 2 at even ones, 3 only at the middle one where k == n
    // / 2, and any other value at none. With n = 4, styles 2 and 3 both draw only at k = 2; with n
    // = 5, style 3 draws at k = 2.
    return grid == 1 || (grid == 2 && k % 2 == 0) || (grid == 3 && k == n / 2);
}

uint16_t PointsOf(int16_t timeRange)
{
    static const uint16_t points[] = {60, 24, 7, 30, 12, 52};
    // Time ranges 0 to 5 give 60, 24, 7, 30, 12 and 52 points across the plot; any other value
    // gives 10.
    return timeRange >= 0 && timeRange <= 5 ? points[timeRange] : 10;
}

// Entry index and value of a record for a curve; the range scan takes entry 1's value and entry
// 0's time stamp for a selector outside 0..2.
struct Sample {
    double value;
    const uint8_t* stamp;
};
Sample SampleOf(const SDyraDataloggerCurve& c, const SDyraDataloggerRecord& r)
{
    // Selectors 0, 1 and 2 pick entries 1, 2 and 0. The value is Value * Factor + Offset, computed
    // in float and then widened, so a selector of 5 yields entry 1's scaled value with entry 0's
    // stamp.
    const int entry = c.Selector == 0 ? 1 : c.Selector == 1 ? 2 : c.Selector == 2 ? 0 : -1;
    const SDyraDataloggerEntry& e = r.Entries[entry < 0 ? 1 : entry];
    const float v = e.Value * c.Factor + c.Offset;
    return {double(v), r.Entries[entry < 0 ? 0 : entry].Stamp};
}

uint16_t RecordsOf(const SDyraDataloggerCurve* c)
{
    // A null curve, value block or record array counts as zero records, so callers index Records
    // only below this count.
    return c && c->Values && c->Values->Records ? c->Values->Count : 0;
}

uint16_t TextWidth(GDI_HANDLE font, const char* text)
{
    // A null text measures as width 0 without calling the font.
    uint16_t w = 0, h = 0;
    if (text)
        GdiFontMeasureText(font, text, &w, &h);
    return w;
}

} // namespace

// Accepts exactly one f, e or g conversion, with optional flags from "-+ #0" and at most two width
// digits and two precision digits; no length modifier or star is allowed, and %% counts as literal
// text. "%6.2f V" passes, while "%d", "%5.1f/%5.1f" and "%123f" fail. This limits the format to
// consuming the single double that PrintValue passes.
bool DispChartLabelFormatUsable(const char* format)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p;) {
        // The length check runs only when the scan reaches the next character, so a format is
        // refused once the scan position passes kDispLabelMax.
        if (p - format > int(kDispLabelMax))
            return false;
        if (*p != '%') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2)
                return false;
        if (*p == '.') {
            ++p;
            for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
                if (++digits > 2)
                    return false;
        }
        if (*p != 'f' && *p != 'e' && *p != 'g')
            return false;
        ++p;
        ++conversions;
    }
    return conversions == 1;
}

void DispChartValueLabel(const char* format, double value, char* out, size_t size)
{
    if (size == 0)
        return;
    if (!DispChartLabelFormatUsable(format)) {
        CopyText(format, out, size);
        return;
    }
    char zero[kDispLabelMax];
    PrintValue(format, value, out, size);
    PrintValue(format, 0.0, zero, sizeof zero);
    if (std::strlen(out) > std::strlen(zero)) {
        for (char* p = zero; *p; ++p)
            if (*p != '.')
                *p = '#';
        CopyText(zero, out, size);
    }
}

void DispChartTimeLabel(const uint8_t stamp[8], int16_t timeRange, const DispChartSettings& s, char* out,
                        size_t size)
{
    if (size == 0)
        return;
    out[0] = 0;
    // Stamp bytes 0 to 5 hold the year, week, month in the low four bits, hour, day in the upper
    // seven bits, and minute. Bytes 6 and 7 are not read, and each number prints as at least two
    // digits.
    const int year = stamp[0], week = stamp[1], month = stamp[2] & 15, hour = stamp[3], day = stamp[4] >> 1,
              minute = stamp[5];
    char time[24];
    if (s.clock24h) {
        std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    } else {
        // Hour 0 shows as 12 am, 12 as 12 pm and 13 as 01 pm.
        const int h12 = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
        std::snprintf(time, sizeof time, "%02d:%02d %s", h12, minute, hour < 12 ? "am" : "pm");
    }
    const bool dayFirst = s.dateFormat == 0 || s.dateFormat == 1;
    const bool knownDate = s.dateFormat >= 0 && s.dateFormat <= 3;
    // Range 0 shows the time only, 1 day and month with the time, 2 and 3 the date with the year,
    // 4 month/year, and 5 the week word with week/year; anything else gives "---". Date formats 0
    // and 1 put the day first and 2 and 3 the month; any other format leaves ranges 1 to 3 empty.
    switch (timeRange) {
    case 0:
        CopyText(time, out, size);
        break;
    case 1:
        if (knownDate)
            std::snprintf(out, size, "%02d.%02d %s", dayFirst ? day : month, dayFirst ? month : day, time);
        break;
    case 2:
    case 3:
        if (knownDate)
            std::snprintf(out, size, "%02d.%02d.%02d", dayFirst ? day : month, dayFirst ? month : day, year);
        break;
    case 4:
        std::snprintf(out, size, "%02d/%02d", month, year);
        break;
    case 5:
        std::snprintf(out, size, "%s %02d/%02d", s.weekWord ? s.weekWord : "", week, year);
        break;
    default:
        CopyText("---", out, size);
        break;
    }
}

// The block holds a little-endian record count, a little-endian reserved word, then records of
// CENDRA_WIRE_SIZE_DATALOGGERRECORD bytes. Each record has three 12-byte entries (an 8-byte stamp,
// then four little-endian float bytes) and a little-endian Valid word at offset 36. values is
// reset to an empty list over records before any check, so a false answer still leaves it usable.
bool DispChartDecodeValues(const uint8_t* block, size_t size, SDyraDataloggerRecord* records, uint16_t capacity,
                           SDyraDataloggerValues* values)
{
    if (!values)
        return false;
    *values = SDyraDataloggerValues{0, 0, records};
    if (!block || size < 4)
        return false;
    const size_t held = (size - 4) / CENDRA_WIRE_SIZE_DATALOGGERRECORD;
    // The count is the smallest of the stated count, the whole records the block holds, and
    // capacity. A block claiming 5 records with room for 2, and capacity 10, decodes 2.
    const uint16_t count = uint16_t(std::min<size_t>({size_t(block[0] | block[1] << 8), held, size_t(capacity)}));
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* r = block + 4 + size_t(i) * CENDRA_WIRE_SIZE_DATALOGGERRECORD;
        SDyraDataloggerRecord& out = records[i];
        for (int e = 0; e < 3; ++e) {
            std::memcpy(out.Entries[e].Stamp, r + 12 * e, 8);
            uint32_t bits = uint32_t(r[12 * e + 8]) | uint32_t(r[12 * e + 9]) << 8 | uint32_t(r[12 * e + 10]) << 16 |
                            uint32_t(r[12 * e + 11]) << 24;
            // The bits are copied into the float rather than converted, so the value keeps the
            // exact bit pattern it had on the wire.
            std::memcpy(&out.Entries[e].Value, &bits, 4);
        }
        out.Valid = uint16_t(r[36] | r[37] << 8);
    }
    values->Count = count;
    values->Reserved = uint16_t(block[2] | block[3] << 8);
    return true;
}

CENDRA_RESULT DispDrawDatalogger(const DispPaint& paint, const SDyraAnzeigeelement& e, const DispChartSettings& s)
{
    const SDyraDiagram* dg = e.Diagram;
    if (!dg || !paint.ctx || !paint.colors)
        return ERR_INVALID_ARG;
    GdiCtx* ctx = paint.ctx;
    const SDyraDataloggerCurve* curves[2] = {dg->Curve1, dg->Curve2};

    // 1. Value range and the newest and oldest time stamps.
    double mn = 0, mx = 0;
    const uint8_t* newest = nullptr;
    const uint8_t* oldest = nullptr;
    // Only records whose Valid is 1 count here. Each curve's first valid record gives newest and
    // its last gives oldest, so a second curve with valid records replaces the first curve's
    // stamps. The range starts at curve 0's first value, or at curve 1's when there is no curve 0.
    // If curve 0 exists but has no valid record, the range stays seeded at 0 and includes it.
    for (int c = 0; c < 2; ++c) {
        const uint16_t count = RecordsOf(curves[c]);
        bool first = true;
        for (uint16_t i = 0; i < count; ++i) {
            const SDyraDataloggerRecord& r = curves[c]->Values->Records[i];
            if (r.Valid != 1)
                continue;
            const Sample v = SampleOf(*curves[c], r);
            if (first) {
                first = false;
                newest = v.stamp;
                if (c == 0 || !curves[0])
                    mn = mx = v.value;
            }
            mn = std::min(mn, v.value);
            mx = std::max(mx, v.value);
            oldest = v.stamp;
        }
    }
    // Widens the found range by 2 percent of its span on each side, so 10 to 60 becomes 9 to 61.
    // AutoScale 0 discards this and uses Min and Max as given.
    const double spread = (mx - mn) * 0.02;
    mn -= spread;
    mx += spread;
    if (dg->AutoScale == 0) {
        mn = dg->Min;
        mx = dg->Max;
    }

    // 2. Font height and the width of the value-axis text.
    if (!dg->YText)
        return ERR_INVALID_ARG;
    uint16_t unused = 0, fhU = 0;
    // fh is the height of a sample string, measured once and used for every text row and margin;
    // its width is discarded.
    GdiFontMeasureText(s.font, "qpY\xD6\xC4", &unused, &fhU);
    const int32_t fh = fhU;
    // The null YText check above applies to every chart, whether or not ShowYText is set.
    const int32_t yTextWidth = TextWidth(s.font, dg->YText);

    // 3. Margins.
    const bool headed = dg->ShowYText == 1 || dg->ShowTitle == 1;
    // A heading row adds fh to both margins, and time labels, the X text and the legend each add a
    // row below the plot. With fh = 10 and everything shown, the top margin is 20 and the bottom
    // margin is 29 + 10 + 10 + 12 = 61.
    int32_t topMargin = headed ? fh + 10 : 5;
    int32_t bottomMargin = headed ? fh + 19 : 14;
    int32_t timeOffset = 0, xTextOffset = 5;
    if (dg->ShowTimeLabels == 1) {
        bottomMargin += fh;
        timeOffset = 5;
        xTextOffset = fh + 5;
    }
    int32_t legendOffset = xTextOffset;
    if (dg->ShowXText == 1) {
        legendOffset += fh;
        bottomMargin += fh;
    }
    if (dg->ShowLegend == 1)
        bottomMargin += fh + 2;
    char minLabel[kDispLabelMax], maxLabel[kDispLabelMax];
    DispChartValueLabel(dg->YLabelFormat, mn, minLabel, sizeof minLabel);
    DispChartValueLabel(dg->YLabelFormat, mx, maxLabel, sizeof maxLabel);
    const int32_t minLabelWidth = TextWidth(s.font, minLabel), maxLabelWidth = TextWidth(s.font, maxLabel);
    // Only ShowYLabels 1 reserves label width on the left. Both labels are measured in any case,
    // from the range in use, which may be fixed.
    const int32_t wl = dg->ShowYLabels == 1 ? std::max(minLabelWidth, maxLabelWidth) : 0;
    const int32_t leftMargin = wl + 20;

    // 4. The chart area, and whether the chart fits it.
    const int32_t left = int32_t(e.Left) + e.FuncOffset, top = e.Top;
    // FuncOffset moves the chart right and narrows it by the same amount.
    const int32_t width = int32_t(e.Width) - e.FuncOffset, height = e.Height;
    if (width <= 0 || height <= 0)
        return ERR_OUT_OF_RANGE;
    // A chart too small for its margins is crossed out with two diagonal axis lines, inset 4
    // pixels from the left and top and 6 from the right and bottom, and answers ERR_OUT_OF_RANGE.
    if (height < bottomMargin || width < leftMargin) {
        paint.Line(DISP_COL_CHART_AXES, C16(left + 4), C16(top + 4), C16(left + width - 6), C16(top + height - 6));
        paint.Line(DISP_COL_CHART_AXES, C16(left + 4), C16(top + height - 6), C16(left + width - 6), C16(top + 4));
        return ERR_OUT_OF_RANGE;
    }

    // 5. Plot area and axes.
    const int32_t x0 = left + 10 + wl, y0 = top + topMargin, pw = width - wl - 20, ph = height - bottomMargin;
    paint.Fill(DISP_COL_CHART_PLOT, C16(x0), C16(y0), C16(pw), C16(ph + 1));
    const auto axis = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        paint.Line(DISP_COL_CHART_AXES, C16(x1), C16(y1), C16(x2), C16(y2));
    };
    // The left axis is two pixels wide just left of the plot and the bottom axis two pixels high
    // just below it; single lines close the right and top edges.
    axis(x0 - 2, y0, x0 - 2, y0 + ph);
    axis(x0 - 1, y0, x0 - 1, y0 + ph);
    axis(x0 + pw, y0, x0 + pw, y0 + ph);
    axis(x0 - 2, y0 + ph + 1, x0 + pw, y0 + ph + 1);
    axis(x0 - 2, y0 + ph + 2, x0 + pw, y0 + ph + 2);
    axis(x0, y0, x0 + pw, y0);

    // 6, 7. Divisions, ticks and grid lines.
    const uint32_t n = dg->YDivisions ? dg->YDivisions : 1;
    for (uint32_t k = 1; k < n; ++k) {
        const int32_t y = y0 + Trunc(double(k) * ph / n);
        axis(x0 - 5, y, x0 + 5, y);
        if (GridAt(dg->YGrid, k, n))
            paint.Line(DISP_COL_CHART_GRID, C16(x0), C16(y), C16(x0 + pw), C16(y));
    }
    const uint32_t m = dg->XDivisions ? dg->XDivisions : 1;
    for (uint32_t k = 1; k < m; ++k) {
        const int32_t x = x0 + Trunc(double(k) * pw / m);
        axis(x, y0 + ph - 5, x, y0 + ph + 5);
        if (GridAt(dg->XGrid, k, m))
            paint.Line(DISP_COL_CHART_GRID, C16(x), C16(y0), C16(x), C16(y0 + ph));
    }
    // d is the horizontal step per point of the time range; pw = 120 with range 0 gives 2 pixels.
    const double d = double(pw) / PointsOf(dg->TimeRange);

    // 8. Title and axis texts.
    GdiCtxSetFont(ctx, 0, s.font);
    const auto textColours = [&] {
        paint.SetSlot(0, s.transparentColour);
        paint.SetSlot(1, s.fontColour);
    };
    const auto text = [&](const char* t, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags) {
        // Null texts and empty or negative boxes draw nothing, so callers need not check for them.
        if (t && w > 0 && h > 0)
            GdiCtxDrawTextRect(ctx, t, C16(x), C16(y), C16(w), C16(h), flags);
    };
    textColours();
    if (dg->ShowTitle == 1)
        text(dg->Title, x0, top + 5, pw, e.Height, 10);
    if (dg->ShowYText == 1) {
        // The Y text is centred on the value axis when half its width fits left of x0: width 30
        // with x0 = 50 gives x = 35. Otherwise it starts at left + 10.
        int32_t x = yTextWidth / 2 < x0 ? x0 - yTextWidth / 2 : left + 10;
        if (x < left)
            x = left + 10;
        text(dg->YText, x, top + 5, pw, fh + 5, 9);
    }
    if (dg->ShowXText == 1)
        text(dg->XText, x0, y0 + ph + xTextOffset, pw, 2 * fh + 5, 10);

    // 9. Legend.
    if (dg->ShowLegend == 1) {
        const int32_t ly = y0 + ph + legendOffset;
        paint.Outline(DISP_COL_CHART_AXES, C16(left + 10), C16(ly), C16(width - 20), C16(fh + 3));
        paint.Fill(DISP_COL_CHART_PLOT, C16(left + 11), C16(ly + 1), C16(width - 22), C16(fh + 1));
        const int32_t w1 = curves[0] ? TextWidth(s.font, curves[0]->Name) : 0;
        const int32_t w2 = curves[1] ? TextWidth(s.font, curves[1]->Name) : 0;
        // Each entry is its mark and its name one pixel right of it; the second entry keeps 3
        // pixels from the first one's name, and both end inside the legend's box.
        constexpr int32_t kGap = 3;
        const int32_t entries = (curves[0] ? fh + 1 + w1 : 0) + (curves[1] ? fh + 1 + w2 : 0) +
                                (curves[0] && curves[1] ? kGap : 0);
        // The entries must fit with 11 pixels of inset on each side. When they do not, the legend
        // box is crossed out instead of showing the names.
        if (11 + entries <= width - 11) {
            int32_t next = left + 11;
            if (curves[0]) {
                paint.Fill(DISP_COL_CHART_CURVE1, C16(left + 11), C16(ly + 1), C16(fh), C16(fh + 1));
                textColours();
                text(curves[0]->Name, left + 12 + fh, ly + 1, w1, fh, 17);
                next = left + 12 + fh + w1 + kGap;
            }
            if (curves[1]) {
                paint.Fill(DISP_COL_CHART_CURVE2, C16(next), C16(ly + 1), C16(fh), C16(fh + 1));
                textColours();
                text(curves[1]->Name, next + 1 + fh, ly + 1, w2, fh - 2, 17);
            }
        } else {
            axis(left + 11, ly + 1, left + width - 11, ly + fh - 1);
            axis(left + 11, ly + fh - 1, left + width - 11, ly + 1);
        }
    }

    // 10, 11. Value and time labels. ShowYLabels 1 and ShowTimeLabels 1 give their labels a
    // margin of their own, left of the value axis and below the plot; any other non-zero value
    // reserves no room, and its labels stand inside the plot, along its left edge clear of the
    // ticks and along its bottom edge. A label that does not fit is left out: none reaches out of
    // the chart area or over another label, the value labels keep clear of the ticks and the
    // axis and the lower one stays below the upper one, and the oldest time label keeps a gap to
    // the newest one, which the plot holds.
    constexpr int32_t kLabelGap = 6;
    textColours();
    const auto label = [&](const char* t, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t flags) {
        // A label is drawn only when its box starts inside the chart area and both its width and
        // one text row fit inside it.
        if (x >= left && y >= top && x + w <= left + width && y + fh <= top + height)
            text(t, x, y, w, h, flags);
    };
    char older[kDispLabelMax] = "", newer[kDispLabelMax] = "";
    bool showNewer = false, showOlder = false, timeInPlot = false;
    int32_t timeY = 0;
    // Time labels need both stamps. The newer label needs its width within pw and, inside the
    // plot, a plot at least one row high. The older label is added only beside a shown newer one,
    // when both widths plus the 6-pixel gap fit within pw.
    if (dg->ShowTimeLabels && newest && oldest) {
        DispChartTimeLabel(oldest, dg->TimeRange, s, older, sizeof older);
        DispChartTimeLabel(newest, dg->TimeRange, s, newer, sizeof newer);
        const int32_t wOld = TextWidth(s.font, older), wNew = TextWidth(s.font, newer);
        const bool inPlot = dg->ShowTimeLabels != 1;
        timeY = inPlot ? y0 + ph - fh : y0 + ph + timeOffset;
        showNewer = wNew <= pw && (!inPlot || fh <= ph);
        showOlder = showNewer && wOld + kLabelGap + wNew <= pw;
        timeInPlot = inPlot && showNewer;
    }
    if (dg->ShowYLabels) {
        const bool inPlot = dg->ShowYLabels != 1;
        // Inside the plot the value labels stand above the time labels there.
        const int32_t bottom = inPlot && timeInPlot ? timeY : y0 + ph;
        // Outside the plot, a label ends 6 pixels left of x0; inside it, a label starts 6 pixels
        // right of x0.
        const auto at = [&](int32_t w) { return inPlot ? x0 + kLabelGap : x0 - kLabelGap - w; };
        const auto fits = [&](int32_t w) { return !inPlot || (kLabelGap + w < pw && y0 + fh <= bottom); };
        if (fits(maxLabelWidth))
            label(maxLabel, at(maxLabelWidth), y0, maxLabelWidth, fh, 9);
        // The lower label sits one row above bottom, and only when that row still lies below the
        // upper label's row.
        if (fits(minLabelWidth) && bottom - fh >= y0 + fh)
            label(minLabel, at(minLabelWidth), bottom - fh, minLabelWidth, fh, 9);
    }
    if (showNewer)
        label(newer, x0, timeY, pw, fh + 5, 12);
    if (showOlder)
        label(older, x0, timeY, pw, fh + 5, 9);

    // 12. Curves, from the oldest record at x0 to the newest.
    double r = mx - mn;
    // A flat range counts as 1, so the scale stays finite. A scale that is still zero or infinite
    // answers ERR_INVALID_ARG after the frame, texts and labels are already drawn. With ph = 100
    // and a range of 50, a value 10 above mn lands 20 pixels above the plot's bottom.
    if (r == 0)
        r = 1;
    const double scale = double(ph) / r;
    if (scale == 0 || !std::isfinite(scale))
        return ERR_INVALID_ARG;
    const auto yOf = [&](double v) { return y0 + ph - Trunc((v - mn) * scale); };
    for (int c = 0; c < 2; ++c) {
        const uint16_t count = RecordsOf(curves[c]);
        if (count == 0)
            continue;
        // A bad selector is found only here, and only for a curve with records, so curve 1 may
        // already be drawn when curve 2 answers ERR_INVALID_ARG.
        if (curves[c]->Selector < 0 || curves[c]->Selector > 2)
            return ERR_INVALID_ARG;
        const uint8_t colour = c == 0 ? DISP_COL_CHART_CURVE1 : DISP_COL_CHART_CURVE2;
        double previous = 0;
        bool previousIn = false;
        // Records run from the last index, the oldest, to index 0, the newest. Values outside the
        // range are clamped to its nearer end. A segment to a record is drawn when the record is
        // valid and it or the previous record lies in range. With count = 3, record 1's segment
        // runs from x0 to x0 + d and record 0's from x0 + d to x0 + 2d.
        for (int32_t i = int32_t(count) - 1; i >= 0; --i) {
            const SDyraDataloggerRecord& rec = curves[c]->Values->Records[i];
            double v = SampleOf(*curves[c], rec).value;
            const bool in = v >= mn && v <= mx;
            if (!in)
                v = v > mx ? mx : mn;
            if (i + 1 < count && (previousIn || in) && rec.Valid == 1)
                paint.Line(colour, C16(x0 + Trunc((count - i - 2) * d)), C16(yOf(previous)),
                           C16(x0 + Trunc((count - i - 1) * d)), C16(yOf(v)));
            // An invalid record still becomes the previous point, so the next valid record joins
            // to it.
            previous = v;
            previousIn = in;
        }
    }
    return RET_OK;
}
