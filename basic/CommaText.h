#pragma once
// The class library's comma text: items joined by commas, quoted where needed.
#include <string>
#include <vector>

#include "basic/Export.h"

namespace kavrin {

// Joins the items; an item holding a double quote, a comma or a code from 1 to 32 is quoted,
// its double quotes doubled. A list of exactly one empty item gives two double quotes.
KAVRIN_EXPORT AnsiString JoinCommaText(const std::vector<AnsiString>& items);
// Splits a comma text into its items.
KAVRIN_EXPORT std::vector<AnsiString> SplitCommaText(const AnsiString& text);

} // namespace kavrin
