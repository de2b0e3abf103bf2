// A message box runs the event loop. While one connection's handler shows one, the other
// connection's socket events, records and timers arrive; they wait in the one delivery queue
// until the box is closed, so no state machine runs inside another's handler, nor inside its
// own.
#include "ConnectTestSupport.h"

#include "app/include/TextTable.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;

class Reentrance : public ConnectFixture {
protected:
    // Long time-outs: the pauses the tests pass must not end the other connection's wait.
    Reentrance() {
        host.settings.TimeoutRemote = 30000;
        host.settings.TimeoutFirmware = 30000;
    }
};

TEST_F(Reentrance, TheRemoteAnswerArrivingDuringTheFirmwareJobsBoxWaitsForTheBox) {
    // Remote operation waits for its authorization answer.
    device.SetSilent(TChannel::Remote, true);
    AuthorizeRemote();
    ASSERT_EQ(Remote().State(), TRemoteState::CSR_Authorizing);

    std::optional<TRemoteState> duringBox;
    std::size_t waitingDuringBox = 0;
    host.DuringBox = [&](const std::string& text) {
        if (text != Text(170))
            return;
        // The remote answer arrives while the firmware job's success box is open.
        device.Send(TChannel::Remote, fakedevice::Message(0x5011, 1, 1, {1}, 7));
        WaitUntil([&] { return connections.Queue().Waiting() > 0; }, 30000);
        duringBox = Remote().State();
        waitingDuringBox = connections.Queue().Waiting();
    };
    Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {{0, Pattern(240)}}));
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle());
    ASSERT_TRUE(duringBox.has_value());
    EXPECT_EQ(*duringBox, TRemoteState::CSR_Authorizing);
    EXPECT_GE(waitingDuringBox, 1u);
    // Closed: the remote answer has been handled.
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Authorized);
    EXPECT_EQ(connections.Queue().Waiting(), 0u);
}

TEST_F(Reentrance, TheFirmwareTimeOutFiringDuringTheRemoteRefusalBoxWaitsForTheBox) {
    // The firmware connection waits for its authorization answer.
    device.SetSilent(TChannel::Firmware, true);
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Firmware).size() == 1; }));

    std::optional<TFirmwareState> duringBox;
    host.DuringBox = [&](const std::string& text) {
        if (text != Text(158))
            return;
        timers.Advance(60000);  // the firmware time-out fires inside the box
        Spin();
        duringBox = Firmware().State();
    };
    device.ScriptAuthorization(TChannel::Remote, {0xE2});
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls.size() == 2; }));
    ASSERT_TRUE(duringBox.has_value());
    EXPECT_EQ(*duringBox, TFirmwareState::CSF_Authorizing);
    // The refusal first, then the time-out that waited for it.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(158), Text(157)}, {Text(57), Text(164)}}));
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
}

TEST_F(Reentrance, AConnectionsOwnAnswerDuringItsBoxWaitsToo) {
    // The first answer carries no result: its note is a box; the real answer comes inside it.
    device.ScriptAuthorization(TChannel::Firmware, {0});
    device.SilentFromRequest(TChannel::Firmware, 0x3040);
    std::optional<TFirmwareState> duringBox;
    host.DuringBox = [&](const std::string& text) {
        if (text != "bQuittung not passed")
            return;
        device.Send(TChannel::Firmware, fakedevice::Message(0x3011, 1, 1, {1}, 7));
        WaitUntil([&] { return connections.Queue().Waiting() > 0; }, 2000);
        duringBox = Firmware().State();
    };
    Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {}));
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Firmware).size() == 2; }));
    EXPECT_EQ(*duringBox, TFirmwareState::CSF_Authorizing);
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Authorized);
    EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3054, 0x3040}));
}

} // namespace
} // namespace connecttest

namespace connecttest {
namespace {

// A real message box runs the event loop while the handler that shows it is still inside the
// socket's read event of the answer that ended the job or refused the authorization. The
// tunnel closes only when no handler runs any more, so the socket is not released under its
// own event (the socket goes in the event loop's next turn, which the box's loop would be).
TEST_F(Reentrance, AJobThatEndsWithABoxInsideTheAnswersReadEventLeavesTheSocketAlive) {
    host.DuringBox = [&](const std::string&) { Spin(50); };
    Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {{0, Pattern(240)}}));
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(170), Text(164)}}));
    device.ScriptAuthorization(TChannel::Remote, {0xE2});
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls.size() == 2; }));
    Spin(50);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_FALSE(device.Connected(TChannel::Remote));
}

TEST_F(Reentrance, ABoxOfAnEntryThatWaitedBehindTheAnswerDoesNotReleaseTheAnswersSocket) {
    // The remote connection waits for its answer; its time-out fires while the firmware job's
    // success box is open, and shows its own box after it, still inside the answer's event.
    device.SetSilent(TChannel::Remote, true);
    AuthorizeRemote();
    ASSERT_EQ(Remote().State(), TRemoteState::CSR_Authorizing);
    host.DuringBox = [&](const std::string& text) {
        if (text == Text(170))
            timers.Advance(60000);
        Spin(50);
    };
    Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {{0, Pattern(240)}}));
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(RunToIdle());
    Spin(50);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(170), Text(164)}, {Text(57), Text(157)}}));
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_FALSE(Firmware().TunnelActive());
}

} // namespace
} // namespace connecttest
