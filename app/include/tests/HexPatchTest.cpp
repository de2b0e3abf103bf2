// The patch-map operations of the libraries: marks, merging, counting, comparing and writing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"

using anvira::E_ErrorStr;
using anvira::THexFileData;
using platform::TMemoryStream;
using testing::StartsWith;

namespace {

// Two images of 16 bytes at 0x100 with their boxes recorded.
struct TwoImages : testing::Test {
    // boxes.calls lists the boxes shown, with caption, text and style. Declared first, it is built
    // before both images and outlives them.
    platform::RecordingMessageBox boxes;
    // Both windows are 0x100..0x10F, 16 bytes with offset 0, so a.Insert(b) passes its size check.
    THexFileData a{0x100, 0x10F, 0, 0};
    THexFileData b{0x100, 0x10F, 0, 0};
};

// SetData leaves the mark alone and ClrPatch leaves the data, so 0x42 survives the cleared mark.
TEST_F(TwoImages, MarksAndDataAreSeparate) {
    a.SetData(0x105, 0x42);
    EXPECT_EQ(a.GetData(0x105), 0x42);
    EXPECT_FALSE(a.GetPatch(0x105));
    a.SetPatch(0x105);
    EXPECT_TRUE(a.GetPatch(0x105));
    a.ClrPatch(0x105);
    EXPECT_FALSE(a.GetPatch(0x105));
    EXPECT_EQ(a.GetData(0x105), 0x42);
    EXPECT_TRUE(boxes.calls.empty());
}

// Each call reaches past 0x100..0x10F and must give exactly one box captioned by GetPointer, so
// all of them share that window check. PatchAnzahl(0x10F, 2) and the word at 0x10F fail on 0x110,
// one past the end.
TEST_F(TwoImages, EveryAddressedOperationChecksTheWindow) {
    const std::vector<std::function<void()>> ops = {
        [&] { a.GetPatch(0x110); },        [&] { a.SetPatch(0xFF); },
        [&] { a.ClrPatch(0x110); },        [&] { a.SetData(0x110, 1); },
        [&] { a.PatchAnzahl(0x10F, 2); },  [&] { a.Insert(0x10F, uint16_t{0x1234}); },
        [&] { a.Insert(0x110, uint8_t{1}); },
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared per call so that the one box counted belongs to this call.
        boxes.calls.clear();
        EXPECT_THROW(ops[i](), E_ErrorStr);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, "THexFileData::GetPointer()-Error");
    }
}

// 0xABCD is stored high byte first, 0xAB at 0x102 and 0xCD at 0x103, and both are marked.
TEST_F(TwoImages, InsertWordIsHighByteFirstAndMarksBoth) {
    a.Insert(0x102, uint16_t{0xABCD});
    EXPECT_EQ(a.GetData(0x102), 0xAB);
    EXPECT_EQ(a.GetData(0x103), 0xCD);
    EXPECT_TRUE(a.GetPatch(0x102));
    EXPECT_TRUE(a.GetPatch(0x103));
    EXPECT_EQ(a.PatchAnzahl(), 2u);
    const uint8_t buf[] = {1, 2, 3};
    a.Insert(0x108, buf, 3);
    // Counts marks over 0x108..0x10B: the three buffer bytes are marked and 0x10B is not, so 3.
    EXPECT_EQ(a.PatchAnzahl(0x108, 4), 3u);
    EXPECT_EQ(a.GetData(0x10A), 3);
}

// With no mark, MinAddr gives 0x100 + 16 = 0x110 and MaxAddr gives 0, so a minimum above the
// maximum means nothing is marked.
TEST_F(TwoImages, MinAndMaxAddr) {
    EXPECT_EQ(a.MinAddr(), 0x110u);  // dwAddrStart + cbBufferSize
    EXPECT_EQ(a.MaxAddr(), 0u);
    a.SetPatch(0x103);
    a.SetPatch(0x10E);
    EXPECT_EQ(a.MinAddr(), 0x103u);
    EXPECT_EQ(a.MaxAddr(), 0x10Eu);
}

// Insert(image) copies each byte the other marks and counts those also marked here with other
// data. Only 0x102 counts (3 against 4), and the other's 4 wins. The 9 at 0x104 is unmarked in b
// and is not copied.
TEST_F(TwoImages, InsertImageCountsConflictsOnlyWhereBothMark) {
    a.Insert(0x100, uint8_t{1});  // only here: stays
    a.Insert(0x101, uint8_t{2});  // both, same byte
    a.Insert(0x102, uint8_t{3});  // both, different: conflict
    b.Insert(0x101, uint8_t{2});
    b.Insert(0x102, uint8_t{4});
    b.Insert(0x103, uint8_t{5});  // only there: copied
    b.SetData(0x104, 9);          // unmarked: not copied
    EXPECT_EQ(a.Insert(b), 1u);
    EXPECT_EQ(a.GetData(0x100), 1);
    EXPECT_EQ(a.GetData(0x102), 4);
    EXPECT_EQ(a.GetData(0x103), 5);
    EXPECT_EQ(a.GetData(0x104), 0xFF);
    EXPECT_EQ(a.PatchAnzahl(), 4u);
}

// Bytes match by offset from each window start: moved's 0x801 is offset 1, so it lands at a's
// 0x101.
TEST_F(TwoImages, InsertImageMergesByPositionNotAddress) {
    THexFileData moved(0x800, 0x80F, 0, 0);
    moved.Insert(0x801, uint8_t{0x77});
    EXPECT_EQ(a.Insert(moved), 0u);
    EXPECT_EQ(a.GetData(0x101), 0x77);
}

// 32 bytes against 16 give one box captioned Insert()-Error that names the size test, then
// E_ErrorStr.
TEST_F(TwoImages, InsertImageOfOtherSizeIsReported) {
    THexFileData big(0x100, 0x11F, 0, 0);
    EXPECT_THROW(a.Insert(big), E_ErrorStr);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "THexFileData::Insert()-Error");
    EXPECT_THAT(boxes.calls[0].text, StartsWith("this->cbBufferSize != Insert->cbBufferSize\n"));
}

// Only 0x103..0x106 is looked at, and only b's marked 0x104 is taken; the unmarked 0x55 at 0x105
// is not.
TEST_F(TwoImages, InsertRangeTakesOnlyMarkedBytes) {
    b.Insert(0x104, uint8_t{0x44});
    b.SetData(0x105, 0x55);
    a.Insert(b, 0x103, 4);
    EXPECT_EQ(a.PatchAnzahl(), 1u);
    EXPECT_EQ(a.GetData(0x104), 0x44);
    EXPECT_EQ(a.GetData(0x105), 0xFF);
}

// Add matches by address: part's 0x106 lands at a's 0x106 and is marked there. A source at 0x200
// lies outside a and raises.
TEST_F(TwoImages, AddTakesMarkedBytesByAddress) {
    THexFileData part(0x104, 0x107, 0, 0);
    part.Insert(0x106, uint8_t{0x66});
    a.Add(part);
    EXPECT_EQ(a.GetData(0x106), 0x66);
    EXPECT_TRUE(a.GetPatch(0x106));
    EXPECT_EQ(a.PatchAnzahl(), 1u);
    THexFileData outside(0x200, 0x203, 0, 0);
    outside.Insert(0x200, uint8_t{1});
    EXPECT_THROW(a.Add(outside), E_ErrorStr);
}

// The record puts FF 01 FF 02 at 0x100..0x103, all marked. Clearing for 0xFF unmarks the two bytes
// holding 0xFF, leaving 2 marks.
TEST_F(TwoImages, ClrPatchForDataClearsMarkedFFBytes) {
    TMemoryStream s(":04010000FF01FF02FA\n");
    ASSERT_TRUE(a.Read(s, ""));
    EXPECT_EQ(a.PatchAnzahl(), 4u);
    a.ClrPatchForData(0xFF);
    EXPECT_FALSE(a.GetPatch(0x100));
    EXPECT_TRUE(a.GetPatch(0x101));
    EXPECT_FALSE(a.GetPatch(0x102));
    EXPECT_EQ(a.PatchAnzahl(), 2u);
}

TEST_F(TwoImages, ClrPatchForDataInRange) {
    // All 16 bytes are marked with data 0. The range 0x104..0x107 is inclusive, so 4 marks are
    // cleared and 12 are left. A one-address range at the last address is accepted.
    for (uint32_t addr = 0x100; addr <= 0x10F; ++addr)
        a.Insert(addr, uint8_t{0});
    a.ClrPatchForData(0, 0x104, 0x107);
    EXPECT_EQ(a.PatchAnzahl(), 12u);
    EXPECT_TRUE(a.GetPatch(0x103));
    EXPECT_FALSE(a.GetPatch(0x107));
    EXPECT_TRUE(a.GetPatch(0x108));
    a.ClrPatchForData(0, 0x10F, 0x10F);
    EXPECT_FALSE(a.GetPatch(0x10F));

    struct Case {
        uint32_t von, bis;
        const char* text;
    };
    // {0x110, 0x111} breaks both the von and the bis bound, and the text names von, so the von
    // check comes first. Each reason is followed by the image name line.
    const Case bad[] = {
        {0x105, 0x104, "dwAddrVon > dwAddrBis"},
        {0xFF, 0x104, "dwAddrVon < dwAddrStart"},
        {0x110, 0x111, "dwAddrVon > dwAddrEnd"},
        {0x104, 0x110, "dwAddrBis > dwAddrEnd"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        boxes.calls.clear();
        EXPECT_THROW(a.ClrPatchForData(0, c.von, c.bis), E_ErrorStr);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, "THexFileData::ClrPatchForData()-Error");
        EXPECT_THAT(boxes.calls[0].text, StartsWith(std::string(c.text) + "\nTHexFileData::Name:"));
    }
}

// Over the bytes either image marks, a mark is kept only where the data differ. 0x100 (1 vs 0xFF)
// stays, 0x101 (2 vs 2) goes, 0x102 (0xFF vs 3) gains one and 0x103 (0xFF vs 0xFF) gets none. The
// data stay as they are.
TEST_F(TwoImages, PatchAbgleichKeepsMarkedBytesThatDiffer) {
    // a is the new image, b the older one.
    a.Insert(0x100, uint8_t{1});  // only new, differs from b's 0xFF: stays
    a.Insert(0x101, uint8_t{2});  // both, equal: cleared
    b.Insert(0x101, uint8_t{2});
    b.Insert(0x102, uint8_t{3});  // only older, new data 0xFF: becomes marked
    b.Insert(0x103, uint8_t{0xFF});  // only older, equal data: marked then cleared
    EXPECT_TRUE(a.PatchAbgleich(&b));
    EXPECT_TRUE(a.GetPatch(0x100));
    EXPECT_FALSE(a.GetPatch(0x101));
    EXPECT_TRUE(a.GetPatch(0x102));
    EXPECT_FALSE(a.GetPatch(0x103));
    EXPECT_EQ(a.PatchAnzahl(), 2u);
    EXPECT_EQ(a.GetData(0x102), 0xFF);  // data are not copied
}

// With a null, mark-free or non-overlapping other image, PatchAbgleich returns true and shows no
// box. Every mark is kept, even 0x101, whose 0xFF equals b's data.
TEST_F(TwoImages, PatchAbgleichWithoutCommonMarksOrRangeChangesNothing) {
    a.Insert(0x100, uint8_t{1});
    a.Insert(0x101, uint8_t{0xFF});
    EXPECT_TRUE(a.PatchAbgleich(&b));  // b marks nothing
    EXPECT_TRUE(a.PatchAbgleich(nullptr));
    THexFileData far(0x800, 0x80F, 0, 0);
    far.Insert(0x800, uint8_t{5});
    EXPECT_TRUE(a.PatchAbgleich(&far));
    EXPECT_EQ(a.PatchAnzahl(), 2u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Bytes are compared by address, and only in the overlap 0x108..0x10F. 0x100 keeps its mark, 0x109
// gains one (0xFF vs 9) and 0x10A loses its mark (0xFF vs 0xFF).
TEST_F(TwoImages, PatchAbgleichOnlyInTheCommonRange) {
    THexFileData shifted(0x108, 0x117, 0, 0);
    shifted.Insert(0x109, uint8_t{9});
    a.Insert(0x100, uint8_t{0xFF});  // outside the common range: kept although data equal 0xFF
    a.Insert(0x10A, uint8_t{0xFF});  // inside, equal to shifted's 0xFF: cleared
    EXPECT_TRUE(a.PatchAbgleich(&shifted));
    EXPECT_TRUE(a.GetPatch(0x100));
    EXPECT_TRUE(a.GetPatch(0x109));
    EXPECT_FALSE(a.GetPatch(0x10A));
}

// SetOffset shifts both window ends by 0x1000 and keeps the arrays. The byte from 0x100 is now
// read at 0x1100, and 0x100 raises.
TEST(HexFileDataOffset, SetOffsetMovesTheWindowOnly) {
    platform::RecordingMessageBox boxes;
    THexFileData img(0x100, 0x10F, 0, 0);
    img.Insert(0x100, uint8_t{0x5A});
    img.SetOffset(0x1000);
    EXPECT_EQ(img.dwAddrStart, 0x1100u);
    EXPECT_EQ(img.dwAddrEnd, 0x110Fu);
    EXPECT_EQ(img.GetData(0x1100), 0x5A);
    EXPECT_TRUE(img.IsValidAddr(0x110F));
    EXPECT_FALSE(img.IsValidAddr(0x100));
    EXPECT_THROW(img.GetData(0x100), E_ErrorStr);
}

// The offset moves the window to 0x1000..0x10FF. The record address 0x1010 is taken as a moved
// address and lands at array index 0x10.
TEST(HexFileDataOffset, RecordsCarryTheMovedAddresses) {
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0xFF, 0x1000, 0);
    TMemoryStream s(":0110100011CE\n");
    ASSERT_TRUE(img.Read(s, ""));
    EXPECT_EQ(img.Data()[0x10], 0x11);
    EXPECT_EQ(img.GetData(0x1010), 0x11);
}

// WriteZeile appends CR LF to the caller's own string, then writes that string.
TEST(HexFileDataWrite, WriteZeileAppendsCrLf) {
    THexFileData img(0, 0, 0, 0);
    TMemoryStream s;
    std::string line = ":00000001FF";
    EXPECT_TRUE(img.WriteZeile(s, line));
    EXPECT_EQ(line, ":00000001FF\r\n");
    EXPECT_EQ(s.ToString(), ":00000001FF\r\n");
}

// A Write that reports 0 bytes makes WriteZeile return false, and the CR LF has already been
// appended to the string.
TEST(HexFileDataWrite, WriteZeileGivesFalseWhenTheStreamFails) {
    struct Full : TMemoryStream {
        int64_t Write(const void*, int64_t) override { return 0; }
    } full;
    THexFileData img(0, 0, 0, 0);
    std::string line = "x";
    EXPECT_FALSE(img.WriteZeile(full, line));
    EXPECT_EQ(line, "x\r\n");
}

} // namespace
