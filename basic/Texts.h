#pragma once
// The library's texts (Windows-1252), by their numbers 200 to 214.
#include "basic/Export.h"

namespace kavrin {

// The text of that number; the empty text for a number without entry.
KAVRIN_EXPORT const AnsiString& LibraryText(int id);

} // namespace kavrin
