/*
 * Reads and writes settings as text through the engineering tool's client and converts numbers
 * with StrToInt. Numeric reads pass the default as decimal text, so a missing key comes back as
 * the default and converts like a stored one. The typed overloads then narrow the 64-bit result,
 * and writes turn values into decimal text or "0"/"1". Without a client, reads give the default
 * with read set to false, and writes do nothing.
 */
#include "targetsys/framework/ZielsystemProfile.h"

#include "targetsys/framework/EtsClient.h"

namespace holmar {

int64_t StrToInt(const std::string& text) {
    // Declared to return int64_t so that "return fail()" fits each return statement; it always
    // throws.
    auto fail = [&]() -> int64_t { throw EConvertError("'" + text + "' ist kein g\xFCltiger Integerwert"); };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // The sign comes before the "$" or "0x" prefix, so " -$1F" gives -31.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text that ends after blanks, sign or prefix, such as "", "-" or "0x", is rejected; so are
    // trailing blanks, which reach the digit loop as non-digits.
    if (i >= text.size()) return fail();
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return fail();
        v = v * base + d;
        // Checked after each digit, so v stays below 2^32 before the next multiply and v * base
        // never overflows.
        if (v > 0xFFFFFFFFll) return fail();
    }
    if (negative) {
        // The negative limit is 2147483648, so "-2147483648" is the lowest value taken.
        if (v > 0x80000000ll) return fail();
        v = -v;
    }
    return v;
}

int64_t TZielsystemProfile::ReadNumber(const std::string& s, const std::string& k, uint32_t def, bool* read) {
    const std::string d = std::to_string(def);
    // A failed request leaves the default in place rather than an empty, unconvertible text.
    std::string value = d;
    const bool ok = client_ && client_->ProfileRead(s, k, d, value);
    if (read) *read = ok;
    return StrToInt(value);
}

// Any nonzero number, negatives included, reads as true.
bool TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, bool def, bool* read) {
    return ReadNumber(s, k, def ? 1 : 0, read) != 0;
}
// The cast keeps the low bits, so a stored 300 reads as 44.
uint8_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint8_t def, bool* read) {
    return uint8_t(ReadNumber(s, k, def, read));
}
uint16_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint16_t def, bool* read) {
    return uint16_t(ReadNumber(s, k, def, read));
}
uint32_t TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, uint32_t def, bool* read) {
    return uint32_t(ReadNumber(s, k, def, read));
}
std::string TZielsystemProfile::ProfileRead(const std::string& s, const std::string& k, const std::string& def,
                                            bool* read) {
    std::string value = def;
    const bool ok = client_ && client_->ProfileRead(s, k, def, value);
    if (read) *read = ok;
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
