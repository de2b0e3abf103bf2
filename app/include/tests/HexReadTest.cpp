// Reading Intel-HEX and S1 records into the image: placement, tags, lines and the error reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"

using anvira::E_ErrorStr;
using anvira::THexFileData;
using platform::TMemoryStream;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The project window 0x200000..0x7FFEFF holds 0x5FFF00 = 6291200 bytes.
constexpr uint32_t kProjStart = 0x200000;
constexpr uint32_t kProjEnd = 0x7FFEFF;

// An image of a small window at 0x1000..0x10FF with its boxes recorded.
struct SmallWindow : testing::Test {
    // Declared before the image, so it is built first and destroyed last; boxes.calls lists the
    // boxes shown.
    platform::RecordingMessageBox boxes;
    THexFileData image{0x1000, 0x10FF, 0, 0};

    // Wraps the text in a memory stream. An empty tag reads from the first line.
    bool ReadText(const std::string& text, const std::string& tag = "") {
        TMemoryStream s(text);
        return image.Read(s, tag);
    }
};

// Size is end - start + 1. Data reads 0xFF at both ends, nothing is marked and dwStreamPos is 0.
TEST(HexFileDataConstruct, FreshImageIsEmpty) {
    THexFileData img(kProjStart, kProjEnd, 0, 0);
    EXPECT_EQ(img.Size(), 6291200u);
    EXPECT_EQ(img.cbBufferSize, 6291200u);
    EXPECT_EQ(img.dwAddrStart, kProjStart);
    EXPECT_EQ(img.dwAddrEnd, kProjEnd);
    EXPECT_EQ(img.dwStreamPos, 0u);
    EXPECT_TRUE(img.Name.empty());
    EXPECT_TRUE(img.Info.empty());
    EXPECT_EQ(img.GetData(kProjStart), 0xFF);
    EXPECT_EQ(img.GetData(kProjEnd), 0xFF);
    EXPECT_EQ(img.PatchAnzahl(), 0u);
}

// The offset is added to both ends, so 0..0xFF becomes 0x8000..0x80FF and the size is unchanged.
TEST(HexFileDataConstruct, OffsetMovesRecordWindow) {
    THexFileData img(0, 0xFF, 0x8000, 0);
    EXPECT_EQ(img.dwAddrStart, 0x8000u);
    EXPECT_EQ(img.dwAddrEnd, 0x80FFu);
    EXPECT_EQ(img.Size(), 0x100u);
}

// An end below the start throws std::invalid_argument, not E_ErrorStr.
TEST(HexFileDataConstruct, EndBelowStartIsRejected) {
    EXPECT_THROW(THexFileData(0x100, 0xFF, 0, 0), std::invalid_argument);
}

// The four bytes land at 0x1010..0x1013 and are marked. Patch() is indexed by offset from 0x1000,
// so 0x1010 is index 0x10. 0x100F and 0x1014 stay 0xFF and unmarked.
TEST_F(SmallWindow, DataRecordPlacesBytesAndMarks) {
    ASSERT_TRUE(ReadText(":0410100001020304D2\r\n:00000001FF\r\n"));
    EXPECT_EQ(image.GetData(0x1010), 0x01);
    EXPECT_EQ(image.GetData(0x1013), 0x04);
    EXPECT_EQ(image.GetData(0x100F), 0xFF);
    EXPECT_EQ(image.GetData(0x1014), 0xFF);
    EXPECT_EQ(image.Patch()[0x10], 1);
    EXPECT_EQ(image.Patch()[0x13], 1);
    EXPECT_EQ(image.Patch()[0x14], 0);
    EXPECT_EQ(image.PatchAnzahl(), 4u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Lower-case digits are read. The 0xFF at 0x1011 is marked too, so a mark comes from being in a
// record, not from the value.
TEST_F(SmallWindow, LowerCaseDigitsAreRead) {
    ASSERT_TRUE(ReadText(":02101000abff34\n"));
    EXPECT_EQ(image.GetData(0x1010), 0xAB);
    EXPECT_EQ(image.GetData(0x1011), 0xFF);
    EXPECT_EQ(image.Patch()[0x11], 1);
}

// The end record stops the read, and the data record behind it is not placed.
TEST_F(SmallWindow, EndRecordStopsTheRead) {
    ASSERT_TRUE(ReadText(":00000001FF\n:01101000558A\n"));
    EXPECT_EQ(image.PatchAnzahl(), 0u);
}

// The same address appears twice and the later record wins.
TEST_F(SmallWindow, LaterRecordOverwritesEarlier) {
    ASSERT_TRUE(ReadText(":0110100011CE\n:0110100022BD\n"));
    EXPECT_EQ(image.GetData(0x1010), 0x22);
}

// Both window ends are inclusive, and each failed access gives one box. Its text starts with the
// broken bound in stars, then the three addresses as 8 hex digits, then the quoted Name.
TEST_F(SmallWindow, WindowEdgesReadAndOutsideRaises) {
    EXPECT_EQ(image.GetData(0x1000), 0xFF);
    EXPECT_EQ(image.GetData(0x10FF), 0xFF);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_THROW(image.GetData(0x1100), E_ErrorStr);
    EXPECT_THROW(image.GetData(0x0FFF), E_ErrorStr);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].caption, "THexFileData::GetPointer()-Error");
    EXPECT_EQ(boxes.calls[0].style, 0x10010u);
    EXPECT_THAT(boxes.calls[0].text,
                StartsWith("* dwAddr > dwAddrEnd *\n\ndwAddr \t\t= 0x00001100\ndwAddrStart \t= 0x00001000\n"
                           "dwAddrEnd \t= 0x000010FF\n\nTHexFileData::Name: ''\n"));
    EXPECT_THAT(boxes.calls[1].text, StartsWith("* dwAddr < dwAddrStart *\n\ndwAddr \t\t= 0x00000FFF\n"));
}

// The thrown ErrorText equals the box text. It ends with Name, Info, a File line and a numeric
// Line.
TEST_F(SmallWindow, ExceptionCarriesTheBoxText) {
    image.Name = "Flash";
    image.Info = "Projekt";
    try {
        image.GetData(0x2000);
        FAIL() << "no exception";
    } catch (const E_ErrorStr& e) {
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(e.ErrorText, boxes.calls[0].text);
        EXPECT_TRUE(std::regex_search(e.ErrorText,
                                      std::regex("\nTHexFileData::Name: 'Flash'\nTHexFileData::Info: 'Projekt'\n\n"
                                                 "File: HexFileData\nLine: [0-9]+\n$")))
            << e.ErrorText;
    }
}

// ---- tags ----

TEST_F(SmallWindow, EmptyNameReadsFromFirstLine) {
    // With an empty tag, reading starts at offset 0, so dwStreamPos stays 0. The <Flash> line ends
    // the block, so 0x1011 is not read.
    ASSERT_TRUE(ReadText(":0110100011CE\n<Flash>\n:0110110022BC\n"));
    EXPECT_EQ(image.GetData(0x1010), 0x11);
    EXPECT_EQ(image.GetData(0x1011), 0xFF);  // the tag line ends the block
    EXPECT_EQ(image.dwStreamPos, 0u);
}

// The block starts on the line after <Flash>, so Config's 0x1010 is skipped. dwStreamPos is the
// offset of that next line.
TEST_F(SmallWindow, TagLineSelectsTheBlock) {
    const std::string doc = "<Config>\r\n:0110100011CE\r\n</Config>\r\n<Flash>\r\n:0110110022BC\r\n</Flash>\r\n";
    ASSERT_TRUE(ReadText(doc, "Flash"));
    EXPECT_EQ(image.GetData(0x1010), 0xFF);
    EXPECT_EQ(image.GetData(0x1011), 0x22);
    EXPECT_EQ(image.dwStreamPos, doc.find(":0110110022BC"));
}

// The first <Flash> is taken, and the second tag line ends its block.
TEST_F(SmallWindow, FirstOfTwoTagsIsRead) {
    ASSERT_TRUE(ReadText("<Flash>\n:0110100011CE\n<Flash>\n:0110110022BC\n", "Flash"));
    EXPECT_EQ(image.GetData(0x1010), 0x11);
    EXPECT_EQ(image.GetData(0x1011), 0xFF);
}

// The tag line must read exactly <Flash>. A trailing or leading blank, or another case, fails with
// one Read()-Error box naming the tag.
TEST_F(SmallWindow, TagMustMatchExactly) {
    for (const char* doc : {"<Flash> \n:0110100011CE\n", "<flash>\n:0110100011CE\n", " <Flash>\n:0110100011CE\n"}) {
        SCOPED_TRACE(doc);
        boxes.calls.clear();
        EXPECT_THROW(ReadText(doc, "Flash"), E_ErrorStr);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, "THexFileData::Read()-Error");
        EXPECT_EQ(boxes.calls[0].style, 0x10010u);
        EXPECT_THAT(boxes.calls[0].text, StartsWith("THexFileData::Read: <Flash> not found!\nTHexFileData::Name: ''"));
    }
}

// When the tag is not found, the earlier content is kept. The next successful read clears the
// image first, so 0x1010 is 0xFF again and one mark is left.
TEST_F(SmallWindow, MissingTagKeepsEarlierContentAndNextReadReplacesIt) {
    ASSERT_TRUE(ReadText(":0110100011CE\n"));
    EXPECT_THROW(ReadText(":0110110022BC\n", "Flash"), E_ErrorStr);
    EXPECT_EQ(image.GetData(0x1010), 0x11);
    EXPECT_EQ(image.GetData(0x1011), 0xFF);
    ASSERT_TRUE(ReadText(":0110110022BC\n"));
    EXPECT_EQ(image.GetData(0x1010), 0xFF);
    EXPECT_EQ(image.GetData(0x1011), 0x22);
    EXPECT_EQ(image.PatchAnzahl(), 1u);
}

// ---- lines ----

TEST_F(SmallWindow, LastLineWithoutLineFeedIsRead) {
    // Text after the last LF still counts as a line.
    ASSERT_TRUE(ReadText(":0110100011CE"));
    EXPECT_EQ(image.GetData(0x1010), 0x11);
}

TEST_F(SmallWindow, CarriageReturnsAnywhereAreDropped) {
    // CRs are dropped wherever they stand, even inside a record.
    ASSERT_TRUE(ReadText(":01101\r000\r11CE\r\r\n"));
    EXPECT_EQ(image.GetData(0x1010), 0x11);
}

TEST_F(SmallWindow, OtherLinesAreSkipped) {
    // Lines not starting with ':' are skipped without a box, including the record behind a leading
    // blank, so only 0x1011 is placed.
    ASSERT_TRUE(ReadText("\n \n :0110100011CE\nHello\n\r\n:0110110022BC\n"));
    EXPECT_EQ(image.GetData(0x1010), 0xFF);
    EXPECT_EQ(image.GetData(0x1011), 0x22);
    EXPECT_TRUE(boxes.calls.empty());
}

// Empty, CR-only or record-free input still returns true with nothing marked. <End> is a tag line
// and ends the block.
TEST_F(SmallWindow, BlockWithoutRecordsLeavesImageEmpty) {
    EXPECT_TRUE(ReadText(""));
    EXPECT_TRUE(ReadText("\r\r\r"));
    EXPECT_TRUE(ReadText("just text\n<End>\n"));
    EXPECT_EQ(image.PatchAnzahl(), 0u);
}

// ReadZeile and the block reader behind Read split the same way.
TEST(HexFileDataLines, ReadZeileSplitsLines) {
    // LF ends a line and CRs vanish. "\r\r\r" gives no line, "\n" gives one empty line, "a\rb"
    // becomes "ab", and unterminated tail text becomes a last line. In each case the stream is
    // read to its end.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\r\r\r", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\n\r\nc", {"ab", "", "c"}},
        {"\r\n\r\n", {"", ""}},
    };
    THexFileData img(0, 0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TMemoryStream s(c.text);
        std::vector<std::string> got;
        std::string line;
        while (img.ReadZeile(s, line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(s.Position(), s.Size());
    }
}

// The 200000 'x' characters far exceed a block, yet the tag is still found. dwStreamPos is where
// the record line starts.
TEST(HexFileDataLines, LongLinesAcrossBlocks) {
    // A tag behind a line far longer than the block size, then a record split by CRs.
    std::string doc(200000, 'x');
    doc += "\r\n<Flash>\r\n";
    const size_t recordPos = doc.size();
    doc += ":01000000\r11EE\r\n";
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0xFF, 0, 0);
    TMemoryStream s(doc);
    ASSERT_TRUE(img.Read(s, "Flash"));
    EXPECT_EQ(img.dwStreamPos, recordPos);
    EXPECT_EQ(img.GetData(0), 0x11);
}

// A memory stream of a derived class is read in blocks, a plain one in place; both must give
// the same image and leave the stream behind the last line read, also where a line or its
// CR LF crosses a block boundary.
TEST(HexFileDataLines, BlockAndInPlaceReadingAgree) {
    // A derived stream is read in blocks and the plain one in place, so b and a take the two
    // paths.
    struct BlockStream : TMemoryStream {
        using TMemoryStream::TMemoryStream;
    };
    platform::RecordingMessageBox boxes;
    // Each pad shifts the tag and the records one byte further, 45 positions in all.
    for (size_t pad = 65500; pad < 65545; ++pad) {
        SCOPED_TRACE(pad);
        const std::string head = std::string(pad, 'x') + "\r\n<Flash>\r\n:01101000\r11CE\r\n:0110110022BC\r\n";
        const std::string doc = head + ":00000001FF\r\n:0110120033AA\r\n";
        // 13 is the length of ":00000001FF\r\n". Both streams must stop right behind the end
        // record, leaving the 0x1012 record unread.
        const int64_t behindEnd = static_cast<int64_t>(head.size() + 13);
        THexFileData inPlace(0x1000, 0x10FF, 0, 0), blocks(0x1000, 0x10FF, 0, 0);
        TMemoryStream a(doc);
        BlockStream b(doc);
        ASSERT_TRUE(inPlace.Read(a, "Flash"));
        ASSERT_TRUE(blocks.Read(b, "Flash"));
        // pad + 11 is the 'x' run plus "\r\n<Flash>\r\n" (2 + 7 + 2).
        EXPECT_EQ(inPlace.dwStreamPos, pad + 11);
        EXPECT_EQ(blocks.dwStreamPos, pad + 11);
        EXPECT_EQ(a.Position(), behindEnd);
        EXPECT_EQ(b.Position(), behindEnd);
        EXPECT_EQ(std::memcmp(inPlace.Data(), blocks.Data(), 0x100), 0);
        EXPECT_EQ(std::memcmp(inPlace.Patch(), blocks.Patch(), 0x100), 0);
        EXPECT_EQ(blocks.GetData(0x1010), 0x11);
        EXPECT_EQ(blocks.GetData(0x1011), 0x22);
        EXPECT_EQ(blocks.PatchAnzahl(), 2u);
    }
    EXPECT_TRUE(boxes.calls.empty());
}

// A window of the whole 32-bit range has the size 0: its arrays are dropped by a read.
TEST(HexFileDataLines, WindowOfSizeZero) {
    // 0xFFFFFFFF - 0 + 1 wraps to 0 in 32 bits, so Size is 0 and an access raises with a
    // "cbBufferSize == NULL" box. After a read, Data() is null and GetData(5) returns 0xFF with no
    // further box.
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(img.Size(), 0u);
    EXPECT_THROW(img.GetData(5), E_ErrorStr);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_THAT(boxes.calls[0].text, StartsWith("* cbBufferSize == NULL *\n"));
    TMemoryStream s(":0110100011CE\n");
    EXPECT_TRUE(img.Read(s, ""));
    EXPECT_EQ(img.Data(), nullptr);
    EXPECT_EQ(img.GetData(5), 0xFF);
    EXPECT_EQ(boxes.calls.size(), 1u);
}

// ---- extended addresses ----

TEST(HexFileDataExtended, LinearAddressMovesIntoProjectWindow) {
    // The type 04 record sets the upper 16 address bits to 0x0020, so the record for 0x0010 lands
    // at 0x200010.
    platform::RecordingMessageBox boxes;
    THexFileData img(kProjStart, kProjEnd, 0, 0);
    TMemoryStream s(":020000040020DA\n:02001000AABB89\n:00000001FF\n");
    ASSERT_TRUE(img.Read(s, ""));
    EXPECT_EQ(img.GetData(0x200010), 0xAA);
    EXPECT_EQ(img.GetData(0x200011), 0xBB);
    EXPECT_EQ(img.PatchAnzahl(), 2u);
}

// The type 02 record gives segment 0x1000 × 16 = 0x10000, so 0x0020 lands at 0x10020. A record
// with a blank inside makes Read return false rather than throw.
TEST(HexFileDataExtended, SegmentAddressTimesSixteen) {
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0x23EDFF, 0, 0);
    TMemoryStream s(":020000021000EC\n:0100200042 9D\n:01002000429D\n");
    // The second line has a blank inside and is a malformed record.
    EXPECT_FALSE(img.Read(s, ""));
    TMemoryStream good(":020000021000EC\n:01002000429D\n");
    ASSERT_TRUE(img.Read(good, ""));
    EXPECT_EQ(img.GetData(0x10020), 0x42);
    EXPECT_EQ(img.GetData(0x20), 0xFF);
}

// Both records mean 0x10000 (0x0001 << 16 and 0x1000 × 16). The byte at 0 lands at 0x10000, not
// 0x20000, so the second record replaces the first instead of adding to it.
TEST(HexFileDataExtended, ExtendedAddressIsReplacedNotAccumulated) {
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0x23EDFF, 0, 0);
    TMemoryStream s2(":020000040001F9\n:020000021000EC\n:010000007788\n");
    ASSERT_TRUE(img.Read(s2, ""));
    EXPECT_EQ(img.GetData(0x10000), 0x77);
    EXPECT_EQ(img.PatchAnzahl(), 1u);
}

// The second stream has no 04 record, so its byte goes to 0. The extended address starts over with
// each read, and the old mark at 0x20000 is gone.
TEST(HexFileDataExtended, EachReadStartsWithoutExtendedAddress) {
    platform::RecordingMessageBox boxes;
    THexFileData img(0, 0x2FFFF, 0, 0);
    TMemoryStream a(":020000040002F8\n:010000007788\n");
    ASSERT_TRUE(img.Read(a, ""));
    EXPECT_EQ(img.GetData(0x20000), 0x77);
    TMemoryStream b(":010000007788\n");
    ASSERT_TRUE(img.Read(b, ""));
    EXPECT_EQ(img.GetData(0), 0x77);
    EXPECT_EQ(img.PatchAnzahl(), 1u);
}

// ---- Motorola records ----

TEST_F(SmallWindow, S1RecordsAreRead) {
    // S0 lines and unknown S lines are passed over without a box. The one S1 data record places
    // four marked bytes at 0x1010..0x1013.
    ASSERT_TRUE(ReadText("S00600004844521B\nS0 not a header\nS107101001020304CE\nSX anything\nS9031000EC\nS1041020FF\n"));
    EXPECT_EQ(image.GetData(0x1010), 0x01);
    EXPECT_EQ(image.GetData(0x1013), 0x04);
    EXPECT_EQ(image.PatchAnzahl(), 4u);
    EXPECT_TRUE(boxes.calls.empty());
}

} // namespace
