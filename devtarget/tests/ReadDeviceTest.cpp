// Reading the device: the run state of the bus interface module and its repair, the system
// information against the wanted firmware, the project id, the unique ids and the download
// identifiers, against the fake tool's model of the display device.
#include <gtest/gtest.h>

#include "devtarget/tests/NerrinFixture.h"

namespace {

using namespace nerrin;
using nerrintest::Nerrin;

class ReadDevice : public Nerrin {
protected:
    void SetUp() override {
        Nerrin::SetUp();
        WantedFirmwareOnTheDevice(0xCAFE0042);
    }
    // The run-state writes (object 3, property 6) and the load controls (property 5).
    int RunStateWrites() {
        return dyra->With([](faketool::DyraDeviceState& s) {
            int n = 0;
            for (const auto& c : s.ctrl) n += c.obj == 3 && c.prop == 6;
            return n;
        });
    }
    int LoadControls() {
        return dyra->With([](faketool::DyraDeviceState& s) {
            int n = 0;
            for (const auto& c : s.ctrl) n += c.prop == 5;
            return n;
        });
    }
    std::string Commands() {
        return dyra->With([](faketool::DyraDeviceState& s) { return s.commands; });
    }
    void ExpectBox(const std::string& message) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, message);
        EXPECT_EQ(boxes[0].details, message);
        EXPECT_EQ(boxes[0].caption, "Zielsystem");
        EXPECT_EQ(boxes[0].function, "TDyraZielsystem::Auslesen");
        EXPECT_EQ(boxes[0].icon, 16);
    }
};

TEST_F(ReadDevice, ARunningApplicationIsStoppedAndTheDeviceRead) {
    TDyraZielsystem& t = Make();
    ASSERT_TRUE(t.Auslesen());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(RunStateWrites(), 0);
    EXPECT_EQ(LoadControls(), 0);
    // Stop, system information, project id; nothing is started again.
    EXPECT_EQ(Commands(), "A@N");
    EXPECT_EQ(t.pZielsystem->System.Ist.wFirmware, 258);
    EXPECT_EQ(t.pZielsystem->System.Soll.wFirmware, 258);
    EXPECT_EQ(t.pZielsystem->dwProjektIdIst, 0xCAFE0042u);
    EXPECT_TRUE(Traced("TDyraZielsystem::Auslesen"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->lines.front(), "1:Zielsystem");
    const std::vector<std::string> steps = {"2:Run-State der Applikation ermitteln", "2:Applikation anhalten",
                                            "2:System-Info lesen", "2:Projekt-ID lesen"};
    size_t at = 0;
    for (const auto& l : progress->lines)
        if (at < steps.size() && l == steps[at]) ++at;
    EXPECT_EQ(at, steps.size());
}

// A loader slower than the framework's polls (each command answered 21 reads of its answer area
// after the one before, the next one waiting meanwhile) answers the system query's second request
// while the project id is asked: the reading takes the device's project id, not its ids.
TEST_F(ReadDevice, ASlowLoaderGivesTheProjectIdOfItsOwnRequest) {
    Ini("ProtokollQuor1", "DelayAnswerPoll", "0");
    dyra->With([](faketool::DyraDeviceState& s) {
        s.loader.workReads = 20;
        s.loader.shows = faketool::LoaderMailbox::Shows::Nothing;
        return 0;
    });
    TDyraZielsystem& t = Make();
    ASSERT_TRUE(t.Auslesen());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(t.pZielsystem->System.Ist.wFirmware, 258);
    EXPECT_EQ(t.pZielsystem->dwProjektIdIst, 0xCAFE0042u);
}

// A loader that falls far behind: it works on the first system query for 1000 reads of its
// answer area while six readings fail on it; the requests wait their turn and are then answered
// one read apart. The readings that follow fail on the framework's communication error until all
// their answers have gone by; then one reads the device's own ids and project id. None takes a
// late answer of another request (ids as project id, a project id as ids).
TEST_F(ReadDevice, ALoaderFarBehindGivesTheReadingNoAnswerOfAnEarlierRequest) {
    Ini("ProtokollQuor1", "DelayAnswerPoll", "0");
    Ini("Zielsystem", "Log", "0");
    Ini("Zielsystem", "System.Soll.wBootloader", "258");
    Ini("Zielsystem", "System.Soll.wHardware", "772");
    using Shows = faketool::LoaderMailbox::Shows;
    for (const Shows shows : {Shows::Nothing, Shows::RequestView, Shows::RequestCopy}) {
        SCOPED_TRACE(int(shows));
        dyra->With([&](faketool::DyraDeviceState& s) {
            s.bootloader = 0x0102;
            s.hardware = 0x0304;
            s.loader = faketool::LoaderMailbox();
            s.loader.workReads = 1000;
            s.loader.shows = shows;
            return 0;
        });
        TDyraZielsystem& t = Make();
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(t.Auslesen());
        dyra->With([](faketool::DyraDeviceState& s) {
            s.loader.workReads = 1;
            return 0;
        });
        int tries = 0;
        for (bool read = false; !read && tries < 40; ++tries) {
            boxes.clear();
            read = t.Auslesen();
            if (!read) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].message, "Fehler in der Zielsystem-Kommunikation");
            }
        }
        EXPECT_TRUE(boxes.empty()) << "after " << tries << " readings";
        EXPECT_EQ(t.pZielsystem->System.Ist.wFirmware, 258);
        EXPECT_EQ(t.pZielsystem->dwProjektIdIst, 0xCAFE0042u);
        zs.reset();
    }
}

// A device that is not ready in one reading (silent: its loader drops what it gets meanwhile)
// and answers at once again is read by the readings after it on the same target system, also
// where its ids or its project id begin like their requests (bootloader 0xAA40: AA 40 01 02 03
// 04; project id 0xAA4E....).
TEST_F(ReadDevice, ADeviceNotReadyInOneReadingIsReadInTheNext) {
    Ini("ProtokollQuor1", "DelayAnswerPoll", "0");
    struct Device {
        uint16_t bootloader, hardware, firmware;
        uint32_t projectId;
    } devices[] = {{0xAA40, 0x0102, 0x0304, 0xCAFE0042}, {0x0102, 0x0304, 0x0506, 0xAA4E0010}};
    for (const auto& d : devices) {
        SCOPED_TRACE(holmar::Format("bootloader 0x%04X, project id 0x%08X", d.bootloader, d.projectId));
        Ini("Zielsystem", "System.Soll.wBootloader", std::to_string(d.bootloader));
        Ini("Zielsystem", "System.Soll.wHardware", std::to_string(d.hardware));
        Ini("Zielsystem", "System.Soll.wFirmware", std::to_string(d.firmware));
        dyra->With([&](faketool::DyraDeviceState& s) {
            s.bootloader = d.bootloader;
            s.hardware = d.hardware;
            s.firmware = d.firmware;
            s.projectId = d.projectId;
            s.loader = faketool::LoaderMailbox();
            return 0;
        });
        TDyraZielsystem& t = Make();
        for (int reading = 0; reading < 4; ++reading) {
            SCOPED_TRACE(reading);
            boxes.clear();
            const bool silent = reading == 1;
            dyra->With([&](faketool::DyraDeviceState& s) {
                s.loader.silent = silent;
                return 0;
            });
            t.pZielsystem->dwProjektIdIst = 0;
            EXPECT_EQ(t.Auslesen(), !silent);
            if (silent) continue;
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(t.pZielsystem->System.Ist.wBootloader, d.bootloader);
            EXPECT_EQ(t.pZielsystem->System.Ist.wHardware, d.hardware);
            EXPECT_EQ(t.pZielsystem->System.Ist.wFirmware, d.firmware);
            EXPECT_EQ(t.pZielsystem->dwProjektIdIst, d.projectId);
        }
        zs.reset();
    }
}

TEST_F(ReadDevice, AStoppedApplicationIsSetRunningWithoutTheStandardApplication) {
    dyra->SetRunState(2);
    TDyraZielsystem& t = Make();
    ASSERT_TRUE(t.Auslesen());
    EXPECT_EQ(RunStateWrites(), 1);
    EXPECT_EQ(LoadControls(), 0);
}

TEST_F(ReadDevice, TheStandardApplicationIsLoadedWhenTheApplicationDoesNotStart) {
    dyra->SetRunState(0);
    // The first write leaves the state at 0, the standard application's start runs it.
    dyra->With([](faketool::DyraDeviceState& s) {
        s.runStateAfterSet = {0};
        return 0;
    });
    TDyraZielsystem& t = Make();
    ASSERT_TRUE(t.Auslesen());
    for (const auto& b : boxes) ADD_FAILURE() << b.message << " | " << b.details << " | " << b.function;
    EXPECT_GT(LoadControls(), 0);
    EXPECT_TRUE(Traced("TDyraZielsystem::DownloadDummyAppl"));
}

TEST_F(ReadDevice, AnApplicationThatNeverStartsFailsAfterTheStandardApplication) {
    dyra->SetRunState(0);
    // Both run-state writes and the standard application's own start leave the state at 0.
    dyra->With([](faketool::DyraDeviceState& s) {
        s.runStateAfterSet = {0, 0, 0};
        return 0;
    });
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ExpectBox("Applikation in der BIM konnte nicht gestartet werden");
    EXPECT_EQ(RunStateWrites(), 3);
    EXPECT_GT(LoadControls(), 0);
    EXPECT_EQ(Commands(), "");
}

TEST_F(ReadDevice, AnInvalidRunStateIsRefusedWithoutWriting) {
    dyra->SetRunState(5);
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ExpectBox("Ung\xFCltiger Run-State");
    EXPECT_EQ(RunStateWrites(), 0);
}

TEST_F(ReadDevice, WithoutAWantedFirmwareTheKeyIsWrittenEmptyAndReadingFails) {
    platform::DeletePrivateProfileKey("Zielsystem", "System.Soll.wFirmware", ini);
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Error");
    EXPECT_EQ(boxes[0].details, "[Zielsystem] System.Soll.wFirmware=''");
    EXPECT_EQ(Get("Zielsystem", "System.Soll.wFirmware"), "");
}

TEST_F(ReadDevice, AnotherFirmwareFailsBeforeTheProjectId) {
    dyra->With([](faketool::DyraDeviceState& s) {
        s.firmware = 257;
        return 0;
    });
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ExpectBox("Es konnte keine g\xFCltige Firmware geladen werden!");
    EXPECT_EQ(Commands(), "A@");
}

TEST_F(ReadDevice, AWantedFirmwareWiderThanSixteenBitsIsRefused) {
    // 65794 = 0x10102 would match the device's 258 by its low bits.
    Ini("Zielsystem", "System.Soll.wFirmware", "65794");
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].details, "[Zielsystem] System.Soll.wFirmware='65794'");
    EXPECT_EQ(Commands(), "A@");
}

TEST_F(ReadDevice, TheUsersAbortEndsTheReading) {
    abortAfter = 3;
    TDyraZielsystem& t = Make();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    EXPECT_EQ(boxes[0].caption, "Dyra");
    EXPECT_EQ(boxes[0].function, "TDyraZielsystem");
    EXPECT_EQ(boxes[0].icon, 0);
    EXPECT_TRUE(Traced("Benutzer-Abbruch: "));
}

// ---- unique ids and download identifiers ----

TEST_F(ReadDevice, UniqueIdsAndDownloadIdentifiersComeFromTheEeprom) {
    std::vector<uint8_t> eeprom(95);
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = uint8_t(i + 1);
    dyra->Put(0x4800, eeprom);
    TDyraZielsystem& t = Make();
    t.pKonfigTabelle = Record(0x4800, 0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(t.ReadUniqueIds());
    ASSERT_TRUE(t.ReadDownloadKennung());
    for (size_t i = 0; i < 80; ++i) EXPECT_EQ(t.abUniqueIds[i], uint8_t(i + 1));
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(t.abDownloadKennung[i], uint8_t(81 + i));
    // Device 0 and the EEPROM are selected for each read.
    EXPECT_EQ(Commands(), "IJIJ");
    EXPECT_FALSE(Traced("TDyraZielsystem::ReadUniqueIds"));
}

TEST_F(ReadDevice, WithoutAValidEepromAddressNothingIsRead) {
    for (bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord);
        TDyraZielsystem& t = Make();
        if (withRecord) t.pKonfigTabelle = Record(0xFFFFFFFF, 0, 0);
        t.abUniqueIds.fill(0);
        t.abDownloadKennung.fill(0);
        EXPECT_FALSE(t.ReadUniqueIds());
        EXPECT_FALSE(t.ReadDownloadKennung());
        for (uint8_t b : t.abUniqueIds) EXPECT_EQ(b, 0xFF);
        for (uint8_t b : t.abDownloadKennung) EXPECT_EQ(b, 0xFF);
        EXPECT_TRUE(Traced("##### Achtung EEPROM-Adresse ung\xFCltig, UIDs k\xF6nnen nicht gelesen werden"));
        EXPECT_TRUE(Traced("##### Achtung EEPROM-Adresse ung\xFCltig, Downloadkennungen k\xF6nnen nicht gelesen werden"));
        EXPECT_TRUE(BlocksOf(5304).empty());
        EXPECT_TRUE(BlocksOf(5305).empty());
    }
}

TEST_F(ReadDevice, AFailedReadLeavesTheBytesUnsetAndShowsNoBox) {
    TDyraZielsystem& t = Make();
    t.pKonfigTabelle = Record(0x4800, 0, 0);
    tool->FailTimes(5305, 3, -1);
    t.abUniqueIds.fill(0);
    EXPECT_FALSE(t.ReadUniqueIds());
    for (uint8_t b : t.abUniqueIds) EXPECT_EQ(b, 0xFF);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
