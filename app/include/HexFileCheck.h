#pragma once
// Whether a block of hex records is whole, checked on its text before the block is sent to a
// device or replaces device data. The hex image reads a block that stops at the end of its text
// (a file cut at a line end) or at another tag line as read; a command that loads the block asks
// this check as well: the records end with their end record (Intel-HEX type 01, Motorola S9),
// a tagged block then with its closing tag line, only blank lines stand between, and at least
// one data record lies inside the window the command loads.
#include <cstdint>
#include <string>
#include <string_view>

namespace anvira {

enum class THexGap {
    None,          // the block is whole
    Empty,         // the text holds no byte
    NoBlock,       // the tag line of the block is not in the text
    NoData,        // no data record inside the window before the end record
    NotIntelHex,   // strict rule: a line before the end record is no sound Intel-HEX record
    HiddenRecord,  // a line before the end record holds a record behind other characters (a
                   // byte-order mark, blanks), which the hex image skips as no record
    NoEnd,         // the records stop without their end record
    NoClosingTag,  // a tagged block: its closing tag line does not follow the end record
    AfterEnd,      // a line that is not blank behind the end record (before the closing tag)
};

// What a command loads from the block.
struct THexRule {
    uint32_t first = 0;           // the window a data record must reach into
    uint32_t last = 0xFFFFFFFFu;
    // Every line before the end record must be a sound Intel-HEX record (count, digits and
    // checksum), as a loader that sends the lines themselves needs; its lines lose only the CR
    // before their LF, as the loader reads them. Otherwise lines that are no records are
    // skipped and every CR is dropped, as the hex image reads them, unless a line holds a record
    // behind other characters: the image would lose that record.
    bool strictIntelHex = false;
};

struct THexWhole {
    THexGap gap = THexGap::None;
    int line = 0;          // the line concerned, from 1 (see HexGapText); 0: none
    std::string lineText;  // that line as read, at most 80 characters; a CR left in it as "<CR>"
    int endLine = 0;       // the end record's line, 0 when there is none
    explicit operator bool() const { return gap == THexGap::None; }
};

// Checks the block of the text: from its first line (empty section) or behind the line
// "<section>", lines ended by LF (CRs as the rule says).
THexWhole CheckHexWhole(std::string_view text, std::string_view section, const THexRule& rule);

// The German sentence of a gap (Windows-1252), e.g.
//   Die Datei ist unvollständig: der Endedatensatz fehlt, die Datei endet mit Zeile 30.
//   Die Datei ist in Zeile 66 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 65):\n<line>
// what names the content the command loads, with its article ("die Firmware").
std::string HexGapText(const THexWhole& whole, std::string_view section, std::string_view what);

} // namespace anvira
