// The firmware download against the emulated device: the blocks at their addresses with the
// blocks of only 0xFF left out, nothing above 0xEFFFF, install on a matching checksum,
// discard with its message on a wrong one, the hardware check, cancel and progress.
#include "ConnectTestSupport.h"

#include "app/include/TextTable.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;
using anvira::connect::TFirmwareJob;

class FirmwareDownload : public ConnectFixture {
protected:
    FirmwareDownload() { host.settings.TimeoutFirmware = 10000; }

    // Data in the first block, one byte in block 17, the whole last block (0xEFF10..0xEFFFF),
    // and bytes above the firmware range that are neither sent nor counted.
    void InstallImage() {
        runs = {{0x000000, Pattern(240, 3)},
                {17 * 240 + 100, Bytes{0x42}},
                {0xEFF10, Pattern(240, 9)},
                {0xF0000, Pattern(512, 4)},
                {0x200000, Pattern(64, 2)}};
        auto image = Image(0, 0x23EDFF, runs);
        expected = Bytes(image->Data(), image->Data() + 0xF0000);
        soll = ChecksumOf(*image, 0, 0xF0000);
        Firmware().InstallDownloadImage(std::move(image));
    }

    std::vector<fakedevice::TRequest> DataRequests() const {
        std::vector<fakedevice::TRequest> out;
        for (const auto& r : device.Requests(TChannel::Firmware))
            if (r.code == 0x3056)
                out.push_back(r);
        return out;
    }

    std::map<uint32_t, Bytes> runs;
    Bytes expected;
    uint16_t soll = 0;
};

TEST_F(FirmwareDownload, BlocksWithDataGoOutAtTheirAddressesAndAMatchingChecksumInstalls) {
    InstallImage();
    // Each figure with the number of blocks the device had received when it was shown.
    std::vector<std::pair<std::string, std::size_t>> shown;
    host.OnProgress = [&](const std::string& text) { shown.push_back({text, DataRequests().size()}); };
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(170), Text(164)}}));
    EXPECT_EQ(Codes(TChannel::Firmware),
              (std::vector<uint16_t>{0x3054, 0x3040, 0x3055, 0x3056, 0x3056, 0x3056, 0x3057, 0x3058}));
    const auto data = DataRequests();
    ASSERT_EQ(data.size(), 3u);
    const uint32_t addresses[] = {0, 17 * 240, 0xEFF10};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(data[i].body.size(), 243u);
        EXPECT_EQ(U24(data[i].body, 0), addresses[i]);
        EXPECT_EQ(Bytes(data[i].body.begin() + 3, data[i].body.end()),
                  Bytes(expected.begin() + addresses[i], expected.begin() + addresses[i] + 240));
    }
    EXPECT_EQ(device.FirmwareMemory(0, 0xF0000), expected);
    EXPECT_EQ(device.FirmwareMemory(0xF0000, 512), Bytes(512, 0xFF));  // nothing above the range
    EXPECT_EQ(device.FirmwareChecksum(), soll);
    EXPECT_EQ(device.Installs(), 1);
    EXPECT_EQ(device.Discards(), 0);
    EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
    // The figure is the share of the three blocks with data that went out: the empty blocks
    // between them take no time and do not move it (the last block lies at the range's end).
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::size_t>>{{"0%", 0}, {"33%", 1}, {"66%", 2}, {"100%", 3}}));
}

TEST_F(FirmwareDownload, AWrongChecksumDiscardsTheFirmwareAndReportsIt) {
    InstallImage();
    device.CorruptChecksums(1);
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(203) + "\r\n\r\n" + Text(226), Text(164)}}));
    const std::vector<uint16_t> codes = Codes(TChannel::Firmware);
    EXPECT_EQ(codes.back(), 0x3059);
    EXPECT_EQ(device.Installs(), 0);
    EXPECT_EQ(device.Discards(), 1);
}

TEST_F(FirmwareDownload, AnImageOfOnly0xFFSendsNoBlockAndExpects0xFFFF) {
    Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {}));
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3054, 0x3040, 0x3055, 0x3057, 0x3058}));
    EXPECT_EQ(Firmware().LastAnswers().Checksum, 0xFFFF);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(170), Text(164)}}));
}

// Whether the job has a byte of the image to send, which the download action asks before it
// starts the job, is whether the job sends a block: a byte other than 0xFF in 0 to 0xEFFFF.
TEST_F(FirmwareDownload, SendsDataTellsWhetherTheJobSendsABlock) {
    using anvira::connect::TFirmwareDownload;
    EXPECT_FALSE(TFirmwareDownload::SendsData(nullptr));
    struct Case {
        const char* name;
        std::map<uint32_t, Bytes> runs;
        bool sends;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"only 0xFF in the range", {{0x000000, Bytes(0x200, 0xFF)}, {0xEFF00, Bytes(0x100, 0xFF)}}, false},
        {"from the range's end on", {{0xF0000, Pattern(0x100, 1)}, {0x200000, Pattern(0x10, 2)}}, false},
        {"the range's last byte", {{0xEFFFF, Bytes{0x42}}}, true},
        {"the range's first byte", {{0x000000, Bytes{0x42}}}, true},
        {"0xFF beside one byte of data", {{0x1000, Bytes{0xFF, 0xFF, 0x00, 0xFF}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        auto image = Image(0, 0x23EDFF, c.runs);
        EXPECT_EQ(TFirmwareDownload::SendsData(image.get()), c.sends);
        Firmware().InstallDownloadImage(std::move(image));
        Firmware().StartDownloadFirmware();
        ASSERT_TRUE(RunToIdle(60000));
        EXPECT_EQ(DataRequests().empty(), !c.sends);
    }
}

TEST_F(FirmwareDownload, WrongHardwareEndsTheJobBeforeTheTransferStarts) {
    device.SetSystemInfo({9, 0, 0x200000});
    InstallImage();
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(203) + "\r\n\r\n" + Text(225), Text(164)}}));
    EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3054, 0x3040}));
}

struct CancelCase {
    uint16_t code;
    int nth;
    bool corrupt;          // the checksum answer is wrong
    const char* outcome;   // "cancelled", "installed", "discarded"
};

class FirmwareCancel : public FirmwareDownload, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FirmwareCancel, ACancelAfterInstallOrDiscardNoLongerCountsTheJobEndsWithItsRealEnd) {
    const CancelCase& c = GetParam();
    InstallImage();
    if (c.corrupt)
        device.CorruptChecksums(1);
    int seen = 0;
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == c.code && ++seen == c.nth)
            Firmware().ButtonCancelClick();
    };
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle(60000));
    const std::string outcome = c.outcome;
    if (outcome == "cancelled") {
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(209), Text(210)}}));
        EXPECT_EQ(device.Installs(), 0);
    } else if (outcome == "installed") {
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(170), Text(164)}}));
        EXPECT_EQ(device.Installs(), 1);
    } else {
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(203) + "\r\n\r\n" + Text(226), Text(164)}}));
        EXPECT_EQ(device.Discards(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareCancel,
                         ::testing::Values(CancelCase{0x3040, 1, false, "cancelled"},
                                           CancelCase{0x3055, 1, false, "cancelled"},
                                           CancelCase{0x3056, 2, false, "cancelled"},
                                           CancelCase{0x3057, 1, false, "cancelled"},
                                           CancelCase{0x3058, 1, false, "installed"},
                                           CancelCase{0x3059, 1, true, "discarded"}),
                         [](const auto& info) { return std::string(info.param.outcome) + std::to_string(info.param.code); });

} // namespace
} // namespace connecttest
