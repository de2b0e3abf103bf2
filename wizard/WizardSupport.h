#pragma once
// Small helpers of the wizard pages: texts, number reading and the font character set.
// Texts cross into Qt through platform/qt/QtSupport.h.
#include <string>

namespace jorvel {

// A text of the wizard's own table (8-bit, Windows-1252).
const std::string& WizText(int id);

// A whole text as a decimal integer: an optional sign and at least one digit, nothing else.
// Values beyond the 64-bit range saturate (they are out of every range the pages accept).
bool ParseDecimal(const std::string& text, long long& value);

// The font character set of the pages for the code-page text of the UI language
// (1250 -> 238, 1251 -> 204, 1253 -> 161, 1254 -> 162, else 1; no number counts as 1252).
int FontCharsetOfCodePage(const std::string& codePageText);

} // namespace jorvel
