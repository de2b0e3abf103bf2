#include "app/include/HexFileCheck.h"

#include <algorithm>

namespace anvira {

namespace {

constexpr size_t kShownLineMax = 80;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of the hex digits of a line from position from on; false when one is no digit or
// a digit is left over.
bool DecodeHex(std::string_view line, size_t from, std::string& bytes) {
    bytes.clear();
    if ((line.size() - from) % 2 != 0)
        return false;
    for (size_t i = from; i < line.size(); i += 2) {
        const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<char>(hi << 4 | lo));
    }
    return true;
}

uint8_t Byte(const std::string& bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

// One sound record: its type (Intel-HEX) or kind (S-records), address and data length.
struct TRecord {
    int type = -1;
    uint32_t address = 0;
    size_t count = 0;
    uint16_t value = 0;  // Intel-HEX types 02 and 04: the address value
};

// An Intel-HEX line of the standard: ':', count n, address, type, n bytes, checksum, exactly
// 2n + 11 characters, the 8-bit sum of its bytes 0.
bool IntelRecord(std::string_view line, std::string& bytes, TRecord& r) {
    if (line.size() < 11 || line[0] != ':' || !DecodeHex(line, 1, bytes))
        return false;
    const size_t n = Byte(bytes, 0);
    if (bytes.size() != n + 5)
        return false;
    uint8_t sum = 0;
    for (char b : bytes)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b));
    if (sum != 0)
        return false;
    r.type = Byte(bytes, 3);
    r.address = static_cast<uint32_t>(Byte(bytes, 1)) << 8 | Byte(bytes, 2);
    r.count = n;
    r.value = n >= 2 ? static_cast<uint16_t>(Byte(bytes, 4) << 8 | Byte(bytes, 5)) : 0;
    return true;
}

// The fields of an Intel-HEX line at their fixed places, as the hex image takes them when it
// has checked the line: count, address, type, and the address value of types 02 and 04.
bool IntelFields(std::string_view line, TRecord& r) {
    int v[6];
    if (line.size() < 11 || line[0] != ':')
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return false;
        v[i] = hi << 4 | lo;
    }
    r.count = static_cast<size_t>(v[0]);
    r.address = static_cast<uint32_t>(v[1] << 8 | v[2]);
    r.type = v[3];
    r.value = 0;
    if (line.size() >= 13) {
        for (size_t i = 4; i < 6; ++i) {
            const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
            v[i] = hi < 0 || lo < 0 ? 0 : hi << 4 | lo;
        }
        r.value = static_cast<uint16_t>(v[4] << 8 | v[5]);
    }
    return true;
}

// An S1 line: "S1", count c = n + 3, address, n bytes, checksum; the sum of its bytes 0xFF.
bool S1Record(std::string_view line, std::string& bytes, TRecord& r) {
    if (line.size() < 10 || !DecodeHex(line, 2, bytes))
        return false;
    const size_t c = Byte(bytes, 0);
    if (c < 3 || bytes.size() != c + 1)
        return false;
    uint8_t sum = 0;
    for (char b : bytes)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b));
    if (sum != 0xFF)
        return false;
    r.address = static_cast<uint32_t>(Byte(bytes, 1)) << 8 | Byte(bytes, 2);
    r.count = c - 3;
    return true;
}

// Blank: nothing but blanks, tabs, CRs and the end-of-file mark of old editors (Ctrl-Z).
bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r\x1A") == std::string_view::npos; }

// A line that the hex image skips but that holds a record behind other characters: a UTF-8
// byte-order mark (an editor's), blanks or tabs before ':', or before an S-record with data or
// its end; also an S-record in small letters. The image would drop its data or its address.
bool HidesRecord(std::string_view line) {
    size_t at = 0;
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    at = std::min(line.find_first_not_of(" \t", at), line.size());
    const std::string_view rest = line.substr(at);
    if (rest.empty())
        return false;
    const bool sRecord = rest.size() >= 2 && (rest[0] == 'S' || rest[0] == 's') && rest[1] >= '1' && rest[1] <= '9';
    return (rest[0] == ':' || sRecord) && (at > 0 || rest[0] == 's');
}

// A line for the box; a CR that is part of the line shows as "<CR>".
std::string Shown(std::string_view line) {
    std::string s;
    for (char c : line.substr(0, kShownLineMax))
        s += c == '\r' ? std::string_view("<CR>") : std::string_view(&c, 1);
    if (line.size() > kShownLineMax)
        s += "...";
    return s;
}

// The lines of a text: LF ends a line. Every CR is dropped, as the hex image reads them; or,
// as the bootstrap loader reads them (a text-mode read), only the CR right before the LF.
class Lines {
public:
    Lines(std::string_view text, bool asLoader) : text_(text), asLoader_(asLoader) {}
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        const size_t lf = text_.find('\n', pos_);
        std::string_view raw = text_.substr(pos_, lf == std::string_view::npos ? std::string_view::npos : lf - pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
        ++number_;
        if (asLoader_ && !raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        if (asLoader_ || raw.find('\r') == std::string_view::npos) {
            line = raw;
        } else {
            scratch_.assign(raw);
            std::erase(scratch_, '\r');
            line = scratch_;
        }
        return true;
    }
    int Number() const { return number_; }

private:
    std::string_view text_;
    bool asLoader_;
    size_t pos_ = 0;
    int number_ = 0;
    std::string scratch_;
};

void At(THexWhole& w, THexGap gap, int line, std::string_view text) {
    w.gap = gap;
    w.line = line;
    w.lineText = Shown(text);
}

} // namespace

THexWhole CheckHexWhole(std::string_view text, std::string_view section, const THexRule& rule) {
    THexWhole w;
    if (text.empty()) {
        w.gap = THexGap::Empty;
        return w;
    }
    Lines lines(text, rule.strictIntelHex);
    std::string_view line;
    const bool tagged = !section.empty();
    if (tagged) {
        const std::string tag = "<" + std::string(section) + ">";
        bool found = false;
        while (!found && lines.Next(line))
            found = line == tag;
        if (!found) {
            w.gap = THexGap::NoBlock;
            return w;
        }
    }

    // The records up to the end record, the first tag line or the end of the text.
    std::string bytes;
    bool data = false;
    uint32_t ext = 0;
    int notIntel = 0, hidden = 0, stopLine = 0, lastLine = 0;
    std::string notIntelText, hiddenText, stopText, lastText;
    bool atTag = false;
    while (lines.Next(line)) {
        if (!Blank(line)) {
            lastLine = lines.Number();
            lastText = Shown(line);
        }
        TRecord r;
        bool end = false;
        // Strict: only a sound record counts. Otherwise the hex image has read the lines already
        // and has taken each record by its fields; a data record is counted only when sound.
        const bool intel = !line.empty() && line[0] == ':' &&
                           (rule.strictIntelHex ? IntelRecord(line, bytes, r) : IntelFields(line, r));
        if (intel) {
            if (r.type == 0 && r.count > 0 && (rule.strictIntelHex || IntelRecord(line, bytes, r))) {
                const uint64_t a = uint64_t(ext) + r.address;
                data = data || (a <= rule.last && a + r.count - 1 >= rule.first);
            } else if (r.type == 1) {
                end = true;
            } else if (r.type == 2 || r.type == 4) {
                ext = r.type == 2 ? uint32_t(r.value) << 4 : uint32_t(r.value) << 16;
            }
        } else if (!line.empty() && line[0] == '<') {
            atTag = true;
            stopLine = lines.Number();
            stopText = Shown(line);
            break;
        } else {
            if (rule.strictIntelHex && notIntel == 0) {
                notIntel = lines.Number();
                notIntelText = Shown(line);
            }
            if (!rule.strictIntelHex && hidden == 0 && HidesRecord(line)) {
                hidden = lines.Number();
                hiddenText = Shown(line);
            }
            // A faulty record counts its data by its fields under the strict rule, so that the
            // line it cannot send is named rather than a lack of data.
            if (rule.strictIntelHex && !line.empty() && line[0] == ':' && IntelFields(line, r) && r.type == 0 &&
                r.count > 0) {
                const uint64_t a = uint64_t(ext) + r.address;
                data = data || (a <= rule.last && a + r.count - 1 >= rule.first);
            }
            // S-records: their data count under both rules, so that the strict rule names the
            // line it cannot send rather than a lack of data; only the lenient rule ends at S9.
            if (line.size() >= 2 && line[0] == 'S') {
                if (line[1] == '9')
                    end = !rule.strictIntelHex;
                else if (line[1] == '1' && S1Record(line, bytes, r) && r.count > 0)
                    data = data || (r.address <= rule.last && uint64_t(r.address) + r.count - 1 >= rule.first);
            }
        }
        if (end) {
            w.endLine = lines.Number();
            break;
        }
    }

    // Named first: it may be the very record whose data the block lacks.
    if (hidden != 0) {
        At(w, THexGap::HiddenRecord, hidden, hiddenText);
        return w;
    }
    if (!data) {
        w.gap = THexGap::NoData;
        return w;
    }
    if (notIntel != 0) {
        At(w, THexGap::NotIntelHex, notIntel, notIntelText);
        return w;
    }
    if (w.endLine == 0) {
        if (atTag)
            At(w, THexGap::NoEnd, stopLine, stopText);
        else
            At(w, THexGap::NoEnd, lastLine, lastText);
        return w;
    }

    // Behind the end record: blank lines, and then the closing tag line of a tagged block.
    const std::string closing = tagged ? "</" + std::string(section) + ">" : std::string();
    while (lines.Next(line)) {
        if (Blank(line))
            continue;
        if (tagged && line.substr(0, line.find_last_not_of(" \t\r\x1A") + 1) == closing)
            return w;  // blanks or the end-of-file mark behind the tag change nothing
        At(w, tagged && line[0] == '<' ? THexGap::NoClosingTag : THexGap::AfterEnd, lines.Number(), line);
        return w;
    }
    if (tagged)
        w.gap = THexGap::NoClosingTag;
    return w;
}

std::string HexGapText(const THexWhole& w, std::string_view section, std::string_view what) {
    const std::string n = std::to_string(w.line);
    const std::string end = std::to_string(w.endLine);
    const std::string cut = "Die Datei ist unvollst\xE4ndig: ";
    switch (w.gap) {
    case THexGap::None:
        return std::string();
    case THexGap::Empty:
        return "Die Datei ist leer.";
    case THexGap::NoBlock:
        return "Die Datei enth\xE4lt die Zeile \"<" + std::string(section) + ">\" nicht.";
    case THexGap::NoData:
        return "Die Datei enth\xE4lt keine Daten f\xFCr " + std::string(what) + ".";
    case THexGap::NotIntelHex:
        return "Die Datei ist in Zeile " + n + " fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n" +
               w.lineText;
    case THexGap::HiddenRecord:
        return "Die Datei ist in Zeile " + n + " fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n" + w.lineText;
    case THexGap::NoEnd:
        if (!w.lineText.empty() && w.lineText[0] == '<')
            return cut + "vor Zeile " + n + " \"" + w.lineText + "\" fehlt der Endedatensatz.";
        return cut + "der Endedatensatz fehlt, die Datei endet mit Zeile " + n + ".";
    case THexGap::NoClosingTag:
        return cut + "hinter dem Endedatensatz in Zeile " + end + " fehlt die Zeile \"</" + std::string(section) +
               ">\".";
    case THexGap::AfterEnd:
        return "Die Datei ist in Zeile " + n + " fehlerhaft (Daten hinter dem Endedatensatz in Zeile " + end + "):\n" +
               w.lineText;
    }
    return std::string();
}

} // namespace anvira
