// The texts of the base language, by id, as Windows-1252 bytes. Every character above 0x7F is
// written as a \x escape, so the encoding of this source file cannot change a text.
#include "app/include/TextTable.h"

#include <array>

namespace anvira::TextTable {
namespace {

// One row of the built-in texts. The id travels with its text, so MakeBaseTable places each text
// by its number and not by the row's position in kBaseEntries.
struct Entry {
    // Expected in 1..Count; MakeBaseTable drops a row whose id lies outside that range.
    int id;
    const char* text;   // nullptr: the string table has no entry for the id
};

// The array is sized by Count, so more rows than Count fail to compile. With fewer rows, the
// remaining rows are value-initialised to id 0 and a null text, which MakeBaseTable skips. A
// literal is split right after each \x escape because an escape takes in every following hex
// digit, so letters such as c or b would otherwise join the escape.
constexpr Entry kBaseEntries[Count] = {
    {1, "&Zur\xFC" "ck"},
    {2, "Abbre&chen"},
    {3, "&Fertig stellen"},
    {4, "Aus &Ger\xE4t laden"},
    {5, "Aus &Datei laden"},
    {6, "&Hilfe"},
    {7, "&Weiter"},
    {8, "&OK"},
    {9, "Display"},
    {10, "Konfigurationsdaten\xFC" "bertragung"},
    {11, "Daten einlesen"},
    {12, "Programm beenden"},
    {13, "Projekt schliessen"},
    {14, "Beschreibung"},
    {15, "Ger\xE4te IP- Konfiguration"},
    {16, "Ger\xE4te-Verbindungsdaten einstellen"},
    {17, "In diesem Dialog werden die Ger\xE4teverbindungsdaten, die zur Kommunikation zwischen PS und Ger\xE4t ben\xF6tigt werden, eingetragen. Die aktuellen Einstellungen k\xF6nnen Sie dem Ger\xE4t entnehmen."},
    {18, "Das Projekt enth\xE4lt noch keine Ger\xE4tedaten.\n\nWollen Sie die Daten jetzt hinzuf\xFCgen?"},
    {19, "fehlende Ger\xE4tedaten"},
    {20, "Dialog Optionen"},
    {21, "RSS Feed eintragen"},
    {22, "Ein neues Projekt starten..."},
    {23, "Damit die Software mit einem Ger\xE4t \xFC" "ber die Ethernetschnittstelle kommunizieren kann, ist es erforderlich, die Ger\xE4te-Verbindungseinstellungen festzulegen. Die eingegebenen Daten k\xF6nnen sp\xE4ter jederzeit ver\xE4ndert oder vervollst\xE4ndigt werden, wenn der Men\xFCpunkt 'Einstellungen->Ger\xE4te-Verbindungseinstellungen' aufgerufen wird."},
    {24, "Geben Sie einen Namen und eine Beschreibung f\xFCr das zu verbindende Ger\xE4t ein."},
    {25, "Ger\xE4tebeschreibung"},
    {26, "Ger\xE4tename"},
    {27, "Es wurden Fehler festgestellt.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Eingaben:"},
    {28, "Geben Sie die Verbindungsdaten des Ger\xE4tes ein."},
    {29, "DNS-Server:"},
    {30, "IP-Einstellungen k\xF6nnen automatisch zugewiesen werden, wenn das Netzwerk diese Funktion unterst\xFCtzt. Wenden Sie sich andernfalls an den Netzwerkadmisitrator, um die geeigneten IP-Einstellungen f\xFCr das Ger\xE4t zu beziehen."},
    {31, "Standardgateway:"},
    {32, "IP-Adresse:"},
    {33, "IP-Adresse automatisch beziehen"},
    {34, "Folgende IP-Adresse verwenden:"},
    {35, "Subnetzmaske:"},
    {36, "Geben Sie die IP-Adresse des Ger\xE4tes, sowie die IP-Ports ein.\nWenden Sie sich ggf. an den Netzwerkadministrator, um die geeigneten IP-Einstellungen f\xFCr das Ger\xE4t zu beziehen."},
    {37, "Konfiguration:"},
    {38, "Firmware/Projekt:"},
    {39, "Remote-Bedienung:"},
    {40, "Assistent zur Projektanlage"},
    {41, "Fehler"},
    {42, "Fehler bei Dateneingabe"},
    {43, "Port Konfiguration: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535"},
    {44, "Der Verbindungsaufbau wurde vom Ger\xE4t abgebrochen"},
    {45, "Port Firmware: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535"},
    {46, "Hinweis"},
    {47, "Fehler beim Lesen der Ger\xE4tedaten"},
    {48, "Lesen der Ger\xE4tedaten"},
    {49, "Unbekannter Fehler beim \xDC" "bernehmen der Adresse."},
    {50, "Beim Einlesen der DNS-Server Adresse ist ein Fehler aufgetreten."},
    {51, "Beim Einlesen der Gateway Adresse ist ein Fehler aufgetreten."},
    {52, "Beim Einlesen der IP Adresse ist ein Fehler aufgetreten."},
    {53, "Beim Einlesen der Netzmaske ist ein Fehler aufgetreten."},
    {54, "Port Remote-Bedienung: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535"},
    {55, "Es sind noch keine Ger\xE4tedaten im Projekt vorhanden."},
    {56, "Zeit\xFC" "berschreitung"},
    {57, "Zeit\xFC" "berschreitung beim Anmelden am Ger\xE4t"},
    {58, "Zeit\xFC" "berschreitung beim Verbindungsaufbau zum Ger\xE4t"},
    {59, "unbekannter Fehler"},
    {60, "RSS Feed"},
    {61, "Projektdatei (*.lomv)|*.lomv|Alle Dateien (*.*)|*.*"},
    {62, "Ger\xE4tedaten (*.rixe)|*.rixe|Alle Dateien (*.*)|*.*"},
    {63, "Versionsdialog anzeigen"},
    {64, "Administrator Mode"},
    {65, "Programm beenden"},
    {66, "Dialog Optionen \xF6" "ffnen"},
    {67, "Konfigurationsdaten in Ger\xE4t schreiben"},
    {68, "Projektdaten ins Ger\xE4t laden"},
    {69, nullptr},  // no entry
    {70, "Projekt schliessen"},
    {71, "Neues Projekt starten"},
    {72, "\xD6" "ffnet ein vorhandenes Projekt"},
    {73, nullptr},  // no entry
    {74, "Hilfe \xF6" "ffnen"},
    {75, "Konfigurationsdaten aus dem Ger\xE4t auslesen"},
    {76, "Einlesen der Ger\xE4tedaten online aus dem  Ger\xE4t"},
    {77, "Einlesen der exportierten Ger\xE4tedatei aus dem Plugin."},
    {78, nullptr},  // no entry
    {79, nullptr},  // no entry
    {80, "Remotebedienung starten"},
    {81, "Remotebedienung stoppen"},
    {82, "Projekt speichern"},
    {83, "Projekt unter neuem Namen speichern "},
    {84, nullptr},  // no entry
    {85, "Zeigt das Display in Originalgr\xF6\xDF" "e an"},
    {86, "Vergr\xF6\xDF" "ert die Displayanzeige auf 200%"},
    {87, "Vergr\xF6\xDF" "ert die Displayanzeige auf 300%"},
    {88, "Zwischen Vollansicht und Normaler Anzeige wechseln"},
    {89, "IMAP"},
    {90, "Ip-Adressen"},
    {91, "IP Ports"},
    {92, "\xDC" "ber..."},
    {93, "Administrator"},
    {94, "Beenden"},
    {95, "E-Mail"},
    {96, "RSS-Feeds"},
    {97, "Ger\xE4tekonfiguration"},
    {98, "Ger\xE4te-Verbindungseinstellungen"},
    {99, "Optionen..."},
    {100, "Download"},
    {101, "Konfigurationsdaten in Ger\xE4t schreiben..."},
    {102, "Projektdaten ins Ger\xE4t laden..."},
    {103, "Firmware..."},
    {104, "Projektdaten..."},
    {105, "Projekt"},
    {106, "Schlie\xDF" "en"},
    {107, "Neu"},
    {108, "Datei &\xF6" "ffnen"},
    {109, "Hilfe"},
    {110, "Konfigurationsdaten aus Ger\xE4t laden..."},
    {111, "Tool-Ger\xE4tedaten aus Ger\xE4t laden..."},
    {112, "Tool-Ger\xE4tedaten aus Datei laden..."},
    {113, "Einstellungen"},
    {114, "Remote-Bedienung"},
    {115, "Remotebedienung starten"},
    {116, "Remotebedienung stoppen"},
    {117, "Speichern"},
    {118, "Speichern unter..."},
    {119, "Das \xDC" "bertragen der Konfigurationsdaten ist fehlgeschlagen."},
    {120, "Beim \xDC" "bertragen der Konfigurationsdaten ist ein Fehler aufgetreten."},
    {121, "Die Konfigurationsdaten wurden erfolgreich in das Ger\xE4t \xFC" "bertragen."},
    {122, "Ansicht"},
    {123, "100,00%"},
    {124, "200,00%"},
    {125, "300,00%"},
    {126, "Vollansicht"},
    {127, "Zoom"},
    {128, "Allgemein"},
    {129, "IP"},
    {130, "POP3"},
    {131, "Posteingangsserver"},
    {132, "Port:"},
    {133, "Postfach"},
    {134, "Postfach ist aktiv"},
    {135, "Anzeigename des Postfachs"},
    {136, "Die Projektdaten sind ge\xE4ndert worden. Soll das Projekt gespeichert werden?"},
    {137, "Stunden"},
    {138, "Aktualisieren alle "},
    {139, "Typ des Posteingangservers"},
    {140, "SMTP"},
    {141, "\xDC" "ber..."},
    {142, "Ger\xE4tedaten laden"},
    {143, "Projekt \xF6" "ffnen"},
    {144, "Projekt speichern"},
    {145, "Programm-Hilfe"},
    {146, "IP"},
    {147, "Vor dem Senden beim Server anmelden"},
    {148, "\xDC&bernehmen"},
    {149, "Benutzername"},
    {150, "Passwort"},
    {151, "Postfachabfrage alle"},
    {152, "Minuten"},
    {153, "Servername"},
    {154, "Port"},
    {155, "Benutzername"},
    {156, "Absenderadresse"},
    {157, "Remote-Verbindung"},
    {158, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDas Kennwort ist nicht korrekt."},
    {159, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDas Kennwort ist nicht korrekt."},
    {160, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDie Projekt-ID ist nicht korrekt.\r\n\r\nBitte laden Sie die Tool Ger\xE4tedaten neu."},
    {161, "Die Autorisierung ist fehlgeschlagen."},
    {162, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDie Projekt-ID ist nicht korrekt.\r\n\r\nBitte laden Sie die Tool Ger\xE4tedaten neu."},
    {163, "Die Autorisierung ist fehlgeschlagen."},
    {164, "Projekt- und Firmware-Daten\xFC" "bertragung"},
    {165, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDas Kennwort ist nicht korrekt."},
    {166, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDie Projekt-ID ist nicht korrekt.\r\n\r\nBitte laden Sie die Tool Ger\xE4tedaten neu."},
    {167, "Die Autorisierung ist fehlgeschlagen."},
    {168, "Die Projektdaten wurden erfolgreich ins Ger\xE4t geladen"},
    {169, "Die Projektdaten wurden erfolgreich aus dem Ger\xE4t geladen"},
    {170, "Die Firmware wurde erfolgreich ins Ger\xE4t geladen"},
    {171, "Die Firmware wurde erfolgreich aus dem Ger\xE4t geladen"},
    {172, "Die Konfigurationsdaten wurden erfolgreich aus dem Ger\xE4t ausgelesen"},
    {173, "Das Zugangskennwort ist ung\xFCltig und wird zur\xFC" "ckgesetzt."},
    {174, "Das Kennwort f\xFCr Email-Postfach %ld ist ung\xFCltig und wird zur\xFC" "ckgesetzt."},
    {175, "Das Kennwort f\xFCr das SMTP Postfach ist ung\xFCltig und wird zur\xFC" "ckgesetzt."},
    {176, "Verbunden"},
    {177, "Verbinden"},
    {178, "Anmelden"},
    {179, "RSS"},
    {180, "E-Mail"},
    {181, "SMTP Daten"},
    {182, "Daten\xFC" "bertragung fehlgeschlagen"},
    {183, "Passwort"},
    {184, "Ger\xE4te-Passwort:"},
    {185, "Datenlogger-Daten\xFC" "bertragung"},
    {186, "Die folgenden Datenloggerdaten wurden aus dem Ger\xE4t ausgelesen und gespeichert:"},
    {187, "Datum:"},
    {188, "Uhrzeit:"},
    {189, "Mittelwert:"},
    {190, "Minwert:"},
    {191, "Maxwert:"},
    {192, "Datenlogger Daten aus Ger\xE4t laden..."},
    {193, "Kanal"},
    {194, "Datenlogger"},
    {195, "Zielordner f\xFCr Datenloggerdownload"},
    {196, "Pr\xE4" "fix f\xFCr Datenloggerdateien:"},
    {197, "Zielordner f\xFCr Datenloggerdateien ausw\xE4hlen"},
    {198, "Ordner zum Abspeichern der Datenloggerdaten existiert nicht und konnte nicht erstellt werden."},
    {199, "Fehler Datenloggerdaten speichern"},
    {200, "Das angegebene Verzeichnis existiert nicht, soll es erzeugt werden?"},
    {201, "Verzeichnis Datenloggerdaten"},
    {202, "Das angegebene Verzeichnis konnte nicht erzeugt werden."},
    {203, "Die Firmware konnte nicht ins Ger\xE4t geladen werden"},
    {204, "Die Firmware konnte nicht aus dem Ger\xE4t geladen werden"},
    {205, "Die Projektdaten konnten nicht ins Ger\xE4t geladen werden"},
    {206, "Die Projektdaten konnten nicht aus dem Ger\xE4t geladen werden"},
    {207, "Passw\xF6rter anzeigen"},
    {208, "Feed aktiv"},
    {209, "Abbruch durch den Benutzer."},
    {210, "Abbruch"},
    {211, "Das Ger\xE4t konnte nicht gefunden werden.\nBitte \xFC" "berpr\xFC" "fen Sie, ob die Ger\xE4tetreiber installiert sind und das Ger\xE4t vom Betriebssystem erkannt wird."},
    {212, "Fehler beim Projektdownload."},
    {213, "Donwload \xFC" "ber USB starten"},
    {214, "Download \xFC" "ber Ethernet starten"},
    {215, "ACHTUNG: Beim Download der Firmware werden die Projektdaten des Ger\xE4tes gel\xF6scht.\nF\xFChren Se diese Aktion nur dann aus, wenn Sie eine g\xFCltige Projektdatei besitzen.\nDie Projektdatei muss im Anschluss an den Firmwaredownload in das Ger\xE4t geladen werden."},
    {216, "ACHTUNG: Beim Download werden die Projektdaten im Ger\xE4t gel\xF6scht.\nBitte f\xFChren Sie den Download nur dann aus, wenn Sie das aktuelle Projekt austauschen wollen."},
    {217, "Download"},
    {218, "Firmware (*.h86)|*.h86|Alle Dateien (*.*)|*.*"},
    {219, "Firmware ausw\xE4hlen"},
    {220, "Ger\xE4teprojekt ausw\xE4hlen"},
    {221, "Ja"},
    {222, "G\xFCltig:"},
    {223, "Nein"},
    {224, "Es ist eine falsche Firmware im Ger\xE4t."},
    {225, "Es ist eine falsche Hardware im Ger\xE4t."},
    {226, "Es ist ein Checksummenfehler aufgetreten."},
    {227, "Touch-Verz\xF6gerung [ms]"},
    {228, "Zeiteinstellungen"},
    {229, "Die Remote-Bedienung ist zur Zeit gesperrt,\nda momentan RSS-Daten geladen werden.\nDieser Vorgang kann einige Zeit dauern.\nIm Anschlu\xDF kann die Bedienung fortgesetzt werden."},
    {230, "Die Remote-Bedienung ist zur Zeit gesperrt,\nda momentan EMail-Daten geladen werden.\nDieser Vorgang kann einige Zeit dauern.\nIm Anschlu\xDF kann die Bedienung fortgesetzt werden."},
    {231, "Fehler Remote-Verbindung"},
    {232, "Fehler Konfigurationverbindung"},
    {233, "Die Verbindung zu dem Ger\xE4t kann nicht aufgebaut werden, da zur Zeit RSS-Feeds geladen werden.\nBitte versuchen Sie es erneut."},
    {234, "Die Verbindung zu dem Ger\xE4t kann nicht aufgebaut werden, da zur Zeit EMails geladen werden.\nBitte versuchen Sie es erneut."},
    {235, "Das Ger\xE4t antwortet nicht.\nDie Remote-Verbindung wird geschlossen."},
    {236, "Die IP Informationen des Ger\xE4tes (Name, Ports, Adresse) konnten nicht ausgelesen werden, da die Initialisierung des Ethernet Zugangs noch nicht abgeschlossen war.\nDie weiteren Konfigurationsdaten (EMail, RSS-Feeds) wurden erfolgreich ausgelesen.\n\nUm die  IP Informationen auszulesen, warten Sie bitte 1 Minute und starten dann Vorgang erneut."},
    {237, "Spracheinstellung \xE4ndern"},
    {238, "Bitte w\xE4hlen Sie eine Sprache:"},
    {239, "Die \xC4nderungen werden erst nach einem Neustart des Programms wirksam."},
    {240, "Sprache ge\xE4ndert."},
    {241, "Die Sprachumschaltung ist fehlgeschlagen."},
    {242, "Fehler"},
    {243, "Wert konnte nicht in die Registry eingetragen werden.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Zugriffsrechte."},
    {244, "Die Registry konnte nicht ge\xF6" "ffnet werden.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Zugriffsrechte."},
    {245, "&Sprache..."},
    {246, "1"},
    {247, "1252"},
    {248, "Help_deu.chm"},
    {249, "Ja"},
    {250, "Nein"},
    {251, "Wiederholen"},
};

using Table = std::array<std::string, Count + 1>;   // index = id, [0] unused

// Fills the id-indexed array in one pass over the rows. Ids whose row has a null text, or that
// have no row, keep a default-constructed empty string, which Lookup then returns for them. When
// two rows share an id, the later row wins.
Table MakeBaseTable() {
    Table table;
    for (const Entry& e : kBaseEntries) {
        // The range check keeps table[e.id] inside the Count + 1 slots: id 251 lands in the last
        // slot, and id 0 from an unfilled row is dropped.
        if (e.id >= 1 && e.id <= Count && e.text != nullptr) table[e.id] = e.text;
    }
    return table;
}

// A function-local static is built on the first call from any unit, even one made during another
// unit's static initialisation. The language makes that first construction thread-safe, and the
// table is const afterwards.
const Table& BaseTable() {
    static const Table table = MakeBaseTable();
    return table;
}

// The loaded table, created with the base language on first use (so any static initialiser may read it).
Table& LoadedTable() {
    // Starts as a copy of the base table, so Text and BaseText agree until LoadTexts or
    // LoadBaseTexts assigns new contents into this same object.
    static Table table = BaseTable();
    return table;
}

// Copies the whole base table and then overwrites five slots, so every other id gives exactly what
// BaseText gives.
Table MakeWizardTable() {
    Table table = BaseTable();
    // These assignments replace the base rows of the same ids outright, so a later change to one
    // of those base rows does not reach the wizard texts.
    table[2] = "Abbrechen";
    table[4] = "Aus Ger\xE4t laden";
    table[5] = "Aus Datei laden";
    table[108] = "Datei \xF6" "ffnen";
    table[148] = "\xDC" "bernehmen";
    return table;
}

// Always returns a reference, never a copy. For 1..Count it points into the given table; for any
// other id it points to one function-local empty string shared by all out-of-range calls.
const std::string& Lookup(const Table& table, int id) {
    static const std::string empty;
    // e.g. ids 0, -5 and 252 all give the empty string, and 252 would otherwise index past the
    // Count + 1 slots.
    if (id < 1 || id > Count) return empty;
    // The slot index equals the id because slot 0 is never filled.
    return table[static_cast<size_t>(id)];
}

// Loads the table during static initialisation of the program, as the unit start-up does.
[[maybe_unused]] const bool kLoadedAtStart = (LoadedTable(), true);

} // namespace

// The returned reference points at a slot of the loaded table. A caller that keeps it sees the new
// text once LoadTexts or LoadBaseTexts has replaced the table's contents.
const std::string& Text(int id) { return Lookup(LoadedTable(), id); }

// Reads the const built-in table, which LoadTexts never touches, so it still gives the base text
// after a language table was loaded.
const std::string& BaseText(int id) { return Lookup(BaseTable(), id); }

// Built once on the first WizardText call, from the base table and not from the loaded one, so a
// loaded language never reaches these texts.
const std::string& WizardText(int id) {
    static const Table table = MakeWizardTable();
    return Lookup(table, id);
}

// Builds the complete new table apart from the loaded one, then replaces the loaded table in a
// single assignment. Readers never see a mix of base and loaded texts filled row by row.
void LoadTexts(const std::map<int, std::string>& table) {
    // Every slot starts empty instead of holding the base text, so an id missing from the map
    // reads as empty and does not fall back to the base language.
    Table loaded;
    for (const auto& [id, text] : table) {
        // e.g. the map {1: a, 300: b} sets id 1 to a, drops 300 as outside 1..Count, and leaves
        // ids 2..251 empty.
        if (id >= 1 && id <= Count) loaded[static_cast<size_t>(id)] = text;
    }
    // Move-assignment into the existing static array: the slots keep their addresses, and only the
    // strings inside them change.
    LoadedTable() = std::move(loaded);
}

// Copies every base text back into the loaded table, which also refills ids that an earlier
// LoadTexts had left empty.
void LoadBaseTexts() { LoadedTable() = BaseTable(); }

} // namespace anvira::TextTable
