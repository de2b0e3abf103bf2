#pragma once
// Small helpers of the wizard pages: texts, conversions at the Qt boundary, number reading
// and the layout of the masked address field.
#include <QString>
#include <string>

namespace jorvel {

// A text of the wizard's own table (8-bit, Windows-1252).
const std::string& WizText(int id);

// Windows-1252 text to a QString and back (characters the code page lacks become '?').
QString ToQt(const std::string& cp1252);
std::string FromQt(const QString& text);

// A whole text as a decimal integer: an optional sign and at least one digit, nothing else.
// Values beyond the 64-bit range saturate (they are out of every range the pages accept).
bool ParseDecimal(const std::string& text, long long& value);

// The font character set of the pages for the code-page text of the UI language
// (1250 -> 238, 1251 -> 204, 1253 -> 161, 1254 -> 162, else 1; no number counts as 1252).
int FontCharsetOfCodePage(const std::string& codePageText);

std::string RemoveBlanks(const std::string& text);

// Dotted address text laid into the 15 places of the masked field: each octet right-aligned
// in three places ("192.168.1.10" gives "192.168.  1. 10"); text that does not split into
// four parts of at most three characters gives the empty field "   .   .   .   ".
std::string MaskTextOfAddress(const std::string& dotted);

// Where a typed "." finds its dot: the first "." at or after caret - 1 (0 for caret 0) up to
// the last place but one of the field text; -1 when there is none.
int DotForKey(const std::string& fieldText, int caret);

} // namespace jorvel
