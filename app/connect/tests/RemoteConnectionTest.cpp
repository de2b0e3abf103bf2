// The remote connection against the emulated device: the authorization request on the wire,
// the pause before it, every authorization result with its boxes and end state, a start
// pressed twice, a start while the earlier connection is still open, busy devices, dropped
// connections, socket errors and time-outs.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "app/include/TextTable.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;

using RemoteConnection = ConnectFixture;

// DoRemoteAuthorize moves the state to connecting at once. Waiting for both the device's
// connection and the armed pause timer fixes the moment the pause starts, and connectedAt records
// it on the device's clock so the request's delay can be measured against it.
TEST_F(RemoteConnection, TheAuthorizationRequestGoesOutAfterThePauseWithTheProjectIdAndTheEncryptedPassword) {
    host.project.SetAuthStr("Kennwort-1");
    Remote().DoRemoteAuthorize(0);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
    ASSERT_TRUE(WaitUntil([&] { return device.Connected(TChannel::Remote) && Remote().PauseTimer().Active(); }));
    const uint32_t connectedAt = device.ConnectedAt(TChannel::Remote);

    // Connected, but nothing is sent until the whole pause has passed.
    timers.Advance(999);
    // Spin lets any event the 999 ms advance produced run. Even so, no request may go out and the
    // state stays connecting.
    Spin();
    EXPECT_TRUE(Requests(TChannel::Remote).empty());
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
    // The last millisecond completes the 1000 ms pause, so the request goes out in the spin of the
    // wait below.
    timers.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Remote).size() == 1; }));

    const fakedevice::TRequest r = Requests(TChannel::Remote)[0];
    // The request's timestamp minus the connect timestamp, both taken by the device, must cover
    // the whole pause.
    EXPECT_GE(r.atMs - connectedAt, 1000u);
    EXPECT_EQ(r.code, 0x5010);
    EXPECT_EQ(r.blocks, 1);
    // The body is 21 bytes: 4 bytes of project id followed by the 17 encrypted bytes. The header
    // before it (code 0x5010 low byte first, then block 1 and block count 1 as 16-bit values) is
    // counted in the raw bytes but not in the body.
    ASSERT_EQ(r.body.size(), 21u);
    // The bytes on the wire: code, block 1 of 1, the project id of the flash image (low byte
    // first), the first 17 bytes of the encrypted password.
    Bytes expected = {0x10, 0x50, 1, 0, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A};
    // The oracle gives the reference encryption. A password of 10 characters gives one block of 16
    // bytes, and the request adds one more byte to reach 17.
    const Bytes secret = EncryptedOracle("Kennwort-1");
    ASSERT_EQ(secret.size(), 16u);
    expected.insert(expected.end(), secret.begin(), secret.end());
    expected.push_back(0);  // a password of up to 15 characters fills 16 bytes
    // The comparison uses the raw stream the device received, so any extra byte or wrong byte
    // order fails it.
    EXPECT_EQ(device.ReceivedBytes(TChannel::Remote), expected);
}

// With 16 characters the encryption yields 32 bytes, yet only the first 17 are sent. They start at
// body offset 4, after the project id.
TEST_F(RemoteConnection, ALongPasswordGivesTheFirst17EncryptedBytes) {
    host.project.SetAuthStr("Sechzehn-Zeichen");  // 16 characters: two blocks
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Remote).size() == 1; }));
    const Bytes secret = EncryptedOracle("Sechzehn-Zeichen");
    ASSERT_EQ(secret.size(), 32u);
    const Bytes body = Requests(TChannel::Remote)[0].body;
    EXPECT_EQ(Bytes(body.begin() + 4, body.end()), Bytes(secret.begin(), secret.begin() + 17));
}

// One authorization answer: the result byte the device sends, the busy setting, and the state,
// boxes and connection expected afterwards.
struct ResultCase {
    const char* name;
    uint8_t result;
    bool busySetting;
    TRemoteState end;
    std::vector<Box> boxes;
    bool connected;  // the tunnel stays open
};

// Each ResultCase runs as its own test on a fresh fixture.
class AuthorizationResults : public ConnectFixture, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(AuthorizationResults, EachResultEndsInItsStateWithItsMessages) {
    const ResultCase& c = GetParam();
    host.settings.UseRemoteBusyFlag = c.busySetting;
    device.ScriptAuthorization(TChannel::Remote, {c.result});
    AuthorizeRemote();
    // The wait ends once the expected state is reached and a box has been shown exactly when the
    // case expects one, so no case stops before its box arrives.
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == c.end && !boxes.calls.empty() == !c.boxes.empty(); }))
        << c.name;
    // Spin runs anything the answer queued after it, so the checks below see the settled state.
    Spin();
    EXPECT_EQ(Remote().State(), c.end) << c.name;
    EXPECT_EQ(Boxes(), c.boxes) << c.name;
    EXPECT_EQ(device.Connected(TChannel::Remote), c.connected) << c.name;
    // Only the no-result case stays authorizing, and only there does the time-out stay armed.
    EXPECT_EQ(Remote().TimeoutTimer().Active(), c.end == TRemoteState::CSR_Authorizing) << c.name;
    const bool running = c.end == TRemoteState::CSR_Authorized;
    // The watchdog starts once only when authorized. In every case the answer itself retriggers it
    // exactly once.
    EXPECT_EQ(host.watchdogStarts, running ? 1 : 0) << c.name;
    EXPECT_EQ(host.watchdogRetriggers, 1) << c.name;
    // The preview stops whenever the answer leaves the connection unauthorized.
    EXPECT_EQ(host.previewStops > 0, !running) << c.name;
    if (running) {
        EXPECT_EQ(host.remoteRunning, true);
        // The last state reported to the host is authorized, together with its text.
        EXPECT_EQ(host.remoteShown.back(), std::make_pair(TRemoteState::CSR_Authorized, Text(176)));
    } else if (c.end == TRemoteState::CSR_Idle) {
        // The close of a refusal is the PC's own: no "aborted by the device" box before the
        // refusal, and the actions are back.
        EXPECT_EQ(host.remoteRunning, false) << c.name;
    }
}

// All refusal boxes share this caption.
const std::string kCaption = Text(157);
// Results 2 and 3 are accepted while the busy setting is off; with the setting on, they refuse
// with their own texts. Result 0 keeps the connection authorizing and shows the debug box.
const std::vector<ResultCase> kResults = {
    {"accepted", 1, false, TRemoteState::CSR_Authorized, {}, true},
    {"busy with feeds, allowed", 2, false, TRemoteState::CSR_Authorized, {}, true},
    {"busy with e-mails, allowed", 3, false, TRemoteState::CSR_Authorized, {}, true},
    {"busy with feeds, refused", 2, true, TRemoteState::CSR_Idle, {{Text(233), kCaption}}, false},
    {"busy with e-mails, refused", 3, true, TRemoteState::CSR_Idle, {{Text(234), kCaption}}, false},
    {"wrong project id", 0xE1, false, TRemoteState::CSR_Idle, {{Text(160), kCaption}}, false},
    {"wrong password", 0xE2, false, TRemoteState::CSR_Idle, {{Text(158), kCaption}}, false},
    {"another refusal", 0x55, false, TRemoteState::CSR_Idle, {{Text(161), kCaption}}, false},
    {"no result", 0, false, TRemoteState::CSR_Authorizing, {{"bQuittung not passed", "TMain::DoRemoteAuthorize"}}, true},
};

// Test names may only hold letters, digits and underscores, so every other character becomes '_'.
// For example, "busy with feeds, allowed" becomes "busy_with_feeds__allowed".
INSTANTIATE_TEST_SUITE_P(Remote, AuthorizationResults, ::testing::ValuesIn(kResults),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// A no-result answer leaves the time-out running. In this fixture it fires after exactly 50 ms,
// giving the time-out box after the debug box.
TEST_F(RemoteConnection, NoResultKeepsAuthorizingUntilTheTimeOut) {
    device.ScriptAuthorization(TChannel::Remote, {0});
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls.size() == 1; }));
    timers.Advance(49);
    EXPECT_EQ(boxes.calls.size(), 1u);
    timers.Advance(1);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"bQuittung not passed", "TMain::DoRemoteAuthorize"}, {Text(57), Text(157)}}));
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Remote); }));
}

// Starts pressed before the connect event and during the pause are ignored: one connection and one
// request result.
TEST_F(RemoteConnection, StartPressedTwiceLeavesTheAttemptAloneAndAsksOnce) {
    device.SetSilent(TChannel::Remote, true);
    Remote().DoRemoteAuthorize(0);
    Remote().DoRemoteAuthorize(0);  // before the connect event
    ASSERT_TRUE(WaitUntil([&] { return Remote().PauseTimer().Active(); }));
    Remote().DoRemoteAuthorize(0);  // in the pause
    // Passing the pause lets the single request go out.
    timers.Advance(anvira::connect::kAuthorizePauseMs);
    ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Remote).size() == 1; }));
    EXPECT_TRUE(boxes.calls.empty());
    // While the request is outstanding the state machine reports the missing result.
    Remote().DoRemoteAuthorize(0);
    Spin();
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"bQuittung not passed", "TMain::DoRemoteAuthorize"}}));
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Authorizing);
    EXPECT_EQ(device.Connections(TChannel::Remote), 1);
    EXPECT_EQ(Requests(TChannel::Remote).size(), 1u);
}

TEST_F(RemoteConnection, AnAnswerOutOfTurnMovesNothing) {
    // The device answers during the pause, before anything was asked.
    Remote().DoRemoteAuthorize(0);
    ASSERT_TRUE(WaitUntil([&] { return Remote().PauseTimer().Active(); }));
    // This answer arrives before any request. It must neither advance the state nor keep the real
    // request, sent after the pause, from authorizing.
    device.Send(TChannel::Remote, fakedevice::Message(0x5011, 1, 1, {1}, 7));
    Spin();
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
    EXPECT_TRUE(Requests(TChannel::Remote).empty());
    timers.Advance(anvira::connect::kAuthorizePauseMs);
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    EXPECT_TRUE(boxes.calls.empty());
}

// phase picks the point at which the device drops the connection; boxes lists what the drop must
// show.
struct DropCase {
    const char* name;
    int phase;  // 0 in the pause, 1 authorizing, 2 authorized
    std::vector<Box> boxes;
};

class RemoteDrops : public ConnectFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(RemoteDrops, ADroppedConnectionEndsInIdleWithItsMessage) {
    const DropCase& c = GetParam();
    // Only phase 1 silences the device, so the request stays unanswered. In phase 2 the device
    // answers and authorizes.
    if (c.phase == 1)
        device.SetSilent(TChannel::Remote, true);
    Remote().DoRemoteAuthorize(0);
    ASSERT_TRUE(WaitUntil([&] { return Remote().PauseTimer().Active(); }));
    if (c.phase > 0) {
        timers.Advance(anvira::connect::kAuthorizePauseMs);
        const TRemoteState wanted = c.phase == 1 ? TRemoteState::CSR_Authorizing : TRemoteState::CSR_Authorized;
        // The wait requires both the wanted state and the sent request, so the drop comes after
        // the request in phases 1 and 2.
        ASSERT_TRUE(WaitUntil([&] { return Remote().State() == wanted && Requests(TChannel::Remote).size() == 1; }));
    }
    device.Drop(TChannel::Remote);
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Idle; })) << c.name;
    Spin();
    EXPECT_EQ(Boxes(), c.boxes) << c.name;
    EXPECT_EQ(host.remoteRunning, false);
    EXPECT_GT(host.previewStops, 0);
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
    EXPECT_FALSE(Remote().PauseTimer().Active());
    // Nothing goes on afterwards: no request, no time-out.
    timers.Advance(60000);
    Spin();
    EXPECT_EQ(Boxes(), c.boxes) << c.name;
    // A drop in the pause happens before the request, so no request goes out at all.
    EXPECT_EQ(Requests(TChannel::Remote).size(), c.phase == 0 ? 0u : 1u);
}

// A drop before authorization shows one box pair; a drop after authorization shows another.
INSTANTIATE_TEST_SUITE_P(Remote, RemoteDrops,
                         ::testing::Values(DropCase{"InThePause", 0, {{Text(44), Text(41)}}},
                                           DropCase{"Authorizing", 1, {{Text(44), Text(41)}}},
                                           DropCase{"Authorized", 2, {{Text(235), Text(157)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The box text is the system's text for the error code, followed by a new line and the code in
// parentheses.
TEST_F(RemoteConnection, ARefusedConnectionShowsTheSystemTextAndTheCode) {
    device.Refuse(TChannel::Remote);
    Remote().DoRemoteAuthorize(0);
    ASSERT_TRUE(WaitUntil([&] { return !boxes.calls.empty(); }));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              anvira::connect::GetSystemErrorText(10061) + "\n(10061)");
    EXPECT_EQ(boxes.calls[0].caption, Text(231));
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_EQ(host.remoteRunning, false);
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
}

// The three cases run one after another on one fixture. Each setUp leaves the state in which the
// time-out is armed, and the box text depends on that state.
TEST_F(RemoteConnection, TimeOutsGiveTheTextOfTheirState) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int text;
    };
    const Case cases[] = {
        {"connecting",
         [&] {
             // Holding the connection keeps the connect from completing, so the state stays
             // connecting.
             device.HoldConnections(TChannel::Remote);
             Remote().DoRemoteAuthorize(0);
             Spin();
         },
         58},
        {"authorizing",
         [&] {
             // Accept undoes the hold from the previous case.
             device.Accept(TChannel::Remote);
             device.SetSilent(TChannel::Remote, true);
             AuthorizeRemote();
             ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Remote).size() == 1; }));
         },
         57},
        {"closing",
         [&] {
             // Closing all tunnels while one is still connecting produces no disconnect event, so
             // only the time-out can end the closing state.
             device.SetSilent(TChannel::Remote, false);
             device.HoldConnections(TChannel::Remote);
             Remote().DoRemoteAuthorize(0);
             Spin();
             connections.CloseAllTunnels();  // a tunnel still connecting closes without its event
             ASSERT_EQ(Remote().State(), TRemoteState::CSR_Closing);
         },
         56},
    };
    // The boxes and the device log are cleared each round, so each case sees only its own box.
    for (const Case& c : cases) {
        boxes.calls.clear();
        device.ClearLog();
        c.setUp();
        // All three states use the same 50 ms interval.
        ASSERT_EQ(Remote().TimeoutTimer().Interval(), 50) << c.name;  // "TimeoutClient"
        // After 49 ms nothing is shown; the 50th millisecond fires the time-out.
        timers.Advance(49);
        EXPECT_TRUE(boxes.calls.empty()) << c.name;
        timers.Advance(1);
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(c.text), Text(157)}})) << c.name;
        EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle) << c.name;
        EXPECT_EQ(host.remoteRunning, false) << c.name;
        EXPECT_FALSE(Remote().TunnelActive()) << c.name;
        // Spin lets the ended attempt's events run out before the next case starts.
        Spin();
    }
    // Across all three cases the device must record no faults.
    device.Accept(TChannel::Remote);
    EXPECT_TRUE(device.Faults().empty());
}

// From authorized, Stop closes the socket and the disconnect is delivered within the call, so the
// state is already idle when Stop returns. The watchdog is stopped both by Stop and again on
// reaching idle.
TEST_F(RemoteConnection, StopEndsRemoteOperationThroughTheDisconnectWithoutMessage) {
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const int stops = host.watchdogStops;
    Remote().Stop();
    EXPECT_GT(host.watchdogStops, stops);  // by the stop, and again on reaching idle
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);  // the close delivered the disconnect
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
    EXPECT_EQ(host.remoteRunning, false);
    // A stop shows no box, not even after a full time-out's span.
    timers.Advance(60000);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Remote); }));
}

// A stop with no connection to close (the device dropped it, or it is still being opened)
// gets no disconnect event: it ends at once, arms no time-out and shows nothing.
TEST_F(RemoteConnection, AStopWithoutAnOpenConnectionEndsAtOnceWithoutATimeOut) {
    // Each case leaves an authorization with no connection to close.
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"connection gone", [&] { Remote().SetState(TRemoteState::CSR_Authorized, ""); }},
        {"still connecting",
         [&] {
             device.HoldConnections(TChannel::Remote);
             Remote().DoRemoteAuthorize(0);
             Spin();
             ASSERT_EQ(Remote().State(), TRemoteState::CSR_Connecting);
         }},
    };
    for (const Case& c : cases) {
        c.setUp();
        const int stops = host.previewStops;
        Remote().Stop();
        EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle) << c.name;
        EXPECT_FALSE(Remote().TimeoutTimer().Active()) << c.name;
        EXPECT_EQ(host.remoteRunning, false) << c.name;
        EXPECT_GT(host.previewStops, stops) << c.name;
        // A time-out armed by mistake would show a box within this span.
        timers.Advance(60000);
        Spin();
        EXPECT_TRUE(boxes.calls.empty()) << c.name;
        EXPECT_FALSE(Remote().TunnelActive()) << c.name;
    }
    // The next start opens the connection as usual.
    device.Accept(TChannel::Remote);
    AuthorizeRemote();
    EXPECT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    EXPECT_TRUE(boxes.calls.empty());
}

// Closing a tunnel that is still connecting leaves the closing state to the time-out. A start in
// that state must return to idle and disarm the time-out as well.
TEST_F(RemoteConnection, AStartThatEndsTheClosingStateAlsoEndsItsTimeOut) {
    device.HoldConnections(TChannel::Remote);
    Remote().DoRemoteAuthorize(0);
    Spin();
    connections.CloseAllTunnels();  // still connecting: closing, left to the time-out
    ASSERT_EQ(Remote().State(), TRemoteState::CSR_Closing);
    ASSERT_TRUE(Remote().TimeoutTimer().Active());
    Remote().DoRemoteAuthorize(0);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    EXPECT_FALSE(Remote().TimeoutTimer().Active());
    timers.Advance(60000);
    Spin();
    EXPECT_TRUE(boxes.calls.empty()) << "no late time-out of the closing";
    device.Accept(TChannel::Remote);
    AuthorizeRemote();
    EXPECT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    EXPECT_TRUE(boxes.calls.empty());
}

// A start in the closing state only returns to idle and opens no connection; the next start then
// opens one.
TEST_F(RemoteConnection, AStartWhileClosingOnlyReturnsToIdle) {
    Remote().SetState(TRemoteState::CSR_Closing, "");
    Remote().DoRemoteAuthorize(0);
    EXPECT_EQ(Remote().State(), TRemoteState::CSR_Idle);
    Spin();
    EXPECT_EQ(device.Connections(TChannel::Remote), 0);
    Remote().DoRemoteAuthorize(0);
    EXPECT_TRUE(WaitUntil([&] { return device.Connections(TChannel::Remote) == 1; }));
}

// A remote start that comes while the earlier attempt's connection is still open (its refusal
// or its time-out is being shown, its stop has not closed it yet): the tunnel opens again and
// closes the earlier socket first. That socket's disconnect belongs to the attempt given up:
// the new attempt runs on to remote operation with no box of its own.
TEST_F(RemoteConnection, AStartWhileTheEarlierConnectionIsStillOpenRunsTheNewAttempt) {
    // std::exchange returns the old flag, so only the first box of a case starts the new attempt.
    // Later boxes, such as a box of the new attempt, start nothing.
    bool started = false;
    auto StartOnce = [&] {
        if (!std::exchange(started, true))
            Remote().DoRemoteAuthorize(0);
    };
    struct Case {
        const char* name;
        std::function<void()> endEarlier;  // ends the earlier attempt with a start inside
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"refused",
         [&] {
             // The refusal box runs the new start while the refused socket is still open.
             device.ScriptAuthorization(TChannel::Remote, {0xE2});
             host.DuringBox = [&](const std::string&) { StartOnce(); };
             AuthorizeRemote();
         },
         {{Text(158), Text(157)}}},
        {"timed out",
         [&] {
             device.SetSilent(TChannel::Remote, true);
             AuthorizeRemote();
             ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Remote).size() == 1; }));
             // The device answers again, so the new attempt started from the time-out box gets its
             // authorization; advancing 50 ms fires that time-out.
             device.SetSilent(TChannel::Remote, false);
             host.DuringBox = [&](const std::string&) { StartOnce(); };
             timers.Advance(50);
         },
         {{Text(57), Text(157)}}},
        {"stopped",
         [&] {
             AuthorizeRemote();
             ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
             // The stop and two starts in one go: the first start ends the closing, the
             // second opens again before the stop's close has run.
             connections.Queue().Deliver([&] {
                 Remote().Stop();
                 Remote().DoRemoteAuthorize(0);
                 Remote().DoRemoteAuthorize(0);
             });
         },
         {}},
    };
    // Logging is on so that a failed wait prints the host log along with the boxes.
    host.logging = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started = false;
        boxes.calls.clear();
        device.ClearLog();
        // Each case adds exactly two connections: the earlier attempt's and the new one's.
        const int before = device.Connections(TChannel::Remote);
        c.endEarlier();
        ASSERT_TRUE(WaitUntil([&] { return device.Connections(TChannel::Remote) == before + 2; }))
            << ::testing::PrintToString(Boxes()) << ::testing::PrintToString(host.log);
        // The new attempt still waits out its pause before it sends its request.
        ASSERT_TRUE(PassPause(Remote().PauseTimer())) << ::testing::PrintToString(Boxes());
        EXPECT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
        Spin();
        // Only the earlier attempt's box may appear; the earlier socket's disconnect must not show
        // one for the new attempt.
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(Remote().State(), TRemoteState::CSR_Authorized);
        EXPECT_EQ(host.remoteRunning, true);
        EXPECT_TRUE(device.Connected(TChannel::Remote));
        // The next case starts from idle.
        Remote().Stop();
        ASSERT_TRUE(WaitUntil(
            [&] { return Remote().State() == TRemoteState::CSR_Idle && !device.Connected(TChannel::Remote); }));
    }
}

// Raw numbers are cast to TRemoteState. The first three match the states named in their messages;
// the last matches no named state. A start in any of them shows the error box and leaves the state
// as it is.
TEST_F(RemoteConnection, StatesThatAreNeverEnteredAreReported) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x01, "Fehler: Nicht unterst\xFCtzter Status CSR_Unknown"},
        {0x02, "Fehler: Nicht unterst\xFCtzter Status CSR_Error"},
        {0x08, "Fehler: Nicht unterst\xFCtzter Status CSR_Connected"},
        {0x03, "Fehler: unbekannter Status"}};
    for (const auto& [code, text] : cases) {
        boxes.calls.clear();
        Remote().SetState(static_cast<TRemoteState>(code), "");
        Remote().DoRemoteAuthorize(0);
        EXPECT_EQ(Boxes(), (std::vector<Box>{{text, "TMain::DoRemoteAuthorize"}}));
        EXPECT_EQ(static_cast<uint8_t>(Remote().State()), code);
    }
}

// rfind at position 0 tests whether the line starts with the prefix, so only state-change lines
// are collected, in order.
TEST_F(RemoteConnection, EveryStateChangeIsLoggedInOnePlace) {
    host.logging = true;
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    std::vector<std::string> changes;
    for (const auto& line : host.log)
        if (line.rfind("Remote-Verbindung: CSR_", 0) == 0)
            changes.push_back(line);
    EXPECT_EQ(changes, (std::vector<std::string>{"Remote-Verbindung: CSR_Idle -> CSR_Connecting",
                                                 "Remote-Verbindung: CSR_Connecting -> CSR_Authorizing",
                                                 "Remote-Verbindung: CSR_Authorizing -> CSR_Authorized"}));
    // No secret reaches the log.
    for (const auto& line : host.log)
        EXPECT_EQ(line.find("Geheim"), std::string::npos);
}

} // namespace
} // namespace connecttest
