// The bootstrap loader against the fake device's boot mode on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "devdownload/BootLoader.h"
#include "devdownload/Texts.h"
#include "platform/Tick.h"
#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"
#include "devdownload/tests/Fixture.h"

using istren::TLoaderResult;
using testsupport::IntelHexRecord;

namespace {

// Records what the loader shows; asks for the abort once the device holds abortAfter
// firmware lines.
struct RecordingView : istren::ILoaderView {
    void AddLine(const std::string& text) override { lines.push_back(text); }
    void Status(int panel, const std::string& text) override { status[panel] = text; }
    void Range(int) override {}
    void Position(int) override {}
    void Error(const std::string& text) override { errors.push_back(text); }
    void Busy(bool on) override { busy += on ? "+" : "-"; }
    bool ProcessMessages() override {
        return abortAfter > 0 && device->BootState().firmwareLines.size() >= size_t(abortAfter);
    }
    fakeserial::TFakeSerialDevice* device = nullptr;
    int abortAfter = 0;
    std::vector<std::string> lines, errors;
    std::string status[3];
    std::string busy;
};

std::string Eof() { return IntelHexRecord(1, 0, ""); }

class BootLoader : public istrentest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // Pauses and time-outs run on manual time; the device holds it while it answers, so a
        // time-out of the loader comes only from a device that does not answer.
        ticks = std::make_unique<platform::ManualTickSource>();
        boot = testsupport::TempPath("boot.hex");
        flash = testsupport::TempPath("flash.hex");
        firmware = testsupport::TempPath("firmware.hex");
        Reset();
    }
    // A fresh device, port and view, and the good files.
    void Reset() {
        port.reset();
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::make_unique<fakeserial::TDyraCommands>());
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
        port = std::make_unique<istren::TComDrv>(1, 115200);
        lines.log.clear();
        port->Port().SetLineControl(&lines);
        ASSERT_TRUE(port->Open());
        view = RecordingView{};
        view.device = device.get();
        mode = fakeserial::TBootMode{};
        mode.bootBytes = 4;
        testsupport::WriteFile(boot, IntelHexRecord(0, 0, "\x12\x34") + IntelHexRecord(3, 0, std::string(4, '\0')) +
                                         IntelHexRecord(0, 2, std::string("\x00\x56", 2)) + Eof());
        testsupport::WriteFile(flash, IntelHexRecord(0, 0, "\xA1\xA2\xA3") + Eof());
        WriteFirmware(3);
    }
    void TearDown() override {
        ticks.reset();
        DeviceFixture::TearDown();
    }
    void WriteFirmware(int dataLines) {
        std::string text;
        for (int i = 0; i < dataLines; ++i) text += IntelHexRecord(0, uint16_t(16 * i), "firmware line " + std::to_string(i));
        testsupport::WriteFile(firmware, text + Eof());
    }
    TLoaderResult Run() {
        device->EnterBootMode(mode);
        istren::TBootSequence sequence(*port, view, firmware, boot, flash);
        return sequence.Run();
    }
    static std::string T(int id) { return istren::Text(id); }
    std::vector<std::string> Lines(std::initializer_list<int> ids) {
        std::vector<std::string> out;
        for (int id : ids) out.push_back(T(id));
        return out;
    }

    std::unique_ptr<platform::ManualTickSource> ticks;
    fakeserial::TBootMode mode;
    RecordingView view;
    std::string boot, flash, firmware;
};

TEST_F(BootLoader, LoadsBootProgramFlashDriverAndFirmware) {
    mode.cpuId = 0xC5;
    EXPECT_EQ(Run(), TLoaderResult::Done);
    const fakeserial::TBootMode got = device->BootState();
    EXPECT_EQ(got.boot, std::string("\x12\x34\x00\x56", 4));   // data records only, as raw bytes
    ASSERT_EQ(got.flashLines.size(), 2u);
    EXPECT_EQ(got.flashLines[0] + "\r\n", IntelHexRecord(0, 0, "\xA1\xA2\xA3"));
    ASSERT_EQ(got.firmwareLines.size(), 4u);
    EXPECT_EQ(got.firmwareLines[3] + "\r\n", Eof());
    EXPECT_EQ(view.status[2], "CPU-ID: C5");
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.lines, Lines({22112, 22098, 22100, 22102, 22105, 22106, 22107, 22108, 22109, 22110, 22111, 22113}));
    EXPECT_EQ(view.busy, "+-");
    // The boot-mode pattern: 400 DTR pulses, RTS dropped after pulse 202, raised after 302.
    std::string pattern = "D+R+";   // the port's open
    for (int pass = 1; pass <= 400; ++pass) {
        pattern += "D-D+";
        if (pass == 202) pattern += "R-";
        if (pass == 302) pattern += "R+";
    }
    EXPECT_EQ(lines.log, pattern);
}

// Each refusal or silence ends the run as a failure with its box and closes the files.
TEST_F(BootLoader, RefusalsAndTimeOutsFail) {
    struct Case {
        const char* name;
        void (*script)(fakeserial::TBootMode&);
        int error;
        size_t firmwareLines;
    };
    const Case cases[] = {
        {"silent cpu", [](fakeserial::TBootMode& m) { m.cpuSilent = true; }, 22099, 0},
        {"flash line refused", [](fakeserial::TBootMode& m) { m.flashAnswer = 0x15; }, 22103, 0},
        {"erase failed", [](fakeserial::TBootMode& m) { m.eraseAnswer = 0x05; }, 22103, 0},
        {"erase silent", [](fakeserial::TBootMode& m) { m.eraseSilent = true; }, 22104, 0},
        {"firmware line refused", [](fakeserial::TBootMode& m) { m.refusedFirmwareLine = 2; }, 22103, 2},
        {"firmware line unanswered", [](fakeserial::TBootMode& m) { m.silentFirmwareLine = 2; }, 22104, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.script(mode);
        EXPECT_EQ(Run(), TLoaderResult::Failed);
        EXPECT_EQ(view.errors, std::vector<std::string>{T(c.error)});
        EXPECT_EQ(device->BootState().firmwareLines.size(), c.firmwareLines);
        EXPECT_EQ(view.lines.back(), T(22113));
    }
}

// A slow answer inside the firmware line's time-out still counts.
TEST_F(BootLoader, SlowFirmwareAnswerIsAccepted) {
    mode.firmwareDelayMs = 100;
    EXPECT_EQ(Run(), TLoaderResult::Done);
    EXPECT_TRUE(view.errors.empty());
}

// Broken records stop the load with the file's name: no colon, a byte count that does not fit
// the line, a wrong checksum.
TEST_F(BootLoader, BadRecordsFail) {
    const std::string good = IntelHexRecord(0, 0, "\x01\x02");
    std::string wrongCount = good;
    wrongCount[2] = '3';
    std::string wrongSum = good;
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    for (const std::string& bad : {std::string("0000000001FF\r\n"), wrongCount, wrongSum}) {
        SCOPED_TRACE(bad);
        struct File {
            std::string* path;
            std::string name;
        };
        for (const File& f : {File{&boot, "Boot.hex"}, File{&flash, "Flash.hex"}, File{&firmware, firmware}}) {
            Reset();
            testsupport::WriteFile(*f.path, good + bad + Eof());
            if (f.path == &boot) mode.bootBytes = 2;
            EXPECT_EQ(Run(), TLoaderResult::Failed);
            EXPECT_EQ(view.errors, std::vector<std::string>{"Fehlerhafter Datensatz!\nDatei: " + f.name});
            EXPECT_TRUE(device->BootState().firmwareLines.empty() || f.path == &firmware);
        }
    }
}

// Each file ends with its end record: blank lines and a record behind it are not sent. The
// flash driver's end record starts the erase, and with the firmware's the device starts its
// new firmware and answers no further line.
TEST_F(BootLoader, NothingBehindAnEndRecordIsSent) {
    const std::string behind = "\r\n" + IntelHexRecord(0, 0x40, "mehr") + "\r\n";
    testsupport::WriteFile(boot, IntelHexRecord(0, 0, "\x12\x34") + Eof() + behind);
    mode.bootBytes = 2;
    testsupport::WriteFile(flash, IntelHexRecord(0, 0, "\xA1\xA2\xA3") + Eof() + behind);
    testsupport::WriteFile(firmware, testsupport::ReadFile(firmware) + behind);
    EXPECT_EQ(Run(), TLoaderResult::Done);
    EXPECT_TRUE(view.errors.empty()) << view.errors[0];
    const fakeserial::TBootMode got = device->BootState();
    EXPECT_EQ(got.boot, "\x12\x34");
    ASSERT_EQ(got.flashLines.size(), 2u);
    EXPECT_EQ(got.flashLines[1] + "\r\n", Eof());
    ASSERT_EQ(got.firmwareLines.size(), 4u);
    EXPECT_EQ(got.firmwareLines[3] + "\r\n", Eof());
    EXPECT_TRUE(got.afterRestart.empty());
    EXPECT_EQ(view.lines.back(), T(22113));
}

TEST_F(BootLoader, MissingFilesFailBeforeTheDeviceIsAsked) {
    for (auto [path, error] : {std::pair{&boot, 22095}, std::pair{&flash, 22096}, std::pair{&firmware, 22097}}) {
        Reset();
        const std::string keep = *path;
        *path = testsupport::TempPath("missing.hex");
        EXPECT_EQ(Run(), TLoaderResult::Failed);
        EXPECT_EQ(view.errors, std::vector<std::string>{T(error)});
        EXPECT_EQ(device->Received(), "");
        *path = keep;
    }
}

// The user's abort stops the firmware between two lines.
TEST_F(BootLoader, AbortStopsBetweenLines) {
    view.abortAfter = 2;
    EXPECT_EQ(Run(), TLoaderResult::Aborted);
    EXPECT_EQ(device->BootState().firmwareLines.size(), 2u);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(view.lines.back(), T(22113));
}

// The loader window: a full run ends Done; its abort button ends the run Aborted, whether it is
// pressed before the sequence starts (the window's abort result) or while it runs.
TEST_F(BootLoader, WindowReportsDoneAndAbort) {
    testsupport::QtApp();
    device->EnterBootMode(mode);
    EXPECT_EQ(istren::RunFormLoader(*port, firmware, boot, flash), TLoaderResult::Done);
    EXPECT_EQ(device->BootState().firmwareLines.size(), 4u);

    Reset();
    device->EnterBootMode(mode);
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* button = w->findChild<QPushButton*>(); button && w->isVisible()) button->click();
    });
    EXPECT_EQ(istren::RunFormLoader(*port, firmware, boot, flash), TLoaderResult::Aborted);
    EXPECT_TRUE(device->BootState().firmwareLines.empty());
}

// Escape and closing the loader window are its abort button, before and during the run: the
// run ends aborted, never as a success in a hidden window.
TEST_F(BootLoader, EscapeAndCloseAreTheAbortButton) {
    testsupport::QtApp();
    for (const bool duringRun : {false, true}) {
        for (const bool escape : {true, false}) {
            Reset();
            device->EnterBootMode(mode);
            // Before the run: as soon as the window's loop runs. During the run: once the device
            // has got the first line of the flash driver (the run lets the window's events in
            // between its steps).
            QTimer user;
            user.setInterval(1);
            QObject::connect(&user, &QTimer::timeout, [&] {
                if (duringRun && device->BootState().flashLines.empty()) return;
                user.stop();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible() || !w->findChild<QPushButton*>()) continue;
                    if (escape) {
                        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QApplication::sendEvent(w, &key);
                    } else {
                        w->close();
                    }
                }
            });
            user.start();
            EXPECT_EQ(istren::RunFormLoader(*port, firmware, boot, flash), TLoaderResult::Aborted)
                << duringRun << " " << escape;
            EXPECT_FALSE(user.isActive()) << duringRun << " " << escape;
            const fakeserial::TBootMode got = device->BootState();
            EXPECT_EQ(got.flashLines.empty(), !duringRun) << duringRun << " " << escape;
            EXPECT_LT(got.firmwareLines.size(), 4u) << duringRun << " " << escape;
        }
    }
}

} // namespace
