/*
 * Pins the built-in German text table. Chosen texts are checked byte for byte, the five ids
 * without an entry must read empty and all others non-empty, and a digest over the whole base
 * table catches any other change. It also checks that ids outside 1..Count read empty through all
 * three readers, that the wizard copy differs from the base table in five texts only, and that
 * LoadTexts replaces the table while BaseText and LoadBaseTexts still give the built-in texts.
 */
#include "app/include/TextTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

// The texts whose bytes other code relies on, written as bytes so that a wrong umlaut,
// line ending or trailing blank shows.
struct Spot {
    // Index into the table, counted from 1.
    int id;
    // The expected text as a C string, so it can hold no zero byte.
    const char* bytes;
};

// A string is split after a hex escape whenever a hex digit follows. "\xFCck" would read the
// escape as \xFCck instead of \xFC followed by "ck".
const Spot kSpots[] = {
    {1, "&Zur\xFC" "ck"},
    {2, "Abbre&chen"},
    {8, "&OK"},
    {10, "Konfigurationsdaten\xFC" "bertragung"},
    {11, "Daten einlesen"},
    {27, "Es wurden Fehler festgestellt.\nBitte \xFC" "berpr\xFC" "fen Sie Ihre Eingaben:"},
    {29, "DNS-Server:"},
    {31, "Standardgateway:"},
    {32, "IP-Adresse:"},
    {35, "Subnetzmaske:"},
    {41, "Fehler"},
    {42, "Fehler bei Dateneingabe"},
    {49, "Unbekannter Fehler beim \xDC" "bernehmen der Adresse."},
    {54, "Port Remote-Bedienung: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535"},
    {61, "Projektdatei (*.lomv)|*.lomv|Alle Dateien (*.*)|*.*"},
    {62, "Ger\xE4tedaten (*.rixe)|*.rixe|Alle Dateien (*.*)|*.*"},
    {72, "\xD6" "ffnet ein vorhandenes Projekt"},
    {76, "Einlesen der Ger\xE4tedaten online aus dem  Ger\xE4t"},   // doubled blank
    {83, "Projekt unter neuem Namen speichern "},                   // trailing blank
    {106, "Schlie\xDF" "en"},
    {108, "Datei &\xF6" "ffnen"},
    {138, "Aktualisieren alle "},
    {148, "\xDC&bernehmen"},
    {158, "Die Autorisierung ist fehlgeschlagen.\r\n\r\nDas Kennwort ist nicht korrekt."},
    {174, "Das Kennwort f\xFCr Email-Postfach %ld ist ung\xFCltig und wird zur\xFC" "ckgesetzt."},
    {213, "Donwload \xFC" "ber USB starten"},
    {218, "Firmware (*.h86)|*.h86|Alle Dateien (*.*)|*.*"},
    {229, "Die Remote-Bedienung ist zur Zeit gesperrt,\nda momentan RSS-Daten geladen werden.\n"
          "Dieser Vorgang kann einige Zeit dauern.\nIm Anschlu\xDF kann die Bedienung fortgesetzt werden."},
    {237, "Spracheinstellung \xE4ndern"},
    {245, "&Sprache..."},
    {246, "1"},
    {247, "1252"},
    {248, "Help_deu.chm"},
    {249, "Ja"},
    {250, "Nein"},
    {251, "Wiederholen"},
};

// The ids in 1..Count that have no text. Text returns "" for them, not an error.
const std::set<int> kWithoutEntry = {69, 73, 78, 79, 84};

TEST(TextTable, SpotTextsHaveTheirExactBytes) {
    for (const Spot& s : kSpots) {
        EXPECT_EQ(anvira::TextTable::Text(s.id), std::string(s.bytes)) << "id " << s.id;
    }
}

TEST(TextTable, EveryListedIdHasTextAndTheFiveGapsAreEmpty) {
    // Walks every id from 1 to Count. An id must either be one of the five gaps and read empty, or
    // hold some text.
    for (int id = 1; id <= anvira::TextTable::Count; ++id) {
        if (kWithoutEntry.count(id)) {
            EXPECT_EQ(anvira::TextTable::Text(id), "") << "id " << id;
        } else {
            EXPECT_FALSE(anvira::TextTable::Text(id).empty()) << "id " << id;
        }
    }
}

// FNV-1a over all 251 texts, each followed by a zero byte; the reference value was computed
// from the list of texts outside this code, so any changed byte anywhere in the table shows.
TEST(TextTable, WholeTableMatchesReferenceDigest) {
    // The FNV-1a 64-bit offset basis. The multiplier below is the FNV 64-bit prime.
    uint64_t h = 0xcbf29ce484222325ULL;
    size_t length = 0;
    for (int id = 1; id <= anvira::TextTable::Count; ++id) {
        // BaseText is used so that a loaded language table cannot change the digest.
        std::string t = anvira::TextTable::BaseText(id);
        // The zero byte marks where one text ends, so moving a byte from the end of one text to
        // the start of the next changes the digest.
        t.push_back('\0');
        for (unsigned char c : t) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        length += t.size();
    }
    // The length counts the appended zero bytes too, one per id, the five empty ids included.
    EXPECT_EQ(length, 9196u);
    EXPECT_EQ(h, 0xa30c56c253eeef92ULL);
}

TEST(TextTable, IdsOutsideTheTableAreEmpty) {
    // Covers below the range, zero, one past Count and far past it.
    for (int id : {-1, 0, 252, 100000}) {
        EXPECT_EQ(anvira::TextTable::Text(id), "") << id;
        EXPECT_EQ(anvira::TextTable::BaseText(id), "") << id;
        EXPECT_EQ(anvira::TextTable::WizardText(id), "") << id;
    }
}

TEST(TextTable, WizardCopyDropsFiveAcceleratorsOnly) {
    // Only these five ids differ from the base table, each by a dropped '&'. Id 2, for example,
    // goes from "Abbre&chen" to "Abbrechen".
    const std::pair<int, const char*> changed[] = {
        {2, "Abbrechen"}, {4, "Aus Ger\xE4t laden"}, {5, "Aus Datei laden"},
        {108, "Datei \xF6" "ffnen"}, {148, "\xDC" "bernehmen"}};
    std::set<int> changedIds;
    for (const auto& [id, text] : changed) {
        EXPECT_EQ(anvira::TextTable::WizardText(id), text) << id;
        changedIds.insert(id);
    }
    // Every other id must equal its base text, so an accidental extra change in the wizard copy
    // shows up.
    for (int id = 1; id <= anvira::TextTable::Count; ++id) {
        if (!changedIds.count(id)) {
            EXPECT_EQ(anvira::TextTable::WizardText(id), anvira::TextTable::BaseText(id)) << id;
        }
    }
}

// A language table replaces every text; an id it lacks reads as empty, never as an error.
class LanguageTable : public ::testing::Test {
protected:
    // The loaded table is shared, so it is restored after every test.
    void TearDown() override { anvira::TextTable::LoadBaseTexts(); }
};

TEST_F(LanguageTable, ReplacesTextsAndLeavesMissingIdsEmpty) {
    // Entries outside 1..Count, here 0 and 300, are dropped instead of stored.
    anvira::TextTable::LoadTexts({{247, "1250"}, {8, "&OK"}, {0, "ignored"}, {300, "ignored"}});
    EXPECT_EQ(anvira::TextTable::Text(247), "1250");
    EXPECT_EQ(anvira::TextTable::Text(8), "&OK");
    EXPECT_EQ(anvira::TextTable::Text(41), "");
    EXPECT_EQ(anvira::TextTable::Text(0), "");
    // BaseText still reads the built-in table while a language table is loaded.
    EXPECT_EQ(anvira::TextTable::BaseText(41), "Fehler");
    // Reloading brings back every base text, including 247, which the loaded table had replaced.
    anvira::TextTable::LoadBaseTexts();
    EXPECT_EQ(anvira::TextTable::Text(41), "Fehler");
    EXPECT_EQ(anvira::TextTable::Text(247), "1252");
}

} // namespace
