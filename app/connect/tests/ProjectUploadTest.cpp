// The project upload against the emulated device: the device-data document whose hex section,
// converted back by objcopy, equals the device's memory; the reads a size needs; an end
// address beyond the project window; answers split by TCP; and every failure (a silent device,
// a cancel, a short answer, the wrong hardware, no data) leaving the project as it was.
#include "ConnectTestSupport.h"

#include <filesystem>

#include "app/connect/ConnectTexts.h"
#include "app/connect/ProjectUpload.h"
#include "app/include/TextTable.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;
using anvira::connect::TFirmwareJob;
constexpr uint32_t kArea = 0x200000;

std::string DocumentOf(const anvira::TProjectData& p) { return p.GetDeviceData().ToString(); }

// The bytes of the document's hex section as objcopy converts them (from the text's lowest
// address on).
Bytes HexSectionAsBinary(const std::string& document) {
    const std::string section(anvira::TProjectData::FlashBlockName);
    const std::string open = "<" + section + ">\r\n";
    const std::size_t from = document.find(open);
    const std::size_t to = document.find("</" + section + ">");
    if (from == std::string::npos || to == std::string::npos)
        return {};
    const std::string hex = testsupport::TempPath("upload.hex");
    const std::string bin = testsupport::TempPath("upload.bin");
    testsupport::WriteFile(hex, document.substr(from + open.size(), to - from - open.size()));
    std::string out;
    const int rc = testsupport::RunCommand(
        "objcopy -I ihex -O binary " + testsupport::ShellQuote(hex) + " " + testsupport::ShellQuote(bin), &out);
    EXPECT_EQ(rc, 0) << out;
    const std::string bytes = testsupport::ReadFile(bin);
    std::filesystem::remove(hex);
    std::filesystem::remove(bin);
    return Bytes(bytes.begin(), bytes.end());
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class ProjectUpload : public ConnectFixture {
protected:
    ProjectUpload() { host.settings.TimeoutFirmware = 10000; }

    // Fills the device's project memory from 0x200000 up to end with a pattern carrying the
    // project id, and reports end in the system information.
    Bytes Fill(uint32_t end, uint32_t id = 0x11223344) {
        Bytes memory = Pattern(end - kArea, 3);
        for (int i = 0; i < 4; ++i)
            memory[0x36 + i] = uint8_t(id >> (8 * i));
        device.SetProjectMemory(kArea, memory);
        fakedevice::TSystemInfo info;
        info.dataEnd = end;
        device.SetSystemInfo(info);
        return memory;
    }
    int Reads() const {
        int n = 0;
        for (uint16_t c : Codes(TChannel::Firmware))
            n += c == 0x3047;
        return n;
    }
    // The project as it is, to compare with after a failed job.
    struct TSnapshot {
        std::string document;
        uint32_t id;
        bool modified;
        bool operator==(const TSnapshot&) const = default;
    };
    TSnapshot Snapshot() const { return {DocumentOf(host.project), host.project.GetProjectId(), host.project.GetModified()}; }
};

TEST_F(ProjectUpload, TheDocumentHoldsTheDeviceMemoryAsObjcopyReadsIt) {
    if (!testsupport::HaveTool("objcopy"))
        GTEST_SKIP() << "objcopy is the oracle";
    const uint32_t end = kArea + 16 * 240 + 16;
    const Bytes memory = Fill(end);
    device.SetSplits(TChannel::Firmware, {3, 100});  // every answer arrives in three pieces
    Firmware().StartLoadProject();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(169), Text(164)}}));
    EXPECT_TRUE(device.Faults().empty());

    // System information, the download information, then 16 reads of 240 bytes and one of 16.
    const std::vector<fakedevice::TRequest> r = Requests(TChannel::Firmware);
    ASSERT_EQ(Reads(), 18);
    EXPECT_EQ(r.at(2).body, (Bytes{0x20, 0x00, 0x36, 0x0C}));
    for (int i = 0; i < 17; ++i) {
        const Bytes& body = r.at(3 + i).body;
        EXPECT_EQ(U24(body, 0), kArea + 240u * i) << i;
        EXPECT_EQ(body.at(3), i < 16 ? 240 : 16) << i;
    }

    const std::string document = DocumentOf(host.project);
    const std::string section(anvira::TProjectData::FlashBlockName);
    EXPECT_EQ(document.rfind("<Device>\r\n</Device>\r\n<" + section + ">\r\n:02000004", 0), 0u);
    EXPECT_NE(document.find(":00000001FF\r\n</" + section + ">\r\n"), std::string::npos);
    EXPECT_EQ(document.substr(document.size() - section.size() - 5), "</" + section + ">\r\n");
    EXPECT_EQ(HexSectionAsBinary(document), memory);
    EXPECT_EQ(host.project.GetProjectId(), 0x11223344u);
    EXPECT_TRUE(host.project.GetModified());
    EXPECT_EQ(host.saveEnabled, 1);
    EXPECT_EQ(host.progress.back(), "100%");
}

TEST_F(ProjectUpload, AFullImageTakesOneReadPer240BytesAndAnEndBeyondTheWindowIsBounded) {
    // The device reports an end past the project window: the reading stops at 0x7FFF00.
    const Bytes memory = Fill(0x7FFF00);
    fakedevice::TSystemInfo info;
    info.dataEnd = 0x900000;
    device.SetSystemInfo(info);
    Firmware().StartLoadProject();
    ASSERT_TRUE(RunToIdle(120000));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(169), Text(164)}}));
    EXPECT_EQ(Reads(), 1 + 26214);  // (0x7FFF00 - 0x200000) / 240, rounded up
    EXPECT_TRUE(device.Faults().empty());
    const Bytes last = Requests(TChannel::Firmware).back().body;
    EXPECT_EQ(U24(last, 0) + last.at(3), 0x7FFF00u);
    EXPECT_EQ(host.project.GetFlashImage().Data()[0x36], memory[0x36]);
    const anvira::THexFileData& flash = host.project.GetFlashImage();
    EXPECT_EQ(flash.Data()[0x7FFEFF - flash.dwAddrStart], memory[0x5FFEFF]);
}

TEST_F(ProjectUpload, FailuresLeaveTheProjectAsItWas) {
    const uint32_t end = kArea + 40 * 240;
    struct TCase {
        const char* name;
        std::function<void()> arm;    // before the start
        std::function<void()> during; // once the fifth read is out
        std::vector<Box> boxes;
    };
    const TCase cases[] = {
        {"a silent device", [&] { device.SilentFromRequest(TChannel::Firmware, 0x3047, 5); },
         [&] { timers.Advance(uint32_t(host.settings.TimeoutFirmware)); }, {{Text(56), Text(164)}}},
        {"a cancel", [&] { device.SetAnswerDelay(20); }, [&] { Firmware().ButtonCancelClick(); }, {{Text(209), Text(210)}}},
        {"a dropped connection", [&] { device.DropOnRequest(TChannel::Firmware, 0x3047, 5); }, nullptr,
         {{Text(206) + "\n\n" + Text(182), Text(164)}}},
        {"a short answer",
         [&] { device.SilentFromRequest(TChannel::Firmware, 0x3047, 5); },
         [&] {
             // The answer to the fifth read, with 50 of the 240 bytes it was asked for.
             const Bytes body = Requests(TChannel::Firmware).back().body;
             Bytes answer = {1, 0, 1, 0, body[0], body[1], body[2]};
             answer.resize(7 + 50, 0x5A);
             access.FirmwareTunnel->OnReceive(0x30C7, answer.data(), int(answer.size()));
         },
         {{Text(206) + "\n\nDas Ger\xE4t hat auf FW_DataRead nur 50 von 240 Bytes gesendet.", Text(164)}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        Fill(end);
        const TSnapshot before = Snapshot();
        c.arm();
        Firmware().StartLoadProject();
        ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
        if (c.during) {
            ASSERT_TRUE(WaitUntil([&] { return Reads() >= 5; }));
            c.during();
        }
        ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
        EXPECT_TRUE(Firmware().UploadJob().Data().empty());
        device.SetAnswerDelay(0);
        Spin();
    }
}

TEST_F(ProjectUpload, TheWrongHardwareOrNoDataEndTheJobBeforeAnyRead) {
    const struct {
        const char* name;
        uint16_t hardware;
        uint32_t end;
        std::string detail;
    } cases[] = {
        {"wrong hardware", 7, kArea + 240, Text(225)},
        {"no data", 1, kArea, "Das Ger\xE4t meldet keine Projektdaten (Endadresse 0x200000)."},
        {"an end below the window", 1, 0x1000, "Das Ger\xE4t meldet keine Projektdaten (Endadresse 0x1000)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        fakedevice::TSystemInfo info;
        info.hardwareId = c.hardware;
        info.dataEnd = c.end;
        device.SetSystemInfo(info);
        const TSnapshot before = Snapshot();
        Firmware().StartLoadProject();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(206) + "\n\n" + c.detail, Text(164)}}));
        EXPECT_EQ(Reads(), 0);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST(DeviceDataDocument, LinesAroundGarvosText) {
    const Bytes data = Pattern(40);
    platform::TMemoryStream doc;
    std::string error;
    ASSERT_TRUE(anvira::connect::MakeDeviceDataDocument(data.data(), data.size(), kArea + 40, doc, error)) << error;
    const std::string section(anvira::TProjectData::FlashBlockName);
    EXPECT_EQ(doc.ToString(), "<Device>\r\n</Device>\r\n<" + section + ">\r\n" +
                                  Upper(testsupport::IntelHex(kArea, std::string(data.begin(), data.end()))) + "</" +
                                  section + ">\r\n");
    // More bytes than the class holds: the assembler's refusal, no document.
    platform::TMemoryStream refused;
    EXPECT_FALSE(anvira::connect::MakeDeviceDataDocument(data.data(), data.size(), kArea + 10, refused, error));
    EXPECT_FALSE(error.empty());
}

// Bytes 4-6 of the read answer carry nothing the PC may rely on: whether the device puts the
// address read there or other bytes, the upload takes the data behind them.
TEST_F(ProjectUpload, TheReadAnswersBytesFourToSixAreNotEvaluated) {
    for (bool address : {false, true}) {
        SCOPED_TRACE(address ? "the address read" : "other bytes");
        device.ClearLog();
        boxes.calls.clear();
        device.SetDataReadAddress(address);
        const uint32_t end = kArea + 3 * 240 + 7;
        const Bytes memory = Fill(end, address ? 0x01010101 : 0x02020202);
        Firmware().StartLoadProject();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(169), Text(164)}}));
        Bytes flash(memory.size());
        ASSERT_EQ(host.project.GetFlashBuffer(kArea, int32_t(flash.size()), flash.data(), false), int32_t(flash.size()));
        EXPECT_EQ(flash, memory);
    }
}

} // namespace
} // namespace connecttest
