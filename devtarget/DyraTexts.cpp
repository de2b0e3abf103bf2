/*
 * Maps the plug-in's text ids to their German texts. Text looks an id up in a map that is built
 * once, on first use, and returns a reference to the stored string. An id with no entry gets a
 * reference to a shared empty string instead. Both strings live until the program ends, so every
 * returned reference stays valid.
 */
#include "devtarget/DyraTexts.h"

#include <map>

namespace nerrin {
namespace {

// The texts the plug-in's operations use; the others of the range name steps it does not run.
const std::map<int, std::string>& Table() {
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe; every later call reuses the same map.
    static const std::map<int, std::string> table = {
        {TXT_DYRA, "Dyra"},
        {TXT_ZIELSYSTEM, "Zielsystem"},
        {TXT_BENUTZER_ABBRUCH, "Benutzer-Abbruch"},
        {TXT_NICHT_SPEZIFIZIERT, "nicht spezifizierter Abbruch"},
        {TXT_EXCEPTION, "Exception"},
        {TXT_MODULTREIBER_LESEN, "Modultreiber-Tabelle lesen"},
        {TXT_KEINE_MODULTABELLE, "Keine Modul-Tabelle definiert"},
        {TXT_MODULTABELLE_LESEN, "Modul-Tabelle lesen"},
        {TXT_DOWNLOAD, "Download"},
        {TXT_APPLIKATION_ANHALTEN, "Applikation anhalten"},
        {TXT_DEVICE_ADRESSIEREN, "Device adressieren"},
        {TXT_SYSTEMINFO_LESEN, "System-Info lesen"},
        {TXT_PROJEKTID_LESEN, "Projekt-ID lesen"},
        {TXT_KEINE_GUELTIGE_FIRMWARE, "Es konnte keine g\xFCltige Firmware geladen werden!"},
        {TXT_KEIN_FIRMWARE_PFAD, "Kein Firmware-Pfad definiert!"},
        {TXT_KEINE_FIRMWARE_DATEI, "Keine Firmware-Datei vorhanden!"},
        {TXT_FIRMWARE_NICHT_GELESEN, "Firmware konnte nicht gelesen werden!"},
        {TXT_APPLIKATION_STARTEN, "Applikation wird gestartet"},
        {TXT_DATEN_EINLESEN, "Daten einlesen"},
        {TXT_SPEICHER_AUFRAEUMEN, "Speicher aufr\xE4umen"},
        {TXT_DATEN_SPEICHERN, "Daten speichern"},
        {TXT_SPEICHER_AUSWAEHLEN, "Speicher ausw\xE4hlen"},
        {TXT_UNIQUE_ID_LESEN, "Unique Id lesen"},
        {TXT_RUNSTATE_ERMITTELN, "Run-State der Applikation ermitteln"},
        {TXT_RUNSTATE_SETZEN, "Run-State der Applikation auf Running setzen"},
        {TXT_STANDARD_APPL_LADEN, "Standard Applikation laden"},
        {TXT_STANDARD_APPL_EINLESEN, "Standard Applikation einlesen"},
        {TXT_DOWNLOADVARIABLEN_LESEN, "Downloadvariablen lesen"},
    };
    return table;
}

} // namespace

const std::string& Text(int id) {
    // Static so that the returned reference outlives the call. An id inside the header's range but
    // absent from the table, such as 23002, gets this string.
    static const std::string empty;
    const auto& t = Table();
    auto it = t.find(id);
    return it == t.end() ? empty : it->second;
}

} // namespace nerrin
