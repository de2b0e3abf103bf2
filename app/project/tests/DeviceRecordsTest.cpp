/*
 * Checks the byte layout of the device records: field offsets, little-endian numbers, zero-padded
 * fixed-width texts, the smallest input FromBytes accepts, and that a received record converts
 * back to the same bytes. Str turns a byte array into a std::string so that slices can be compared
 * with literal byte strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/project/DeviceRecords.h"

using namespace anvira;

namespace {

template <size_t N>
std::string Str(const std::array<uint8_t, N>& a) {
    return std::string(a.begin(), a.end());
}

} // namespace

TEST(DeviceRecords, FeedLayoutIsLittleEndianWithFixedUrl) {
    RSS_FEED_Url_Transmit r;
    r.Index = 0x0102;
    r.UpdateInterval = 0x0304;
    r.Active = 1;
    FixedTextSet(r.Url, "http://x");
    const auto b = r.ToBytes();
    ASSERT_EQ(b.size(), 246u);
    // Index 0x0102 is stored as 02 01, UpdateInterval as 04 03 and Active as 01 00, with the URL
    // from offset 6. The total of 246 is 6 number bytes plus a 240-byte URL field, of which 232
    // bytes are zero after the 8 characters.
    EXPECT_EQ(Str(b).substr(0, 14), std::string("\x02\x01\x04\x03\x01\x00http://x", 14));
    EXPECT_EQ(Str(b).substr(14), std::string(232, '\0'));
}

TEST(DeviceRecords, ReceivedFeedCarriesTheHeaderFirst) {
    std::array<uint8_t, 250> in{};
    // A received feed has a 4-byte header (PacketNumber at 0, PacketCount at 2) followed by the
    // data: Index at 4, UpdateInterval 0x0258 = 600 at 6, Active at 8 and the URL at 10. That
    // gives 4 + 246 = 250 bytes.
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
    // The parsed record must serialise back to exactly the input, including an unterminated
    // full-width URL.
    EXPECT_EQ(r.ToBytes(), in);
}

TEST(DeviceRecords, ShortInputIsRefused) {
    // Each size is one byte below the smallest accepted length: 250 for a feed, 179 for a mailbox
    // (4 + 175) and 192 for SMTP (4 + 188).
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

TEST(DeviceRecords, MailboxFieldOffsets) {
    EMAIL_Postfach_Transmit r;
    r.Index = 4; r.UpdateInterval = 10; r.Port = 995; r.Active = 1; r.PopServer = 1;
    FixedTextSet(r.Name, std::string(40, 'N'));
    FixedTextSet(r.UserName, "u");
    FixedTextSet(r.ServerName, "s");
    FixedTextSet(r.Password, "p");
    const std::string b = Str(r.ToBytes());
    ASSERT_EQ(b.size(), 175u);
    // 995 is 0x03E3 and is stored as E3 03. The text fields start at 10 (Name, 40 bytes), 50
    // (UserName), 89 (ServerName) and 126 (Password, 49 bytes, ending at 175).
    EXPECT_EQ(b.substr(0, 10), std::string("\x04\x00\x0A\x00\xE3\x03\x01\x00\x01\x00", 10));
    EXPECT_EQ(b.substr(10, 40), std::string(40, 'N'));
    EXPECT_EQ(b[50], 'u');
    EXPECT_EQ(b[89], 's');
    EXPECT_EQ(b[126], 'p');
    // The 48 zeros are the rest of the 49-byte password field after the single 'p'.
    EXPECT_EQ(b.substr(127), std::string(48, '\0'));
    EMAIL_Postfach_Transmit back;
    ASSERT_TRUE(EMAIL_Postfach_Transmit::FromBytes(r.ToBytes(), back));
    EXPECT_EQ(FixedTextGet(back.Name), std::string(40, 'N'));
    EXPECT_EQ(back.Port, 995);
}

TEST(DeviceRecords, SmtpFieldOffsets) {
    EMAIL_Smtp_Transmit r;
    r.Port = 25; r.AfterPop = 1;
    FixedTextSet(r.UserName, "u");
    FixedTextSet(r.ServerName, "s");
    FixedTextSet(r.Password, "p");
    FixedTextSet(r.Sender, std::string(70, 'x')); // cut to 59
    const std::string b = Str(r.ToBytes());
    ASSERT_EQ(b.size(), 188u);
    // Port 25 is 0x19. The fields start at 4 (UserName), 43 (ServerName), 80 (Password) and 129
    // (Sender, 59 bytes, ending at 188).
    EXPECT_EQ(b.substr(0, 4), std::string("\x19\x00\x01\x00", 4));
    EXPECT_EQ(b[4], 'u');
    EXPECT_EQ(b[43], 's');
    EXPECT_EQ(b[80], 'p');
    EXPECT_EQ(b.substr(129), std::string(59, 'x'));
    EMAIL_Smtp full;
    full.Data = r;
    // The full record is the 4-byte header followed by the data bytes, hence the slice from offset
    // 4 and WireSize 192.
    EXPECT_EQ(Str(full.ToBytes()).substr(4), b);
    EXPECT_EQ(EMAIL_Smtp::WireSize, 192u);
}

TEST(DeviceRecords, FixedTextStopsAtZeroOrWidth) {
    TFixedText<5> f{};
    // No terminator is reserved: the whole width holds text, so "abcdefg" in width 5 reads back as
    // "abcde". A shorter text is padded with zeros, and reading stops at the first zero.
    FixedTextSet(f, "abcdefg");
    EXPECT_EQ(FixedTextGet(f), "abcde");
    FixedTextSet(f, "ab");
    EXPECT_EQ(std::string(f.data(), 5), std::string("ab\0\0\0", 5));
    f = {'x', '\0', 'y', 'z', 'w'};
    EXPECT_EQ(FixedTextGet(f), "x");
}
