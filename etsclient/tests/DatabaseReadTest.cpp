// Project database reads: the request blocks byte for byte, the records handed over, and the
// failure value with the caller's record left alone.
#include <functional>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using namespace esmund;

// A caller's record, aligned as the record types are, filled with a marker.
struct RecordBuffer {
    // Rounds the byte count up to whole 16-bit words to match the record types' alignment, and
    // fills every word with the 0xEE marker. bytes() returns only the first n bytes, so an 18-byte
    // record uses 9 words, and a 385-byte one uses 193 words with its last byte left out.
    explicit RecordBuffer(std::size_t n) : words((n + 1) / 2, static_cast<std::int16_t>(0xEEEE)), size(n) {}
    void* data() { return words.data(); }
    Bytes bytes() const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(words.data());
        return Bytes(p, p + size);
    }
    std::vector<std::int16_t> words;
    std::size_t size;
};

using Longs = std::array<std::int32_t, 5>;
// One row per database read: the request code the client sends, how many of the five test longs
// that request carries, the size of the caller's record, and a call that casts the buffer to the
// matching record type.
struct Kind {
    const char* name;
    std::uint16_t code;
    int longs;
    std::size_t size;
    std::function<int(TEts2Cdi&, int, const Longs&, void*)> read;
};

template <class R>
R* As(void* p) {
    return static_cast<R*>(p);
}

// Built once on first use and shared by the tests. Each size here must equal
// faketool::DalRecordSize for its code, or the size check in the first test fails.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Device", 3100, 5, 2436,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) {
             // Only this read takes all five longs, so only its block carries 0x12345678 and 5.
             return c.DalGetDeviceData(n, l[0], l[1], l[2], l[3], l[4], As<DAL_DEVICE>(r));
         }},
        {"DeviceObject", 3101, 2, 2138,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetDeviceObjectData(n, l[0], l[1], As<DAL_DEVICE_OBJECT>(r)); }},
        {"DeviceParam", 3102, 2, 1032,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetDeviceParamData(n, l[0], l[1], As<DAL_DEVICE_PARAM>(r)); }},
        {"DeviceProg", 3103, 1, 3224,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetDeviceProgData(n, l[0], As<DAL_DEVICE_PROG>(r)); }},
        {"CommunicationObject", 3200, 3, 400,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) {
             return c.DalGetCommunicationObjectData(n, l[0], l[1], l[2], As<DAL_COMM_OBJECT>(r));
         }},
        {"Parameter", 3201, 3, 1524,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetParameterData(n, l[0], l[1], l[2], As<DAL_PARAMETER>(r)); }},
        {"SubgroupToObject", 3202, 3, 18,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) {
             return c.DalGetSubgroupToObjectData(n, l[0], l[1], l[2], As<DAL_SUB_TO_OBJECT>(r));
         }},
        {"Line", 3203, 2, 394,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetLineData(n, l[0], l[1], As<DAL_LINE>(r)); }},
        {"Area", 3204, 2, 386,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetAreaData(n, l[0], l[1], As<DAL_AREA>(r)); }},
        {"Maingroup", 3300, 2, 384,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetMaingroupData(n, l[0], l[1], As<DAL_MAINGROUP>(r)); }},
        {"Middlegroup", 3301, 2, 382,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetMiddlegroupData(n, l[0], l[1], As<DAL_MIDDLEGROUP>(r)); }},
        {"Subgroup", 3302, 2, 384,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetSubgroupData(n, l[0], l[1], As<DAL_SUBGROUP>(r)); }},
        {"Project", 3400, 1, 840,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) { return c.DalGetProjectData(n, l[0], As<DAL_PROJECT>(r)); }},
        {"ProgramDescription", 3401, 2, 1016,
         [](TEts2Cdi& c, int n, const Longs& l, void* r) {
             return c.DalGetProgramDescriptionData(n, l[0], l[1], As<DAL_PROGRAM_DESCRIPTION>(r));
         }},
    };
    return kinds;
}

// A reply of the tool: its result, then a record whose size field holds sizeField.
Bytes Reply(std::uint16_t result, std::size_t recordSize, std::uint16_t sizeField, std::size_t extra = 0) {
    // Two bytes of result come first, then the record, whose first two bytes are its size field.
    // Every byte from offset 4 is i*13+1 cut to 8 bits, so a copy at the wrong offset shows.
    // Example: Reply(0, 386, 386) is 388 bytes, with 0x82 0x01 at offsets 2 and 3.
    Pack p(2 + recordSize + extra);
    p.U16(0, result).U16(2, sizeField);
    Bytes b = p;
    for (std::size_t i = 4; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return b;
}

// Each read is failed once with result 42, to show that a non-zero result is returned as it is and
// that the record is still filled from the reply.
TEST_F(ClientTest, EveryReadSendsItsLongsAndHandsOverItsRecord) {
    // -3 goes out as 0xFFFFFFFD, and only the first k.longs of these values may appear in a block.
    const Longs longs = {1, 2, -3, 0x12345678, 5};
    for (const auto& k : Kinds()) {
        tool.ClearRecords();
        tool.FailTimes(k.code, 1, 42);
        RecordBuffer rec(k.size);
        // Project number 0x10007 is sent only in its low 16 bits, which is why offset 0 is
        // expected to hold 7.
        EXPECT_EQ(k.read(*client, 0x10007, longs, rec.data()), 42) << k.name;
        const auto blocks = tool.Blocks();
        ASSERT_EQ(blocks.size(), 1u) << k.name;
        EXPECT_EQ(blocks[0].code, k.code) << k.name;
        // Every read request is a fixed 48-byte block: the project number at 0, then the longs at
        // 4 + 4*i. Bytes 2 and 3 and every unused long stay zero.
        Pack expected(48);
        expected.U16(0, 7);
        for (int i = 0; i < k.longs; ++i)
            expected.U32(4 + 4 * i, static_cast<std::uint32_t>(longs[i]));
        EXPECT_EQ(blocks[0].bytes, expected.bytes()) << k.name;
        // The whole buffer, size field included, must equal the fake tool's record, so no marker
        // byte may remain.
        EXPECT_EQ(rec.bytes(), faketool::DalRecord(k.code)) << k.name;
        EXPECT_EQ(rec.bytes().size(), faketool::DalRecordSize(k.code)) << k.name;
    }
    // None of the reads may show a message box.
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ClientTest, ReadRequestBlocksByteForByte) {
    RecordBuffer area(386), project(840), device(2436);
    // DalGetAreaData(7, 1000, 2000): hand-packed.
    EXPECT_EQ(client->DalGetAreaData(7, 1000, 2000, As<DAL_AREA>(area.data())), 0);
    // 1000 is 0x03E8 and 2000 is 0x07D0, each little-endian, at offsets 4 and 8.
    Bytes b = {7, 0, 0, 0, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0};
    b.resize(48, 0);
    EXPECT_EQ(Last().bytes, b);
    EXPECT_EQ(client->DalGetProjectData(-1, 9, As<DAL_PROJECT>(project.data())), 0);
    b.assign(48, 0);
    // -1 cut to 16 bits is 0xFFFF at offset 0, and the single long 9 sits at offset 4.
    b[0] = 0xFF, b[1] = 0xFF, b[4] = 9;
    EXPECT_EQ(Last().bytes, b);
    // 65537 is 0x10001, so only 1 reaches offset 0, while the longs 1 to 5 land at offsets 4, 8,
    // 12, 16 and 20.
    EXPECT_EQ(client->DalGetDeviceData(65537, 1, 2, 3, 4, 5, As<DAL_DEVICE>(device.data())), 0);
    b.assign(48, 0);
    b[0] = 1;
    for (int i = 0; i < 5; ++i)
        b[4 + 4 * i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(Last().bytes, b);
}

// Expects a reply to be taken only when it is exactly 2 plus the record size long and its size
// field equals the record size. The result word is read as signed 16 bits and passed on whatever
// its value.
TEST_F(ClientTest, ReadResultsAndRecordChecks) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        bool filled;
    };
    // 387 bytes, one short of the 388 an Area reply needs, even though its size field is right.
    Bytes short1 = Reply(0, 386, 386);
    short1.pop_back();
    // The tool's own -100 (0xFF9C) still fills the record, while every malformed reply gives -100
    // and leaves the marker, so only the buffer tells these cases apart.
    const Case cases[] = {
        {"result 0", Reply(0, 386, 386), 0, true},
        {"result -1 still fills", Reply(0xFFFF, 386, 386), -1, true},
        {"result -32768", Reply(0x8000, 386, 386), -32768, true},
        {"result -100 is passed on", Reply(0xFF9C, 386, 386), -100, true},
        {"one byte short", short1, -100, false},
        {"one byte long", Reply(0, 386, 386, 1), -100, false},
        {"size field 385", Reply(0, 386, 385), -100, false},
        {"size field 388", Reply(0, 386, 388), -100, false},
        {"empty reply", Bytes{}, -100, false},
    };
    for (const auto& c : cases) {
        // Queues the case's raw reply for the next Area read. The comma expression makes the
        // lambda return 0.
        tool.WithDevice([&](faketool::DeviceModel& d) { return d.replies[FKT_DalGetAreaData].push_back(c.reply), 0; });
        RecordBuffer rec(386);
        EXPECT_EQ(client->DalGetAreaData(1, 2, 3, As<DAL_AREA>(rec.data())), c.result) << c.name;
        // A filled record must equal the reply without its two result bytes. An unfilled one must
        // still hold only the marker.
        if (c.filled)
            EXPECT_EQ(rec.bytes(), Bytes(c.reply.begin() + 2, c.reply.end())) << c.name;
        else
            EXPECT_EQ(rec.bytes(), RecordBuffer(386).bytes()) << c.name;
    }
    // The smallest record.
    tool.WithDevice([&](faketool::DeviceModel& d) { return d.replies[FKT_DalGetSubGroupToObjectData].push_back(Reply(3, 18, 18)), 0; });
    RecordBuffer small(18);
    // Reply(3, 18, 18) is 20 bytes: result 3 is returned, and the 18 bytes after it fill the
    // record.
    EXPECT_EQ(client->DalGetSubgroupToObjectData(1, 2, 3, 4, As<DAL_SUB_TO_OBJECT>(small.data())), 3);
    const Bytes smallReply = Reply(3, 18, 18);
    EXPECT_EQ(small.bytes(), Bytes(smallReply.begin() + 2, smallReply.end()));
    EXPECT_TRUE(boxes.calls.empty());
}

// Each transport failure must give -100 and leave the marker in place. Only the missing
// acknowledgement also shows a message box.
TEST_F(ClientTest, AFailedReadLeavesTheRecordAndGivesMinus100) {
    RecordBuffer untouched(386);
    struct Case {
        const char* name;
        Script script;
        bool box;
    };
    // The reply carries the Line read's code instead of the Area read's.
    Script wrongReply{AckMode::Right, ReplyMode::WrongCode};
    wrongReply.otherCode = FKT_DalGetLineData;
    const Case cases[] = {
        {"no acknowledgement", Script{AckMode::Never, ReplyMode::Never}, true},
        {"no reply", Script{AckMode::Right, ReplyMode::Never}, false},
        {"reply of another code", wrongReply, false},
        {"late reply", Script{AckMode::Right, ReplyMode::Late}, false},
    };
    for (const auto& c : cases) {
        // Each case gets a manual tick source starting at 0, so the client's waits run without
        // real time passing.
        platform::ManualTickSource ticks(0);
        boxes.calls.clear();
        tool.ScriptFor(FKT_DalGetAreaData, c.script);
        RecordBuffer rec(386);
        EXPECT_EQ(client->DalGetAreaData(1, 2, 3, As<DAL_AREA>(rec.data())), -100) << c.name;
        EXPECT_EQ(rec.bytes(), untouched.bytes()) << c.name;
        EXPECT_EQ(boxes.calls.size(), c.box ? 1u : 0u) << c.name;
    }
    // The late reply does not answer a read of another kind, which gets its own.
    tool.FailTimes(FKT_DalGetLineData, 1, 5);
    RecordBuffer line(394);
    // Result 5 comes from FailTimes, and the 394-byte buffer must hold the fake Line record.
    EXPECT_EQ(client->DalGetLineData(1, 2, 3, As<DAL_LINE>(line.data())), 5);
    EXPECT_EQ(line.bytes(), faketool::DalRecord(FKT_DalGetLineData));
}

// The first read succeeds to show the client works. Its CdsTx value is kept, so the checks below
// can show that refused reads leave it unchanged.
TEST_F(ClientTest, AReadOfAClientNotReadySendsNothing) {
    RecordBuffer area(386);
    EXPECT_EQ(client->DalGetAreaData(1, 2, 3, As<DAL_AREA>(area.data())), 0);
    const auto tx = client->CdsTx();
    tool.ClearRecords();
    // While closing is set, both reads must fail with -100 before anything is sent or waited on.
    client->Form()->closing = true;
    RecordBuffer rec(386);
    platform::ManualTickSource ticks(0);  // moves only when a wait sleeps
    RecordBuffer project(840);
    EXPECT_EQ(client->DalGetProjectData(1, 2, As<DAL_PROJECT>(project.data())), -100);
    EXPECT_EQ(client->DalGetAreaData(1, 2, 3, As<DAL_AREA>(rec.data())), -100);
    EXPECT_EQ(platform::GetTickCount(), 0u);  // nothing waited
    // Cleared right after the two reads, so the flag covers only them.
    client->Form()->closing = false;
    EXPECT_EQ(rec.bytes(), RecordBuffer(386).bytes());
    // ClearRecords was called after the good read, so this count covers only the refused reads.
    EXPECT_EQ(tool.BlockCount(), 0u);
    EXPECT_EQ(client->CdsTx(), tx);
    EXPECT_TRUE(boxes.calls.empty());
}

} // namespace
} // namespace esmundtest
