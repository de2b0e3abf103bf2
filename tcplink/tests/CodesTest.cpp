/*
 * Checks the protocol's message length table and its display record test against a list written
 * out here. It also checks that each decoder's record type is exactly its message length less the
 * 2 code bytes.
 */
#include "tcplink/XPortCodes.h"
#include "tcplink/XPortProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lumard;

namespace {

// Measures a record by WireSize when the type has one, otherwise by Size, so both kinds of record
// type can be checked in one place.
template <typename Record>
constexpr std::size_t WireSize() {
    if constexpr (requires { Record::WireSize; })
        return Record::WireSize;
    else
        return Record::Size;
}

// Message lengths of every code the device sends, one line per code as the code tables give them.
const std::map<uint16_t, int> kExpected = {
    {0x5000, 8},    {0x5011, 7},    {0x5020, 1292}, {0x5021, 2174}, {0x5022, 48},   {0x5023, 12},
    {0x5024, 968},  {0x5025, 48},   {0x5026, 12},   {0x5027, 10},   {0x5028, 6},    {0x5029, 128},
    {0x502A, 8},    {0x502B, 8},    {0x502C, 12},   {0x502D, 6},    {0x502E, 41},   {0x502F, 70},
    {0x5030, 12},   {0x5031, 12},   {0x5032, 12},   {0x5033, 6},    {0x5034, 8},    {0x5035, 8},
    {0x5036, 2172}, {0x5037, 144},  {0x5038, 2512}, {0x5039, 2512}, {0x503A, 6},    {0x503B, 12},
    {0x503C, 6},    {0x503D, 8},    {0x503E, 6},    {0x5090, 6},    {0x50A0, 68},   {0x50A1, 48},
    {0x50A2, 2512}, {0x2011, 7},    {0x20EF, 7},    {0x2040, 252},  {0x204D, 8},    {0x204F, 8},
    {0x2050, 45},   {0x205D, 6},    {0x205F, 8},    {0x2060, 181},  {0x206D, 8},    {0x206F, 8},
    {0x2070, 194},  {0x207D, 6},    {0x207F, 8},    {0x2080, 48},   {0xF0F0, 35},   {0xF0F1, 3},
    {0xF0F2, 8},    {0xF0F3, 8},    {0xF0F4, 48},   {0xF0FD, 3},    {0xF0FF, 4},    {0x3006, 8},
    {0x3011, 7},    {0x30C0, 14},   {0x30C4, 8},    {0x30C7, 249},  {0x30CE, 10},   {0x30D2, 14},
    {0x3020, 12},   {0x3021, 9},
};

} // namespace

// Each table entry must be unique and must match the list. Every 16-bit code is then queried, so
// any unlisted code must give 0. The codes named at the end sit next to listed ones.
TEST(LengthTable, HoldsExactlyTheCodesTheDeviceSends) {
    std::set<uint16_t> seen;
    for (const TMessageLength& e : MessageLengthTable()) {
        EXPECT_TRUE(seen.insert(e.code).second) << std::hex << e.code << " twice";
        auto it = kExpected.find(e.code);
        ASSERT_NE(it, kExpected.end()) << std::hex << e.code;
        EXPECT_EQ(e.length, it->second) << std::hex << e.code;
    }
    EXPECT_EQ(seen.size(), kExpected.size());
    // The counter is an int so the loop can include 0xFFFF and still stop; a uint16_t counter
    // would wrap to 0.
    for (int code = 0; code <= 0xFFFF; ++code) {
        auto it = kExpected.find(uint16_t(code));
        EXPECT_EQ(MessageLength(uint16_t(code)), it == kExpected.end() ? 0 : it->second) << std::hex << code;
    }
    for (uint16_t code : {0x3022, 0x3048, 0x208D, 0x50B0, 0x503F})
        EXPECT_EQ(MessageLength(code), 0) << std::hex << code;
}

// Each message is its record and the 2 code bytes: the decoders' record types must agree.
TEST(LengthTable, EveryDecodedRecordIsItsMessageLessTheCode) {
// Each entry of the three record lists expands to one check: the message length equals the
// record's wire size plus 2. Example: a 250-byte record needs a 252-byte message.
#define LUMARD_CHECK(name, record, code, check) \
    EXPECT_EQ(MessageLength(code), int(WireSize<record>()) + 2) << #name;
    LUMARD_REMOTE_RECORDS(LUMARD_CHECK)
    LUMARD_CONFIG_RECORDS(LUMARD_CHECK)
    LUMARD_FIRMWARE_RECORDS(LUMARD_CHECK)
#undef LUMARD_CHECK
}

TEST(LengthTable, DisplayRecordsAreTheAcknowledgedCodes) {
    // Inside 0x5000..0x50FF, only 0x5020 to 0x503E, 0x5090 and 0x50A0 to 0x50A2 are display
    // records; every other code must answer false.
    for (int code = 0x5000; code <= 0x50FF; ++code) {
        bool display = (code >= 0x5020 && code <= 0x503E) || code == 0x5090 || (code >= 0x50A0 && code <= 0x50A2);
        EXPECT_EQ(IsDisplayRecord(uint16_t(code)), display) << std::hex << code;
    }
    EXPECT_FALSE(IsDisplayRecord(0x5000));
    EXPECT_FALSE(IsDisplayRecord(0x5011));
}
