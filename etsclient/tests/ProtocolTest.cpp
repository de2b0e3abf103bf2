// The status window's side of the protocol: discovery, stop, alive, acknowledgement, shut-down.
#include <atomic>
#include <thread>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

// The find message counts as this client's only when its registered name carries the client's
// module name; the answer is the handshake value of lParam (77 here), and a message of another
// module gets 0 and no OnFind call.
TEST_F(ClientTest, DiscoveryAnswersOnlyItsOwnModuleWithTheHandshake) {
    const platform::UINT mine = platform::RegisterWindowMessageA("WM_USER_FIND_ABC");
    const platform::UINT other = platform::RegisterWindowMessageA("WM_USER_FIND_XYZ");
    int found = 0;
    client->OnFind = [&](bool&, int&, int) { ++found; };
    const HWND c = client->GethWndClient();
    EXPECT_EQ(platform::SendMessageA(c, mine, tool.Handle(), 77),
              static_cast<LRESULT>(esmund::Ets2CdiHandshakeAnswer(77)));
    // The answer must differ from lParam, so a client that only echoed 77 back would fail the
    // check above.
    EXPECT_NE(esmund::Ets2CdiHandshakeAnswer(77), 77u);
    EXPECT_EQ(platform::SendMessageA(c, other, tool.Handle(), 77), 0);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(log.size(), 1u);
    // substr(11) skips the 11-character time stamp that MakeTimeString gives, leaving the part
    // after it.
    EXPECT_EQ(log[0].substr(11), ": rxWM_USER_FIND_ABC");
    // The find message's wParam becomes the server window from here on.
    EXPECT_EQ(client->GethWndServer(), tool.Handle());
    EXPECT_EQ(client->WmUser().Name(mine), "WM_USER_FIND_ABC");
    EXPECT_TRUE(client->WmUser().IsMember(TEts2CdiWmUser::WM_USER_CL_RETURN));
    EXPECT_FALSE(client->WmUser().IsMember(other));
}

TEST_F(ClientTest, TimeStampHasTheLogShape) {
    // The stamp has the shape hh:mm:ss.ff: two digits per field, colons at 2 and 5, a dot at 8.
    const std::string t = TEts2Cdi::MakeTimeString();
    ASSERT_EQ(t.size(), 11u) << t;
    EXPECT_EQ(t[2], ':');
    EXPECT_EQ(t[5], ':');
    EXPECT_EQ(t[8], '.');
}

TEST_F(ClientTest, StopAndAliveCallTheirHandlers) {
    int stops = 0, alive = 0;
    client->OnStop = [&](bool&, int&, int) { ++stops; };
    // The handler gets a false flag and a result of 0; what it writes back does not change the 1
    // that SendAlive returns.
    client->OnAskAlive = [&](bool& a, int& r, int) {
        EXPECT_FALSE(a);
        EXPECT_EQ(r, 0);
        a = true;
        r = 9;  // ignored
        ++alive;
    };
    EXPECT_EQ(tool.SendStop(), 1);
    EXPECT_EQ(tool.SendAlive(1), 1);
    // After the stop and an alive message with lParam 1, only the stop has been logged; the alive
    // message with lParam 0 adds the second line.
    EXPECT_EQ(log.size(), 1u);  // alive with lParam 1 logs nothing
    EXPECT_EQ(tool.SendAlive(0), 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(alive, 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(11), ": rxWM_USER_SV_STOP");
    EXPECT_EQ(log[1].substr(11), ": rxWM_USER_SV_ASKALIVE");
}

TEST_F(ClientTest, AcknowledgementStoresTheLowHalfAndZeroAsFFFF) {
    // Only the low 16 bits of lParam are kept, and a low half of 0 is stored as 0xFFFF, so a
    // received acknowledgement never reads as the 0 that GotSvAckSet(0) sets: 0x10000 gives
    // 0xFFFF, 3001 | (5 << 16) gives 3001.
    struct Case { LPARAM lParam; std::uint16_t stored; };
    for (Case c : {Case{0x10000, 0xFFFF}, Case{3001 | (5 << 16), 3001}, Case{0, 0xFFFF}, Case{5200, 5200}}) {
        client->GotSvAckSet(0);
        EXPECT_EQ(tool.SendAck(c.lParam), 1);
        EXPECT_EQ(client->GotSvAck(), c.stored) << c.lParam;
    }
    // Only the last line is checked, after the four acknowledgements have been sent.
    EXPECT_EQ(log.back().substr(11), ": rxWM_USER_SV_ACK");
}

// Once the tool is known, only its window is heard: another window cannot acknowledge, stop or
// answer in its name, nor redirect the client's requests to itself.
TEST_F(ClientTest, AfterTheHandshakeOnlyTheToolWindowIsHeard) {
    int stops = 0;
    client->OnStop = [&](bool&, int&, int) { ++stops; };
    const HWND stranger = platform::CreateBusWindow(platform::DefWindowProcA);
    // A window that is not the tool gets 0, and the stored acknowledgement stays at 0.
    EXPECT_EQ(tool.SendAck(5200, stranger), 0);
    EXPECT_EQ(client->GotSvAck(), 0);
    EXPECT_EQ(tool.SendToClient(TEts2CdiWmUser::WM_USER_SV_STOP, stranger, 0), 0);
    EXPECT_EQ(stops, 0);
    // The stranger's copy-data is answered but neither its data nor its window is taken over.
    tool.SendCopyData(5201, {0, 0}, stranger);  // copy-data always gets 1; nothing is kept
    EXPECT_EQ(client->GotSvCopyData(), 0);
    EXPECT_EQ(client->GethWndServer(), tool.Handle());
    // The stranger's messages are not even logged.
    EXPECT_TRUE(log.empty());
    platform::DestroyBusWindow(stranger);
}

// The window's wake-up message of the workers carries nothing that the client reads: a stranger
// that sends it, or the number after it, with a pointer or a bare number in lParam, has nothing
// logged or shown and crashes nothing.
TEST_F(ClientTest, WorkerMessagesOfAStrangerCarryNothing) {
    const HWND c = client->GethWndClient();
    const std::string own = "the stranger's text";
    // Both numbers are sent twice, from no window with a pointer to the test's text, and from the
    // tool with the bare number 8; each gets 0.
    for (platform::UINT msg : {platform::WM_USER + 0x7E0, platform::WM_USER + 0x7E1}) {
        EXPECT_EQ(platform::SendMessageA(c, msg, 0, reinterpret_cast<LPARAM>(&own)), 0);
        EXPECT_EQ(platform::SendMessageA(c, msg, tool.Handle(), 8), 0);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(boxes.calls.empty());
}

TEST(ClientBeforeDiscovery, HearsNothingButTheDiscovery) {
    // No find message has come in, so the server window is 0 and the acknowledgement from the
    // tool's window is dropped.
    TEts2Cdi client(nullptr, "LONELY", false);
    FakeTool tool;
    EXPECT_EQ(platform::SendMessageA(client.GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(), 5200), 0);
    EXPECT_EQ(client.GotSvAck(), 0);
    EXPECT_EQ(client.GethWndServer(), 0u);
    platform::ManualTickSource ticks(0);
    // With no server window, the request fails with -100 at once; the manual clock still reads 0,
    // so it never waited for a time-out.
    EXPECT_EQ(client.EibStartComm(), -100);  // nobody to send to: no wait for an answer
    EXPECT_EQ(platform::GetTickCount(), 0u);
}

TEST_F(ClientTest, ClReturnToTheClientChangesNothing) {
    const HWND c = client->GethWndClient();
    // A WM_USER_CL_RETURN arriving at the client is answered with 0 and leaves its state alone.
    EXPECT_EQ(platform::SendMessageA(c, TEts2CdiWmUser::WM_USER_CL_RETURN, tool.Handle(), 5), 0);
    // A stop message naming another client window is ignored.
    EXPECT_EQ(platform::SendMessageA(c, TEts2CdiWmUser::WM_USER_CL_STOP, c + 1, 0), 0);
    EXPECT_EQ(client->GethWndClient(), c);
}

TEST_F(ClientTest, ReturnToEtsPostsOnceThenFindsNoTool) {
    // Both calls return true, yet only the first posts to the tool, because the first call clears
    // the server window.
    EXPECT_TRUE(client->ReturnToEts(5));
    EXPECT_TRUE(client->ReturnToEts(5));
    auto notes = tool.SettledNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, TEts2CdiWmUser::WM_USER_CL_RETURN);
    // wParam carries only the low 16 bits of the client window.
    EXPECT_EQ(notes[0].wParam, client->GethWndClient() & 0xFFFFu);
    EXPECT_EQ(notes[0].lParam, 5);
    EXPECT_EQ(client->GethWndServer(), 0u);
    // The tool's next message makes it known again.
    tool.SendAlive(1);
    EXPECT_EQ(client->GethWndServer(), tool.Handle());
}

// Destroying the client posts one WM_USER_CL_STOP, with the client window in wParam and 1 in
// lParam, then destroys the window.
TEST_F(ClientTest, DeletingTheClientPostsOneStopToTheTool) {
    const HWND c = client->GethWndClient();
    client.reset();
    auto notes = tool.SettledNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, TEts2CdiWmUser::WM_USER_CL_STOP);
    EXPECT_EQ(notes[0].wParam, c);
    EXPECT_EQ(notes[0].lParam, 1);
    EXPECT_FALSE(platform::IsWindow(c));
}

// The host may delete the client from its stop handler (the tool's stop comes from the tool's
// thread, or from this one): the client answers the stop, tells the tool once and is gone.
TEST_F(ClientTest, AStopHandlerMayDeleteTheClient) {
    for (bool fromToolThread : {true, false}) {
        // The first pass deletes the client, so the second builds a new one and runs discovery
        // again.
        if (!client) {
            client = std::make_unique<TEts2Cdi_Extended1>(nullptr, "ABC", false);
            ASSERT_EQ(tool.Discover("ABC"), client->GethWndClient());
        }
        tool.ClearRecords();
        const HWND own = client->GethWndClient();
        // A new client starts with every slot empty, so the log handler has to be set again.
        client->OnLog = [&](bool&, int&, int, const std::string& line) { log.push_back(line); };
        // The stop handler deletes the client from inside that client's own message handling.
        client->OnStop = [&](bool&, int&, int) { client.reset(); };
        LRESULT answer = 0;
        if (fromToolThread) {
            std::atomic<bool> done{false};
            // SendStop from another thread blocks until this thread handles the message, so this
            // thread has to pump until it returns.
            std::thread t([&] {
                answer = tool.SendStop();
                done = true;
            });
            EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
            t.join();
        } else {
            answer = platform::SendMessageA(own, TEts2CdiWmUser::WM_USER_SV_STOP, tool.Handle(), 0);
        }
        // The stop is answered with 1 even though the client was deleted while handling it.
        EXPECT_EQ(answer, 1);
        EXPECT_FALSE(client);
        EXPECT_FALSE(platform::IsWindow(own));
        int clStops = 0;
        for (const auto& n : tool.SettledNotes())
            clStops += n.msg == TEts2CdiWmUser::WM_USER_CL_STOP;
        EXPECT_EQ(clStops, 1);
    }
}

TEST_F(ClientTest, RunTimeCountsSecondsFromMinusOne) {
    // The global form pointer names the fixture's client, not the one built below.
    EXPECT_EQ(esmund::FormEts2Cdi.load(), client->Form());
    {
        // The clock starts 256 ms before the 32-bit tick counter wraps.
        platform::ManualTickSource ticks(0xFFFFFF00u);
        TEts2Cdi fresh(nullptr, "RT", true);
        EXPECT_TRUE(fresh.Form()->Visible());
        EXPECT_EQ(fresh.Form()->Caption, "Ets2 - CDI");
        // Run time is the elapsed seconds minus one: at 0 ms it is -1, at 1000 ms it is 0, and at
        // 3500 ms it is 2, even though the counter has wrapped to 3244 by then.
        EXPECT_EQ(fresh.GetRunTime(), -1);
        ticks.Advance(1000);
        EXPECT_EQ(fresh.GetRunTime(), 0);
        ticks.Advance(2500);  // across the wrap of the counter
        EXPECT_EQ(fresh.GetRunTime(), 2);
        // UpdateAnzeige copies the run time, the module name and the client window in decimal into
        // the panels.
        fresh.Form()->UpdateAnzeige();
        EXPECT_EQ(fresh.Form()->PanelRuntime, "2");
        EXPECT_EQ(fresh.Form()->PanelModul, "RT");
        EXPECT_EQ(fresh.Form()->PanelClient, std::to_string(fresh.GethWndClient()));
    }
}

TEST(ClientSlots, AFreshClientHasEverySlotEmpty) {
    TEts2Cdi_Extended1 c(nullptr, "SLOTS", false);
    // The 25 slots of the client and the extended client's own, in their order.
    const bool filled[] = {
        bool(c.OnLog),          bool(c.OnAskAlive),        bool(c.OnAck),          bool(c.OnFind),
        bool(c.OnStop),         bool(c.OnDeviceId1201),    bool(c.OnCreateDevice), bool(c.OnDeviceId1101),
        bool(c.OnDoDownload2),  bool(c.OnLinkGroup1300),   bool(c.OnLinkGroup1301), bool(c.OnEditDevice),
        bool(c.OnEditObject),   bool(c.OnImportDevice),    bool(c.OnExportDevice), bool(c.OnCopyDevice),
        bool(c.OnCheckDevice),  bool(c.OnCheckTableSizes), bool(c.OnDoUnload),     bool(c.OnDoReset),
        bool(c.OnShowDeviceInfo), bool(c.OnShowDeviceMemory), bool(c.OnSwitchLED), bool(c.OnReserved),
        bool(c.OnDoPrint),      bool(c.OnDoReconstruct),
    };
    // The extended client has 26 slots in all, since OnDoReconstruct comes on top of the plain
    // client's 25.
    ASSERT_EQ(std::size(filled), 26u);
    for (std::size_t i = 0; i < std::size(filled); ++i)
        EXPECT_FALSE(filled[i]) << "slot " << i;
    // The plain client has the same 25, also empty.
    TEts2Cdi plain(nullptr, "PLAIN", false);
    const bool plainFilled[] = {
        bool(plain.OnLog),         bool(plain.OnAskAlive),       bool(plain.OnAck),           bool(plain.OnFind),
        bool(plain.OnStop),        bool(plain.OnDeviceId1201),   bool(plain.OnCreateDevice),  bool(plain.OnDeviceId1101),
        bool(plain.OnDoDownload2), bool(plain.OnLinkGroup1300),  bool(plain.OnLinkGroup1301), bool(plain.OnEditDevice),
        bool(plain.OnEditObject),  bool(plain.OnImportDevice),   bool(plain.OnExportDevice),  bool(plain.OnCopyDevice),
        bool(plain.OnCheckDevice), bool(plain.OnCheckTableSizes), bool(plain.OnDoUnload),     bool(plain.OnDoReset),
        bool(plain.OnShowDeviceInfo), bool(plain.OnShowDeviceMemory), bool(plain.OnSwitchLED), bool(plain.OnReserved),
        bool(plain.OnDoPrint),
    };
    for (std::size_t i = 0; i < std::size(plainFilled); ++i)
        EXPECT_FALSE(plainFilled[i]) << "slot " << i;
    // Only the extended client's form points back at it through extended; the plain client's form
    // holds nullptr.
    EXPECT_EQ(plain.Form()->extended, nullptr);
    EXPECT_EQ(c.Form()->extended, &c);
    EXPECT_TRUE(c.Betriebsbereit());
}

} // namespace
} // namespace esmundtest
