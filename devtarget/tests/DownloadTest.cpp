// The project download against the fake tool's model of the display device: the modes, the
// old-data file and its rebuilding from the firmware file, the debug abort, failures, a second
// download that needs a new reading, answers the device left out, and the physical address.
// The flash's write log shows what was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/download/Filehandling.h"
#include "testing/support/HexText.h"

namespace {

using namespace nerrin;
using nerrintest::Nerrin;
using testsupport::IntelHex;

using nerrintest::DeviceData;

class ProjectDownload : public Nerrin {
protected:
    void SetUp() override {
        Nerrin::SetUp();
        WantedFirmwareOnTheDevice(0x11223344);
        application = {{0x10000, 0x12}, {0x10001, 0x34}, {0x10100, 0x56}};
        firmware = {{0x0000, 0xA1}, {0x0001, 0xA2}};
    }
    TDyraZielsystem& Ready() {
        TDyraZielsystem& t = Make();
        *t.pZielsystem->pStream = platform::TMemoryStream(DeviceData(firmware, application));
        EXPECT_TRUE(t.Auslesen());
        dyra->With([](faketool::DyraDeviceState& s) {
            s.writes.clear();
            s.commands.clear();
            return 0;
        });
        return t;
    }
    std::string Commands() {
        return dyra->With([](faketool::DyraDeviceState& s) { return s.commands; });
    }
    std::string OldDataFile(uint32_t id) const { return root + "/" + holmar::OldDataFileName(id); }
    std::string FirmwareFile(const std::string& version, const std::map<uint32_t, uint8_t>& bytes) {
        testsupport::WriteFile(root + "/fw" + version + ".h86", IntelHex(bytes));
        Ini("UserBiosFirmware", version, "fw" + version + ".h86");
        return root + "/fw" + version + ".h86";
    }

    std::map<uint32_t, uint8_t> application, firmware;
};

TEST_F(ProjectDownload, ANormalDownloadSendsEveryByteAndKeepsTheOldData) {
    Ini("Download", "UserMemAlles", "1");
    TDyraZielsystem& t = Ready();
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Get("Download", "UserMemAlles"), "0");
    // The firmware is the wanted one: only the application goes.
    EXPECT_EQ(Written(), application);
    // Stop, the clusters (start, stop, checksum), start again.
    const std::string c = Commands();
    EXPECT_EQ(c.front(), 'A');
    EXPECT_EQ(c.back(), 'B');
    EXPECT_NE(c.find('E'), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(OldDataFile(t.pZielsystem->dwProjektId)));
    EXPECT_FALSE(Traced("TDyraZielsystem::RebuildOldData"));
    EXPECT_EQ(progress->lines.back(), "2:Speicher aufr\xE4umen");
}

TEST_F(ProjectDownload, AFastDownloadSendsOnlyWhatChangedSinceTheLastOne) {
    TDyraZielsystem& first = Ready();
    ASSERT_TRUE(first.Download());
    const uint32_t id = first.pZielsystem->dwProjektId;
    ASSERT_EQ(dyra->With([](faketool::DyraDeviceState& s) { return s.projectId; }), id);
    zs.reset();
    application[0x10001] = 0x35;
    TDyraZielsystem& t = Ready();
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Written(), (std::map<uint32_t, uint8_t>{{0x10001, 0x35}}));
    EXPECT_FALSE(Traced("TDyraZielsystem::RebuildOldData"));
}

TEST_F(ProjectDownload, WithoutOldDataTheOldFirmwareIsRebuiltFromItsFile) {
    // The device runs 257 and 258 is wanted; the last download's data are gone.
    FirmwareFile("257", {{0x0000, 0xA1}, {0x0001, 0x00}});
    TDyraZielsystem& t = Ready();
    t.pZielsystem->System.Ist.wFirmware = 257;
    dyra->With([](faketool::DyraDeviceState& s) {
        s.flash = {{0x0000, 0xA1}, {0x0001, 0x00}};  // what firmware 257 left in the flash
        return 0;
    });
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(Traced("TDyraZielsystem::RebuildOldData"));
    EXPECT_TRUE(Traced("TDyraZielsystem::OldFirmwareLoadFromFile"));
    // The firmware goes against the rebuilt image: its one changed byte, and the application.
    std::map<uint32_t, uint8_t> expected = application;
    expected[0x0001] = 0xA2;
    EXPECT_EQ(Written(), expected);
    EXPECT_FALSE(Traced("dlmFast => dlmNormal"));
}

TEST_F(ProjectDownload, WithoutOldDataOrFirmwareFileTheDownloadGoesOn) {
    TDyraZielsystem& t = Ready();
    t.pZielsystem->System.Ist.wFirmware = 257;
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(Traced("***** WARNUNG! *****"));
    EXPECT_TRUE(Traced("No Path for: UserBiosFirmware = 257"));
    std::map<uint32_t, uint8_t> expected = application;
    expected.insert(firmware.begin(), firmware.end());
    EXPECT_EQ(Written(), expected);
}

TEST_F(ProjectDownload, AMissingFirmwareFileEndsTheDownloadBeforeTheDevice) {
    Ini("UserBiosFirmware", "257", "fehlt.h86");
    TDyraZielsystem& t = Ready();
    t.pZielsystem->System.Ist.wFirmware = 257;
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Keine Firmware-Datei vorhanden!");
    EXPECT_EQ(boxes[0].details, "sHexPfad = \"" + root + "/fehlt.h86\"");
    EXPECT_EQ(Commands(), "");
    EXPECT_TRUE(Written().empty());
}

// The firmware file of the device's version cut at a line end would be taken for what the
// device holds: like a missing one it ends the download before the device, naming the file.
TEST_F(ProjectDownload, ACutFirmwareFileEndsTheDownloadBeforeTheDevice) {
    const std::string file = FirmwareFile("257", {{0x0000, 0xA1}, {0x0001, 0x00}});
    const std::string whole = testsupport::ReadFile(file);
    testsupport::WriteFile(file, whole.substr(0, whole.find(":00000001FF")));
    TDyraZielsystem& t = Ready();
    t.pZielsystem->System.Ist.wFirmware = 257;
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Firmware konnte nicht gelesen werden!");
    EXPECT_EQ(boxes[0].details, "sHexPfad = \"" + file +
                                    "\"\nDie Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 2.");
    EXPECT_EQ(Commands(), "");
    EXPECT_TRUE(Written().empty());
}

TEST_F(ProjectDownload, TheDebugAbortStopsBeforeTheDevice) {
    Ini("Compiler", "DebugAbbruch1", "1");
    TDyraZielsystem& t = Ready();
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(messageBoxes.calls.size(), 1u);
    const auto& m = messageBoxes.calls[0];
    EXPECT_EQ(m.caption, "TDyraZielsystem::Download-Error");
    EXPECT_EQ(m.style, platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
    EXPECT_EQ(m.text.rfind("Automatischer Debug-Abbruch vor Download!!!!!\nFile: DyraDownload\nLine: ", 0), 0u);
    EXPECT_EQ(m.text.back(), '\n');
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "nicht spezifizierter Abbruch");
    EXPECT_EQ(boxes[0].caption, "Dyra");
    EXPECT_TRUE(Traced("Automatischer Debug-Abbruch vor Download!"));
    EXPECT_TRUE(Traced("TEtsDevice::DatenReadFromFile"));
    EXPECT_EQ(Commands(), "");
    // The setting is read as it is, never written back.
    EXPECT_EQ(Get("Compiler", "DebugAbbruch1"), "1");
}

TEST_F(ProjectDownload, AnyOtherDebugValueDoesNotAbort) {
    for (const char* v : {"0", "11", " 1x"}) {
        SCOPED_TRACE(v);
        Ini("Compiler", "DebugAbbruch1", v);
        TDyraZielsystem& t = Ready();
        EXPECT_TRUE(t.Download());
        EXPECT_TRUE(messageBoxes.calls.empty());
        zs.reset();
    }
}

TEST_F(ProjectDownload, AFailedTransferLeavesTheApplicationStoppedAndNoNewOldData) {
    Ini("Download", "UserMemAlles", "1");
    TDyraZielsystem& t = Ready();
    tool->FailTimes(5100, 100, -1);
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    const std::string c = Commands();
    EXPECT_EQ(c.find('B'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(OldDataFile(t.pZielsystem->dwProjektId)));
}

// A break pressed in the tool's own dialog is the user's abort, reported once; a bus driver that
// the tool cannot restart ends the download at its one box, with no detail box after it.
TEST_F(ProjectDownload, TheToolsBreakAndALostBusDriverEndTheDownloadAtTheFirstPage) {
    Ini("Download", "UserMemAlles", "1");
    {
        TDyraZielsystem& t = Ready();
        tool->ClearRecords();
        tool->FailTimes(5100, 1, 10);
        EXPECT_FALSE(t.Download());
        EXPECT_EQ(BlocksOf(5100).size(), 1u) << "no repeat, no other mode";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
        EXPECT_TRUE(messageBoxes.calls.empty());
        zs.reset();
    }
    boxes.clear();
    Ini("Download", "UserMemAlles", "1");
    TDyraZielsystem& t = Ready();
    tool->ClearRecords();
    tool->WithDevice([](faketool::DeviceModel& d) {
        d.results[5100].clear();
        // The run fails, and so does the restart of the bus communication after it.
        d.runProcedure = [](faketool::DeviceModel& m) {
            m.results[5201].push_back(-100);
            return std::int16_t(3);
        };
        return 0;
    });
    EXPECT_FALSE(t.Download());
    EXPECT_EQ(BlocksOf(5100).size(), 1u);
    ASSERT_EQ(messageBoxes.calls.size(), 1u);
    EXPECT_EQ(messageBoxes.calls[0].caption, "TADM1::AfterEibErrorProcedure");
    EXPECT_TRUE(boxes.empty()) << "the driver's box is the one message";
    EXPECT_EQ(t.sLastMessage, "ETS2-Treiber-Fehler!\n\nEts2Cdi->EibStartComm()\n");
    EXPECT_EQ(Commands().find('B'), std::string::npos) << "nothing more went to the device";
}

TEST_F(ProjectDownload, ADownloadWithoutReadingTheDeviceIsRefused) {
    TDyraZielsystem& t = Make();
    *t.pZielsystem->pStream = platform::TMemoryStream(DeviceData(firmware, application));
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Das Ger\xE4t wurde nicht ausgelesen");
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(Commands(), "");
}

TEST_F(ProjectDownload, AFailedReadingAfterASuccessfulOneRefusesTheDownloadToo) {
    TDyraZielsystem& t = Ready();
    dyra->With([](faketool::DyraDeviceState& s) {
        s.firmware = 257;
        return 0;
    });
    EXPECT_FALSE(t.Auslesen());
    boxes.clear();
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Das Ger\xE4t wurde nicht ausgelesen");
    EXPECT_TRUE(Written().empty());
}

TEST_F(ProjectDownload, ThePhysicalAddressIsProgrammedOnlyWhenAsked) {
    TDyraZielsystem& t = Make();
    t.SetMode(0);
    tool->ClearRecords();
    EXPECT_TRUE(t.ProgPhysAddress());
    for (const auto& b : tool->Blocks()) EXPECT_EQ(b.code, 1000) << "a bus request";  // settings only
    EXPECT_TRUE(Traced("TDyraZielsystem::ProgPhysAddress"));
    t.SetMode(1);
    t.SetMedium(holmar::medUndefined);
    EXPECT_FALSE(t.ProgPhysAddress());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Das Medium ist nicht definiert!");
}

} // namespace

// A download changes the device's project id (first to the invalid one): the reading it relied on
// no longer describes the device. A second download without a new reading, here after one that
// failed with the first cluster already filled, would take the old-data file of the id read
// before, skip that cluster as unchanged and report success over the lost bytes: it is refused.
TEST_F(ProjectDownload, ASecondDownloadNeedsANewReadingOfTheDevice) {
    TDyraZielsystem& first = Ready();
    ASSERT_TRUE(first.Download());
    zs.reset();
    application[0x10100] = 0x57;
    Ini("Download", "UserMemAlles", "1");
    TDyraZielsystem& t = Ready();
    tool->FailTimes(5100, 6, -1);  // every try of the normal and the full download
    EXPECT_FALSE(t.Download());
    auto flash = [&](uint32_t a) { return dyra->With([a](faketool::DyraDeviceState& s) { return s.Flash(a); }); };
    ASSERT_EQ(flash(0x10000), 0xFF) << "the first cluster was filled before its page failed";
    boxes.clear();
    EXPECT_FALSE(t.Download());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Das Ger\xE4t wurde nicht ausgelesen");
    // After a new reading the download gets the device right again.
    boxes.clear();
    ASSERT_TRUE(t.Auslesen());
    ASSERT_TRUE(t.Download());
    EXPECT_TRUE(boxes.empty());
    for (const auto& [a, v] : application) EXPECT_EQ(flash(a), v) << std::hex << a;
}

// A device that does not answer a request leaves its answer area as it was: the answer of the
// request before (here the system information, whose first bytes would read as a project id,
// or the checksum of a cluster with the same bytes) is not taken for the device's answer.
TEST_F(ProjectDownload, AnAnswerAreaLeftAsItWasIsNoAnswer) {
    auto silentFor = [&](char letter) {
        tool->WithDevice([letter](faketool::DeviceModel& d) {
            auto inner = d.mailbox;
            // The request never reaches the loader, whose answer area stays as it was.
            d.mailbox = [inner, letter](const std::vector<std::uint8_t>& req) {
                if (req.size() >= 2 && req[1] == std::uint8_t(letter)) return std::vector<std::uint8_t>{};
                return inner(req);
            };
            return 0;
        });
    };
    {
        SCOPED_TRACE("project id");
        dyra->With([](faketool::DyraDeviceState& s) {
            s.bootloader = 0x5566;
            s.hardware = 0x7788;
            return 0;
        });
        Ini("Zielsystem", "System.Soll.wBootloader", "0x5566");
        Ini("Zielsystem", "System.Soll.wHardware", "0x7788");
        auto answering = tool->WithDevice([](faketool::DeviceModel& d) { return d.mailbox; });
        silentFor('N');
        TDyraZielsystem& t = Make();
        *t.pZielsystem->pStream = platform::TMemoryStream(DeviceData(firmware, application));
        EXPECT_FALSE(t.Auslesen());
        EXPECT_NE(t.pZielsystem->dwProjektIdIst, 0x55667788u);
        EXPECT_TRUE(Traced("wBootloader=0x5566")) << "the system information was read";
        zs.reset();
        tool->WithDevice([&](faketool::DeviceModel& d) {
            d.mailbox = answering;
            return 0;
        });
        boxes.clear();
    }
    SCOPED_TRACE("checksum");
    // Two clusters of the same bytes; the device writes and answers the first only.
    application = {{0x10000, 0x12}, {0x10100, 0x12}};
    Ini("Download", "UserMemAlles", "1");
    tool->WithDevice([](faketool::DeviceModel& d) {
        d.mailbox = [inner = d.mailbox, checks = 0](const std::vector<std::uint8_t>& req) mutable {
            if (req.size() >= 2 && req[1] == 'D' && ++checks > 1) return std::vector<std::uint8_t>{};
            return inner(req);
        };
        d.runProcedure = [inner = d.runProcedure, runs = 0](faketool::DeviceModel& m) mutable {
            return ++runs > 1 ? std::int16_t(0) : inner(m);
        };
        return 0;
    });
    TDyraZielsystem& t = Ready();
    EXPECT_FALSE(t.Download());
    EXPECT_EQ(dyra->With([](faketool::DyraDeviceState& s) { return s.Flash(0x10100); }), 0xFF);
}
