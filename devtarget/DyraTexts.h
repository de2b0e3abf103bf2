#pragma once
// Nerrin's user texts (German, Windows-1252), ids 23000 to 23092, and the two names of the
// tool family's name table that the plug-in uses. An id without a text gives the empty text.
#include <string>

namespace nerrin {

const std::string& Text(int id);

// The section and key of the one-shot normal download.
inline constexpr const char* kSectionDownload = "Download";
inline constexpr const char* kKeyUserMemAlles = "UserMemAlles";

enum : int {
    TXT_DYRA = 23000,
    TXT_ZIELSYSTEM = 23001,
    TXT_BENUTZER_ABBRUCH = 23036,
    TXT_NICHT_SPEZIFIZIERT = 23037,
    TXT_EXCEPTION = 23038,
    TXT_MODULTREIBER_LESEN = 23040,
    TXT_KEINE_MODULTABELLE = 23044,
    TXT_MODULTABELLE_LESEN = 23045,
    TXT_DOWNLOAD = 23047,
    TXT_APPLIKATION_ANHALTEN = 23053,
    TXT_DEVICE_ADRESSIEREN = 23054,
    TXT_SYSTEMINFO_LESEN = 23055,
    TXT_PROJEKTID_LESEN = 23056,
    TXT_KEINE_GUELTIGE_FIRMWARE = 23057,
    TXT_KEIN_FIRMWARE_PFAD = 23061,
    TXT_KEINE_FIRMWARE_DATEI = 23063,
    TXT_FIRMWARE_NICHT_GELESEN = 23064,
    TXT_APPLIKATION_STARTEN = 23065,
    TXT_DATEN_EINLESEN = 23070,
    TXT_SPEICHER_AUFRAEUMEN = 23071,
    TXT_DATEN_SPEICHERN = 23072,
    TXT_SPEICHER_AUSWAEHLEN = 23073,
    TXT_UNIQUE_ID_LESEN = 23074,
    TXT_RUNSTATE_ERMITTELN = 23075,
    TXT_RUNSTATE_SETZEN = 23076,
    TXT_STANDARD_APPL_LADEN = 23077,
    TXT_STANDARD_APPL_EINLESEN = 23078,
    TXT_DOWNLOADVARIABLEN_LESEN = 23079,
};

} // namespace nerrin
