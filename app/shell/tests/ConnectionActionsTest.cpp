// The started program's device commands against the emulated device: the two download
// actions with their file checks, texts and the download path dialog, the jobs they start
// over Ethernet with the busy display, progress and the cancel button, the USB path of this
// build, remote start and stop, the "TimeoutClient" setting, and a project opened while a job
// still connects.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>

#include "ExampleProject.h"
#include "ShellTestSupport.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/RemoteWatchdog.h"
#include "app/connect/SimControl.h"
#include "app/connect/tests/RemoteScreen.h"
#include "app/include/HexFileData.h"
#include "app/include/TextTable.h"
#include "testing/fakedevice/DemoDevice.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/fakeserial/DyraCommands.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/support/Oracles.h"
#include "testing/support/QtTestApp.h"

namespace {

using anvira::TextTable::Text;
using anvira::connect::TFirmwareState;
using anvira::connect::TRemoteState;
using fakedevice::Bytes;
using fakedevice::TChannel;
using fakedevice::WaitUntil;
using fakedevice::operator+;
using shelltest::WriteFile;

constexpr uint16_t kFirmwareId = 0x0102;

void Spin(int ms = 30) { WaitUntil([] { return false; }, ms); }

Bytes Pattern(std::size_t n, uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * 5 + seed) % 253);
    return b;
}

class ConnectionActions : public shelltest::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        anvira::SetConnectTimerService(&timers);
        anvira::SetDownloadWayChooser([this](const std::string& description) {
            descriptions.push_back(description);
            return way;
        });
        device.EmulateDevice();
        fakedevice::TSystemInfo info;
        info.firmwareId = kFirmwareId;
        device.SetSystemInfo(info);
    }

    void TearDown() override {
        ProgramFixture::TearDown();
        anvira::SetConnectTimerService(nullptr);
        anvira::SetDownloadWayChooser(nullptr);
        anvira::SetDeviceDataSourceChooser(nullptr);
    }

    // The program with a project whose device is the emulated one.
    void StartWithDevice(bool withDeviceData = true) {
        if (withDeviceData)
            Start({WriteProject("geraet.lomv", "Geraet")});
        else
            Start();
        anvira::TProjectData& p = *main->ProjectData;
        p.SetIpAddressText("127.0.0.1");
        p.SetPortRemoteControl(uint16_t(device.Port(TChannel::Remote)));
        p.SetPortFWDownload(uint16_t(device.Port(TChannel::Firmware)));
        p.SetPortConfiguration(uint16_t(device.Port(TChannel::Config)));
        p.SetAuthStr("Geheim");
    }

    anvira::connect::TFirmwareConnection& Firmware() { return main->Connections->Firmware(); }
    anvira::connect::TRemoteConnection& Remote() { return main->Connections->Remote(); }
    anvira::connect::TConfigConnection& Config() { return main->Connections->Config(); }

    bool ConfigToIdle() {
        return PassPause(Config().PauseTimer()) &&
               WaitUntil([&] { return Config().State() == anvira::connect::TConfigState::CSC_Idle; }, 30000);
    }

    // Device data in the emulated device's memory: the project id and some bytes.
    void DeviceHolds(uint32_t projectId, uint32_t size) {
        Bytes memory = Pattern(size, 9);
        for (int i = 0; i < 4; ++i)
            memory[0x36 + std::size_t(i)] = uint8_t(projectId >> (8 * i));
        for (uint32_t a : shelltest::kPreviewSettings)
            if (a - 0x200000 + 1 < size)
                memory[a - 0x200000] = memory[a - 0x200000 + 1] = 0;
        device.SetProjectMemory(0x200000, memory);
        fakedevice::TSystemInfo info;
        info.firmwareId = kFirmwareId;
        info.dataEnd = 0x200000 + size;
        device.SetSystemInfo(info);
    }

    bool PassPause(anvira::connect::TConnectTimer& pause) {
        if (!WaitUntil([&] { return pause.Active(); }))
            return false;
        timers.Advance(anvira::connect::kAuthorizePauseMs);
        return true;
    }

    bool RunToIdle() {
        return PassPause(Firmware().PauseTimer()) &&
               WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }, 30000);
    }

    // A firmware file: a block at 0, a block at 0x1000 and bytes above the firmware range.
    std::string FirmwareFile() {
        std::map<uint32_t, uint8_t> bytes;
        for (uint32_t i = 0; i < 240; ++i)
            bytes[i] = uint8_t(i + 1);
        for (uint32_t i = 0; i < 16; ++i)
            bytes[0x1000 + i] = uint8_t(0x80 + i);
        bytes[0x100000] = 0x55;
        const std::string path = Work("firmware.h86");
        WriteFile(path, testsupport::IntelHex(bytes));
        return path;
    }

    // A device-data file whose flash application holds the project id, the firmware id it
    // needs and a page of data.
    std::string DeviceDataFile(uint32_t projectId) {
        std::map<uint32_t, uint8_t> bytes;
        const Bytes data = Pattern(0x10000, 3);
        for (uint32_t i = 0; i < data.size(); ++i)
            bytes[0x200000 + i] = data[i];
        for (int i = 0; i < 4; ++i)
            bytes[0x200036 + uint32_t(i)] = uint8_t(projectId >> (8 * i));
        shelltest::PutPreviewSettings(bytes);
        bytes[0x20056E] = uint8_t(kFirmwareId);
        bytes[0x20056F] = uint8_t(kFirmwareId >> 8);
        flash = bytes;
        const std::string block(anvira::TProjectData::FlashBlockName);
        const std::string path = Work("projekt.rixe");
        WriteFile(path, "<Device>\r\n<" + block + ">\r\n" + testsupport::IntelHex(bytes) + "</" + block + ">\r\n</Device>\r\n");
        return path;
    }

    // The display device's command set behind the USB bridge, with the firmware the project needs.
    static std::unique_ptr<fakeserial::TDyraCommands> DisplayDevice() {
        auto commands = std::make_unique<fakeserial::TDyraCommands>();
        commands->hardwareId = 0x0033;
        commands->firmwareVersion = kFirmwareId;
        return commands;
    }

    // The USB bridge of the serial device: found by its ids in a sysfs tree whose tty leads to
    // the fake serial device; the settings of the download library without its pauses.
    void ConnectBridge(const fakeserial::TFakeSerialDevice& bridge) {
        const std::string sys = root + "/sys", usb = sys + "/devices/pci0000:00/usb1/1-3";
        std::filesystem::create_directories(usb + "/1-3:1.0/ttyUSB0/tty/ttyUSB0");
        WriteFile(usb + "/idVendor", "10c4\n");
        WriteFile(usb + "/idProduct", "ea60\n");
        std::filesystem::create_directories(sys + "/class/tty/ttyUSB0");
        std::filesystem::create_directory_symlink("../../../devices/pci0000:00/usb1/1-3/1-3:1.0/ttyUSB0",
                                                  sys + "/class/tty/ttyUSB0/device");
        std::filesystem::create_directories(root + "/dev");
        std::filesystem::create_symlink(bridge.SlavePath(), root + "/dev/ttyUSB0");
        Set("ANVIRA_SYSFS_ROOT", sys);
        Set("ANVIRA_DEV_ROOT", root + "/dev");
        std::filesystem::create_directories(root + "/commondocs/Torvin/Olvane/Default");
        WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n[Setup RS232 Default]\r\nVid=4292\r\nPid=60000\r\n"
                                "DelayAfterDTR=0\r\n[Download]\r\nDelayShow=0\r\n[DownloadRS232]\r\n"
                                "DelayAfterError=1\r\n[Zielsystem]\r\nHardwareId1=51\r\n");
    }

    // The device's sockets need the application.
    struct AppFirst {
        AppFirst() { shelltest::App(); }
    } appFirst;
    anvira::connect::TManualTimerService timers;
    fakedevice::TFakeDevice device;
    int32_t way = 10;  // Ethernet
    std::vector<std::string> descriptions;
    std::map<uint32_t, uint8_t> flash;
};

TEST_F(ConnectionActions, AFirmwareFileGoesOverEthernetWithTheBusyDisplayAndProgress) {
    StartWithDevice();
    main->show();
    struct Seen {
        bool busy = false, cancelShown = false, toolBarEnabled = true;
        std::string indicator, colour;
    } seen;
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == 0x3056 && !seen.busy) {
            seen.busy = main->AnimateBusy->isVisible();
            seen.cancelShown = main->ButtonCancel->isVisible();
            seen.toolBarEnabled = main->ToolBar->isEnabled();
            seen.indicator = main->PanelFirmware->text().toStdString();
            seen.colour = main->PanelFirmware->property("indicatorColor").toString().toStdString();
        }
    };
    chosen = {FirmwareFile()};
    dm->ADownloadFW->trigger();
    EXPECT_EQ(dialogs, (std::vector<std::string>{"DialogOpenFileDeviceData"}));
    EXPECT_EQ(dm->DialogOpenFileDeviceData.Title, Text(219));
    EXPECT_EQ(dm->DialogOpenFileDeviceData.Filter, Text(218));
    EXPECT_EQ(descriptions, (std::vector<std::string>{Text(215)}));
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls.at(0).text, Text(170));
    EXPECT_EQ(boxes.calls.at(0).caption, Text(164));
    EXPECT_EQ(boxes.calls.at(0).style, 0u);
    EXPECT_TRUE(seen.busy);
    EXPECT_TRUE(seen.cancelShown);
    EXPECT_FALSE(seen.toolBarEnabled);
    EXPECT_EQ(seen.indicator, "0%");
    EXPECT_EQ(seen.colour, "008000");
    // Afterwards: the busy display is gone, the indicator idle.
    EXPECT_FALSE(main->AnimateBusy->isVisible());
    EXPECT_FALSE(main->ButtonCancel->isVisible());
    EXPECT_TRUE(main->ToolBar->isEnabled());
    EXPECT_EQ(main->PanelFirmware->property("indicatorColor").toString(), "clBtnFace");
    Bytes firmware(240);
    for (int i = 0; i < 240; ++i)
        firmware[std::size_t(i)] = uint8_t(i + 1);
    EXPECT_EQ(device.FirmwareMemory(0, 240), firmware);
    Bytes second(16);
    for (int i = 0; i < 16; ++i)
        second[std::size_t(i)] = uint8_t(0x80 + i);
    EXPECT_EQ(device.FirmwareMemory(0x1000, 16), second);
    EXPECT_EQ(device.Installs(), 1);
}

TEST_F(ConnectionActions, TheCancelButtonEndsTheProjectDownload) {
    StartWithDevice();
    main->show();
    int writes = 0;
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == 0x3048 && ++writes == 3)
            main->ButtonCancel->click();
    };
    chosen = {DeviceDataFile(0x11223344)};
    dm->ADownloadProject->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(209));
    EXPECT_EQ(boxes.calls[0].caption, Text(210));
    EXPECT_EQ(writes, 3);
    EXPECT_FALSE(main->ButtonCancel->isVisible());
}

TEST_F(ConnectionActions, ADeviceDataFileGoesOverEthernetWithItsProjectId) {
    StartWithDevice();
    chosen = {DeviceDataFile(0x11223344)};
    dm->ADownloadProject->trigger();
    EXPECT_EQ(dm->DialogOpenFileDeviceData.Title, Text(220));
    EXPECT_EQ(dm->DialogOpenFileDeviceData.Filter, Text(62));
    EXPECT_EQ(descriptions, (std::vector<std::string>{Text(216)}));
    EXPECT_EQ(Firmware().DownloadProjectId(), 0x11223344u);
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(168));
    Bytes expected(0x10000);
    for (uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = flash.at(0x200000 + i);
    EXPECT_EQ(device.ProjectMemory(0x200000, 0x10000), expected);
    EXPECT_EQ(device.ProjectMemory(0x210000, 16), Bytes(16, 0xFF));
    EXPECT_EQ(main->DownloadImage(), nullptr);
}

// A project of 64 KB in the 6 MB flash window: one page with data, then 95 empty pages that are
// announced and checked as well, so that the device holds the project and nothing else. The
// figure in the status bar, and the bar beside it, move with that work: over the data page and
// on through the empty pages, below 100 % at every announcement, 100 % at the end.
TEST_F(ConnectionActions, TheProgressOfASmallProjectMovesUntilTheLastPageAndTheBarAgrees) {
    StartWithDevice();
    main->show();
    device.SetProjectMemory(0x240000, Bytes(0x100, 0x5A));  // an older project reached further
    std::map<uint32_t, uint8_t> bytes;
    const Bytes data = Pattern(0x10000, 7);
    for (uint32_t i = 0; i < data.size(); ++i)
        bytes[0x200000 + i] = data[i];
    bytes[0x20056E] = uint8_t(kFirmwareId);
    bytes[0x20056F] = uint8_t(kFirmwareId >> 8);
    const std::string block(anvira::TProjectData::FlashBlockName);
    WriteFile(Work("klein.rixe"),
              "<Device>\r\n<" + block + ">\r\n" + testsupport::IntelHex(bytes) + "</" + block + ">\r\n</Device>\r\n");
    struct Seen {
        uint32_t page;
        std::string figure;
        int bar, barMaximum;
    };
    std::vector<Seen> seen;
    auto* bar = main->findChild<QProgressBar*>("AnimateBusy");
    ASSERT_NE(bar, nullptr);
    device.OnRequest = [&](const fakedevice::TRequest& r) {
        if (r.code == 0x3045)  // the announcement of a page
            seen.push_back({((uint32_t(r.body.at(0)) << 16 | uint32_t(r.body.at(1)) << 8 | r.body.at(2)) - 0x200000) / 0x10000,
                            main->PanelFirmware->text().toStdString(), bar->value(), bar->maximum()});
    };
    chosen = {Work("klein.rixe")};
    dm->ADownloadProject->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(168));
    ASSERT_EQ(seen.size(), 96u);
    std::vector<int> figures;
    for (uint32_t page = 0; page < 96; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(seen[page].page, page);
        ASSERT_EQ(seen[page].figure.back(), '%');
        const int figure = std::stoi(seen[page].figure);
        EXPECT_EQ(seen[page].bar, figure);
        EXPECT_EQ(seen[page].barMaximum, 100);
        EXPECT_LT(figure, 100);
        // The data page takes 278 of the 658 requests of the pages, each empty page 4: every
        // second page moves the figure on.
        if (page >= 1)
            EXPECT_GE(figure, figures.back());
        if (page >= 3)
            EXPECT_GT(figure, figures[page - 2]);
        figures.push_back(figure);
    }
    EXPECT_EQ(seen[1].figure, "42%");
    EXPECT_EQ(seen[95].figure, "99%");
    Bytes expected(0x10000);
    for (uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = bytes.at(0x200000 + i);
    EXPECT_EQ(device.ProjectMemory(0x200000, 0x10000), expected);
    EXPECT_EQ(device.ProjectMemory(0x240000, 0x100), Bytes(0x100, 0xFF));
    // The next job's bar is a busy bar again until that job reports a figure.
    EXPECT_FALSE(bar->isVisible());
    main->ShowBusy(true);
    EXPECT_EQ(bar->maximum(), 0);
    main->ShowBusy(false);
}

TEST_F(ConnectionActions, CancelledDialogsAndTheUsbPath) {
    StartWithDevice();
    // Remote operation runs.
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const std::string file = FirmwareFile();

    // The file dialog cancelled: nothing changes.
    chosen = {std::nullopt};
    dm->ADownloadFW->trigger();
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Authorized);
    EXPECT_EQ(main->DownloadImage(), nullptr);
    EXPECT_TRUE(descriptions.empty());

    // The path dialog cancelled: the connections are closed and an empty image of the
    // action's window is installed.
    way = 30;
    chosen = {file};
    dm->ADownloadFW->trigger();
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    ASSERT_NE(main->DownloadImage(), nullptr);
    EXPECT_EQ(main->DownloadImage()->dwAddrStart, 0u);
    EXPECT_EQ(main->DownloadImage()->dwAddrEnd, 0x23EDFFu);
    EXPECT_EQ(main->DownloadImage()->PatchAnzahl(), 0u);
    EXPECT_TRUE(boxes.calls.empty());
    // Choosing a download again frees the image the previous one installed.
    way = 0;
    chosen = {file};
    const anvira::THexFileData* before = main->DownloadImage();
    dm->ADownloadProject->trigger();
    EXPECT_NE(main->DownloadImage(), before);
    EXPECT_EQ(main->DownloadImage()->dwAddrStart, 0x200000u);

    // USB without a bridge (an empty sysfs tree): the library says it found none, the action
    // that the device could not be found; nothing is sent.
    Set("ANVIRA_SYSFS_ROOT", root + "/nosys");
    way = 20;
    chosen = {file};
    dm->ADownloadFW->trigger();
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "Kein Ger\xE4t gefunden");
    EXPECT_EQ(boxes.calls[1].text, Text(211));
    EXPECT_EQ(boxes.calls[1].caption, Text(41));
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
    EXPECT_TRUE(device.Requests(TChannel::Firmware).empty());
}

// The project download over USB: the bridge is found by its ids in a sysfs tree whose tty leads
// to the fake serial device; the library's progress window runs modally until the end.
TEST_F(ConnectionActions, AProjectGoesOverUsbIntoTheSerialDevice) {
    fakeserial::TFakeSerialDevice bridge(DisplayDevice());
    // The device's command set, each use under the device's lock (its thread uses it meanwhile).
    const auto serial = bridge.LockedCommands<fakeserial::TDyraCommands>();
    ConnectBridge(bridge);
    StartWithDevice();
    way = 20;
    chosen = {DeviceDataFile(0x0A0B0C0D)};
    dm->ADownloadProject->trigger();
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
    for (uint32_t a : {0x200000u, 0x200036u, 0x20FFFFu}) EXPECT_EQ(serial->At(a), flash.at(a)) << std::hex << a;
    EXPECT_EQ(serial->At(0x210000), 0xFF);
    EXPECT_EQ(serial->starts, 1);
    EXPECT_TRUE(device.Requests(TChannel::Firmware).empty());
}

// A file that cannot be read, holds no records or whose records do not read starts no job and
// shows one box naming the file; for faulty records it names the line at fault (or the missing
// tag line), with no box of the hex image before it.
TEST_F(ConnectionActions, FilesThatCannotBeReadOrHoldNoRecordsStartNoJob) {
    StartWithDevice();
    const std::string tag = "<" + std::string(anvira::TProjectData::FlashBlockName) + ">";
    WriteFile(Work("leer.h86"), "");
    WriteFile(Work("kein-abschnitt.rixe"), "<Device>\r\n" + testsupport::IntelHex(0x200000, "abc") + "</Device>\r\n");
    WriteFile(Work("kaputt.h86"), ":10000000ZZ\r\n");
    WriteFile(Work("kaputt.rixe"), "<Device>\r\n" + tag + "\r\n:01000000ZZFF\r\n</Device>\r\n");
    WriteFile(Work("ohne-kopf.rixe"), "<Device>\r\nx" + tag + "\r\n</Device>\r\n");
    const std::string invalid = "kein g\xFCltiges Hex-File";
    struct Case {
        QAction* action;
        std::string file;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {dm->ADownloadFW, Work("leer.h86"), invalid + "\n\n" + Work("leer.h86") + "\nDie Datei ist leer.",
         "TDM::ADownloadFWExecute"},
        {dm->ADownloadFW, Work("fehlt.h86"),
         "TDM::ADownloadFWExecute:\r\nDatei konnte nicht gelesen werden:\r\n\r\n" + Work("fehlt.h86"), Text(41)},
        {dm->ADownloadProject, Work("kein-abschnitt.rixe"),
         invalid + "\n\n" + Work("kein-abschnitt.rixe") + "\nDie Datei enth\xE4lt keine Flash-Applikation.",
         "TDM::ADownloadProjectExecute"},
        {dm->ADownloadProject, Work("fehlt.rixe"),
         "TDM::ADownloadProjectExecute:\r\nDatei konnte nicht gelesen werden:\r\n\r\n" + Work("fehlt.rixe"), Text(41)},
        {dm->ADownloadFW, Work("kaputt.h86"),
         invalid + "\n\n" + Work("kaputt.h86") +
             "\nDie Datei ist in Zeile 1 fehlerhaft (der Datensatz hat die falsche L\xE4nge):\n:10000000ZZ",
         "TDM::ADownloadFWExecute"},
        {dm->ADownloadProject, Work("kaputt.rixe"),
         invalid + "\n\n" + Work("kaputt.rixe") +
             "\nDie Datei ist in Zeile 3 fehlerhaft (ein Zeichen ist keine Hexadezimalziffer):\n:01000000ZZFF",
         "TDM::ADownloadProjectExecute"},
        {dm->ADownloadProject, Work("ohne-kopf.rixe"),
         invalid + "\n\n" + Work("ohne-kopf.rixe") + "\ndie Kopfzeile \"" + tag + "\" der Flash-Applikation fehlt",
         "TDM::ADownloadProjectExecute"},
    };
    for (const Case& c : cases) {
        boxes.calls.clear();
        chosen = {c.file};
        c.action->trigger();
        ASSERT_EQ(boxes.calls.size(), 1u) << c.file;
        EXPECT_EQ(boxes.calls[0].text, c.text);
        EXPECT_EQ(boxes.calls[0].caption, c.caption);
        EXPECT_EQ(boxes.calls[0].style, 0x10010u);
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
    }
    Spin();
    EXPECT_TRUE(device.Requests(TChannel::Firmware).empty());
}

// Download files cut at every line end (as "head -n" cuts them; CR LF and LF), the example
// files cut where a user tried them, and files that hold nothing for what the action loads,
// over Ethernet and over USB: one box naming the file and what is wrong, no request to the
// device, nothing on the serial line, the empty image installed and the project as it was. The
// example firmware with blank lines behind its end record still goes.
TEST_F(ConnectionActions, AFileNotWholeOrWithoutDataForTheActionReachesNoDevice) {
    fakeserial::TFakeSerialDevice bridge(DisplayDevice());
    ConnectBridge(bridge);
    StartWithDevice();
    const std::string block(anvira::TProjectData::FlashBlockName);
    const std::string closing = "</" + block + ">\r\n";
    const std::string firmware = shelltest::ReadFile(shelltest::ExampleFirmwarePath());
    const std::string deviceData = shelltest::ReadFile(shelltest::ExampleDeviceDataPath());
    auto lf = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    auto head = [](const std::string& text, int lines) {
        size_t end = 0;
        for (int i = 0; i < lines; ++i)
            end = text.find('\n', end) + 1;
        return text.substr(0, end);
    };
    auto lineCount = [](const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); };
    struct Case {
        QAction* action;
        std::string name;
        std::string file;
        std::string reason;  // the box's text below the file; empty: not compared
    };
    std::vector<Case> cases;
    // Small files, cut behind each of their lines but the last: a firmware, and device data
    // whose flash application block closes the document (as an upload writes them).
    const std::string smallFirmware = testsupport::IntelHex({{0x0000, 1}, {0x0001, 2}, {0x0100, 3}, {0x10000, 4}});
    const std::string smallDeviceData = "<Device>\r\n<" + block + ">\r\n" +
                                        testsupport::IntelHex({{0x200036, 0x11}, {0x200100, 0x22}}) + closing;
    for (const std::string& text : {smallFirmware, lf(smallFirmware)})
        for (int n = 1; n < lineCount(text); ++n)
            cases.push_back({dm->ADownloadFW, "Teil.h86", head(text, n), ""});
    for (const std::string& text : {smallDeviceData, lf(smallDeviceData)})
        for (int n = 1; n < lineCount(text); ++n)
            cases.push_back({dm->ADownloadProject, "Teil.rixe", head(text, n), ""});
    // The example files: the flash application closes in the last but one line.
    const int endRecord = lineCount(deviceData) - 2;
    ASSERT_EQ(deviceData.substr(head(deviceData, endRecord).size()), closing + "</Device>\r\n");
    const std::string cut = "Die Datei ist unvollst\xE4ndig: ";
    cases.push_back({dm->ADownloadFW, "Teil.h86", head(firmware, 30),
                     cut + "der Endedatensatz fehlt, die Datei endet mit Zeile 30."});
    cases.push_back({dm->ADownloadFW, "Teil.h86", lf(head(firmware, 64)),
                     cut + "der Endedatensatz fehlt, die Datei endet mit Zeile 64."});
    cases.push_back({dm->ADownloadProject, "Teil.rixe", head(deviceData, 60),
                     cut + "der Endedatensatz fehlt, die Datei endet mit Zeile 60."});
    cases.push_back({dm->ADownloadProject, "Teil.rixe", head(deviceData, endRecord),
                     cut + "hinter dem Endedatensatz in Zeile " + std::to_string(endRecord) + " fehlt die Zeile \"</" +
                         block + ">\"."});
    cases.push_back({dm->ADownloadProject, "Teil.rixe", head(deviceData, endRecord) + "</Device>\r\n",
                     cut + "hinter dem Endedatensatz in Zeile " + std::to_string(endRecord) + " fehlt die Zeile \"</" +
                         block + ">\"."});
    // Nothing for what the action loads, or more behind the end.
    cases.push_back({dm->ADownloadFW, "Text.h86", "Dies ist keine Firmware.\r\n",
                     "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    cases.push_back({dm->ADownloadFW, "Example.rixe", deviceData, "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware."});
    cases.push_back({dm->ADownloadProject, "Leer.rixe", "<Device>\r\n<" + block + ">\r\n:00000001FF\r\n" + closing,
                     "Die Datei enth\xE4lt keine Daten f\xFCr die Flash-Applikation."});
    const std::string more = testsupport::IntelHexRecord(0, 0x400, "mehr");
    cases.push_back({dm->ADownloadFW, "Mehr.h86", firmware + more,
                     "Die Datei ist in Zeile 66 fehlerhaft (Daten hinter dem Endedatensatz in Zeile 65):\n" +
                         more.substr(0, more.size() - 2)});

    // A record behind an editor's byte-order mark or a blank: the image skips the line as no
    // record, so its data would be missing on the device. Over USB the firmware's
    // first line is no record the loader can send; the box says so in its words.
    cases.push_back({dm->ADownloadFW, "Bom.h86", "\xEF\xBB\xBF" + firmware, ""});
    const size_t record = deviceData.find("\r\n:", deviceData.find("\r\n:", deviceData.find(block)) + 2) + 2;
    const std::string shifted = deviceData.substr(0, record) + " " + deviceData.substr(record);
    cases.push_back({dm->ADownloadProject, "Blank.rixe", shifted,
                     "Die Datei ist in Zeile " + std::to_string(lineCount(deviceData.substr(0, record)) + 1) +
                         " fehlerhaft (vor dem Datensatz stehen weitere Zeichen):\n " +
                         deviceData.substr(record, std::min<size_t>(79, deviceData.find('\r', record) - record)) +
                         (deviceData.find('\r', record) - record > 79 ? "..." : "")});

    const std::string projectBefore = main->ProjectData->GetDeviceData().ToString();
    const bool modifiedBefore = main->ProjectData->GetModified();
    for (const int32_t path : {10, 20}) {  // Ethernet, USB
        way = path;
        for (const Case& c : cases) {
            SCOPED_TRACE((path == 10 ? "Ethernet, " : "USB, ") + c.name + ", " + std::to_string(lineCount(c.file)) + " lines");
            const std::string file = Work(c.name);
            WriteFile(file, c.file);
            boxes.calls.clear();
            chosen = {file};
            c.action->trigger();
            ASSERT_EQ(boxes.calls.size(), 1u);
            const std::string& text = boxes.calls[0].text;
            EXPECT_EQ(text.rfind("kein g\xFCltiges Hex-File\n\n" + file + "\n", 0), 0u) << text;
            if (!c.reason.empty())
                EXPECT_EQ(text.substr(text.find(file) + file.size() + 1), c.reason);
            EXPECT_EQ(boxes.calls[0].caption,
                      c.action == dm->ADownloadFW ? "TDM::ADownloadFWExecute" : "TDM::ADownloadProjectExecute");
            EXPECT_EQ(boxes.calls[0].style, 0x10010u);
            EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
            ASSERT_NE(main->DownloadImage(), nullptr);
            EXPECT_EQ(main->DownloadImage()->PatchAnzahl(), 0u);
        }
    }
    Spin();
    EXPECT_TRUE(device.Requests(TChannel::Firmware).empty());
    EXPECT_EQ(device.Installs(), 0);
    EXPECT_EQ(bridge.Received(), "");
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), projectBefore);
    EXPECT_EQ(main->ProjectData->GetModified(), modifiedBefore);

    // Blank lines behind the end record are no part of the records: the firmware goes.
    way = 10;
    boxes.calls.clear();
    WriteFile(Work("Example.h86"), firmware + "\r\n\r\n");
    chosen = {Work("Example.h86")};
    dm->ADownloadFW->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(170));
    EXPECT_EQ(device.Installs(), 1);
    const fakedevice::Bytes bytes = shelltest::ExampleFirmwareBytes();
    EXPECT_EQ(device.FirmwareMemory(0, uint32_t(bytes.size())), bytes);
}

// A firmware file is judged by what the job of its path sends, the file made as a user makes one
// of a flash application (srec_cat of a binary at an offset). Over Ethernet the job sends and
// checksums 0 to 0xEFFFF: a file whose data all lie above that range (from 0xF0000, at 0x200000,
// in the image window's last byte) is refused before anything is sent, with the box of a file
// without data, and the device keeps its firmware and its project. Data up to the range's last
// byte go; of data across its end the part in the range goes and the rest is neither sent nor
// counted (the device installs); data beyond the image window refuse the file. Over USB the
// bootstrap loader sends every line and the file must hold data in the firmware window 0 to
// 0x23EDFF: the same files go to the USB routine (which finds no bridge here), one with data
// only above that window is refused.
TEST_F(ConnectionActions, AFirmwareFileIsJudgedByTheRangeItsPathSends) {
    Set("ANVIRA_SYSFS_ROOT", root + "/nosys");
    StartWithDevice();
    const std::string noData = "Die Datei enth\xE4lt keine Daten f\xFCr die Firmware.";
    const std::string run = "ABCDEFGHIJKLMNOP";
    struct Case {
        const char* name;
        int32_t way;
        uint32_t address;    // of the file's only run of bytes
        std::string data;
        bool goes;
        std::string refusal;  // the box's text below the file
    };
    const std::string beyond = testsupport::IntelHexRecord(0, 0xEE00, run);  // the record at 0x23EE00
    const Case cases[] = {
        {"Ethernet, from the range's end on", 10, 0xF0000, run, false, noData},
        {"Ethernet, at 0x200000", 10, 0x200000, run, false, noData},
        {"Ethernet, the image window's last byte", 10, 0x23EDFF, "Z", false, noData},
        {"Ethernet, beyond the image window", 10, 0x23EE00, run, false,
         "Die Datei ist in Zeile 2 fehlerhaft (die Adresse liegt au\xDF" "erhalb des Flash-Bereichs):\n" +
             beyond.substr(0, beyond.size() - 2)},
        {"Ethernet, the range's last byte", 10, 0xEFFFF, "Z", true, ""},
        {"Ethernet, the range's last 16 bytes", 10, 0xEFFF0, run, true, ""},
        {"Ethernet, across the range's end", 10, 0xEFFF8, run, true, ""},
        {"USB, from 0xF0000", 20, 0xF0000, run, true, ""},
        {"USB, at 0x200000", 20, 0x200000, run, true, ""},
        {"USB, the window's last byte", 20, 0x23EDFF, "Z", true, ""},
        {"USB, across the window's end", 20, 0x23EDF8, run, true, ""},
        {"USB, beyond the window", 20, 0x23EE00, run, false, noData},
    };
    const std::string projectBefore = main->ProjectData->GetDeviceData().ToString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHolds(0x0A0B0C0D, 0x100);
        const Bytes project = device.ProjectMemory(0x200000, 0x100);
        const Bytes firmware = device.FirmwareMemory(0, 0x100000);
        const size_t requests = device.Requests(TChannel::Firmware).size();
        const int installs = device.Installs();
        const std::string file = Work("f.h86");
        WriteFile(file, testsupport::SrecCatIntelHex({{c.address, c.data}}));
        way = c.way;
        boxes.calls.clear();
        chosen = {file};
        dm->ADownloadFW->trigger();
        if (!c.goes) {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, "kein g\xFCltiges Hex-File\n\n" + file + "\n" + c.refusal);
            EXPECT_EQ(boxes.calls[0].caption, "TDM::ADownloadFWExecute");
            EXPECT_EQ(boxes.calls[0].style, 0x10010u);
            Spin();
            EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
            EXPECT_EQ(device.Requests(TChannel::Firmware).size(), requests);
            EXPECT_EQ(device.Installs(), installs);
            EXPECT_EQ(device.FirmwareMemory(0, 0x100000), firmware);
            EXPECT_EQ(device.ProjectMemory(0x200000, 0x100), project);
            ASSERT_NE(main->DownloadImage(), nullptr);
            EXPECT_EQ(main->DownloadImage()->PatchAnzahl(), 0u);
        } else if (c.way == 20) {
            ASSERT_EQ(boxes.calls.size(), 2u) << boxes.calls[0].text;
            EXPECT_EQ(boxes.calls[1].text, Text(211));
            EXPECT_EQ(device.Requests(TChannel::Firmware).size(), requests);
        } else {
            ASSERT_TRUE(RunToIdle());
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, Text(170));
            EXPECT_EQ(device.Installs(), installs + 1);
            const uint32_t inRange = std::min<uint32_t>(uint32_t(c.data.size()), 0xF0000 - c.address);
            EXPECT_EQ(device.FirmwareMemory(c.address, inRange), Bytes(c.data.begin(), c.data.begin() + inRange));
            EXPECT_EQ(device.FirmwareMemory(0xF0000, 0x10000), Bytes(0x10000, 0xFF));
            const auto sent = device.Requests(TChannel::Firmware);
            for (size_t i = requests; i < sent.size(); ++i)
                if (sent[i].code == 0x3056)
                    EXPECT_LT(uint32_t(sent[i].body.at(0)) << 16 | uint32_t(sent[i].body.at(1)) << 8 | sent[i].body.at(2),
                              0xF0000u);
        }
    }
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), projectBefore);
}

// The Ethernet job leaves out blocks of only 0xFF, the erased flash's value: a firmware file
// whose bytes in its range are all 0xFF (the gaps filled as "srec_cat -fill 0xFF" fills them)
// and whose other data lie beyond it would have the job send no block, and the device install
// its erased range. It is refused as a file without data before anything is sent; with one
// byte other than 0xFF in the range it goes. Over USB the loader sends every line: it goes.
TEST_F(ConnectionActions, AFirmwareWhoseRangeHoldsOnlyErasedBytesIsRefusedOverEthernet) {
    Set("ANVIRA_SYSFS_ROOT", root + "/nosys");
    StartWithDevice();
    const std::string erased(0x1000, '\xFF');
    const std::string run = "ABCDEFGHIJKLMNOP";
    struct Case {
        const char* name;
        int32_t way;
        std::vector<std::pair<uint32_t, std::string>> runs;
        bool goes;
    };
    const Case cases[] = {
        {"Ethernet, erased bytes and data at 0x200000", 10, {{0, erased}, {0x200000, run}}, false},
        {"Ethernet, erased bytes alone", 10, {{0, erased}}, false},
        {"Ethernet, erased bytes and one byte at the range's end", 10, {{0, erased}, {0xEFFFF, "Z"}}, true},
        {"USB, erased bytes and data at 0x200000", 20, {{0, erased}, {0x200000, run}}, true},
    };
    const std::string projectBefore = main->ProjectData->GetDeviceData().ToString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHolds(0x0A0B0C0D, 0x100);
        const Bytes project = device.ProjectMemory(0x200000, 0x100);
        const size_t requests = device.Requests(TChannel::Firmware).size();
        const int installs = device.Installs();
        const std::string file = Work("f.h86");
        WriteFile(file, testsupport::SrecCatIntelHex(c.runs));
        way = c.way;
        boxes.calls.clear();
        chosen = {file};
        dm->ADownloadFW->trigger();
        if (!c.goes) {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text,
                      "kein g\xFCltiges Hex-File\n\n" + file + "\nDie Datei enth\xE4lt keine Daten f\xFCr die Firmware.");
            EXPECT_EQ(boxes.calls[0].caption, "TDM::ADownloadFWExecute");
            Spin();
            EXPECT_EQ(device.Requests(TChannel::Firmware).size(), requests);
            EXPECT_EQ(device.Installs(), installs);
            EXPECT_EQ(device.ProjectMemory(0x200000, 0x100), project);
        } else if (c.way == 20) {
            ASSERT_EQ(boxes.calls.size(), 2u) << boxes.calls[0].text;
            EXPECT_EQ(boxes.calls[1].text, Text(211));
        } else {
            ASSERT_TRUE(RunToIdle());
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, Text(170));
            EXPECT_EQ(device.Installs(), installs + 1);
            EXPECT_EQ(device.FirmwareMemory(0xEFFFF, 1), Bytes{'Z'});
        }
    }
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), projectBefore);
}

// A device-data file is judged by the window its path's job writes, 0x200000 to 0x7FFEFF over
// Ethernet and over USB, which is also the download image's: the file made by srec_cat as a user
// makes one, wrapped in its flash block. A flash application with data only above or below the
// window, or across its end, is refused by the image, the record named, before anything is
// sent; the device's project stays. One that holds the project id and the firmware it needs
// and a byte in the window's last address goes.
TEST_F(ConnectionActions, ADeviceDataFileIsJudgedByTheWindowItsPathLoads) {
    fakeserial::TFakeSerialDevice bridge(DisplayDevice());
    const auto serial = bridge.LockedCommands<fakeserial::TDyraCommands>();
    ConnectBridge(bridge);
    StartWithDevice();
    const std::string block(anvira::TProjectData::FlashBlockName);
    const std::string run = "ABCDEFGHIJKLMNOP";
    const std::pair<uint32_t, std::string> id{0x200036, "\x44\x33\x22\x11"};
    const std::pair<uint32_t, std::string> needs{0x20056E, std::string{char(kFirmwareId & 0xFF), char(kFirmwareId >> 8)}};
    const std::string outside = "die Adresse liegt au\xDF" "erhalb des Flash-Bereichs";
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> runs;
        std::string refusedRecord;  // the record the box names; empty: the file goes
    };
    const Case cases[] = {
        {"only above the window", {{0x7FFF00, run}}, testsupport::IntelHexRecord(0, 0xFF00, run)},
        {"only below the window", {{0x1FFFF0, run}}, testsupport::IntelHexRecord(0, 0xFFF0, run)},
        // Two records of 16 bytes, as srec_cat and the builder both write them: the second one out.
        {"across the window's end", {id, needs, {0x7FFEF0, run + run}}, testsupport::IntelHexRecord(0, 0xFF00, run)},
        {"the window's last byte", {id, needs, {0x7FFEFF, "Z"}}, ""},
    };
    const std::string projectBefore = main->ProjectData->GetDeviceData().ToString();
    for (const int32_t path : {10, 20}) {  // Ethernet, USB
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path == 10 ? "Ethernet, " : "USB, ") + c.name);
            DeviceHolds(0x0A0B0C0D, 0x100);
            const Bytes project = device.ProjectMemory(0x200000, 0x100);
            const size_t requests = device.Requests(TChannel::Firmware).size();
            const size_t received = bridge.Received().size();
            const std::string file = Work("p.rixe");
            const std::string text = "<Device>\r\n<" + block + ">\r\n" + testsupport::SrecCatIntelHex(c.runs) + "</" +
                                     block + ">\r\n</Device>\r\n";
            WriteFile(file, text);
            way = path;
            boxes.calls.clear();
            chosen = {file};
            dm->ADownloadProject->trigger();
            if (!c.refusedRecord.empty()) {
                const std::string record = c.refusedRecord.substr(0, c.refusedRecord.size() - 2);
                const size_t at = text.find(record);
                ASSERT_NE(at, std::string::npos);
                const std::string line = std::to_string(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n') + 1);
                ASSERT_EQ(boxes.calls.size(), 1u);
                EXPECT_EQ(boxes.calls[0].text, "kein g\xFCltiges Hex-File\n\n" + file + "\nDie Datei ist in Zeile " + line +
                                                   " fehlerhaft (" + outside + "):\n" + record);
                EXPECT_EQ(boxes.calls[0].caption, "TDM::ADownloadProjectExecute");
                EXPECT_EQ(boxes.calls[0].style, 0x10010u);
                Spin();
                EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
                EXPECT_EQ(device.Requests(TChannel::Firmware).size(), requests);
                EXPECT_EQ(device.ProjectMemory(0x200000, 0x100), project);
                EXPECT_EQ(bridge.Received().size(), received);
            } else if (path == 10) {
                ASSERT_TRUE(RunToIdle());
                ASSERT_EQ(boxes.calls.size(), 1u);
                EXPECT_EQ(boxes.calls[0].text, Text(168));
                EXPECT_EQ(device.ProjectMemory(0x7FFEFF, 1), Bytes{'Z'});
                EXPECT_EQ(device.ProjectMemory(0x200036, 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
            } else {
                EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
                EXPECT_EQ(serial->At(0x7FFEFF), 'Z');
                EXPECT_EQ(serial->At(0x200036), 0x44);
            }
        }
    }
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), projectBefore);
}

// Over USB the firmware file goes to the bootstrap loader line by line: it is judged by what
// the loader sends, not by the download image of the Ethernet path. A file whose lines keep a
// CR that the loader would send (CR CR LF line ends) is refused, one box naming the file and
// the line; a whole firmware with records that the loader sends but the image does not take
// (start address records) goes to the USB routine, which here finds no bridge.
TEST_F(ConnectionActions, OverUsbTheFirmwareIsJudgedByWhatTheLoaderSends) {
    Set("ANVIRA_SYSFS_ROOT", root + "/nosys");
    StartWithDevice();
    way = 20;
    const std::string firmware = shelltest::ReadFile(shelltest::ExampleFirmwarePath());
    const std::string records = firmware.substr(0, firmware.find(":00000001FF"));
    std::string crcrlf;
    for (char c : firmware)
        crcrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* name;
        std::string text;
        std::string refusal;  // the box's text below the file; empty: handed to the USB routine
    };
    const Case cases[] = {
        {"CR CR LF line ends", crcrlf,
         "Die Datei ist in Zeile 1 fehlerhaft (die Zeile ist kein g\xFCltiger Intel-HEX-Datensatz):\n" +
             firmware.substr(0, firmware.find('\r')) + "<CR>"},
        {"a start linear address",
         records + testsupport::IntelHexRecord(5, 0, std::string("\x00\x00\x01\x00", 4)) + ":00000001FF\r\n", ""},
        {"a start segment address",
         records + testsupport::IntelHexRecord(3, 0, std::string("\x00\x00\x00\x00", 4)) + ":00000001FF\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Work("Firmware.h86");
        WriteFile(file, c.text);
        boxes.calls.clear();
        chosen = {file};
        dm->ADownloadFW->trigger();
        if (c.refusal.empty()) {
            ASSERT_EQ(boxes.calls.size(), 2u) << boxes.calls[0].text;
            EXPECT_EQ(boxes.calls[1].text, Text(211));
        } else {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, "kein g\xFCltiges Hex-File\n\n" + file + "\n" + c.refusal);
            EXPECT_EQ(boxes.calls[0].caption, "TDM::ADownloadFWExecute");
        }
    }
    EXPECT_TRUE(device.Requests(TChannel::Firmware).empty());
}

TEST_F(ConnectionActions, RemoteStartAndStop) {
    StartWithDevice();
    dm->ARemoteStart->trigger();
    // The preview runs first and shows the start page in the display area.
    ASSERT_NE(main->PreviewManager, nullptr);
    EXPECT_EQ(main->ScrollBox->widget(), main->PreviewManager->SimulatorControl());
    EXPECT_EQ(main->PanelRemote->text().toStdString(), Text(177));
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    EXPECT_EQ(main->PanelRemote->property("indicatorColor").toString(), "008000");
    EXPECT_EQ(main->PanelRemote->text().toStdString(), Text(176));
    EXPECT_FALSE(dm->ARemoteStart->isEnabled());
    EXPECT_TRUE(dm->ARemoteStop->isEnabled());
    EXPECT_TRUE(main->RemoteWatchdog->Running());
    // The request carried the project's id.
    ASSERT_EQ(device.Requests(TChannel::Remote).size(), 1u);
    const Bytes body = device.Requests(TChannel::Remote)[0].body;
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), (Bytes{0x0D, 0x0C, 0x0B, 0x0A}));

    dm->ARemoteStop->trigger();
    EXPECT_EQ(main->PreviewManager, nullptr);
    EXPECT_EQ(main->ScrollBox->widget(), nullptr);
    EXPECT_EQ(main->GetRemoteState(), 0x80);
    EXPECT_TRUE(dm->ARemoteStart->isEnabled());
    EXPECT_FALSE(dm->ARemoteStop->isEnabled());
    EXPECT_FALSE(main->RemoteWatchdog->Running());
    timers.Advance(60000);
    EXPECT_TRUE(boxes.calls.empty());
}

// The device's screen in the main window: after the authorization the emulated device sends its
// set-up, a start-up page and a page of 16 elements; the main window replays them into its
// display area (reviewed reference picture: the device's own screen, although the project's
// display settings, which the preview starts on, leave out the status bar); an element update
// changes the picture. A device that then falls silent ends remote operation once, through the
// watchdog, with its message.
TEST_F(ConnectionActions, RemoteStartShowsTheDeviceScreenAndASilentDeviceEndsIt) {
    StartWithDevice();
    // Device data that hold the texts and the symbol the page refers to.
    remotetest::TFlash screen;
    remotetest::TDeviceScreen::FillFlash(screen);
    std::map<uint32_t, uint8_t> bytes;
    const Bytes& image = screen.image.Bytes();
    for (std::size_t i = 0; i < image.size(); ++i)
        if (image[i] != 0xFF)
            bytes[uint32_t(remotetest::TFlash::kBase + i)] = image[i];
    for (int i = 0; i < 4; ++i)
        bytes[0x200036 + uint32_t(i)] = uint8_t(0x0A0B0C0Du >> (8 * i));
    shelltest::PutPreviewSettings(bytes);
    const std::string block(anvira::TProjectData::FlashBlockName);
    platform::TMemoryStream data("<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" +
                                 testsupport::IntelHex(bytes) + "</" + block + ">\r\n</Device>\r\n");
    ASSERT_TRUE(main->ProjectData->SetDeviceData(&data));

    const auto script = remotetest::TDeviceScreen::Script();
    device.ScriptDisplay(script);
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const int packets = int(script.size());
    ASSERT_TRUE(WaitUntil([&] {
        return device.DisplayPacketsSent() == packets && device.Acknowledgements(TChannel::Remote) == packets &&
               std::string(main->RemoteDisplay->Store().Labels[15].data()) == "Raum 16";
    }));
    ASSERT_NE(main->PreviewManager, nullptr);
    anvira::connect::TDisplaySimulatorControl* control = main->PreviewManager->SimulatorControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(main->ScrollBox->widget(), control);
    main->PreviewManager->SetZoom(1);
    const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_RGB888);
    testsupport::ExpectImageMatchesGolden(shot, "main_remote_page16", testsupport::SourceFolder() + "/golden");
    device.SendDisplayRecord(anvira::connect::kDispSetAnzeigeelementFuncPositionValue, remotetest::TDeviceScreen::PositionValue(3, 90));
    ASSERT_TRUE(WaitUntil([&] { return device.Acknowledgements(TChannel::Remote) == packets + 1; }));
    Spin();
    EXPECT_NE(control->grab().toImage().convertToFormat(QImage::Format_RGB888), shot) << "the update is shown";
    EXPECT_TRUE(boxes.calls.empty());

    // The records proved the device alive during the first period; the second finds none.
    ASSERT_TRUE(main->RemoteWatchdog->Running());
    timers.Advance(anvira::connect::kRemoteWatchdogMs);
    EXPECT_TRUE(boxes.calls.empty());
    timers.Advance(anvira::connect::kRemoteWatchdogMs);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(235));
    EXPECT_EQ(boxes.calls[0].caption, Text(157));
    EXPECT_FALSE(main->RemoteWatchdog->Running());
    EXPECT_EQ(main->PreviewManager, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return main->GetRemoteState() == 0x80; }));
    timers.Advance(3 * anvira::connect::kRemoteWatchdogMs);
    Spin();
    EXPECT_EQ(boxes.calls.size(), 1u) << "the watchdog ends remote operation once";
    EXPECT_EQ(main->GetRemoteState(), 0x80);
}

TEST_F(ConnectionActions, RemoteStartWithoutDeviceDataAsksWhereTheyComeFrom) {
    StartWithDevice(false);
    struct Answer {
        int result;
        bool fromFile;
    } answer{2, true};
    int asked = 0;
    anvira::SetDeviceDataSourceChooser([&](bool& fromFile) {
        ++asked;
        fromFile = answer.fromFile;
        return answer.result;
    });
    dm->ARemoteStart->setEnabled(true);
    dm->ARemoteStart->trigger();  // cancelled
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_TRUE(boxes.calls.empty());

    answer = {1, true};  // from a file that is no device data
    WriteFile(Work("text.rixe"), "kein Inhalt");
    chosen = {Work("text.rixe")};
    const std::string deviceData = main->ProjectData->GetDeviceData().ToString();
    dm->ARemoteStart->trigger();
    // One box, naming the file and what is wrong with it.
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls.back().text,
              Text(47) + ":\n" + Work("text.rixe") + "\nDie Datei enth\xE4lt keine Flash-Applikation.");
    EXPECT_EQ(boxes.calls.back().caption, Text(48));
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    // The project keeps its device data: it never holds what its file could not be opened with.
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), deviceData);

    boxes.calls.clear();
    answer = {1, true};  // from a device-data file: remote operation starts
    chosen = {DeviceDataFile(0x55667788)};
    dm->ARemoteStart->trigger();
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x55667788u);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
}

TEST_F(ConnectionActions, RemoteStartFromTheDeviceUploadsTheDeviceDataFirst) {
    StartWithDevice(false);
    DeviceHolds(0x01020304, 0x600);
    anvira::SetDeviceDataSourceChooser([&](bool& fromFile) {
        fromFile = false;
        return 1;
    });
    dm->ARemoteStart->setEnabled(true);
    dm->ARemoteStart->trigger();
    // No preview and no remote connection before the upload has succeeded.
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_EQ(main->PreviewManager, nullptr);
    EXPECT_TRUE(Firmware().RemoteStartAfterUpload);
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(169));
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x01020304u);
    // The project holds what the device holds, is modified and can be saved.
    Bytes flash(0x600);
    ASSERT_EQ(main->ProjectData->GetFlashBuffer(0x200000, 0x600, flash.data(), false), 0x600);
    EXPECT_EQ(flash, device.ProjectMemory(0x200000, 0x600));
    EXPECT_TRUE(main->ProjectData->GetModified());
    EXPECT_TRUE(dm->ASave->isEnabled());
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
    EXPECT_NE(main->PreviewManager, nullptr);
    EXPECT_FALSE(Firmware().RemoteStartAfterUpload);
}

// What the user sees while a job of the firmware or the configuration connection sets up its
// connection (the connect, the pause before the authorization, the authorization): the busy
// display with its cancel button from the first moment, and no command that starts another
// job on a connection. The cancel ends the attempt at once, in every phase.
TEST_F(ConnectionActions, AJobShowsTheBusyDisplayFromItsFirstMomentAndItsCancelEndsItAtOnce) {
    enum class Phase { Connecting, Pause, Authorizing };
    const struct {
        const char* name;
        QAction* anvira::TDM::*action;
        bool config;
        Phase phase;
    } cases[] = {
        {"upload, connecting", &anvira::TDM::ALoadDeviceDataFromDevice, false, Phase::Connecting},
        {"upload, pause", &anvira::TDM::ALoadDeviceDataFromDevice, false, Phase::Pause},
        {"upload, authorizing", &anvira::TDM::ALoadDeviceDataFromDevice, false, Phase::Authorizing},
        {"settings read, connecting", &anvira::TDM::ALoadConfigFromDevice, true, Phase::Connecting},
        {"settings read, pause", &anvira::TDM::ALoadConfigFromDevice, true, Phase::Pause},
        {"settings write, authorizing", &anvira::TDM::ADownloadConfigToDevice, true, Phase::Authorizing},
    };
    StartWithDevice();
    main->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        device.ClearLog();
        const TChannel channel = c.config ? TChannel::Config : TChannel::Firmware;
        if (c.phase == Phase::Connecting)
            device.HoldConnections(channel);
        if (c.phase == Phase::Authorizing)
            device.SetSilent(channel, true);
        const std::string project = main->ProjectData->GetDeviceData().ToString();
        (dm.get()->*c.action)->trigger();
        anvira::connect::TConnectTimer& pause = c.config ? Config().PauseTimer() : Firmware().PauseTimer();
        if (c.phase == Phase::Pause)
            ASSERT_TRUE(WaitUntil([&] { return pause.Active(); }));
        if (c.phase == Phase::Authorizing) {
            ASSERT_TRUE(PassPause(pause));
            ASSERT_TRUE(WaitUntil([&] { return !device.Requests(channel).empty(); }));
        }
        EXPECT_TRUE(main->AnimateBusy->isVisible());
        EXPECT_TRUE(main->ButtonCancel->isVisible());
        EXPECT_FALSE(main->ToolBar->isEnabled());
        for (QAction* a : {dm->ARemoteStart, dm->ALoadDeviceDataFromDevice, dm->ALoadConfigFromDevice,
                           dm->ADownloadConfigToDevice, dm->ALoadDataloggerFromDevice, dm->ADownloadFW,
                           dm->ADownloadProject})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

        main->ButtonCancel->click();
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
        EXPECT_EQ(Config().State(), anvira::connect::TConfigState::CSC_Idle);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, Text(209));
        EXPECT_EQ(boxes.calls[0].caption, Text(210));
        EXPECT_FALSE(main->AnimateBusy->isVisible());
        EXPECT_FALSE(main->ButtonCancel->isVisible());
        EXPECT_TRUE(main->ToolBar->isEnabled());
        for (QAction* a : {dm->ARemoteStart, dm->ALoadDeviceDataFromDevice, dm->ALoadConfigFromDevice,
                           dm->ADownloadConfigToDevice, dm->ADownloadFW, dm->ADownloadProject})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // Nothing of the attempt goes on: no pause, no time-out, no later box.
        timers.Advance(60000);
        Spin();
        EXPECT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), project);
        device.Accept(channel);
        device.SetSilent(channel, false);
    }
}

// Remote start on a project without device data, read from the device: the upload's attempt
// is given up by a second remote start during its pause (through the command itself, as the
// disabled action is no longer reachable). The first attempt's socket closing does not end the
// second, the second uploads and then starts remote operation with the uploaded project id,
// once; a failed upload never goes on to remote operation.
TEST_F(ConnectionActions, RemoteStartAgainDuringTheUploadsPauseUploadsOnceAndThenStartsRemoteOperation) {
    StartWithDevice(false);
    DeviceHolds(0x01020304, 0x600);
    anvira::SetDeviceDataSourceChooser([&](bool& fromFile) {
        fromFile = false;
        return 1;
    });
    dm->ARemoteStart->setEnabled(true);

    // A job that fails at once: the command does not go on to remote operation.
    device.Refuse(TChannel::Firmware);
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
    Spin();
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_EQ(main->PreviewManager, nullptr);
    EXPECT_FALSE(Firmware().RemoteStartAfterUpload);
    EXPECT_EQ(boxes.calls.size(), 1u);
    ASSERT_TRUE(device.Accept(TChannel::Firmware));
    boxes.calls.clear();

    dm->ARemoteStart->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Firmware().PauseTimer().Active(); }));
    EXPECT_FALSE(dm->ARemoteStart->isEnabled());
    dm->ARemoteStartExecute();
    EXPECT_NE(Firmware().State(), TFirmwareState::CSF_Idle);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle) << "remote operation waits for the upload";
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u) << boxes.calls[0].text;
    EXPECT_EQ(boxes.calls[0].text, Text(169));
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x01020304u);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    ASSERT_EQ(device.Requests(TChannel::Remote).size(), 1u);
    const Bytes body = device.Requests(TChannel::Remote)[0].body;
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(boxes.calls.size(), 1u);
}

TEST_F(ConnectionActions, TheDeviceJobsCloseEveryConnectionAndStartTheirStateMachine) {
    StartWithDevice();
    // Remote operation runs: reading the settings ends it first.
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    dm->ALoadConfigFromDevice->trigger();
    EXPECT_NE(Remote().State(), TRemoteState::CSR_Authorized);
    EXPECT_EQ(Config().Job(), anvira::connect::kConfigJobRead);
    EXPECT_EQ(main->PanelConfig->text().toStdString(), Text(177));
    ASSERT_TRUE(ConfigToIdle());
    ASSERT_FALSE(boxes.calls.empty());
    // The emulated device holds no network setup yet (IP address 0).
    EXPECT_EQ(boxes.calls.back().text, Text(236));

    boxes.calls.clear();
    dm->ADownloadConfigToDevice->trigger();
    ASSERT_TRUE(ConfigToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(121));

    boxes.calls.clear();
    main->ProjectData->SetFolderDatalogger(Work("logger"));
    main->ProjectData->SetDataloggerPrefix("");
    dm->ALoadDataloggerFromDevice->trigger();
    ASSERT_TRUE(ConfigToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(186) + "\r\n\r\n");
    EXPECT_EQ(boxes.calls[0].caption, Text(185));

    boxes.calls.clear();
    DeviceHolds(0x0A0B0C0E, 500);
    dm->ALoadDeviceDataFromDevice->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(169));
    EXPECT_EQ(main->ProjectData->GetProjectId(), 0x0A0B0C0Eu);
    // The upload of this action starts no remote operation.
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
}

// A settings read takes the device's name into the project, and the caption follows it as soon
// as the read has gone into the project: the success box already shows under the new caption. A
// device whose network module is still starting (IP address 0) sends no name that counts, and
// a read cancelled before its end takes nothing: the caption stays.
TEST_F(ConnectionActions, TheCaptionFollowsTheNameASettingsReadBrings) {
    struct CaptionAtBox : platform::IMessageBox {
        explicit CaptionAtBox(const anvira::TMain& m) : main(m) {}
        int Show(const std::string& text, const std::string&, unsigned) override {
            seen.push_back(text + " | " + main.Caption());
            return platform::IDOK;
        }
        const anvira::TMain& main;
        std::vector<std::string> seen;
    };
    struct Case {
        const char* what;
        Bytes address;
        bool cancel;
        std::string box;
        std::string caption;
    };
    const Case cases[] = {
        {"another name", {1, 0, 0, 127}, false, Text(172), "Anvira - Wohnzimmer"},
        {"network not ready", {0, 0, 0, 0}, false, Text(236), "Anvira - Geraet"},
        {"cancelled", {1, 0, 0, 127}, true, Text(209), "Anvira - Geraet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartWithDevice();
        main->show();
        ASSERT_EQ(Caption(), "Anvira - Geraet");
        Bytes name(16, 0);
        std::copy_n("Wohnzimmer", 10, name.begin());
        device.SetNetworkRecord(c.address + Bytes{0, 0, 0, 255, 1, 0, 0, 10, 2, 0, 0, 10} +
                                Bytes{0x89, 0x13, 0x8A, 0x13, 0x8B, 0x13, 0} + name);
        CaptionAtBox probe(*main);
        platform::SetMessageBoxService(&probe);
        if (c.cancel)
            device.OnRequest = [&](const fakedevice::TRequest& r) {
                if (r.code == 0x204D)  // the first feed: the network setup has come
                    main->ButtonCancel->click();
            };
        dm->ALoadConfigFromDevice->trigger();
        const bool idle = ConfigToIdle();
        device.OnRequest = nullptr;
        platform::SetMessageBoxService(&boxes);
        ASSERT_TRUE(idle);
        EXPECT_EQ(probe.seen, std::vector<std::string>{c.box + " | " + c.caption});
        EXPECT_EQ(Caption(), c.caption);
        Stop();
    }
}

TEST_F(ConnectionActions, TheTimeoutClientSettingTimesTheConnections) {
    WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n[IP]\r\nTimeoutClient=40\r\n");
    StartWithDevice();
    device.SetSilent(TChannel::Firmware, true);
    chosen = {FirmwareFile()};
    dm->ADownloadFW->trigger();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return device.Requests(TChannel::Firmware).size() == 1; }));
    EXPECT_EQ(Firmware().TimeoutTimer().Interval(), 40);
    timers.Advance(39);
    EXPECT_TRUE(boxes.calls.empty());
    timers.Advance(1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(57));
    EXPECT_EQ(boxes.calls[0].caption, Text(164));
    EXPECT_FALSE(main->ButtonCancel->isVisible());
}

// The two reads of this test: a settings read and a device-data read, with what each brings
// into the project.
struct TRead {
    const char* name;
    QAction* anvira::TDM::*action;
    TChannel channel;
    uint16_t midCode;  // a request in mid-job
    int successText;
    const char* caption;  // afterwards: a settings read brings the device's name
};
const TRead kReads[] = {
    {"settings read", &anvira::TDM::ALoadConfigFromDevice, TChannel::Config, 0x204D, 172, "Anvira - GGGGGGGGGGGGGGG"},
    {"device-data read", &anvira::TDM::ALoadDeviceDataFromDevice, TChannel::Firmware, 0x3047, 169, "Anvira - Geraet"},
};

class JobAndProject : public ConnectionActions {
protected:
    // The device's settings and device data differ from the project's.
    void DeviceWithOwnData() {
        Bytes network = {1, 0, 0, 127, 0, 0, 0, 255, 1, 0, 0, 10, 2, 0, 0, 10};
        network = network + Bytes{0x89, 0x13, 0x8A, 0x13, 0x8B, 0x13, 0} + Bytes(16, 'G');
        device.SetNetworkRecord(network);
        for (int i = 0; i < 8; ++i) {
            Bytes feed = {uint8_t(i), 0, 0x58, 0x02, 1, 0};
            const std::string url = "http://geraet.example/" + std::to_string(i);
            feed.insert(feed.end(), url.begin(), url.end());
            feed.resize(246, 0);
            device.SetFeedRecord(i, feed);
        }
        DeviceHolds(0x0A0B0C0E, 500);
    }
    // Whether the project holds what the read brought.
    bool HoldsWhatWasRead(const TRead& read) {
        if (read.channel == TChannel::Config)
            return main->ProjectData->GetFeedURL(0) == "http://geraet.example/0";
        return main->ProjectData->GetProjectId() == 0x0A0B0C0Eu;
    }
    bool JobsIdle() {
        return Firmware().State() == TFirmwareState::CSF_Idle &&
               Config().State() == anvira::connect::TConfigState::CSC_Idle;
    }
    bool ReadToIdle(const TRead& read) { return read.channel == TChannel::Config ? ConfigToIdle() : RunToIdle(); }
    // The project as the file it would save, and its modified flag.
    std::string Saved() {
        platform::TMemoryStream out;
        main->ProjectData->SaveToStream(out);
        return out.ToString() + (main->ProjectData->GetModified() ? "\nmodified" : "\nunmodified");
    }
};

// While a job runs, File > Open and File > New are off like the tool bar (menus and pop-up menu
// share the actions), so that nothing a job reads is dropped unasked: choosing them during a
// settings read or a device-data read does nothing, the job ends with its success box, the
// project holds what was read, and the next open asks whether to save it.
TEST_F(JobAndProject, OpenAndNewAreOffWhileAJobRunsAndThenAskBeforeDroppingWhatItRead) {
    for (const TRead& read : kReads) {
        SCOPED_TRACE(read.name);
        StartWithDevice();
        main->show();
        DeviceWithOwnData();
        main->ProjectData->ClearModified();  // as saved
        dm->ASave->setEnabled(false);
        struct Seen {
            bool during = false, openEnabled = true, newEnabled = true, toolBarEnabled = true;
            std::size_t dialogs = 0, boxes = 0;
            int wizardRuns = 0;
        } seen;
        int requests = 0;
        wizardDeviceName = "Neu";
        device.OnRequest = [&](const fakedevice::TRequest& r) {
            if (r.code != read.midCode || ++requests != 2)
                return;
            seen.during = true;
            seen.openEnabled = dm->AFileOpen->isEnabled();
            seen.newEnabled = dm->AFileNew->isEnabled();
            seen.toolBarEnabled = main->ToolBar->isEnabled();
            chosen.push_back(WriteProject("kueche.lomv", "Kueche"));
            dm->AFileOpen->trigger();
            dm->AFileNew->trigger();
            seen.dialogs = dialogs.size();
            seen.boxes = boxes.calls.size();
            seen.wizardRuns = wizardRuns;
        };
        (dm.get()->*read.action)->trigger();
        ASSERT_TRUE(ReadToIdle(read));
        device.OnRequest = nullptr;
        EXPECT_TRUE(seen.during);
        EXPECT_FALSE(seen.openEnabled);
        EXPECT_FALSE(seen.newEnabled);
        EXPECT_FALSE(seen.toolBarEnabled);
        EXPECT_EQ(seen.dialogs, 0u);
        EXPECT_EQ(seen.boxes, 0u);
        EXPECT_EQ(seen.wizardRuns, 0);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, Text(read.successText));
        EXPECT_EQ(Caption(), read.caption);
        EXPECT_TRUE(HoldsWhatWasRead(read));
        EXPECT_TRUE(main->ProjectData->GetModified());
        EXPECT_TRUE(dm->ASave->isEnabled());
        EXPECT_TRUE(dm->AFileOpen->isEnabled());
        EXPECT_TRUE(dm->AFileNew->isEnabled());

        // The next open asks first; Cancel keeps what was read.
        boxes.calls.clear();
        boxes.answers = {platform::IDCANCEL};
        dm->AFileOpen->trigger();
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, Text(136));
        EXPECT_TRUE(HoldsWhatWasRead(read));
        EXPECT_EQ(Caption(), read.caption);
        boxes.calls.clear();
        chosen.clear();
        dialogs.clear();
        wizardRuns = 0;
        Stop();
    }
}

// Closing the main window during a job ends the job first, as cancelled, with its one box, and
// then asks about the project, which holds nothing of the job: the question covers all there is,
// and nothing comes after it.
TEST_F(JobAndProject, ClosingTheWindowDuringAJobEndsItBeforeTheSaveQuestion) {
    for (const TRead& read : kReads) {
        SCOPED_TRACE(read.name);
        StartWithDevice();
        main->show();
        DeviceWithOwnData();
        Modify("ungespeichert");
        const std::string before = Saved();
        int requests = 0;
        bool closed = true;
        boxes.answers = {platform::IDOK, platform::IDCANCEL};  // the cancel box; the save question
        device.OnRequest = [&](const fakedevice::TRequest& r) {
            if (r.code == read.midCode && ++requests == 2)
                closed = main->close();
        };
        (dm.get()->*read.action)->trigger();
        ASSERT_TRUE(PassPause(read.channel == TChannel::Config ? Config().PauseTimer() : Firmware().PauseTimer()));
        ASSERT_TRUE(WaitUntil([&] { return requests >= 2 && JobsIdle(); }, 30000));
        device.OnRequest = nullptr;
        ASSERT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(boxes.calls[0].text, Text(209));
        EXPECT_EQ(boxes.calls[0].caption, Text(210));
        EXPECT_EQ(boxes.calls[1].text, Text(136));
        EXPECT_EQ(boxes.calls[1].caption, Text(anvira::TDM::kCaptionQuit));
        EXPECT_FALSE(closed);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(Saved(), before);
        // The answer on its way and the time-out bring nothing.
        Spin(100);
        timers.Advance(60000);
        Spin();
        EXPECT_EQ(boxes.calls.size(), 2u);
        EXPECT_EQ(Saved(), before);
        boxes.calls.clear();
        Stop();
    }
}

// The example project out of the box: its device is fakedevice_server's demo on loopback, so
// only the ports differ from the file (the demo's are ephemeral here). Remote start shows the
// start picture and then the device's screen without a box; the one-second value change and
// a touch reach the picture; the data-logger export finds the demo's channel.
class ExampleWithDemoDevice : public ConnectionActions {
protected:
    void StartExample() {
        Start({shelltest::ExampleProjectPath()});
        const std::string images = main->ConfigData->GetPathImages();
        for (const char* name : {"Landscape.bmp", "Portrait.bmp"})
            std::filesystem::copy_file(shelltest::ExampleImagesFolder() + name, images + name,
                                       std::filesystem::copy_options::overwrite_existing);
        anvira::TProjectData& p = *main->ProjectData;
        ASSERT_EQ(p.GetIpAddressText(), "127.0.0.1");
        p.SetPortRemoteControl(uint16_t(device.Port(TChannel::Remote)));
        p.SetPortFWDownload(uint16_t(device.Port(TChannel::Firmware)));
        p.SetPortConfiguration(uint16_t(device.Port(TChannel::Config)));
        fakedevice::TSystemInfo info;
        info.firmwareId = shelltest::TExampleDisplay::kFirmwareId;
        device.SetSystemInfo(info);
    }
    fakedevice::TDemoDevice demo{device};
};

TEST_F(ExampleWithDemoDevice, RemoteStartShowsTheScreenTheValueChangesAndATouchIsEchoed) {
    StartExample();
    main->show();
    EXPECT_FALSE(demo.Tick()) << "nothing is sent before an authorization";
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const int packets = int(fakedevice::TDeviceScreen::Script().size());
    ASSERT_TRUE(WaitUntil([&] {
        return device.Acknowledgements(TChannel::Remote) == packets &&
               std::string(main->RemoteDisplay->Store().Labels[15].data()) == "Raum 16";
    }));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
    ASSERT_NE(main->PreviewManager, nullptr);
    anvira::connect::TDisplaySimulatorControl* control = main->PreviewManager->SimulatorControl();
    ASSERT_NE(control, nullptr);
    Spin();
    const QImage page = control->grab().toImage().convertToFormat(QImage::Format_RGB888);

    // The value change of one tick: the bar's picture changes.
    const uint16_t before = demo.Value();
    ASSERT_TRUE(demo.Tick());
    EXPECT_NE(demo.Value(), before);
    ASSERT_TRUE(WaitUntil([&] { return device.Acknowledgements(TChannel::Remote) == packets + 1; }));
    Spin();
    const QImage changed = control->grab().toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_NE(changed, page);

    // A press and a release on the picture: both go to the device and come back as echoes.
    control->OnMouseDown(*control, Qt::LeftButton, Qt::NoModifier, 40, 50);
    ASSERT_TRUE(WaitUntil([&] { return device.TouchEchoesSent() == 1; }));
    control->OnMouseUp(*control, Qt::LeftButton, Qt::NoModifier, 40, 50);
    timers.Advance(uint32_t(main->ConfigData->GetWaitRemoteTouchTime()) + 1);  // the release waits for the pacing
    ASSERT_TRUE(WaitUntil([&] {
        return device.TouchEchoesSent() == 2 && device.Acknowledgements(TChannel::Remote) == packets + 3;
    }));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;

    // A second remote start after a stop gets the screen again.
    dm->ARemoteStop->trigger();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; }));
    device.ClearLog();
    dm->ARemoteStart->trigger();
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return device.Acknowledgements(TChannel::Remote) == packets; }));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
}

TEST_F(ExampleWithDemoDevice, TheSettingsAndTheDataloggerComeFromTheDemoDevice) {
    StartExample();
    dm->ALoadConfigFromDevice->trigger();
    ASSERT_TRUE(ConfigToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_NE(boxes.calls[0].text, Text(236)) << "the demo's network setup is complete";
    std::string netmask;
    ASSERT_TRUE(main->ProjectData->GetNetmaskText(netmask));
    EXPECT_EQ(netmask, "255.0.0.0");  // the demo's, where the example has 255.255.255.0
    EXPECT_EQ(main->ProjectData->GetIpAddressText(), "127.0.0.1");

    boxes.calls.clear();
    main->ProjectData->SetFolderDatalogger(Work("logger"));
    main->ProjectData->SetDataloggerPrefix("");
    std::filesystem::create_directories(Work("logger"));
    dm->ALoadDataloggerFromDevice->trigger();
    ASSERT_TRUE(ConfigToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_NE(boxes.calls[0].text, Text(186) + "\r\n\r\n") << "one channel's file is listed";
    int files = 0, lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Work("logger"))) {
        ++files;
        const std::string text = shelltest::ReadFile(entry.path().string());
        lines = int(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(files, 1);
    EXPECT_GE(lines, fakedevice::TDemoDevice::kDatapoints);
}

// The example download files against the emulated device: the device-data file goes in and the
// project read back from the device holds the same flash image; the firmware file goes in and
// is installed.
TEST_F(ExampleWithDemoDevice, TheExampleFilesDownloadAndTheProjectUploadsAgain) {
    StartExample();
    chosen = {shelltest::ExampleDeviceDataPath()};
    dm->ADownloadProject->trigger();
    EXPECT_EQ(Firmware().DownloadProjectId(), shelltest::TExampleDisplay::kProjectId);
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(168));

    // A fresh project without device data reads the device: the same flash image, byte for byte
    // over the readable window.
    boxes.calls.clear();
    platform::TMemoryStream none;
    main->ProjectData->SetDeviceData(&none);
    dm->ALoadDeviceDataFromDevice->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(169));
    EXPECT_EQ(main->ProjectData->GetProjectId(), shelltest::TExampleDisplay::kProjectId);
    constexpr uint32_t kWindow = 0x7FFEFF - 0x200000;
    Bytes expected(kWindow, 0xFF), uploaded(kWindow, 0);
    for (const auto& [address, bytes] : shelltest::ExampleFlash())
        std::copy(bytes.begin(), bytes.end(), expected.begin() + (address - 0x200000));
    ASSERT_EQ(main->ProjectData->GetFlashBuffer(0x200000, int32_t(kWindow), uploaded.data(), false), int32_t(kWindow));
    EXPECT_TRUE(uploaded == expected) << "the uploaded flash image differs from the downloaded one";

    boxes.calls.clear();
    chosen = {shelltest::ExampleFirmwarePath()};
    dm->ADownloadFW->trigger();
    ASSERT_TRUE(RunToIdle());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(170));
    EXPECT_EQ(device.FirmwareMemory(0, 1024), shelltest::ExampleFirmwareBytes());
    EXPECT_EQ(device.FirmwareMemory(1024, 16), Bytes(16, 0xFF));
    EXPECT_EQ(device.Installs(), 1);
    // The firmware download deleted the project data, as its warning says.
    EXPECT_EQ(device.DataEnd(), 0x200000u);
}

} // namespace

// A project opened while a job's connection is still being made (through the command itself:
// its action is off while a job runs): the job ends at once, as cancelled, before the question
// whether to save the project, and the new project takes nothing from the old one's device.
class ProjectOpenedWhileConnecting : public ConnectionActions, public ::testing::WithParamInterface<bool> {};

TEST_P(ProjectOpenedWhileConnecting, TakesNothingOfTheJob) {
    const bool firmware = GetParam();
    const TChannel channel = firmware ? TChannel::Firmware : TChannel::Config;
    StartWithDevice();
    DeviceHolds(0x0A0B0C0E, 500);
    // No events are handled before the open: the connect is still to come.
    (firmware ? dm->ALoadDeviceDataFromDevice : dm->ALoadConfigFromDevice)->trigger();
    ASSERT_TRUE(firmware ? Firmware().State() == TFirmwareState::CSF_Connecting
                         : Config().State() == anvira::connect::TConfigState::CSC_Connecting);
    EXPECT_FALSE(dm->AFileOpen->isEnabled());
    chosen.push_back(WriteProject("b.lomv", "Kueche"));
    dm->AFileOpenExecute();
    ASSERT_EQ(Caption(), "Anvira - Kueche");
    const std::string project = main->ProjectData->GetDeviceData().ToString();
    const uint32_t id = main->ProjectData->GetProjectId();
    // The job ends at the open, before the open's own question whether to save the project: one
    // box then and none later.
    EXPECT_TRUE(WaitUntil([&] {
        return Firmware().State() == TFirmwareState::CSF_Idle && Config().State() == anvira::connect::TConfigState::CSC_Idle;
    }));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, Text(209));
    EXPECT_EQ(boxes.calls[1].text, Text(136));
    boxes.calls.clear();
    Spin(200);
    // Past the pause and the time-out.
    for (int i = 0; i < 4; ++i)
        timers.Advance(20000);
    EXPECT_TRUE(WaitUntil([&] {
        return Firmware().State() == TFirmwareState::CSF_Idle && Config().State() == anvira::connect::TConfigState::CSC_Idle;
    }));
    EXPECT_TRUE(device.Requests(channel).empty());
    EXPECT_EQ(main->ProjectData->GetProjectId(), id);
    EXPECT_EQ(main->ProjectData->GetDeviceData().ToString(), project);
    EXPECT_FALSE(main->ProjectData->GetModified());
    EXPECT_TRUE(boxes.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, ProjectOpenedWhileConnecting, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DeviceDataUpload" : "SettingsRead"; });
