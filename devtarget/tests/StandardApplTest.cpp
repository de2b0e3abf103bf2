// The standard application of the bus interface module: its built-in S-records as Holmar's
// hex image reads them, compared with srec_cat's reading of the same records, and their
// download into the module's three load objects through the fake tool.
#include <gtest/gtest.h>

#include <map>

#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/download/HexFileData.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

namespace {

using namespace nerrin;
using nerrintest::Nerrin;

// Object number and address range of one load object; the range is inclusive at both ends, since
// the tests walk `a <= end` and count `end - start + 1` bytes.
struct Objekt {
    uint16_t nr;
    uint32_t start, end;
};
// The three objects lie back to back. Entry n-1 belongs to record set n and to the n-th memory
// write; for example, object 1 covers 0x4000..0x4192, which is 0x193 = 403 bytes.
constexpr Objekt kObjekte[] = {{1, 0x4000, 0x4192}, {2, 0x4193, 0x4323}, {3, 0x4324, 0x468B}};

// The data bytes of srec_cat's Intel-HEX rendering of an S-record file.
std::map<uint32_t, uint8_t> SrecCatReading(const std::string& file) {
    // srec_cat writes its Intel-HEX rendering beside the input file; the parse below reads that
    // file back.
    const std::string out = file + ".hex";
    EXPECT_EQ(testsupport::RunCommand("srec_cat " + testsupport::ShellQuote(file) + " -o " +
                                      testsupport::ShellQuote(out) + " -intel"),
              0);
    std::map<uint32_t, uint8_t> bytes;
    const std::string text = testsupport::ReadFile(out);
    size_t at = 0;
    // Each ':' starts one Intel-HEX record. Its hex pairs are the count, the address high and low
    // bytes, the type, and then the data. For example, ":02001000 4243…" gives n = 2, addr =
    // 0x0010 and type 0.
    while ((at = text.find(':', at)) != std::string::npos) {
        auto byte = [&](size_t i) { return uint8_t(std::stoul(text.substr(at + 1 + 2 * i, 2), nullptr, 16)); };
        const unsigned n = byte(0), type = byte(3);
        const uint32_t addr = uint32_t(byte(1)) << 8 | byte(2);
        // Only data records (type 0) add bytes, and addresses stay 16-bit, which is enough for the
        // objects' range of 0x4000..0x468B.
        if (type == 0)
            for (unsigned i = 0; i < n; ++i) bytes[addr + i] = byte(4 + i);
        // Stepping one past the colon makes the next find land on the following record instead of
        // this one.
        at += 1;
    }
    return bytes;
}

class StandardAppl : public Nerrin {
protected:
    // The load controls (property 5) as object and control byte, in order.
    std::vector<std::pair<uint16_t, uint8_t>> LoadControls() {
        // The control writes the fake device recorded, in their order, reduced to those on
        // property 5; the control byte is the first byte of each frame.
        return dyra->With([](faketool::DyraDeviceState& s) {
            std::vector<std::pair<uint16_t, uint8_t>> out;
            for (const auto& c : s.ctrl)
                if (c.prop == 5) out.push_back({c.obj, c.frame[0]});
            return out;
        });
    }
};

TEST_F(StandardAppl, TheBuiltInRecordsReadAsSrecCatReadsThem) {
    if (!testsupport::HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat is not installed";
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Each record set is joined with CRLF into a file, so srec_cat and THexFileData see the
        // same records.
        const auto& lines = StandardApplikationText(n);
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        const std::string file = root + "/standard" + std::to_string(n) + ".s19";
        testsupport::WriteFile(file, text);
        const std::map<uint32_t, uint8_t> oracle = SrecCatReading(file);
        ASSERT_FALSE(oracle.empty());
        const Objekt& o = kObjekte[n - 1];
        holmar::THexFileData image(true, o.start, o.end, 0, 0, 0);
        ASSERT_TRUE(image.Read(lines, "", "", nullptr));
        for (uint32_t a = o.start; a <= o.end; ++a) {
            auto it = oracle.find(a);
            // Checked both ways at every address of the object: the image has a patch exactly
            // where srec_cat has a byte, and the data agree there.
            ASSERT_EQ(image.GetPatch(a) != 0, it != oracle.end()) << std::hex << a;
            if (it != oracle.end()) {
                ASSERT_EQ(image.GetData(a), it->second) << std::hex << a;
            }
        }
        // The totals must also match, so a byte the image holds outside the walked range shows up
        // here.
        EXPECT_EQ(image.PatchAnzahl(), oracle.size());
    }
}

TEST_F(StandardAppl, EachObjectIsUnloadedThenLoadedWithWholeByteMarks) {
    // The framework's own marks are 1 for a present byte with this setting.
    Ini("Zielsystem", "PatchDataAlsByte", "0");
    tool->WithDevice([](faketool::DeviceModel& d) {
        std::fill(d.memory.begin(), d.memory.end(), 0xEE);
        return 0;
    });
    TDyraZielsystem& t = Make();
    t.DownloadDummyAppl("Standard Applikation laden");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Traced("TDyraZielsystem::DownloadDummyAppl"));
    // The job's dialog opens with its first line and shows the text at once.
    ASSERT_NE(progress, nullptr);
    ASSERT_GE(progress->lines.size(), 2u);
    EXPECT_EQ(progress->lines[0], "1:Zielsystem");
    EXPECT_EQ(progress->lines[1], "2:Standard Applikation laden");
    // Unload 1, 2, 3; then each object's load starts with the control 1 and ends with 2.
    const auto controls = LoadControls();
    ASSERT_GE(controls.size(), 6u);
    EXPECT_EQ(controls[0], (std::pair<uint16_t, uint8_t>{1, 4}));
    EXPECT_EQ(controls[1], (std::pair<uint16_t, uint8_t>{2, 4}));
    EXPECT_EQ(controls[2], (std::pair<uint16_t, uint8_t>{3, 4}));
    std::vector<uint16_t> loadOrder;
    for (size_t i = 3; i < controls.size(); ++i)
        if (controls[i].second == 1) loadOrder.push_back(controls[i].first);
    EXPECT_EQ(loadOrder, (std::vector<uint16_t>{1, 2, 3}));
    // The memory writes: one per object, each present byte marked 0xFF.
    const auto writes = BlocksOf(5302);
    ASSERT_EQ(writes.size(), 3u);
    const std::map<uint32_t, uint8_t> expected = {
        {0x4000, 0x01}, {0x4193, 0x00}, {0x4324, 0x01}, {0x4325, 0x08}, {0x4326, 0xAA}, {0x4327, 0x07},
        {0x4328, 0x00}, {0x4329, 0x47}, {0x432A, 0x00}, {0x4647, 0x39}, {0x4648, 0x00}, {0x4649, 0x57},
        {0x464A, 0x7A}, {0x464B, 0x43}, {0x464C, 0x24}, {0x464D, 0x00}, {0x464E, 0x00}};
    std::map<uint32_t, uint8_t> marked;
    for (size_t w = 0; w < writes.size(); ++w) {
        const auto& b = writes[w].bytes;
        // A write frame carries the start address in bytes 2–3 and the end in bytes 4–5, both
        // little-endian. Then come n data bytes and n mark bytes, so object 1 gives 6 + 2·403 =
        // 812 bytes.
        const uint32_t start = uint32_t(b[2] | b[3] << 8), end = uint32_t(b[4] | b[5] << 8);
        EXPECT_EQ(start, kObjekte[w].start);
        EXPECT_EQ(end, kObjekte[w].end);
        const size_t n = end - start + 1;
        ASSERT_EQ(b.size(), 6 + 2 * n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t mask = b[6 + n + i];
            ASSERT_TRUE(mask == 0 || mask == 0xFF) << std::hex << start + i;
            if (mask) marked[uint32_t(start + i)] = b[6 + i];
        }
    }
    // Every byte from 0x464F to 0x4679 must be marked. Erasing them, with each erase returning 1,
    // leaves the rest to match the explicit map.
    for (uint32_t a = 0x464F; a <= 0x4679; ++a) EXPECT_EQ(marked.erase(a), 1u) << std::hex << a;
    EXPECT_EQ(marked, expected);
    tool->WithDevice([](faketool::DeviceModel& d) {
        EXPECT_EQ(d.memory[0x4324], 0x01);
        EXPECT_EQ(d.memory[0x4323], 0xEE);  // nothing outside the records
        return 0;
    });
}

TEST_F(StandardAppl, AFailedUnloadOfTheSecondObjectLoadsNothing) {
    // The device's scripted results make the first 5401 call succeed (0) and the later ones fail
    // (-1). The unload of object 2 therefore keeps failing across the allowed repeats.
    Ini("ProtokollProperty", "MaxRepeat", "3");
    tool->WithDevice([](faketool::DeviceModel& d) {
        d.results[5401] = {0, -1, -1, -1, -1, -1, -1, -1, -1};
        return 0;
    });
    TDyraZielsystem& t = Make();
    t.DownloadDummyAppl("Standard Applikation laden");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, 16);
    EXPECT_NE(boxes[0].message.find("Unload("), std::string::npos);
    const auto controls = LoadControls();
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls[0], (std::pair<uint16_t, uint8_t>{1, 4}));
    // After the failure, no load (control 1) is issued and object 3 is never touched.
    for (const auto& c : controls) {
        EXPECT_EQ(c.second, 4);
        EXPECT_NE(c.first, 3);
    }
    EXPECT_TRUE(BlocksOf(5302).empty());
}

TEST_F(StandardAppl, AnAbortWhileTheThirdTextIsReadUnloadsNothing) {
    // Abort once the progress lines have shown the "einlesen 0" line a third time, which happens
    // while the third record set is being read.
    abortWhen = [](const std::vector<std::string>& lines) {
        int reads = 0;
        for (const auto& l : lines) reads += l == "2:Standard Applikation einlesen 0";
        return reads >= 3;
    };
    TDyraZielsystem& t = Make();
    t.pZielsystem->ggfInitEIB();
    t.DownloadDummyAppl("Standard Applikation laden");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    EXPECT_EQ(boxes[0].caption, "Dyra");
    // Reading the records comes before any unload, so an abort at this point leaves no control and
    // no write on the device.
    EXPECT_TRUE(LoadControls().empty());
    EXPECT_TRUE(BlocksOf(5302).empty());
}

} // namespace
