/*
 * Checks the record text that the assembler writes for Intel HEX and Motorola S-records. The first
 * tests call the TAsmS19 and TAsmIntelHex record writers directly. The later tests build whole
 * images, link them and compare every output line. Image builds a TAssembler with a class of its
 * own for each block, then links it and collects the lines. Error cases pin the exception text and
 * show that lines appended before a failure stay in the list.
 */
#include "asmlink/Assembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

using namespace garvo;
using Lines = std::vector<std::string>;

namespace {

// An assembler whose blocks are given as {class start, bytes}; each block has a class of its own.
struct Image {
    TAssembler as{"img"};
    // Each block is the only block in its class, and the class range runs from org to 0xFFFFFFFF,
    // so linking puts the block exactly at org. Distinct org values also give distinct class and
    // block names.
    TAsmBlock* Add(uint32_t org, std::vector<uint8_t> bytes, TEnumAsmKlasse kind = akAusgabe) {
        TAsmKlasse* k = as.NewKlasse("K" + std::to_string(org), 0, org, 0xFFFFFFFF, kind);
        TAsmBlock* b = as.NewBlock("B" + std::to_string(org), k, false);
        b->AddData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return b;
    }
    // Hex and S19 call Linken before writing, so blocks added by an earlier Add are placed first.
    // The writer then appends its lines to an empty list.
    Lines Hex() {
        as.Linken();
        Lines l;
        as.MakeIntelHex(l);
        return l;
    }
    Lines S19() {
        as.Linken();
        Lines l;
        as.MakeS19(l);
        return l;
    }
};

// Returns n bytes counting up from first and wrapping at 256. For example, Count(20) gives 0x00 to
// 0x13, which are the data bytes seen in the expected records below.
std::vector<uint8_t> Count(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

} // namespace

// One writer of each kind and one string serve every case. Each call replaces out rather than
// appending to it. The Intel writer keeps the base that earlier records set.
TEST(RecordWriters, SingleRecords) {
    TAsmS19 s;
    TAsmIntelHex h;
    std::string out;
    const uint8_t d3[] = {1, 2, 3}, d2[] = {1, 2};
    struct Case {
        std::function<void()> make;
        std::string expected;
    } cases[] = {
        {[&] { s.MakeS0(out); }, "S00600004844521B"},
        {[&] { s.MakeS9(out); }, "S9030000FC"},
        {[&] { s.MakeS1(out, 0x0100, d3, 3); }, "S1060100010203F2"},
        {[&] { s.MakeSx(out, "S1", 0xFFFF, d2, 1); }, "S104FFFF01FC"},
        {[&] { h.MakeEndRecord(out); }, ":00000001FF"},
        {[&] { h.MakeLinearAddressOffset(out, 0x20000); }, ":020000040002F8"},
        {[&] { h.MakeDataRecord(out, 0x20000, d2, 2); }, ":020000000102FB"},
        {[&] { h.MakeRecord(out, 0x00, 0x12340010, d3, 3); }, ":03001000010203E7"}, // low 16 bits only
        {[&] { h.Make16ByteOffset(out, 0xF1234); }, ":02000002F0000C"},
        {[&] { out = TAsmIntelHex::Hex(0x0A) + TAsmS19::Hex(0xF5); }, "0AF5"},
    };
    // Worked checksums: for :020000040002F8 the bytes 02+00+00+04+00+02 sum to 0x08, and the two's
    // complement is 0xF8. For S1060100010203F2 the bytes 06+01+00+01+02+03 sum to 0x0D, and the
    // ones' complement is 0xF2. MakeSx with n=1 writes only the first of the two bytes it is
    // given.
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(out, c.expected);
    }
    // The type-02 record for 0xF1234 carries F000, so the base becomes 0xF1234 rounded down to
    // 0xF0000 rather than the address itself.
    EXPECT_EQ(h.dwBase, 0xF0000u); // the type-02 record set the base
}

// Make16ByteOffset refuses addresses above 0xFFFFF. After a type-04 record for 0x30005, the base
// is 0x30000, and a data record must lie wholly within 0x30000 to 0x3FFFF. Sixteen bytes at
// 0x3FFF0 end at 0x3FFFF and pass. At 0x3FFF1 they would reach 0x40000 and are refused.
TEST(RecordWriters, Failures) {
    TAsmIntelHex h;
    std::string out;
    const uint8_t d[16] = {};
    try {
        h.Make16ByteOffset(out, 0x100000);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "TAsmIntelHex::Make16ByteOffset()\ndwAddr > 0x000FFFFF\nFile: AsmIntelHex\nLine: 64\n");
    }
    h.MakeLinearAddressOffset(out, 0x30005);
    EXPECT_EQ(h.dwBase, 0x30000u);
    struct Case {
        uint32_t address;
        uint8_t n;
        bool ok;
    } cases[] = {
        {0x30000, 16, true}, {0x3FFF0, 16, true}, {0x3FFF1, 16, false}, // would cross into the next segment
        {0x40000, 1, false}, {0x2FFFF, 1, false},                      // outside the segment
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(h.MakeDataRecord(out, c.address, d, c.n));
            continue;
        }
        try {
            h.MakeDataRecord(out, c.address, d, c.n);
            ADD_FAILURE() << std::hex << c.address;
        } catch (const platform::Exception& e) {
            // Only the start of the message and its file part are checked; the text between them
            // is not compared.
            EXPECT_EQ(e.Message().rfind("TAsmIntelHex::MakeDataRecord()\n", 0), 0u);
            EXPECT_NE(e.Message().find("\nFile: AsmIntelHex\nLine: 93\n"), std::string::npos);
        }
    }
    // With 253 data bytes, the 2 address bytes and the checksum make 256 bytes, one more than the
    // count byte can hold.
    EXPECT_THROW(TAsmS19::MakeSx(out, "S1", 0, d, 253), platform::Exception);
}

// A fresh image is built for each case. No type-04 record appears while every address stays below
// 0x10000. Twenty bytes from 0xFFF8 split into 8 bytes up to 0xFFFF, a type-04 record for 0x10000
// and the remaining 12 bytes at offset 0. Records follow the block list order, so a block at 0
// listed after one at 0x10000 needs a type-04 record back to base 0. Only akAusgabe classes
// produce records.
TEST(IntelHexOutput, Vectors) {
    struct Case {
        const char* name;
        std::function<void(Image&)> build;
        Lines expected;
    } cases[] = {
        {"empty assembler", [](Image&) {}, {":00000001FF"}},
        {"block at 0x20000", [](Image& i) { i.Add(0x20000, {1, 2}); },
         {":020000040002F8", ":020000000102FB", ":00000001FF"}},
        {"20 bytes at 0x10", [](Image& i) { i.Add(0x10, Count(20)); },
         {":10001000000102030405060708090A0B0C0D0E0F68", ":040020001011121396", ":00000001FF"}},
        {"other kinds skipped", [](Image& i) { i.Add(0x40, {9}, akIntern); i.Add(0x50, {7}, TEnumAsmKlasse(2)); },
         {":00000001FF"}},
        {"record split at 64 KiB", [](Image& i) { i.Add(0xFFF8, Count(20)); },
         {":08FFF8000001020304050607E5", ":020000040001F9", ":0C00000008090A0B0C0D0E0F1011121352", ":00000001FF"}},
        {"going back down needs a new base", [](Image& i) { i.Add(0x10000, {1}); i.Add(0x0, {2}); },
         {":020000040001F9", ":0100000001FE", ":020000040000FA", ":0100000002FD", ":00000001FF"}},
    };
    for (auto& c : cases) {
        Image img;
        c.build(img);
        Lines got = img.Hex();
        EXPECT_EQ(got, c.expected) << c.name;
        // MakeIntelHex is called again without Linken. The block at 0x20000 gets its type-04
        // record again, so each call starts from its own base.
        Lines again;
        img.as.MakeIntelHex(again);
        EXPECT_EQ(again, got) << c.name; // a second run gives the same text
    }
}

// MakeIntelHex appends after the entries already in the list instead of clearing it.
TEST(IntelHexOutput, ListIsAppendedTo) {
    Image img;
    img.Add(0x0, {0xAA});
    img.as.Linken();
    Lines l{"first"};
    img.as.MakeIntelHex(l);
    EXPECT_EQ(l, (Lines{"first", ":01000000AA55", ":00000001FF"}));
}

// Every case is framed by the same S0 header and S9 end record. Data records carry at most 16
// bytes, so 17 bytes become 16 at 0x0000 and 1 at 0x0010. A block ending exactly on 0xFFFF still
// fits the 16-bit S1 addresses.
TEST(S19Output, Vectors) {
    struct Case {
        const char* name;
        std::function<void(Image&)> build;
        Lines expected;
    } cases[] = {
        {"empty assembler", [](Image&) {}, {"S00600004844521B", "S9030000FC"}},
        {"three bytes at 0x100", [](Image& i) { i.Add(0x100, {1, 2, 3}); },
         {"S00600004844521B", "S1060100010203F2", "S9030000FC"}},
        {"17 bytes", [](Image& i) { i.Add(0x0, Count(17)); },
         {"S00600004844521B", "S1130000000102030405060708090A0B0C0D0E0F74", "S104001010DB", "S9030000FC"}},
        {"block ending on 0xFFFF", [](Image& i) { i.Add(0xFFFE, {5, 6}); },
         {"S00600004844521B", "S105FFFE0506F2", "S9030000FC"}},
        {"other kinds skipped", [](Image& i) { i.Add(0x100, {1}, akIntern); }, {"S00600004844521B", "S9030000FC"}},
    };
    for (auto& c : cases) {
        Image img;
        c.build(img);
        EXPECT_EQ(img.S19(), c.expected) << c.name;
    }
}

// The range check covers blocks of every kind, even those that are not written, such as akIntern.
// A start above 0xFFFF is reported before an end above 0x10000: at 0x10000 both would apply, and
// the start message is thrown, even for an empty block. The passing case gives 19 lines: the
// header and end record, one record for the 0x10 block, and 16 records for 256 bytes.
TEST(S19Output, AddressesBeyond16BitsFailForEveryKind) {
    struct Case {
        uint32_t org;
        size_t size;
        TEnumAsmKlasse kind;
        const char* message; // nullptr: succeeds
    } cases[] = {
        {0xFF00, 256, akAusgabe, nullptr}, // ends exactly on 0xFFFF
        {0xFF00, 257, akAusgabe, "MakeS19: BlockLauf->dwOrg + BlockLauf->dwSize > 0x10000"},
        {0xFF00, 257, akIntern, "MakeS19: BlockLauf->dwOrg + BlockLauf->dwSize > 0x10000"},
        {0x10000, 0, akIntern, "MakeS19: BlockLauf->dwOrg > 0xFFFF"},
        {0x10000, 1, akAusgabe, "MakeS19: BlockLauf->dwOrg > 0xFFFF"},
    };
    for (const auto& c : cases) {
        Image img;
        img.Add(0x10, {0x42});
        // This block follows the 0x10 block in the list, so that block's record is already written
        // when the check fails.
        img.Add(c.org, std::vector<uint8_t>(c.size, 0x11), c.kind);
        img.as.Linken();
        Lines l;
        if (!c.message) {
            img.as.MakeS19(l);
            EXPECT_EQ(l.size(), 2u + 1 + 16);
            continue;
        }
        try {
            img.as.MakeS19(l);
            ADD_FAILURE() << c.message;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(l, (Lines{"S00600004844521B", "S104001042A9"})); // lines before the error stay
    }
}

// MakeS29 throws without touching the list, so "kept" remains its only entry.
TEST(S29Output, NotSupported) {
    Image img;
    Lines l{"kept"};
    try {
        img.as.MakeS29(l);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "TAssembler::MakeS29()\nnicht unterst\xFCtzt\nFile: Assembler\nLine: 281\n");
    }
    EXPECT_EQ(l, Lines{"kept"});
}
