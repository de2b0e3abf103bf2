// The download worker's run against the fake device, its thread body run on the test thread
// with a recording progress window on the same thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "app/include/HexFileData.h"
#include "devdownload/Settings.h"
#include "devdownload/ThreadDownload.h"
#include "devdownload/tests/Fixture.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/Tick.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/Oracles.h"

namespace {

using istren::TLoaderResult;
using istren::TThreadDownload;

// The progress window: records the messages; the abort is requested from the start or once a
// given text was shown.
struct ProgressRecorder {
    ProgressRecorder() {
        handle = platform::CreateBusWindow([this](platform::HWND, platform::UINT msg, platform::WPARAM w,
                                                  platform::LPARAM l) -> platform::LRESULT {
            if (msg == istren::WM_FORTSCHRITT_FERTIG) done.push_back(w != 0);
            if (msg >= istren::WM_FORTSCHRITT_TEXT0 && msg <= istren::WM_FORTSCHRITT_TEXT2) {
                texts.push_back(std::to_string(msg - istren::WM_FORTSCHRITT_TEXT0 + 1) + ":" +
                                reinterpret_cast<const char*>(l));
                if (texts.back() == abortOnText) abort = true;
            }
            if (msg == istren::WM_FORTSCHRITT_ABBRUCH) {
                ++abortQueries;
                return abort ? 1 : 0;
            }
            return 0;
        });
    }
    ~ProgressRecorder() { platform::DestroyBusWindow(handle); }
    platform::HWND handle = 0;
    std::vector<bool> done;
    std::vector<std::string> texts;
    bool abort = false;
    std::string abortOnText;
    int abortQueries = 0;
};

std::string Document(const std::map<uint32_t, uint8_t>& bytes) {
    return "[Kopf]\r\n<" + std::string(TThreadDownload::kFlashBlock) + ">\r\n" + testsupport::IntelHex(bytes);
}

class Worker : public istrentest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        docs = root + "/commondocs";
        settings.Set("DownloadRS232", "DelayAfterError", "1");
        // A receive wait in real time long enough that only a silent device ends it: a slow answer of
        // a loaded machine is no time-out and no further try.
        settings.Set("DownloadRS232", "RxTimeout", "10000");
        settings.Set("Download", "DelayShow", "0");
        settings.Set("Download", "DelayAfterFirmwareDownload", "0");
        settings.Set("Download", "MaxRepeat", "1");
        settings.Set("Zielsystem", "HardwareId1", "4660");   // 0x1234
        commands->hardwareId = 0x1234;
        commands->firmwareVersion = 0x0203;
        image = {{0x20056E, 0x03}, {0x20056F, 0x02}, {0x200100, 0x42}, {0x3F0000, 0x17}};
    }
    std::unique_ptr<TThreadDownload> Make(bool software, bool firmware, bool fromFile, const std::string& file = {}) {
        newData = std::make_unique<platform::TMemoryStream>(Document(image));
        auto w = std::make_unique<TThreadDownload>(&settings, docs, root + "/program", progress.handle, port.get(),
                                                   &oldData, newData.get(), software, firmware, fromFile, file);
        w->SetDetailBox([this](const std::string& message, const std::string&, const std::string& details,
                               const std::string&, const std::string&, const std::string&, int) {
            details_.push_back(message + "|" + details);
        });
        w->SetMessageBox([this](const std::string& text, const std::string& caption, unsigned style) {
            boxes.push_back(caption + "|" + text);
            return platform::DefaultButton(style) == platform::IDYES ? answerYesNo : platform::DefaultButton(style);
        });
        w->SetLoader([this](istren::TComDrv&, const std::string& fw, const std::string& boot, const std::string& flash) {
            loads.push_back(fw + "|" + boot + "|" + flash);
            return loaderResult;
        });
        return w;
    }
    size_t Count(uint8_t code) const {
        size_t n = 0;
        for (const auto& p : Payloads()) n += !p.empty() && p[0] == code;
        return n;
    }

    istren::TMapDyraSettings settings;
    std::string docs;
    std::map<uint32_t, uint8_t> image;
    platform::TMemoryStream oldData;
    std::unique_ptr<platform::TMemoryStream> newData;
    ProgressRecorder progress;
    std::vector<std::string> details_, boxes, loads;
    TLoaderResult loaderResult = TLoaderResult::Done;
    int answerYesNo = platform::IDNO;
};

TEST_F(Worker, ProjectDownloadInNormalMode) {
    auto w = Make(true, false, false);
    w->Execute();
    EXPECT_TRUE(w->bResult);
    EXPECT_EQ(progress.done, std::vector<bool>{true});
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(commands->At(0x200100), 0x42);
    EXPECT_EQ(commands->At(0x3F0000), 0x17);
    EXPECT_EQ(commands->stops, 1);
    EXPECT_EQ(commands->starts, 1);
    EXPECT_EQ(commands->blockStarts, 96);   // Normal: every block is started
    EXPECT_TRUE(commands->applicationRunning);
    EXPECT_EQ(lines.log, "D+R+" "D+R+R-D-");   // the port's open, then the run
    EXPECT_NE(std::find(progress.texts.begin(), progress.texts.end(), "2:Download-Mode: Normal"),
              progress.texts.end());
    EXPECT_TRUE(loads.empty());
}

// A download after which the device application does not run again is no success.
TEST_F(Worker, ARefusedApplicationStartFailsTheDownload) {
    settings.Set("Download", "ErrorStop", "0");
    commands->refuseCode = 0x42;
    commands->refuseCount = 1;
    auto w = Make(true, false, false);
    w->Execute();
    EXPECT_FALSE(w->bResult);
    EXPECT_EQ(progress.done, std::vector<bool>{false});
    EXPECT_EQ(commands->At(0x200100), 0x42);
}

// A cancel pressed before the device was changed leaves its application running: before the
// stop nothing is stopped; after the stop but before the first block the application is
// started again. Either way the download has failed.
TEST_F(Worker, ACancelBeforeTheFirstBlockLeavesTheApplicationRunning) {
    {
        progress.abort = true;   // pressed while the images are read
        auto w = Make(true, false, false);
        w->Execute();
        EXPECT_FALSE(w->bResult);
        EXPECT_EQ(progress.done, std::vector<bool>{false});
        EXPECT_EQ(commands->stops, 0);
        EXPECT_EQ(commands->blockStarts, 0);
        EXPECT_TRUE(commands->applicationRunning);
    }
    {
        progress.done.clear();
        progress.abort = false;
        progress.abortOnText = "2:Download-Mode: Normal";   // shown after the stop
        auto w = Make(true, false, false);
        w->Execute();
        EXPECT_FALSE(w->bResult);
        EXPECT_EQ(commands->stops, 1);
        EXPECT_EQ(commands->blockStarts, 0);
        EXPECT_EQ(commands->starts, 1);
        EXPECT_TRUE(commands->applicationRunning);
        EXPECT_FALSE(progress.done.empty());
        EXPECT_FALSE(progress.done.back());
    }
    // A cancel after a block was started leaves the half-written application stopped.
    {
        progress.done.clear();
        progress.abort = false;
        progress.abortOnText = "3:Schreiben (0x200000..0x20FFFF)";
        auto w = Make(true, false, false);
        w->Execute();
        EXPECT_FALSE(w->bResult);
        EXPECT_EQ(commands->stops, 2);
        EXPECT_EQ(commands->starts, 1);
        EXPECT_FALSE(commands->applicationRunning);
    }
}

// Given the window's abort flag, the worker reads it instead of asking the window: a whole
// download asks nothing, and a set flag ends the run before the stop.
TEST_F(Worker, TheWindowsAbortFlagIsReadWithoutAskingTheWindow) {
    settings.Set("Download", "DelayShow", "1");   // every wait looks at the flag
    std::atomic<bool> flag{false};
    {
        auto w = Make(true, false, false);
        w->SetAbortFlag(&flag);
        w->Execute();
        EXPECT_TRUE(w->bResult);
        EXPECT_EQ(progress.abortQueries, 0);
        EXPECT_EQ(commands->At(0x200100), 0x42);
    }
    flag = true;
    {
        auto w = Make(true, false, false);
        w->SetAbortFlag(&flag);
        w->Execute();
        EXPECT_FALSE(w->bResult);
        EXPECT_EQ(progress.abortQueries, 0);
        EXPECT_EQ(commands->stops, 1);
        EXPECT_TRUE(commands->applicationRunning);
    }
}

TEST_F(Worker, VersionMismatchLeavesTheDeviceRunning) {
    commands->firmwareVersion = 0x0204;
    auto w = Make(true, false, false);
    w->Execute();
    EXPECT_FALSE(w->bResult);
    EXPECT_EQ(progress.done, std::vector<bool>{false});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Download Dyra|Die Projektdaten konnten nicht ins Ger\xE4t geladen werden\r\n\r\n"
              "Es ist eine falsche Firmware im Ger\xE4t.\n\nIm Ger\xE4t vorhandene Version: 2.4 (516)\n"
              "Von der Projektierung ben\xF6tigte Version: 2.3 (515)");
    EXPECT_EQ(Count(0x41), 0u);
    EXPECT_TRUE(commands->applicationRunning);
}

TEST_F(Worker, WrongHardwareEndsTheRun) {
    commands->hardwareId = 0x9999;
    auto w = Make(true, false, false);
    w->Execute();
    EXPECT_FALSE(w->bResult);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Download|falsches Zielsystem, unbekannte Hardware\nFile: ThreadDownload\nLine: ", 0), 0u);
    EXPECT_EQ(Count(0x41), 0u);
}

// A firmware download from the main program still asks the device first; a silent device with
// ErrorStop on ends the run there, without the loader.
TEST_F(Worker, FirmwareFromFileNeedsTheSystemQuery) {
    // The silent device's time-out passes on manual time.
    platform::ManualTickSource ticks;
    settings.Set("DownloadRS232", "RxTimeout", "300");
    device->Script(fakeserial::TFault::Silence, 1);
    auto w = Make(false, true, true, root + "/fw.hex");
    w->Execute();
    EXPECT_FALSE(w->bResult);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(details_.size(), 1u);   // the command set's box
    EXPECT_EQ(progress.done, std::vector<bool>{false});
}

TEST_F(Worker, FirmwareFromFileReportsTheLoadersResult) {
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    struct Case {
        TLoaderResult loader;
        bool result;
    };
    for (const Case c : {Case{TLoaderResult::Done, true}, Case{TLoaderResult::Failed, false},
                         Case{TLoaderResult::Aborted, false}}) {
        loads.clear();
        progress.done.clear();
        loaderResult = c.loader;
        auto w = Make(false, true, true, root + "/fw.hex");
        w->Execute();
        EXPECT_EQ(w->bResult, c.result);
        EXPECT_EQ(progress.done, std::vector<bool>{c.result});
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0], root + "/fw.hex|" + root + "/program/boot.hex|" + root + "/program/flash.hex");
    }
}

// A file the loader would send that is not whole, or holds nothing of what it loads, ends the
// run before the loader starts, with one box naming the file and what is wrong: a firmware
// file from the caller cut at any line end (CR LF and LF), one that is no firmware, one with
// lines the loader cannot send or data behind its end record, before the device is asked; the
// firmware of the settings, the boot program and the flash driver before the boot mode. The
// device's memory stays as it was. The whole firmware, with blank lines behind its end, goes.
TEST_F(Worker, AFileTheLoaderWouldSendMustBeWhole) {
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    settings.Set("Zielsystem", "System.Soll.wFirmware", "V23");
    settings.Set("UserFirmware", "V23", "firmware23.hex");
    std::filesystem::create_directories(root + "/program");
    std::filesystem::create_directories(docs);
    const std::string firmware = testsupport::IntelHex({{0x0000, 1}, {0x0001, 2}, {0x0100, 3}, {0x10000, 4}});
    const std::string driver = testsupport::IntelHex({{0x0000, 0xA1}, {0x0001, 0xA2}});
    for (const std::string& folder : {root + "/program", docs}) {
        testsupport::WriteFile(folder + "/boot.hex", driver);
        testsupport::WriteFile(folder + "/flash.hex", driver);
    }
    testsupport::WriteFile(docs + "/firmware23.hex", firmware);
    auto lf = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    const std::string fromFile = root + "/fw.hex";
    struct Case {
        std::string name;
        std::string file;     // the file that is not whole
        std::string text;
        bool settingsFirmware;  // the firmware of the settings (the project download loads it)
        std::string reason;   // the box's text below the file; empty: not compared
    };
    std::vector<Case> cases;
    for (const std::string& text : {firmware, lf(firmware)})
        for (size_t end = text.find('\n'); end + 1 < text.size(); end = text.find('\n', end + 1))
            cases.push_back({"cut firmware", fromFile, text.substr(0, end + 1), false, ""});
    const std::string cut = "Die Datei ist unvollst\xE4ndig: der Endedatensatz fehlt, die Datei endet mit Zeile ";
    const std::string records = firmware.substr(0, firmware.find(":00000001FF"));
    cases.push_back({"firmware cut behind its records", fromFile, records, false, cut + "5."});
    cases.push_back({"a text", fromFile, "Dies ist keine Firmware.\r\n", false,
                     "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    cases.push_back({"device data", fromFile, Document(image), false,
                     "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    cases.push_back({"a blank line between the records", fromFile,
                     records.substr(0, records.find('\n') + 1) + "\r\n" + firmware.substr(records.find('\n') + 1), false,
                     "Die Datei ist in Zeile 2 fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n"});
    // The loader drops only the CR before a line's LF: a further CR reaches the device, which
    // refuses the line after the flash driver has erased the flash.
    std::string crcrlf;
    for (char ch : firmware) crcrlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cases.push_back({"CR CR LF line ends", fromFile, crcrlf, false,
                     "Die Datei ist in Zeile 1 fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n" +
                         firmware.substr(0, firmware.find('\r')) + "<CR>"});
    cases.push_back({"data behind the end record", fromFile, firmware + testsupport::IntelHexRecord(0, 0x200, "x"), false,
                     "Die Datei ist in Zeile 7 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 6):\n:01020000" "78" "85"});
    cases.push_back({"cut boot program", root + "/program/boot.hex", driver.substr(0, driver.find(":00000001FF")), false,
                     cut + "2."});
    cases.push_back({"empty flash driver", root + "/program/flash.hex", ":00000001FF\r\n", false,
                     "Die Datei enth\xE4lt keine Daten f\xFCr den Flash-Treiber."});
    cases.push_back({"cut firmware of the settings", docs + "/firmware23.hex", records, true, cut + "5."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text);
        testsupport::WriteFile(fromFile, firmware);
        const std::string keep = testsupport::ReadFile(c.file);
        testsupport::WriteFile(c.file, c.text);
        settings.Set("Download", "UserMemAlles", c.settingsFirmware ? "1" : "0");
        boxes.clear();
        loads.clear();
        progress.done.clear();
        device->ClearLog();
        const uint8_t before = commands->At(0x200100);
        {
            auto w = c.settingsFirmware ? Make(true, false, false) : Make(false, true, true, fromFile);
            w->Execute();
            EXPECT_FALSE(w->bResult);
        }
        EXPECT_TRUE(loads.empty());
        ASSERT_EQ(boxes.size(), 1u);
        const std::string lead = "Download|Fehler: Download Firmware\n\n" + c.file + "\n";
        EXPECT_EQ(boxes[0].rfind(lead, 0), 0u) << boxes[0];
        if (!c.reason.empty())
            EXPECT_EQ(boxes[0].substr(lead.size(), c.reason.size()), c.reason);
        // The caller's firmware file is looked at before the device is asked.
        if (c.file == fromFile)
            EXPECT_EQ(device->FrameCount(), 0u);
        EXPECT_EQ(Count(0x41), 0u);  // the application was not stopped
        EXPECT_EQ(commands->At(0x200100), before);
        EXPECT_EQ(progress.done, std::vector<bool>{false});
        testsupport::WriteFile(c.file, keep);
    }
    // Blank lines behind the end record belong to no record: the loader gets the files.
    testsupport::WriteFile(fromFile, firmware + "\r\n\r\n");
    settings.Set("Download", "UserMemAlles", "0");
    boxes.clear();
    loads.clear();
    auto w = Make(false, true, true, fromFile);
    w->Execute();
    EXPECT_TRUE(w->bResult);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(loads, std::vector<std::string>{fromFile + "|" + root + "/program/boot.hex|" + root + "/program/flash.hex"});
}

// The bootstrap loader sends every line of a file whatever its addresses: a firmware file must
// hold data in the firmware window 0 to 0x23EDFF, the boot program and the flash driver anywhere.
// A firmware with data only above the window is refused before the device is asked; one with
// data in the window's last byte, across its end, or only above the range an Ethernet download
// sends (from 0xF0000, at 0x200000) goes to the loader whole; so do a boot program and a flash
// driver whose data lie at the top of the 32-bit space. The files are made by srec_cat.
TEST_F(Worker, TheLoaderFilesAreJudgedByTheWindowOfWhatTheyLoad) {
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    std::filesystem::create_directories(root + "/program");
    const std::string run = "ABCDEFGHIJKLMNOP";
    const std::string low = testsupport::SrecCatIntelHex({{0x0000, run}});
    const std::string top = testsupport::SrecCatIntelHex({{0xFFFFFFF0, run}});
    const std::string fromFile = root + "/fw.hex";
    struct Case {
        const char* name;
        std::string firmware, boot, flash;
        bool goes;
    };
    const Case cases[] = {
        {"firmware beyond the window", testsupport::SrecCatIntelHex({{0x23EE00, run}}), low, low, false},
        {"firmware far beyond the window", testsupport::SrecCatIntelHex({{0x300000, run}}), low, low, false},
        {"firmware in the window's last byte", testsupport::SrecCatIntelHex({{0x23EDFF, "Z"}}), low, low, true},
        {"firmware across the window's end", testsupport::SrecCatIntelHex({{0x23EDF8, run}}), low, low, true},
        {"firmware from 0xF0000", testsupport::SrecCatIntelHex({{0xF0000, run}}), low, low, true},
        {"firmware at 0x200000", testsupport::SrecCatIntelHex({{0x200000, run}}), low, low, true},
        {"boot program and flash driver at the top", low, top, top, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(fromFile, c.firmware);
        testsupport::WriteFile(root + "/program/boot.hex", c.boot);
        testsupport::WriteFile(root + "/program/flash.hex", c.flash);
        boxes.clear();
        loads.clear();
        device->ClearLog();
        auto w = Make(false, true, true, fromFile);
        w->Execute();
        EXPECT_EQ(w->bResult, c.goes);
        if (c.goes) {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            EXPECT_EQ(loads,
                      std::vector<std::string>{fromFile + "|" + root + "/program/boot.hex|" + root + "/program/flash.hex"});
        } else {
            EXPECT_TRUE(loads.empty());
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], "Download|Fehler: Download Firmware\n\n" + fromFile +
                                    "\nDie Datei enth\xE4lt keine Daten f\xFCr die Firmware.");
            EXPECT_EQ(device->FrameCount(), 0u);
        }
    }
}

// "Download everything": used up at once and loads the firmware from the settings; the firmware
// download erased the device, so the old image is dropped and the download runs in Normal mode.
TEST_F(Worker, UserMemAllesIsUsedUpAndLoadsTheFirmware) {
    settings.Set("Download", "UserMemAlles", "1");
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    settings.Set("Zielsystem", "System.Soll.wFirmware", "V23");
    settings.Set("UserFirmware", "V23", "firmware23.hex");
    auto w = Make(true, false, false);
    EXPECT_EQ(*settings.Get("Download", "UserMemAlles"), "0");
    w->Execute();
    EXPECT_TRUE(w->bResult);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], docs + "/firmware23.hex|" + docs + "/boot.hex|" + docs + "/flash.hex");
    EXPECT_NE(std::find(progress.texts.begin(), progress.texts.end(), "2:Download-Mode: Normal"), progress.texts.end());
    EXPECT_EQ(w->OldSoftware(), nullptr);
    EXPECT_EQ(commands->At(0x200100), 0x42);
}

// The flag is written back as false right after it was read, also when it was missing.
TEST_F(Worker, UserMemAllesIsWrittenBackAlsoWhenMissing) {
    ASSERT_EQ(settings.Get("Download", "UserMemAlles"), nullptr);
    auto w = Make(true, false, false);
    ASSERT_NE(settings.Get("Download", "UserMemAlles"), nullptr);
    EXPECT_EQ(*settings.Get("Download", "UserMemAlles"), "0");
    EXPECT_FALSE(w->UserMemAlles);
}

// File names from the settings stay inside their folder.
TEST_F(Worker, FirmwareFilesMustBePlainNames) {
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    settings.Set("Zielsystem", "System.Soll.wFirmware", "V23");
    for (const char* bad : {"../../etc/passwd", "/etc/passwd", "a/b.hex", ".."}) {
        settings.Set("UserFirmware", "V23", bad);
        boxes.clear();
        auto w = Make(true, true, false);
        w->Execute();
        EXPECT_FALSE(w->bResult) << bad;
        EXPECT_TRUE(loads.empty()) << bad;
        ASSERT_EQ(boxes.size(), 1u) << bad;
        EXPECT_EQ(boxes[0].rfind("Download|Download Error: \nFehler: Download Firmware\n\nFunction: "
                                 "TThreadDownload::FirmwareDownload()\nFile: ThreadDownload\nLine: ", 0),
                  0u)
            << boxes[0];
    }
}

TEST_F(Worker, UndefinedFirmwareSettings) {
    struct Case {
        const char* flash;
        const char* boot;
        const char* detail;
    };
    for (const Case c : {Case{"<Leer>", "b", "Keine Flash-Datei definiert!"}, Case{"f", "<Leer>", "Keine Boot-Datei definiert!"},
                         Case{"f", "b", "Keine Firrmware-Version definiert!"}}) {
        settings.Set("Download", "FlashFile", c.flash);
        settings.Set("Download", "BootFile", c.boot);
        commands->firmwareVersion = 0;   // without a new image the wanted version is 0
        details_.clear();
        auto w = Make(false, true, false);
        w->Execute();
        EXPECT_FALSE(w->bResult);
        EXPECT_EQ(details_, std::vector<std::string>{std::string("Fehler: Download Firmware|") + c.detail});
    }
}

TEST_F(Worker, AnEmptyNewStreamIsAnError) {
    image.clear();
    auto w = Make(true, false, false);
    newData->Clear();
    w->Execute();
    EXPECT_FALSE(w->bResult);
    EXPECT_EQ(details_, std::vector<std::string>{"Fehler USB Download|keine Daten vorhanden"});
    EXPECT_EQ(device->FrameCount(), 0u);
}

// The device's command set with the user at the progress window: "Abbrechen" is pressed (the
// window's flag set) when the device has got the n-th request of a code, before it answers.
struct CancellingCommands : fakeserial::TDyraCommands {
    fakeserial::TAnswer Handle(const fakeserial::Bytes& payload) override {
        if (!payload.empty() && payload[0] == cancelAt && ++seen == cancelAtCount) cancel.store(true);
        return TDyraCommands::Handle(payload);
    }
    int cancelAt = -1;
    int cancelAtCount = 1;
    int seen = 0;
    std::atomic<bool> cancel{false};
};

class CancelledWorker : public Worker {
protected:
    void SetUp() override {
        Worker::SetUp();
        port.reset();
        device.reset();
        auto c = std::make_unique<CancellingCommands>();
        c->hardwareId = 0x1234;
        c->firmwareVersion = 0x0203;
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::move(c));
        commands = device->LockedCommands<fakeserial::TDyraCommands>();
        cancelling = device->LockedCommands<CancellingCommands>();
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
        port = std::make_unique<istren::TComDrv>(1, 115200);
        port->Port().SetLineControl(&lines);
        ASSERT_TRUE(port->Open());
    }
    // The command codes the device got, in order.
    std::string Codes() const {
        std::string out;
        for (const auto& p : Payloads()) out += p.empty() ? '?' : char(p[0]);
        return out;
    }
    fakeserial::TFakeSerialDevice::Locked<CancellingCommands> cancelling;
};

// A cancel pressed before the loader or the device's stop ends the run at the next step: no
// loader, no further box, nothing more sent. The next job on the same port and device then runs
// as if nothing had happened.
TEST_F(CancelledWorker, ACancelEndsTheRunBeforeTheLoaderAndBeforeAnyFurtherBox) {
    settings.Set("Download", "FlashFile", "flash.hex");
    settings.Set("Download", "BootFile", "boot.hex");
    settings.Set("Zielsystem", "System.Soll.wFirmware", "V23");
    settings.Set("UserFirmware", "V23", "firmware23.hex");
    struct Case {
        const char* name;
        bool software, firmware, fromFile;
        uint8_t cancelAt;
        int cancelAtCount;
        std::function<void()> setUp;
        size_t loads;
        std::vector<std::string> boxes;
        std::string codes;
    };
    const std::string question = "Download Dyra|Keine Verbindung zum Dyra, soll die Firmware geladen werden? ";
    const Case cases[] = {
        {"firmware from a file, during the query", false, true, true, 0x40, 1, {}, 0, {}, "@"},
        {"project, during the query of a device of other hardware", true, false, false, 0x40, 1,
         [this] { commands->hardwareId = 0x9999; }, 0, {}, "@"},
        {"project, during the query of another firmware", true, false, false, 0x40, 1,
         [this] { commands->firmwareVersion = 0x0204; }, 0, {}, "@"},
        {"project, during an unanswered query", true, false, false, 0x40, 1,
         [this] {
             settings.Set("Download", "ErrorStop", "0");
             commands->refuseCode = 0x40;
             commands->refuseCount = 1;
             answerYesNo = platform::IDYES;
         },
         0, {}, "@"},
        {"project, during the query after the loader", true, false, false, 0x40, 2,
         [this] {
             settings.Set("Download", "ErrorStop", "0");
             commands->refuseCode = 0x40;
             commands->refuseCount = 1;
             answerYesNo = platform::IDYES;
         },
         1, {question}, "@@"},
        {"firmware from the settings, during the data read", false, true, false, 0x47, 1,
         [this] { commands->firmwareVersion = 0; }, 0, {}, "@G"},
        {"project, during the data read", true, false, false, 0x47, 1, {}, 0, {}, "@G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Set("Download", "ErrorStop", "1");
        commands->hardwareId = 0x1234;
        commands->firmwareVersion = 0x0203;
        commands->refuseCode = -1;
        commands->refuseCount = 0;
        answerYesNo = platform::IDNO;
        if (c.setUp) c.setUp();
        cancelling->cancelAt = c.cancelAt;
        cancelling->cancelAtCount = c.cancelAtCount;
        cancelling->seen = 0;
        cancelling->cancel = false;
        device->ClearLog();
        boxes.clear();
        loads.clear();
        progress.done.clear();
        const int stops = commands->stops;
        {
            auto w = Make(c.software, c.firmware, c.fromFile, root + "/fw.hex");
            w->SetAbortFlag(&cancelling->cancel);
            w->Execute();
            EXPECT_FALSE(w->bResult);
        }
        EXPECT_EQ(loads.size(), c.loads);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(commands->stops, stops);
        EXPECT_TRUE(commands->applicationRunning);
        EXPECT_EQ(progress.done, std::vector<bool>{false});

        // The next job: a project download on the same port and device.
        cancelling->cancelAt = -1;
        cancelling->cancel = false;
        commands->hardwareId = 0x1234;
        commands->firmwareVersion = 0x0203;
        commands->refuseCode = -1;
        boxes.clear();
        loads.clear();
        progress.done.clear();
        commands->memory[0x200100 - fakeserial::TDyraCommands::kMemoryStart] = 0xFF;
        auto next = Make(true, false, false);
        next->SetAbortFlag(&cancelling->cancel);
        next->Execute();
        EXPECT_TRUE(next->bResult);
        EXPECT_TRUE(boxes.empty()) << boxes[0];
        EXPECT_TRUE(loads.empty());
        EXPECT_EQ(commands->At(0x200100), 0x42);
        EXPECT_EQ(progress.done, std::vector<bool>{true});
    }
}

TEST(DownloadInfo, LogLine) {
    istren::TDownloadInfo info;
    const uint8_t b[12] = {0x78, 0x56, 0x34, 0x12, 0x0C, 0x00, 7, 0xE4, 13, 45, 30, 5};
    std::copy(b, b + 12, info.bytes);
    EXPECT_EQ(info.Format("ZielDownloadInfo"), "ZielDownloadInfo: 0x12345678 12.07.0228 13:45:30/5");
}

} // namespace
