/*
 * Reads the wizard's texts from the application text table, parses whole decimal integers with
 * saturation, and maps a code-page text to a font character set through the Qt support layer,
 * counting a non-number as 1252.
 */
#include "wizard/WizardSupport.h"

#include <limits>

#include "app/include/TextTable.h"
#include "platform/qt/QtSupport.h"

namespace jorvel {

const std::string& WizText(int id) { return anvira::TextTable::WizardText(id); }

bool ParseDecimal(const std::string& text, long long& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    // Once v reaches this limit, later digits are still checked but no longer added, so v * 10 + 9
    // can never overflow and a 30-digit text still parses to a large value.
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
    // Code pages outside 0..65535 give charset 1 without asking the Qt layer.
    return codePage >= 0 && codePage <= 65535 ? platform::qt::CharsetOfCodePage(static_cast<int>(codePage)) : 1;
}

} // namespace jorvel
