// The exported job end to end: port search over a sysfs fixture, the progress window on this
// (GUI) thread, the worker on its own, the fake device on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "devdownload/DownloadRS232.h"
#include "devdownload/Exceptions.h"
#include "devdownload/Fortschritt.h"
#include "devdownload/ThreadDownload.h"
#include "devdownload/tests/Fixture.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/DyraCommands.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/fakeserial/OtherProgram.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using istren::TDyraDownloadRS232;

class DownloadJob : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        testsupport::QtApp();
        auto c = std::make_unique<fakeserial::TDyraCommands>();
        c->hardwareId = 0x0042;
        c->firmwareVersion = 0x0105;
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::move(c));
        commands = device->LockedCommands<fakeserial::TDyraCommands>();
        fs::create_directories(root + "/commondocs/Torvin/Olvane/Default");
        fs::create_directories(root + "/common/Torvin/Olvane/Default");
        // No [Version] anywhere: every key comes from Global2.ini.
        // RxTimeout: a receive wait in real time long enough that only a silent device ends it.
        WriteFile(root + "/common/Torvin/Olvane/Default/Global2.ini",
                  "[Setup RS232 Default]\r\nDelayAfterDTR=0\r\nVid=4292\r\nPid=60000\r\n"
                  "[Download]\r\nDelayShow=0\r\nMaxRepeat=2\r\n[DownloadRS232]\r\nDelayAfterError=1\r\n"
                  "RxTimeout=10000\r\n[Zielsystem]\r\nHardwareId1=66\r\n");
        // One bridge with the configured ids; its tty leads to the fake device.
        const std::string sys = root + "/sys", usb = sys + "/devices/pci0000:00/usb1/1-2";
        fs::create_directories(usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0");
        WriteFile(usb + "/idVendor", "10c4\n");
        WriteFile(usb + "/idProduct", "ea60\n");
        WriteFile(usb + "/serial", "0001\n");
        fs::create_directories(sys + "/class/tty/ttyUSB0");
        fs::create_directory_symlink("../../../devices/pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0",
                                     sys + "/class/tty/ttyUSB0/device");
        fs::create_directories(root + "/dev");
        fs::create_symlink(device->SlavePath(), root + "/dev/ttyUSB0");
        Set("ANVIRA_SYSFS_ROOT", sys);
        Set("ANVIRA_DEV_ROOT", root + "/dev");
    }
    void TearDown() override {
        device.reset();
        Sandbox::TearDown();
    }
    platform::TMemoryStream Document(const std::map<uint32_t, uint8_t>& bytes) {
        return platform::TMemoryStream("<" + std::string(istren::TThreadDownload::kFlashBlock) + ">\r\n" +
                                       testsupport::IntelHex(bytes));
    }

    // The device's command set, each use under the device's lock (its thread uses it meanwhile).
    fakeserial::TFakeSerialDevice::Locked<fakeserial::TDyraCommands> commands;
    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
    platform::RecordingMessageBox boxes;
};

TEST_F(DownloadJob, ProjectDownloadOverTheFoundBridge) {
    TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    ASSERT_FALSE(job.bNoDevice);
    EXPECT_EQ(job.ProgramFolder(), root + "/program");
    EXPECT_EQ(job.DocumentsFolder(), root + "/commondocs/Torvin/Olvane/Default");
    platform::TMemoryStream empty;
    auto project = Document({{0x20056E, 0x05}, {0x20056F, 0x01}, {0x250000, 0x77}});
    EXPECT_TRUE(job.Execute(&empty, &project, true, false, false, root + "/project.dat"));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
    EXPECT_EQ(commands->At(0x250000), 0x77);
    EXPECT_EQ(commands->starts, 1);
    // The found port is remembered for the next job.
    const std::string local = ReadFile(root + "/local/Torvin/Olvane/Default/Local.ini");
    EXPECT_NE(local.find("ComX="), std::string::npos) << local;
    EXPECT_TRUE(Exists(root + "/commondocs/Torvin/Olvane/Default/ProtokollDatei.log"));
}

// The user at the progress window: presses "Abbrechen" on the GUI thread when the device has
// got the first request of a code, before it answers.
struct PressingCommands : fakeserial::TDyraCommands {
    fakeserial::TAnswer Handle(const fakeserial::Bytes& payload) override {
        if (!payload.empty() && payload[0] == pressAt && !pressed) {
            pressed = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* window = dynamic_cast<istren::TFormFortschrittAnzeige*>(w)) window->ButtonAbbruch->click();
                },
                Qt::BlockingQueuedConnection);
        }
        return TDyraCommands::Handle(payload);
    }
    int pressAt = -1;
    bool pressed = false;
};

// Counts the bootstrap loader's windows shown.
struct LoaderWindows : QObject {
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow() && w->windowTitle() == "Dyra Bootstrap-Loader")
                ++shown;
        return false;
    }
    int shown = 0;
};

// "Abbrechen" pressed while the device answers the system query of a firmware download from a
// file, on the real worker thread with the real progress window and loader: the run ends there.
// No loader window opens, the port's lines never run the boot-mode pattern and nothing goes to
// the loader (its first byte is 0x00); the next job on the same object then runs normally.
TEST_F(DownloadJob, ACancelDuringTheSystemQueryEndsAFirmwareDownloadBeforeTheLoader) {
    device.reset();
    auto c = std::make_unique<PressingCommands>();
    c->hardwareId = 0x0042;
    c->firmwareVersion = 0x0105;
    c->pressAt = 0x40;
    device = std::make_unique<fakeserial::TFakeSerialDevice>(std::move(c));
    commands = device->LockedCommands<fakeserial::TDyraCommands>();
    const auto pressing = device->LockedCommands<PressingCommands>();
    fs::remove(root + "/dev/ttyUSB0");
    fs::create_symlink(device->SlavePath(), root + "/dev/ttyUSB0");
    // The loader's files are there: only the cancel keeps it from sending.
    const std::string record = ":0100000055AA\r\n:00000001FF\r\n";
    WriteFile(root + "/program/boot.hex", record);
    WriteFile(root + "/program/flash.hex", record);
    WriteFile(root + "/firmware.h86", record);
    const std::string global = root + "/common/Torvin/Olvane/Default/Global2.ini";
    std::string text = ReadFile(global);
    text.replace(text.find("[Download]\r\n"), 12, "[Download]\r\nFlashFile=flash.hex\r\nBootFile=boot.hex\r\n");
    WriteFile(global, text);
    LoaderWindows loaders;
    qApp->installEventFilter(&loaders);

    istrentest::RecordingLines lines;  // outlives the job, whose end still sets the lines
    TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    ASSERT_FALSE(job.bNoDevice);
    job.Port().Port().SetLineControl(&lines);
    platform::TMemoryStream empty, firmware(ReadFile(root + "/firmware.h86"));
    EXPECT_FALSE(job.Execute(&empty, &firmware, false, true, true, root + "/firmware.h86"));
    EXPECT_TRUE(pressing->pressed);
    EXPECT_EQ(loaders.shown, 0);
    EXPECT_EQ(lines.log, "R+D+" "D+R+" "R-D-") << "the job's and the worker's lines only";
    EXPECT_EQ(device->Received().find('\0'), std::string::npos) << "nothing reached the loader";
    ASSERT_EQ(device->FrameCount(), 1u);
    EXPECT_EQ(device->Frames()[0].payload, fakeserial::Bytes{0x40});
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;

    // The next job on the same object: a project download, not cancelled.
    auto project = Document({{0x20056E, 0x05}, {0x20056F, 0x01}, {0x250000, 0x77}});
    EXPECT_TRUE(job.Execute(&empty, &project, true, false, false, root + "/project.dat"));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
    EXPECT_EQ(commands->At(0x250000), 0x77);
    EXPECT_EQ(commands->starts, 1);
    EXPECT_EQ(loaders.shown, 0);
    qApp->removeEventFilter(&loaders);
}

// [Download] InitValue other than 255 in Global2.ini: the device fills every block it starts with
// that byte, and the job's checksums count it; a small project goes through without a question
// (a checksum question is answered Cancel, so that a failure cannot repeat for ever).
TEST_F(DownloadJob, ProjectDownloadWithAnInitValueOtherThan255) {
    const std::string ini = root + "/common/Torvin/Olvane/Default/Global2.ini";
    const std::string settings = ReadFile(ini);
    for (const char* init : {"0", "85"}) {
        SCOPED_TRACE(init);
        std::string text = settings;
        text.replace(text.find("[Download]\r\n"), 12, std::string("[Download]\r\nInitValue=") + init + "\r\n");
        WriteFile(ini, text);
        commands->memory.assign(commands->memory.size(), 0xFF);
        boxes.calls.clear();
        boxes.answers = {platform::IDCANCEL};
        TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
        ASSERT_FALSE(job.bNoDevice);
        platform::TMemoryStream empty;
        auto project = Document({{0x20056E, 0x05}, {0x20056F, 0x01}, {0x250000, 0x77}, {0x250001, 0xFF}});
        EXPECT_TRUE(job.Execute(&empty, &project, true, false, false, root + "/project.dat"));
        EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
        EXPECT_EQ(commands->At(0x250000), 0x77);
        EXPECT_EQ(commands->At(0x250001), 0xFF);
        EXPECT_EQ(commands->At(0x250002), std::stoi(init));
        EXPECT_EQ(commands->blockInit, std::stoi(init));
    }
}

// A box service that records the thread of every box.
struct ThreadBoxes : platform::IMessageBox {
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({text, caption, style, std::this_thread::get_id()});
        return platform::DefaultButton(style);
    }
    struct Call {
        std::string text, caption;
        unsigned style;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<Call> calls;
};

// The images are read on the worker's thread; the error boxes of a bad image still open on the
// GUI thread, and the download ends as failed with nothing written.
TEST_F(DownloadJob, TheImagesErrorBoxesOpenOnTheGuiThread) {
    const std::string block = "<" + std::string(istren::TThreadDownload::kFlashBlock) + ">\r\n";
    const std::string cases[] = {
        block + ":0400000012345678FF\r\n",                    // a record with a wrong checksum
        "<Other/Block>\r\n" + testsupport::IntelHex({{0x200000, 1}}),  // no flash block
    };
    // The detail box that follows is a dialog of the GUI thread: closed as soon as it shows.
    int detailBoxes = 0;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !dynamic_cast<istren::TFormFortschrittAnzeige*>(d)) {
                ++detailBoxes;
                d->reject();
            }
    });
    closer.start();
    for (const std::string& text : cases) {
        ThreadBoxes recorder;
        platform::SetMessageBoxService(&recorder);
        {
            TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
            ASSERT_FALSE(job.bNoDevice);
            platform::TMemoryStream empty, project(text);
            EXPECT_FALSE(job.Execute(&empty, &project, true, false, false, ""));
        }
        platform::SetMessageBoxService(&boxes);
        ASSERT_FALSE(recorder.calls.empty()) << text;
        for (const auto& c : recorder.calls)
            EXPECT_EQ(c.thread, std::this_thread::get_id()) << c.caption << ": " << c.text;
        EXPECT_EQ(commands->stops, 0) << text;
    }
    EXPECT_GE(detailBoxes, 1);
}

// A port the user may not open is named with the missing permission, not reported as "no
// device"; other failures have no such text.
TEST(PortPermission, TheTextNamesTheDeviceAndThePermission) {
    for (const int err : {EACCES, EPERM}) {
        const std::string text = istren::PortPermissionText(err, "/dev/null");
        EXPECT_EQ(text.rfind("Schnittstelle l\xE4\xDFt sich nicht \xF6" "ffnen!\n\nKeine Berechtigung: /dev/null darf von "
                             "diesem Benutzer nicht gelesen und beschrieben werden", 0), 0u) << text;
        EXPECT_EQ(text.back(), '.');
    }
    for (const int err : {0, ENOENT, EBUSY, ENXIO}) EXPECT_EQ(istren::PortPermissionText(err, "/dev/null"), "");
}

// The bridge's port is held open by another program: the job names the device, and the program
// when its descriptors can be seen, instead of reporting that no device was found, and sends
// nothing. Held without the exclusive flag (cat) or with it and the lock (another download).
TEST_F(DownloadJob, APortHeldByAnotherProgramIsReportedAsSuch) {
    // The other program is a child of this one: it has this program's name.
    std::string name = ReadFile("/proc/self/comm");
    name.erase(name.find('\n'));
    for (const bool exclusive : {false, true}) {
        boxes.calls.clear();
        std::unique_ptr<fakeserial::TOtherProgram> cat;
        platform::TSerialPort download;
        std::string who;
        if (exclusive) {
            ASSERT_TRUE(download.Open(device->SlavePath(), 115200));
        } else {
            cat = std::make_unique<fakeserial::TOtherProgram>(device->SlavePath());
            ASSERT_TRUE(cat->Holds());
            who = ": " + name + " (PID " + std::to_string(cat->Pid()) + ")";
        }
        TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
        EXPECT_TRUE(job.bNoDevice);
        platform::TMemoryStream empty, project = Document({{0x200000, 1}});
        EXPECT_FALSE(job.Execute(&empty, &project, true, false, false, ""));
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, "Fehler");
        const std::string text = std::string("Schnittstelle l\xE4\xDFt sich nicht \xF6" "ffnen!\n\n") + root +
                                 "/dev/ttyUSB0 ist von einem anderen Programm ge\xF6" "ffnet" + who +
                                 ". Bitte beenden Sie es und versuchen Sie es noch einmal.";
        EXPECT_EQ(boxes.calls[0].text, text) << exclusive;
        EXPECT_EQ(device->FrameCount(), 0u);
    }
}

TEST_F(DownloadJob, NoBridgeMeansNoDevice) {
    Set("ANVIRA_SYSFS_ROOT", root + "/nosys");
    TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    EXPECT_TRUE(job.bNoDevice);
    platform::TMemoryStream empty, project = Document({{0x200000, 1}});
    EXPECT_FALSE(job.Execute(&empty, &project, true, false, false, ""));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "Kein Ger\xE4t gefunden");
    EXPECT_EQ(boxes.calls[1].text, "Es wurde kein Ger\xE4t korrekt erkannt");
    EXPECT_EQ(device->FrameCount(), 0u);
}

TEST_F(DownloadJob, MissingDocumentsFolder) {
    Set("ANVIRA_COMMON_DOCUMENTS", root + "/none");
    try {
        TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
        FAIL() << "no exception";
    } catch (const istren::EConfigDataDyraCl& e) {
        EXPECT_EQ(e.Message(), "Common-Directory not found:\n " + root + "/none");
    }
}

TEST_F(DownloadJob, IdentifySystemAndTheRestartAtTheEnd) {
    {
        TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
        uint16_t hw = 0, fw = 0;
        EXPECT_TRUE(job.IdentifySystem(&hw, &fw));
        EXPECT_EQ(hw, 0x0042);
        EXPECT_EQ(fw, 0x0105);
        EXPECT_EQ(commands->stops, 1);
        uint8_t b[2] = {};
        EXPECT_TRUE(job.GetMemoryData(0x200000, 2, b));
        EXPECT_EQ(b[0], 0xFF);
    }
    EXPECT_EQ(commands->starts, 1);   // the destructor restarts the application
}

// An unanswered query is no identification, even when the stop behind it is acknowledged.
TEST_F(DownloadJob, IdentifySystemNeedsTheAnswer) {
    const std::string global = root + "/common/Torvin/Olvane/Default/Global2.ini";
    std::string text = ReadFile(global);
    text.replace(text.find("[Download]\r\n"), 12, "[Download]\r\nErrorStop=0\r\n");
    WriteFile(global, text);
    TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    commands->refuseCode = 0x40;
    commands->refuseCount = 2;
    uint16_t hw = 7, fw = 8;
    EXPECT_FALSE(job.IdentifySystem(&hw, &fw));
    EXPECT_EQ(hw, 7);
    EXPECT_EQ(fw, 8);
    EXPECT_EQ(commands->stops, 1);
}

} // namespace
