// The port dialog of the manual configuration: its list over a sysfs fixture, the choice applied
// to the driver, the settings and the port map, Cancel and the other ways out, and the job that
// shows it when the configured port does not open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "devdownload/ComDrv.h"
#include "devdownload/Cp210xWrapper.h"
#include "devdownload/DownloadRS232.h"
#include "devdownload/Rs232Setup.h"
#include "devdownload/Settings.h"
#include "devdownload/ThreadDownload.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/Tick.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/DyraCommands.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using istren::TFormRs232Setup;
using istren::TPortChoice;

// Runs act on the port dialog as soon as it runs modally; act closes it.
void WhenShown(std::function<void(TFormRs232Setup&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* form = dynamic_cast<TFormRs232Setup*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*form);
    });
    timer->start();
}

QStringList Items(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

// A sandbox with a sysfs tree of USB bridges below root/sys and their ttys below root/dev; the
// first bridge's tty leads to the fake device.
class PortDialog : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        testsupport::QtApp();
        sys = root + "/sys";
        dev = root + "/dev";
        fs::create_directories(sys + "/class/tty");
        fs::create_directories(dev);
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::make_unique<fakeserial::TDyraCommands>());
        // The PC's own ports are the fixture's too: COM1 to COM8 lead to nothing that exists.
        for (unsigned n = 1; n <= 8; ++n) ASSERT_TRUE(platform::SetSerialDevicePath(n, dev + "/none" + std::to_string(n)));
        Set("ANVIRA_SYSFS_ROOT", sys);
        Set("ANVIRA_DEV_ROOT", dev);
        port = std::make_unique<istren::TComDrv>(3, 115200);
    }
    void TearDown() override {
        port.reset();
        device.reset();
        Sandbox::TearDown();
    }
    void AddBridge(const std::string& tty, const std::string& usb, const std::string& serial, bool toDevice) {
        const std::string dir = sys + "/devices/pci0000:00/usb1/" + usb;
        fs::create_directories(dir + "/" + usb + ":1.0/" + tty + "/tty/" + tty);
        WriteFile(dir + "/idVendor", "10c4\n");
        WriteFile(dir + "/idProduct", "ea60\n");
        WriteFile(dir + "/serial", serial + "\n");
        fs::create_directories(sys + "/class/tty/" + tty);
        fs::create_directory_symlink("../../../devices/pci0000:00/usb1/" + usb + "/" + usb + ":1.0/" + tty,
                                     sys + "/class/tty/" + tty + "/device");
        if (toDevice) fs::create_symlink(device->SlavePath(), dev + "/" + tty);
    }
    bool Run(std::function<void(TFormRs232Setup&)> act) {
        WhenShown(std::move(act));
        istren::TCp210xWrapper wrapper;
        return istren::RunRs232Setup(nullptr, settings, *port, wrapper);
    }
    const std::string* Stored(const char* key) const { return settings.Get("Setup RS232 Default", key); }

    std::string sys, dev;
    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
    std::unique_ptr<istren::TComDrv> port;
    istren::TMapDyraSettings settings;
};

TEST(PortNumber, TheDigitsBehindThePrefix) {
    struct Case {
        const char* text;
        int port;   // 0: no number
    } cases[] = {
        {"COM12", 12}, {"COM1", 1},    {"COM255", 255}, {"COM1234", 123}, {"com7", 7},  {"COM", 0},
        {"CO", 0},     {"", 0},        {"COM0", 0},     {"COM256", 0},    {"COM-1", 0}, {"COM 5", 0},
        {"COM1x", 0},  {"COM$1F", 0},  {"COM12 ", 0},
    };
    for (const Case& c : cases) {
        const auto n = istren::PortNumberOfText(c.text);
        EXPECT_EQ(n ? int(*n) : 0, c.port) << c.text;
    }
}

TEST_F(PortDialog, TheListHoldsTheRangeThenTheBridges) {
    AddBridge("ttyUSB0", "1-1", "0001", true);
    AddBridge("ttyUSB1", "1-2", "0002", false);
    AddBridge("ttyUSB2", "1-3", "0003", false);
    // ttyUSB1 has a number already; ttyUSB2's lies inside the range and is listed there.
    ASSERT_TRUE(platform::SetSerialDevicePath(12, dev + "/ttyUSB1"));
    ASSERT_TRUE(platform::SetSerialDevicePath(2, dev + "/ttyUSB2"));
    istren::TCp210xWrapper wrapper;
    const std::vector<TPortChoice> list = istren::PortChoices(1, 4, wrapper);
    ASSERT_EQ(list.size(), 6u);
    for (unsigned n = 1; n <= 4; ++n) EXPECT_EQ(list[n - 1].port, n);
    EXPECT_EQ(list[1].device, dev + "/ttyUSB2");
    EXPECT_NE(list[1].detail.find("10C4:EA60 0003"), std::string::npos) << list[1].detail;
    // ttyUSB0 gets the first free number, not yet written to the port map.
    EXPECT_EQ(list[4].port, 10);
    EXPECT_FALSE(list[4].mapped);
    EXPECT_EQ(list[4].device, dev + "/ttyUSB0");
    EXPECT_EQ(platform::SerialDevicePath(10), "/dev/ttyS9");
    EXPECT_EQ(list[5].port, 12);
    EXPECT_TRUE(list[5].mapped);

    // Settings out of range stay within the port numbers.
    EXPECT_EQ(istren::PortChoices(0, 2, wrapper).front().port, 1);
    EXPECT_EQ(istren::PortChoices(250, 60000, wrapper).size(), 6u + 3u);   // 250 to 255, then the three bridges
    EXPECT_EQ(istren::PortChoices(5, 4, wrapper).size(), 3u);
}

TEST_F(PortDialog, TheDialogAsTheUserSeesIt) {
    AddBridge("ttyUSB0", "1-1", "0001", true);
    settings.Set("Setup RS232 ComX", "Min", "2");
    settings.Set("Setup RS232 ComX", "Max", "4");
    EXPECT_FALSE(Run([](TFormRs232Setup& form) {
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Virtueller COM-Port für USB"));
        EXPECT_EQ(form.size(), QSize(220, 100));
        EXPECT_EQ(form.GroupBoxSetup->title(), "Setup");
        EXPECT_EQ(form.LabelComX->text(), "COM");
        EXPECT_EQ(form.BitBtnOk->text(), "&Ok");
        EXPECT_EQ(form.BitBtnAbbruch->text(), "&Abbrechen");
        EXPECT_FALSE(form.ComboBoxBaud->isVisible());
        EXPECT_TRUE(form.ComboBoxComX->isEditable());
        EXPECT_EQ(Items(*form.ComboBoxComX), QStringList({"COM2", "COM3", "COM4", "COM10"}));
        EXPECT_EQ(form.ComboBoxComX->currentText(), "COM3");   // the driver's port
        EXPECT_TRUE(form.ComboBoxComX->itemData(3, Qt::ToolTipRole).toString().contains("ttyUSB0"));
        // Everything lies inside the form, and the controls do not overlap.
        const QRect client(QPoint(0, 0), form.size());
        for (QWidget* w : {static_cast<QWidget*>(form.GroupBoxSetup), static_cast<QWidget*>(form.BitBtnOk),
                           static_cast<QWidget*>(form.BitBtnAbbruch)})
            EXPECT_TRUE(client.contains(w->geometry())) << w->metaObject()->className();
        EXPECT_FALSE(form.GroupBoxSetup->geometry().intersects(form.BitBtnOk->geometry()));
        EXPECT_FALSE(form.BitBtnOk->geometry().intersects(form.BitBtnAbbruch->geometry()));
        EXPECT_TRUE(form.GroupBoxSetup->rect().contains(form.ComboBoxComX->geometry()));
        form.BitBtnAbbruch->click();
    }));
}

TEST_F(PortDialog, OkWithABridgeMapsItStoresTheChoiceAndOpens) {
    AddBridge("ttyUSB0", "1-1", "0001", true);
    port->iBaudRate = 57600;
    EXPECT_TRUE(Run([](TFormRs232Setup& form) {
        form.ComboBoxComX->setCurrentIndex(form.ComboBoxComX->findText("COM10"));
        form.BitBtnOk->click();
    }));
    EXPECT_EQ(port->wComPort, 10);
    EXPECT_EQ(platform::SerialDevicePath(10), dev + "/ttyUSB0");
    ASSERT_NE(Stored("ComX"), nullptr);
    EXPECT_EQ(*Stored("ComX"), "10");
    EXPECT_EQ(*Stored("Baud"), "57600");   // the driver's rate: the dialog offers none
    EXPECT_TRUE(port->IsOpen());
}

TEST_F(PortDialog, CancelKeepsEverything) {
    AddBridge("ttyUSB0", "1-1", "0001", true);
    EXPECT_FALSE(Run([](TFormRs232Setup& form) {
        form.ComboBoxComX->setCurrentIndex(form.ComboBoxComX->findText("COM10"));
        form.BitBtnAbbruch->click();
    }));
    EXPECT_EQ(port->wComPort, 3);
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(Stored("ComX"), nullptr);
    EXPECT_EQ(Stored("Baud"), nullptr);
    EXPECT_EQ(platform::SerialDevicePath(10), "/dev/ttyS9");   // the port map is untouched
}

TEST_F(PortDialog, EscapeClosesWithoutAChangeButIsNoCancel) {
    AddBridge("ttyUSB0", "1-1", "0001", true);
    EXPECT_TRUE(Run([](TFormRs232Setup& form) {
        form.ComboBoxComX->setCurrentIndex(form.ComboBoxComX->findText("COM10"));
        QTest::keyClick(&form, Qt::Key_Escape);
    }));
    EXPECT_EQ(port->wComPort, 3);
    EXPECT_EQ(Stored("ComX"), nullptr);
    EXPECT_EQ(platform::SerialDevicePath(10), "/dev/ttyS9");
}

// What a typed text does on OK: a number selects that port, the prefix alone keeps the port but
// still stores and opens, a text that is no number changes and stores nothing.
TEST_F(PortDialog, TypedTexts) {
    struct Case {
        const char* text;
        uint16_t port;
        const char* stored;   // ComX, nullptr: nothing written
    } cases[] = {
        {"COM12", 12, "12"},
        {"COM", 3, "3"},
        {"CO", 3, "3"},
        {"COMxy", 3, nullptr},
        {"COM0", 3, nullptr},
        {"COM-1", 3, nullptr},
    };
    ASSERT_TRUE(platform::SetSerialDevicePath(12, dev + "/none12"));   // no real port is opened
    for (const Case& c : cases) {
        settings = istren::TMapDyraSettings();
        port->wComPort = 3;
        const QString text = c.text;
        EXPECT_TRUE(Run([text](TFormRs232Setup& form) {
            form.ComboBoxComX->setEditText(text);
            form.BitBtnOk->click();
        })) << c.text;
        EXPECT_EQ(port->wComPort, c.port) << c.text;
        const std::string* stored = Stored("ComX");
        if (c.stored) {
            ASSERT_NE(stored, nullptr) << c.text;
            EXPECT_EQ(*stored, c.stored) << c.text;
        } else {
            EXPECT_EQ(stored, nullptr) << c.text;
        }
        EXPECT_FALSE(port->IsOpen()) << c.text;   // none of these ports exists
    }
}

// Called from another thread, the dialog still runs on the GUI thread.
TEST_F(PortDialog, FromAWorkerThreadTheGuiThreadShowsIt) {
    std::atomic<bool> finished{false};
    std::atomic<bool> result{true};
    QThread* shownOn = nullptr;
    WhenShown([&shownOn](TFormRs232Setup& form) {
        shownOn = form.thread();
        form.BitBtnAbbruch->click();
    });
    std::thread worker([&] {
        istren::TCp210xWrapper wrapper;
        result = istren::RunRs232Setup(nullptr, settings, *port, wrapper);
        finished = true;
    });
    const platform::Deadline deadline(20000);
    while (!finished && !deadline.Expired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
}

// The job with the manual configuration: the configured port does not open, so the constructor
// shows the dialog; the bridge chosen there carries the download.
class ManualJob : public PortDialog {
protected:
    void SetUp() override {
        PortDialog::SetUp();
        fs::create_directories(root + "/commondocs/Torvin/Olvane/Default");
        fs::create_directories(root + "/common/Torvin/Olvane/Default");
        // RxTimeout: a receive wait in real time long enough that only a silent device ends it.
        WriteFile(root + "/common/Torvin/Olvane/Default/Global2.ini",
                  "[Setup RS232 Default]\r\nComX=3\r\nDelayAfterDTR=0\r\nManualConfiguration=1\r\n"
                  "[Download]\r\nDelayShow=0\r\nMaxRepeat=2\r\n[DownloadRS232]\r\nDelayAfterError=1\r\n"
                  "RxTimeout=10000\r\n[Zielsystem]\r\nHardwareId1=1\r\n");
        AddBridge("ttyUSB0", "1-1", "0001", true);
    }
    platform::RecordingMessageBox boxes;
};

TEST_F(ManualJob, TheChosenPortCarriesTheDownload) {
    WhenShown([](TFormRs232Setup& form) {
        form.ComboBoxComX->setCurrentIndex(form.ComboBoxComX->findText("COM10"));
        form.BitBtnOk->click();
    });
    istren::TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    EXPECT_FALSE(job.bNoDevice);
    EXPECT_EQ(job.Port().wComPort, 10);
    EXPECT_FALSE(job.Port().IsOpen());   // closed again at the end of the construction
    const std::string local = ReadFile(root + "/local/Torvin/Olvane/Default/Local.ini");
    EXPECT_NE(local.find("ComX=10"), std::string::npos) << local;

    platform::TMemoryStream empty(std::string{});
    platform::TMemoryStream project("<" + std::string(istren::TThreadDownload::kFlashBlock) + ">\r\n" +
                                    testsupport::IntelHex({{0x20056E, 0x00}, {0x20056F, 0x01}, {0x250000, 0x77}}));
    EXPECT_TRUE(job.Execute(&empty, &project, true, false, false, root + "/project.dat"));
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;
    EXPECT_GT(device->FrameCount(), 0u);
}

TEST_F(ManualJob, CancelLeavesTheConfiguredPort) {
    WhenShown([](TFormRs232Setup& form) { form.BitBtnAbbruch->click(); });
    istren::TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", root + "/program/anvira", false);
    EXPECT_EQ(job.Port().wComPort, 3);
    EXPECT_FALSE(Exists(root + "/local/Torvin/Olvane/Default/Local.ini") &&
                 ReadFile(root + "/local/Torvin/Olvane/Default/Local.ini").find("ComX") != std::string::npos);
    EXPECT_EQ(platform::SerialDevicePath(10), "/dev/ttyS9");
    platform::TMemoryStream empty(std::string{}), project(std::string{});
    EXPECT_FALSE(job.Execute(&empty, &project, true, false, false, ""));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].caption, "Fehler");
    EXPECT_EQ(device->FrameCount(), 0u);
}

} // namespace
