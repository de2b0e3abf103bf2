/*
 * Drives TTunnelReader directly, with no socket. A Collector connects the reader's record,
 * acknowledge and fault callbacks to vectors plus one shared order log. Streams built with Msg are
 * fed whole, cut at chosen offsets or one byte at a time. The tests check that a record arrives as
 * a 4-byte header (the last packet number and the count) followed by the data of all its packets,
 * and which messages are acknowledged. They also check the exact fault texts and how Pending,
 * Reset and a Feed from inside a callback behave.
 */
#include "tcplink/TunnelReader.h"
#include "tcplink/XPortCodes.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace lumard;
using namespace lumardtest;

namespace {

// Collects everything a reader reports, in order.
struct Collector {
    // The bytes are copied out of the callback's pointer so that records can be compared after
    // Feed has returned.
    struct Record {
        uint16_t code;
        Bytes bytes;
    };
    TTunnelReader reader;
    std::vector<Record> records;
    std::vector<uint16_t> acks;
    std::vector<std::string> faults;
    // One entry per callback, across all three kinds, so that a test can check how records,
    // acknowledges and faults interleave.
    std::vector<std::string> order;  // "R", "A", "F"

    Collector() {
        // Each callback appends to its own vector and to the shared order log.
        reader.OnRecord = [this](uint16_t code, const uint8_t* r, std::size_t n) {
            records.push_back({code, Bytes(r, r + n)});
            order.push_back("R");
        };
        reader.OnAcknowledge = [this](uint16_t code) {
            acks.push_back(code);
            order.push_back("A");
        };
        reader.OnFault = [this](const std::string& t) {
            faults.push_back(t);
            order.push_back("F");
        };
    }
    void Feed(const Bytes& b) { reader.Feed(b.data(), b.size()); }
    // Feeds the stream in pieces cut at the given offsets.
    void FeedSplit(const Bytes& b, std::vector<std::size_t> cuts) {
        std::size_t from = 0;
        cuts.push_back(b.size());
        for (std::size_t at : cuts) {
            reader.Feed(b.data() + from, at - from);
            from = at;
        }
    }
};

// Skips the 6-byte message header (code, packet, count), leaving the data bytes that the reader
// joins.
Bytes Data(const Bytes& msg) { return Bytes(msg.begin() + 6, msg.end()); }

// A 3-packet display record (DISP_SET_PAGE_DATA is 2174 bytes a message).
Bytes ThreePacketPage() {
    // The three packets get different fill values, so a misplaced piece shows up in the joined
    // record.
    return Concat({Msg(0x5021, 1, 3, 2174, 1), Msg(0x5021, 2, 3, 2174, 2), Msg(0x5021, 3, 3, 2174, 3)});
}

} // namespace

// A record is the message without its 2-byte code, so its size is the message length minus 2; for
// example, 8 bytes give 6. Only the codes with acks = 1 are acknowledged.
TEST(TunnelReader, SingleRecordsWithTheirHeader) {
    struct Case {
        const char* name;
        Bytes stream;
        uint16_t code;
        std::size_t size;
        int acks;
    } cases[] = {
        {"heartbeat", Msg(0x5000, 1, 1, 8), 0x5000, 6, 0},
        {"authorize ack", Msg(0x5011, 1, 1, 7), 0x5011, 5, 0},
        {"display done", Msg(0x5090, 1, 1, 6), 0x5090, 4, 1},
        {"memory block", Msg(0x50A2, 1, 1, 2512), 0x50A2, 2510, 1},
        {"firmware data", Msg(0x30C7, 1, 1, 249), 0x30C7, 247, 0},
        {"dropped code 0x3021", Msg(0x3021, 1, 1, 9), 0x3021, 7, 0},
    };
    // A fresh Collector for each case, so that no partial state carries over.
    for (const Case& c : cases) {
        Collector col;
        col.Feed(c.stream);
        ASSERT_EQ(col.records.size(), 1u) << c.name;
        EXPECT_EQ(col.records[0].code, c.code) << c.name;
        ASSERT_EQ(col.records[0].bytes.size(), c.size) << c.name;
        EXPECT_EQ(col.records[0].bytes[0], 1) << c.name;
        EXPECT_EQ(col.records[0].bytes[2], 1) << c.name;
        EXPECT_EQ(Bytes(col.records[0].bytes.begin() + 4, col.records[0].bytes.end()), Data(c.stream)) << c.name;
        EXPECT_EQ(int(col.acks.size()), c.acks) << c.name;
        EXPECT_TRUE(col.faults.empty()) << c.name;
    }
}

// Each packet carries 2174 - 6 = 2168 data bytes. The record is 4 + 3 * 2168 = 6508 bytes, and its
// header holds the last packet number.
TEST(TunnelReader, ThreePacketsJoinOnceAndAckEachPacket) {
    const Bytes stream = ThreePacketPage();
    Collector col;
    col.Feed(stream);
    ASSERT_EQ(col.records.size(), 1u);
    const Bytes& r = col.records[0].bytes;
    ASSERT_EQ(r.size(), 4u + 3 * 2168);
    EXPECT_EQ(r[0], 3);  // last packet
    EXPECT_EQ(r[2], 3);  // count
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 4 + 2168), Data(Msg(0x5021, 1, 3, 2174, 1)));
    EXPECT_EQ(Bytes(r.end() - 2168, r.end()), Data(Msg(0x5021, 3, 3, 2174, 3)));
    EXPECT_EQ(col.acks, (std::vector<uint16_t>{0x5021, 0x5021, 0x5021}));
    // The completing packet is acknowledged after its record was handed on.
    EXPECT_EQ(col.order, (std::vector<std::string>{"A", "A", "R", "A"}));
}

// TCP may cut the stream anywhere: every cut position gives the same records.
TEST(TunnelReader, SplitAnywhereGivesTheSameRecords) {
    // The final code 0xF0FF carries 2 raw bytes with no packet header, so a cut can fall inside a
    // message of that form too.
    const Bytes stream = Concat({Msg(0x5000, 1, 1, 8), Msg(0x5028, 1, 1, 6), Msg(0x2050, 1, 1, 45),
                                 Msg(0x5011, 1, 1, 7), Le16(0xF0FF), Bytes{1, 2}});
    Collector whole;
    whole.Feed(stream);
    ASSERT_EQ(whole.records.size(), 5u);
    ASSERT_TRUE(whole.faults.empty());
    // Every cut position from 1 to size - 1, including cuts inside a code, a header or data.
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        Collector col;
        col.FeedSplit(stream, {cut});
        ASSERT_EQ(col.records.size(), 5u) << cut;
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(col.records[i].bytes, whole.records[i].bytes) << cut;
        EXPECT_TRUE(col.faults.empty()) << cut;
        // Exactly one message in this stream is acknowledged, whatever the cut.
        EXPECT_EQ(col.acks.size(), 1u) << cut;
    }
    // One byte at a time.
    Collector bytewise;
    for (uint8_t b : stream)
        bytewise.reader.Feed(&b, 1);
    EXPECT_EQ(bytewise.records.size(), 5u);
    // Nothing is left buffered once the last complete message has been taken.
    EXPECT_EQ(bytewise.reader.Pending(), 0u);
}

// Five bytes are fewer than the 6-byte header, so they are kept, and Pending counts them.
TEST(TunnelReader, FewerThanAHeaderWaits) {
    Collector col;
    const Bytes m = Msg(0x5000, 1, 1, 8);
    col.Feed(Bytes(m.begin(), m.begin() + 5));
    EXPECT_TRUE(col.faults.empty());
    EXPECT_TRUE(col.records.empty());
    EXPECT_EQ(col.reader.Pending(), 5u);
    col.Feed(Bytes(m.begin() + 5, m.end()));
    EXPECT_EQ(col.records.size(), 1u);
}

// The 0xF0F4, 0xF0F1 and 0xF0FF answers are a code followed by raw bytes, and their records hold
// only those bytes. The cut at 1 splits the first code, and 49 = 2 + 46 + 1 splits the second.
TEST(TunnelReader, SetupAnswersComeWithoutPacketHeader) {
    Bytes all(46);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    const Bytes stream = Concat({Le16(0xF0F4), all, Le16(0xF0F1), Bytes{7}, Le16(0xF0FF), Bytes{1, 2}});
    Collector col;
    col.FeedSplit(stream, {1, 20, 49});
    ASSERT_EQ(col.records.size(), 3u);
    EXPECT_EQ(col.records[0].code, 0xF0F4);
    EXPECT_EQ(col.records[0].bytes, all);
    EXPECT_EQ(col.records[1].bytes, Bytes{7});
    EXPECT_EQ(col.records[2].bytes, (Bytes{1, 2}));
    // None of these answers is acknowledged.
    EXPECT_TRUE(col.acks.empty());
}

// The lost count in each text is the new number minus the expected old + 1; for example, 3 - 1 - 1
// = 1 and 0 - 0 - 1 = -1. After a complete record the old number is 0 again. A packet that faults
// is still acknowledged when its code is one that gets acknowledged.
TEST(TunnelReader, BadMessagesAreReportedAndTheRestIsParsed) {
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<std::string> faults;
        std::size_t records;
        std::size_t acks;
    } cases[] = {
        {"packet 3 after packet 1",
         Concat({Msg(0x5021, 1, 3, 2174), Msg(0x5021, 3, 3, 2174), Msg(0x5000, 1, 1, 8)}),
         {"\r\nCountPacket (3)!= (OldCountPacket (1) + 1)\r\n1 Packet(s) lost"}, 1, 2},
        {"continuation without a start",
         Concat({Msg(0x5011, 2, 2, 7), Msg(0x5011, 1, 1, 7)}),
         {"\r\nCountPacket (2)!= (OldCountPacket (0) + 1)\r\n1 Packet(s) lost"}, 1, 0},
        {"packet number 0", Concat({Msg(0x5090, 0, 0, 6), Msg(0x5090, 1, 1, 6)}),
         {"\r\nCountPacket (0)!= (OldCountPacket (0) + 1)\r\n-1 Packet(s) lost"}, 1, 2},
        {"repeated packet", Concat({Msg(0x5021, 1, 3, 2174), Msg(0x5021, 2, 3, 2174), Msg(0x5021, 2, 3, 2174)}),
         {"\r\nCountPacket (2)!= (OldCountPacket (2) + 1)\r\n-1 Packet(s) lost"}, 0, 3},
        {"packet after a complete record", Concat({Msg(0x5000, 1, 1, 8), Msg(0x5000, 2, 2, 8)}),
         {"\r\nCountPacket (2)!= (OldCountPacket (0) + 1)\r\n1 Packet(s) lost"}, 1, 0},
    };
    for (const Case& c : cases) {
        Collector col;
        col.Feed(c.stream);
        EXPECT_EQ(col.faults, c.faults) << c.name;
        EXPECT_EQ(col.records.size(), c.records) << c.name;
        EXPECT_EQ(col.acks.size(), c.acks) << c.name;
    }
}

// Each packet holds 2512 - 6 = 2506 data bytes. After 26 packets the record is 4 + 65156 = 65160
// bytes, and packet 27 would make it 67666. The count 0xFFFF keeps the record from ever
// completing.
TEST(TunnelReader, RecordThatWouldOverflowTheBufferIsGivenUp) {
    // 2506 data bytes a packet: packet 27 would pass 65535 bytes.
    Bytes stream;
    for (int p = 1; p <= 30; ++p)
        stream = Concat({stream, Msg(0x50A2, uint16_t(p), 0xFFFF, 2512)});
    stream = Concat({stream, Msg(0x5000, 1, 1, 8)});
    Collector col;
    col.Feed(stream);
    ASSERT_GE(col.faults.size(), 1u);
    EXPECT_EQ(col.faults[0], kBufferOverflowText);
    // After the overflow the old number is 0, so packets 28 to 30 each fail the "old + 1" check.
    EXPECT_EQ(col.faults.size(), 4u);  // the overflow, then packets 28..30 as lost
    ASSERT_EQ(col.records.size(), 1u);
    EXPECT_EQ(col.records[0].code, 0x5000);
    EXPECT_EQ(col.acks.size(), 30u);  // every display packet is still acknowledged
}

// The count 26 lets packet 26 complete the record just before the limit.
TEST(TunnelReader, LargestRecordBelowTheBufferIsDelivered) {
    // 26 packets of 2506 bytes: 4 + 65156 bytes.
    Bytes stream;
    for (int p = 1; p <= 26; ++p)
        stream = Concat({stream, Msg(0x50A2, uint16_t(p), 26, 2512)});
    Collector col;
    col.Feed(stream);
    ASSERT_EQ(col.records.size(), 1u);
    EXPECT_EQ(col.records[0].bytes.size(), 4u + 26 * 2506);
    EXPECT_TRUE(col.faults.empty());
}

// The unknown code discards the rest of that read, including the heartbeat that follows it in the
// same Feed. That is why only one record arrives and nothing stays pending.
TEST(TunnelReader, UnknownCodeDropsWhatIsBufferedAndNamesThePreviousCode) {
    Collector col;
    col.Feed(Concat({Msg(0x5000, 1, 1, 8), Le16(0x1234), Bytes{1, 2, 3, 4, 5, 6}, Msg(0x5000, 1, 1, 8)}));
    ASSERT_EQ(col.faults.size(), 1u);
    EXPECT_EQ(col.faults[0],
              "\r\n\r\nFile: XPortTunnel\r\nFunction: TXPortTunnel::SocketClientRead\r\nLine: 582\r\n"
              "ERROR:\r\nunknown Function-DataType: 0x1234\r\nprevious Function-DataType: 0x5000\r\n\r\n");
    EXPECT_EQ(col.records.size(), 1u);
    EXPECT_EQ(col.reader.Pending(), 0u);
    // The next read starts a fresh message.
    col.Feed(Msg(0x5000, 1, 1, 8));
    EXPECT_EQ(col.records.size(), 2u);
}

// OnRecord is replaced here, so the order log is not written; only the record sequence is checked.
TEST(TunnelReader, FeedFromInsideACallbackContinuesTheStream) {
    const Bytes later = Concat({Msg(0x5000, 1, 1, 8), Msg(0x5028, 1, 1, 6)});
    Collector col;
    bool fedAgain = false;
    col.reader.OnRecord = [&](uint16_t code, const uint8_t* r, std::size_t n) {
        col.records.push_back({code, Bytes(r, r + n)});
        if (!fedAgain) {
            fedAgain = true;  // a handler running the event loop gets the next read
            col.reader.Feed(later.data(), later.size());
        }
    };
    col.Feed(Concat({Msg(0x5011, 1, 1, 7), Msg(0x5090, 1, 1, 6)}));
    // The bytes fed from inside the callback are handled after the rest of the outer Feed, so the
    // records stay in stream order.
    ASSERT_EQ(col.records.size(), 4u);
    EXPECT_EQ(col.records[0].code, 0x5011);
    EXPECT_EQ(col.records[1].code, 0x5090);
    EXPECT_EQ(col.records[2].code, 0x5000);
    EXPECT_EQ(col.records[3].code, 0x5028);
}

// Reset inside the first record's callback drops the rest of the current Feed, so the heartbeat
// never arrives.
TEST(TunnelReader, ResetFromInsideACallbackStopsTheOldStream) {
    Collector col;
    col.reader.OnRecord = [&](uint16_t code, const uint8_t* r, std::size_t n) {
        col.records.push_back({code, Bytes(r, r + n)});
        col.reader.Reset();
    };
    col.Feed(Concat({Msg(0x5011, 1, 1, 7), Msg(0x5000, 1, 1, 8)}));
    EXPECT_EQ(col.records.size(), 1u);
    EXPECT_EQ(col.reader.Pending(), 0u);
}
