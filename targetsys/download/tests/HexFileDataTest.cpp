// The target system's hex image: record checks, the section reader and writer (cross-checked
// with objcopy and srec_cat), patch map operations, the fast-download comparison and checksums.
#include "targetsys/download/HexFileData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "targetsys/framework/Exceptions.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/Oracles.h"

using holmar::EZielsystem;
using holmar::THexFileData;

namespace {

// The detail text of the EZielsystem that f raises; fails the test when nothing is raised.
std::string DetailOf(const std::function<void()>& f) {
    // Besides returning the detail, this checks the fixed title, text and file that every
    // THexFileData error carries, so each caller only has to match the detail.
    try {
        f();
    } catch (const EZielsystem& e) {
        EXPECT_EQ(e.sTitel, "EIB-Zielsystem");
        EXPECT_EQ(e.sText, "Fehler im Treiber: THexFileData");
        EXPECT_EQ(e.sFile, "HexFileData");
        return e.sDetail;
    }
    // Reached only when f returned normally. The empty detail it returns also makes the caller's
    // find() miss, so that assertion fails as well.
    ADD_FAILURE() << "nothing raised";
    return {};
}

bool ReadText(THexFileData& h, const std::string& text, const std::string& section = "") {
    // The text is wrapped in a memory stream so Read takes it as a file; an empty section name
    // reads from the start.
    platform::TMemoryStream s(text);
    return h.Read(&s, section, "", nullptr);
}

std::string WriteText(THexFileData& h, const std::string& section = "", const std::string& extra = "") {
    platform::TMemoryStream s;
    // The write itself is asserted here, so callers only compare the text it produced.
    EXPECT_TRUE(h.Write(&s, section, extra, "", nullptr));
    return s.ToString();
}

} // namespace

TEST(HexFileData, ConstructionAndRangeChecks) {
    THexFileData h(true, 0x4000, 0x467F, 0, 0xAA, 0);
    // The inclusive window 0x4000..0x467F holds 0x467F − 0x4000 + 1 = 0x680 bytes, each starting
    // at the fill value 0xAA with no patch mark.
    EXPECT_EQ(h.Size(), 0x680u);
    EXPECT_EQ(h.GetData(0x4000), 0xAA);
    EXPECT_EQ(h.PatchAnzahl(), 0u);
    EXPECT_TRUE(h.IsValidAddr(0x467F));
    EXPECT_FALSE(h.IsValidAddr(0x4680));
    // Each access outside the window raises, and the detail names the bound that was crossed.
    EXPECT_NE(DetailOf([&] { h.GetData(0x3FFF); }).find("* dwAddr < dwAddrStart *"), std::string::npos);
    EXPECT_NE(DetailOf([&] { h.SetPatch(0x4680); }).find("* dwAddr > dwAddrEnd *"), std::string::npos);
    EXPECT_NE(DetailOf([] { THexFileData(true, 0x10, 0x0F, 0, 0, 0); }).find("dwOrgEnd=0x00000F < dwOrgStart=0x000010"),
              std::string::npos);
    // A moved window that would wrap past the top of the address range is refused.
    DetailOf([] { THexFileData(true, 0, 0xFF, 0xFFFFFF80u, 0, 0); });

    // The offset moves the valid window from 0x4000..0x467F to 0x4100..0x477F, so 0x40FF now lies
    // below it.
    h.SetOffset(0x100);
    EXPECT_TRUE(h.IsValidAddr(0x477F));
    EXPECT_FALSE(h.IsValidAddr(0x40FF));
    // A 16-bit value is stored high byte first: 0x12 at 0x4100 and 0x34 at 0x4101, and both bytes
    // are marked.
    h.Insert(0x4100, uint16_t(0x1234));
    EXPECT_EQ(h.GetData(0x4100), 0x12);
    EXPECT_EQ(h.GetData(0x4101), 0x34);
    EXPECT_EQ(h.GetPatch(0x4101), 0xFF);
}

TEST(HexFileData, ReadsIntelHexRecords) {
    THexFileData h(true, 0x4000, 0x467F, 0, 0, 0);
    // In ":02400000AABB59" the count 02, address 0x4000, type 00 and data AABB add up to 0x1A7;
    // the checksum 0x59 brings the low byte of the total to zero.
    ASSERT_TRUE(ReadText(h, ":02400000AABB59\r\n:00000001FF\r\n:0140020011AC\r\n"));
    EXPECT_EQ(h.GetPatch(0x4000), 1);
    EXPECT_EQ(h.GetPatch(0x4001), 1);
    EXPECT_EQ(h.GetData(0x4000), 0xAA);
    EXPECT_EQ(h.GetData(0x4001), 0xBB);
    EXPECT_EQ(h.PatchAnzahl(), 2u) << "the end record ends the read";
    EXPECT_EQ(h.GetData(0x4002), 0xFF) << "a read fills absent bytes with 0xFF";

    // Types 03 and 05 are ignored even with a bad checksum; S0 and SX are skipped, S9 ends.
    THexFileData s(false, 0, 0xFF, 0, 0, 0);
    // Records are taken until S9. The S1 record after it is never reached, as the patch count of 2
    // (AA and BB only) shows.
    ASSERT_TRUE(ReadText(s, "S00600004844521B\nSX anything\n:0400000300000000FF\n:04000005000000000F\n"
                            "S1050010AABB85\nS9030000FC\nS1050020CCDD31\n"));
    EXPECT_EQ(s.GetData(0x10), 0xAA);
    EXPECT_EQ(s.GetPatch(0x10), 1) << "S1 marks follow the patch-value flag";
    EXPECT_EQ(s.PatchAnzahl(), 2u);
}

TEST(HexFileData, RefusesBadRecords) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {":0240000AABB59", "IntelHex-Record too short ':0240000AABB59!\n"},
        {":02400000AABB", "IntelHex-Record too short '"},
        {":02400000AABB58", "checksumme-error ':02400000AABB58!\n"},
        {":00000001FE", "checksumme-error '"},
        {":00000006FA", "unknown code ':00000006FA!\n"},
        {":0G400000AABB59", "Convert-Error"},
        {":02467F00AABBD4", "Hex-Data bigger than Buffer-Size!\nBuffer[0x4000-0x467F]\n"},
        {":02300000AABB69", "Hex-Addr lower than Buffer-Start!\n"},
        {"S10500200011C8", "Motorola-S1-Record ChkSum-Error 'S10500200011C8'!"},
        {"S1050020001", "Motorola-S1-Record too short 'S1050020001'!"},
        {"S1050020001100C9", "Motorola-S1-Record too short 'S1050020001100C9'!"},
        {"S1050010AABB85", "S1-Addr lower than Buffer-Start!\nBuffer[0x4000-0x467F]\nS1050010AABB85"},
        {"S2060000001122C6", "unknown Motorola-S29 not supported 'S2060000001122C6'!"},
        {"S30700000000112297", "unknown Motorola-S not supported 'S30700000000112297'!"},
    };
    // Each bad line is read into a fresh 0x4000..0x467F image named "Img", and that name and the
    // empty info open every detail text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        THexFileData h(true, 0x4000, 0x467F, 0, 0, 0);
        h.Name = "Img";
        const std::string d = DetailOf([&] { ReadText(h, std::string(c.line) + "\r\n"); });
        EXPECT_EQ(d.rfind("Name=\"Img\"\nInfo=\"\"\n", 0), 0u) << d;
        EXPECT_NE(d.find(c.message), std::string::npos) << d;
    }
    // A record that ends exactly at the window's end is taken.
    THexFileData h(true, 0x4000, 0x467F, 0, 0, 0);
    // Two bytes from 0x467E end at 0x467F, the last valid address. Starting at 0x467F, the second
    // byte would reach 0x4680, which the case above refuses.
    EXPECT_TRUE(ReadText(h, ":02467E00AABBD5\r\n"));
    EXPECT_EQ(h.GetData(0x467F), 0xBB);
}

TEST(HexFileData, ExtendedAddressesAndTopOfRangeDoNotWrap) {
    THexFileData h(true, 0x10000, 0x20FFFF, 0, 0, 0);
    // Type 04 with 0x0020 sets the base to 0x200000, so offset 0x0010 lands at 0x200010. Type 02
    // with 0x1000 then sets the base to 0x10000.
    ASSERT_TRUE(ReadText(h, ":020000040020DA\r\n:0100100042AD\r\n:020000021000EC\r\n:0100000043BC\r\n"));
    EXPECT_EQ(h.GetData(0x200010), 0x42);
    EXPECT_EQ(h.GetData(0x10000), 0x43) << "type 02 sets the base to its value times 16";
    EXPECT_EQ(h.PatchAnzahl(), 2u);
    // A window at the top of the address range takes its records; base 0xFFFF0000 + 0xFFFF
    // + 2 bytes passes 32 bits: refused, not wrapped to address 0.
    THexFileData top(true, 0xFFFFFF00u, 0xFFFFFFFFu, 0, 0, 0);
    // Offsets 0xFF00 and 0xFFFF on base 0xFFFF0000 reach 0xFFFFFF00 and the very top address
    // 0xFFFFFFFF.
    ASSERT_TRUE(ReadText(top, ":02000004FFFFFC\r\n:01FF000055AB\r\n:01FFFF00669B\r\n"));
    EXPECT_EQ(top.GetData(0xFFFFFF00u), 0x55);
    EXPECT_EQ(top.GetData(0xFFFFFFFFu), 0x66);
    EXPECT_NE(DetailOf([&] { ReadText(top, ":02000004FFFFFC\r\n:02FFFF00AABB9B\r\n"); })
                  .find("Hex-Data bigger than Buffer-Size!"),
              std::string::npos);
}

TEST(HexFileData, SectionsAreFoundByTheirMarker) {
    // Markers split the text into an unnamed part before <A>, section A closed by </A>, and
    // section B, which has no closing tag.
    const std::string text = ":0100000011EE\r\n<A>\r\n:0100010022DC\r\n</A>\r\n<B>\r\n:0100020033CA\r\n<C>\r\n";
    THexFileData h(true, 0, 0xFF, 0, 0, 0);
    ASSERT_TRUE(ReadText(h, text, "B"));
    EXPECT_EQ(h.PatchAnzahl(), 1u);
    EXPECT_EQ(h.GetData(2), 0x33);
    // Each Read replaces the earlier content: after B is read, reading from the start again leaves
    // only byte 0 marked.
    ASSERT_TRUE(ReadText(h, text, ""));
    EXPECT_EQ(h.PatchAnzahl(), 1u) << "an empty name reads from the start up to the first marker";
    EXPECT_EQ(h.GetData(0), 0x11);
    EXPECT_NE(DetailOf([&] { ReadText(h, text, "D"); }).find("THexFileData::Read: <D> not found!"), std::string::npos);

    // The list form and ReadAdd, which merges a section into what is there.
    EXPECT_FALSE(h.Read(std::vector<std::string>{}, "", "", nullptr));
    // This list read replaces byte 0 with byte 5 alone. ReadAdd then adds section A's byte 1 on
    // top, which gives two marked bytes.
    ASSERT_TRUE(h.Read(std::vector<std::string>{":010005007783"}, "", "", nullptr));
    platform::TMemoryStream s(text);
    ASSERT_TRUE(h.ReadAdd(&s, "A", "", nullptr));
    EXPECT_EQ(h.PatchAnzahl(), 2u);
    EXPECT_EQ(h.GetData(5), 0x77);
    EXPECT_EQ(h.GetData(1), 0x22);
}

TEST(HexFileData, WritesRecordsOfAtMostSixteenBytes) {
    // A window at 0x200000 needs a type-04 record with 0x0020 before the data. The 33 bytes then
    // split into 16 + 16 + 1, and the end record closes the output.
    THexFileData h(true, 0x200000, 0x2000FF, 0, 0xFF, 0);
    for (uint32_t a = 0x200000; a <= 0x200020; ++a) h.Insert(a, uint8_t(a));
    const std::string out = WriteText(h);
    EXPECT_EQ(out,
              ":020000040020DA\r\n"
              ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
              ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
              ":0100200020BF\r\n"
              ":00000001FF\r\n");

    // Runs split by an absent byte; a 17-byte run gives 16 + 1; section and extra line.
    THexFileData r(true, 0, 0xFF, 0, 0xFF, 0);
    r.Insert(0, uint8_t(1));
    r.Insert(2, uint8_t(2));
    for (uint32_t a = 0x10; a < 0x21; ++a) r.Insert(a, uint8_t(0xEE));
    // The section name opens and closes the output as <S/0> and </S/0>, and the extra line follows
    // the opening marker before any record.
    const std::string sec = WriteText(r, "S/0", "#x");
    EXPECT_EQ(sec.rfind("<S/0>\r\n#x\r\n:0100000001FE\r\n:0100020002FB\r\n:10001000", 0), 0u) << sec;
    EXPECT_NE(sec.find(":01002000EEF1\r\n:00000001FF\r\n</S/0>\r\n"), std::string::npos) << sec;

    // Read back gives the same image.
    THexFileData back(true, 0, 0xFF, 0, 0xFF, 0);
    // Reading section S/0 back skips the line "#x" and restores all 19 marked bytes: 0, 2 and
    // 0x10..0x20.
    ASSERT_TRUE(ReadText(back, sec, "S/0"));
    EXPECT_EQ(back.PatchAnzahl(), r.PatchAnzahl());
    EXPECT_EQ(back.GetData(0x20), 0xEE);

    // A non-zero checksum byte: every record's byte sum equals it, and the reader demands it.
    THexFileData c(true, 0, 0xF, 0, 0, 0x55);
    // With checksum byte 0x55, a record's bytes sum to 0x55 modulo 256. Here 01 + 00 + 03 + 00 +
    // 42 + chk gives chk = 0x55 − 0x46 = 0x0F, and the end record's 01 + 0x54 also gives 0x55.
    c.Insert(3, uint8_t(0x42));
    const std::string cs = WriteText(c);
    EXPECT_EQ(cs, ":0100030042" + testsupport::HexOf(std::string(1, char(uint8_t(0x55 - 1 - 3 - 0x42)))) +
                      "\r\n:0000000154\r\n");
    THexFileData c2(true, 0, 0xF, 0, 0, 0x55);
    EXPECT_TRUE(ReadText(c2, cs));
    EXPECT_EQ(c2.GetData(3), 0x42);
}

TEST(HexFileData, WrittenRecordsMatchObjcopyAndSrecCat) {
    if (!testsupport::HaveTool("objcopy")) GTEST_SKIP() << "objcopy missing";
    // A run across a 64 KB boundary: its record carries bytes past the boundary, which the
    // outside readers, like ours, place contiguously.
    THexFileData h(true, 0xFFF0, 0x1001F, 0, 0xFF, 0);
    // The 25 bytes 0xFFF8..0x10010, each the low byte of a*7, cross 0x10000. objcopy's binary
    // starts at the lowest address, so the file must equal these bytes in order.
    std::string expect;
    for (uint32_t a = 0xFFF8; a <= 0x10010; ++a) {
        h.Insert(a, uint8_t(a * 7));
        expect += char(uint8_t(a * 7));
    }
    const std::string hex = testsupport::TempPath("w.hex"), bin = testsupport::TempPath("w.bin");
    testsupport::WriteFile(hex, WriteText(h));
    ASSERT_EQ(testsupport::RunCommand("objcopy -I ihex -O binary " + testsupport::ShellQuote(hex) + " " +
                                      testsupport::ShellQuote(bin)),
              0);
    EXPECT_EQ(testsupport::ReadFile(bin), expect);
    if (testsupport::HaveTool("srec_cat")) {
        const std::string bin2 = testsupport::TempPath("w2.bin");
        // The offset −0xFFF8 moves the first byte to address 0, so srec_cat's binary lines up with
        // the same expected bytes.
        ASSERT_EQ(testsupport::RunCommand("srec_cat " + testsupport::ShellQuote(hex) + " -intel -offset -0xFFF8 -o " +
                                          testsupport::ShellQuote(bin2) + " -binary"),
                  0);
        EXPECT_EQ(testsupport::ReadFile(bin2), expect);
    }

    // And the reader takes what srec_cat writes (with a 17-byte run) as srec_cat means it.
    if (testsupport::HaveTool("srec_cat")) {
        const std::string in = testsupport::TempPath("in.bin"), ih = testsupport::TempPath("in.hex");
        std::string data;
        for (int i = 0; i < 17; ++i) data += char(0x30 + i);
        testsupport::WriteFile(in, data);
        // The 17 bytes from 0x1FFF8 cross 0x20000. However srec_cat splits its records, all 17
        // must come back marked at consecutive addresses.
        ASSERT_EQ(testsupport::RunCommand("srec_cat " + testsupport::ShellQuote(in) +
                                          " -binary -offset 0x1FFF8 -o " + testsupport::ShellQuote(ih) + " -intel"),
                  0);
        THexFileData r(true, 0x1FFF0, 0x2001F, 0, 0xFF, 0);
        ASSERT_TRUE(ReadText(r, testsupport::ReadFile(ih)));
        EXPECT_EQ(r.PatchAnzahl(), 17u);
        for (int i = 0; i < 17; ++i) EXPECT_EQ(r.GetData(0x1FFF8 + i), 0x30 + i);
    }
}

TEST(HexFileData, PatchMapOperationsAndChecksums) {
    THexFileData h(true, 0x100, 0x10F, 0, 0xFF, 0);
    h.Insert(0x100, uint8_t(1));
    h.Insert(0x101, uint8_t(2));
    h.Insert(0x102, uint8_t(3));
    // Both sums subtract the bytes from the start value: 0xFFFF − (1 + 2 + 3) = 0xFFF9 and 0xFF −
    // 6 = 0xF9.
    EXPECT_EQ(h.Checksumme16Bit(0x100, 3, 0xFFFF), 0xFFF9);
    EXPECT_EQ(h.Checksumme8Bit(0x100, 3, 0xFF), 0xF9);
    // Without a range the whole 16-byte window counts, so the three data bytes plus 13 fill bytes
    // of 0xFF are subtracted from 0.
    EXPECT_EQ(h.Checksumme8Bit(0), uint8_t(0 - 6 - 13 * 0xFF));
    h.SetPatchAllData();
    EXPECT_EQ(h.PatchAnzahl(), 16u);
    // This clears the marks on bytes equal to 0xFF and leaves the three written ones. The ranged
    // form below clears only 0x108..0x10F, which leaves the first eight.
    h.ClrPatchForData(0xFF);
    EXPECT_EQ(h.PatchAnzahl(), 3u);
    h.SetPatchAllData();
    h.ClrPatchForData(0xFF, 0x108, 0x10F);
    EXPECT_EQ(h.PatchAnzahl(), 8u);
    EXPECT_EQ(h.PatchAnzahl(0x100, 4), 4u);
    // A reversed range and a start below the window are both refused.
    EXPECT_NE(DetailOf([&] { h.ClrPatchForData(0, 0x105, 0x104); }).find("dwAddrVon > dwAddrBis"), std::string::npos);
    EXPECT_NE(DetailOf([&] { h.ClrPatchForData(0, 0xFF, 0x104); }).find("dwAddrVon < dwAddrStart"), std::string::npos);
    h.ClrPatchAllData();
    EXPECT_EQ(h.PatchAnzahl(), 0u);

    h.Insert(0x105, uint8_t(0x10));
    // Dup copies data and marks and puts "Dup: " before the name, which here is the whole name
    // because h's name is empty.
    auto d = h.Dup();
    EXPECT_EQ(d->PatchAnzahl(), 1u);
    EXPECT_EQ(d->GetData(0x105), 0x10);
    EXPECT_EQ(d->Name, "Dup: ");
    THexFileData other(true, 0x100, 0x10F, 0, 0xFF, 0);
    other.Insert(0x105, uint8_t(0x20));
    other.Insert(0x106, uint8_t(0x21));
    // Merging puts other's byte 0x20 over d's 0x10 at 0x105. An image of a different size is
    // refused.
    EXPECT_EQ(d->Insert(&other), 1);
    EXPECT_EQ(d->GetData(0x105), 0x20);
    THexFileData small(true, 0x100, 0x101, 0, 0xFF, 0);
    EXPECT_NE(DetailOf([&] { d->Insert(&small); }).find("this->cbBufferSize != Insert->cbBufferSize"),
              std::string::npos);
    EXPECT_NE(DetailOf([&] { d->DupCopyPatchData(2, small.Patch(), small.Data()); }).find("cbBufferSize > _cbBufferSize"),
              std::string::npos);
    // After ClrPatchAllData the bytes 1, 2 and 3 stay in 0x100..0x102 without marks and differ
    // from 0xFF, so the check reports the first of them, at 0x0100, after the given prefix.
    EXPECT_EQ(h.CheckPatchUndDaten("X").find("X: unpatched area with data != 0xFF!\nAdresse: 0x0100"), 0u);
}

TEST(HexFileData, FastComparisonKeepsOnlyChangedBytes) {
    THexFileData old(true, 0, 0xF, 0, 0xFF, 0);
    THexFileData neu(true, 0, 0xF, 0, 0xFF, 0);
    auto fresh = neu.Dup();
    EXPECT_TRUE(fresh->PatchAbgleich(&old)) << "an empty old image changes nothing";

    old.Insert(0, uint8_t(0x11));  // unchanged
    old.Insert(1, uint8_t(0x22));  // changed
    old.Insert(2, uint8_t(0x33));  // no longer used: written again
    neu.Insert(0, uint8_t(0x11));
    neu.Insert(1, uint8_t(0x23));
    neu.Insert(5, uint8_t(0xFF));  // a new 0xFF where the old image held nothing
    neu.Insert(6, uint8_t(0x44));
    auto copy = neu.Dup();
    // Byte 0 equals the old image and drops out. Byte 1 changed, byte 2 left the image and is
    // reset to 0xFF, and bytes 5 and 6 are new, so four bytes stay to be sent.
    ASSERT_TRUE(copy->PatchAbgleich(&old));
    EXPECT_FALSE(copy->GetPatch(0));
    EXPECT_TRUE(copy->GetPatch(1));
    EXPECT_TRUE(copy->GetPatch(2));
    EXPECT_EQ(copy->GetData(2), 0xFF);
    EXPECT_TRUE(copy->GetPatch(5)) << "the device was never given this byte; it must be sent";
    EXPECT_TRUE(copy->GetPatch(6));
    EXPECT_EQ(copy->PatchAnzahl(), 4u);
}
