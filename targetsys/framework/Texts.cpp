/*
 * Maps numeric text ids to fixed German texts, in Windows-1252 bytes. Text looks an id up in one
 * table, which is built on the first call and kept for the life of the process.
 */
#include "targetsys/framework/Texts.h"

#include <map>

namespace holmar {
namespace {

// Windows-1252: \xE4 ä, \xFC ü, \xF6 ö, \xDC Ü.
const std::map<int, std::string>& Table() {
    // A function-local static is built once, on first use. C++11 makes that first build
    // thread-safe, and the texts live on after every caller. The ids have gaps: 2206 to 2208, for
    // example, have no entry, and Text returns the empty string for them.
    static const std::map<int, std::string> table = {
        {2200, "Adresstabelle"},
        {2201, "Adresse"},
        {2202, "Alles"},
        {2203, "Objekttabelle"},
        {2204, "Verbindungstabelle"},
        {2205, "Aufbereitung"},
        {2209, "Daten f\xFCr BCU zusammenstellen"},
        {2210, "Abbruch durch Benutzer"},
        {2211, "Hersteller \xFC" "berpr\xFC" "fen"},
        {2212, "BCU Maskenversion \xFC" "berpr\xFC" "fen"},
        {2213, "Checksumme \xFC" "berpr\xFC" "fen"},
        {2214, "Daten-Cluster erstellen"},
        {2215, "Daten"},
        {2216, "Daten erfassen"},
        {2221, "Device w\xE4hlen"},
        {2222, "Speicher ausw\xE4hlen"},
        {2223, "Download"},
        {2224, "Download-EIB"},
        {2225, "Download-RS232"},
        {2227, "falsche Bootloader-ID"},
        {2230, "falsche Hardware-ID"},
        {2231, "Fehler im Treiber: THexFileData"},
        {2232, "BCU nicht zu erreichen, bitte pr\xFC" "fen Sie die physikalische Adresse."},
        {2233, "Falscher Hersteller-Code!"},
        {2234, "Die physikalische Adresse konnte nicht geschrieben werden!"},
        {2235, "falsche BCU Maskenversion"},
        {2236, "Fast"},
        {2237, "Fehler in der Zielsystem-Kommunikation"},
        {2238, "Ger\xE4t"},
        {2240, "Ist"},
        {2241, "Download konnte nicht korrekt beendet werden!"},
        {2242, "Das Medium ist nicht definiert!"},
        {2247, "Das gew\xE4hlte Medium ist nicht bekannt!"},
        {2248, "%u. Versuch"},
        {2249, "Module einlesen"},
        {2250, "Normal"},
        {2251, "alte Daten lesen"},
        {2252, "pysikalische Adresse programmieren"},
        {2253, "Projekt-ID entwerten"},
        {2254, "Projekt-ID schreiben"},
        {2255, "BCU ConfigDes lesen"},
        {2256, "BCU SyncRate lesen"},
        {2257, "BCU wird neu gestartet"},
        {2258, "Programmierung der physikalischen Adresse \xFC" "ber RS232 ist nicht m\xF6glich!"},
        {2259, "Soll"},
        {2260, "speichern"},
        {2261, "\xDC" "bertragung"},
        {2262, "BCU ConfigDes schreiben"},
        {2263, "BCU SyncRate schreiben"},
        {2264, "Zielsystem"},
        {2267, "EIB-Zielsystem"},
        {2268, "RS232-Zielsystem"},
    };
    return table;
}

} // namespace

// The reference stays valid for good. A missing id gives a reference to one static empty string,
// never an exception.
const std::string& Text(int id) {
    static const std::string empty;
    auto it = Table().find(id);
    return it == Table().end() ? empty : it->second;
}

} // namespace holmar
