// A message box runs the event loop. While one connection's handler shows one, the other
// connection's socket events, records and timers arrive; they wait in the one delivery queue
// until the box is closed, so no state machine runs inside another's handler, nor inside its
// own (whose own answers wait already in its tunnel).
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

    // An answer of the firmware connection that has come in and is not handled yet.
    bool OwnAnswerHeld() { return access.FirmwareTunnel->Holding() || connections.Queue().Waiting() > 0; }

    // The firmware authorization whose first answer has no result: inside the note's box,
    // bringIn lets the real answer in; it is handled only once the box is closed.
    void OwnAnswerDuringItsBox(const std::function<void(const Bytes& answer)>& bringIn) {
        device.ScriptAuthorization(TChannel::Firmware, {0});
        device.SilentFromRequest(TChannel::Firmware, 0x3040);
        std::optional<TFirmwareState> duringBox;
        bool heldDuringBox = false;
        host.DuringBox = [&](const std::string& text) {
            if (text != "bQuittung not passed")
                return;
            bringIn(fakedevice::Message(0x3011, 1, 1, {1}, 7));
            duringBox = Firmware().State();
            heldDuringBox = OwnAnswerHeld();
        };
        Firmware().InstallDownloadImage(Image(0, 0x23EDFF, {}));
        Firmware().StartDownloadFirmware();
        ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
        ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Firmware).size() == 2; }));
        ASSERT_TRUE(duringBox.has_value());
        EXPECT_EQ(*duringBox, TFirmwareState::CSF_Authorizing);
        EXPECT_TRUE(heldDuringBox);
        // Closed: the answer has been handled.
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Authorized);
        EXPECT_FALSE(OwnAnswerHeld());
        EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3054, 0x3040}));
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
        // Until it has come in: it waits, or it was handled inside the box.
        EXPECT_TRUE(WaitUntil(
            [&] { return connections.Queue().Waiting() > 0 || Remote().State() != TRemoteState::CSR_Authorizing; },
            30000));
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
    std::size_t waitingDuringBox = 0;
    host.DuringBox = [&](const std::string& text) {
        if (text != Text(158))
            return;
        timers.Advance(60000);  // the firmware time-out fires inside the box
        Spin();
        duringBox = Firmware().State();
        waitingDuringBox = connections.Queue().Waiting();
    };
    device.ScriptAuthorization(TChannel::Remote, {0xE2});
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls.size() == 2; }));
    ASSERT_TRUE(duringBox.has_value());
    EXPECT_EQ(*duringBox, TFirmwareState::CSF_Authorizing);
    EXPECT_EQ(waitingDuringBox, 1u);
    // The refusal first, then the time-out that waited for it.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(158), Text(157)}, {Text(57), Text(164)}}));
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
}

// The firmware connection's first authorization answer carries no result: its note is a box,
// shown inside that answer's read event. The real answer comes in while the box is open and
// waits until it is closed.
TEST_F(Reentrance, AConnectionsOwnAnswerDuringItsBoxWaitsToo) {
    OwnAnswerDuringItsBox([&](const Bytes& answer) {
        // Over the socket: no read event comes inside the running one, the bytes wait there.
        device.Send(TChannel::Firmware, answer);
        EXPECT_TRUE(WaitUntil(
            [&] { return OwnAnswerHeld() || Firmware().State() != TFirmwareState::CSF_Authorizing; }, 30000));
    });
}

TEST_F(Reentrance, AConnectionsOwnAnswerReadByANestedReadEventWaitsToo) {
    // Read by a read event inside the box's loop (as where the box's handler runs in the
    // socket's extra turn for bytes left over, which Qt's own guard does not cover).
    OwnAnswerDuringItsBox(
        [&](const Bytes& answer) { access.FirmwareTunnel->Receive(answer.data(), answer.size()); });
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
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Remote); }));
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
