// The project download against the emulated device: the request sequence of the pages, the
// first and the last page, a page of only 0xFF, the page checksums computed here, one retry
// per page and then failure, the hardware and firmware checks, cancel in each phase, progress,
// and the device memory equal to the image at the end.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "app/include/TextTable.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;
using anvira::connect::TFirmwareJob;

constexpr uint16_t kFirmwareId = 0x0307;
constexpr uint32_t kArea = 0x200000;
constexpr uint32_t kAreaEnd = 0x7FFEFF;
constexpr uint32_t kPages = 96;

uint32_t PageStart(uint32_t page) { return kArea + page * 0x10000; }
uint32_t PageSize(uint32_t page) { return page == kPages - 1 ? 0xFF00 : 0x10000; }

class ProjectDownload : public ConnectFixture {
protected:
    ProjectDownload() {
        fakedevice::TSystemInfo info;
        info.firmwareId = kFirmwareId;
        device.SetSystemInfo(info);
        host.settings.TimeoutFirmware = 10000;  // jobs take their time under the sanitizers
    }

    // First page full, second page only 0xFF, a few bytes in the middle of the third, the
    // last page full; the firmware id the project needs at 0x20056E.
    void InstallImage() {
        runs = {{PageStart(0), Pattern(0x10000, 1)},
                {PageStart(2) + 0x5123, Bytes{0x11, 0x22, 0x33}},
                {PageStart(kPages - 1), Pattern(0xFF00, 5)}};
        Bytes& first = runs[PageStart(0)];
        first[0x56E] = uint8_t(kFirmwareId);
        first[0x56F] = uint8_t(kFirmwareId >> 8);
        auto image = Image(kArea, kAreaEnd, runs);
        expected = Bytes(image->Data(), image->Data() + image->Size());
        imageCopy = Image(kArea, kAreaEnd, runs);
        Firmware().InstallDownloadImage(std::move(image));
    }

    // The requests of the firmware connection from the first page on, split into pages.
    struct Page {
        uint32_t start = 0, size = 0;
        std::vector<fakedevice::TRequest> writes;
        std::vector<uint16_t> codes;
        uint32_t checksumStart = 0, checksumSize = 0;
    };
    std::vector<Page> Pages() const {
        std::vector<Page> pages;
        for (const auto& r : device.Requests(TChannel::Firmware)) {
            if (r.code == 0x3043)
                pages.emplace_back();
            if (pages.empty())
                continue;
            Page& p = pages.back();
            p.codes.push_back(r.code);
            if (r.code == 0x3045) {
                p.start = U24(r.body, 0);
                p.size = U24(r.body, 3);
                EXPECT_EQ(r.body.at(6), 0x00);
                EXPECT_EQ(r.body.at(7), 0xFF);
            }
            if (r.code == 0x3048)
                p.writes.push_back(r);
            if (r.code == 0x3044) {
                p.checksumStart = U24(r.body, 0);
                p.checksumSize = U24(r.body, 3);
            }
        }
        return pages;
    }

    std::map<uint32_t, Bytes> runs;
    Bytes expected;
    std::unique_ptr<anvira::THexFileData> imageCopy;
};

TEST_F(ProjectDownload, TheImageIsWrittenPageByPageAndTheDeviceMemoryEqualsItAtTheEnd) {
    InstallImage();
    // Each figure with the number of requests the device had received when it was shown.
    std::vector<std::pair<std::string, std::size_t>> shown;
    host.OnProgress = [&](const std::string& text) { shown.push_back({text, device.Requests(TChannel::Firmware).size()}); };
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(168), Text(164)}}));
    EXPECT_EQ(device.ProjectMemory(kArea, kAreaEnd - kArea + 1), expected);
    EXPECT_TRUE(device.ApplicationRunning());
    EXPECT_TRUE(device.Faults().empty());
    EXPECT_EQ(Firmware().DownloadImage(), nullptr);  // the job's end frees the image
    EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));

    const std::vector<uint16_t> codes = Codes(TChannel::Firmware);
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(std::vector<uint16_t>(codes.begin(), codes.begin() + 4), (std::vector<uint16_t>{0x3053, 0x3040, 0x3047, 0x3041}));
    EXPECT_EQ(codes.back(), 0x3042);
    const Bytes read = Requests(TChannel::Firmware).at(2).body;
    EXPECT_EQ(read, (Bytes{0x20, 0x00, 0x36, 0x0C}));

    const std::vector<Page> pages = Pages();
    ASSERT_EQ(pages.size(), kPages);
    for (uint32_t i = 0; i < kPages; ++i) {
        const Page& p = pages[i];
        EXPECT_EQ(p.start, PageStart(i)) << i;
        EXPECT_EQ(p.size, PageSize(i)) << i;
        EXPECT_EQ(p.checksumStart, PageStart(i)) << i;
        EXPECT_EQ(p.checksumSize, PageSize(i)) << i;
        // Retrigger, announce, the blocks with data, stop, checksum.
        std::vector<uint16_t> sequence = {0x3043, 0x3045};
        sequence.insert(sequence.end(), p.writes.size(), 0x3048);
        sequence.insert(sequence.end(), {0x3046, 0x3044});
        if (i == kPages - 1)
            sequence.push_back(0x3042);
        EXPECT_EQ(p.codes, sequence) << i;
        // The checksum of the page as computed here from the image is the device's.
        EXPECT_EQ(ChecksumOf(*imageCopy, PageStart(i), PageSize(i)), device.ProjectChecksum(PageStart(i), PageSize(i)))
            << i;
        for (const auto& w : p.writes) {
            const uint32_t a = U24(w.body, 0);
            EXPECT_EQ((a - PageStart(i)) % 240, 0u) << i;
            EXPECT_EQ(Bytes(w.body.begin() + 3, w.body.end()),
                      Bytes(expected.begin() + (a - kArea), expected.begin() + (a - kArea) + (w.body.size() - 3)));
        }
    }
    // The first page: 273 blocks of 240 bytes and one of 16 at 0x20FFF0.
    ASSERT_EQ(pages[0].writes.size(), 274u);
    EXPECT_EQ(U24(pages[0].writes.back().body, 0), 0x20FFF0u);
    EXPECT_EQ(pages[0].writes.back().body.size(), 3u + 16);
    // A page of only 0xFF sends no data, its checksum is 0xFFFF.
    EXPECT_TRUE(pages[1].writes.empty());
    EXPECT_EQ(ChecksumOf(*imageCopy, PageStart(1), 0x10000), 0xFFFF);
    EXPECT_EQ(ChecksumOf(*imageCopy, PageStart(5), 0x10000), 0xFFFF);
    // The third page: one block with the three bytes.
    ASSERT_EQ(pages[2].writes.size(), 1u);
    EXPECT_EQ(U24(pages[2].writes[0].body, 0), PageStart(2) + 0x5123 / 240 * 240);
    // The last page: 272 blocks of 240 bytes, up to 0x7FFEFF.
    ASSERT_EQ(pages[kPages - 1].writes.size(), 272u);
    EXPECT_EQ(U24(pages[kPages - 1].writes.back().body, 0), 0x7FFE10u);
    EXPECT_EQ(pages[kPages - 1].writes.back().body.size(), 3u + 240);

    // The figure is the share of the requests of the pages (from the first watchdog retrigger
    // to the last checksum) that the device has received: it grows with the blocks of a page
    // with data and with each empty page, stays below 100 % while pages are still to come, and
    // is 100 % once the last page has been checked.
    std::size_t loopStart = 0;
    while (codes[loopStart] != 0x3043)
        ++loopStart;
    const std::size_t total = codes.size() - 1 - loopStart;  // all but the application start
    ASSERT_GE(shown.size(), kPages + 1);
    EXPECT_EQ(shown.back(), (std::pair<std::string, std::size_t>{"100%", codes.size() - 1}));
    unsigned previous = 0;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const std::size_t sent = shown[i].second - loopStart;
        const unsigned figure = unsigned(std::min<std::size_t>(99, sent * 100 / total));
        EXPECT_EQ(shown[i].first, std::to_string(figure) + "%") << i;
        EXPECT_GE(figure, previous) << i;
        previous = figure;
    }
    // Over the 92 empty pages between the third and the last one the figure moves by their share
    // of the requests (4 of 931 each).
    const auto at = [&](uint32_t page) {  // the figure shown at the announcement of a page
        std::size_t announcements = 0;
        for (std::size_t i = loopStart; i < codes.size(); ++i)
            if (codes[i] == 0x3045 && announcements++ == page)
                for (const auto& [text, received] : shown)
                    if (received == i)
                        return text;
        return std::string();
    };
    EXPECT_EQ(total, 96u * 4 + 274 + 1 + 272);
    EXPECT_EQ(at(0), "0%");
    EXPECT_EQ(at(3), "30%");   // 274 + 4 + 1 + 4 + 4 + 1 requests of 931 before its announcement
    EXPECT_EQ(at(50), "51%");
    EXPECT_EQ(at(kPages - 1), "70%");
}

TEST_F(ProjectDownload, WithShowDLAddrEachBlockShowsItsAddress) {
    host.settings.ShowDLAddr = true;
    InstallImage();
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "0x20FFF0"), host.progress.end());
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "0x7FFE10"), host.progress.end());
    // The page-start figure is still shown; the blocks show their addresses instead of a figure.
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "30%"), host.progress.end());
    EXPECT_EQ(std::count_if(host.progress.begin(), host.progress.end(),
                            [](const std::string& p) { return p.back() == '%'; }),
              kPages + 1);
}

TEST_F(ProjectDownload, AWrongPageChecksumSendsThePageOnceMore) {
    InstallImage();
    device.CorruptChecksums(1);
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(168), Text(164)}}));
    const std::vector<Page> pages = Pages();
    ASSERT_EQ(pages.size(), kPages + 1);
    EXPECT_EQ(pages[0].start, PageStart(0));
    EXPECT_EQ(pages[1].start, PageStart(0));  // the same page again, from its start
    EXPECT_EQ(pages[1].writes.size(), 274u);
    EXPECT_EQ(device.ProjectMemory(kArea, kAreaEnd - kArea + 1), expected);
    // The page sent again adds its requests to the whole: the figure never goes back, and it
    // stays below 100 % until the last page has been checked.
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), "100%");
    int previous = 0;
    for (std::size_t i = 0; i + 1 < host.progress.size(); ++i) {
        const int figure = std::stoi(host.progress[i]);
        EXPECT_GE(figure, previous) << i;
        EXPECT_LT(figure, 100) << i;
        previous = figure;
    }
    EXPECT_GT(previous, 60);
}

TEST_F(ProjectDownload, EveryPageHasItsOwnRetry) {
    InstallImage();
    device.CorruptChecksums(1);
    int checksums = 0;
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == 0x3044 && ++checksums == 4)  // page 0 twice, page 1, then page 2
            device.CorruptChecksums(1);
    };
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(168), Text(164)}}));
    EXPECT_EQ(Pages().size(), kPages + 2);
}

TEST_F(ProjectDownload, ASecondWrongChecksumOfAPageEndsTheJob) {
    InstallImage();
    device.CorruptChecksums(2);
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    const uint16_t soll = ChecksumOf(*imageCopy, PageStart(0), 0x10000);
    const std::string text = anvira::connect::Format(
        "%s\r\n\r\n%s\r\n\r\nBlockStart: 0x200000\r\nBlockEnde: 0x20FFFF\r\nChecksummeIst: %u\r\nChecksummeSoll: %u",
        Text(205).c_str(), Text(226).c_str(), unsigned(uint16_t(soll + 1)), unsigned(soll));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{text, Text(164)}}));
    EXPECT_EQ(Pages().size(), 2u);
    const std::vector<uint16_t> codes = Codes(TChannel::Firmware);
    EXPECT_EQ(codes.back(), 0x3044);  // nothing after the second checksum, no application start
    EXPECT_EQ(Firmware().DownloadImage(), nullptr);
}

TEST_F(ProjectDownload, WrongHardwareOrFirmwareEndsTheJobBeforeTheApplicationStops) {
    struct Case {
        uint16_t hardwareId;
        uint16_t firmwareId;
        int detail;
    };
    for (const Case& c : {Case{7, kFirmwareId, 225}, Case{1, kFirmwareId + 1, 224}}) {
        boxes.calls.clear();
        device.ClearLog();
        device.SetSystemInfo({c.hardwareId, c.firmwareId, 0x200000});
        InstallImage();
        Firmware().StartDownloadProject();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(205) + "\r\n\r\n" + Text(c.detail), Text(164)}}));
        EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3053, 0x3040}));
        EXPECT_TRUE(device.ApplicationRunning());
    }
}

TEST_F(ProjectDownload, TheHardwareCheckComparesSixteenBits) {
    host.settings.HardwareId[0] = 0x10001;
    host.settings.HardwareId[1] = 5;
    host.settings.HardwareId[2] = 6;
    device.SetSystemInfo({1, kFirmwareId, 0x200000});
    device.SilentFromRequest(TChannel::Firmware, 0x3047);
    InstallImage();
    Firmware().StartDownloadProject();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Firmware).size() == 3; }));
    EXPECT_TRUE(Firmware().Fields().HardwareOk);
}

struct CancelCase {
    uint16_t code;  // cancel when this request arrives
    int nth;
    bool cancelled;
};

class ProjectCancel : public ProjectDownload, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ProjectCancel, ACancelEndsTheJobAtItsNextStepUnlessTheApplicationStartHasGoneOut) {
    const CancelCase& c = GetParam();
    InstallImage();
    int seen = 0;
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == c.code && ++seen == c.nth)
            Firmware().ButtonCancelClick();
    };
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    Spin();
    if (c.cancelled) {
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(209), Text(210)}}));
        // The cancel took effect with the answer to the request it came with.
        const std::vector<uint16_t> codes = Codes(TChannel::Firmware);
        std::size_t at = 0;
        int n = 0;
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == c.code && ++n == c.nth)
                at = i;
        EXPECT_EQ(at, codes.size() - 1) << std::hex << c.code;
    } else {
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(168), Text(164)}}));
        EXPECT_TRUE(device.ApplicationRunning());
    }
    EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
    EXPECT_EQ(Firmware().DownloadImage(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Firmware); }));
}

INSTANTIATE_TEST_SUITE_P(Project, ProjectCancel,
                         ::testing::Values(CancelCase{0x3053, 1, true}, CancelCase{0x3040, 1, true},
                                           CancelCase{0x3047, 1, true}, CancelCase{0x3041, 1, true},
                                           CancelCase{0x3043, 2, true}, CancelCase{0x3045, 1, true},
                                           CancelCase{0x3048, 10, true}, CancelCase{0x3046, 3, true},
                                           CancelCase{0x3044, 1, true}, CancelCase{0x3042, 1, false}),
                         [](const auto& info) {
                             return anvira::connect::Format("Code%04XNo%d", unsigned(info.param.code), info.param.nth);
                         });

TEST_F(ProjectDownload, TheJobLogsItsStepsAndBlocksWhileTheLogWindowExists) {
    host.logging = true;
    InstallImage();
    Firmware().StartDownloadProject();
    ASSERT_TRUE(RunToIdle(60000));
    auto has = [&](const std::string& line) {
        return std::find(host.log.begin(), host.log.end(), line) != host.log.end();
    };
    EXPECT_TRUE(has("State:    AT_DLProjNone"));
    EXPECT_TRUE(has("DownloadStart: ADDR: 0x200000, Size: 65536"));
    EXPECT_TRUE(has("Block bei 0x20FFF0 Size: 16 enth\xE4lt Daten: 1"));
    EXPECT_TRUE(has("Block bei 0x210000 Size: 240 enth\xE4lt Daten: 0"));
    EXPECT_TRUE(has("Ende der Page erreicht"));
    EXPECT_TRUE(has("Ende der Daten erreicht"));
    EXPECT_TRUE(has("Hole Checksumme f\xFCr 0x7F0000 65280"));
    EXPECT_TRUE(has("Firmware-Verbindung: CSF_Authorized -> CSF_Finished"));
}

} // namespace
} // namespace connecttest
