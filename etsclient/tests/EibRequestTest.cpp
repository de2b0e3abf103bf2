// Bus and memory requests: their blocks byte for byte, their replies and range checks, and the
// user memory's loader mailbox.
#include <cstring>
#include <functional>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using namespace esmund;

Bytes Zeros(std::size_t n) { return Bytes(n, 0); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies v into a copy of b starting at offset at. b must be at least at + v.size() long, which
// Zeros(48) gives in every use here.
Bytes At(Bytes b, std::size_t at, const Bytes& v) {
    std::copy(v.begin(), v.end(), b.begin() + at);
    return b;
}
// The low half comes first, so Le32(0xFFB02) is 02 FB 0F 00.
Bytes Le32(std::uint32_t v) { return Cat({Le16(static_cast<std::uint16_t>(v)), Le16(static_cast<std::uint16_t>(v >> 16))}); }

// Each call must return 0 and send exactly one block with the given code and bytes. A block is
// either the fixed 48 bytes with fields at 0, 4 and 8, empty, or sized to what it carries.
TEST_F(ClientTest, RequestBlocksByteForByte) {
    Bytes data = {0x11, 0x22, 0x33, 0x44};
    Bytes mask = {0xFF, 0x00, 0xFF, 0x0F};
    // These bytes, 0xB0 to 0xBB, must appear in order in the DbDoDownload2 block.
    tagEIB_BASE_PROGRAMMING prog;
    for (int i = 0; i < 12; ++i)
        prog.bytes[i] = static_cast<std::uint8_t>(0xB0 + i);
    struct Case {
        const char* name;
        std::function<int(TEts2Cdi_Extended1&)> call;
        std::uint16_t code;
        Bytes block;
    };
    // 0x40 bytes hold offsets 0x10 to 0x1F of the read based at 0x4000, and 4 to 7 of the user
    // read.
    Bytes img(0x40, 0);
    // A block write sends its start twice, then its end, then the data and mask taken from offset
    // start - base. For start 0x4001 and base 0x4000 that is data 22 33 and mask 00 FF. The user
    // write does the same with 32-bit fields from offset 2. Reads keep the base as their first
    // field. DbDoDownload2 sends only the low 16 bits 0x2345, and -2 as 0xFFFFFFFE.
    const Case cases[] = {
        {"SetAddress", [](auto& c) { return c.EibSetAddress(1, 0x1105); }, FKT_EibSetAddress,
         At(At(Zeros(48), 0, Le16(1)), 4, Le16(0x1105))},
        {"StartComm", [](auto& c) { return c.EibStartComm(); }, FKT_EibStartComm, {}},
        {"StopComm", [](auto& c) { return c.EibStopComm(); }, FKT_EibStopComm, {}},
        {"ResetBcu", [](auto& c) { return c.EibResetEibBcu(0x1203); }, FKT_EibResetEibBcu, At(Zeros(48), 0, Le16(0x1203))},
        {"GetRomMask", [](auto& c) { std::uint16_t m; return c.EibGetRomMask(&m); }, FKT_EibGetRomMask, Zeros(48)},
        {"WriteMem one byte", [&](auto& c) { return c.EibWriteMem(0x1105, data.data(), 0x0116, 0x0116); }, FKT_EibWriteMem,
         Cat({Le16(0x1105), Le16(0x0116), Le16(0x0116), {0x11}})},
        {"ReadMem", [&](auto& c) { Bytes b(3); return c.EibReadMem(0x1105, b.data(), 0x0100, 0x0102); }, FKT_EibReadMem,
         At(At(At(Zeros(48), 0, Le16(0x1105)), 4, Le16(0x0100)), 8, Le16(0x0102))},
        {"WriteMemBlock", [&](auto& c) { return c.EibWriteMemBlock(data.data(), 0x4000, 0x4001, 0x4002, mask.data()); },
         FKT_EibWriteMemBlock, Cat({Le16(0x4001), Le16(0x4001), Le16(0x4002), {0x22, 0x33}, {0x00, 0xFF}})},
        {"ReadMemBlock", [&](auto& c) { return c.EibReadMemBlock(img.data(), 0x4000, 0x4010, 0x401F); }, FKT_EibReadMemBlock,
         At(At(At(Zeros(48), 0, Le16(0x4000)), 4, Le16(0x4010)), 8, Le16(0x401F))},
        {"WriteUserMemBlock", [&](auto& c) { return c.EibWriteUserMemBlock(data.data(), 0xFFB00, 0xFFB02, 0xFFB03, mask.data()); },
         FKT_EibWriteUserMemBlock, Cat({Le32(0xFFB02), Le32(0xFFB02), Le32(0xFFB03), {0x33, 0x44}, {0xFF, 0x0F}})},
        {"ReadUserMemBlock", [&](auto& c) { return c.EibReadUserMemBlock(img.data(), 0xFFD00, 0xFFD04, 0xFFD07); },
         FKT_EibReadUserMemBlock, At(At(At(Zeros(48), 0, Le32(0xFFD00)), 4, Le32(0xFFD04)), 8, Le32(0xFFD07))},
        {"DbDoDownload2", [&](auto& c) { return c.EibDbDoDownload2(0x12345, -2, 0x1106, 0xFFFF, &prog, 0x0203); },
         FKT_EibDbDoDownload2,
         Cat({Le16(0x2345), Le32(0xFFFFFFFE), Le16(0x1106), Le16(0xFFFF),
              {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB}, Le16(0x0203)})},
    };
    for (const auto& c : cases) {
        tool.ClearRecords();
        EXPECT_EQ(c.call(*client), 0) << c.name;
        auto blocks = tool.Blocks();
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_EQ(blocks[0].code, c.code) << c.name;
        EXPECT_EQ(blocks[0].bytes, c.block) << c.name;
    }
    // None of the requests may show a message box.
    EXPECT_TRUE(boxes.calls.empty());
}

// Reads copy into the buffer at start - base and leave the rest alone. 0x4010 with base 0x4000
// lands at img[0x10], so img[0x15] must be 0xC5, while img[0x0F] and img[0x20] stay 0xEE.
TEST_F(ClientTest, ReadsCopyTheirBytesWhereTheRangeSays) {
    tool.WithDevice([](faketool::DeviceModel& d) {
        for (int i = 0; i < 16; ++i)
            d.memory[0x4010 + i] = static_cast<std::uint8_t>(0xC0 + i);
        d.memory[0x0100] = 0x5A;
        return 0;
    });
    Bytes img(0x40, 0xEE);
    EXPECT_EQ(client->EibReadMemBlock(img.data(), 0x4000, 0x4010, 0x401F), 0);
    for (int i = 0; i < 0x40; ++i)
        EXPECT_EQ(img[i], i >= 0x10 && i < 0x20 ? 0xC0 + (i - 0x10) : 0xEE) << i;
    Bytes one(1);
    // The one-byte range 0x0100..0x0100 copies exactly one byte to the start of the buffer.
    EXPECT_EQ(client->EibReadMem(0x1105, one.data(), 0x0100, 0x0100), 0);
    EXPECT_EQ(one[0], 0x5A);
    // A read answered with a non-zero result still hands over its bytes.
    tool.FailTimes(FKT_EibReadMem, 1, 4);
    // Cleared, so the 0x5A seen after the failed result can only come from this reply.
    one[0] = 0;
    EXPECT_EQ(client->EibReadMem(0x1105, one.data(), 0x0100, 0x0100), 4);
    EXPECT_EQ(one[0], 0x5A);
}

// The fake tool's memory write takes the mask bit by bit, as the request describes it.
TEST_F(ClientTest, AMaskedMemoryWriteChangesOnlyTheMaskedBits) {
    // Every target byte starts as 0xC3, binary 11000011.
    tool.WithDevice([](faketool::DeviceModel& d) {
        for (int i = 0; i < 4; ++i)
            d.memory[0x4000 + i] = 0xC3;
        return 0;
    });
    Bytes data = {0x11, 0x22, 0x3A, 0x44};
    Bytes mask = {0xFF, 0x00, 0x0F, 0x01};
    // Base and start are equal, so the data and mask apply from their first byte.
    EXPECT_EQ(client->EibWriteMemBlock(data.data(), 0x4000, 0x4000, 0x4003, mask.data()), 0);
    tool.WithDevice([](faketool::DeviceModel& d) {
        EXPECT_EQ(d.memory[0x4000], 0x11);
        EXPECT_EQ(d.memory[0x4001], 0xC3);
        // (0xC3 & ~0x0F) | (0x3A & 0x0F) = 0xC0 | 0x0A = 0xCA.
        EXPECT_EQ(d.memory[0x4002], 0xCA);
        // Only bit 0 is masked, and 0x44 has it clear, so 0xC3 becomes 0xC2.
        EXPECT_EQ(d.memory[0x4003], 0xC2);
        return 0;
    });
}

// A reply one byte short gives -100 and copies nothing into the buffer, for both the ordinary and
// the user memory read.
TEST_F(ClientTest, AShortReadReplyLeavesTheBufferAlone) {
    tool.ScriptFor(FKT_EibReadMemBlock, Script{AckMode::Right, ReplyMode::OneShort});
    Bytes img(0x40, 0xEE);
    EXPECT_EQ(client->EibReadMemBlock(img.data(), 0x4000, 0x4010, 0x401F), -100);
    EXPECT_EQ(img, Bytes(0x40, 0xEE));
    tool.ScriptFor(FKT_EibReadUserMemBlock, Script{AckMode::Right, ReplyMode::OneShort});
    // Had it been accepted, the range 0 to 0x3F would fill the whole 0x40-byte buffer.
    EXPECT_EQ(client->EibReadUserMemBlock(img.data(), 0, 0, 0x3F), -100);
    EXPECT_EQ(img, Bytes(0x40, 0xEE));
}

// Each of the six range checks must give -100 and exactly one box. The caption is fixed, and the
// text begins with the failed condition and the file name. The line number after them is not
// checked.
TEST_F(ClientTest, AReversedRangeShowsItsBoxAndSendsNothing) {
    Bytes b(16);
    struct Case { std::function<int()> call; const char* condition; };
    const Case cases[] = {
        {[&] { return client->EibWriteMem(0, b.data(), 5, 4); }, "wMemEnd < wMemStart"},
        {[&] { return client->EibReadMem(0, b.data(), 5, 4); }, "wMemEnd < wMemStart"},
        {[&] { return client->EibWriteMemBlock(b.data(), 0, 5, 4, b.data()); }, "wMemEnd < wMemStart"},
        {[&] { return client->EibReadMemBlock(b.data(), 0, 5, 4); }, "wMemEnd < wMemStart"},
        {[&] { return client->EibWriteUserMemBlock(b.data(), 0, 5, 4, b.data()); }, "dwMemEnd < dwMemStart"},
        {[&] { return client->EibReadUserMemBlock(b.data(), 0, 5, 4); }, "dwMemEnd < dwMemStart"},
    };
    for (const auto& c : cases) {
        boxes.calls.clear();
        EXPECT_EQ(c.call(), -100);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, "Esmund-Error");
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(boxes.calls[0].text.rfind(std::string("Error: ") + c.condition + "\nFile: Ets2CdiEib\nLine: ", 0), 0u)
            << boxes.calls[0].text;
    }
    // Counted after all six cases, which shows that none of them sent a block.
    EXPECT_EQ(tool.BlockCount(), 0u);
}

// 0x10000 to 0x100FF is 256 bytes, so the block holds three 32-bit fields, 256 data bytes and 256
// mask bytes.
TEST_F(ClientTest, AWriteOfTheWholeUserPageSendsDataAndMask) {
    Bytes data(256), mask(256, 0xFF);
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(client->EibWriteUserMemBlock(data.data(), 0x10000, 0x10000, 0x100FF, mask.data()), 0);
    auto b = Last().bytes;
    ASSERT_EQ(b.size(), 12u + 512u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), Cat({Le32(0x10000), Le32(0x10000), Le32(0x100FF)}));
    // With the mask all 0xFF, the fake user memory must equal the data exactly.
    auto user = tool.WithDevice([](faketool::DeviceModel& d) { return Bytes(d.userMemory.begin() + 0x10000, d.userMemory.begin() + 0x10100); });
    EXPECT_EQ(user, data);
}

// Results are signed 16-bit values passed on as they are, while a reply one byte too long is
// rejected with -100.
TEST_F(ClientTest, RomMaskAndTwoByteResults) {
    tool.WithDevice([](faketool::DeviceModel& d) { d.maskVersion = 0x0012; return 0; });
    std::uint16_t mask = 0;
    EXPECT_EQ(client->EibGetRomMask(&mask), 0);
    EXPECT_EQ(mask, 0x0012);
    tool.FailTimes(FKT_EibStartComm, 1, 1);
    EXPECT_EQ(client->EibStartComm(), 1);  // an abort by the user
    tool.FailTimes(FKT_EibStartComm, 1, -3);
    EXPECT_EQ(client->EibStartComm(), -3);  // signed
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Right, ReplyMode::OneLong});
    EXPECT_EQ(client->EibStartComm(), -100);
    EXPECT_EQ(client->EibSetAddress(1, 0x1105), 0);
    // SetAddress must store its second argument as the fake device's physical address.
    EXPECT_EQ(tool.WithDevice([](faketool::DeviceModel& d) { return d.physicalAddress; }), 0x1105);
}

// A loader command goes to the request area of the user memory and its answer is read from the
// answer area.
TEST_F(ClientTest, UserMemoryMailboxRunsALoaderCommand) {
    // The fake loader answers with 0xAA, the command byte with bit 7 set, then 00 42.
    tool.WithDevice([](faketool::DeviceModel& d) {
        d.mailbox = [](const Bytes& frame) { return Bytes{0xAA, static_cast<std::uint8_t>(frame[1] | 0x80), 0x00, 0x42}; };
        return 0;
    });
    Bytes frame = {0xAA, 0x05, 0x01, 0x02};
    Bytes mask(frame.size(), 0xFF);
    // This write goes to the request area 0xFFB00 and begins with 0xAA, so the fake tool takes it
    // as a command.
    EXPECT_EQ(client->EibWriteUserMemBlock(frame.data(), 0xFFB00, 0xFFB00, 0xFFB03, mask.data()), 0);
    Bytes answer(4, 0);
    EXPECT_EQ(client->EibReadUserMemBlock(answer.data(), 0xFFD00, 0xFFD00, 0xFFD03), 0);
    // 0x05 | 0x80 = 0x85, read back from the answer area 0xFFD00.
    EXPECT_EQ(answer, (Bytes{0xAA, 0x85, 0x00, 0x42}));
    auto commands = tool.WithDevice([](faketool::DeviceModel& d) { return d.mailboxCommands; });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], frame);
    // A write that does not begin with 0xAA is plain memory.
    Bytes plain = {0x01, 0x02};
    // Uses only the first two mask bytes, and the command count must stay at 1.
    EXPECT_EQ(client->EibWriteUserMemBlock(plain.data(), 0xFFB00, 0xFFB00, 0xFFB01, mask.data()), 0);
    EXPECT_EQ(tool.WithDevice([](faketool::DeviceModel& d) { return d.mailboxCommands.size(); }), 1u);
}

// Checks the execute-procedure block: a 10-byte header, the procedure entries, a 26-byte segment
// record, then the data and mask. Also checks scripted failures, and that a procedure without a
// connect step is refused.
TEST_F(ClientTest, ProcedureWithSegments) {
    // Head, connect step, two further steps, end entry: 5 entries of 16 bytes.
    Bytes proc(5 * 16, 0);
    // The first byte of each 16-byte entry marks what the entry is.
    proc[0] = 0x01;
    proc[16] = ADM1_Connect;
    proc[32] = 3;
    proc[48] = 4;
    proc[64] = ADM1_End;
    Bytes data(0x100), mask(0x100, 0xFF);
    for (int i = 0; i < 0x100; ++i)
        data[i] = static_cast<std::uint8_t>(0xFF - i);
    EIB_DOWNLOAD_IMAGE_SEGMENT seg;
    seg.first = 0x4000;
    seg.last = 0x40FF;
    seg.data = data.data();
    seg.mask = mask.data();
    seg.reserved = {1, 2, 3, 4, 5, 6};
    // 0x10203 is sent only as its low 16 bits, 0x0203.
    EXPECT_EQ(client->EibExecuteProcedure(0x10203, 0x1105, 1, proc.data(), &seg), 0);
    auto b = Last().bytes;
    ASSERT_EQ(b.size(), 10u + 80u + 26u + 512u);
    // The header holds those low bits, the address 0x1105, the 1, and the procedure length 80 as
    // 32 bits.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), Cat({Le16(0x0203), Le16(0x1105), Le16(1), Le32(80)}));
    EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 90), proc);
    EXPECT_EQ(Bytes(b.begin() + 90, b.begin() + 94), Le32(0));  // end of the list
    // Only bytes 90 to 107 of the 26-byte record are compared: the list end, six reserved bytes,
    // then first and last. Its final 8 bytes are not.
    EXPECT_EQ(Bytes(b.begin() + 94, b.begin() + 100), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Bytes(b.begin() + 100, b.begin() + 108), Cat({Le32(0x4000), Le32(0x40FF)}));
    auto segs = tool.WithDevice([](faketool::DeviceModel& d) { return d.segments; });
    ASSERT_EQ(segs.size(), 1u);
    // The fake tool must have rebuilt the segment's data and mask from the block.
    EXPECT_EQ(segs[0].data, data);
    EXPECT_EQ(segs[0].mask, mask);
    // Scripted results: fail twice, then succeed.
    tool.FailTimes(FKT_EibExecuteProcedure, 2, 10);
    EXPECT_EQ(client->EibExecuteProcedure(0, 0x1105, 0, proc.data(), &seg), 10);
    EXPECT_EQ(client->EibExecuteProcedure(0, 0x1105, 0, proc.data(), &seg), 10);
    EXPECT_EQ(client->EibExecuteProcedure(0, 0x1105, 0, proc.data(), nullptr), 0);
    // Without the connect step nothing is sent.
    tool.ClearRecords();
    // Replaces the connect step with an ordinary step 3.
    proc[16] = 3;
    EXPECT_EQ(client->EibExecuteProcedure(0, 0x1105, 0, proc.data(), &seg), -100);
    // ClearRecords was called just above, so any block from this call would be counted here.
    EXPECT_EQ(tool.BlockCount(), 0u);
    EXPECT_TRUE(boxes.calls.empty());
}

} // namespace
} // namespace esmundtest
