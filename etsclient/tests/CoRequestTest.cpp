// Project changes, the tool's progress meter and the field updates: their blocks byte for byte,
// how each reads its reply, and each family's failure value.
#include <functional>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using namespace esmund;

// Turns a number into a handle; the meter blocks carry only its low 16 bits, so 65541 (0x10005)
// goes out as 5 and 0x12345 as 0x2345.
void* Handle(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

// A request block of the family with text 1 of n characters.
Pack TextBlock(std::size_t n) { return Pack(54 + n); }

// One request of the table: the call that sends it, the function code the tool must see and the
// block's expected bytes; name labels the failures.
struct BlockCase {
    const char* name;
    std::function<void(TEts2Cdi&)> call;
    std::uint16_t code;
    Bytes block;
};

// Signed arguments go out in two's complement, and numbers for 16-bit fields are cut to their low
// half: -5 as U32 is 0xFFFFFFFB, -2 as U16 is 0xFFFE, 70000 becomes 70000 - 65536 = 4464, and true
// is 1. In text blocks the length at 24 counts the terminating zero, so "Halle" gives 6, "" gives
// 1 and a null text gives 0.
TEST_F(ClientTest, ChangeMeterAndFieldBlocksByteForByte) {
    const BlockCase cases[] = {
        // Project changes.
        {"SetDeviceParameterValueLong", [](auto& c) { c.CoSetDeviceParameterValueLong(-5, 70000, true, false); },
         4100, Pack(48).U32(0, 0xFFFFFFFB).U32(4, 70000).U16(8, 1)},
        {"LinkObjectToSubGroup", [](auto& c) { c.CoLinkObjectToSubGroup(100, 200, 3, true, false, true); }, 4101,
         Pack(48).U32(0, 100).U32(4, 200).U16(8, 3).U16(12, 1).U16(20, 1)},
        {"LinkObjectToSubGroup short -2", [](auto& c) { c.CoLinkObjectToSubGroup(1, 2, -2, false, false, false); },
         4101, Pack(48).U32(0, 1).U32(4, 2).U16(8, 0xFFFE)},
        {"UnlinkObjectFromSubGroup", [](auto& c) { c.CoUnlinkObjectFromSubGroup(7, 8, true); }, 4102,
         Pack(48).U32(0, 7).U32(4, 8).U16(8, 1)},
        {"CreateGroupAddress", [](auto& c) { c.CoCreateGroupAddress(9, 1, -1, 3, "Halle", true, true); }, 4103,
         TextBlock(5).U32(0, 9).U16(4, 1).U16(8, 0xFFFF).U16(12, 3).U16(16, 1).U16(20, 1).U32(24, 6).Text(48, "Halle")},
        {"CreateGroupAddress four characters", [](auto& c) { c.CoCreateGroupAddress(1, 0, 0, 0, "abcd", false, false); },
         4103, TextBlock(4).U32(0, 1).U32(24, 5).Text(48, "abcd")},
        {"SetDeviceParameterValueString", [](auto& c) { c.CoSetDeviceParameterValueString(3, "0123456789", true, true); },
         4104, TextBlock(10).U32(0, 3).U16(4, 1).U16(8, 1).U32(24, 11).Text(48, "0123456789")},
        {"SetDeviceParameterValueString empty", [](auto& c) { c.CoSetDeviceParameterValueString(3, "", false, false); },
         4104, TextBlock(0).U32(0, 3).U32(24, 1)},
        // The progress meter: the handle's low 16 bits.
        {"MeterDlgOpen", [](auto& c) { c.CoMeterDlgOpen(Handle(65541), 100); }, 4200, Pack(48).U16(0, 5).U16(4, 100)},
        {"MeterDlgClose", [](auto& c) { c.CoMeterDlgClose(Handle(0x12345)); }, 4201, Pack(48).U16(0, 0x2345)},
        {"MeterSetPosition", [](auto& c) { c.CoMeterSetPosition(Handle(1), 50); }, 4202, Pack(48).U16(0, 1).U16(4, 50)},
        {"MeterSetCaption", [](auto& c) { c.CoMeterSetCaption(Handle(2), "Laden"); }, 4203,
         TextBlock(5).U16(0, 2).U32(24, 6).Text(48, "Laden")},
        {"MeterSetText", [](auto& c) { c.CoMeterSetText(Handle(2), "x"); }, 4204, TextBlock(1).U16(0, 2).U32(24, 2).Text(48, "x")},
        {"MeterSetText1", [](auto& c) { c.CoMeterSetText1(Handle(3), "zwoelf Texte"); }, 4205,
         TextBlock(12).U16(0, 3).U32(24, 13).Text(48, "zwoelf Texte")},
        {"MeterSetText1 null", [](auto& c) { c.CoMeterSetText1(Handle(3), nullptr); }, 4205, TextBlock(0).U16(0, 3)},
        {"MeterSetText1 empty", [](auto& c) { c.CoMeterSetText1(Handle(3), ""); }, 4205, TextBlock(0).U16(0, 3).U32(24, 1)},
        {"MeterSetText2", [](auto& c) { c.CoMeterSetText2(Handle(4), "\xE4"); }, 4206,
         TextBlock(1).U16(0, 4).U32(24, 2).Text(48, "\xE4")},
        // Field updates: texts, numbers (low 16 bits) and flags.
        {"SqlSetCommObjectFunction", [](auto& c) { c.SqlSetCommObjectFunction(11, "Licht"); }, 6000,
         TextBlock(5).U32(0, 11).U32(24, 6).Text(48, "Licht")},
        {"SqlSetCommObjectName null", [](auto& c) { c.SqlSetCommObjectName(12, nullptr); }, 6001, TextBlock(0).U32(0, 12)},
        {"SqlSetCommObjectNumber 70000", [](auto& c) { c.SqlSetCommObjectNumber(13, 70000); }, 6002,
         Pack(48).U32(0, 13).U16(4, 4464)},
        {"SqlSetCommObjectNumber -1", [](auto& c) { c.SqlSetCommObjectNumber(13, -1); }, 6002, Pack(48).U32(0, 13).U16(4, 0xFFFF)},
        {"SqlSetDeviceObjectCommFlag", [](auto& c) { c.SqlSetDeviceObjectCommFlag(-1, true); }, 6003,
         Pack(48).U32(0, 0xFFFFFFFF).U16(4, 1)},
        {"SqlSetDeviceObjectNumber", [](auto& c) { c.SqlSetDeviceObjectNumber(1, 0x12345); }, 6004, Pack(48).U32(0, 1).U16(4, 0x2345)},
        {"SqlSetDeviceObjectReadFlag", [](auto& c) { c.SqlSetDeviceObjectReadFlag(2, false); }, 6005, Pack(48).U32(0, 2)},
        {"SqlSetDeviceObjectTransFlag", [](auto& c) { c.SqlSetDeviceObjectTransFlag(3, true); }, 6006, Pack(48).U32(0, 3).U16(4, 1)},
        {"SqlSetDeviceObjectType", [](auto& c) { c.SqlSetDeviceObjectType(4, 7); }, 6007, Pack(48).U32(0, 4).U16(4, 7)},
        {"SqlSetDeviceObjectUpdateFlag", [](auto& c) { c.SqlSetDeviceObjectUpdateFlag(5, true); }, 6008, Pack(48).U32(0, 5).U16(4, 1)},
        {"SqlSetDeviceObjectVisible", [](auto& c) { c.SqlSetDeviceObjectVisible(6, true); }, 6009, Pack(48).U32(0, 6).U16(4, 1)},
        {"SqlSetDeviceObjectWriteFlag", [](auto& c) { c.SqlSetDeviceObjectWriteFlag(7, true); }, 6010, Pack(48).U32(0, 7).U16(4, 1)},
        {"SqlSetMainGroupName", [](auto& c) { c.SqlSetMainGroupName(8, ""); }, 6011, TextBlock(0).U32(0, 8).U32(24, 1)},
        {"SqlSetMiddleGroupName", [](auto& c) { c.SqlSetMiddleGroupName(9, "Mitte"); }, 6012,
         TextBlock(5).U32(0, 9).U32(24, 6).Text(48, "Mitte")},
        {"SqlSetSubGroupName", [](auto& c) { c.SqlSetSubGroupName(10, "Flur1"); }, 6013,
         TextBlock(5).U32(0, 10).U32(24, 6).Text(48, "Flur1")},
        {"SqlSetSubGroupToObjectSendFlag", [](auto& c) { c.SqlSetSubGroupToObjectSendFlag(11, true); }, 6014,
         Pack(48).U32(0, 11).U16(4, 1)},
    };
    // Records are cleared per case so that Blocks holds only this call's block.
    for (const auto& c : cases) {
        tool.ClearRecords();
        c.call(*client);
        const auto blocks = tool.Blocks();
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_EQ(blocks[0].code, c.code) << c.name;
        EXPECT_EQ(blocks[0].bytes, c.block) << c.name;
        // The client keeps the block it sent last, and its bytes must equal what the tool
        // received.
        ASSERT_TRUE(client->CdsTx()) << c.name;
        EXPECT_EQ(client->CdsTx()->Bytes(), c.block) << c.name;
    }
    // SqlSetSubGroupName with five characters: 59 bytes, by hand.
    client->SqlSetSubGroupName(0x01020304, "abcde");
    // 54 + 5 = 59 bytes: the object 0x01020304 lies little-endian as 04 03 02 01, the length 6
    // counts "abcde" and its zero byte, the text starts at 48 and the bytes after it stay zero.
    Bytes b(59, 0);
    b[0] = 4, b[1] = 3, b[2] = 2, b[3] = 1, b[24] = 6;
    for (int i = 0; i < 5; ++i)
        b[48 + i] = static_cast<std::uint8_t>('a' + i);
    EXPECT_EQ(Last().bytes, b);
    // A request that is acknowledged and answered shows no box.
    EXPECT_TRUE(boxes.calls.empty());
}

// Each member reads the tool's 4-byte reply its own way; a reply of another length fails.
TEST_F(ClientTest, ChangeMeterAndFieldResults) {
    // code keys the reply queued in the tool; failure is what call returns when the reply is not 4
    // bytes long.
    struct Member {
        const char* name;
        std::uint16_t code;
        std::function<long long(TEts2Cdi&)> call;
        long long failure;
    };
    const Member members[] = {
        {"SetDeviceParameterValueLong", 4100, [](auto& c) { return c.CoSetDeviceParameterValueLong(1, 2, true, true); }, -1},
        {"LinkObjectToSubGroup", 4101, [](auto& c) { return c.CoLinkObjectToSubGroup(1, 2, 3, true, true, true); }, -1},
        {"UnlinkObjectFromSubGroup", 4102, [](auto& c) { return c.CoUnlinkObjectFromSubGroup(1, 2, true) ? 1 : 0; }, 0},
        {"CreateGroupAddress", 4103, [](auto& c) { return c.CoCreateGroupAddress(1, 2, 3, 4, "G", true, true); }, -1},
        {"SetDeviceParameterValueString", 4104, [](auto& c) { return c.CoSetDeviceParameterValueString(1, "P", true, true); }, -1},
        {"MeterDlgOpen", 4200, [](auto& c) { return c.CoMeterDlgOpen(Handle(1), 2); }, 0},
        {"SqlSetCommObjectName", 6001, [](auto& c) { return c.SqlSetCommObjectName(1, "N"); }, -1},
        {"SqlSetDeviceObjectType", 6007, [](auto& c) { return c.SqlSetDeviceObjectType(1, 2); }, -1},
        {"SqlSetDeviceObjectVisible", 6009, [](auto& c) { return c.SqlSetDeviceObjectVisible(1, true); }, -1},
    };
    struct Reply {
        Bytes bytes;
        long long s16, nonZero, s32, u16;  // by reading: -2 stands for the failure value
    };
    // Worked readings: 45 23 01 00 gives the low half 0x2345 = 9029 and all four bytes 0x012345 =
    // 74565. 00 80 FF FF gives -32768 signed, 32768 unsigned and 0xFFFF8000 = -32768 as 32 bits.
    // 00 00 12 34 has a zero low half, so only the 32-bit reading sees it. Replies of 2 and 8
    // bytes fail every reading.
    const Reply replies[] = {
        {{0x45, 0x23, 0x01, 0x00}, 9029, 1, 74565, 9029},
        {{0xFF, 0xFF, 0x00, 0x00}, -1, 1, 65535, 65535},
        {{0x00, 0x80, 0xFF, 0xFF}, -32768, 1, -32768, 32768},
        {{0x00, 0x00, 0x12, 0x34}, 0, 0, 0x34120000, 0},
        {{0x01, 0x00, 0x99, 0x99}, 1, 1, static_cast<std::int32_t>(0x99990001u), 1},
        {{0x07, 0x00}, -2, -2, -2, -2},
        {{0x07, 0x00, 0, 0, 0, 0, 0, 0}, -2, -2, -2, -2},
    };
    for (const auto& m : members) {
        for (const auto& r : replies) {
            // The reply is queued under this code only, so that the member's next request gets it;
            // the comma operator makes the callback yield 0.
            tool.WithDevice([&](faketool::DeviceModel& d) { return d.replies[m.code].push_back(r.bytes), 0; });
            // UnlinkObjectFromSubGroup reads whether the low half is non-zero, CreateGroupAddress
            // reads a signed 32-bit value, MeterDlgOpen reads the unsigned low half, and the rest
            // read the signed low half. For example, 00 80 FF FF gives 32768 for MeterDlgOpen and
            // -32768 for the signed readings.
            const long long want = m.code == 4102 ? r.nonZero
                                 : m.code == 4103 ? r.s32
                                 : m.code == 4200 ? r.u16
                                                  : r.s16;
            // The -2 marker is replaced by the member's own failure value; no 4-byte reply in the
            // table reads as -2.
            EXPECT_EQ(m.call(*client), want == -2 ? m.failure : want) << m.name << " reply of " << r.bytes.size();
        }
    }
    EXPECT_TRUE(boxes.calls.empty());
}

// The meter's settings wait for the acknowledgement only: a reply is neither awaited nor read.
TEST_F(ClientTest, MeterSettingsWaitForTheAcknowledgementOnly) {
    // The tick source starts at 0, so the clock reading afterwards shows how long the three calls
    // waited.
    platform::ManualTickSource ticks(0);
    client->CoMeterSetPosition(Handle(1), 50);
    client->CoMeterSetCaption(Handle(1), "Titel");
    client->CoMeterDlgClose(Handle(1));
    EXPECT_LT(platform::GetTickCount(), 5000u);  // no reply wait ran into its time-out
    // Each setting still sends exactly one block.
    EXPECT_EQ(tool.BlockCount(), 3u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Each family gives its failure value both when a tool wait fails and when the client is not
// ready: -1 for changes, group addresses and field updates, and 0 for unlinking and for opening
// the meter.
TEST_F(ClientTest, FailuresGiveEachFamilysValue) {
    struct Case {
        const char* name;
        std::uint16_t code;
        std::function<long long(TEts2Cdi&)> call;
        long long failure;
    };
    const Case cases[] = {
        {"change", 4101, [](auto& c) { return c.CoLinkObjectToSubGroup(1, 2, 3, true, true, true); }, -1},
        {"unlink", 4102, [](auto& c) { return c.CoUnlinkObjectFromSubGroup(1, 2, true) ? 1 : 0; }, 0},
        {"group address", 4103, [](auto& c) { return c.CoCreateGroupAddress(1, 2, 3, 4, "G", true, true); }, -1},
        {"meter open", 4200, [](auto& c) { return c.CoMeterDlgOpen(Handle(1), 2); }, 0},
        {"field update", 6013, [](auto& c) { return c.SqlSetSubGroupName(1, "S"); }, -1},
    };
    // The tool acknowledges with code 4999 instead of the request's own.
    Script wrongAck{AckMode::WrongCode, ReplyMode::Never};
    wrongAck.otherCode = 4999;
    // Four ways to fail: no acknowledgement, a wrong one, an acknowledgement with no reply, and
    // one whose reply comes late.
    const Script scripts[] = {Script{AckMode::Never, ReplyMode::Never}, wrongAck,
                              Script{AckMode::Right, ReplyMode::Never}, Script{AckMode::Right, ReplyMode::Late}};
    // The waits are the frame's, shared by every family: each member meets one of the ways to fail.
    std::size_t ackBoxes = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // With five cases and four scripts, the fifth case (field update) gets the first script
        // again, so the scripts run Never, WrongCode, Right, Right, Never.
        const Script& s = scripts[i % std::size(scripts)];
        {
            // A fresh tick source per case restarts the clock at 0, so each case's time bound
            // holds on its own.
            platform::ManualTickSource ticks(0);
            tool.ScriptFor(c.code, s);
            EXPECT_EQ(c.call(*client), c.failure) << c.name;
            if (s.ack == AckMode::Never) {
                EXPECT_LT(platform::GetTickCount(), 10100u) << c.name;  // no reply wait after it
            }
            // Only the failed acknowledgement waits add a box, one each; here that is 3 of the 5
            // cases.
            ackBoxes += s.ack != AckMode::Right;
        }
        // Nothing sent when the client is not ready.
        tool.ClearRecords();
        // closing makes the client not ready: the call must fail at once, send no block and, for
        // these members, show no box, as the final count shows.
        client->Form()->closing = true;
        EXPECT_EQ(c.call(*client), c.failure) << c.name;
        client->Form()->closing = false;
        EXPECT_EQ(tool.BlockCount(), 0u) << c.name;
    }
    // Only the acknowledgement waits showed boxes.
    EXPECT_EQ(boxes.calls.size(), ackBoxes);
}

// Unlike the other meter calls, CoMeterSetText2 reports its failures in boxes. rfind(..., 0) == 0
// checks that the text starts with the given prefix, which ends in the source file name and a line
// number.
TEST_F(ClientTest, MeterText2ShowsItsFailures) {
    const std::string head = "\nFile: Ets2CdiCo\nLine: ";
    client->Form()->closing = true;
    client->CoMeterSetText2(Handle(1), "t");
    client->CoMeterDlgClose(Handle(1));  // the silent ones show nothing
    client->CoMeterSetText1(Handle(1), "t");
    client->Form()->closing = false;
    // Of the three calls made while closing, only CoMeterSetText2 showed a box, and none sent a
    // block.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Esmund-Error");
    EXPECT_EQ(boxes.calls[0].text.rfind("Error: TEts2Cdi::CoMeterSetText2: !Betriebsbereit()" + head, 0), 0u)
        << boxes.calls[0].text;
    EXPECT_EQ(tool.BlockCount(), 0u);

    boxes.calls.clear();
    platform::ManualTickSource ticks(0);
    // When it is never acknowledged, CoMeterSetText2 shows two boxes: first the acknowledgement
    // wait's time-out, then its own naming the failed wait.
    tool.ScriptFor(FKT_CoMeterSetText2, Script{AckMode::Never, ReplyMode::Never});
    client->CoMeterSetText2(Handle(1), "t");
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text.rfind("Error: TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut", 0), 0u);
    EXPECT_EQ(boxes.calls[1].text.rfind("Error: TEts2Cdi::CoMeterSetText2: !WaitSvAck(nEtsFunktion)" + head, 0), 0u)
        << boxes.calls[1].text;
    // The member's text ends with a newline after the line number.
    EXPECT_EQ(boxes.calls[1].text.back(), '\n');

    // A silent one that is never acknowledged shows only the wait's box.
    boxes.calls.clear();
    tool.ScriptFor(FKT_CoMeterSetCaption, Script{AckMode::Never, ReplyMode::Never});
    client->CoMeterSetCaption(Handle(1), "t");
    EXPECT_EQ(boxes.calls.size(), 1u);
}

// Only the latest request's block is kept.
TEST_F(ClientTest, TheNextRequestReplacesTheKeptBlock) {
    // Both requests succeed with 0, and the kept block then holds only the second one's object 3
    // and type 4.
    EXPECT_EQ(client->SqlSetDeviceObjectType(1, 2), 0);
    EXPECT_EQ(client->SqlSetDeviceObjectType(3, 4), 0);
    ASSERT_TRUE(client->CdsTx());
    EXPECT_EQ(client->CdsTx()->Bytes(), Pack(48).U32(0, 3).U16(4, 4).bytes());
}

} // namespace
} // namespace esmundtest
