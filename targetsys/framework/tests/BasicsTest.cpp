// Texts, result texts, exceptions, byte order, the trace log and the typed settings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "targetsys/framework/ByteOrder.h"
#include "targetsys/framework/EibResult.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Pelvane.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemLog.h"
#include "targetsys/framework/ZielsystemProfile.h"
#include "testing/support/Sandbox.h"
#include "targetsys/tests/FakeEtsClient.h"

namespace {

using namespace holmar;

// "yyyy-mm-dd hh:mm:ss,cc0" at the start of the text.
bool IsStamp(const std::string& s) {
    // Each 'd' stands for any decimal digit and every other character must match exactly; the last
    // '0' is literal, since the stamp carries hundredths followed by a fixed zero (999 ms gives
    // ",990").
    const std::string form = "dddd-dd-dd dd:dd:dd,dd0";
    // A shorter text cannot hold a stamp, and this check also keeps the index below in range.
    if (s.size() < form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        // The cast keeps bytes at or above 0x80 from reaching isdigit as negative values, which
        // the C library does not allow.
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != form[i]) return false;
    }
    return true;
}

// In every case num is the result's low byte: -100 is 0xFFFFFF9C, so num=156; 0x3204 gives num=4.
TEST(ResultTexts, EibLibResultsOfATable) {
    const struct { int code; const char* text; } cases[] = {
        {0, "success"},
        {1, "user break"},
        {0x3204, "EIBLIB_RESULT: 0x3204=12804\norg=E_SERVICE\ntyp=E_ERROR\nnum=4"},
        {512, "EIBLIB_RESULT: 0x0200=512\norg=???\ntyp=E_ERROR\nnum=0"},
        {-100, "EIBLIB_RESULT: 0xFFFFFF9C=-100\norg=???\ntyp=???\nnum=156"},
        {-503, "EIBLIB_RESULT: 0xFFFFFE09=-503\norg=???\ntyp=???\nnum=9"},
        {0x1103, "EIBLIB_RESULT: 0x1103=4355\norg=E_COM\ntyp=E_WARNING\nnum=3"},
    };
    for (const auto& c : cases) EXPECT_EQ(TEibLibResult().Text(c.code), c.text) << c.code;
}

TEST(ResultTexts, EibResultsOfATable) {
    // Known codes give their table text; unknown ones, such as 68 and -2, fall back to
    // "EibResult-0x" plus the value in hex with at least four digits.
    TEibResult r;
    EXPECT_EQ(r.Text(10), "User break.");
    EXPECT_EQ(r.Text(-1), "Special failure result from some functions.");
    EXPECT_EQ(r.Text(0), "No error");
    EXPECT_EQ(r.Text(42), "The manufacturer of the target device is not identical with the projected device manufacturer!");
    EXPECT_EQ(r.Text(67), "warning: different PEI type.");
    EXPECT_EQ(r.Text(68), "EibResult-0x0044");
    EXPECT_EQ(r.Text(-2), "EibResult-0xFFFFFFFE");
}

TEST(Texts, TableInWindows1252) {
    // Unknown ids such as 2206 and 9999 give the empty text, not an exception.
    EXPECT_EQ(Text(2210), "Abbruch durch Benutzer");
    EXPECT_EQ(Text(2221), "Device w\xE4hlen");
    // The literal is split because the hex escape would otherwise go on to swallow the hex digits
    // 'b' and 'e' that follow it.
    EXPECT_EQ(Text(2261), "\xDC" "bertragung");
    EXPECT_EQ(Text(2268), "RS232-Zielsystem");
    EXPECT_EQ(Text(2206), "");
    EXPECT_EQ(Text(9999), "");
}

TEST(Exceptions, SixTextsAndTheTraceLine) {
    // Message joins all six parts with newlines, while Log leaves out title and text.
    EZielsystem e("Zielsystem", "Das Medium ist nicht definiert!", "", "F", "589", "TZielsystem::Connect");
    EXPECT_EQ(e.Message(), "Zielsystem\nDas Medium ist nicht definiert!\n\nF\n589\nTZielsystem::Connect");
    EXPECT_EQ(e.Log(), "EZielsystem: Detail=\"\", File=\"F\", Zeile=#589, Funkt=TZielsystem::Connect");
    // ZS_THROW fills in the file name without path or extension and the line of the throw itself.
    try {
        ZS_THROW("T", "X", "D", "A::B");
    } catch (const EZielsystem& z) {
        EXPECT_EQ(z.sFile, "BasicsTest");
        EXPECT_FALSE(z.sZeile.empty());
        EXPECT_EQ(z.sFunktion, "A::B");
    }
    EXPECT_EQ(EBenutzerAbbruch("Benutzer-Abbruch").Message(), "Benutzer-Abbruch");
}

TEST(ByteOrder, BigEndianHelpers) {
    // memcpy takes the bytes in memory order, so 01 02 read as a big-endian word gives 0x0102; two
    // more swaps cancel out.
    uint8_t b[2] = {0x01, 0x02};
    uint16_t w;
    std::memcpy(&w, b, 2);
    Swap2Byte(w);
    EXPECT_EQ(w, 0x0102);
    Swap2Byte(w);
    Swap2Byte(w);
    EXPECT_EQ(w, 0x0102);
    uint8_t d[4] = {0x12, 0x34, 0x56, 0x78};
    uint32_t v;
    std::memcpy(&v, d, 4);
    Swap4Byte(v);
    EXPECT_EQ(v, 0x12345678u);
    uint8_t out[4];
    // Only the low three bytes are written, most significant first, so the top byte 0xAB is
    // dropped and out holds 12 34 56.
    Put3Byte(out, 0xAB123456);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[2], 0x56);
    uint32_t g;
    Get3Byte(g, out);
    EXPECT_EQ(g, 0x123456u);
}

// ---- trace log ----

class TraceLog : public testsupport::Sandbox {
protected:
    // Lines are split on '\n' only, so any '\r' stays in the line; a last line without a newline
    // is still returned.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        std::string text = ReadFile(file), line;
        for (char c : text) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) out.push_back(line);
        return out;
    }
    // The text after "<time stamp>: ".
    static std::string Body(const std::string& line) {
        // The stamp takes 23 characters and ": " follows it, so the body starts at 25; a line
        // without a stamp comes back as a marker, so a failed comparison shows the whole line.
        if (!IsStamp(line) || line.compare(23, 2, ": ") != 0) return "<no stamp: " + line + ">";
        return line.substr(25);
    }
    void SetUp() override {
        Sandbox::SetUp();
        file = root + "/trace.log";
    }
    std::string file;
    platform::RecordingMessageBox boxes;
};

TEST(TraceLogStamp, FormatOfTheTimeStamp) {
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    std::tm t{};
    t.tm_year = 2005 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 2;
    t.tm_hour = 7;
    t.tm_min = 18;
    t.tm_sec = 8;
    EXPECT_EQ(TZielsystemLog::MakeZeit(t, 0), "2005-12-02 07:18:08,000");
    // Milliseconds are cut to hundredths, not rounded: 999 gives ",990" and 57 gives ",050".
    EXPECT_EQ(TZielsystemLog::MakeZeit(t, 999), "2005-12-02 07:18:08,990");
    EXPECT_EQ(TZielsystemLog::MakeZeit(t, 57), "2005-12-02 07:18:08,050");
}

TEST(TraceLogFold, RunsOfBlanksTabsAndBreaks) {
    // A run of tabs or a run of blanks each becomes one blank, and a run of line breaks becomes "
    // | "; a blank followed by a tab is two runs, so "x \ty" keeps two blanks.
    const struct { const char* in; const char* out; } cases[] = {
        {"a\t\tb  c\r\nd", "a b c | d"},
        {"x \ty", "x  y"},
        {"\n\n\rz\n", " | z | "},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TZielsystemLog::Fold(c.in), c.out) << c.in;
}

TEST_F(TraceLog, LinesHeaderIndentAndClosingLine) {
    std::string told;
    // The hook is told the file name even when logging is off (see the disabled test below).
    SetLogInitHook([&](const std::string& n) { told = n; });
    {
        // Leaving this block destroys the log, which writes the closing "ENDE" line.
        TZielsystemLog log(file, true);
        log.Write("*** TZielsystemEib::Connect");
        // The indent is put before the body of each line written after it, and the clear removes
        // it again.
        log.sEinrueckung += "  ";
        log.Write("a\t\tb  c\r\nd");
        log.sEinrueckung.clear();
        log.PhysAddr(0x1203);
        log.EibLibResult(1);
    }
    SetLogInitHook({});
    EXPECT_EQ(told, file);
    auto lines = Lines();
    // Six lines: the header, the four writes and the closing line.
    ASSERT_EQ(lines.size(), 6u);
    // The header has a tab after the stamp instead of ": ".
    EXPECT_TRUE(IsStamp(lines[0]) && lines[0].substr(23) == "\tgenerated...") << lines[0];
    EXPECT_EQ(Body(lines[1]), "*** TZielsystemEib::Connect");
    EXPECT_EQ(Body(lines[2]), "  a b c | d");
    EXPECT_EQ(Body(lines[3]), "  PhysAddr=0x1203  2.2.3  2.3");
    EXPECT_EQ(Body(lines[4]), "  EibLibResult=1 \"user break\"");
    EXPECT_EQ(Body(lines[5]), "ENDE");
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(TraceLog, DumpRows) {
    {
        TZielsystemLog log(file, true);
        // A nonzero patch byte marks its data byte '+', all others '-'.
        std::vector<uint8_t> data(21), patch(21, 0);
        for (int i = 0; i < 21; ++i) data[i] = uint8_t(i);
        patch[1] = 1;
        // A row holds 16 bytes of three characters each, so 5 bytes leave 11 columns, padded with
        // 33 blanks.
        log.Dump(data.data(), 5, 0x1000);
        // The second row starts 0x10 later: 0xABCDEF + 0x10 = 0xABCDFF, holding the remaining five
        // bytes.
        log.Dump(data.data(), patch.data(), 21, 0xABCDEF);
        const uint8_t frame[] = {0x02, '4', '1'};
        log.RS232SendData(frame, 3);
    }
    auto lines = Lines();
    // Seven lines: the header, one row, two rows, the send line, its row and the closing line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Body(lines[1]), "  001000: 00 01 02 03 04" + std::string(33, ' '));
    EXPECT_EQ(Body(lines[2]).substr(0, 22), "  ABCDEF: 00- 01+ 02- ");
    EXPECT_EQ(Body(lines[3]), "  ABCDFF: 10- 11- 12- 13- 14-" + std::string(33, ' '));
    const std::string send = Body(lines[4]);
    EXPECT_EQ(send.substr(0, 23), "  RS232SendData(pDaten=");
    // The pointer value differs from run to run, so only the start and end of the line are
    // compared.
    EXPECT_EQ(send.substr(send.size() - 18), ", dwSize=0x000003)") << send;
    // The sent bytes are dumped two places deeper; 3 bytes leave 13 columns, that is 39 blanks.
    EXPECT_EQ(Body(lines[5]), "    000000: 02 34 31" + std::string(39, ' '));
}

TEST_F(TraceLog, DisabledWritesNothingButTellsLogInit) {
    std::string told;
    SetLogInitHook([&](const std::string& n) { told = n; });
    {
        TZielsystemLog log(file, false);
        log.Write("x");
    }
    SetLogInitHook({});
    EXPECT_EQ(told, file);
    // A disabled log creates no file at all.
    EXPECT_FALSE(Exists(file));
}

TEST_F(TraceLog, FileFailuresShowABoxAndGoOn) {
    // The folder does not exist, so opening the file fails.
    const std::string bad = root + "/missing-folder/trace.log";
    TZielsystemLog log(bad, true);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "fopen('" + bad + "')");
    EXPECT_EQ(boxes.calls[0].caption, "ZielsystemLog::LogNew()");
    EXPECT_EQ(boxes.calls[0].style, unsigned(platform::MB_ICONERROR));
    // Each failed write raises another box, and logging goes on.
    log.Write("x");
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].caption, "Zielsystem.log::LogWrite()");
    log.bEnabled = false;  // the closing line would show a third box
}

// ---- typed settings ----

class Settings : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        ini = root + "/Modul.ini";
        // The fake client reads and writes the settings in this file.
        client.ini = ini;
    }
    std::string ini;
    holmartest::FakeEtsClient client{""};
    TZielsystemProfile profile{&client};
};

TEST_F(Settings, ReadWithWriteBackNarrowsAndNormalises) {
    WriteFile(ini, "[S]\r\nFlag=2\r\nByte=300\r\nHex=$1F\r\nBig=4294967295\r\n");
    // Flag=2 is read as true and written back as 1.
    EXPECT_TRUE(profile.ProfileRW("S", "Flag", false));
    // 300 does not fit a uint8_t: 300 - 256 = 44, and 44 is written back.
    EXPECT_EQ(profile.ProfileRW("S", "Byte", uint8_t(0)), 44);
    // The '$' hex form is accepted and written back in decimal.
    EXPECT_EQ(profile.ProfileRW("S", "Hex", uint16_t(0)), 31);
    EXPECT_EQ(profile.ProfileRW("S", "Big", uint32_t(0)), 4294967295u);
    // Missing keys are appended with their default.
    EXPECT_EQ(profile.ProfileRW("S", "New", uint16_t(1000)), 1000);
    EXPECT_EQ(profile.ProfileRW("S", "Text", "Zielsystem.log"), "Zielsystem.log");
    EXPECT_EQ(ReadFile(ini),
              "[S]\r\nFlag=1\r\nByte=44\r\nHex=31\r\nBig=4294967295\r\nNew=1000\r\nText=Zielsystem.log\r\n");
}

TEST_F(Settings, NotANumberRaisesTheConversionError) {
    WriteFile(ini, "[S]\r\nN=abc\r\n");
    EXPECT_THROW(profile.ProfileRead("S", "N", uint16_t(3)), EConvertError);
    // "4294967296" is one beyond 32 bits and "-2147483649" one below the smallest 32-bit int; a
    // bare "0x" has no digits.
    for (const char* bad : {"", "12x", "4294967296", "0x", "-2147483649"}) EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    // Leading blanks and a "0x" prefix are accepted.
    EXPECT_EQ(StrToInt("  -5"), -5);
    EXPECT_EQ(StrToInt("0x10"), 16);
}

TEST_F(Settings, AToolWithoutInfoGivesTheDefaults) {
    // Without the tool's info, reads give the defaults.
    client.infoOk = false;
    EXPECT_EQ(profile.ProfileRead("S", "N", uint16_t(3)), 3);
    EXPECT_EQ(profile.ProfileRead("S", "T", std::string("d")), "d");
}

// A read that could not ask the tool (busy, no answer) gives the default for this run and writes
// nothing back: the stored value is there for the next read.
TEST_F(Settings, AFailedReadWritesNoDefaultBack) {
    WriteFile(ini, "[S]\r\nMaxRepeat=10\r\nName=Mine\r\n");
    struct ReadFails : holmartest::FakeEtsClient {
        using FakeEtsClient::FakeEtsClient;
        // Every read through this client fails.
        bool ProfileRead(const std::string&, const std::string&, const std::string&, std::string&) override {
            return false;
        }
    } failing{ini};
    TZielsystemProfile p{&failing};
    // Every type gets its default, 3 or false, instead of the stored 10, and nothing is appended
    // for "New".
    EXPECT_EQ(p.ProfileRW("S", "MaxRepeat", uint16_t(3)), 3);
    EXPECT_EQ(p.ProfileRW("S", "MaxRepeat", uint32_t(3)), 3u);
    EXPECT_EQ(p.ProfileRW("S", "MaxRepeat", uint8_t(3)), 3);
    EXPECT_FALSE(p.ProfileRW("S", "MaxRepeat", false));
    EXPECT_EQ(p.ProfileRW("S", "Name", "Default"), "Default");
    EXPECT_EQ(p.ProfileRW("S", "New", uint16_t(7)), 7);
    // The file is byte for byte unchanged: a failed read writes nothing back.
    EXPECT_EQ(ReadFile(ini), "[S]\r\nMaxRepeat=10\r\nName=Mine\r\n");
    // Once the tool answers again, the stored value is read.
    EXPECT_EQ(profile.ProfileRW("S", "MaxRepeat", uint16_t(3)), 10);
}

} // namespace
