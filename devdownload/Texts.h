#pragma once
// The download library's user texts, ids 22000 to 22131 (German, Windows-1252 bytes). An id
// outside the table gives the empty text.
#include <string>

namespace istren {

enum : int { TextFirst = 22000, TextCount = 132 };

const std::string& Text(int id);

// The ids the code uses by name.
enum : int {
    TXT_DOWNLOAD = 22001,
    TXT_ABBRECHEN = 22005,
    TXT_FEHLER = 22008,
    TXT_PORT_NICHT_OFFEN = 22009,
    TXT_UEBERTRAGEN = 22027,
    TXT_SCHREIBEN = 22028,
    TXT_PRUEFEN = 22029,
    TXT_CHECKSUMMEN_FRAGE = 22035,
    TXT_EIB_PROTOKOLL_FEHLER = 22080,
    TXT_DOWNLOAD_FEHLER = 22081,
    TXT_USB_PROTOKOLL_FEHLER = 22082,
    TXT_BOOTSTRAP_LOADER = 22092,
    TXT_KEINE_VERBINDUNG = 22093,
    TXT_UNGUELTIGER_PARAMETER = 22094,
    TXT_FEHLERHAFTER_DATENSATZ = 22101,
    TXT_VIRTUELLER_COM_PORT = 22115,
    TXT_UNGUELTIGES_HANDLE = 22116,
    TXT_KEIN_GERAET = 22117,
    TXT_KEINE_KOMMUNIKATION = 22118,
    TXT_KEIN_GERAET_ERKANNT = 22119,
};

} // namespace istren
