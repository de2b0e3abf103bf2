// The value edit modes. Each mode formats the host's value into an edit text; the keypad (or the
// key area's keys) overwrites its digits from the cursor on, the slider sets a number directly;
// confirm reads the text back, checks it and writes the host's variable. Numbers are printed and
// read in the C locale whatever the process locale is.
#include "ui/DispValueEdit.h"

#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/DispLog.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include "ui/DispChart.h"
#include "ui/DispFrame.h"

namespace {

// Number formatting and reading in the C locale (a host may have set a locale with a decimal
// comma); uselocale only changes the calling thread.
class CLocale {
public:
    CLocale()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (c)
            old_ = uselocale(c);
    }
    ~CLocale()
    {
        if (old_)
            uselocale(old_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t old_ = locale_t(0);
};

constexpr int16_t kSliderLength = 200;   // pixels, in either orientation

struct Key {
    GdiRect r;
    char character;
};

// The host's format split at its conversion: the texts before and after it (as printed) and the
// conversion alone; the number takes `width` characters, the widest number of every value the
// editor can show from its start on.
struct NumberLayout {
    char prefix[kEditFormatMax + 1] = {};
    char suffix[kEditFormatMax + 1] = {};
    char conversion[kEditFormatMax + 1] = {};
    bool leftJustified = false;
    bool plusSign = false;   // the conversion prints "+" before the absolute value
    char kind = 'f';           // the conversion's letter
    int16_t precision = -1;    // as the format gives it, -1 without
    int16_t width = 0;
};

struct ValueEdit {
    int16_t view = 1;
    // Value mode.
    float value = 0, minimum = 0, maximum = 0;
    double step = 0;   // per slider pixel; in double, so that limits near the float range stay finite
    float* hostValue = nullptr;
    char format[kEditFormatMax + 1] = {};
    NumberLayout number;
    char minText[kEditValueText] = {};
    char maxText[kEditValueText] = {};
    DispValueShown shown;
    // Other modes' host variables.
    int16_t* day = nullptr;
    int16_t* month = nullptr;
    int16_t* year = nullptr;
    int16_t* hour = nullptr;
    int16_t* minute = nullptr;
    uint32_t* pin = nullptr;
    uint8_t* ip = nullptr;
    int16_t* port = nullptr;

    char text[kEditValueText] = {};
    int16_t cursor = 1;
    // The characters the keypad overwrites: [editStart, editEnd) of the text; editEnd -1 is the
    // text's end. Position 0 (the sign) and the format's own text stay.
    int16_t editStart = 1;
    int16_t editEnd = -1;
    char separator = '.';
    bool negative = false;
    bool masked = false;
    int16_t pressed = -1;
    int16_t knob = 0;
    Key keys[kValueKeys]{};
    DispValueGeometry g{};
};
ValueEdit g_value;

GdiColorRec ColText() { return DispSchemeColor(DISP_COL_TRANSPARENT); }   // 9
GdiColorRec ColAux() { return DispSchemeColor(DISP_COL_EDIT); }           // 12
GdiColorRec ColTextBack() { return DispSchemeColor(DISP_COL_TEXT); }      // 10
GdiColorRec ColKey() { return DispSchemeColor(DISP_COL_CONTENT_BG); }     // 1
GdiColorRec ColPressed() { return DispSchemeColor(DISP_COL_ACTIVE_BG); }  // 17
GdiColorRec ColTrack() { return DispSchemeColor(DISP_COL_BAR_BG); }       // 18
GdiColorRec ColFill() { return DispSchemeColor(DISP_COL_BAR_FILL); }      // 19

void Report(CENDRA_RESULT code, int line, const char* function)
{
    DispLogReport(code, line, function);
    DispSetLastResult(code);
}

void Slot(GdiCtx* ctx, uint8_t slot, const GdiColorRec& c) { GdiCtxSetColor(ctx, slot, &c); }

using Ctx = DispModesCtx;

bool ValueMode(int16_t m)
{
    return m == DISP_MODE_EDIT_VALUE || m == DISP_MODE_EDIT_DATE || m == DISP_MODE_EDIT_TIME ||
           m == DISP_MODE_EDIT_PIN || m == DISP_MODE_EDIT_IP || m == DISP_MODE_EDIT_PORT;
}

int16_t KindOf(int16_t mode) { return mode; }   // the edit callback's kind is the mode's number

int16_t TextLength() { return int16_t(strnlen(g_value.text, kEditValueText - 1)); }

// Only printable bytes are typed and drawn: a zero would end the edit text, a byte 1 would open an
// escape of the formatted text that shows it.
bool Printable(char c) { return uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F; }

// Prints with a fixed format (the modes' own formats) in the C locale, bounded.
template <class... A>
void PrintFixed(char* out, size_t size, const char* format, A... args)
{
    CLocale c;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    if (std::snprintf(out, size, format, args...) < 0)
        out[0] = 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

template <class... A>
int ScanFixed(const char* text, const char* format, A... args)
{
    CLocale c;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    return std::sscanf(text, format, args...);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// Room for the number in the edit text: all of it but the sign, the format's own texts and the
// terminating zero.
size_t NumberRoom(const NumberLayout& n)
{
    return kEditValueText - 2 - std::strlen(n.prefix) - std::strlen(n.suffix);
}

// The number of the value mode's edit text: the conversion applied to v, padded to the number's
// width. A number wider than that (a value typed on the keypad that "%g" prints in more
// characters) widens the number as far as the edit text has room; beyond it, the conversion
// applied to 0 shows with its digits as "#".
void FormatNumber(double v, char* out, size_t size)
{
    char body[kEditValueText];
    NumberLayout& n = g_value.number;
    if (DispEditPrint(n.conversion, v, body, sizeof body) && std::strlen(body) > size_t(n.width) &&
        std::strlen(body) <= NumberRoom(n)) {
        n.width = int16_t(std::strlen(body));
        g_value.editEnd = int16_t(g_value.editStart + n.width);
    }
    const size_t w = size_t(n.width);
    if (!DispEditPrint(n.conversion, v, body, sizeof body) || std::strlen(body) > w) {
        DispEditPrint(n.conversion, 0.0, body, sizeof body);
        for (char* p = body; *p; ++p)
            if (*p != '.' && *p != '-' && *p != ' ')
                *p = '#';
    }
    const int pad = int(w > std::strlen(body) ? w - std::strlen(body) : 0);
    if (n.leftJustified)
        std::snprintf(out, size, "%s%*s", body, pad, "");
    else
        std::snprintf(out, size, "%*s%s", pad, "", body);
}

// The magnitude from which on a number reads as no float: the largest float and half its last
// unit. Below it a number rounds to a float ("%.7e" prints the largest float as 3.4028235e+38).
constexpr double kFloatReadLimit = 0x1.ffffffp+127;

// A number as the conversion prints it: blanks around it, nothing else beside its digits; false
// when the text is no number (a blank between digits, a sign where a digit belongs, "#") or,
// unless `anyMagnitude`, reads as no float.
bool ParseNumber(std::string number, double* out, bool anyMagnitude = false)
{
    const size_t first = number.find_first_not_of(' ');
    const size_t last = number.find_last_not_of(' ');
    if (first == std::string::npos)
        return false;
    number = number.substr(first, last - first + 1);
    // The sign is position 0's; only a format with the "+" flag prints one of its own.
    if (number[0] == '-' || (number[0] == '+' && !g_value.number.plusSign))
        return false;
    CLocale c;
    char* stop = nullptr;
    const double v = std::strtod(number.c_str(), &stop);
    if (!stop || *stop || !std::isfinite(v) || (!anyMagnitude && !(std::fabs(v) < kFloatReadLimit)))
        return false;
    *out = v;
    return true;
}

// The value mode's edit text: the sign, the format's text before the conversion, the number of
// the absolute value and the format's text after it.
void FormatValue(float v, char* out, size_t size)
{
    char number[kEditValueText];
    FormatNumber(std::fabs(double(v)), number, sizeof number);
    std::snprintf(out, size, "%c%s%s%s", v < 0 ? '-' : ' ', g_value.number.prefix, number, g_value.number.suffix);
}

// Splits a usable format at its conversion; the literal texts are kept as printed ("%%" is "%").
void SplitFormat(const char* format, NumberLayout& out)
{
    const auto literal = [](const char* from, const char* to, char* out) {
        size_t n = 0;
        for (const char* p = from; p < to; ++p) {
            out[n++] = *p;
            if (*p == '%')
                ++p;   // "%%"
        }
        out[n] = 0;
    };
    const char* c = format;
    while (*c && !(c[0] == '%' && c[1] != '%'))
        c += c[0] == '%' ? 2 : 1;
    const char* e = c + 1;
    while (*e && !std::strchr("feg", *e))
        ++e;
    if (*e)
        ++e;
    literal(format, c, out.prefix);
    literal(e, format + std::strlen(format), out.suffix);
    const size_t n = size_t(e - c);
    std::memcpy(out.conversion, c, n);
    out.conversion[n] = 0;
    out.leftJustified = out.plusSign = false;
    const char* p = c + 1;
    for (; p < e && std::strchr("-+ #0", *p); ++p) {
        out.leftJustified = out.leftJustified || *p == '-';
        out.plusSign = out.plusSign || *p == '+';
    }
    while (p < e && *p >= '0' && *p <= '9')
        ++p;
    out.precision = -1;
    if (p < e && *p == '.')
        for (out.precision = 0, ++p; p < e && *p >= '0' && *p <= '9'; ++p)
            out.precision = int16_t(out.precision * 10 + (*p - '0'));
    out.kind = e > c ? e[-1] : 'f';
    out.width = 0;
}

// The edit text's part the keypad overwrites.
int16_t EditEnd() { return g_value.editEnd < 0 ? TextLength() : std::min(g_value.editEnd, TextLength()); }

// The characters from position 1 on are digits or the mode's separator.
bool DigitsOnly(const char* text, char separator)
{
    if (!text[0] || !text[1])
        return false;
    for (const char* p = text + 1; *p; ++p)
        if (!(*p >= '0' && *p <= '9') && *p != separator)
            return false;
    return true;
}

bool LeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysOf(int month, int year)
{
    if (month == 2)
        return LeapYear(year) ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

int16_t KnobOf(float v)
{
    const DispValueGeometry& g = g_value.g;
    double k = g_value.step > 0 ? (double(v) - double(g_value.minimum)) / g_value.step : 0.0;
    if (!(k >= 0))
        k = 0;
    if (k > g.sliderLength)
        k = g.sliderLength;
    return int16_t(g.sliderX + int32_t(k));
}

// Fills the key's outline and label (keypad view).
void DrawLabel(GdiCtx* ctx, int16_t key, const GdiRect& r)
{
    const DispFrameState& f = DispGetState().frame;
    Slot(ctx, 0, ColText());
    Slot(ctx, 1, ColTextBack());
    char text[2] = {g_value.keys[key].character, 0};
    if (key == VALUE_KEY_SIGN) {
        GdiCtxSetFont(ctx, 0, f.editFont);
        GdiCtxDrawTextRect(ctx, text, r.x, r.y, r.width, r.height, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
        return;
    }
    GdiCtxSetFont(ctx, 0, f.pageFont);
    const char* label = key == VALUE_KEY_CONFIRM ? DispKeyLabel(9) : key == VALUE_KEY_CANCEL ? DispKeyLabel(10) : text;
    GdiCtxDrawTextRect(ctx, label, r.x, r.y, r.width, r.height, GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
}

void DrawKey(GdiCtx* ctx, int16_t key)
{
    const GdiRect& r = g_value.keys[key].r;
    Slot(ctx, 0, ColKey());
    Slot(ctx, 1, ColAux());
    GdiCtxDrawRect(ctx, r.x, r.y, r.width, r.height);
    DrawLabel(ctx, key, r);
}

void DrawFace(GdiCtx* ctx, int16_t key, bool pressed)
{
    const GdiRect& r = g_value.keys[key].r;
    const GdiRect in{int16_t(r.x + 1), int16_t(r.y + 1), int16_t(r.width - 2), int16_t(r.height - 2)};
    Slot(ctx, 0, pressed ? ColPressed() : ColKey());
    Slot(ctx, 1, ColAux());
    GdiCtxFillRect(ctx, in.x, in.y, in.width, in.height);
    DrawLabel(ctx, key, in);
}

// A part [from, to) of a text: what of it shows where the whole does not fit.
struct Span {
    int16_t from, to;
};

// The number's characters other than its padding, [from, to) of a text in which the number
// starts at `at` and takes `length` characters.
Span Digits(const char* text, int16_t at, int16_t length)
{
    Span d{at, int16_t(at + length)};
    while (d.from < d.to && text[d.from] == ' ')
        ++d.from;
    while (d.to > d.from && text[d.to - 1] == ' ')
        --d.to;
    return d;
}

// The part of text[fixed, n) shown after text[0, fixed) (the sign) in a room that the whole text
// does not fit, as `fits` decides: the characters around [keepFrom, keepTo) (the format's own
// texts and the number's padding) give way from their outer ends, the longer side first, with
// the blanks that a cut leaves at an end. The kept part itself never gives way: a number cut
// there would show another magnitude.
template <class Fits>
Span FitSpan(const char* text, int16_t fixed, int16_t n, int16_t keepFrom, int16_t keepTo, Fits fits)
{
    Span s{fixed, n};
    keepFrom = std::clamp(keepFrom, fixed, n);
    keepTo = std::clamp(keepTo, keepFrom, n);
    while ((s.from < keepFrom || s.to > keepTo) && !fits(s)) {
        if (s.to - keepTo >= keepFrom - s.from) {
            --s.to;
            while (s.to > keepTo && text[s.to - 1] == ' ')
                --s.to;
        } else {
            ++s.from;
            while (s.from < keepFrom && text[s.from] == ' ')
                ++s.from;
        }
    }
    return s;
}

// What a row shows of a number that does not fit it even without the format's texts.
constexpr char kNoFit[] = "#";

// A number's magnitude as decimal digits: 0.d1d2d3... times 10 to the power `point`, the first
// digit and the last not 0; no digits for 0. The shorter forms are rounded from these digits,
// so that a typed text longer than a double holds shows its own digits.
struct Decimal {
    std::string digits;
    int point = 0;
};

// The decimal of a number text of digits, a point and an exponent ("  +12.50", "3.0e+38");
// false for any other text (the reading also takes a hexadecimal number).
bool DecimalOf(std::string_view t, Decimal* out)
{
    const auto digit = [&](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    size_t i = std::min(t.find_first_not_of(" +"), t.size());
    Decimal d;
    int before = -1;   // the digits before the point
    for (; digit(i) || (i < t.size() && t[i] == '.' && before < 0); ++i) {
        if (t[i] == '.')
            before = int(d.digits.size());
        else
            d.digits += t[i];
    }
    if (d.digits.empty())
        return false;
    int exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        const bool minus = i + 1 < t.size() && t[i + 1] == '-';
        i += i + 1 < t.size() && (t[i + 1] == '-' || t[i + 1] == '+') ? 2 : 1;
        if (!digit(i))
            return false;
        for (; digit(i); ++i)
            exponent = std::min(exponent * 10 + (t[i] - '0'), 100000);
        exponent = minus ? -exponent : exponent;
    }
    if (t.find_first_not_of(' ', i) != std::string_view::npos)
        return false;
    d.point = (before < 0 ? int(d.digits.size()) : before) + exponent;
    const size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        *out = Decimal{};
        return true;
    }
    d.digits.erase(0, first);
    d.point -= int(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    *out = d;
    return true;
}

// The decimal of |a|; exact for a float, whose digits end within 112 places.
Decimal DecimalOfValue(double a)
{
    char t[160];
    PrintFixed(t, sizeof t, "%.*e", 120, std::fabs(a));
    Decimal d;
    DecimalOf(t, &d);
    return d;
}

// d rounded to its first `keep` digits, half to even as printf rounds an exact value.
Decimal Rounded(Decimal d, int keep)
{
    if (keep >= int(d.digits.size()))
        return d;
    if (keep < 0)
        return Decimal{};
    const size_t k = size_t(keep);
    const bool beyondHalf = d.digits.find_first_not_of('0', k + 1) != std::string::npos;
    const bool odd = k > 0 && (d.digits[k - 1] - '0') % 2 == 1;
    const bool up = d.digits[k] > '5' || (d.digits[k] == '5' && (beyondHalf || odd));
    d.digits.resize(k);
    if (up) {
        size_t n = k;
        while (n > 0 && d.digits[n - 1] == '9')
            --n;
        d.digits.resize(n);
        if (n == 0) {
            d.digits = "1";
            ++d.point;
        } else {
            ++d.digits[n - 1];
        }
    }
    const size_t last = d.digits.find_last_not_of('0');
    if (last == std::string::npos)
        return Decimal{};
    d.digits.resize(last + 1);
    return d;
}

// The digit of d at position i (0 the first), 0 outside its digits.
char DigitAt(const Decimal& d, int i) { return i >= 0 && i < int(d.digits.size()) ? d.digits[size_t(i)] : '0'; }

// d as "%.*f" prints it.
std::string FixedForm(const Decimal& d, int decimals)
{
    const Decimal r = Rounded(d, d.point + decimals);
    std::string t;
    for (int i = 0; i < r.point; ++i)
        t += DigitAt(r, i);
    if (t.empty())
        t = "0";
    if (decimals > 0)
        t += '.';
    for (int i = r.point; i < r.point + decimals; ++i)
        t += DigitAt(r, i);
    return t;
}

// d as "%.*e" prints it.
std::string ExponentForm(const Decimal& d, int decimals)
{
    const Decimal r = Rounded(d, decimals + 1);
    const int exponent = r.digits.empty() ? 0 : r.point - 1;
    std::string t(1, DigitAt(r, 0));
    if (decimals > 0)
        t += '.';
    for (int i = 1; i <= decimals; ++i)
        t += DigitAt(r, i);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return t + e;
}

// d as "%.*g" prints it: the exponent form where the exponent is below -4 or not below the
// significant digits, else the fixed form; no zeros at the fraction's end.
std::string GeneralForm(const Decimal& d, int significant)
{
    const Decimal r = Rounded(d, significant);
    const int exponent = r.digits.empty() ? 0 : r.point - 1;
    std::string t = exponent < -4 || exponent >= significant ? ExponentForm(r, significant - 1)
                                                             : FixedForm(r, significant - 1 - exponent);
    const size_t e = std::min(t.find('e'), t.size());
    size_t end = e;
    if (t.find('.') < e) {
        while (t[end - 1] == '0')
            --end;
        if (t[end - 1] == '.')
            --end;
    }
    return t.erase(end, e - end);
}

// The fewest decimals (at most 8) of the exponent form of d that read back as the float of a;
// 8 for a number that reads as no float.
int ShortestExponent(const Decimal& d, double a)
{
    for (int p = 0; p < 8 && a < kFloatReadLimit; ++p) {
        const std::string t = ExponentForm(d, p);
        CLocale c;
        if (float(std::strtod(t.c_str(), nullptr)) == float(a))
            return p;
    }
    return 8;
}

// Shorter forms of a number's magnitude d (a its value), longest first, each rounded in its last
// digit and none without an integer digit of it: the conversion without its flags and width (no
// padding zeros), then for an f conversion fewer decimals and the exponent form (with as many
// decimals as the format or as give the float back), for e fewer mantissa digits, for g fewer
// significant digits.
std::vector<std::string> ShorterForms(const Decimal& d, double a)
{
    const NumberLayout& n = g_value.number;
    const int precision = n.precision < 0 ? 6 : n.precision;
    std::vector<std::string> forms;
    if (n.kind == 'g') {
        for (int p = std::max(precision, 1); p >= 1; --p)
            forms.push_back(GeneralForm(d, p));
        return forms;
    }
    int exponentDigits = precision;
    if (n.kind == 'f') {
        for (int p = precision; p >= 0; --p)
            forms.push_back(FixedForm(d, p));
        exponentDigits = std::min(std::max(ShortestExponent(d, std::fabs(a)), precision), 8);
    }
    for (int p = exponentDigits; p >= 0; --p)
        forms.push_back(ExponentForm(d, p));
    return forms;
}

// `sign` and the first shorter form of the number d (of the value a) that `fits`; the mark when
// none does or when there is no number (a text that reads as none).
template <class Fits>
std::string ShorterNumber(const std::string& sign, const Decimal* d, double a, const std::string& mark, Fits fits)
{
    if (d)
        for (const std::string& form : ShorterForms(*d, a))
            if (fits(sign + form))
                return sign + form;
    return mark;
}

// A row's text as it fits where `fits` says: whole; else without the format's texts and the
// number's padding around text[number); else a shorter form of the value behind `sign`.
template <class Fits>
std::string FitNumber(const char* text, int16_t fixed, Span number, const std::string& sign, double value, Fits fits)
{
    const int16_t n = int16_t(std::strlen(text));
    const auto part = [&](Span s) {
        return std::string(text, size_t(fixed)) + std::string(text + s.from, size_t(s.to - s.from));
    };
    const int16_t from = std::clamp(number.from, fixed, n), to = std::clamp(number.to, from, n);
    const Span d = Digits(text, from, int16_t(to - from));
    const std::string shown = part(FitSpan(text, fixed, n, d.from, d.to, [&](Span s) { return fits(part(s)); }));
    if (fits(shown))
        return shown;
    const Decimal digits = DecimalOfValue(value);
    return ShorterNumber(sign, &digits, value, std::string(text, size_t(fixed)) + kNoFit, fits);
}

// The text the keypad view shows: the edit text (" *****" for a masked PIN) with every byte that
// would open an escape of the formatted text replaced.
void ShownText(char* shown, size_t size)
{
    const bool masked = g_value.masked && DispModeWord() == DISP_MODE_EDIT_PIN;
    std::snprintf(shown, size, "%s", masked ? " *****" : g_value.text);
    for (char* p = shown; *p; ++p)
        if (!Printable(*p))
            *p = '?';
}

// The position the keypad view underlines: the cursor, one on from a separator, and the
// number's start once the cursor has passed its end.
int16_t ShownCursor(const char* shown)
{
    const int16_t n = int16_t(std::strlen(shown));
    const int16_t end = std::min(EditEnd(), n);
    int16_t c = g_value.cursor;
    if (c < end && shown[c] == g_value.separator)
        ++c;
    if (c >= end)
        c = g_value.editStart;
    return c;
}

// The text with its character at `cursor` underlined (none at or past its end), all of it double
// high and, unless `narrow`, double wide.
void CursorText(char* out, size_t size, const std::string& s, int16_t cursor, bool narrow)
{
    const std::string_view v(s);
    const size_t cut = std::min(size_t(std::max<int16_t>(cursor, 0)), v.size());
    const std::string_view before = v.substr(0, cut);
    const std::string_view at = cut < v.size() ? v.substr(cut, 1) : std::string_view();
    const std::string_view rest = cut < v.size() ? v.substr(cut + 1) : std::string_view();
    std::snprintf(out, size, "\x01\x17\x01%c\x01\x13%.*s\x01\x15%.*s\x01\x14%.*s\x01\x16\x01\x10\x01\x12",
                  narrow ? 0x10 : 0x11, int(before.size()), before.data(), int(at.size()), at.data(),
                  int(rest.size()), rest.data());
}

// Draws a formatted text centred in r and clipped to it (and to the clip the context has).
void DrawFormattedRow(GdiCtx* ctx, const char* text, const GdiRect& r)
{
    const GdiRect oldClip = ctx->clip;
    const int16_t oldOn = ctx->clipOn;
    GdiRect clip = r;
    if (oldOn) {
        const int32_t x0 = std::max<int32_t>(clip.x, oldClip.x), y0 = std::max<int32_t>(clip.y, oldClip.y);
        const int32_t x1 = std::min<int32_t>(clip.x + clip.width, oldClip.x + oldClip.width);
        const int32_t y1 = std::min<int32_t>(clip.y + clip.height, oldClip.y + oldClip.height);
        clip = GdiRect{int16_t(x0), int16_t(y0), int16_t(std::max<int32_t>(x1 - x0, 0)),
                       int16_t(std::max<int32_t>(y1 - y0, 0))};
    }
    if (clip.width > 0 && clip.height > 0) {
        GdiCtxSetClip(ctx, &clip);
        GdiCtxDrawFormattedText(ctx, text, r.x, r.y, r.width, r.height, GDI_FMT_CENTER | GDI_FMT_VCENTER);
    }
    GdiCtxSetClip(ctx, oldOn ? &oldClip : nullptr);
}

// A limit's text (the host's format applied to the limit) as it fits `room` pixels measured by
// `width`: the format's texts around the number give way, then the number takes a shorter form.
template <class Width>
std::string FitLimit(const char* text, float limit, int16_t room, Width width)
{
    const int16_t n = int16_t(std::strlen(text));
    const int16_t p = int16_t(std::min(std::strlen(g_value.number.prefix), size_t(n)));
    const int16_t s = int16_t(std::strlen(g_value.number.suffix));
    const std::string sign = limit < 0 ? "-" : g_value.number.plusSign ? "+" : "";
    return FitNumber(text, 0, Span{p, int16_t(std::max(n - s, int(p)))}, sign, limit,
                     [&](const std::string& t) { return width(t) <= room; });
}

// Room left free at each side of a text that is cut to fit.
constexpr int16_t kTextMargin = 4;

void DrawKeypad(GdiCtx* ctx)
{
    for (int16_t k = 0; k <= 8; ++k)
        DrawKey(ctx, k);
    if (g_value.negative) {
        DrawKey(ctx, VALUE_KEY_SIGN);
        DrawKey(ctx, VALUE_KEY_ZERO_WIDE);
    } else {
        DrawKey(ctx, VALUE_KEY_ZERO);
    }
    if (g_value.pressed >= 0)
        DrawFace(ctx, g_value.pressed, true);
    const DispValueGeometry& g = g_value.g;
    GdiCtxSetFont(ctx, 0, DispGetState().frame.pageFont);
    Slot(ctx, 0, ColKey());
    Slot(ctx, 1, ColAux());
    GdiCtxFillRect(ctx, g.field.x, g.field.y, g.field.width, g.field.height);
    Slot(ctx, 0, ColKey());
    Slot(ctx, 1, ColTextBack());
    // Double wide where it fits the field (an address of 16 characters does not), else single
    // wide; a text wider than the field even so keeps the number and the cursor, and the
    // format's text around them gives way.
    char shown[kEditValueText];
    ShownText(shown, sizeof shown);
    const int16_t n = int16_t(std::strlen(shown));
    const int16_t fixed = n > 0 ? 1 : 0;
    const int16_t cursor = ShownCursor(shown);
    char drawn[kEditValueText + 32];
    const auto width = [&](const std::string& t, int16_t c, bool narrow) {
        CursorText(drawn, sizeof drawn, t, c, narrow);
        uint16_t w = 0, h = 0;
        GdiCtxMeasureFormattedText(ctx, drawn, &w, &h, GDI_FMT_CENTER | GDI_FMT_VCENTER);
        return int32_t(w);
    };
    // The shown text's first `fixed` characters and its part s, and where the cursor is in them.
    const auto part = [&](Span s) {
        return std::string(shown, size_t(fixed)) + std::string(shown + s.from, size_t(s.to - s.from));
    };
    const auto at = [&](Span s) {
        return int16_t(cursor >= s.from && cursor < s.to ? fixed + cursor - s.from : fixed + s.to - s.from);
    };
    std::string text = shown;
    int16_t textCursor = cursor;
    bool narrow = width(text, textCursor, false) > g.field.width;
    if (narrow && width(text, textCursor, true) > g.field.width) {
        const int16_t end = std::min(EditEnd(), n);
        const int16_t start = std::min(g_value.editStart, end);
        const Span d = Digits(shown, start, int16_t(end - start));
        const int16_t room = int16_t(g.field.width - 2 * kTextMargin);
        const Span s = FitSpan(shown, fixed, n, std::min(d.from, cursor), std::max<int16_t>(d.to, int16_t(cursor + 1)),
                               [&](Span s) { return width(part(s), at(s), true) <= room; });
        text = part(s);
        textCursor = at(s);
        // A number whose digits do not fit shows the number the text reads as (also one typed
        // beyond the float range) in a shorter form of its own digits, without the cursor.
        if (DispModeWord() == DISP_MODE_EDIT_VALUE && width(text, textCursor, true) > room) {
            double v = 0;
            const std::string number(shown + start, size_t(std::max(end - start, 0)));
            const bool readable = start < end && ParseNumber(number, &v, true);
            Decimal d;
            if (readable && !DecimalOf(number, &d))
                d = DecimalOfValue(v);
            const std::string sign = std::string(shown, size_t(fixed)) + (g_value.number.plusSign ? "+" : "");
            text = ShorterNumber(sign, readable ? &d : nullptr, v, std::string(shown, size_t(fixed)) + kNoFit,
                                 [&](const std::string& t) { return width(t, int16_t(t.size()), true) <= room; });
            textCursor = int16_t(text.size());
        }
    }
    CursorText(drawn, sizeof drawn, text, textCursor, narrow);
    DrawFormattedRow(ctx, drawn, g.field);
    g_value.shown = DispValueShown{false, text, "", ""};
    if (DispModeWord() == DISP_MODE_EDIT_VALUE) {
        const auto rowWidth = [&](const std::string& t) {
            uint16_t w = 0, h = 0;
            GdiCtxMeasureFormattedText(ctx, t.c_str(), &w, &h, GDI_FMT_CENTER | GDI_FMT_VCENTER);
            return int32_t(w);
        };
        const int16_t room = int16_t(g.field.width - 2 * kTextMargin);
        const auto row = [&](const char* text, float limit) {
            return rowWidth(text) <= g.field.width ? std::string(text) : FitLimit(text, limit, room, rowWidth);
        };
        g_value.shown.maximum = row(g_value.maxText, g_value.maximum);
        g_value.shown.minimum = row(g_value.minText, g_value.minimum);
        DrawFormattedRow(ctx, g_value.shown.maximum.c_str(), g.maxRow);
        DrawFormattedRow(ctx, g_value.shown.minimum.c_str(), g.minRow);
    }
}

void DrawSlider(GdiCtx* ctx, int16_t knob)
{
    const DispValueGeometry& g = g_value.g;
    const GDI_HANDLE font = DispGetState().frame.pageFont;
    GdiCtxSetFont(ctx, 0, font);
    // Texts wider than their places keep their numbers (their first digits at least); the format's
    // texts around them give way.
    const auto width = [&](const std::string& t) {
        uint16_t w = 0, h = 0;
        GdiFontMeasureText(font, t.c_str(), &w, &h);
        return int32_t(w);
    };
    const auto limit = [&](const char* text, float v, int16_t room) {
        return width(text) <= room ? std::string(text) : FitLimit(text, v, int16_t(room - kTextMargin), width);
    };
    DispValueShown& shown = g_value.shown;
    shown = DispValueShown{true, "", limit(g_value.minText, g_value.minimum, 100),
                           limit(g_value.maxText, g_value.maximum, 100)};
    Slot(ctx, 0, ColText());
    Slot(ctx, 1, ColTextBack());
    GdiCtxDrawTextRect(ctx, shown.minimum.c_str(), g.sliderX, int16_t(g.sliderY - 20), 100, 20, 0x11);
    GdiCtxDrawTextRect(ctx, shown.maximum.c_str(), int16_t(g.sliderX + g.sliderLength - 100), int16_t(g.sliderY - 20),
                       100, 20, 0x14);
    Slot(ctx, 0, ColKey());
    GdiCtxFillRect(ctx, g.sliderX, g.valueLineY, g.sliderLength, 20);
    Slot(ctx, 0, ColText());
    // The value line shows the slider's value: a shorter form of it where its digits do not fit.
    shown.value = g_value.text;
    if (width(shown.value) > g.sliderLength) {
        const double v = g_value.value;
        const std::string sign = std::string(v < 0 ? "-" : " ") + (g_value.number.plusSign ? "+" : "");
        shown.value = FitNumber(g_value.text, 1, Span{g_value.editStart, EditEnd()}, sign, v,
                                [&](const std::string& t) { return width(t) <= g.sliderLength - 2 * kTextMargin; });
    }
    GdiCtxDrawTextRect(ctx, shown.value.c_str(), g.sliderX, g.valueLineY, g.sliderLength, 20,
                       GDI_ALIGN_HCENTER | GDI_ALIGN_VCENTER);
    Slot(ctx, 0, ColKey());
    GdiCtxFillRect(ctx, int16_t(g_value.knob - g.knobWidth / 2), g.knobY, g.knobWidth, g.knobHeight);
    Slot(ctx, 1, ColAux());
    GdiCtxDrawRect(ctx, g.sliderX, g.sliderY, g.sliderLength, g.sliderHeight);
    Slot(ctx, 0, ColTrack());
    GdiCtxFillRect(ctx, int16_t(g.sliderX + 1), int16_t(g.sliderY + 1), int16_t(g.sliderLength - 2),
                   int16_t(g.sliderHeight - 2));
    Slot(ctx, 0, ColFill());
    const int16_t fill = int16_t(knob - g.sliderX - 4);
    if (fill > 0)
        GdiCtxFillRect(ctx, int16_t(g.sliderX + 2), int16_t(g.sliderY + 2), fill, int16_t(g.sliderHeight - 4));
    const int16_t kx = int16_t(knob - g.knobWidth / 2);
    GdiCtxDrawRect(ctx, kx, g.knobY, g.knobWidth, g.knobHeight);
    GdiCtxFillRect(ctx, int16_t(kx + 1), int16_t(g.knobY + 1), int16_t(g.knobWidth - 2), int16_t(g.knobHeight - 2));
    g_value.knob = knob;
}

// Common part of every start: keypad and geometry, pressed key, cursor, masked flag.
void Begin(int16_t mode, char separator)
{
    DispEndRunningMode();
    CA_EditValueInit();
    g_value.pressed = -1;
    g_value.cursor = 1;
    g_value.editStart = 1;
    g_value.editEnd = -1;
    g_value.masked = false;
    g_value.negative = false;
    g_value.separator = separator;
    DispSetModeWord(mode);
}

// The host's address as the edit text: the bytes are a little-endian 32-bit value whose highest
// byte comes first.
void PrintAddress()
{
    const uint8_t* a = g_value.ip;
    PrintFixed(g_value.text, sizeof g_value.text, " %03d.%03d.%03d.%03d", int(a[3]), int(a[2]), int(a[1]), int(a[0]));
}

CENDRA_RESULT Refuse(int line, const char* function)
{
    Report(ERR_INVALID_ARG, line, function);
    return ERR_INVALID_ARG;
}

// The value the slider stands for `offset` pixels right of its start.
float SliderValue(float minimum, float maximum, double step, int32_t offset)
{
    const double v = double(minimum) + double(offset) * step;
    return float(std::clamp(v, double(minimum), double(maximum)));
}

void SetSliderValue(int16_t x)
{
    const DispValueGeometry& g = g_value.g;
    g_value.value = SliderValue(g_value.minimum, g_value.maximum, g_value.step, x - g.sliderX);
    FormatValue(g_value.value, g_value.text, sizeof g_value.text);
    Ctx c(nullptr);
    if (c.get())
        DrawSlider(c.get(), x);
    else
        g_value.knob = x;
}

// The value mode's number, read from the characters the keypad overwrites, with the sign of
// position 0.
bool ReadNumber(float* out)
{
    const int16_t start = g_value.editStart, end = EditEnd();
    double v = 0;
    if (start >= end || !ParseNumber(std::string(g_value.text + start, size_t(end - start)), &v))
        return false;
    *out = float(g_value.text[0] == '-' ? -v : v);
    return true;
}

// A format that rounds shows a limit as a number beyond it ("%.0f" shows the maximum 37.5 as 38):
// a reading of that number stands for the limit.
bool ShowsLimit(float v, float limit)
{
    char t[kEditValueText];
    double n = 0;
    return DispEditPrint(g_value.number.conversion, std::fabs(double(limit)), t, sizeof t) && ParseNumber(t, &n) &&
           float(limit < 0 ? -n : n) == v;
}

// Reads the edit text of the running mode into the working values; false for a finding.
bool ReadValueText(int16_t mode, const char* function)
{
    switch (mode) {
    case DISP_MODE_EDIT_VALUE: {
        if (g_value.view == 1)
            return true;   // the slider's working value stands
        // The number is read from the characters the keypad overwrites, the sign from position 0.
        float v = 0;
        if (!ReadNumber(&v)) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            g_value.value = g_value.hostValue ? *g_value.hostValue : g_value.minimum;
            return false;
        }
        if (v > g_value.maximum || v < g_value.minimum) {
            g_value.value = v > g_value.maximum ? g_value.maximum : g_value.minimum;
            if (ShowsLimit(v, g_value.value))
                return true;
            FormatValue(g_value.value, g_value.text, sizeof g_value.text);
            return false;
        }
        g_value.value = v;
        return true;
    }
    default:
        return true;
    }
}

} // namespace

// ---- Format of the host ---------------------------------------------------------------------------

bool DispEditFormatUsable(const char* format)
{
    if (!format)
        return false;
    char copy[kEditFormatMax + 1];
    const size_t n = strnlen(format, kEditFormatMax);
    std::memcpy(copy, format, n);
    copy[n] = 0;
    // The text around the conversion is drawn: control bytes (a byte 1 opens an escape of the
    // formatted text the editor draws) have no place in it.
    for (size_t i = 0; i < n; ++i)
        if (!Printable(copy[i]))
            return false;
    return DispChartLabelFormatUsable(copy);
}

bool DispEditPrint(const char* format, double value, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (!DispEditFormatUsable(format))
        return false;
    char copy[kEditFormatMax + 1];
    const size_t n = strnlen(format, kEditFormatMax);
    std::memcpy(copy, format, n);
    copy[n] = 0;
    CLocale c;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    const int written = std::snprintf(out, size, copy, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (written < 0) {
        out[0] = 0;
        return false;
    }
    return size_t(written) < size;
}

// ---- Layout -----------------------------------------------------------------------------------

void CA_EditValueForget()
{
    g_value.hostValue = nullptr;
    g_value.day = g_value.month = g_value.year = nullptr;
    g_value.hour = g_value.minute = nullptr;
    g_value.pin = nullptr;
    g_value.ip = nullptr;
    g_value.port = nullptr;
    g_value.masked = false;
    g_value.pressed = -1;
}

void CA_EditValueInit()
{
    const DispState& s = DispGetState();
    const bool portrait = s.display.Orientation == 1;
    const int16_t c = portrait ? 70 : 210;
    const int16_t b = portrait ? 120 : 35;
    for (int16_t i = 0; i < 9; ++i)
        g_value.keys[i] = Key{{int16_t(c + 31 * (i % 3)), int16_t(b + 31 * (i / 3)), 30, 30},
                              char(s.display.KeyboardMap[i])};
    g_value.keys[VALUE_KEY_ZERO] = Key{{c, int16_t(b + 93), 92, 30}, '0'};
    g_value.keys[VALUE_KEY_CONFIRM] = Key{{c, int16_t(b + 124), 45, 30}, 0};
    g_value.keys[VALUE_KEY_CANCEL] = Key{{int16_t(c + 46), int16_t(b + 124), 45, 30}, 0};
    g_value.keys[VALUE_KEY_SIGN] = Key{{c, int16_t(b + 93), 30, 30}, char(38)};
    g_value.keys[VALUE_KEY_ZERO_WIDE] = Key{{int16_t(c + 31), int16_t(b + 93), 61, 30}, '0'};
    DispValueGeometry& g = g_value.g;
    g.sliderX = portrait ? 20 : 60;
    g.sliderY = portrait ? 140 : 100;
    g.sliderLength = kSliderLength;
    g.sliderHeight = 20;
    g.knobWidth = 20;
    g.knobHeight = 30;
    g.knobY = portrait ? 135 : 95;
    g.valueLineY = 50;
    g.field = GdiRect{5, int16_t(portrait ? 45 : 70), int16_t(portrait ? 230 : 200), 50};
    g.maxRow = GdiRect{g.field.x, int16_t(portrait ? 90 : 40), g.field.width, 25};
    g.minRow = GdiRect{g.field.x, int16_t(portrait ? 30 : 110), g.field.width, 25};
}

// ---- Starts -------------------------------------------------------------------------------------

CENDRA_RESULT CA_EditValueStart(int16_t view, float minimum, float maximum, float* value, const char* format)
{
    // Limits that are not numbers, or not in order, and unusable formats start nothing.
    if (!value || !format || !(maximum > minimum) || !std::isfinite(minimum) || !std::isfinite(maximum) ||
        !DispEditFormatUsable(format))
        return Refuse(__LINE__, "CA_EditValueStart");
    char copy[kEditFormatMax + 1];
    const size_t n = strnlen(format, kEditFormatMax);
    std::memcpy(copy, format, n);
    copy[n] = 0;
    NumberLayout layout;
    SplitFormat(copy, layout);
    const float start = !(*value >= minimum) || *value > maximum ? (*value > maximum ? maximum : minimum) : *value;
    // The number's width: the widest number of 0, the limits, the value at the start and every
    // value the slider can reach ("%g" prints 37.5 wider than 100), so that each of them shows
    // and confirms in either view. A format whose numbers leave no room in the edit text starts
    // nothing.
    const double step = (double(maximum) - double(minimum)) / double(kSliderLength);
    const size_t room = NumberRoom(layout);
    size_t width = 0;
    const auto widen = [&](float v) {
        char t[kEditValueText];
        if (!DispEditPrint(layout.conversion, std::fabs(double(v)), t, sizeof t) || std::strlen(t) > room)
            return false;
        width = std::max(width, std::strlen(t));
        return true;
    };
    bool fits = widen(0.0f) && widen(minimum) && widen(maximum) && widen(start);
    for (int32_t offset = 0; fits && offset <= kSliderLength; ++offset)
        fits = widen(SliderValue(minimum, maximum, step, offset));
    if (!fits)
        return Refuse(__LINE__, "CA_EditValueStart");
    Begin(DISP_MODE_EDIT_VALUE, '.');
    if (start != *value)
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditValueStart");
    g_value.negative = minimum < 0;
    g_value.view = view;
    g_value.minimum = minimum;
    g_value.maximum = maximum;
    g_value.value = start;
    g_value.hostValue = value;
    std::memcpy(g_value.format, copy, n + 1);
    g_value.number = layout;
    g_value.number.width = int16_t(width);
    DispEditPrint(g_value.format, double(minimum), g_value.minText, sizeof g_value.minText);
    DispEditPrint(g_value.format, double(maximum), g_value.maxText, sizeof g_value.maxText);
    g_value.editStart = int16_t(1 + std::strlen(layout.prefix));
    g_value.editEnd = int16_t(g_value.editStart + g_value.number.width);
    g_value.cursor = g_value.editStart;
    g_value.step = step;
    g_value.knob = KnobOf(start);
    FormatValue(start, g_value.text, sizeof g_value.text);
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValueDateStart(int16_t* day, int16_t* month, int16_t* year)
{
    if (!day || !month || !year)
        return Refuse(__LINE__, "CA_EditValueDateStart");
    Begin(DISP_MODE_EDIT_DATE, '.');
    g_value.day = day;
    g_value.month = month;
    g_value.year = year;
    PrintFixed(g_value.text, sizeof g_value.text, " %02d.%02d.%04d", int(*day), int(*month), int(*year));
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValueTimeStart(int16_t, int16_t* hour, int16_t* minute)
{
    if (!hour || !minute)
        return Refuse(__LINE__, "CA_EditValueTimeStart");
    Begin(DISP_MODE_EDIT_TIME, ':');
    g_value.hour = hour;
    g_value.minute = minute;
    PrintFixed(g_value.text, sizeof g_value.text, " %02d:%02d", int(*hour), int(*minute));
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValuePWStart(uint32_t* pin, int16_t masked)
{
    if (!pin)
        return Refuse(__LINE__, "CA_EditValuePWStart");
    Begin(DISP_MODE_EDIT_PIN, ' ');
    g_value.masked = masked == 1;
    g_value.pin = pin;
    PrintFixed(g_value.text, sizeof g_value.text, " %05ld", long(int32_t(*pin)));
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValueIPStart(uint8_t* address, int16_t)
{
    if (!address)
        return Refuse(__LINE__, "CA_EditValueIPStart");
    Begin(DISP_MODE_EDIT_IP, '.');
    g_value.ip = address;
    PrintAddress();
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValueIPPortStart(int16_t* port)
{
    if (!port)
        return Refuse(__LINE__, "CA_EditValueIPPortStart");
    Begin(DISP_MODE_EDIT_PORT, '.');
    g_value.port = port;
    PrintFixed(g_value.text, sizeof g_value.text, " %05ld", long(uint16_t(*port)));
    return DispSetLastResult(RET_OK);
}

// ---- Ending ---------------------------------------------------------------------------------------

CENDRA_RESULT CA_EditValueEndEditMode(int16_t flag)
{
    const int16_t mode = DispModeWord();
    if (mode == DISP_MODE_NORMAL)
        return DispSetLastResult(RET_FALSE);
    if (!ValueMode(mode)) {
        Report(ERR_INVALID_ARG, __LINE__, "CA_EditValueEndEditMode");
        return ERR_INVALID_ARG;
    }
    static const char* const names[] = {"", "", "CA_EditValueEnd", "CA_EditValueDateEnd", "CA_EditValueTimeEnd",
                                        "CA_EditValuePWEnd", "", "", "", "CA_EditValueIPEnd", "CA_EditValueIPPortEnd"};
    const char* function = names[mode];
    DispSetModeWord(DISP_MODE_NORMAL);
    bool accepted = true;
    // Values read from the text, written to the host only when all of them are accepted.
    int d = 0, m = 0, y = 0, h = 0, mi = 0;
    long number = 0;
    int ip[4] = {};
    switch (mode) {
    case DISP_MODE_EDIT_VALUE:
        accepted = ReadValueText(mode, function);
        break;
    // The other modes' texts hold digits and their separator only: a character of the keyboard
    // map such as "-" or a letter makes them unreadable.
    case DISP_MODE_EDIT_DATE: {
        if (!DigitsOnly(g_value.text, '.') || ScanFixed(g_value.text, "%d.%d.%d", &d, &m, &y) != 3) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
            break;
        }
        // The calendar's days: 29 February only in leap years, no day 0.
        if (m < 1 || m > 12 || d < 1 || d > DaysOf(m, y)) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
        }
        break;
    }
    case DISP_MODE_EDIT_TIME:
        if (!DigitsOnly(g_value.text, ':') || ScanFixed(g_value.text, "%d:%d", &h, &mi) != 2 || h > 23 || mi > 59) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
        }
        break;
    case DISP_MODE_EDIT_PIN:
        if (!DigitsOnly(g_value.text, ' ') || ScanFixed(g_value.text, "%ld", &number) != 1) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
        }
        break;
    case DISP_MODE_EDIT_IP:
        // Octets above 255 are refused as a port above 65535 is; the text shows the host's address again.
        if (!DigitsOnly(g_value.text, '.') ||
            ScanFixed(g_value.text, " %d.%d.%d.%d", &ip[0], &ip[1], &ip[2], &ip[3]) != 4 ||
            *std::max_element(ip, ip + 4) > 255) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
            PrintAddress();
        }
        break;
    case DISP_MODE_EDIT_PORT:
        if (!DigitsOnly(g_value.text, '.') || ScanFixed(g_value.text, " %ld", &number) != 1 || number < 0 ||
            number > 65535) {
            Report(ERR_INVALID_ARG, __LINE__, function);
            accepted = false;
            PrintFixed(g_value.text, sizeof g_value.text, " %05ld", long(uint16_t(*g_value.port)));
        }
        break;
    default:
        break;
    }
    CENDRA_RESULT result = RET_FALSE;
    if (flag == 1 && accepted) {
        switch (mode) {
        case DISP_MODE_EDIT_VALUE: *g_value.hostValue = g_value.value; break;
        case DISP_MODE_EDIT_DATE:
            *g_value.day = int16_t(d);
            *g_value.month = int16_t(m);
            *g_value.year = int16_t(y);
            break;
        case DISP_MODE_EDIT_TIME:
            *g_value.hour = int16_t(h);
            *g_value.minute = int16_t(mi);
            break;
        case DISP_MODE_EDIT_PIN: *g_value.pin = uint32_t(int32_t(number)); break;
        case DISP_MODE_EDIT_IP:
            for (int i = 0; i < 4; ++i)
                g_value.ip[3 - i] = uint8_t(ip[i]);
            break;
        case DISP_MODE_EDIT_PORT: *g_value.port = int16_t(uint16_t(number)); break;
        default: break;
        }
        result = RET_OK;
    }
    g_value.pressed = -1;
    g_value.masked = false;
    DispSetLastResult(result);
    DispEditCallbackResult(KindOf(mode), result);
    return result;
}

// ---- Keys and touches -----------------------------------------------------------------------------

CENDRA_RESULT CA_EditValueSetCharacter(char character)
{
    if (!ValueMode(DispModeWord()) || !Printable(character))
        return DispSetLastResult(RET_FALSE);
    const int16_t n = TextLength();
    if (n < 2)
        return DispSetLastResult(RET_FALSE);
    if (DispModeWord() == DISP_MODE_EDIT_PIN && g_value.masked && g_value.cursor >= 5) {
        if (g_value.cursor < n)
            g_value.text[g_value.cursor] = character;
        return CA_EditValueEndEditMode(1);
    }
    // The cursor runs over the characters the keypad overwrites and comes back to their start.
    const int16_t end = EditEnd();
    if (g_value.cursor < end && g_value.text[g_value.cursor] == g_value.separator)
        ++g_value.cursor;
    if (g_value.cursor >= end || g_value.cursor < g_value.editStart)
        g_value.cursor = g_value.editStart;
    if (g_value.cursor >= end)
        return DispSetLastResult(RET_FALSE);
    g_value.text[g_value.cursor] = character;
    ++g_value.cursor;
    CA_EditValueDraw(nullptr, -1);
    return DispSetLastResult(RET_OK);
}

CENDRA_RESULT CA_EditValueMakeKeyEvent(int16_t key)
{
    switch (key) {
    case VALUE_KEY_CONFIRM:
    case VALUE_KEY_CANCEL:
        if (!ValueMode(DispModeWord()))
            return Refuse(__LINE__, "CA_EditValueMakeKeyEvent");
        return CA_EditValueEndEditMode(key == VALUE_KEY_CONFIRM ? 1 : 0);
    case VALUE_KEY_SIGN:
        g_value.text[0] = g_value.text[0] == '-' ? ' ' : '-';
        CA_EditValueDraw(nullptr, -1);
        return DispSetLastResult(RET_OK);
    default:
        if (key < 0 || key > VALUE_KEY_ZERO_WIDE)
            return Refuse(__LINE__, "CA_EditValueMakeKeyEvent");
        return CA_EditValueSetCharacter(g_value.keys[key].character);
    }
}

CENDRA_RESULT CA_EditValueHighlightKey(GdiCtx* given, int16_t key)
{
    Ctx c(given);
    GdiCtx* ctx = c.get();
    const int16_t previous = g_value.pressed;
    const bool valid = key >= 0 && key < kValueKeys;
    if (ctx && previous >= 0 && previous != key)
        DrawFace(ctx, previous, false);
    if (ctx && valid)
        DrawFace(ctx, key, true);
    g_value.pressed = valid ? key : -1;
    return RET_OK;
}

CENDRA_RESULT CA_EditValueDraw(GdiCtx* given, int16_t knob)
{
    if (!ValueMode(DispModeWord()))
        return DispSetLastResult(RET_FALSE);
    Ctx c(given);
    GdiCtx* ctx = c.get();
    if (!ctx)
        return Refuse(__LINE__, "CA_EditValueDraw");
    const bool slider = DispModeWord() == DISP_MODE_EDIT_VALUE && g_value.view == 1;
    if (DispModeWord() == DISP_MODE_EDIT_VALUE && (g_value.view < 0 || g_value.view > 2))
        return Refuse(__LINE__, "CA_EditValueDraw");
    if (slider)
        DrawSlider(ctx, knob < 0 ? g_value.knob : knob);
    else
        DrawKeypad(ctx);
    return RET_OK;
}

CENDRA_RESULT CA_TouchEditValue(GdiCtx* given, int16_t x, int16_t y, int16_t kind)
{
    if (!ValueMode(DispModeWord()))
        return RET_FALSE;
    const DispValueGeometry& g = g_value.g;
    if (DispModeWord() == DISP_MODE_EDIT_VALUE && g_value.view == 1) {
        if (!(x >= g.sliderX && x <= g.sliderX + g.sliderLength && y >= g.knobY && y < g.knobY + g.knobHeight))
            return RET_FALSE;
        if (kind == DISP_TOUCH_DOWN || kind == DISP_TOUCH_MOVE) {
            SetSliderValue(x);
            return RET_OK;
        }
        if (kind == DISP_TOUCH_UP)
            return RET_OK;
        return Refuse(__LINE__, "CA_TouchEditValue");
    }
    if (kind == 3)
        return RET_FALSE;
    if (kind != DISP_TOUCH_DOWN && kind != DISP_TOUCH_MOVE && kind != DISP_TOUCH_UP)
        return Refuse(__LINE__, "CA_TouchEditValue");
    int16_t hit = -1;
    auto in = [&](int16_t k) {
        const GdiRect& r = g_value.keys[k].r;
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    };
    for (int16_t k = 0; k <= 8 && hit < 0; ++k)
        if (in(k))
            hit = k;
    if (hit < 0) {
        if (g_value.negative) {
            if (in(VALUE_KEY_SIGN))
                hit = VALUE_KEY_SIGN;
            else if (in(VALUE_KEY_ZERO_WIDE))
                hit = VALUE_KEY_ZERO_WIDE;
        } else if (in(VALUE_KEY_ZERO)) {
            hit = VALUE_KEY_ZERO;
        }
    }
    CA_EditValueHighlightKey(given, hit);
    if (kind == DISP_TOUCH_UP && hit >= 0)
        return CA_EditValueMakeKeyEvent(hit);
    return RET_OK;
}

CENDRA_RESULT CA_EditValueKeyClickEvent(int16_t key, int16_t keySet, int16_t kind)
{
    if (kind != DISP_TOUCH_UP)
        return DispSetLastResult(RET_OK);
    if (!ValueMode(DispModeWord()))
        return DispSetLastResult(RET_FALSE);
    if (key < 0 || key > 3 || keySet < 0 || keySet > 5)
        return DispSetLastResult(RET_OK);
    const DispValueGeometry& g = g_value.g;
    if (keySet == 4)
        return CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM);
    if (keySet == 5)
        return CA_EditValueMakeKeyEvent(VALUE_KEY_CANCEL);
    if (keySet == 2) {
        switch (key) {
        case 0:
            return CA_EditValueHighlightKey(nullptr, int16_t(g_value.pressed <= 0 ? 11 : g_value.pressed - 1));
        case 1:
            return CA_EditValueHighlightKey(nullptr,
                                            int16_t(g_value.pressed < 0 || g_value.pressed >= 11 ? 0 : g_value.pressed + 1));
        case 2:
            return g_value.pressed >= 0 ? CA_EditValueMakeKeyEvent(g_value.pressed) : DispSetLastResult(RET_OK);
        default:
            return DispSetLastResult(RET_OK);
        }
    }
    if (key == 2)
        return CA_EditValueMakeKeyEvent(VALUE_KEY_CONFIRM);
    if (key == 3)
        return CA_EditValueMakeKeyEvent(VALUE_KEY_CANCEL);
    if (key == 1 && keySet != 0)
        return DispSetLastResult(RET_OK);
    switch (keySet) {
    case 0:
        if (DispModeWord() != DISP_MODE_EDIT_VALUE)
            return DispSetLastResult(RET_OK);
        if (key == 0 && g_value.knob > g.sliderX)
            SetSliderValue(int16_t(g_value.knob - 1));
        else if (key == 1 && g_value.knob < g.sliderX + g.sliderLength)
            SetSliderValue(int16_t(g_value.knob + 1));
        return DispSetLastResult(RET_OK);
    case 1:
        return DispSetLastResult(CA_EditValueChangeViewMode(0));
    case 3:
        if (DispModeWord() == DISP_MODE_EDIT_VALUE)
            ReadValueText(DISP_MODE_EDIT_VALUE, "CA_EditValueKeyClickEvent");
        return DispSetLastResult(CA_EditValueChangeViewMode(1));
    default:
        return DispSetLastResult(RET_OK);
    }
}

CENDRA_RESULT CA_EditValueModeKeyClickEvent(int16_t, int16_t key, int16_t element, int16_t, int16_t kind)
{
    return CA_EditValueKeyClickEvent(key, element, kind);
}

int16_t CA_EditValueGetView() { return g_value.view; }

CENDRA_RESULT CA_EditValuePrepareView(int16_t view)
{
    if (view < 0 || view > 2)
        return ERR_INVALID_ARG;
    g_value.view = view;
    if (DispModeWord() != DISP_MODE_EDIT_VALUE)
        return RET_OK;
    // Either view shows the working value: the slider's value line also after a typed text that
    // read as no number (the host's value again).
    FormatValue(g_value.value, g_value.text, sizeof g_value.text);
    if (view == 1)
        g_value.knob = KnobOf(g_value.value);
    else
        g_value.cursor = g_value.editStart;
    return RET_OK;
}

int16_t CA_EditValueGetHidePW() { return DispModeWord() == DISP_MODE_EDIT_PIN && g_value.masked ? 1 : 0; }

const DispValueShown& CA_EditValueShown() { return g_value.shown; }
const char* CA_EditValueText() { return g_value.text; }
int16_t CA_EditValueCursor() { return g_value.cursor; }
int16_t CA_EditValuePressedKey() { return g_value.pressed; }
int16_t CA_EditValueKnob() { return g_value.knob; }
float CA_EditValueWorking() { return g_value.value; }
GdiRect CA_EditValueKey(int16_t key) { return key >= 0 && key < kValueKeys ? g_value.keys[key].r : GdiRect{}; }
const DispValueGeometry& CA_EditValueGeometry() { return g_value.g; }
