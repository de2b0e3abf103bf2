/*
 * Tests writing Intel HEX and S19 into a TStream at its current position instead of into a line
 * list. The text equals the list output with every line ended by CR LF. Bytes before the position
 * are kept as they are. The rest is split into lines and written back before the records with CR
 * LF endings. When a writer throws or a write comes up short, the stream's bytes and position are
 * restored. FlakyStream is a small vector-backed TStream that makes exactly one write come up
 * short.
 */
#include "asmlink/Assembler.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace garvo;

namespace {

// Ends every line, the last one included, with CR LF, as the stream writer does.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\r\n";
    return s;
}

// The device image of a project upload: one output class from 0x200000 and one block.
struct Upload : ::testing::Test {
    TAssembler as{"0"};
    TAsmBlock* block = nullptr;
    // The class end is start+n, one more than the block needs. Byte i is i*7+3 modulo 256, so
    // Fill(3) gives 03 0A 11, as seen in the records below. Linken runs here, so the block is
    // placed at 0x200000 before any output.
    void Fill(size_t n) {
        TAsmKlasse* k = as.NewKlasse("Software", 1, 0x200000, 0x200000 + static_cast<uint32_t>(n), akAusgabe);
        block = as.NewBlock("SoftwareBlock", k, true);
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        block->AddData(bytes.data(), static_cast<uint32_t>(n));
        as.Linken();
    }
};

// A stream over a byte vector whose writes come up short once `budget` bytes have gone
// through, until the budget is raised again.
class FlakyStream : public platform::TStream {
public:
    explicit FlakyStream(std::string bytes) : data(bytes.begin(), bytes.end()) {}
    // The number of bytes the next Write may take. A smaller value makes that one write short, and
    // then the budget resets to unlimited.
    int64_t budget = INT64_MAX;
    int64_t Read(void* buffer, int64_t count) override {
        // When pos lies past the end, the count clamps to 0 and nothing is copied.
        int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, Size() - pos));
        std::memcpy(buffer, data.data() + pos, static_cast<size_t>(n));
        pos += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override {
        int64_t n = std::min(count, budget);
        budget = INT64_MAX; // the failure passes: the undo can write again
        // A write past the end grows the vector, and any gap is filled with zero bytes.
        if (pos + n > Size())
            data.resize(static_cast<size_t>(pos + n));
        std::memcpy(data.data() + pos, buffer, static_cast<size_t>(n));
        pos += n;
        return n;
    }
    int64_t Seek(int64_t offset, platform::SeekOrigin origin) override {
        // A position past the end is allowed here; it only grows the data on the next write.
        pos = (origin == platform::SeekOrigin::Beginning ? 0 : origin == platform::SeekOrigin::Current ? pos : Size()) + offset;
        return pos;
    }
    int64_t Size() const override { return static_cast<int64_t>(data.size()); }
    void SetSize(int64_t size) override { data.resize(static_cast<size_t>(size)); }
    std::string Text() const { return std::string(data.begin(), data.end()); }

    std::vector<char> data;
    int64_t pos = 0;
};

} // namespace

TEST_F(Upload, StreamHoldsTheSameLinesAsTheList) {
    Fill(1000);
    std::vector<std::string> lines;
    as.MakeIntelHex(lines);
    // The first line is a type-04 record for base 0x200000, needed because the block starts there.
    EXPECT_EQ(lines.front(), ":020000040020DA");
    EXPECT_EQ(lines.back(), ":00000001FF");
    EXPECT_EQ(block->dwOrg, 0x200000u);
    platform::TMemoryStream hex;
    as.MakeIntelHex(hex);
    EXPECT_EQ(hex.ToString(), Joined(lines));
    EXPECT_EQ(hex.Position(), hex.Size());
}

// Case "head|a\nb\rc\r\n\nd" at position 5 keeps "head|" as it is. The rest is split at \n, \r and
// \r\n, and each line gets CR LF, the empty line included. When the position equals the length, as
// with "raw bytes\n\n" at 11, nothing is re-split and the bytes stay untouched.
TEST_F(Upload, BytesBeforeThePositionStayAndTheRestIsKeptAsLines) {
    Fill(3);
    struct Case {
        std::string before;
        int64_t position;
        std::string expectedPrefix;
    } cases[] = {
        {"<Device>\r\n", 10, "<Device>\r\n"},
        {"<Device>\r\n</Device>\n", 10, "<Device>\r\n</Device>\r\n"},
        {"head|a\nb\rc\r\n\nd", 5, "head|a\r\nb\r\nc\r\n\r\nd\r\n"},
        {"raw bytes\n\n", 11, "raw bytes\n\n"},
        {"past", 99, "past"}, // a position after the end keeps everything
    };
    const std::string records = ":020000040020DA\r\n:03000000030A11DF\r\n:00000001FF\r\n";
    for (const auto& c : cases) {
        platform::TMemoryStream s(c.before);
        s.SetPosition(c.position);
        as.MakeIntelHex(s);
        EXPECT_EQ(s.ToString(), c.expectedPrefix + records) << c.before;
        EXPECT_EQ(s.Position(), s.Size());
    }
}

// Both S19 writers throw for this image. The stream must then hold exactly its old bytes,
// including the tail after position 10, keep position 10, and an empty stream must stay empty.
TEST_F(Upload, FailuresLeaveTheStreamAsItWas) {
    Fill(3); // at 0x200000: too high for S1 records
    const std::string before = "<Device>\r\ntail\n";
    struct Case {
        const char* name;
        std::function<void(platform::TStream&)> write;
    } cases[] = {
        {"S19 address", [this](platform::TStream& s) { as.MakeS19(s); }},
        {"S29", [this](platform::TStream& s) { as.MakeS29(s); }},
    };
    for (const auto& c : cases) {
        platform::TMemoryStream s(before);
        s.SetPosition(10);
        EXPECT_THROW(c.write(s), platform::Exception) << c.name;
        EXPECT_EQ(s.ToString(), before) << c.name;
        EXPECT_EQ(s.Position(), 10) << c.name;
        platform::TMemoryStream empty;
        EXPECT_THROW(c.write(empty), platform::Exception) << c.name;
        EXPECT_EQ(empty.Size(), 0) << c.name;
    }
    // Budgets of 0, 5 and 40 make the first write come up short at different points. Each must
    // throw EStreamError and leave the stream as it was.
    for (int64_t budget : {0, 5, 40}) {
        FlakyStream s(before);
        s.SetPosition(10);
        s.budget = budget;
        EXPECT_THROW(as.MakeIntelHex(s), platform::EStreamError);
        EXPECT_EQ(s.Text(), before) << budget;
        EXPECT_EQ(s.Position(), 10);
    }
}

// The same output goes through FlakyStream's overrides and through TMemoryStream. Both streams
// must end with the same text and at the same position.
TEST_F(Upload, OtherStreamsGetTheSameText) {
    Fill(40);
    platform::TMemoryStream memory("head\r\nrest");
    FlakyStream other("head\r\nrest");
    memory.SetPosition(6);
    other.SetPosition(6);
    as.MakeIntelHex(memory);
    as.MakeIntelHex(other);
    EXPECT_EQ(other.Text(), memory.ToString());
    EXPECT_EQ(other.Position(), memory.Position());
}

// S19 into a stream gives the header, data and end lines, each ended by CR LF.
TEST(StreamOutput, S19IntoAStream) {
    TAssembler as("s");
    TAsmKlasse* k = as.NewKlasse("K", 0, 0x100, 0x1FF, akAusgabe);
    TAsmBlock* b = as.NewBlock("B", k, false);
    const uint8_t d[] = {1, 2, 3};
    b->AddData(d, 3);
    as.Linken();
    platform::TMemoryStream s;
    as.MakeS19(s);
    EXPECT_EQ(s.ToString(), "S00600004844521B\r\nS1060100010203F2\r\nS9030000FC\r\n");
}
