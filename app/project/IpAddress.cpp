/*
 * Converts IPv4 addresses between dotted text and a 32-bit value, with the first octet in the top
 * byte. TIpProperty does the parsing and formatting and throws on bad text. TIpAddressBase keeps
 * text, value and the last error message together; its converters catch the exceptions and report
 * success as a bool. A failed conversion never changes the value.
 */
#include "app/project/IpAddress.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/include/TextTable.h"

namespace anvira {

namespace {

// One part of a dotted quad: blanks around it allowed, then 1 or more decimal digits, 0..255.
std::optional<uint32_t> ParseOctet(std::string_view part) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // A part that is empty or only blanks fails, for example the third part of "1.2..4".
    if (part.empty()) return std::nullopt;
    uint32_t v = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        // Leading zeros are read as decimal, so "010" gives 10.
        v = v * 10 + static_cast<uint32_t>(c - '0');
        // The limit is checked after every digit: "255" passes, while "256" fails on its third
        // digit, before any overflow can happen.
        if (v > 255) return std::nullopt;   // also stops long runs of digits from overflowing
    }
    return v;
}

} // namespace

std::string TIpProperty::InvalidTextMessage(const std::string& text) {
    return "Zeichenkette " + text + " ergibt keine g\xFCltige IP.";
}

// For example, "1.2.3" gives the parts "1", "2", "3" and "", which fails on the empty last part.
// "1.2.3.4.5" leaves "4.5" as the last part, which fails on its dot.
void TIpProperty::SetAsString(const std::string& text) {
    // Cut at the first three dots; a missing part is empty, a fourth dot stays in the last part.
    std::string_view rest(text);
    std::string_view parts[4];
    for (int i = 0; i < 3; ++i) {
        size_t dot = rest.find('.');
        // Fewer than three dots: the rest becomes this part and all later parts stay empty.
        if (dot == std::string_view::npos) {
            parts[i] = rest;
            rest = std::string_view();
            for (int j = i + 1; j < 4; ++j) parts[j] = std::string_view();
            break;
        }
        parts[i] = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
        // After the third dot, everything that is left is the fourth part.
        if (i == 2) parts[3] = rest;
    }
    // The value is built in a local, so a throw midway leaves value_ unchanged.
    uint32_t value = 0;
    for (const std::string_view& part : parts) {
        std::optional<uint32_t> octet = ParseOctet(part);
        if (!octet) throw EIpPropertyError(InvalidTextMessage(text));
        value = (value << 8) | *octet;
    }
    value_ = value;
}

std::string TIpProperty::AsString() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (value_ >> 24) & 0xFFu, (value_ >> 16) & 0xFFu,
                  (value_ >> 8) & 0xFFu, value_ & 0xFFu);
    return buf;
}

bool TIpAddressBase::ValueToText(uint32_t value) {
    try {
        TIpProperty ip;
        ip.SetAsDWord(value);
        text_ = ip.AsString();
        return true;
    } catch (const platform::Exception& e) {
        errorText_ = e.Message();
    } catch (...) {
        // An exception that is not a platform::Exception gets text 49 as its message.
        errorText_ = TextTable::Text(49);
    }
    return false;
}

bool TIpAddressBase::TextToValue(const std::string& text) {
    try {
        TIpProperty ip;
        ip.SetAsString(text);
        std::string normalised = ip.AsString();
        value_ = ip.AsDWord();
        text_ = std::move(normalised);
        return true;
    } catch (const platform::Exception& e) {
        errorText_ = e.Message();
    } catch (...) {
        errorText_ = TextTable::Text(49);
    }
    return false;
}

bool TIpAddressBase::SetText(const std::string& text) {
    // The raw text is stored before conversion. On success TextToValue overwrites it with the
    // normalised form.
    text_ = text;
    return TextToValue(text_);
}

bool TIpAddressBase::SetValue(uint32_t value) {
    value_ = value;
    return ValueToText(value_);
}

} // namespace anvira
