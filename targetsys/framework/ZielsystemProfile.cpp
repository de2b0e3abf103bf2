#include "targetsys/framework/ZielsystemProfile.h"

#include "targetsys/framework/EtsClient.h"

namespace holmar {

int64_t StrToInt(const std::string& text) {
    auto fail = [&]() -> int64_t { throw EConvertError("'" + text + "' ist kein g\xFCltiger Integerwert"); };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return fail();
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return fail();
        v = v * base + d;
        if (v > 0xFFFFFFFFll) return fail();
    }
    if (negative) {
        if (v > 0x80000000ll) return fail();
        v = -v;
    }
    return v;
}

int64_t TZielsystemProfile::ReadNumber(const std::string& s, const std::string& k, uint32_t def) {
    const std::string d = std::to_string(def);
    // A failed request leaves the default in place rather than an empty, unconvertible text.
    std::string value = d;
    if (client_) client_->ProfileRead(s, k, d, value);
    return StrToInt(value);
}

bool TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, bool def) {
    return ReadNumber(s, k, def ? 1 : 0) != 0;
}
uint8_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint8_t def) {
    return uint8_t(ReadNumber(s, k, def));
}
uint16_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint16_t def) {
    return uint16_t(ReadNumber(s, k, def));
}
uint32_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint32_t def) {
    return uint32_t(ReadNumber(s, k, def));
}
std::string TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, const std::string& def) {
    std::string value = def;
    if (client_) client_->ProfileRead(s, k, def, value);
    return value;
}

void TZielsystemProfile::ProfileWrite(const std::string& s, const std::string& k, bool v) {
    ProfileWrite(s, k, std::string(v ? "1" : "0"));
}
void TZielsystemProfile::ProfileWrite(const std::string& s, const std::string& k, uint8_t v) {
    ProfileWrite(s, k, std::to_string(v));
}
void TZielsystemProfile::ProfileWrite(const std::string& s, const std::string& k, uint16_t v) {
    ProfileWrite(s, k, std::to_string(v));
}
void TZielsystemProfile::ProfileWrite(const std::string& s, const std::string& k, uint32_t v) {
    ProfileWrite(s, k, std::to_string(v));
}
void TZielsystemProfile::ProfileWrite(const std::string& s, const std::string& k, const std::string& v) {
    if (client_) client_->ProfileWrite(s, k, v);
}

} // namespace holmar
