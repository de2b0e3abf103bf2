/*
 * Tests the serial download protocol class against a fake device from DeviceFixture. Each test
 * puts settings in place, builds the protocol object with Make on the fixture's port, and arms the
 * fake device's command handler (commands) or its fault script. It then checks the return values,
 * the frames the device recorded, the protocol's log file in docs, and the detail boxes caught by
 * the injected callback. SilentDevice adds a silent device and a manual tick source, so waits and
 * pauses are measured on injected ticks rather than real time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/include/HexFileData.h"
#include "devdownload/ProtokollRS232.h"
#include "devdownload/Settings.h"
#include "devdownload/tests/Fixture.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/Tick.h"

namespace {

using fakeserial::Bytes;
using fakeserial::TFault;
using istren::TDyraProtokollRS232;
using istrentest::DeviceFixture;

class Protokoll : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        docs = root + "/commondocs";
        // Keeps the pause after each failed attempt short, so tests with retries stay fast.
        settings.Set("DownloadRS232", "DelayAfterError", "5");
        // A receive wait in real time long enough that only a silent device ends it: a slow answer of
        // a loaded machine is no time-out and no further try.
        settings.Set("DownloadRS232", "RxTimeout", "10000");
    }
    // Each call destroys the previous protocol object, so a reference returned by an earlier Make
    // must not be used after the next one. Settings are set before the call, because the log-name
    // test shows the constructor picks the log file when it is built.
    TDyraProtokollRS232& Make(uint16_t repeat = 3) {
        p = std::make_unique<TDyraProtokollRS232>(&settings, docs, port.get());
        p->SetMaxRepeat(repeat);
        // The two unnamed strings are dropped, and the other fields are joined with '|', which is
        // the form the box checks compare against.
        p->SetDetailBox([this](const std::string& message, const std::string& caption, const std::string& details,
                               const std::string&, const std::string&, const std::string& function, int icon) {
            boxes.push_back(message + "|" + caption + "|" + details + "|" + function + "|" + std::to_string(icon));
        });
        return *p;
    }
    std::string Log() const { return ReadFile(docs + "/ProtokollDatei.log"); }

    istren::TMapDyraSettings settings;
    std::string docs;
    std::unique_ptr<TDyraProtokollRS232> p;
    std::vector<std::string> boxes;
};

TEST_F(Protokoll, CommandsGoOutByteForByteAndAreAnswered) {
    auto& c = Make();
    commands->hardwareId = 0x1234;
    commands->firmwareVersion = 0x0102;
    ASSERT_TRUE(c.SystemAbfrage());
    EXPECT_EQ(c.wHardwareId, 0x1234);
    EXPECT_EQ(c.wFirmwareVersion, 0x0102);
    ASSERT_TRUE(c.ApplikationStop());
    ASSERT_TRUE(c.WatchdogRetrigger(0x1E));
    ASSERT_TRUE(c.DownloadStart(0x200010, 0x20, 0, 0xFF));
    const uint8_t data[3] = {0x11, 0x22, 0x33};
    ASSERT_TRUE(c.DataWrite(0x200010, 3, data));
    ASSERT_TRUE(c.DownloadStop());
    uint16_t sum = 0;
    ASSERT_TRUE(c.ChecksummeAbfrage(0x200010, 3, &sum));
    // The checksum is 0xFFFF minus each data byte: 0xFFFF - 0x66 = 0xFF99.
    EXPECT_EQ(sum, uint16_t(0xFFFF - 0x11 - 0x22 - 0x33));
    // The fourth byte is a sentinel that proves DataRead writes only the 3 requested bytes.
    uint8_t back[4] = {0, 0, 0, 0xEE};
    ASSERT_TRUE(c.DataRead(0x200010, 3, back));
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{0x11, 0x22, 0x33, 0xEE}));
    ASSERT_TRUE(c.ApplikationStart());

    // Each frame is the command bytes in hex plus one byte that brings their sum to 0xFF modulo
    // 256. For example, 0x43 + 0x1E + 0x9E = 0x1FF, and 0x46 + 0xB9 = 0xFF. The spaces only group
    // fields and are stripped below.
    const std::vector<std::string> expected = {
        "40BF", "41BE", "431E9E", "45200010000020 00FF6B", "4820001011223321", "46B9",
        "44200010000003 88", "472000100385", "42BD"};
    const auto frames = device->Frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string want = expected[i];
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(frames[i].text, want) << i;
    }
    EXPECT_EQ(commands->stops, 1);
    EXPECT_EQ(commands->starts, 1);
    EXPECT_EQ(commands->lastWatchdog, 0x1E);
    EXPECT_EQ(commands->blockInit, 0xFF);
    // rfind at position 0 checks that the log starts with the constructor's line.
    EXPECT_EQ(Log().rfind("TDyraProtokollRS232::TDyraProtokollRS232\r\n", 0), 0u);
}

// Also when the device's thread takes 700 ms of real time for each answer, as on a machine
// whose cores are all busy: a slow answer is no time-out and costs no further try.
TEST_F(Protokoll, NakTwiceThenAckSucceedsAfterTwoPauses) {
    // Each round builds a new object and resets the device's log and counters, so the rounds do
    // not see each other's frames.
    for (const int slowMs : {0, 700}) {
        SCOPED_TRACE(slowMs);
        auto& c = Make();
        device->ClearLog();
        commands->starts = 0;
        // The first two requests get a NAK and the third an ACK. This fits Make's default of 3
        // attempts, so there are exactly three frames.
        commands->nakCount = 2;
        commands->onRequest = [slowMs](const Bytes&) { std::this_thread::sleep_for(std::chrono::milliseconds(slowMs)); };
        EXPECT_TRUE(c.ApplikationStart());
        EXPECT_EQ(device->FrameCount(), 3u);
        EXPECT_EQ(commands->starts, 1);
    }
}

TEST_F(Protokoll, EveryAttemptFailedStopsWithTheDetailBox) {
    auto& c = Make();
    // The NAKs match all 3 attempts. With ErrorStop not set, the failure throws and also raises
    // one box.
    commands->nakCount = 3;
    try {
        c.ApplikationStop();
        FAIL() << "no E_DetailMsgBox";
    } catch (const dorvel::E_DetailMsgBox& e) {
        EXPECT_EQ(std::string(e.what()), "USB Protokoll-Fehler");
    }
    EXPECT_EQ(device->FrameCount(), 3u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "USB Protokoll-Fehler|Dyra Download-Fehler|wRepeat >= wMaxRepeat|TDyraProtokollRS232::ApplikationStop()|16");
}

TEST_F(Protokoll, WithoutErrorStopAFailedCommandIsFalse) {
    settings.Set("Download", "ErrorStop", "0");
    // With 2 attempts and 2 NAKs, every attempt fails. Because ErrorStop is 0, the failure shows
    // up only as false.
    auto& c = Make(2);
    commands->nakCount = 2;
    EXPECT_FALSE(c.ApplikationStop());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(device->FrameCount(), 2u);
}

TEST_F(Protokoll, NoAttemptsSendNothing) {
    {
        // With zero attempts nothing is sent, yet the failure still counts: it throws while
        // ErrorStop is set.
        auto& c = Make(0);
        EXPECT_THROW(c.SystemAbfrage(), dorvel::E_DetailMsgBox);
        EXPECT_EQ(boxes.size(), 1u);
    }
    settings.Set("Download", "ErrorStop", "0");
    auto& c = Make(0);
    EXPECT_FALSE(c.SystemAbfrage());
    EXPECT_EQ(device->FrameCount(), 0u);
}

// An answer that arrived before the request (late from an earlier attempt, or stray) is thrown
// away: the request takes only its own answer.
TEST_F(Protokoll, WhatArrivedBeforeAnAttemptIsNoAnswerToIt) {
    auto& c = Make(1);
    // This is the sum the fake device answers for four bytes of 0xFF: 0xFFFF - 0x3FC = 0xFC03.
    const uint16_t expected = uint16_t(0xFFFF - 4 * 0xFF);
    const std::string stray = fakeserial::EncodeFrame(Bytes{0x44, 0x12, 0x34});
    device->SendRaw(stray);
    // Waits until the stray frame sits in the port's receive buffer, so it is already there before
    // the request goes out.
    ASSERT_TRUE(WaitQueued(uint32_t(stray.size())));
    ASSERT_EQ(port->RxCount(), stray.size());
    uint16_t sum = 0;
    ASSERT_TRUE(c.ChecksummeAbfrage(0x200000, 4, &sum));
    EXPECT_EQ(sum, expected);

    commands->hardwareId = 0x4711;
    const std::string identity = fakeserial::EncodeFrame(Bytes{0x40, 0x12, 0x34, 0x56, 0x78});
    device->SendRaw(identity);
    ASSERT_TRUE(WaitQueued(uint32_t(identity.size())));
    ASSERT_TRUE(c.SystemAbfrage());
    EXPECT_EQ(c.wHardwareId, 0x4711);
}

TEST_F(Protokoll, WrongAddressEchoIsLoggedAndRetried) {
    auto& c = Make();
    // Device memory is indexed from 0x200000, so the read at 0x200036 starts with this byte.
    commands->memory[0x36] = 0x5A;
    commands->wrongAddressOnce = true;
    uint8_t b[12] = {};
    ASSERT_TRUE(c.DataRead(0x200036, 12, b));
    EXPECT_EQ(b[0], 0x5A);
    // The first answer echoes a wrong address and is rejected, and the retry succeeds, so there
    // are two frames.
    EXPECT_EQ(device->FrameCount(), 2u);
    EXPECT_NE(Log().find("dwRxAddr != 0x200036\r\n"), std::string::npos) << Log();
}

// A short answer is a failure: the caller's buffer and the stored ids stay as they were.
TEST_F(Protokoll, ShortAnswersFailAndLeaveTheOutputs) {
    settings.Set("Download", "ErrorStop", "0");
    // Only one attempt is allowed, so the one short answer decides the result.
    auto& c = Make(1);
    commands->shortReadOnce = true;
    uint8_t b[4] = {9, 9, 9, 9};
    EXPECT_FALSE(c.DataRead(0x200000, 4, b));
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{9, 9, 9, 9}));

    commands->hardwareId = 0x4711;
    commands->shortIdentifyOnce = true;
    EXPECT_FALSE(c.SystemAbfrage());
    EXPECT_EQ(c.wHardwareId, 0);
    EXPECT_EQ(c.wFirmwareVersion, 0);
    // The fault was armed for one answer only, so the next identify succeeds and sets the ids.
    EXPECT_TRUE(c.SystemAbfrage());
    EXPECT_EQ(c.wHardwareId, 0x4711);
}

TEST_F(Protokoll, LowerCaseAndLoneAckAnswersAreRetried) {
    auto& c = Make();
    // Each scripted fault spoils one answer. With 3 attempts, the third frame succeeds.
    device->Script(TFault::LowerCase);
    device->Script(TFault::LoneAck);
    EXPECT_TRUE(c.SystemAbfrage());
    EXPECT_EQ(device->FrameCount(), 3u);
}

TEST_F(Protokoll, TooLongAWriteIsRefusedBeforeSending) {
    auto& c = Make();
    const std::vector<uint8_t> data(252, 0x00);
    // 252 bytes is refused before anything is sent, while 251 is accepted.
    EXPECT_FALSE(c.DataWrite(0x200000, 252, data.data()));
    EXPECT_EQ(device->FrameCount(), 0u);
    EXPECT_TRUE(c.DataWrite(0x200000, 251, data.data()));
}

TEST_F(Protokoll, LogNameFromTheSettingsStaysInTheDocumentsFolder) {
    // A name that leads out of docs is not used, and the default log file is written instead.
    settings.Set("DownloadLog", "Datei", "../escaped.log");
    Make();
    EXPECT_FALSE(Exists(root + "/escaped.log"));
    EXPECT_TRUE(Exists(docs + "/ProtokollDatei.log"));
    settings.Set("DownloadLog", "Datei", "Eigene.log");
    Make();
    EXPECT_TRUE(Exists(docs + "/Eigene.log"));
    // Protokoll set to 0 turns the log file off, so the given name is never created.
    settings.Set("DownloadLog", "Protokoll", "0");
    settings.Set("DownloadLog", "Datei", "Aus.log");
    Make();
    EXPECT_FALSE(Exists(docs + "/Aus.log"));
}

// A silent device: each command class waits its own time, counted on injected ticks.
class SilentDevice : public Protokoll {
protected:
    void SetUp() override {
        Protokoll::SetUp();
        settings.Set("DownloadRS232", "RxTimeout", "1000");
        settings.Set("DownloadRS232", "DelayAfterError", "0");
        settings.Set("Download", "ErrorStop", "0");
        // The start value lies 4096 ticks below the 32-bit wrap, so TicksSince must handle the
        // count wrapping during the waits.
        ticks = std::make_unique<platform::ManualTickSource>(0xFFFFF000u, 20);  // a wrap on the way
        device->Script(TFault::Silence, 100);
    }
    void TearDown() override {
        ticks.reset();
        Protokoll::TearDown();
    }
    template <class F>
    uint32_t Elapsed(F f) {
        const uint32_t start = platform::GetTickCount();
        f();
        return platform::TicksSince(start, platform::GetTickCount());
    }
    std::unique_ptr<platform::ManualTickSource> ticks;
};

TEST_F(SilentDevice, TimeOutsPerCommandClass) {
    // One attempt per command, so each case costs exactly one receive wait.
    auto& c = Make(1);
    uint8_t b[2];
    uint16_t sum = 0;
    struct Case {
        const char* name;
        std::function<bool()> run;
        uint32_t wait;
    } cases[] = {
        {"0x40", [&] { return c.SystemAbfrage(); }, 1000},
        {"0x42", [&] { return c.ApplikationStart(); }, 1000},
        {"0x47", [&] { return c.DataRead(0x200000, 2, b); }, 1000},
        {"0x44", [&] { return c.ChecksummeAbfrage(0x200000, 2, &sum); }, 11000},
        {"0x45", [&] { return c.DownloadStart(0x200000, 2, 0, 0xFF); }, 11000},
    };
    for (const auto& k : cases) {
        bool result = true;
        const uint32_t t = Elapsed([&] { result = k.run(); });
        EXPECT_FALSE(result) << k.name;
        EXPECT_GT(t, k.wait) << k.name;
        EXPECT_LT(t, k.wait + 50) << k.name;
    }
    // One time-out line per frame, with the receive time-out only.
    const std::string log = Log();
    size_t lines = 0;
    for (size_t at = log.find(": Timeout > 1000\r\n"); at != std::string::npos; at = log.find(": Timeout > 1000\r\n", at + 1))
        ++lines;
    // Five cases with one silent frame each give five lines.
    EXPECT_EQ(lines, 5u) << log;
}

TEST_F(SilentDevice, DownloadStopPassesItsFirstTimeOutOn) {
    settings.Set("DownloadRS232", "DelayAfterError", "1000");
    auto& c = Make(3);
    // Even with 3 attempts allowed, the first time-out ends DownloadStop with E_ErrorStr: one
    // frame and no box.
    const uint32_t t = Elapsed([&] { EXPECT_THROW(c.DownloadStop(), anvira::E_ErrorStr); });
    EXPECT_GT(t, 11000u);
    EXPECT_LT(t, 11050u);
    EXPECT_EQ(device->FrameCount(), 1u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SilentDevice, RetriesWaitTheirPauses) {
    settings.Set("DownloadRS232", "DelayAfterError", "1000");
    auto& c = Make(3);
    const uint32_t t = Elapsed([&] { EXPECT_FALSE(c.ApplikationStop()); });
    // Each of the 3 attempts costs 1000 ticks of receive wait plus 1000 ticks of pause, so the
    // pause also follows the last attempt: 3 × 2000 = 6000.
    EXPECT_GT(t, 3u * 2000u);
    EXPECT_LT(t, 3u * 2000u + 100u);
    EXPECT_TRUE(device->WaitFrames(3));
}

} // namespace
