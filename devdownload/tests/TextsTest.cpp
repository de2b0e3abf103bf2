/*
 * Checks the text table by id: a few sample ids give fixed strings with non-ASCII bytes written as
 * hex escapes, ids with no entry give an empty string, and the whole range from TextFirst holds no
 * empty entry.
 */
#include <gtest/gtest.h>

#include "devdownload/Texts.h"

namespace {

TEST(Texts, TableOfWindows1252Texts) {
    EXPECT_EQ(istren::Text(22000), "Dyra");
    // The literal is split after each hex escape followed by a letter that is also a hex digit,
    // since otherwise the escape would take in that letter.
    EXPECT_EQ(istren::Text(22009),
              "Schnittstelle l\xE4\xDFt sich nicht \xF6" "ffnen!\n\nBitte pr\xFC" "fen Sie ob das Verbindungskabel "
              "zwischen Ger\xE4t und Computer eingesteckt ist.");
    EXPECT_EQ(istren::Text(22027), "\xDC" "bertragen 0x%06X...  Zeit: %d:%02d   Rest: %d:%02d");
    EXPECT_EQ(istren::Text(22081), "Dyra Download-Fehler");
    EXPECT_EQ(istren::Text(22082), "USB Protokoll-Fehler");
    EXPECT_EQ(istren::Text(22093), "Keine Verbindung zum Dyra, soll die Firmware geladen werden? ");
    EXPECT_EQ(istren::Text(22115), "Virtueller COM-Port f\xFCr USB");
    EXPECT_EQ(istren::Text(22131), "Es ist eine falsche Firmware im Ger\xE4t.");
    // An id with no entry yields an empty string, not an error.
    EXPECT_EQ(istren::Text(21999), "");
    EXPECT_EQ(istren::Text(22132), "");
    // Covers the ids between the samples, so a gap anywhere in the table fails.
    for (int id = istren::TextFirst; id < istren::TextFirst + istren::TextCount; ++id)
        EXPECT_FALSE(istren::Text(id).empty()) << id;
}

} // namespace
