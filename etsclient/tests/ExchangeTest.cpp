// The request frame: acknowledgement and reply waits, their boxes and time-outs, stray and late
// answers, requests from another thread.
#include <atomic>
#include <thread>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using esmund::FKT_EibSetAddress;
using esmund::FKT_EibStartComm;
using esmund::FKT_EibStopComm;

void ExpectBox(const platform::RecordingMessageBox::Call& call, const std::string& condition) {
    EXPECT_EQ(call.caption, "Esmund-Error");
    EXPECT_EQ(call.style, platform::MB_ICONHAND | platform::MB_OK);
    const std::string head = "Error: " + condition + "\nFile: Ets2CdiProg\nLine: ";
    ASSERT_EQ(call.text.substr(0, head.size()), head) << call.text;
    const std::string line = call.text.substr(head.size());
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_GT(std::stoi(line), 0);
}

TEST_F(ClientTest, ARequestIsSentAcknowledgedAndAnswered) {
    EXPECT_EQ(client->EibStartComm(), 0);
    auto last = Last();
    EXPECT_EQ(last.code, FKT_EibStartComm);
    EXPECT_TRUE(last.bytes.empty());
    EXPECT_EQ(last.wParam, client->GethWndClient() & 0xFFFFu);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(client->GotSvAck(), 0);
    EXPECT_EQ(client->GotSvCopyData(), 0);
    ASSERT_TRUE(client->CdsTx());
    EXPECT_EQ(client->CdsTx()->dwData(), FKT_EibStartComm);
    // The reply is logged with its code and length.
    bool logged = false;
    for (const auto& l : log)
        logged |= l.find(": rxWM_COPYDATA(dwData=5201 cbData=2 lpData=") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ClientTest, NoAcknowledgementShowsTheTimeOutBoxAfterTenSeconds) {
    platform::ManualTickSource ticks(0);
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    EXPECT_EQ(client->EibStartComm(), -100);
    EXPECT_GE(platform::GetTickCount(), 10000u);
    EXPECT_LT(platform::GetTickCount(), 10100u);
    ASSERT_EQ(boxes.calls.size(), 1u);
    ExpectBox(boxes.calls[0], "TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut");
    EXPECT_EQ(client->GotSvAck(), 0);
}

// A tick count that wraps during the wait neither ends it at once nor makes it endless.
TEST_F(ClientTest, TheWaitRunsItsFullTimeAcrossTheWrapOfTheTicks) {
    for (std::uint32_t start : {0xFFFFFF00u, 0xFFFFD8F0u /* 10000 before the wrap */}) {
        platform::ManualTickSource ticks(start);
        tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
        EXPECT_EQ(client->EibStartComm(), -100);
        const std::uint32_t waited = platform::TicksSince(start, platform::GetTickCount());
        EXPECT_GE(waited, 10000u) << std::hex << start;
        EXPECT_LT(waited, 10100u) << std::hex << start;
    }
}

TEST_F(ClientTest, AnAcknowledgementOfAnotherCodeFailsAtOnceWithItsBox) {
    Script s{AckMode::WrongCode, ReplyMode::Never};
    s.otherCode = FKT_EibStartComm;
    tool.ScriptFor(FKT_EibSetAddress, s);
    platform::ManualTickSource ticks(0);  // moves only while the client waits with nothing to do
    EXPECT_EQ(client->EibSetAddress(1, 0x1105), -100);
    EXPECT_LT(platform::GetTickCount(), 5000u);
    ASSERT_EQ(boxes.calls.size(), 1u);
    ExpectBox(boxes.calls[0], "TEts2Cdi::WaitSvAck: wFktAck != wFKT");
}

TEST_F(ClientTest, NoReplyEndsAfterItsTimeOutWithoutABox) {
    struct Case { std::uint16_t code; std::uint32_t timeout; };
    for (Case c : {Case{FKT_EibStartComm, 10000}, Case{esmund::FKT_EibReadMemBlock, 20000},
                   Case{esmund::FKT_EibReadUserMemBlock, 30000}}) {
        platform::ManualTickSource ticks(0);
        tool.ScriptFor(c.code, Script{AckMode::Right, ReplyMode::Never});
        Bytes buf(16);
        int r = c.code == FKT_EibStartComm ? client->EibStartComm()
              : c.code == esmund::FKT_EibReadMemBlock ? client->EibReadMemBlock(buf.data(), 0, 0, 15)
                                                      : client->EibReadUserMemBlock(buf.data(), 0, 0, 15);
        EXPECT_EQ(r, -100);
        EXPECT_GE(platform::GetTickCount(), c.timeout) << c.code;
        EXPECT_LT(platform::GetTickCount(), c.timeout + 100) << c.code;
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_EQ(client->GotSvCopyData(), 0);
    }
}

TEST_F(ClientTest, AReplyOneByteShortOrLongFailsAnExactRule) {
    for (ReplyMode m : {ReplyMode::OneShort, ReplyMode::OneLong}) {
        tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Right, m});
        EXPECT_EQ(client->EibStartComm(), -100);
    }
    EXPECT_EQ(client->EibStartComm(), 0);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(ClientTest, AReplyWithAnotherCodeFails) {
    Script s{AckMode::Right, ReplyMode::WrongCode};
    s.otherCode = FKT_EibStopComm;
    tool.ScriptFor(FKT_EibStartComm, s);
    EXPECT_EQ(client->EibStartComm(), -100);
}

// A reply that comes after its request gave up arrives during the next request: it is not taken
// for that request's reply, which still gets its own.
TEST_F(ClientTest, ALateReplyIsNotTakenForTheNextRequest) {
    {
        platform::ManualTickSource ticks(0);
        tool.ScriptFor(FKT_EibSetAddress, Script{AckMode::Right, ReplyMode::Late});
        EXPECT_EQ(client->EibSetAddress(1, 0x1105), -100);
    }
    tool.FailTimes(FKT_EibStartComm, 1, 1);
    Script own;
    own.replyDelayMs = 30;  // the late reply is what the reply wait would find first
    tool.ScriptFor(FKT_EibStartComm, own);
    EXPECT_EQ(client->EibStartComm(), 1);
    const auto blocks = tool.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Acknowledgements and replies that arrive between two requests do not answer the next one.
TEST_F(ClientTest, StrayAnswersBetweenRequestsAreClearedBeforeTheNextSend) {
    EXPECT_EQ(tool.SendAck(FKT_EibSetAddress), 1);        // would be a wrong acknowledgement
    EXPECT_EQ(tool.SendCopyData(FKT_EibStartComm, Le16(0)), 1);  // would be taken for the reply
    tool.FailTimes(FKT_EibStartComm, 1, 7);
    tool.SetAnswerDelay(30);  // the strays are what the waits find first
    EXPECT_EQ(client->EibStartComm(), 7);
    EXPECT_TRUE(boxes.calls.empty());
    // A duplicate reply that comes after its request is done does not answer the next one.
    tool.ScriptFor(FKT_EibStopComm, Script{AckMode::Right, ReplyMode::Duplicate});
    // The first reply has reached the client, but the tool may not have counted it as done yet.
    const unsigned before = tool.RepliesBegun();
    EXPECT_EQ(client->EibStopComm(), 0);
    // The duplicate reaches the client between the two requests (one that came during the next
    // request could not be told from that request's own reply).
    const platform::Deadline both(30000);
    while (tool.RepliesSent() < before + 2 && !both.Expired()) {
        platform::WaitBusMessage(5);
        platform::ProcessPendingMessages();
    }
    ASSERT_EQ(tool.RepliesSent(), before + 2);
    tool.FailTimes(FKT_EibStopComm, 1, 3);
    EXPECT_EQ(client->EibStopComm(), 3);
}

// A late acknowledgement of a request that gave up is passed over by the next request.
TEST_F(ClientTest, ALateAcknowledgementIsNotTakenForTheNextRequest) {
    {
        platform::ManualTickSource ticks(0);
        tool.ScriptFor(FKT_EibSetAddress, Script{AckMode::Never, ReplyMode::Never});
        EXPECT_EQ(client->EibSetAddress(1, 0x1105), -100);
        ASSERT_EQ(boxes.calls.size(), 1u);
    }
    // The tool acknowledges 5200 late, while the client is already waiting for 5201.
    client->OnLog = [&](bool&, int&, int, const std::string&) {};
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    std::thread late([&] {
        while (tool.BlockCount() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(),
                               FKT_EibSetAddress);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(),
                               FKT_EibStartComm);
        tool.SendCopyData(FKT_EibStartComm, Le16(0));
    });
    EXPECT_EQ(client->EibStartComm(), 0);
    late.join();
    EXPECT_EQ(boxes.calls.size(), 1u);  // only the first request's time-out
}

TEST_F(ClientTest, ARequestFromAWorkerThreadIsServedByTheWindowThread) {
    std::atomic<bool> done{false};
    std::atomic<int> result{12345};
    std::thread worker([&] {
        result = client->EibStartComm();
        done = true;
    });
    // The window thread keeps its messages moving while the command runs.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(ClientTest, OverlappingRequestsDoNotMixTheirAnswers) {
    // The tool answers the first request only after the second has been tried; its time stands
    // still meanwhile, so the first request waits however long that takes.
    platform::ManualTickSource ticks(0);
    tool.HoldAnswers(true);
    std::atomic<int> second{12345};
    std::thread worker([&] {
        while (tool.BlockCount() < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        second = client->EibStopComm();  // while the first still waits
        tool.HoldAnswers(false);
    });
    EXPECT_EQ(client->EibStartComm(), 0);
    worker.join();
    EXPECT_EQ(second.load(), -100);
    EXPECT_EQ(tool.BlockCount(), 1u);
}

TEST_F(ClientTest, FailNTimesThenSucceed) {
    tool.FailTimes(FKT_EibStartComm, 2, 3);
    EXPECT_EQ(client->EibStartComm(), 3);
    EXPECT_EQ(client->EibStartComm(), 3);
    EXPECT_EQ(client->EibStartComm(), 0);
}

} // namespace
} // namespace esmundtest
