/*
 * Checks the text framing of TDyraDataSetRS232. BuildFrame and Senden turn a function code and its
 * payload into STX, upper-case hex digits, a checksum and CR LF. Empfang decodes an answer that
 * the fixture's fake device feeds into the port, and the getters then read its payload. The
 * checksum makes all frame bytes sum to 0xFF modulo 256. Faults arrive as anvira::E_ErrorStr, and
 * the answer tests compare only the second line of its text, which names the cause.
 */
#include <gtest/gtest.h>

#include "app/include/HexFileData.h"
#include "devdownload/DataSetRS232.h"
#include "devdownload/tests/Fixture.h"

namespace {

using istren::TDyraDataSetRS232;
using istrentest::DeviceFixture;

// The fault line of an E_ErrorStr text (the second of its four lines).
std::string FaultOf(const std::string& text) {
    const size_t a = text.find('\n');
    if (a == std::string::npos) return "";
    // With no second newline, b is npos and substr returns everything after the first line.
    const size_t b = text.find('\n', a + 1);
    return text.substr(a + 1, b - a - 1);
}

TEST(FrameText, RequestsByteForByte) {
    // Each checksum is 0xFF minus the byte sum: 43 05 sums to 0x48, giving B7; 44 20 00 00 00 01
    // 00 sums to 0x65, giving 9A.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {{0x40}, "40BF"},
        {{0x41}, "41BE"},
        {{0x43, 0x05}, "4305B7"},
        {{0x44, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00}, "442000000001009A"},
        {{0x47, 0x20, 0x00, 0x36, 0x0C}, "472000360C56"},
        {{0x48, 0x7F, 0xFE, 0xFF, 0x00, 0xFF}, "487FFEFF00FF3C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDyraDataSetRS232::BuildFrame(c.bytes), "\x02" + c.text + "\r\n") << c.text;
}

TEST(FrameText, Put3ByteSendsTheLow24BitsBigEndianAndTheRequestStopsAt255Bytes) {
    TDyraDataSetRS232 f(nullptr, 0, 0, nullptr);
    f.SetFunktion(0x47);
    // Only 20 00 36 of 0xAB200036 go out; the top byte AB is dropped.
    f.Put3Byte(0xAB200036);
    f.PutByte(0x0C);
    f.Senden();
    EXPECT_EQ(f.RequestText(), "\x02" "472000360C56\r\n");
    f.SetFunktion(0x48);
    for (int i = 0; i < 300; ++i) f.PutByte(0);
    f.Senden();
    // The code plus 300 bytes is cut to 255 frame bytes: STX, 510 hex digits, two checksum digits,
    // CR and LF.
    EXPECT_EQ(f.RequestText().size(), 1 + 2 * 255 + 2 + 2u);
}

class FrameAnswer : public DeviceFixture {
protected:
    // Feeds raw bytes as the answer and runs Empfang; "" on success, else the fault line.
    std::string Receive(const std::string& raw, uint8_t code, bool expectData, TDyraDataSetRS232& f) {
        device->SendRaw(raw);
        // Empfang starts only once the whole raw answer is queued at the port, so a case does not
        // depend on timing.
        EXPECT_TRUE(WaitQueued(uint32_t(raw.size())));
        try {
            f.Empfang(code, expectData);
        } catch (const anvira::E_ErrorStr& e) {
            return FaultOf(e.ErrorText);
        }
        return "";
    }
    std::string Receive(const std::string& raw, uint8_t code, bool expectData) {
        TDyraDataSetRS232 f(port.get(), 500, 0, nullptr);
        return Receive(raw, code, expectData, f);
    }
};

TEST_F(FrameAnswer, DecodesATableOfAnswers) {
    const std::string stx = "\x02";
    // An answer carries its request code with bit 7 set, so 0x40 gives C0. Its checksum works like
    // a request's: C0 12 34 01 02 sums to 0x109, whose low byte 09 gives F6. A lone checksum FF
    // passes the sum but has no code, while an empty frame sums to 0 and fails.
    struct Case {
        const char* name;
        std::string raw;
        uint8_t code;
        bool expectData;
        std::string fault;
    } cases[] = {
        {"frame", stx + "C012340102F6\r\n", 0x40, true, ""},
        {"frame without LF", stx + "C012340102F6\r", 0x40, true, ""},
        {"LF inside", stx + "C012\n3401\n02F6\r\n", 0x40, true, ""},
        {"noise and a second STX", "zz" + stx + "C01" + stx + "C012340102F6\r\n", 0x40, true, ""},
        {"lone ACK without data", "\x06", 0x42, false, ""},
        {"answer frame for an ACK command", stx + "C23D\r\n", 0x42, false, ""},
        {"lone ACK where data are expected", "\x06", 0x40, true, "<ACK>"},
        {"NAK", "\x15", 0x42, false, "<NAK>"},
        {"lower-case hex", stx + "c012340102f6\r\n", 0x40, true, "cData > 'F'!"},
        {"digit between 9 and A", stx + "C0:2\r\n", 0x40, true, "cData:  (> '9') && (< 'A') !"},
        {"high byte", stx + "C0\xB0" "2\r\n", 0x40, true, "cData < '0'!"},
        {"odd digit count", stx + "C012340102F\r\n", 0x40, true, "cData < '0'!"},
        {"checksum", stx + "C012340102F7\r\n", 0x40, true, "Checksummen"},
        {"wrong answer code", stx + "C13E\r\n", 0x40, true, "<Funktion> erwartet"},
        {"checksum only", stx + "FF\r\n", 0x40, true, "<Funktion> erwartet"},
        {"empty frame", stx + "\r\n", 0x40, true, "Checksummen"},
        {"CR without STX", "C012340102F6\r\n", 0x40, true, "<STX> erwartet"},
        {"overrun", stx + std::string(1023, '0'), 0x40, true, "RxBuffer overrun"},
    };
    for (const auto& c : cases) {
        // Purging drops bytes that one case left unread, so they cannot begin the next case's
        // answer.
        port->Purge();
        EXPECT_EQ(Receive(c.raw, c.code, c.expectData), c.fault) << c.name;
    }
}

TEST_F(FrameAnswer, GettersReadThePayloadInOrder) {
    TDyraDataSetRS232 f(port.get(), 500, 0, nullptr);
    ASSERT_EQ(Receive("\x02" "C012340102F6\r\n", 0x40, true, f), "");
    // The answer code and the checksum are not part of the payload, so C0 12 34 01 02 F6 leaves
    // four bytes.
    EXPECT_EQ(f.PayloadSize(), 4u);
    EXPECT_EQ(f.GetWord(), 0x1234);
    EXPECT_EQ(f.GetByte(), 0x01);
    EXPECT_EQ(f.GetByte(), 0x02);
}

// An answer shorter than what is read fails instead of handing out the checksum or bytes of
// an earlier answer.
TEST_F(FrameAnswer, ReadingPastTheAnswerFails) {
    TDyraDataSetRS232 f(port.get(), 500, 0, nullptr);
    // C0 12 34 F9 holds two payload bytes, so the second GetWord finds nothing left.
    ASSERT_EQ(Receive("\x02" "C01234F9\r\n", 0x40, true, f), "");
    EXPECT_EQ(f.GetWord(), 0x1234);
    try {
        f.GetWord();
        ADD_FAILURE() << "read past the answer";
    } catch (const anvira::E_ErrorStr& e) {
        EXPECT_EQ(FaultOf(e.ErrorText), "Antwort zu kurz");
    }
    // A lone ACK has no payload at all.
    TDyraDataSetRS232 g(port.get(), 500, 0, nullptr);
    ASSERT_EQ(Receive("\x06", 0x42, false, g), "");
    EXPECT_THROW(g.GetByte(), anvira::E_ErrorStr);
    uint8_t buf[3] = {7, 7, 7};
    EXPECT_THROW(g.GetBytes(buf, 3), anvira::E_ErrorStr);
    // The refused GetBytes leaves the buffer as it was.
    EXPECT_EQ(buf[0], 7);
}

TEST_F(FrameAnswer, TooLongAFrameIsRefused) {
    // 257 decoded bytes fit the receive buffer but not the decoded answer.
    std::string raw = "\x02";
    // 257 zero bytes make 514 hex digits.
    for (int i = 0; i < 257; ++i) raw += "00";
    raw += "\r\n";
    EXPECT_EQ(Receive(raw, 0x40, true), "RxBuffer overrun");
}

TEST_F(FrameAnswer, FaultTextHasFourLines) {
    TDyraDataSetRS232 f(port.get(), 500, 0, nullptr);
    device->SendRaw("\x15");
    ASSERT_TRUE(WaitQueued(1));
    try {
        f.Empfang(0x41, 0);
        FAIL();
    } catch (const anvira::E_ErrorStr& e) {
        // rfind at position 0 checks a prefix: the function, the fault, the file, then the start
        // of the line number.
        EXPECT_EQ(e.ErrorText.rfind("TDyraDataSetRS232::Empfang()\n<NAK>\nFile: DataSetRS232.cpp\nLine: ", 0), 0u)
            << e.ErrorText;
        EXPECT_EQ(e.ErrorText.back(), '\n');
    }
}

} // namespace
