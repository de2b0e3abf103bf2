#include "wizard/WizardSupport.h"

#include <limits>

#include "app/include/TextTable.h"
#include "platform/CodePage.h"

namespace jorvel {

const std::string& WizText(int id) { return TextTable::WizardText(id); }

QString ToQt(const std::string& cp1252) { return QString::fromStdString(platform::Cp1252ToUtf8(cp1252)); }

std::string FromQt(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }

bool ParseDecimal(const std::string& text, long long& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 1;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        if (v < limit)
            v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

int FontCharsetOfCodePage(const std::string& codePageText) {
    long long codePage = 1252;
    if (!ParseDecimal(codePageText, codePage))
        codePage = 1252;
    switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    default: return 1;
    }
}

std::string RemoveBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

std::string MaskTextOfAddress(const std::string& dotted) {
    static const std::string empty = "   .   .   .   ";
    std::string out;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = dotted.find('.', start);
        if ((part < 3) == (dot == std::string::npos))
            return empty;
        const std::string octet = dotted.substr(start, part < 3 ? dot - start : std::string::npos);
        if (octet.size() > 3 || octet.find(' ') != std::string::npos)
            return empty;
        if (part > 0)
            out += '.';
        out += std::string(3 - octet.size(), ' ') + octet;
        start = dot + 1;
    }
    return out;
}

int DotForKey(const std::string& fieldText, int caret) {
    const int last = static_cast<int>(fieldText.size()) - 2;
    for (int i = caret > 0 ? caret - 1 : 0; i <= last; ++i)
        if (fieldText[static_cast<size_t>(i)] == '.')
            return i;
    return -1;
}

} // namespace jorvel
