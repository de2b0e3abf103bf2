/*
 * Checks the byte images of the module's settings records. Each record's ToBytes is compared byte
 * for byte with a hand-built little-endian image, and FromBytes is made to read the same image
 * back and to refuse input one byte shorter than the record. Full received records are compared
 * with their Transmit data parts, which fixes the 4-byte header in front of the data. The
 * fixed-width text helpers are checked for cutting, zero padding and stopping at the first zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "tcplink/XPortSettingsRecords.h"

using namespace lumard;

namespace {

// Copies all N bytes, embedded zeros included, so that substr and string equality can show offsets
// and padding.
template <size_t N>
std::string Str(const std::array<uint8_t, N>& a) {
    return std::string(a.begin(), a.end());
}

} // namespace

// Index, UpdateInterval and Active take two bytes each, and the Url follows at offset 6 with a
// fixed width of 240, giving 6 + 240 = 246.
TEST(SettingsRecords, FeedLayoutIsLittleEndianWithFixedUrl) {
    RSS_FEED_Url_Transmit r;
    r.Index = 0x0102;
    r.UpdateInterval = 0x0304;
    r.Active = 1;
    FixedTextSet(r.Url, "http://x");
    const auto b = r.ToBytes();
    ASSERT_EQ(b.size(), 246u);
    // 0x0102 goes out as 02 01, 0x0304 as 04 03, and Active = 1 as 01 00. The 8 URL characters end
    // at offset 14.
    EXPECT_EQ(Str(b).substr(0, 14), std::string("\x02\x01\x04\x03\x01\x00http://x", 14));
    // The rest of the URL field, 240 - 8 = 232 bytes, is zero-filled.
    EXPECT_EQ(Str(b).substr(14), std::string(232, '\0'));
}

// The received form is the 4-byte packet header (number at 0, count at 2) followed by the 246-byte
// transmit layout, 250 bytes in all.
TEST(SettingsRecords, ReceivedFeedCarriesTheHeaderFirst) {
    std::array<uint8_t, 250> in{};
    // Bytes 6 and 7 are 0x58 0x02, which read little-endian as 0x0258 = 600, the expected
    // UpdateInterval.
    in[0] = 7; in[2] = 9; in[4] = 3; in[6] = 0x58; in[7] = 0x02; in[8] = 1;
    for (size_t i = 10; i < 250; ++i)
        in[i] = 'u'; // a URL of the full 240 characters has no terminator
    RSS_Feed_Url r;
    ASSERT_TRUE(RSS_Feed_Url::FromBytes(in, r));
    EXPECT_EQ(r.Header.PacketNumber, 7);
    EXPECT_EQ(r.Header.PacketCount, 9);
    EXPECT_EQ(r.Data.Index, 3);
    EXPECT_EQ(r.Data.UpdateInterval, 600);
    EXPECT_EQ(r.Data.Active, 1);
    EXPECT_EQ(FixedTextGet(r.Data.Url), std::string(240, 'u'));
    // Writing back must give the input unchanged, so a full-width URL gets no terminator added.
    EXPECT_EQ(r.ToBytes(), in);
}

// Each size is one below its record: 250 for the feed, 175 + 4 = 179 for the mailbox and 188 + 4 =
// 192 for SMTP.
TEST(SettingsRecords, ShortInputIsRefused) {
    std::array<uint8_t, 249> shortFeed{};
    RSS_Feed_Url f;
    EXPECT_FALSE(RSS_Feed_Url::FromBytes(shortFeed, f));
    std::array<uint8_t, 178> shortBox{};
    EMAIL_Postfach p;
    EXPECT_FALSE(EMAIL_Postfach::FromBytes(shortBox, p));
    std::array<uint8_t, 191> shortSmtp{};
    EMAIL_Smtp s;
    EXPECT_FALSE(EMAIL_Smtp::FromBytes(shortSmtp, s));
}

// The five 16-bit fields fill offsets 0 to 9. Then come Name (40 bytes, 10 to 49), UserName from
// 50, ServerName from 89 and Password from 126 to the end at 175.
TEST(SettingsRecords, MailboxFieldOffsets) {
    EMAIL_Postfach_Transmit r;
    r.Index = 4; r.UpdateInterval = 10; r.Port = 995; r.Active = 1; r.PopServer = 1;
    FixedTextSet(r.Name, std::string(40, 'N'));
    FixedTextSet(r.UserName, "u");
    FixedTextSet(r.ServerName, "s");
    FixedTextSet(r.Password, "p");
    const std::string b = Str(r.ToBytes());
    ASSERT_EQ(b.size(), 175u);
    // Port 995 is 0x03E3, so it appears as E3 03 at offsets 4 and 5.
    EXPECT_EQ(b.substr(0, 10), std::string("\x04\x00\x0A\x00\xE3\x03\x01\x00\x01\x00", 10));
    EXPECT_EQ(b.substr(10, 40), std::string(40, 'N'));
    EXPECT_EQ(b[50], 'u');
    EXPECT_EQ(b[89], 's');
    EXPECT_EQ(b[126], 'p');
    // Only one Password character is set, so offsets 127 to 174 are zero.
    EXPECT_EQ(b.substr(127), std::string(48, '\0'));
    EMAIL_Postfach_Transmit back;
    // A buffer of exactly the transmit size is accepted, and a name of full width comes back
    // without a terminator.
    ASSERT_TRUE(EMAIL_Postfach_Transmit::FromBytes(r.ToBytes(), back));
    EXPECT_EQ(FixedTextGet(back.Name), std::string(40, 'N'));
    EXPECT_EQ(back.Port, 995);
}

// Port and AfterPop take offsets 0 to 3. UserName starts at 4, ServerName at 43, Password at 80
// and Sender at 129, which leaves 188 - 129 = 59 bytes for Sender.
TEST(SettingsRecords, SmtpFieldOffsets) {
    EMAIL_Smtp_Transmit r;
    r.Port = 25; r.AfterPop = 1;
    FixedTextSet(r.UserName, "u");
    FixedTextSet(r.ServerName, "s");
    FixedTextSet(r.Password, "p");
    FixedTextSet(r.Sender, std::string(70, 'x')); // cut to 59
    const std::string b = Str(r.ToBytes());
    ASSERT_EQ(b.size(), 188u);
    EXPECT_EQ(b.substr(0, 4), std::string("\x19\x00\x01\x00", 4));
    EXPECT_EQ(b[4], 'u');
    EXPECT_EQ(b[43], 's');
    EXPECT_EQ(b[80], 'p');
    EXPECT_EQ(b.substr(129), std::string(59, 'x'));
    EMAIL_Smtp full;
    full.Data = r;
    // The full SMTP record is the 4-byte header followed by the same 188 bytes, so WireSize is
    // 192.
    EXPECT_EQ(Str(full.ToBytes()).substr(4), b);
    EXPECT_EQ(EMAIL_Smtp::WireSize, 192u);
}

// Width 5: a longer string is cut to 5 characters.
TEST(SettingsRecords, FixedTextStopsAtZeroOrWidth) {
    TFixedText<5> f{};
    FixedTextSet(f, "abcdefg");
    EXPECT_EQ(FixedTextGet(f), "abcde");
    // Setting a shorter value clears the old tail as well, so no leftover "cde" remains.
    FixedTextSet(f, "ab");
    EXPECT_EQ(std::string(f.data(), 5), std::string("ab\0\0\0", 5));
    // FixedTextGet stops at the first zero even when non-zero bytes follow it.
    f = {'x', '\0', 'y', 'z', 'w'};
    EXPECT_EQ(FixedTextGet(f), "x");
}

// Network takes 1 + 16 + 4 * 4 = 33 bytes, Telnet 1, Ports 6 and Mac 6, for 46. The parts follow
// one another with nothing between them.
TEST(SettingsRecords, SetupRecordIsItsFourPartsInOrder) {
    XPort_SETUP_All r;
    r.Network.DhcpEnabled = 1;
    FixedTextSet(r.Network.DhcpName, "ABCDEFGHIJKLMNOP"); // 16 characters: no terminator
    r.Network.IpAddress = {192, 168, 0, 10};
    r.Network.Netmask = {255, 255, 255, 0};
    r.Network.Gateway = {192, 168, 0, 1};
    r.Network.DnsServer = {8, 8, 4, 4};
    r.Telnet.TelnetEnabled = 1;
    // The three 16-bit values give BD 0C (3261 = 0x0CBD), 02 01 and FF FF at offsets 34 to 39.
    r.Ports = {{}, 3261, 0x0102, 65535};
    r.Mac.Mac = {0x00, 0x20, 0x4A, 0x0A, 0xFF, 0x01};
    const auto b = r.ToBytes();
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(Str(b), std::string("\x01" "ABCDEFGHIJKLMNOP"
                                  "\xC0\xA8\x00\x0A\xFF\xFF\xFF\x00\xC0\xA8\x00\x01\x08\x08\x04\x04"
                                  "\x01" "\xBD\x0C\x02\x01\xFF\xFF"
                                  "\x00\x20\x4A\x0A\xFF\x01",
                                  46));
    XPort_SETUP_All back;
    ASSERT_TRUE(XPort_SETUP_All::FromBytes(b, back));
    EXPECT_EQ(back.ToBytes(), b);
    EXPECT_EQ(FixedTextGet(back.Network.DhcpName), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(back.Ports.PortConfig, 0x0102);

    // The parts as the module answers them one by one read the same bytes.
    XPort_SETUP_Network net;
    // The first 33 bytes are exactly the Network part.
    ASSERT_TRUE(XPort_SETUP_Network::FromBytes(std::span(b).first(33), net));
    EXPECT_EQ(net.Gateway, (TIp4{192, 168, 0, 1}));
    XPort_SETUP_Ports ports;
    // Offset 34 skips Network and the 1-byte Telnet part.
    ASSERT_TRUE(XPort_SETUP_Ports::FromBytes(std::span(b).subspan(34, 6), ports));
    EXPECT_EQ(ports.PortFirmware, 65535);
    XPort_SETUP_MAC mac;
    // From offset 41 only 5 bytes remain, one short of the 6-byte MAC, so the read is refused.
    EXPECT_FALSE(XPort_SETUP_MAC::FromBytes(std::span(b).subspan(41), mac));
}
