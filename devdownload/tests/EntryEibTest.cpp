// The exported EIB entry: its settings files, its download log, and the failures it turns into
// its result and boxes.
#include <filesystem>
#include <map>

#include "EibFixture.h"
#include "devdownload/DownloadEIB.h"
#include "devdownload/DyraDownloadEIB.h"
#include "platform/Stream.h"
#include "testing/support/HexText.h"

namespace istrentest {
namespace {

// Fixture for the exported entry: it gives the entry a recording progress dialog, a device model,
// a settings file under the sandbox's common folder, a log folder under commondocs, and an old and
// a new data stream.
class EntryEib : public EibFixture {
protected:
    void SetUp() override {
        EibFixture::SetUp();
        // Each dialog the entry asks for is recorded in shown, and abortOnLine is copied into it
        // when it is made, so a test must set abortOnLine before Run.
        holmar::SetEtsProgressDialogFactory([this](holmar::IEtsClient*, void*) {
            auto p = std::make_unique<EibProgress>();
            shown = p.get();
            shown->abortOnLine = abortOnLine;
            return p;
        });
        tool->WithDevice([](faketool::DeviceModel& d) {
            d.maskVersion = 0x0701;
            return 0;
        });
        std::filesystem::create_directories(root + "/common/Torvin/Olvane/Dyra");
        logFolder = root + "/commondocs/Torvin/Olvane/Dyra";
        std::filesystem::create_directories(logFolder);
        // Switches the download log on and names it eib.log; the first test expects that file in
        // logFolder.
        Global("[Zielsystem]\r\nHardwareId1=4660\r\nSystem.Soll.wFirmware=22136\r\n"
               "[DownloadLog]\r\nProtokoll=1\r\nDatei=eib.log\r\n");
        // The new data holds 20 bytes at 0x200100 to 0x200113, each equal to its offset 0 to 19;
        // the old data holds one byte at 0x200000.
        std::map<uint32_t, uint8_t> bytes;
        for (uint32_t i = 0; i < 20; ++i) bytes[0x200100 + i] = uint8_t(i);
        newData = platform::TMemoryStream(Document(bytes));
        oldData = platform::TMemoryStream(Document({{0x200000, 0x01}}));
    }
    void TearDown() override {
        holmar::SetEtsProgressDialogFactory({});
        EibFixture::TearDown();
    }
    // A document is the flash block's name in angle brackets on its own CRLF line, followed by the
    // bytes as Intel hex text.
    static std::string Document(const std::map<uint32_t, uint8_t>& bytes) {
        return "<" + std::string(istren::TDownloadEIB::kFlashBlock) + ">\r\n" + testsupport::IntelHex(bytes);
    }
    void Global(const std::string& text) {
        testsupport::WriteFile(root + "/common/Torvin/Olvane/Dyra/Global2.ini", text);
    }
    // Only the mode and the settings name change between tests; the name defaults to the folder
    // the fixture creates under common.
    bool Run(uint16_t mode, const char* name = "Dyra") {
        return DyraDownloadEIB(client.get(), &oldData, &newData, nullptr, 7, 0x1105, 0xFFFF,
                               esmund::tagEIB_BASE_PROGRAMMING{}, mode, 0, name);
    }

    std::string logFolder;
    platform::TMemoryStream oldData, newData;
    EibProgress* shown = nullptr;
    std::string abortOnLine;
};

TEST_F(EntryEib, ADownloadRunsToItsEndAndLogsWhenAsked) {
    ASSERT_TRUE(Run(0x0002));
    const std::string text = testsupport::ReadFile(logFolder + "/eib.log");
    // rfind from position 0 matches only at the start, so the log must begin with the entry's
    // line.
    EXPECT_EQ(text.rfind("DyraDownloadEIB()\r\n", 0), 0u);
    EXPECT_NE(text.find("TDownloadEIB::~TDownloadEIB()"), std::string::npos);
    EXPECT_TRUE(boxes.calls.empty());
    // A successful run leaves the old data stream filled.
    EXPECT_GT(oldData.Size(), 0);

    // A log name that would leave the folder is not taken; without Protokoll no file is made.
    Global("[Zielsystem]\r\nHardwareId1=4660\r\nSystem.Soll.wFirmware=22136\r\n"
           "[DownloadLog]\r\nProtokoll=1\r\nDatei=../../../escape.log\r\n");
    ASSERT_TRUE(Run(0x0002));
    // The refused name falls back to ProtokollDatei.log inside the log folder.
    EXPECT_TRUE(std::filesystem::exists(logFolder + "/ProtokollDatei.log"));
    EXPECT_FALSE(std::filesystem::exists(root + "/commondocs/escape.log"));
    Global("[Zielsystem]\r\nHardwareId1=4660\r\nSystem.Soll.wFirmware=22136\r\n"
           "[DownloadLog]\r\nProtokoll=0\r\nDatei=quiet.log\r\n");
    ASSERT_TRUE(Run(0x0002));
    EXPECT_FALSE(std::filesystem::exists(logFolder + "/quiet.log"));
}

TEST_F(EntryEib, AUserAbortGivesItsBoxAndEmptiesTheOldData) {
    // EibProgress::Line prefixes text from EtsMeterSetText1 with "1:", so the abort comes with the
    // first such line.
    abortOnLine = "1:Download Dyra";
    EXPECT_FALSE(Run(0x0002));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Abbruch durch Benutzer");
    EXPECT_EQ(boxes.calls[0].caption, "Download Dyra");
    EXPECT_EQ(boxes.calls[0].style, 0x10010u);
    // An abort empties the old data stream.
    EXPECT_EQ(oldData.Size(), 0);
}

TEST_F(EntryEib, ASilentDeviceAndAFailingCouplerGiveTheirMessages) {
    device->With([](faketool::DyraState& s) {
        s.silent = true;
        return 0;
    });
    // The failed system query gives the first box, and the unknown hardware gives the second.
    EXPECT_FALSE(Run(0x0002));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text.rfind("Fehler bei der Systemabfrage!\nFile: ", 0), 0u);
    EXPECT_EQ(boxes.calls[0].caption, "Download");
    EXPECT_EQ(boxes.calls[1].text, "falsches Zielsystem, unbekannte Hardware");
    EXPECT_EQ(boxes.calls[1].caption, "Download Dyra");
    EXPECT_EQ(oldData.Size(), 0);

    // The coupler does not answer: its detail box, no further box, the old data stays.
    oldData = platform::TMemoryStream(Document({{0x200000, 0x01}}));
    boxes.calls.clear();
    tool->FailTimes(5201, 1, 3);
    EXPECT_FALSE(Run(0x0002));
    EXPECT_TRUE(boxes.calls.empty());
    // The entry reports this failure through the detail box that EibFixture installs with
    // SetEibDetailBox, not through the recorded boxes.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].message, "BCU nicht zu erreichen, bitte pr\xFC" "fen Sie die physikalische Adresse.");
    EXPECT_GT(oldData.Size(), 0);
}

TEST_F(EntryEib, NothingIsRaisedToTheHost) {
    // Nothing to do and nothing given: the constructor's box, nothing on the bus.
    newData.Clear();
    oldData.Clear();
    // With mode 0 and both streams empty, the entry stops before talking to the tool, so no block
    // reaches it.
    EXPECT_FALSE(Run(0x0000));
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].details, "_NewData->Size() == NULL");
    EXPECT_EQ(tool->BlockCount(), 0u);
    EXPECT_TRUE(boxes.calls.empty());

    // No common documents folder: a box and false, no exception.
    std::filesystem::remove_all(root + "/commondocs");
    EXPECT_FALSE(Run(0x0002));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text.rfind("Common-Directory not found:\n ", 0), 0u);
    // A null settings name and one that would lead out of the product folder.
    EXPECT_FALSE(Run(0x0002, nullptr));
    EXPECT_FALSE(Run(0x0002, "../.."));
}

} // namespace
} // namespace istrentest
