/*
 * Looks up the library's fixed texts by number in a map that is built once, on the first call.
 */
#include "basic/Texts.h"

#include <map>

namespace kavrin {

// Windows-1252: \xE4 ä, \xFC ü, \xC4 Ä.
const AnsiString& LibraryText(int id) {
    static const std::map<int, AnsiString> texts = {
        {200, "Nein"},
        {201, "Ja"},
        {202, "Aus"},
        {203, "Ein"},
        {204, "Gesperrt"},
        {205, "Freigegeben"},
        {206, "1-Telegramm"},
        {207, "0-Telegramm"},
        {208, "Datenquelle f\xFCr den Import wurde nicht gefunden."},
        {209, "Es wurden keine g\xFCltigen Daten gefunden."},
        {210, "Gesuchter Datensatz nicht gefunden.\nHandle:"},
        {211, "Nicht \xE4ndern"},
        {212, "\xC4ndern"},
        {214, "* "},
    };
    // A reference is returned, so the fallback must be static to outlive the call. A number
    // without an entry, such as 213, gets this empty text.
    static const AnsiString empty;
    auto it = texts.find(id);
    return it == texts.end() ? empty : it->second;
}

} // namespace kavrin
