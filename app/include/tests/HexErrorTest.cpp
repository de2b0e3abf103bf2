// Every malformed input gets its own message, caption and style, under each way of reporting:
// the box and E_ErrorStr of Anvira and Istren, Jorvel's language box and Lumard's exception.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"

using anvira::E_ErrorStr;
using anvira::THexFileData;
using platform::TMemoryStream;
using testing::StartsWith;

namespace {

// One malformed block for the window 0x1000..0x10FF; the good record before it must survive.
struct BadInput {
    // Label passed to SCOPED_TRACE, so a failure inside a loop names the case it came from.
    const char* what;
    // Inserted between the good records by Block; it may hold more than one line, as the case that
    // goes through a 04 record does.
    std::string record;
    std::string method;  // method text of the report
    // The default and language-box loops only require the report to start with this text, and
    // ExpectTail checks what follows. The raising-policy loop requires the exact text method + ":
    // " + core.
    std::string core;    // core text of the report
};

// Count 01, address 0x1010, type 00, data 0x11, checksum CE. The sum 0x01+0x10+0x10+0x00+0x11 =
// 0x32, plus 0xCE, gives 0x100, whose low byte 0 matches a required sum of 0.
const std::string kGood = ":0110100011CE";  // 0x11 at 0x1010

// A function-local static, built on first call and shared by the three loops that run every case.
// Each row targets the window 0x1000..0x10FF. The far-above row expects dwStart+cbSize printed as
// 0x100000000, so the sum is reported without wrapping to 32 bits.
const std::vector<BadInput>& BadInputs() {
    static const std::vector<BadInput> table = {
        {"bad checksum", ":0110100011CF", "THexFileData::AuswertungIntelHex()", "checksumme-error ':0110100011CF'!"},
        {"bad end checksum", ":00000001FE", "THexFileData::AuswertungIntelHex()", "checksumme-error ':00000001FE'!"},
        {"bad 04 checksum", ":020000040000FB", "THexFileData::AuswertungIntelHex()",
         "checksumme-error ':020000040000FB'!"},
        {"bad hex digit in data", ":01101000G1CE", "THexFileData::HexByte()", "Convert-Error"},
        {"one digit and a letter", ":011010001GCE", "THexFileData::HexByte()", "Convert-Error"},
        {"blank in data", ":01101000 1CE", "THexFileData::HexByte()", "Convert-Error"},
        {"sign in data", ":01101000+1CE", "THexFileData::HexByte()", "Convert-Error"},
        {"bad hex digit in count", ":G110100011CE", "THexFileData::HexByte()", "Convert-Error"},
        {"bad hex digit in address", ":01X0100011CE", "THexFileData::HexByte()", "Convert-Error"},
        {"bad hex digit in type", ":011010Z011CE", "THexFileData::HexByte()", "Convert-Error"},
        {"bad hex digit in checksum", ":0110100011CX", "THexFileData::HexByte()", "Convert-Error"},
        {"bad hex digit in 04 value", ":02000004001XEA", "THexFileData::HexWord()", "Convert-Error"},
        {"too short", ":0000000", "THexFileData::AuswertungIntelHex()", "IntelHex-Record too short ':0000000'!"},
        {"shorter than count", ":0210100011CE", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':0210100011CE'!"},
        {"longer than count", ":0110100011CE00", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':0110100011CE00'!"},
        {"04 with count 0", ":00000004FC", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':00000004FC'!"},
        {"04 with count 1", ":0100000400FB", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':0100000400FB'!"},
        {"02 with count 0", ":00000002FE", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':00000002FE'!"},
        {"02 with count 1", ":0100000200FD", "THexFileData::AuswertungIntelHex()",
         "IntelHex-Record too short ':0100000200FD'!"},
        {"type 03", ":0400000300000000F9", "THexFileData::AuswertungIntelHex()", "unknown code ':0400000300000000F9'!"},
        {"type 05", ":0400000500200000D7", "THexFileData::AuswertungIntelHex()", "unknown code ':0400000500200000D7'!"},
        {"type FF", ":000000FF01", "THexFileData::AuswertungIntelHex()", "unknown code ':000000FF01'!"},
        {"below the window", ":010FFF0011E0", "THexFileData::MakePatchData()",
         "Hex-Addr lower than Buffer-Start!\nBuffer[0x1000-0x10FF]\n:010FFF0011E0\n"
         "dwStart=0x000FFF\ncbSize=0x000001\ndwStart+cbSize=0x001000\n"},
        {"count 0 below the window", ":000FFF00F2", "THexFileData::MakePatchData()",
         "Hex-Addr lower than Buffer-Start!\nBuffer[0x1000-0x10FF]\n:000FFF00F2\n"
         "dwStart=0x000FFF\ncbSize=0x000000\ndwStart+cbSize=0x000FFF\n"},
        {"one byte beyond the window", ":0210FF000102EC", "THexFileData::MakePatchData()",
         "Hex-Data bigger than Buffer-Size!\nBuffer[0x1000-0x10FF]\n:0210FF000102EC\n"
         "dwStart=0x0010FF\ncbSize=0x000002\ndwStart+cbSize=0x001101\n"},
        {"count 0 behind the window", ":00110100EE", "THexFileData::MakePatchData()",
         "Hex-Data bigger than Buffer-Size!\nBuffer[0x1000-0x10FF]\n:00110100EE\n"
         "dwStart=0x001101\ncbSize=0x000000\ndwStart+cbSize=0x001101\n"},
        {"far above through 04", ":02000004FFFFFC\n:01FFFF0005FC", "THexFileData::MakePatchData()",
         "Hex-Data bigger than Buffer-Size!\nBuffer[0x1000-0x10FF]\n:01FFFF0005FC\n"
         "dwStart=0xFFFFFFFF\ncbSize=0x000001\ndwStart+cbSize=0x100000000\n"},
        {"S1 too short", "S10310", "THexFileData::AuswertungS1()", "Motorola-S1-Record too short 'S10310'!"},
        {"S1 count below 3", "S10210001122", "THexFileData::AuswertungS1()",
         "Motorola-S1-Record too short 'S10210001122'!"},
        {"S1 longer than count", "S10410FF01EB00", "THexFileData::AuswertungS1()",
         "Motorola-S1-Record too short 'S10410FF01EB00'!"},
        {"S1 bad checksum", "S107101001020304CF", "THexFileData::AuswertungS1()",
         "Motorola-S1-Record ChkSum-Error 'S107101001020304CF'!"},
        {"S1 bad hex digit", "S1071010010x0304CE", "THexFileData::HexByte()", "Convert-Error"},
        {"S1 below the window", "S1040FFF11DC", "THexFileData::MakePatchData()",
         "S1-Addr lower than Buffer-Start!\nBuffer[0x1000-0x10FF]\nS1040FFF11DC"},
        {"S1 beyond the window", "S10510FF0102E8", "THexFileData::MakePatchData()",
         "S1-Data bigger than Buffer-Size!\nBuffer[0x1000-0x10FF]\nS10510FF0102E8"},
        {"S2", "S2080010000102030400", "THexFileData::MakePatchData()",
         "unknown Motorola-S29 not supported 'S2080010000102030400'!"},
        {"S3", "S3090000100001020304E2", "THexFileData::MakePatchData()",
         "unknown Motorola-S not supported 'S3090000100001020304E2'!"},
        {"S5", "S5030001FB", "THexFileData::MakePatchData()", "unknown Motorola-S not supported 'S5030001FB'!"},
        {"S7", "S70500000000FA", "THexFileData::MakePatchData()",
         "unknown Motorola-S not supported 'S70500000000FA'!"},
        {"S8", "S804000000FB", "THexFileData::MakePatchData()", "unknown Motorola-S not supported 'S804000000FB'!"},
        {"S alone", "S", "THexFileData::MakePatchData()", "unknown Motorola-S not supported 'S'!"},
        {"S and a letter", "Sq123", "THexFileData::MakePatchData()", "unknown Motorola-S not supported 'Sq123'!"},
    };
    return table;
}

// The tail that Anvira, Istren and Jorvel put behind the core text.
void ExpectTail(const std::string& text, const std::string& core) {
    // The tail must follow the core with nothing between. The loops set Name "Img" and Info
    // "Info"; the converter test leaves both empty and expects Name ''.
    EXPECT_THAT(text, StartsWith(core + "\nTHexFileData::Name: 'Img'\nTHexFileData::Info: 'Info'\n\nFile: HexFileData\n"));
    // Any digits are accepted after "Line: ", so the expectation does not depend on where the
    // report is raised. The $ anchor demands that the text end with that line's newline.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nLine: [0-9]+\n$"))) << text;
}

// The block: the good record, the malformed one, and a good record that must not be read.
std::string Block(const BadInput& c) { return kGood + "\r\n" + c.record + "\r\n:0110110022BC\r\n"; }

// The first record's byte 0x11 sits at 0x1010, and its patch flag is at offset 0x10 (0x1010 -
// 0x1000). 0x1011 must still read 0xFF rather than the 0x22 the third record carries, which shows
// reading stopped at the bad record. The patch count must be exactly 1.
void ExpectGoodRecordKept(THexFileData& image) {
    EXPECT_EQ(image.GetData(0x1010), 0x11);
    EXPECT_EQ(image.Patch()[0x10], 1);
    EXPECT_EQ(image.GetData(0x1011), 0xFF);
    EXPECT_EQ(image.PatchAnzahl(), 1u);
}

// Each case gets a fresh recorder and image, so no box or patch carries over between cases. Read
// with an empty tag parses records from the start of the stream.
TEST(HexFileDataErrors, BoxThenFalseWithTheRecordsBefore) {
    for (const auto& c : BadInputs()) {
        SCOPED_TRACE(c.what);
        platform::RecordingMessageBox boxes;
        THexFileData image(0x1000, 0x10FF, 0, 0);
        image.Name = "Img";
        image.Info = "Info";
        TMemoryStream s(Block(c));
        EXPECT_FALSE(image.Read(s, ""));
        // The report must come once; a second box would mean the error was shown both where it
        // arose and again by a caller.
        ASSERT_EQ(boxes.calls.size(), 1u);  // nothing is reported twice
        EXPECT_EQ(boxes.calls[0].caption, c.method + "-Error");
        // Record errors use this style; library stream errors use 0x10.
        EXPECT_EQ(boxes.calls[0].style, 0x10010u);
        ExpectTail(boxes.calls[0].text, c.core);
        boxes.calls.clear();
        ExpectGoodRecordKept(image);
    }
}

// The two images differ only in the last constructor argument, the sum a record must reach.
// ":0110100011DE" gives 0x32 + 0xDE = 0x110, low byte 0x10. So each image accepts only its own
// form, and the two rejections give two boxes.
TEST(HexFileDataErrors, ChecksumRuleFollowsTheRequiredSum) {
    platform::RecordingMessageBox boxes;
    THexFileData under0(0x1000, 0x10FF, 0, 0);
    THexFileData under10(0x1000, 0x10FF, 0, 0x10);
    const std::string standard = ":0110100011CE\n";  // sums to 0
    const std::string shifted = ":0110100011DE\n";   // sums to 0x10
    TMemoryStream a(standard), b(shifted), c(standard), d(shifted);
    EXPECT_TRUE(under0.Read(a, ""));
    EXPECT_FALSE(under0.Read(b, ""));
    EXPECT_FALSE(under10.Read(c, ""));
    EXPECT_TRUE(under10.Read(d, ""));
    EXPECT_EQ(under10.GetData(0x1010), 0x11);
    EXPECT_EQ(boxes.calls.size(), 2u);
}

// ":0110FF0009E7" writes the window's last byte, 0x10FF, and dwStart+cbSize = 0x1100 is accepted.
// The count-0 record at 0x1100 also ends at 0x1100 and passes, while the table's count-0 record at
// 0x1101 is rejected.
TEST(HexFileDataErrors, RecordEndingAtWindowEndIsAccepted) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x1000, 0x10FF, 0, 0);
    // A count-0 record right behind the window ends there too.
    TMemoryStream s(":0110FF0009E7\n:00110000EF\n");
    EXPECT_TRUE(image.Read(s, ""));
    EXPECT_EQ(image.GetData(0x10FF), 0x09);
    // A second Read on the same image adds the byte at 0x1000, the first address of the window.
    TMemoryStream first(":01100000AA45\n");
    EXPECT_TRUE(image.Read(first, ""));
    EXPECT_EQ(image.GetData(0x1000), 0xAA);
}

// In a window 0x200000..0x7FFEFF, the 04 record sets the upper address to 0x0010, so FFFF becomes
// 0x10FFFF, below the start. Addresses take at least six digits, and Name prints '' because it was
// never set.
TEST(HexFileDataErrors, RangeErrorsInBigWindowPrintAddressesInFull) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x200000, 0x7FFEFF, 0, 0);
    TMemoryStream s(":020000040010EA\n:01FFFF0005FC\n");  // 0x10FFFF, below the window
    EXPECT_FALSE(image.Read(s, ""));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_THAT(boxes.calls[0].text,
                StartsWith("Hex-Addr lower than Buffer-Start!\nBuffer[0x200000-0x7FFEFF]\n:01FFFF0005FC\n"
                           "dwStart=0x10FFFF\ncbSize=0x000001\ndwStart+cbSize=0x110000\n\nTHexFileData::Name: ''"));
}

// ---- streams that fail ----

template <class Ex>
class FailingStream : public platform::TMemoryStream {
public:
    // failAt_ is a byte offset into bytes; reads that stay wholly before it behave like the plain
    // memory stream.
    FailingStream(std::string_view bytes, int64_t failAt) : TMemoryStream(bytes), failAt_(failAt) {}
    // Throws before reading anything when the requested span would pass failAt_. With failAt 8,
    // any read reaching beyond byte 8 of the 14-byte record throws.
    int64_t Read(void* buffer, int64_t count) override {
        if (Position() + count > failAt_)
            throw Ex("Stream read error");
        return TMemoryStream::Read(buffer, count);
    }

private:
    int64_t failAt_;
};

// A library stream error raised while records are read is caught inside Read. It is shown with its
// own text, caption "ERROR: THexFileData" and style 0x10, and Read returns false.
TEST(HexFileDataErrors, LibraryExceptionWhileReadingRecordsIsShownAndGivesFalse) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x1000, 0x10FF, 0, 0);
    FailingStream<platform::EStreamError> s(":0110100011CE\n", 8);
    EXPECT_FALSE(image.Read(s, ""));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Stream read error");
    EXPECT_EQ(boxes.calls[0].caption, "ERROR: THexFileData");
    EXPECT_EQ(boxes.calls[0].style, 0x10u);
}

// Any other exception also makes Read return false, but nothing is shown.
TEST(HexFileDataErrors, OtherExceptionWhileReadingRecordsGivesFalseWithoutBox) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x1000, 0x10FF, 0, 0);
    FailingStream<std::runtime_error> s(":0110100011CE\n", 8);
    EXPECT_FALSE(image.Read(s, ""));
    EXPECT_TRUE(boxes.calls.empty());
}

// With tag "Flash", the failure at offset 4 falls inside "<Flash>" during the tag search. That
// search is outside the handling that turns exceptions into false, so EStreamError escapes Read
// unshown.
TEST(HexFileDataErrors, StreamFailureWhileSearchingTheTagReachesTheCaller) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x1000, 0x10FF, 0, 0);
    FailingStream<platform::EStreamError> s("<Flash>\n:0110100011CE\n", 4);
    EXPECT_THROW(image.Read(s, "Flash"), platform::EStreamError);
    EXPECT_TRUE(boxes.calls.empty());
}

// ---- Jorvel: the language box ----

std::vector<std::vector<std::string>> g_languageBoxes;
// Records the four arguments as strings, the style in decimal, and reports 1 to the caller.
int LanguageBox(const std::string& ascii, const std::string& text, const std::string& caption, int style) {
    g_languageBoxes.push_back({ascii, text, caption, std::to_string(style)});
    return 1;
}

// The policy is handed to each image's constructor. Every report then goes through LanguageBox
// with "Message" as its first argument and style 16, and the platform recorder must stay empty.
// The second half checks that an address error from GetData(0) and a library stream error both
// take the same route.
TEST(HexFileDataJorvel, SameMessagesThroughTheLanguageBox) {
    const anvira::TLanguageBoxHexErrorPolicy policy(&LanguageBox);
    platform::RecordingMessageBox boxes;
    for (const auto& c : BadInputs()) {
        SCOPED_TRACE(c.what);
        g_languageBoxes.clear();
        THexFileData image(0x1000, 0x10FF, 0, 0, policy);
        image.Name = "Img";
        image.Info = "Info";
        TMemoryStream s(Block(c));
        EXPECT_FALSE(image.Read(s, ""));
        ASSERT_EQ(g_languageBoxes.size(), 1u);
        EXPECT_EQ(g_languageBoxes[0][0], "Message");
        ExpectTail(g_languageBoxes[0][1], c.core);
        EXPECT_EQ(g_languageBoxes[0][2], c.method + "-Error");
        EXPECT_EQ(g_languageBoxes[0][3], "16");
        ExpectGoodRecordKept(image);
    }
    // Cleared so indices 0 and 1 below refer to the GetData error and the stream error, in that
    // order.
    g_languageBoxes.clear();
    THexFileData image(0x1000, 0x10FF, 0, 0, policy);
    EXPECT_THROW(image.GetData(0), E_ErrorStr);
    FailingStream<platform::EStreamError> s(":0110100011CE\n", 8);
    EXPECT_FALSE(image.Read(s, ""));
    ASSERT_EQ(g_languageBoxes.size(), 2u);
    EXPECT_EQ(g_languageBoxes[0][2], "THexFileData::GetPointer()-Error");
    EXPECT_EQ(g_languageBoxes[1], (std::vector<std::string>{"Message", "Stream read error", "ERROR: THexFileData", "16"}));
    EXPECT_TRUE(boxes.calls.empty());
}

// ---- Lumard: raised, no box at the place of the error ----

class EHexTest : public platform::Exception {
public:
    // Help context 3 is what the raising-policy test checks on the caught exception.
    explicit EHexTest(const std::string& m) : platform::Exception(m, 3) {}
};

// Lumard's policy, also keeping every message it raised.
class RecordingRaisingPolicy : public anvira::TRaisingHexErrorPolicy<EHexTest> {
public:
    // mutable because Throw is const; the loop clears it before each case.
    mutable std::vector<std::string> raised;

protected:
    // Stores the message first, because the base Throw never returns.
    [[noreturn]] void Throw(const std::string& message) const override {
        raised.push_back(message);
        TRaisingHexErrorPolicy<EHexTest>::Throw(message);
    }
};

// Under the raising policy, the two record parsers report under TXPortHexFileData names.
// Converter, range and unsupported-record errors keep the THexFileData method name.
std::string LumardMethod(const std::string& method) {
    if (method == "THexFileData::AuswertungIntelHex()")
        return "TXPortHexFileData::AuswertungIntelHex()";
    if (method == "THexFileData::AuswertungS1()")
        return "TXPortHexFileData::AuswertungS1()";
    return method;
}

// Every case raises exactly one message. Record and converter errors are caught inside Read and
// give false with no box. Errors from MakePatchData also give false, but they show the library box
// with the raised message as text.
TEST(HexFileDataLumard, RecordErrorsGiveFalseAndRangeErrorsShowTheLibraryBox) {
    const RecordingRaisingPolicy policy;
    for (const auto& c : BadInputs()) {
        SCOPED_TRACE(c.what);
        platform::RecordingMessageBox boxes;
        policy.raised.clear();
        THexFileData image(0x1000, 0x10FF, 0, 0, policy);
        TMemoryStream s(Block(c));
        EXPECT_FALSE(image.Read(s, ""));
        const std::string message = LumardMethod(c.method) + ": " + c.core;
        EXPECT_EQ(policy.raised, std::vector<std::string>{message});
        if (c.method == "THexFileData::MakePatchData()") {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, message);
            EXPECT_EQ(boxes.calls[0].caption, "ERROR: THexFileData");
            EXPECT_EQ(boxes.calls[0].style, 0x10u);
        } else {
            EXPECT_TRUE(boxes.calls.empty());
        }
        ExpectGoodRecordKept(image);
    }
}

// Instance() supplies a policy without building one. Here a missing tag escapes Read as EHexTest
// instead of giving false. An address one past the window end and a bad nibble also raise, and
// none of them opens a box.
TEST(HexFileDataLumard, MissingTagAndAddressErrorsReachTheCaller) {
    platform::RecordingMessageBox boxes;
    THexFileData image(0x1000, 0x10FF, 0, 0, anvira::TRaisingHexErrorPolicy<EHexTest>::Instance());
    TMemoryStream s(":0110100011CE\n");
    try {
        image.Read(s, "Flash");
        FAIL();
    } catch (const EHexTest& e) {
        EXPECT_EQ(e.Message(), "THexFileData::Read(): THexFileData::Read: <Flash> not found!");
        EXPECT_EQ(e.HelpContext(), 3);
    }
    try {
        image.GetData(0x1100);
        FAIL();
    } catch (const EHexTest& e) {
        // Under the raising policy the GetPointer report is prefixed with its method name and ":
        // ". It prints the three addresses with eight hex digits each.
        EXPECT_EQ(e.Message(), "THexFileData::GetPointer(): * dwAddr > dwAddrEnd *\n\ndwAddr \t\t= 0x00001100\n"
                               "dwAddrStart \t= 0x00001000\ndwAddrEnd \t= 0x000010FF\n");
    }
    EXPECT_THROW(image.HexNibble("g"), EHexTest);
    EXPECT_TRUE(boxes.calls.empty());
}

// ---- the converters ----

TEST(HexFileDataConvert, ExactDigitsOrConvertError) {
    // A one-byte window at 0 is enough, since the converters never touch the buffer.
    platform::RecordingMessageBox boxes;
    THexFileData image(0, 0, 0, 0);
    // Only the needed digits are read: "FFx" gives 0xFF because the third character is never
    // looked at. Case does not matter, as "a5" and "12aB" show.
    EXPECT_EQ(image.HexByte("a5"), 0xA5);
    EXPECT_EQ(image.HexByte("FFx"), 0xFF);
    EXPECT_EQ(image.HexWord("12aB"), 0x12AB);
    EXPECT_EQ(image.HexNibble("c"), 0xC);
    EXPECT_TRUE(boxes.calls.empty());
    struct Case {
        const char* text;
        int which;  // 0 byte, 1 word, 2 nibble
        const char* method;
    };
    // Each row is too short or has a blank, a sign or a non-hex character within the digits the
    // converter reads. Each must throw E_ErrorStr and show one box captioned with that converter's
    // name.
    const Case bad[] = {
        {"", 0, "THexFileData::HexByte()"},     {"5", 0, "THexFileData::HexByte()"},
        {" 5", 0, "THexFileData::HexByte()"},   {"-1", 0, "THexFileData::HexByte()"},
        {"123", 1, "THexFileData::HexWord()"},  {"12 4", 1, "THexFileData::HexWord()"},
        {"x123", 1, "THexFileData::HexWord()"}, {"", 2, "THexFileData::HexNibble()"},
        {"G", 2, "THexFileData::HexNibble()"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        boxes.calls.clear();
        if (c.which == 0)
            EXPECT_THROW(image.HexByte(c.text), E_ErrorStr);
        else if (c.which == 1)
            EXPECT_THROW(image.HexWord(c.text), E_ErrorStr);
        else
            EXPECT_THROW(image.HexNibble(c.text), E_ErrorStr);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, std::string(c.method) + "-Error");
        // Converter reports carry no record text; "Convert-Error" is followed directly by the name
        // line, which is empty here.
        EXPECT_THAT(boxes.calls[0].text, StartsWith("Convert-Error\nTHexFileData::Name: ''"));
    }
}

} // namespace
