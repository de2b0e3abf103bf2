// The check of a whole block of records: a text cut at any line end, one without data for what
// is loaded, one with something behind its end record, and the strict rule of a loader that
// sends the lines themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/include/HexFileCheck.h"
#include "testing/support/HexText.h"

using anvira::CheckHexWhole;
using anvira::HexGapText;
using anvira::THexGap;
using anvira::THexRule;
using anvira::THexWhole;
using testsupport::IntelHexRecord;

namespace {

const std::string kBlock = "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";
const THexRule kFirmware{0x000000, 0x23EDFF, false};
const THexRule kFlash{0x200000, 0x7FFEFF, false};

std::string WithLf(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Every prefix of the text that ends at a line end, the whole text last.
std::vector<std::string> CutsAtLineEnds(const std::string& text) {
    std::vector<std::string> cuts;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', lf + 1))
        cuts.push_back(text.substr(0, lf + 1));
    return cuts;
}

// A small firmware: an extended address, three data records and the end record.
std::string Firmware() {
    return IntelHexRecord(4, 0, std::string(2, '\0')) + IntelHexRecord(0, 0x0000, "Anvira") +
           IntelHexRecord(0, 0x0010, "Firmware") + IntelHexRecord(0, 0x0020, "\x01\x02\x03") + IntelHexRecord(1, 0, "");
}

// A small device-data document: its flash application block, then the document's end.
std::string DeviceData() {
    return "<Device>\r\n<Device/0/Application/0>\r\n<" + kBlock + ">\r\n" + IntelHexRecord(4, 0, std::string("\x00\x20", 2)) +
           IntelHexRecord(0, 0x0036, std::string("\x45\x23\x01\x00", 4)) + IntelHexRecord(0, 0x0100, "Raum 1") +
           IntelHexRecord(1, 0, "") + "</" + kBlock + ">\r\n";
}

// A record's line without its line end.
std::string Bare(std::string record) { return record.substr(0, record.find_first_of("\r\n")); }

std::string S1Firmware() { return "S00600004844521B\r\nS106000041424333\r\nS1050010444561\r\nS9030000FC\r\n"; }

TEST(HexCheck, EveryCutAtALineEndIsRefusedOnlyTheWholeFileIsTaken) {
    struct File {
        const char* name;
        std::string text;
        std::string section;
        THexRule rule;
    };
    const File files[] = {
        {"Intel-HEX, CR LF", Firmware(), "", kFirmware},
        {"Intel-HEX, LF", WithLf(Firmware()), "", kFirmware},
        {"S-records, CR LF", S1Firmware(), "", kFirmware},
        {"S-records, LF", WithLf(S1Firmware()), "", kFirmware},
        {"device data, CR LF", DeviceData(), kBlock, kFlash},
        {"device data, LF", WithLf(DeviceData()), kBlock, kFlash},
        {"strict Intel-HEX, CR LF", Firmware(), "", {0x000000, 0x23EDFF, true}},
        {"strict Intel-HEX, LF", WithLf(Firmware()), "", {0x000000, 0x23EDFF, true}},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<std::string> cuts = CutsAtLineEnds(f.text);
        ASSERT_EQ(cuts.back(), f.text);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            SCOPED_TRACE("cut after line " + std::to_string(i + 1));
            const THexWhole w = CheckHexWhole(cuts[i], f.section, f.rule);
            EXPECT_FALSE(w);
            EXPECT_NE(w.gap, THexGap::AfterEnd);
        }
        EXPECT_TRUE(CheckHexWhole(f.text, f.section, f.rule));
        // Blank lines behind the end (and behind the closing tag) change nothing, nor does a
        // last line without its line end.
        EXPECT_TRUE(CheckHexWhole(f.text + "\r\n\n \t\r\n\x1A", f.section, f.rule));
        EXPECT_TRUE(CheckHexWhole(f.text.substr(0, f.text.find_last_not_of("\r\n") + 1), f.section, f.rule));
    }
}

// What each gap is, where it is, and the sentence the box shows.
TEST(HexCheck, EachGapNamesWhatIsMissingAndWhere) {
    const std::string fw = Firmware();
    const std::string dd = DeviceData();
    const std::string closing = "</" + kBlock + ">\r\n";
    const std::string endRecord = ":00000001FF\r\n";
    const std::string beforeClosing = dd.substr(0, dd.find(closing));
    struct Case {
        const char* name;
        std::string text;
        std::string section;
        THexRule rule;
        THexGap gap;
        int line;
        std::string sentence;
    };
    const Case cases[] = {
        {"empty", "", "", kFirmware, THexGap::Empty, 0, "Die Datei ist leer."},
        {"a text", "Dies ist keine Firmware.\r\n", "", kFirmware, THexGap::NoData, 0,
         "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."},
        {"device data as firmware", dd, "", kFirmware, THexGap::NoData, 0,
         "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."},
        {"only the end record", endRecord, "", kFirmware, THexGap::NoData, 0,
         "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."},
        {"data only outside the window", IntelHexRecord(4, 0, std::string("\x00\x30", 2)) + IntelHexRecord(0, 0, "x") + endRecord, "",
         kFirmware, THexGap::NoData, 0, "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."},
        {"cut behind a record", fw.substr(0, fw.find(endRecord)), "", kFirmware, THexGap::NoEnd, 4,
         "Die Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 4."},
        {"a record behind the end", fw + IntelHexRecord(0, 0x30, "mehr"), "", kFirmware, THexGap::AfterEnd, 6,
         "Die Datei ist in Zeile 6 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 5):\n" +
             IntelHexRecord(0, 0x30, "mehr").substr(0, 19)},
        {"a text behind the end", fw + "\r\nEnde\r\n", "", kFirmware, THexGap::AfterEnd, 7,
         "Die Datei ist in Zeile 7 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 5):\nEnde"},
        {"no tag line", "<Device>\r\n" + fw, kBlock, kFlash, THexGap::NoBlock, 0,
         "Die Datei enth\xE4lt die Zeile \"<" + kBlock + ">\" nicht."},
        {"an empty flash application", "<" + kBlock + ">\r\n" + endRecord + closing, kBlock, kFlash, THexGap::NoData, 0,
         "Die Datei enth\xE4lt keine Daten f\xFCr die Flash-Applikation."},
        {"flash application cut behind a record", beforeClosing.substr(0, beforeClosing.find(endRecord)), kBlock, kFlash,
         THexGap::NoEnd, 6, "Die Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 6."},
        {"closing tag without the end record", beforeClosing.substr(0, beforeClosing.find(endRecord)) + closing, kBlock,
         kFlash, THexGap::NoEnd, 7,
         "Die Datei ist unvollst\xE4ndig: vor Zeile 7 \"</" + kBlock + ">\" fehlt der Endedatensatz."},
        {"the closing tag with blanks behind it", beforeClosing + "</" + kBlock + ">  \r\n", kBlock, kFlash,
         THexGap::None, 0, ""},
        {"the closing tag with the end-of-file mark behind it", beforeClosing + "</" + kBlock + ">\x1A", kBlock, kFlash,
         THexGap::None, 0, ""},
        {"cut behind the end record", beforeClosing, kBlock, kFlash, THexGap::NoClosingTag, 0,
         "Die Datei ist unvollst\xE4ndig: hinter dem Endedatensatz in Zeile 7 fehlt die Zeile \"</" + kBlock + ">\"."},
        {"another tag behind the end record", beforeClosing + "</Device>\r\n", kBlock, kFlash, THexGap::NoClosingTag, 8,
         "Die Datei ist unvollst\xE4ndig: hinter dem Endedatensatz in Zeile 7 fehlt die Zeile \"</" + kBlock + ">\"."},
        // A record behind other characters is skipped by the hex image, its data or address lost.
        {"a byte-order mark before the first record", "\xEF\xBB\xBF" + fw, "", kFirmware, THexGap::HiddenRecord, 1,
         "Die Datei ist in Zeile 1 fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n\xEF\xBB\xBF" +
             Bare(IntelHexRecord(4, 0, std::string(2, '\0')))},
        {"a blank before a data record", fw.substr(0, fw.find(":06")) + " " + fw.substr(fw.find(":06")), "", kFirmware,
         THexGap::HiddenRecord, 2,
         "Die Datei ist in Zeile 2 fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n " +
             Bare(IntelHexRecord(0, 0x0000, "Anvira"))},
        {"the only data record behind a tab", "\t" + IntelHexRecord(0, 0, "x") + endRecord, "", kFirmware,
         THexGap::HiddenRecord, 1,
         "Die Datei ist in Zeile 1 fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n\t" +
             Bare(IntelHexRecord(0, 0, "x"))},
        {"an S-record in small letters", "s106000041424333\r\nS9030000FC\r\n", "", kFirmware,
         THexGap::HiddenRecord, 1,
         "Die Datei ist in Zeile 1 fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\ns106000041424333"},
        {"a record of the flash application behind a blank",
         beforeClosing.substr(0, beforeClosing.find(":04")) + "  " + beforeClosing.substr(beforeClosing.find(":04")) +
             closing,
         kBlock, kFlash, THexGap::HiddenRecord, 5,
         "Die Datei ist in Zeile 5 fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n  " +
             Bare(IntelHexRecord(0, 0x0036, std::string("\x45\x23\x01\x00", 4)))},
        // Lines that hold no record are skipped as the hex image skips them.
        {"a text line before the records", "Firmware 1.0\r\n" + fw, "", kFirmware, THexGap::None, 0, ""},
        {"a header in small letters", "s0030000FC\r\n" + S1Firmware(), "", kFirmware, THexGap::None, 0, ""},
        {"a record between end and closing tag", beforeClosing + IntelHexRecord(0, 0x200, "x") + closing, kBlock,
         kFlash, THexGap::AfterEnd, 8,
         "Die Datei ist in Zeile 8 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 7):\n" +
             IntelHexRecord(0, 0x200, "x").substr(0, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const THexWhole w = CheckHexWhole(c.text, c.section, c.rule);
        EXPECT_EQ(w.gap, c.gap);
        if (c.line != 0)
            EXPECT_EQ(w.line, c.line);
        const char* what = c.section.empty() ? "die Firmware" : "die Flash-Applikation";
        EXPECT_EQ(HexGapText(w, c.section, what), c.sentence);
    }
}

// The loader sends the firmware's lines as they are: under the strict rule every line before
// the end record must be a sound Intel-HEX record, which the lenient rule skips or leaves to the
// hex image.
TEST(HexCheck, TheStrictRuleTakesOnlySoundIntelHexLinesBeforeTheEnd) {
    const THexRule strict{0x000000, 0x23EDFF, true};
    const std::string good = IntelHexRecord(0, 0, "ab");
    std::string wrongSum = good;
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    std::string wrongCount = good;
    wrongCount[2] = '3';
    struct Case {
        const char* name;
        std::string line;  // the second line, between a good record and the end
    };
    const Case cases[] = {
        {"a blank line", "\r\n"},       {"a comment", "; Firmware 1.2\r\n"}, {"an S1 record", "S106000041424333\r\n"},
        {"a wrong checksum", wrongSum}, {"a wrong count", wrongCount},        {"no hex digit", ":0100000GFF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = good + c.line + ":00000001FF\r\n";
        const THexWhole w = CheckHexWhole(text, "", strict);
        EXPECT_EQ(w.gap, THexGap::NotIntelHex);
        EXPECT_EQ(w.line, 2);
        std::string shown = c.line;
        std::erase(shown, '\r');
        std::erase(shown, '\n');
        EXPECT_EQ(HexGapText(w, "", "die Firmware"),
                  "Die Datei ist in Zeile 2 fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n" + shown);
        EXPECT_TRUE(CheckHexWhole(text, "", kFirmware)) << "the lenient rule skips what is no record";
    }
    // S-records are lines the loader cannot send; a text holds no data at all.
    const THexWhole s1 = CheckHexWhole(S1Firmware(), "", strict);
    EXPECT_EQ(s1.gap, THexGap::NotIntelHex);
    EXPECT_EQ(s1.line, 1);
    EXPECT_EQ(CheckHexWhole("Dies ist keine Firmware.\r\n", "", strict).gap, THexGap::NoData);
}

// The loader reads its lines as a text-mode read does: LF ends a line and only the CR right
// before it is dropped. A line that holds a further CR is sent with it and refused by the
// device after the flash driver has erased the flash, so the strict rule refuses it first (and
// shows the CR); the hex image drops every CR, and so does the lenient rule.
TEST(HexCheck, TheStrictRuleReadsTheLinesAsTheLoaderDoes) {
    const THexRule strict{0x000000, 0x23EDFF, true};
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const std::string fw = Firmware();
    const std::string first = fw.substr(0, fw.find('\r'));
    const std::string good = IntelHexRecord(0, 0, "ab");
    std::string allWrong;
    for (uint16_t a : {0x00, 0x10}) {
        std::string line = IntelHexRecord(0, a, "xy");
        line[line.size() - 3] = line[line.size() - 3] == '0' ? '1' : '0';
        allWrong += line;
    }
    struct Case {
        const char* name;
        std::string text;
        int line;           // the line the strict rule refuses; 0: whole
        std::string shown;  // how the box shows that line
    };
    const Case cases[] = {
        {"CR CR LF line ends", replaced(fw, "\r\n", "\r\r\n"), 1, first + "<CR>"},
        {"a CR inside a record", good + good.substr(0, 5) + "\r" + good.substr(5) + ":00000001FF\r\n", 2,
         good.substr(0, 5) + "<CR>" + good.substr(5, good.size() - 7)},
        {"every record with a wrong checksum", allWrong + ":00000001FF\r\n", 1, allWrong.substr(0, allWrong.find('\r'))},
        {"CR CR LF behind the end record", fw + "\r\r\n\r\n", 0, ""},
        {"the last line ended by a CR alone", fw.substr(0, fw.size() - 1), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const THexWhole w = CheckHexWhole(c.text, "", strict);
        if (c.line == 0) {
            EXPECT_TRUE(w) << HexGapText(w, "", "die Firmware");
        } else {
            EXPECT_EQ(w.gap, THexGap::NotIntelHex);
            EXPECT_EQ(w.line, c.line);
            EXPECT_EQ(HexGapText(w, "", "die Firmware"), "Die Datei ist in Zeile " + std::to_string(c.line) +
                                                             " fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n" +
                                                             c.shown);
        }
        if (c.line != 0 && std::string(c.name).find("checksum") != std::string::npos)
            continue;  // the hex image refuses a wrong checksum before the lenient rule is asked
        EXPECT_TRUE(CheckHexWhole(c.text, "", kFirmware)) << "the hex image drops every CR";
    }
}

// One S1 record with its checksum and CR LF.
std::string S1(uint16_t address, const std::string& data) {
    std::string raw;
    raw += char(data.size() + 3);
    raw += char(address >> 8);
    raw += char(address & 0xFF);
    raw += data;
    uint8_t sum = 0;
    for (unsigned char c : raw) sum = uint8_t(sum + c);
    raw += char(uint8_t(0xFF - sum));
    return "S1" + testsupport::HexOf(raw) + "\r\n";
}

// A record holds data for the window when one of its bytes lies inside: the window's first and
// last byte count, the bytes just outside do not, and a record across either edge counts, also
// one that crosses a 64 KiB boundary under an extended linear address (as srec_cat writes it).
// Extended segment and linear addresses move the records, and S1 records count as well; the
// window may end at the last address of the 32-bit space. Both rules take the same window.
TEST(HexCheck, DataCountOnlyInsideTheWindowUpToItsEdges) {
    const std::string end = IntelHexRecord(1, 0, "");
    auto linear = [](uint16_t upper) { return IntelHexRecord(4, 0, std::string{char(upper >> 8), char(upper & 0xFF)}); };
    auto segment = [](uint16_t base) { return IntelHexRecord(2, 0, std::string{char(base >> 8), char(base & 0xFF)}); };
    const std::string run = "ABCDEFGHIJKLMNOP";
    struct Case {
        const char* name;
        uint32_t first, last;
        std::string text;
        bool data;
    };
    const Case cases[] = {
        {"the last byte", 0x10000, 0xEFFFF, linear(0xE) + IntelHexRecord(0, 0xFFFF, "Z") + end, true},
        {"the byte behind the last", 0x10000, 0xEFFFF, linear(0xF) + IntelHexRecord(0, 0x0000, "Z") + end, false},
        {"a record across the end", 0x10000, 0xEFFFF, linear(0xE) + IntelHexRecord(0, 0xFFF8, run) + end, true},
        {"a record that ends at the last byte", 0x10000, 0xEFFFF, linear(0xE) + IntelHexRecord(0, 0xFFF0, run) + end,
         true},
        {"far behind the end", 0x10000, 0xEFFFF, linear(0x23) + IntelHexRecord(0, 0xEDFF, "Z") + end, false},
        {"the first byte", 0x10000, 0xEFFFF, linear(0x1) + IntelHexRecord(0, 0x0000, "Z") + end, true},
        {"the byte before the first", 0x10000, 0xEFFFF, IntelHexRecord(0, 0xFFFF, "Z") + end, false},
        {"a record across the start", 0x10000, 0xEFFFF, IntelHexRecord(0, 0xFFF8, run) + end, true},
        {"a segment address behind the end", 0x10000, 0xEFFFF, segment(0xF000) + IntelHexRecord(0, 0, "Z") + end, false},
        {"a segment address to the last byte", 0x10000, 0xEFFFF, segment(0xE000) + IntelHexRecord(0, 0xFFFF, "Z") + end,
         true},
        {"a linear address behind, then one inside", 0x10000, 0xEFFFF,
         linear(0xF) + IntelHexRecord(0, 0, "Z") + linear(0x2) + IntelHexRecord(0, 0, "Z") + end, true},
        {"the last address of the 32-bit space", 0, 0xFFFFFFFF, linear(0xFFFF) + IntelHexRecord(0, 0xFFFF, "Z") + end,
         true},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (strict ? ", strict" : ""));
            const THexWhole w = CheckHexWhole(c.text, "", {c.first, c.last, strict});
            EXPECT_EQ(w.gap, c.data ? THexGap::None : THexGap::NoData) << HexGapText(w, "", "die Firmware");
        }
    }
    const std::string s9 = "S9030000FC\r\n";
    const Case s1[] = {
        {"S1: the last byte", 0x100, 0x1FF, S1(0x1FF, "Z") + s9, true},
        {"S1: the byte behind the last", 0x100, 0x1FF, S1(0x200, "Z") + s9, false},
        {"S1: the byte before the first", 0x100, 0x1FF, S1(0x0FF, "Z") + s9, false},
        {"S1: a record across the end", 0x100, 0x1FF, S1(0x1F8, run) + s9, true},
        {"S1: a record across the start", 0x100, 0x1FF, S1(0x0F8, run) + s9, true},
    };
    for (const Case& c : s1) {
        SCOPED_TRACE(c.name);
        const THexWhole w = CheckHexWhole(c.text, "", {c.first, c.last, false});
        EXPECT_EQ(w.gap, c.data ? THexGap::None : THexGap::NoData) << HexGapText(w, "", "die Firmware");
    }
}

} // namespace
