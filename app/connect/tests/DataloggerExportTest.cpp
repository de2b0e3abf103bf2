// The data-logger export: the lines and file names of a channel, the values in the C locale
// with a decimal comma, the date bit fields, and the whole job against the emulated device:
// files parsed back with Python's CSV reader (delimiter ';', Windows-1252), the header bytes,
// empty channels without a file, the summary, a prefix that would leave the folder, a folder
// that cannot be made, and no temporary file left behind.
#include "ConnectTestSupport.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "app/connect/ConnectTexts.h"
#include "app/connect/DataloggerExport.h"
#include "app/include/TextTable.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

namespace connecttest {
namespace {

namespace fs = std::filesystem;
using anvira::TextTable::Text;
using namespace anvira::connect;

// The float's bit pattern, low byte first, whatever the host's byte order.
Bytes F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// The 38 bytes of a datapoint from record offset 8 on.
Bytes Point(uint8_t year, uint8_t monthByte, uint8_t hour, uint8_t dayByte, uint8_t minute, float mean, float min,
            float max, uint16_t valid) {
    // Offsets 8 to 15: year, filler, month byte, hour, day byte, minute, two fillers. The 0xEE
    // fillers check that the parser ignores those bytes.
    Bytes b = {year, 0xEE, monthByte, hour, dayByte, minute, 0xEE, 0xEE};
    // Mean at offset 16, min at 28 and max at 40, each followed by eight filler bytes except the
    // last: 8 + 4 + 8 + 4 + 8 + 4 + 2 = 38.
    b = b + F32(mean) + Bytes(8, 0xEE) + F32(min) + Bytes(8, 0xEE) + F32(max);
    // The valid word, low byte first, at offsets 44 and 45.
    b.push_back(uint8_t(valid));
    b.push_back(uint8_t(valid >> 8));
    return b;
}

lumard::DATALOGGER_Datapoint Record(uint16_t index, uint16_t count, const Bytes& point) {
    lumard::DATALOGGER_Datapoint r;
    // The record's index and count are written at offsets 4 and 6, ahead of the datapoint bytes.
    r.SetU16(4, index);
    r.SetU16(6, count);
    std::copy(point.begin(), point.end(), r.Bytes.begin() + 8);
    return r;
}

TEST(DataloggerFormat, ValuesDatesAndNames) {
    const struct {
        float value;
        const char* text;
    } values[] = {{21.5f, "21,500000"}, {-3.25f, "-3,250000"}, {0.0f, "0,000000"}, {1234567.0f, "1234567,000000"},
                  {0.1f, "0,100000"}};
    // Six decimals with a comma: 0.1f is not exact in binary, yet rounding to six places still
    // gives 0,100000.
    for (const auto& v : values)
        EXPECT_EQ(DataloggerValue(v.value), v.text) << v.text;

    // Day 15 from 0x1F, month 3 from 0xF3, year 9 as 2009.
    const TDatapoint p = ParseDatapoint(Record(4, 9, Point(9, 0xF3, 7, 0x1F, 5, 21.5f, -1.0f, 30.25f, 1)));
    EXPECT_EQ(p.Index, 4);
    EXPECT_EQ(p.Count, 9);
    EXPECT_EQ(p.Day, 15);
    EXPECT_EQ(p.Month, 3);
    EXPECT_EQ(DataloggerLine(p), "15.03.2009;07:05;21,500000;-1,000000;30,250000;" + Text(221) + "\r\n");
    EXPECT_EQ(DataloggerFileName(3, p), "Ch03_20090315_0705.csv");
    // The month byte 12 and the day byte 31 << 1 give 31 December. Year 123 yields "20123", which
    // shows that the year is "20" followed by the number as text.
    const TDatapoint late = ParseDatapoint(Record(0, 1, Point(123, 12, 23, 31 << 1, 59, 1, 2, 3, 0)));
    EXPECT_EQ(DataloggerLine(late), "31.12.20123;23:59;1,000000;2,000000;3,000000;" + Text(223) + "\r\n");
    EXPECT_EQ(DataloggerHeaderLine(), "Datum:;Uhrzeit:;Mittelwert:;Minwert:;Maxwert:;G\xFCltig:\r\n");
}

TEST(DataloggerFormat, ValuesIgnoreTheProcessLocale) {
    // Keeps the current numeric locale so it can be restored at the end; a null answer falls back
    // to "C".
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Tries two locales with a decimal comma; GTEST_SKIP returns at once, before anything else is
    // changed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(DataloggerValue(1234.5f), "1234,500000");
    // Runs even after a failed EXPECT, since EXPECT does not leave the test.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(DataloggerFormat, PrefixesThatLeaveTheFolderAreRefused) {
    for (const char* ok : {"", "Haus_", "a.b", "Küche-"})
        EXPECT_TRUE(DataloggerPrefixAllowed(ok)) << ok;
    // Any "..", even inside a name such as "x..y", and any slash or backslash makes a prefix
    // refused.
    for (const char* bad : {"../", "..", "a/b", "sub\\x", "x..y", "/abs"})
        EXPECT_FALSE(DataloggerPrefixAllowed(bad)) << bad;
}

class DataloggerJob : public ConnectFixture {
protected:
    DataloggerJob() {
        // Two levels below the temp path, so the job has to create nested folders.
        folder = testsupport::TempPath("datalogger") + "/neu/tiefer";
        // Removes "neu" with everything in it, so each test starts without the folder; the
        // destructor does the same afterwards.
        fs::remove_all(fs::path(folder).parent_path());
        host.project.SetFolderDatalogger(folder);
        host.project.SetDataloggerPrefix("Haus_");
        host.project.ClearModified();
    }
    ~DataloggerJob() override { fs::remove_all(fs::path(folder).parent_path()); }

    // Hides the firmware version: the data logger runs on the configuration connection and ends in
    // its idle state.
    bool RunToIdle(int timeoutMs = 60000) {
        if (!PassPause(Config().PauseTimer()))
            return false;
        return WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; }, timeoutMs);
    }

    // The rows of a CSV file as Python's csv module reads it, each field as UTF-8, rows as lines
    // and fields separated by a tab.
    static std::string ParsedBack(const std::string& path) {
        // The file is decoded as Windows-1252, so the header's 0xFC byte comes back as the UTF-8
        // bytes C3 BC.
        const std::string script =
            "import csv,sys\n"
            "with open(sys.argv[1], encoding='cp1252', newline='') as f:\n"
            "    for row in csv.reader(f, delimiter=';'):\n"
            "        sys.stdout.write('\\t'.join(row) + '\\n')\n";
        std::string out;
        // A nonzero exit code fails the test and shows the script's output.
        const int rc = testsupport::RunCommand("python3 -c " + testsupport::ShellQuote(script) + " " +
                                                   testsupport::ShellQuote(path),
                                               &out);
        EXPECT_EQ(rc, 0) << out;
        return out;
    }

    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        // Sorted, so the comparison does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder;
};

TEST_F(DataloggerJob, EveryChannelWithDatapointsBecomesAFile) {
    if (!testsupport::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed as the CSV reader";
    // Channel 0 holds three points; its last one is on day 2 (2 << 1 | 1) at 12:30, and that point
    // names the file.
    device.SetDataloggerChannel(0, {Point(9, 3, 10, 1 << 1, 0, 21.5f, 20.0f, 23.0f, 1),
                                    Point(9, 3, 11, 1 << 1, 0, -0.5f, -2.0f, 0.0f, 0),
                                    Point(9, 3, 12, 2 << 1 | 1, 30, 1e6f, 0.125f, 3.0f, 7)});
    // Channel 2 with a single point becomes Ch03: file names count channels from 1.
    device.SetDataloggerChannel(2, {Point(26, 12, 23, 31 << 1, 59, 5.0f, 5.0f, 5.0f, 1)});
    // Channel 19, the last one asked for, becomes Ch20 and is named after its second point at
    // 00:02.
    device.SetDataloggerChannel(19, {Point(10, 1, 0, 1 << 1, 1, 1, 1, 1, 1), Point(10, 1, 0, 1 << 1, 2, 2, 2, 2, 1)});

    Config().StartLoadDatalogger();
    ASSERT_TRUE(RunToIdle());

    const std::string a = folder + "/Haus_Ch01_20090302_1230.csv";
    const std::string b = folder + "/Haus_Ch03_20261231_2359.csv";
    const std::string c = folder + "/Haus_Ch20_20100101_0002.csv";
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Haus_Ch01_20090302_1230.csv", "Haus_Ch03_20261231_2359.csv",
                                                         "Haus_Ch20_20100101_0002.csv"}));
    // The job also reports the written paths in channel order.
    EXPECT_EQ(Config().DataloggerFiles(), (std::vector<std::string>{a, b, c}));
    // One summary box, with one line per written file giving its two-digit channel number and full
    // path.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(186) + "\r\n\r\n" + Text(193) + " 01: \t" + a + "\r\n" + Text(193) +
                                              " 03: \t" + b + "\r\n" + Text(193) + " 20: \t" + c + "\r\n",
                                          Text(185)}}));

    const std::string header = "Datum:;Uhrzeit:;Mittelwert:;Minwert:;Maxwert:;G\xFCltig:\r\n";
    EXPECT_EQ(testsupport::ReadFile(a).substr(0, header.size()), header);
    EXPECT_EQ(ParsedBack(a), "Datum:\tUhrzeit:\tMittelwert:\tMinwert:\tMaxwert:\tG\xC3\xBCltig:\n"
                             "01.03.2009\t10:00\t21,500000\t20,000000\t23,000000\tJa\n"
                             "01.03.2009\t11:00\t-0,500000\t-2,000000\t0,000000\tNein\n"
                             "02.03.2009\t12:30\t1000000,000000\t0,125000\t3,000000\tJa\n");
    EXPECT_EQ(ParsedBack(b), "Datum:\tUhrzeit:\tMittelwert:\tMinwert:\tMaxwert:\tG\xC3\xBCltig:\n"
                             "31.12.2026\t23:59\t5,000000\t5,000000\t5,000000\tJa\n");
    // Every line ends in CR LF.
    const std::string text = testsupport::ReadFile(c);
    // Header plus two datapoints gives three lines, and each newline is paired with a carriage
    // return.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // Requests: every channel asked for from index 0; the empty ones once.
    std::vector<std::pair<int, int>> asked;
    // 0x208D requests carry the channel in body bytes 0 and 1 and the index in bytes 2 and 3, low
    // byte first.
    for (const auto& r : Requests(TChannel::Config))
        if (r.code == 0x208D)
            asked.push_back({r.body[0] | r.body[1] << 8, r.body[2] | r.body[3] << 8});
    // Channel 0 is asked at indexes 0, 1 and 2 for its three points, and each empty channel only
    // at index 0.
    std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}};
    for (int ch = 3; ch < 19; ++ch)
        expected.push_back({ch, 0});
    expected.insert(expected.end(), {{19, 0}, {19, 1}});
    EXPECT_EQ(asked, expected);
}

TEST_F(DataloggerJob, APrefixThatWouldLeaveTheFolderStartsNoJob) {
    // Each refused prefix must produce exactly one box at once, inside StartLoadDatalogger, and
    // leave the state idle.
    for (const char* prefix : {"../", "sub/", "..\\"}) {
        boxes.calls.clear();
        host.project.SetDataloggerPrefix(prefix);
        Config().StartLoadDatalogger();
        ASSERT_EQ(boxes.calls.size(), 1u) << prefix;
        EXPECT_EQ(boxes.calls[0].caption, Text(199));
        EXPECT_EQ(Config().State(), TConfigState::CSC_Idle);
    }
    Spin();
    // After spinning, the device still has seen no configuration connection, so no job started.
    EXPECT_EQ(device.Connections(TChannel::Config), 0);
    // Checks that nothing was written outside the export folder.
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path().parent_path() / "Ch01"));
}

TEST_F(DataloggerJob, AFolderThatCannotBeMadeIsReportedAndEndsTheJob) {
    // A regular file stands where a folder would have to be made, so creating blocker/unter fails.
    const std::string blocker = testsupport::TempPath("datalogger-file");
    testsupport::WriteFile(blocker, "a file, not a folder");
    host.project.SetFolderDatalogger(blocker + "/unter");
    device.SetDataloggerChannel(0, {Point(9, 3, 10, 2, 0, 1, 1, 1, 1)});
    Config().StartLoadDatalogger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, Text(199));
    // rfind at position 0 checks for a prefix: the message starts with the folder and the
    // filesystem's error text.
    EXPECT_EQ(boxes.calls[0].text.rfind(Text(198) + "\n" + blocker + "/unter\n\nCannot create directory:\n ", 0), 0u)
        << boxes.calls[0].text;
    EXPECT_TRUE(Config().DataloggerFiles().empty());
    // The job ends by dropping the configuration connection.
    ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Config); }));
    fs::remove(blocker);
}

TEST_F(DataloggerJob, AFileThatCannotBeReplacedIsReportedAndKept) {
    device.SetDataloggerChannel(0, {Point(9, 3, 10, 2, 0, 1, 1, 1, 1)});
    fs::create_directories(folder);
    const std::string path = folder + "/Haus_Ch01_20090301_1000.csv";
    testsupport::WriteFile(path, "old");
    // The file is made read-only so that replacing it fails.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Config().StartLoadDatalogger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, Text(199));
    EXPECT_NE(boxes.calls[0].text.find("konnte nicht geschrieben werden"), std::string::npos) << boxes.calls[0].text;
    // The old content survives the failed write.
    EXPECT_EQ(testsupport::ReadFile(path), "old");
    // Only the old file is there, so no temporary file was left behind.
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Haus_Ch01_20090301_1000.csv"}));
    // Write permission is given back before the fixture removes the folder.
    fs::permissions(path, fs::perms::owner_all);
}

TEST_F(DataloggerJob, AChannelOfManyDatapointsAndAnExistingFileOfItsName) {
    std::vector<Bytes> points;
    // Hours i / 60 run from 0 to 4 and minutes i % 60 from 0 to 59; the last point, i = 299, is
    // 04:59, with mean 74.75 and max 299.
    for (int i = 0; i < 300; ++i)
        points.push_back(Point(20, 6, uint8_t(i / 60), 15 << 1, uint8_t(i % 60), float(i) / 4, 0, float(i), 1));
    device.SetDataloggerChannel(4, points);
    fs::create_directories(folder);
    // A file with the name the job will pick exists beforehand and must be replaced, not appended
    // to.
    const std::string path = folder + "/Haus_Ch05_20200615_0459.csv";
    testsupport::WriteFile(path, "old");
    Config().StartLoadDatalogger();
    ASSERT_TRUE(RunToIdle(60000));
    const std::string text = testsupport::ReadFile(path);
    // Header plus 300 datapoints: 301 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 301);
    EXPECT_NE(text.find("15.06.2020;04:59;74,750000;0,000000;299,000000;Ja\r\n"), std::string::npos);
    EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Haus_Ch05_20200615_0459.csv"}));
}

} // namespace
} // namespace connecttest
