// The remote display against the emulated device: the device authorizes the PC and streams
// its display records, each packet is acknowledged once and replayed into Cendra; touches go
// out through the link and the device's echo releases the next one; a silent device ends
// remote operation through the watchdog; a device that drops the connection ends it at once,
// and the watchdog of that operation reaches no later one; a record whose turn comes after
// remote operation ended (a heartbeat behind a refusal) changes nothing.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/RemoteWatchdog.h"
#include "app/connect/tests/RemoteScreen.h"
#include "app/connect/tests/RemoteTestSupport.h"
#include "testing/support/Files.h"
#include "testing/support/Golden.h"

namespace connecttest {
namespace {

using namespace anvira::connect;
using remotetest::PutElement;
using remotetest::PutF32;
using remotetest::PutText;
using remotetest::PutU16;
using remotetest::PutU32;
using remotetest::Record;
using remotetest::TDeviceScreen;
using remotetest::TWireElement;

class RemoteLink : public ConnectFixture {
protected:
    RemoteLink() {
        TDeviceScreen::FillFlash(flash);
        view.display = &ui;
        ui.SetProtocol(&protocol);
        remote.Attach(protocol, connections.Queue(), &connections.Remote());
        // The watchdog behind the host, as the main window has it.
        host.OnWatchdog = [this](char call) {
            if (call == 's')
                watchdog.Start();
            else if (call == 'r')
                watchdog.Retrigger();
            else
                watchdog.Stop();
        };
    }
    ~RemoteLink() override { host.OnWatchdog = nullptr; }

    // Remote operation authorized, with the records the device sends right after.
    void Authorize(std::vector<std::pair<uint16_t, Bytes>> script = {}) {
        device.ScriptDisplay(std::move(script));
        AuthorizeRemote();
        ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    }
    // Every display packet sent so far has been acknowledged.
    bool AllAcknowledged() const { return device.Acknowledgements(TChannel::Remote) == device.DisplayPacketsSent(); }

    void ExpectScreen(const std::string& name) {
        const remotetest::TShot& shot = cendra.Paint();
        ASSERT_EQ(shot.width, 320);
        testsupport::ExpectMatchesGolden(testsupport::SourceFolder() + "/golden", name, shot.rgb.data(), shot.width,
                                         shot.height, std::size_t(shot.width) * 3);
    }

    remotetest::TCendraHost cendra;
    TClientDisplayInterface ui{timers};
    remotetest::TView view;
    remotetest::TFlash flash;
    TRemoteDisplay remote{host, view, flash.image};
    TRemoteWatchdog watchdog{host, timers, connections.Queue(), [this] { Remote().Stop(); }, 2000};
};

TEST_F(RemoteLink, DeviceScreenIsReplayedAndEveryPacketAcknowledgedOnce) {
    Authorize(TDeviceScreen::Script());
    ASSERT_TRUE(WaitUntil([&] { return device.DisplayPacketsSent() == 5 && AllAcknowledged(); }));
    ASSERT_TRUE(WaitUntil([&] { return std::string(remote.Store().Labels[15].data()) == "Raum 16"; }));
    EXPECT_STREQ(remote.Store().Heading.data(), "Erdgeschoss");
    EXPECT_EQ(remote.Store().Symbols[2].Image.Width, 16);
    ExpectScreen("remote_page16");

    // One element's value changes: the bar of element 3 fills further.
    device.SendDisplayRecord(kDispSetAnzeigeelementFuncPositionValue, TDeviceScreen::PositionValue(3, 90));
    ASSERT_TRUE(WaitUntil([&] { return device.DisplayPacketsSent() == 6 && AllAcknowledged(); }));
    Spin();
    EXPECT_EQ(device.Acknowledgements(TChannel::Remote), 6) << "each packet once";
    ExpectScreen("remote_page16_update");
}

TEST_F(RemoteLink, TouchesGoOutOneAtATimeAndTheEchoReleasesTheNext) {
    device.SetTouchEcho(fakedevice::TTouchEcho::Late);
    Authorize();
    auto touches = [&] {
        std::vector<std::array<uint16_t, 3>> out;
        for (const auto& r : Requests(TChannel::Remote))
            if (r.code == 0x50B0)
                out.push_back({uint16_t(r.body[0] | r.body[1] << 8), uint16_t(r.body[2] | r.body[3] << 8),
                               uint16_t(r.body[4] | r.body[5] << 8)});
        return out;
    };
    ui.DispTouch(40, 30, DISP_TOUCH_DOWN, true);
    ui.DispTouch(41, 30, DISP_TOUCH_MOVE, true);
    ui.DispTouch(42, 30, DISP_TOUCH_UP, true);
    timers.Advance(kDefaultTouchPacingMs + 1);  // the pacing hands the later two to the queue
    ASSERT_TRUE(WaitUntil([&] { return device.TouchEchoesHeld() == 1; }));
    Spin();
    ASSERT_EQ(touches().size(), 1u) << "the others wait for the echo";
    EXPECT_EQ(ui.QueuedTouches(), 2u);

    device.ReleaseTouchEchoes();
    ASSERT_TRUE(WaitUntil([&] { return touches().size() == 2 && device.TouchEchoesHeld() == 1; }));
    device.ReleaseTouchEchoes();
    ASSERT_TRUE(WaitUntil([&] { return touches().size() == 3 && device.TouchEchoesHeld() == 1; }));
    device.ReleaseTouchEchoes();
    ASSERT_TRUE(WaitUntil([&] { return !ui.TouchInFlight() && AllAcknowledged(); }));
    EXPECT_EQ(touches(), (std::vector<std::array<uint16_t, 3>>{{40, 30, 2}, {41, 30, 4}, {42, 30, 5}}));
}

TEST_F(RemoteLink, ADeviceThatNeverEchoesCostsAtMostTheBacklog) {
    device.SetTouchEcho(fakedevice::TTouchEcho::Never);
    Authorize();
    for (uint16_t i = 0; i < 19; ++i)
        ui.DispTouch(i, 1, DISP_TOUCH_MOVE, true);
    timers.Advance(kDefaultTouchPacingMs + 1);
    timers.Advance(kDefaultTouchPacingMs + 1);
    // The first went out, 16 waited, the 17th behind it flushed them and went out itself, and
    // the last waits behind that one.
    ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Remote).size() == 3; }));
    Spin();
    EXPECT_EQ(Codes(TChannel::Remote).size(), 3u);
    EXPECT_EQ(ui.QueuedTouches(), 1u);
    EXPECT_EQ(Requests(TChannel::Remote)[2].body[0], 17);
}

TEST_F(RemoteLink, EchoAtOnceLetsEveryTouchThrough) {
    device.SetTouchEcho(fakedevice::TTouchEcho::AtOnce);
    Authorize();
    for (uint16_t i = 0; i < 5; ++i) {
        timers.Advance(kDefaultTouchPacingMs + 1);
        ui.DispTouch(i, 2, DISP_TOUCH_MOVE, true);
        ASSERT_TRUE(WaitUntil([&] { return device.TouchEchoesSent() == i + 1 && AllAcknowledged(); }));
        ASSERT_TRUE(WaitUntil([&] { return !ui.TouchInFlight(); }));
    }
    EXPECT_EQ(Codes(TChannel::Remote).size(), 6u);  // the authorization and five touches
}

TEST_F(RemoteLink, HeartbeatsCarryTheBusyStateAndAreNotAcknowledged) {
    host.settings.UseRemoteBusyFlag = true;
    Authorize();
    device.SetBusy(2);
    device.StartHeartbeats(5);
    ASSERT_TRUE(WaitUntil([&] { return view.notice == anvira::connect::Text(230); }));
    device.SetBusy(0);
    ASSERT_TRUE(WaitUntil([&] { return view.enabled; }));
    device.StopHeartbeats();
    EXPECT_EQ(device.Acknowledgements(TChannel::Remote), 0);
}

// A heartbeat with a busy state right behind a refusal (the device sent both at once): its
// turn comes once the refusal has made the remote connection idle. Remote operation never
// began, and the busy notice is not shown.
TEST_F(RemoteLink, AHeartbeatBehindARefusalShowsNoBusyNotice) {
    host.settings.UseRemoteBusyFlag = true;
    host.logging = true;
    const Bytes heartbeat = fakedevice::Message(0x5000, 1, 1, {1, 0}, 8);
    for (uint8_t result : {uint8_t(2), uint8_t(0xE2)}) {
        SCOPED_TRACE(int(result));
        boxes.calls.clear();
        device.Answer(TChannel::Remote, 0x5010, fakedevice::Message(0x5011, 1, 1, {result}, 7) + heartbeat);
        AuthorizeRemote();
        ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Remote); }));
        Spin();
        EXPECT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
        EXPECT_TRUE(view.shown.empty());
        EXPECT_TRUE(view.enabled);
    }
    // During remote operation the heartbeat's busy state is shown as before.
    Authorize();
    device.Send(TChannel::Remote, heartbeat);
    ASSERT_TRUE(WaitUntil([&] { return view.notice == anvira::connect::Text(229); }));
}

TEST_F(RemoteLink, SilentDeviceEndsRemoteOperationOnceThroughTheWatchdog) {
    Authorize();
    ASSERT_TRUE(watchdog.Running());
    timers.Advance(2000);
    EXPECT_TRUE(Boxes().empty());
    timers.Advance(2000);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], (Box{anvira::connect::Text(235), anvira::connect::Text(157)}));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; }));
    timers.Advance(10000);
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(RemoteLink, ADropIsReportedOnceAtTheDropAndStopsTheWatchdog) {
    Authorize();
    ASSERT_TRUE(watchdog.Running());
    device.Drop(TChannel::Remote);
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; }));
    EXPECT_EQ(Boxes(), (std::vector<Box>{{anvira::connect::Text(235), anvira::connect::Text(157)}}));
    EXPECT_FALSE(watchdog.Running());
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
    EXPECT_EQ(host.remoteRunning, false);
    // Nothing follows: no watchdog message, no time-out, however long it stays so.
    timers.Advance(200000);
    Spin();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
}

TEST_F(RemoteLink, TheWatchdogOfADroppedOperationDoesNotEndTheNextAttempt) {
    host.settings.TimeoutRemote = 600000;  // the new attempt waits for its answer meanwhile
    Authorize();
    device.Drop(TChannel::Remote);
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; }));
    boxes.calls.clear();
    // Remote start again; the device takes the request but does not answer yet.
    device.SetSilent(TChannel::Remote, true);
    Remote().DoRemoteAuthorize(0);
    ASSERT_TRUE(PassPause(Remote().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorizing; }));
    // Two periods of the old watchdog pass without a record of the device.
    timers.Advance(4500);
    Spin();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Authorizing);
    EXPECT_TRUE(Remote().TunnelActive());
}

TEST_F(RemoteLink, ADropWhileTheWatchdogsBoxIsOpenAddsNoSecondBox) {
    Authorize();
    // The device stays silent; when the watchdog's box opens, it drops the connection too.
    host.DuringBox = [&](const std::string&) {
        device.Drop(TChannel::Remote);
        WaitUntil([&] { return !Remote().TunnelActive(); });
        Spin();
    };
    timers.Advance(4000);
    host.DuringBox = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; }));
    timers.Advance(60000);
    Spin();
    EXPECT_EQ(Boxes(), (std::vector<Box>{{anvira::connect::Text(235), anvira::connect::Text(157)}}));
    EXPECT_FALSE(watchdog.Running());
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
}

} // namespace
} // namespace connecttest
