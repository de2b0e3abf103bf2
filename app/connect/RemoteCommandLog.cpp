/*
 * Turns one display record into log lines: a title naming the command, then one line per field,
 * read at fixed byte offsets of the zero-filled record. TLines holds the record bytes and the
 * decimal separator, and collects lines as its field readers are called in order. CommandLogLines
 * picks the field layout by record code and hands back the collected lines. A code without a case
 * gives an empty list. LogRecord builds the lines only when both callbacks are set and Active
 * answers true, then passes each line to Line.
 */
#include "app/connect/RemoteCommandLog.h"

#include <charconv>
#include <clocale>
#include <cmath>

namespace anvira::connect {

namespace {

// Line builder for one record. Each reader call appends exactly one line, except the block helpers
// Element, Page and StatusBar, so the order of calls is the order of the log.
class TLines {
public:
    TLines(TWireBytes r, char sep) : r_(r), sep_(sep) {}

    void Title(const char* t) { lines_.emplace_back(t); }
    void U16(std::size_t off) { lines_.push_back(std::to_string(WireU16(r_, off))); }
    void S16(std::size_t off) { lines_.push_back(std::to_string(WireS16(r_, off))); }
    void U32(std::size_t off) { lines_.push_back(std::to_string(WireU32(r_, off))); }
    // The 32-bit word is read unsigned and reinterpreted as signed, so 0xFFFFFFFF is logged as -1.
    void S32(std::size_t off) { lines_.push_back(std::to_string(int32_t(WireU32(r_, off)))); }
    void F32(std::size_t off) {
        char buf[64];
        // The float is widened to double and written with up to 15 significant digits, so 0.1f
        // appears as 0.100000001490116.
        const auto res = std::to_chars(buf, buf + sizeof buf, double(WireF32(r_, off)), std::chars_format::general, 15);
        std::string s(buf, res.ptr);
        // Only the '.' is swapped for the user's separator, giving 0,100000001490116 with ','. An
        // exponent form such as 1e+20 has no point and stays as it is.
        for (char& c : s)
            if (c == '.')
                c = sep_;
        lines_.push_back(s);
    }
    // The float truncated toward zero, written as the unsigned 32-bit value it becomes.
    void F32AsU32(std::size_t off) {
        const float f = WireF32(r_, off);
        int64_t t = 0;
        // Converting a NaN, an infinity or an out-of-range float to int64_t is undefined, so those
        // cases log 0. For -1.7f, t is -1, which wraps to 4294967295.
        if (std::isfinite(f) && std::fabs(f) < 9.2e18f)
            t = int64_t(f);
        lines_.push_back(std::to_string(uint32_t(uint64_t(t))));
    }
    // A fixed-length text field, at most n characters up to its first zero.
    void Text(std::size_t off, std::size_t n) {
        std::string s;
        // The loop stops at n characters even when no zero byte comes. Bytes are copied raw, with
        // no character conversion.
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t c = WireU8(r_, off + i);
            if (c == 0)
                break;
            s.push_back(char(c));
        }
        lines_.push_back(s);
    }
    void Label(const char* label, uint64_t n) { lines_.push_back(label + std::to_string(n)); }
    void Flag(std::size_t off, const char* prefix) {
        // Any nonzero 16-bit value counts as TRUE.
        lines_.push_back(std::string(prefix) + (WireU16(r_, off) == 0 ? "FALSE" : "TRUE"));
    }
    void Add(std::string s) { lines_.push_back(std::move(s)); }

    // Writes the display-element block that starts at offset e, framed by begin and end markers
    // that carry number. Fields at e+0 to e+36 come first, then those at e+102 and later. The
    // soft-key blocks at e+38 are logged last.
    void Element(std::size_t e, uint64_t number) {
        Label("AnzeigeElement: ", number);
        for (std::size_t off : {0, 2, 4, 6, 8, 10, 12, 14})
            U16(e + off);
        S16(e + 16);
        U16(e + 18);
        U32(e + 20);
        U16(e + 24);
        U16(e + 26);
        U16(e + 28);
        U32(e + 30);
        U32(e + 34);
        U16(e + 102);
        U16(e + 104);
        for (std::size_t off : {106, 108, 110, 112, 114, 116})
            S16(e + off);
        // The 32-bit field at e+118 is logged only when the word at e+108 equals 4. Otherwise a
        // fixed text stands in its place.
        if (WireS16(r_, e + 108) == 4)
            U32(e + 118);
        else
            Title("No Datalogger");
        for (std::size_t j = 0; j < CENDRA_SOFT_KEYS; ++j) {
            // Key j starts at e+38 plus j times wire::kTaste. Its markers count j from 0, unlike
            // the element numbers, which start at 1.
            const std::size_t k = e + 38 + wire::kTaste * j;
            Label("Taste: ", j);
            U32(k + 0);
            U32(k + 4);
            U16(k + 8);
            U16(k + 10);
            S16(k + 12);
            S16(k + 14);
            Label("Taste Ende: ", j);
        }
        Label("AnzeigeElement Ende: ", number);
    }

    void Page(std::size_t p) {
        S16(p + 0);
        S16(p + 2);
        S16(p + 4);
        Flag(p + 6, "ShowStatusbar: ");
        Flag(p + 8, "ShowHeading: ");
        U32(p + 2154);
        U32(p + 2158);
        U16(p + 2162);
        U16(p + 2164);
        // Only slots whose word at +2 is nonzero are logged, numbered by used in the order they
        // appear. If slots 0 and 3 are in use, they are logged as elements 1 and 2.
        uint64_t used = 0;
        for (std::size_t i = 0; i < CENDRA_PAGE_ELEMENTS; ++i) {
            const std::size_t e = p + 10 + wire::kElement * i;
            if (WireU16(r_, e + 2) != 0)
                Element(e, ++used);
        }
    }

    void StatusBar(std::size_t s) {
        Flag(s, "Statusbar visible: ");
        for (std::size_t i = 0; i < CENDRA_STATUS_ELEMENTS; ++i) {
            const std::size_t t = s + 2 + wire::kStatusElement * i;
            // Only elements whose word at +2 equals 1 are logged. That word itself is not written.
            if (WireU16(r_, t + 2) != 1)
                continue;
            U16(t + 0);
            U16(t + 4);
            S16(t + 6);
            U32(t + 8);
            U32(t + 12);
            Text(t + 16, CENDRA_STATUS_TEXT_COPY);
        }
    }

    // Moves the collected lines out, so it is called once, after the last reader.
    std::vector<std::string> Take() { return std::move(lines_); }

private:
    TWireBytes r_;
    char sep_;
    std::vector<std::string> lines_;
};

} // namespace

char UserDecimalSeparator() {
    const std::lconv* lc = std::localeconv();
    // Reads the first character of the current C locale's decimal point and falls back to '.' when
    // the pointer is null or the string is empty.
    return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
}

// Offsets count from the start of the record, so the fields that follow the packet header begin at
// offset 4.
std::vector<std::string> CommandLogLines(uint16_t code, TWireBytes r, char sep) {
    TLines l(r, sep);
    switch (code) {
    case kDispInitDisplay:
        l.Title("DispInitDisplay");
        // The key-label references at 1242, 4 bytes each, come first in the log, ahead of the
        // display fields that start at 4.
        for (std::size_t k = 0; k < wire::kKeyLabels; ++k)
            l.S32(1242 + 4 * k);
        l.S16(4);
        l.S16(6);
        l.U16(8);
        l.U16(10);
        l.U16(12);
        l.U16(14);
        l.S16(16);
        l.Text(18, 80);
        l.U16(274);
        l.StatusBar(280);
        break;
    case kDispSetPageData:
        l.Title("DispSetPageData");
        l.S16(4);
        l.Page(6);
        break;
    case kDispSetStatusBarElementFuncText:
        l.Title("DispSetStatusBarElementFuncText");
        l.U16(4);
        l.Text(6, 40);
        break;
    case kDispSetStatusBarElementFuncSymbol:
        l.Title("DispSetStatusBarElementFuncSymbol");
        l.U16(4);
        l.U32(6);
        break;
    case kDispSetStatusBarData:
        l.Title("DispSetStatusBarData");
        l.StatusBar(4);
        break;
    case kDispSetAnzeigeelementFuncText:
        l.Title("DispSetAnzeigeelementFuncText");
        l.U16(4);
        l.Text(6, 40);
        break;
    case kDispSetAnzeigeelementFuncSymbol:
        l.Title("DispSetAnzeigeelementFuncSymbol");
        l.U16(4);
        l.U32(6);
        break;
    case kDispSetAnzeigeelementFuncPositionValue:
        l.Title("ReceiveDispSetAnzeigeelementFuncPositionValue");
        l.U16(4);
        l.U16(6);
        break;
    case kDispInitWindows: l.Title("DispInitWindows"); break;
    case kDispInitDisplayColors:
        l.Title("DispInitDisplayColors");
        l.U16(4);
        l.U32(6);
        break;
    case kDispButtonPressed:
        l.Title("DispButtonPressed");
        l.U16(4);
        break;
    case kDispButtonReleased:
        l.Title("DispButtonReleased");
        l.U16(4);
        break;
    case kDispTouch:
        l.Title("DispTouch");
        l.U16(4);
        l.U16(6);
        l.U16(8);
        break;
    case kDispEndEditMode: l.Title("DispEndEditMode"); break;
    case kDispStartEditTextMode:
        l.Title("DispStartEditTextMode");
        l.U16(4);
        l.Text(6, 33);
        break;
    case kDispStartEditValueMode:
        l.Title("DispStartEditValueMode");
        l.U16(4);
        l.F32(6);
        l.F32(10);
        l.F32AsU32(14);
        l.Text(18, 50);
        break;
    case kDispStartEditDateMode:
        l.Title("DispStartEditDateMode");
        l.U16(4);
        l.U16(6);
        l.U16(8);
        break;
    case kDispStartEditTimeMode:
        l.Title("DispStartEditTimeMode");
        l.U16(4);
        l.U16(6);
        l.U16(8);
        break;
    case kDispStartEditPWMode:
        // The PIN is a secret: the log shows that one came, never its digits.
        l.Title("DispStartEditPWMode");
        l.Add("****");
        // The PIN at offsets 4 to 7 is skipped entirely. Only the flag word at 8 is read.
        l.Flag(8, "HidePW: ");
        break;
    case kDispEndEditPWMode: l.Title("DispEndEditPWMode"); break;
    case kDispSetScrollbarBehaviour:
        l.Title("DispSetScrollbarBehaviour");
        l.U16(4);
        break;
    case kDispSetDisplayDefaultColor:
        l.Title("DispSetDisplayDefaultColor");
        l.U16(4);
        break;
    case kDispLoadStartUpPage:
        l.Title("DispLoadStartUpPage");
        l.Page(4);
        break;
    case kDispSetAnzElementData:
        l.Title("DispSetAnzElementData");
        // The word at offset 8 is both the first field of the element block and its marker number,
        // so that value appears three times in the log.
        l.Element(8, WireU16(r, 8));
        break;
    case kDispRemoteTextViewModeStartRss:
    case kDispRemoteTextViewModeStartEMail:
        // One case covers both text-view starts, and the title is picked by code. Both share the
        // identifier at 4 and the size at 8.
        l.Title(code == kDispRemoteTextViewModeStartRss ? "DispRemoteTextViewModeStartRss"
                                                         : "DispRemoteTextViewModeStartEMail");
        l.Label("u32_Identifier: ", WireU32(r, 4));
        l.Label("u16_Size: ", WireU16(r, 8));
        break;
    case kDispRemoteTextViewModeEnd: l.Title("DispRemoteTextViewModeEnd"); break;
    case kDispStartEditIPMode:
        l.Title("DispStartEditIPMode");
        // The four bytes at 4 to 7 are written in decimal and joined with no separator. Bytes 192,
        // 168, 0, 1 give 19216801.
        l.Add(std::to_string(WireU8(r, 4)) + std::to_string(WireU8(r, 5)) + std::to_string(WireU8(r, 6)) +
              std::to_string(WireU8(r, 7)));
        l.U16(8);
        break;
    case kDispEndEditIPMode: l.Title("DispEndEditIPMode"); break;
    case kDispStartEditIPPortMode:
        l.Title("DispStartEditIPPortMode");
        l.U16(4);
        break;
    case kDispEndEditIPPortMode: l.Title("DispEndEditIPPortMode"); break;
    case kDispDone: l.Title("DispDone"); break;
    case kDispRemoteSetAnzElementText:
        l.Title("DispRemoteSetAnzElementText");
        l.U16(4);
        l.Text(6, 60);
        break;
    case kDispRemoteSetAnzElementFuncText:
        l.Title("DispRemoteSetAnzElementFuncText");
        l.U16(4);
        l.Text(6, 40);
        break;
    case kDispRemoteSetMemoryBlock:
        l.Title("DispRemoteSetMemoryBlock");
        l.Label("u32_Identifier: ", WireU32(r, 4));
        l.Label("u16_Size: ", WireU16(r, 8));
        break;
    // Codes with no case, such as the heartbeat, produce no lines.
    default: break;
    }
    return l.Take();
}

void TRemoteCommandLog::LogRecord(uint16_t code, TWireBytes record) const {
    // Active and Line are std::function objects. An empty one must not be called, so both are
    // checked before Active() is asked.
    if (!Active || !Line || !Active())
        return;
    // The separator is fetched for each record, so a locale change takes effect from the next
    // record on.
    for (const std::string& line : CommandLogLines(code, record, UserDecimalSeparator()))
        Line(line);
}

} // namespace anvira::connect
