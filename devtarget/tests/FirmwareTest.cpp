// The firmware download into the device's flash (normal, and fast against the running
// firmware) through the fake tool's write log, and the loaders of the firmware files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "devtarget/tests/NerrinFixture.h"
#include "targetsys/framework/Exceptions.h"
#include "testing/support/HexText.h"
#include "testing/support/Oracles.h"

namespace {

using namespace nerrin;
using nerrintest::Nerrin;
using testsupport::IntelHex;

class Firmware : public Nerrin {
protected:
    // The downloads of the 8192 pages of the flash window run over the settings kept in
    // memory (see CachedSettingsClient) and without the trace file, each of whose lines is a
    // file opened, appended and closed.
    TDyraZielsystem& MakeForDownload() {
        Ini("Zielsystem", "Log", "0");
        return Make(holmar::medEib, true);
    }
    std::vector<faketool::DyraDownloadStart> Starts() {
        return dyra->With([](faketool::DyraDeviceState& s) { return s.starts; });
    }
    static std::unique_ptr<platform::TMemoryStream> Stream(const std::string& text) {
        return std::make_unique<platform::TMemoryStream>(text);
    }
};

TEST_F(Firmware, WithoutANewFirmwareNothingHappens) {
    TDyraZielsystem& t = Make();
    auto old = Stream(IntelHex({{0, 1}}));
    tool->ClearRecords();
    t.DownloadFirmware(nullptr, old.get());
    EXPECT_TRUE(Traced("TDyraZielsystem::DownloadFirmware"));
    EXPECT_TRUE(BlocksOf(5304).empty());
    EXPECT_TRUE(BlocksOf(5100).empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Firmware, ANewFirmwareAloneGoesNormally) {
    const std::map<uint32_t, uint8_t> image = {{0x000000, 0x01}, {0x000001, 0x02}, {0x000100, 0x03},
                                               {0x1FFFFF, 0x04}};
    TDyraZielsystem& t = MakeForDownload();
    auto fw = Stream(IntelHex(image));
    t.DownloadFirmware(fw.get(), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Written(), image);
    // One initialising cluster of one 256-byte page per page that holds data.
    const auto starts = Starts();
    ASSERT_EQ(starts.size(), 3u);
    const uint32_t pages[] = {0x000000, 0x000100, 0x1FFF00};
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].addr, pages[i]);
        EXPECT_EQ(starts[i].size, 0x100u);
        EXPECT_EQ(starts[i].init, 1);
        EXPECT_EQ(starts[i].fill, 0xFF);
    }
    EXPECT_NE(fw, nullptr);  // the stream stays the caller's
}

TEST_F(Firmware, WithTheOldFirmwareOnlyTheDifferencesGoFast) {
    const std::map<uint32_t, uint8_t> old = {{0x10, 0xAA}, {0x11, 0xBB}, {0x200, 0xCC}};
    const std::map<uint32_t, uint8_t> now = {{0x10, 0xAA}, {0x11, 0xBD}, {0x200, 0xCC}};
    dyra->With([&](faketool::DyraDeviceState& s) {
        s.flash = old;
        return 0;
    });
    TDyraZielsystem& t = MakeForDownload();
    auto n = Stream(IntelHex(now)), o = Stream(IntelHex(old));
    t.DownloadFirmware(n.get(), o.get());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Written(), (std::map<uint32_t, uint8_t>{{0x11, 0xBD}}));
    for (const auto& s : Starts()) EXPECT_EQ(s.init, 0);
}

TEST_F(Firmware, BytesBeyondTheFlashAreReportedAndNothingIsSent) {
    TDyraZielsystem& t = MakeForDownload();
    auto fw = Stream(IntelHex({{0x000000, 0x01}, {0x200000, 0x02}}));
    t.DownloadFirmware(fw.get(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, 16);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Starts().empty());
}

TEST_F(Firmware, AStreamWithoutRecordsIsNoFirmware) {
    TDyraZielsystem& t = MakeForDownload();
    auto fw = Stream("");
    t.DownloadFirmware(fw.get(), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Firmware konnte nicht gelesen werden!");
    EXPECT_TRUE(Starts().empty());
}

// A firmware stream that is not whole goes nowhere, new or old: cut at any line end (CR LF and
// LF), a text, data only outside the flash, a record behind the end record. One box names what
// is wrong; nothing is written and no cluster started.
TEST_F(Firmware, AFirmwareThatIsNotWholeIsNotSent) {
    const std::string whole = IntelHex({{0x000000, 0x01}, {0x000001, 0x02}, {0x010000, 0x03}});
    std::string lf = whole;
    std::erase(lf, '\r');
    struct Case {
        std::string name, text, reason;
    };
    std::vector<Case> cases;
    for (const std::string& text : {whole, lf})
        for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1))
            cases.push_back({"cut", text.substr(0, end + 1), ""});
    cases.push_back({"cut behind the records", whole.substr(0, whole.find(":00000001FF")),
                     "Die Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 4."});
    cases.push_back({"a text", "Dies ist keine Firmware.\r\n", "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    cases.push_back({"above the flash", IntelHex({{0x300000, 0x01}}), "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    const std::string behind = testsupport::IntelHexRecord(0, 0x200, "x");
    cases.push_back({"a record behind the end", whole + behind,
                     "Die Datei ist in Zeile 6 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 5):\n" +
                         behind.substr(0, behind.size() - 2)});
    TDyraZielsystem& t = MakeForDownload();
    for (const Case& c : cases) {
        for (const bool asOld : {false, true}) {
            SCOPED_TRACE(c.name + (asOld ? " (old): " : ": ") + c.text);
            boxes.clear();
            auto good = Stream(whole), bad = Stream(c.text);
            if (asOld)
                t.DownloadFirmware(good.get(), bad.get());
            else
                t.DownloadFirmware(bad.get(), nullptr);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].message, "Firmware konnte nicht gelesen werden!");
            const std::string lead = asOld ? "OldData: " : "NewData: ";
            EXPECT_EQ(boxes[0].details.rfind(lead + "Die Datei ", 0), 0u) << boxes[0].details;
            if (!c.reason.empty())
                EXPECT_EQ(boxes[0].details, lead + c.reason);
            EXPECT_TRUE(Written().empty());
            EXPECT_TRUE(Starts().empty());
        }
    }
    // Blank lines behind the end record are no record: the firmware goes.
    boxes.clear();
    auto good = Stream(whole + "\r\n\r\n");
    t.DownloadFirmware(good.get(), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Written(), (std::map<uint32_t, uint8_t>{{0x000000, 0x01}, {0x000001, 0x02}, {0x010000, 0x03}}));
}

// The firmware segment's window, 0 to 0x1FFFFF, is what the download writes and what a firmware
// stream must hold data in: a stream with data only above it (at 0x200000, in the last byte of
// Anvira's firmware window 0x23EDFF) is refused as one without data; one across its end is
// refused by the segment's image, which takes no byte beyond the flash and names the record.
// One box, nothing written. A stream with data in the window's last byte goes. The streams are
// made by srec_cat.
TEST_F(Firmware, AStreamIsJudgedByTheFlashWindowItIsWrittenTo) {
    const std::string run = "ABCDEFGHIJKLMNOP";
    struct Case {
        const char* name;
        uint32_t address;
        std::string data;
        std::string message, details;  // of the box; an empty message: the firmware goes
    };
    const std::string unread = "Firmware konnte nicht gelesen werden!";
    const std::string noData = "NewData: Die Datei enth\xE4lt keine Daten f\xFCr die Firmware.";
    const Case cases[] = {
        {"from the window's end on", 0x200000, run, unread, noData},
        {"in Anvira's last firmware byte", 0x23EDFF, "Z", unread, noData},
        {"across the window's end", 0x1FFFF8, run, "Fehler im Treiber: THexFileData",
         "Hex-Data bigger than Buffer-Size!\nBuffer[0x0000-0x1FFFFF]\n"},
        {"the window's last byte", 0x1FFFFF, "Z", "", ""},
    };
    TDyraZielsystem& t = MakeForDownload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        dyra->With([](faketool::DyraDeviceState& s) {
            s.writes.clear();
            s.starts.clear();
            return 0;
        });
        auto fw = Stream(testsupport::SrecCatIntelHex({{c.address, c.data}}));
        t.DownloadFirmware(fw.get(), nullptr);
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.empty()) << boxes[0].details;
            EXPECT_EQ(Written(), (std::map<uint32_t, uint8_t>{{c.address, uint8_t(c.data[0])}}));
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].message, c.message);
            EXPECT_NE(boxes[0].details.find(c.details), std::string::npos) << boxes[0].details;
            EXPECT_TRUE(Written().empty());
            EXPECT_TRUE(Starts().empty());
        }
    }
}

// ---- firmware files ----

TEST_F(Firmware, TheWantedFirmwareIsLoadedFromItsFile) {
    Ini("Zielsystem", "System.Soll.wFirmware", "0x0102");
    std::filesystem::create_directories(root + "/Firmware");
    testsupport::WriteFile(root + "/Firmware/fw.h86", IntelHex({{0, 1}}));
    // A name written with the tool's backslashes is the same relative path.
    Ini("UserBiosFirmware", "0x0102", "Firmware\\fw.h86");
    TDyraZielsystem& t = Make();
    std::unique_ptr<platform::TMemoryStream> s(t.FirmwareLoadFromFile());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToString(), IntelHex({{0, 1}}));
    EXPECT_TRUE(Traced("TDyraZielsystem::FirmwareLoadFromFile"));
}

TEST_F(Firmware, TheLoaderRefusesWhatIsMissing) {
    struct Case {
        const char* name;
        const char* wanted;    // nullptr: absent
        const char* fileName;  // nullptr: absent
        bool makeFile;
        std::string text, detail;
    };
    const Case cases[] = {
        {"no wanted version", nullptr, nullptr, false, "Error", "[Zielsystem] System.Soll.wFirmware=''"},
        {"no file for the version", "258", nullptr, false, "Kein Firmware-Pfad definiert!", "UserFirmwareVersion =258"},
        {"file missing", "258", "fw258.h86", false, "Keine Firmware-Datei vorhanden!",
         "sHexPfad = \"" + root + "/fw258.h86\""},
        {"a folder in its place", "258", "ordner", true, "Firmware konnte nicht gelesen werden!",
         "sHexPfad = \"" + root + "/ordner\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeletePrivateProfileSection("Zielsystem", ini);
        platform::DeletePrivateProfileSection("UserBiosFirmware", ini);
        if (c.wanted) Ini("Zielsystem", "System.Soll.wFirmware", c.wanted);
        if (c.fileName) Ini("UserBiosFirmware", c.wanted, c.fileName);
        if (c.makeFile) std::filesystem::create_directories(root + "/" + c.fileName);
        TDyraZielsystem& t = Make();
        const holmar::EZielsystem e = Raises([&] { delete t.FirmwareLoadFromFile(); });
        EXPECT_EQ(e.sTitel, "Zielsystem");
        EXPECT_EQ(e.sText, c.text);
        EXPECT_EQ(e.sDetail, c.detail);
        EXPECT_EQ(e.sFunktion, "TDyraZielsystem::FirmwareLoadFromFile");
        zs.reset();
    }
    // The keys read are in the file afterwards, empty where they were absent.
    EXPECT_EQ(Get("UserBiosFirmware", "258"), "ordner");
    platform::DeletePrivateProfileSection("UserBiosFirmware", ini);
    Ini("Zielsystem", "System.Soll.wFirmware", "258");
    TDyraZielsystem& t = Make();
    EXPECT_THROW(delete t.FirmwareLoadFromFile(), holmar::EZielsystem);
    EXPECT_EQ(Get("UserBiosFirmware", "258"), "");
}

// A firmware file that is not whole is refused by both loaders, naming the file and what is
// missing, as a file that cannot be read is.
TEST_F(Firmware, TheLoadersRefuseAFirmwareFileThatIsNotWhole) {
    const std::string whole = IntelHex({{0, 1}, {1, 2}});
    testsupport::WriteFile(root + "/fw.h86", whole.substr(0, whole.find(":00000001FF")));
    Ini("Zielsystem", "System.Soll.wFirmware", "258");
    Ini("UserBiosFirmware", "258", "fw.h86");
    Ini("UserBiosFirmware", "257", "fw.h86");
    TDyraZielsystem& t = Make();
    t.pZielsystem->System.Ist.wFirmware = 257;
    const std::string detail = "sHexPfad = \"" + root +
                               "/fw.h86\"\nDie Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile 2.";
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old" : "wanted");
        const holmar::EZielsystem e = Raises([&] { delete (old ? t.OldFirmwareLoadFromFile() : t.FirmwareLoadFromFile()); });
        EXPECT_EQ(e.sText, "Firmware konnte nicht gelesen werden!");
        EXPECT_EQ(e.sDetail, detail);
        EXPECT_EQ(e.sFunktion, old ? "TDyraZielsystem::OldFirmwareLoadFromFile" : "TDyraZielsystem::FirmwareLoadFromFile");
    }
    testsupport::WriteFile(root + "/fw.h86", whole + "\r\n");
    std::unique_ptr<platform::TMemoryStream> s(t.FirmwareLoadFromFile());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToString(), whole + "\r\n");
}

TEST_F(Firmware, TheOldFirmwareIsLoadedForTheDevicesVersion) {
    TDyraZielsystem& t = Make();
    t.pZielsystem->System.Ist.wFirmware = 257;
    std::unique_ptr<platform::TMemoryStream> none(t.OldFirmwareLoadFromFile());
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(boxes.empty());
    const std::string trace = Trace();
    size_t at = 0;
    for (const char* l : {"***** WARNUNG! *****", "No Path for: UserBiosFirmware = 257", "DyraDownload",
                          "TDyraZielsystem::OldFirmwareLoadFromFile"}) {
        at = trace.find(l, at);
        EXPECT_NE(at, std::string::npos) << l;
    }
    EXPECT_EQ(Get("UserBiosFirmware", "257"), "");
    testsupport::WriteFile(root + "/alt.h86", IntelHex({{5, 6}}));
    Ini("UserBiosFirmware", "257", "alt.h86");
    std::unique_ptr<platform::TMemoryStream> s(t.OldFirmwareLoadFromFile());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ToString(), IntelHex({{5, 6}}));
    Ini("UserBiosFirmware", "257", "weg.h86");
    const holmar::EZielsystem e = Raises([&] { delete t.OldFirmwareLoadFromFile(); });
    EXPECT_EQ(e.sText, "Keine Firmware-Datei vorhanden!");
    EXPECT_EQ(e.sFunktion, "TDyraZielsystem::OldFirmwareLoadFromFile");
}

} // namespace
