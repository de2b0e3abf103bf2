// The request frame: acknowledgement and reply waits, their boxes and time-outs, stray and late
// answers, requests from another thread.
#include <atomic>
#include <functional>
#include <stdexcept>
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
    // The late reply comes before the next request's acknowledgement; the tool's own reply only once
    // the client has taken that acknowledgement.
    std::atomic<int> acks{0};
    client->OnLog = [&](bool&, int&, int, const std::string& line) {
        if (line.find("rxWM_USER_SV_ACK") != std::string::npos)
            ++acks;
    };
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Right, ReplyMode::Never});
    std::atomic<bool> lateKept{true};
    PumpedThread own([&] {
        EXPECT_TRUE(Eventually([&] { return acks.load() >= 1 && client->GotSvAck() == 0; }));
        lateKept = client->GotSvCopyData() != 0 || client->CdsRx() != nullptr;
        tool.SendCopyData(FKT_EibStartComm, Le16(1));
    });
    EXPECT_EQ(client->EibStartComm(), 1);
    own.join();
    EXPECT_FALSE(lateKept.load());
    const auto blocks = tool.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(boxes.calls.empty());
}

// Acknowledgements and replies that arrive between two requests do not answer the next one.
TEST_F(ClientTest, StrayAnswersBetweenRequestsAreClearedBeforeTheNextSend) {
    EXPECT_EQ(tool.SendAck(FKT_EibSetAddress), 1);        // would be a wrong acknowledgement
    EXPECT_EQ(tool.SendCopyData(FKT_EibStartComm, Le16(0)), 1);  // would be taken for the reply
    tool.FailTimes(FKT_EibStartComm, 1, 7);
    // The tool answers once the request has been sent: by then the strays are gone.
    tool.HoldAnswers(true);
    std::atomic<bool> cleared{false};
    PumpedThread look([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        cleared = client->GotSvAck() == 0 && client->GotSvCopyData() == 0 && client->CdsRx() == nullptr;
        tool.HoldAnswers(false);
    });
    EXPECT_EQ(client->EibStartComm(), 7);
    look.join();
    EXPECT_TRUE(cleared.load());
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
    std::atomic<int> acks{0};
    client->OnLog = [&](bool&, int&, int, const std::string& line) {
        if (line.find("rxWM_USER_SV_ACK") != std::string::npos)
            ++acks;
    };
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    PumpedThread late([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 2; }));
        platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(),
                               FKT_EibSetAddress);
        // The right one is posted once the late one has been handled, so the wait looks at its
        // word in between.
        EXPECT_TRUE(Eventually([&] { return acks.load() >= 1; }));
        platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(),
                               FKT_EibStartComm);
        tool.SendCopyData(FKT_EibStartComm, Le16(0));
    });
    EXPECT_EQ(client->EibStartComm(), 0);
    late.join();
    EXPECT_EQ(boxes.calls.size(), 1u);  // only the first request's time-out
}

// The codes of the requests that ended, answered or given up, are remembered: a late or repeated
// acknowledgement or reply of any of them is dropped while another code is awaited.
TEST_F(ClientTest, AnswersOfEndedRequestsAreDroppedWhileAnotherCodeIsAwaited) {
    {
        platform::ManualTickSource ticks(0);
        // Two give up before their acknowledgement, one before its reply.
        tool.ScriptFor(FKT_EibSetAddress, Script{AckMode::Never, ReplyMode::Never});
        EXPECT_EQ(client->EibSetAddress(1, 0x1105), -100);
        tool.ScriptFor(esmund::FKT_EibResetEibBcu, Script{AckMode::Never, ReplyMode::Never});
        EXPECT_EQ(client->EibResetEibBcu(0x1105), -100);
        tool.ScriptFor(esmund::FKT_EibGetRomMask, Script{AckMode::Right, ReplyMode::Never});
        std::uint16_t mask = 0;
        EXPECT_EQ(client->EibGetRomMask(&mask), -100);
    }
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(client->EibStartComm(), 0);  // answered
    // While the client waits for the acknowledgement and then the reply of 5202, the tool
    // repeats or delivers late what the requests before had or should have had.
    std::atomic<int> acks{0};
    client->OnLog = [&](bool&, int&, int, const std::string& line) {
        if (line.find("rxWM_USER_SV_ACK") != std::string::npos)
            ++acks;
    };
    // The tool acknowledges only after the stale acknowledgements have been handled, and the reply
    // comes from here after the stale replies.
    tool.ScriptFor(FKT_EibStopComm, Script{AckMode::Right, ReplyMode::Never});
    tool.HoldAnswers(true);
    std::atomic<bool> staleSent{false}, acksDropped{false}, repliesDropped{false};
    PumpedThread stale([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 5; }));
        tool.SendAck(FKT_EibSetAddress);  // handled when the send returns
        tool.SendAck(esmund::FKT_EibResetEibBcu);
        acksDropped = client->GotSvAck() == 0;
        tool.HoldAnswers(false);
        // The two above and the tool's own, which the wait has taken.
        EXPECT_TRUE(Eventually([&] { return acks.load() >= 3 && client->GotSvAck() == 0; }));
        for (std::uint16_t code : {FKT_EibSetAddress, esmund::FKT_EibResetEibBcu, esmund::FKT_EibGetRomMask,
                                   FKT_EibStartComm})
            tool.SendCopyData(code, Le16(0));
        repliesDropped = client->GotSvCopyData() == 0;
        tool.SendCopyData(FKT_EibStopComm, Le16(3));
        staleSent = true;
    });
    EXPECT_EQ(client->EibStopComm(), 3);
    EXPECT_TRUE(PumpUntil([&] { return staleSent.load(); }));
    stale.join();
    EXPECT_TRUE(acksDropped.load());
    EXPECT_TRUE(repliesDropped.load());
    EXPECT_EQ(boxes.calls.size(), 2u);
    // An acknowledgement or reply of a code that no request had is still a wrong one.
    Script s{AckMode::Right, ReplyMode::WrongCode};
    s.otherCode = esmund::FKT_EibWriteMem;
    tool.ScriptFor(FKT_EibStopComm, s);
    EXPECT_EQ(client->EibStopComm(), -100);
    s.ack = AckMode::WrongCode;
    tool.ScriptFor(FKT_EibStopComm, s);
    EXPECT_EQ(client->EibStopComm(), -100);
    EXPECT_EQ(boxes.calls.size(), 3u);
}

// A handler of the window thread deletes the client while a request of that thread waits (for
// its acknowledgement, for its reply, or for its turn behind a worker's request): the request
// ends with its failure value, shows nothing, and nothing of the client is used after it went.
TEST_F(ClientTest, DeletingTheClientFromAHandlerDuringAWaitEndsTheWait) {
    enum class Stage { Ack, Reply, Turn, Property, Meter };
    for (Stage stage : {Stage::Ack, Stage::Reply, Stage::Turn, Stage::Property, Stage::Meter}) {
        SCOPED_TRACE(static_cast<int>(stage));
        if (!client) {
            client = std::make_unique<TEts2Cdi_Extended1>(nullptr, "ABC", false);
            ASSERT_EQ(tool.Discover("ABC"), client->GethWndClient());
        }
        tool.ClearRecords();
        boxes.calls.clear();
        const HWND own = client->GethWndClient();
        int stops = 0;
        client->OnStop = [&](bool&, int&, int) {
            ++stops;
            client.reset();
        };
        std::atomic<int> workerResult{12345};
        if (stage == Stage::Turn) {
            // A command's request is under way and never acknowledged; the window thread's
            // request waits for its turn.
            tool.ScriptFor(FKT_EibStopComm, Script{AckMode::Never, ReplyMode::Never});
            TEts2Cdi* c = client.get();
            client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) {
                workerResult = c->EibStopComm();
            };
            tool.SendCommand(1701, Bytes(6, 0));
            ASSERT_TRUE(PumpUntil([&] { return tool.BlockCount() >= 1; }));
        } else {
            const std::uint16_t code = stage == Stage::Property ? esmund::FKT_EibReadEibProperty
                                     : stage == Stage::Meter    ? esmund::FKT_CoMeterSetText2
                                                                : FKT_EibStartComm;
            tool.ScriptFor(code, Script{stage == Stage::Reply ? AckMode::Right : AckMode::Never, ReplyMode::Never});
        }
        const std::size_t before = tool.BlockCount();
        std::atomic<int> acked{0};
        client->OnAck = [&](bool&, int&, int) { ++acked; };
        TEts2Cdi* waiting = client.get();
        PumpedThread stop([&] {
            // The request waits: for its turn, for its reply (acknowledged, and the acknowledgement
            // taken), or for its acknowledgement (sent).
            EXPECT_TRUE(Eventually([&] {
                if (stage == Stage::Turn)
                    return waiting->RequestsWaitingForTurn() == 1;
                if (stage == Stage::Reply)
                    return acked.load() >= 1 && waiting->GotSvAck() == 0;
                return tool.BlockCount() >= before + 1;
            }));
            tool.SendStop();
        });
        Bytes buf(4, 0);
        if (stage == Stage::Property)
            EXPECT_EQ(client->EibReadEibProperty(buf.data(), 0, 1, 0, 2, 2), -100);
        else if (stage == Stage::Meter)
            client->CoMeterSetText2(nullptr, "x");
        else
            EXPECT_EQ(client->EibStartComm(), -100);
        stop.join();
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(client);
        EXPECT_FALSE(platform::IsWindow(own));
        EXPECT_TRUE(boxes.calls.empty());
        if (stage == Stage::Turn) {
            EXPECT_EQ(workerResult.load(), -100);
            EXPECT_EQ(tool.BlockCount(), 1u);  // the window thread's request was never sent
        }
        int clStops = 0;
        for (const auto& n : tool.SettledNotes())
            clStops += n.msg == TEts2CdiWmUser::WM_USER_CL_STOP;
        EXPECT_EQ(clStops, 1);
    }
}

// A box whose own message loop lets a handler delete the client while it is open.
class DeletingBox : public platform::IMessageBox {
public:
    explicit DeletingBox(std::function<void()> whileOpen)
        : whileOpen_(std::move(whileOpen)), previous_(&platform::MessageBoxService()) {
        platform::SetMessageBoxService(this);
    }
    ~DeletingBox() override { platform::SetMessageBoxService(previous_); }
    int Show(const std::string&, const std::string&, unsigned) override {
        ++shown;
        whileOpen_();
        return 1;
    }
    int shown = 0;

private:
    std::function<void()> whileOpen_;
    platform::IMessageBox* previous_;
};

// The window thread serves a worker's log line or box, and a handler called meanwhile deletes
// the client: the deletion waits for the worker, which gives up waiting for its item, so the
// deletion ends and the command's end still reaches the tool.
TEST_F(ClientTest, DeletingTheClientWhileTheWindowThreadServesAWorkersItemEnds) {
    for (bool box : {false, true}) {
        SCOPED_TRACE(box);
        if (!client) {
            client = std::make_unique<TEts2Cdi_Extended1>(nullptr, "ABC", false);
            ASSERT_EQ(tool.Discover("ABC"), client->GethWndClient());
        }
        tool.ClearRecords();
        const HWND own = client->GethWndClient();
        TEts2Cdi* c = client.get();
        DeletingBox deleting([&] { client.reset(); });
        int deleted = 0;
        if (box) {
            // The worker's request gets the acknowledgement of another code: its error box.
            Script s{AckMode::WrongCode, ReplyMode::Never};
            s.otherCode = FKT_EibStopComm;
            tool.ScriptFor(FKT_EibStartComm, s);
            client->OnDoPrint = [c](bool&, int&, int, std::uint32_t, std::int32_t) { c->EibStartComm(); };
        } else {
            client->OnDoPrint = [](bool&, int&, int, std::uint32_t, std::int32_t) {
                throw std::runtime_error("broken");
            };
            client->OnLog = [&](bool&, int&, int, const std::string& line) {
                if (line.find("::Execute(): broken") != std::string::npos) {
                    ++deleted;
                    client.reset();
                }
            };
        }
        tool.SendCommand(1701, Bytes(6, 0));
        EXPECT_TRUE(PumpUntil([&] { return !client; }));
        EXPECT_EQ(box ? deleting.shown : deleted, 1);
        EXPECT_FALSE(platform::IsWindow(own));
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto& n : tool.Notes())
                if (n.msg == TEts2CdiWmUser::WM_USER_CL_RETURN)
                    return true;
            return false;
        }));
    }
}

TEST_F(ClientTest, ARequestFromAWorkerThreadIsServedByTheWindowThread) {
    std::atomic<bool> done{false};
    std::atomic<int> result{12345};
    PumpedThread worker([&] {
        result = client->EibStartComm();
        done = true;
    });
    // The window thread keeps its messages moving while the command runs.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result.load(), 0);
}

// A request made while another is under way waits its turn and then gets its own answer; the
// tool sees the blocks one after the other.
TEST_F(ClientTest, OverlappingRequestsWaitTheirTurnAndKeepTheirAnswers) {
    // The tool answers the first request only after the second has been started; its time
    // stands still meanwhile, so neither request's time runs out however long that takes.
    platform::ManualTickSource ticks(0);
    tool.FailTimes(FKT_EibStartComm, 1, 5);
    tool.FailTimes(FKT_EibStopComm, 1, 6);
    tool.HoldAnswers(true);
    std::atomic<int> second{12345};
    PumpedThread worker([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        second = client->EibStopComm();  // while the first still waits
    });
    PumpedThread release([&] {
        EXPECT_TRUE(Eventually([&] { return client->RequestsWaitingForTurn() == 1; }));
        EXPECT_EQ(tool.BlockCount(), 1u);  // the second waits for its turn and has not been sent
        tool.HoldAnswers(false);
    });
    EXPECT_EQ(client->EibStartComm(), 5);
    // The window thread keeps its messages moving while the second runs.
    EXPECT_TRUE(PumpUntil([&] { return second.load() != 12345; }));
    release.join();
    worker.join();
    EXPECT_EQ(second.load(), 6);
    const auto blocks = tool.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].code, FKT_EibStartComm);
    EXPECT_EQ(blocks[1].code, FKT_EibStopComm);
    EXPECT_TRUE(boxes.calls.empty());
}

// The window thread waits for its turn behind a worker's request, another thread's request
// queues behind it, and a handler of the window thread makes a request meanwhile. The window
// thread's older request cannot go on before the handler's has ended, so the handler's goes
// first once the worker's has ended, then the window thread's, then the other thread's: none
// waits out its time for another that cannot move.
TEST_F(ClientTest, AHandlersRequestDoesNotWaitBehindOneQueuedAfterItsOwnThread) {
    platform::ManualTickSource ticks(0);
    tool.FailTimes(FKT_EibStopComm, 1, 6);
    tool.FailTimes(esmund::FKT_EibGetRomMask, 1, 7);
    tool.FailTimes(FKT_EibStartComm, 1, 5);
    tool.FailTimes(esmund::FKT_EibResetEibBcu, 1, 8);
    tool.HoldAnswers(true);  // the worker's request is under way until the handler lets it go
    TEts2Cdi* c = client.get();
    std::atomic<int> worker{12345}, other{12345}, nested{12345};
    client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { worker = c->EibStopComm(); };
    tool.SendCommand(1701, Bytes(6, 0));
    ASSERT_TRUE(PumpUntil([&] { return tool.BlockCount() >= 1; }));
    std::thread otherThread;
    client->OnAskAlive = [&](bool&, int&, int) {
        // The window thread's request waits for its turn; the other thread's queues behind it.
        otherThread = std::thread([&, c] { other = c->EibResetEibBcu(0x1105); });
        EXPECT_TRUE(Eventually([&] { return c->RequestsWaitingForTurn() == 2; }));
        tool.HoldAnswers(false);
        std::uint16_t mask = 0;
        nested = c->EibGetRomMask(&mask);
    };
    PumpedThread alive([&] { tool.SendAlive(1); });
    EXPECT_EQ(client->EibStartComm(), 5);
    alive.join();
    EXPECT_TRUE(PumpUntil([&] { return other.load() != 12345 && worker.load() != 12345; }));
    otherThread.join();
    EXPECT_EQ(worker.load(), 6);
    EXPECT_EQ(nested.load(), 7);
    EXPECT_EQ(other.load(), 8);
    EXPECT_TRUE(boxes.calls.empty());
    std::vector<std::uint16_t> codes;
    for (const auto& b : tool.Blocks())
        codes.push_back(b.code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{FKT_EibStopComm, esmund::FKT_EibGetRomMask, FKT_EibStartComm,
                                                 esmund::FKT_EibResetEibBcu}));
}

// A request waits for its turn until the one under way has ended, here by its acknowledgement
// time-out, and is then served; a handler called from a request's own wait on the same thread
// cannot wait for it: its request fails at once, is not sent, and says why in one box.
TEST_F(ClientTest, ARequestWaitsForItsTurnUntilTheOneAheadHasEnded) {
    platform::ManualTickSource ticks(0);
    // The first request is never acknowledged; the tool is silent, so time moves.
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    std::atomic<int> second{12345};
    PumpedThread worker([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        second = client->EibStopComm();
    });
    EXPECT_EQ(client->EibStartComm(), -100);
    EXPECT_TRUE(PumpUntil([&] { return second.load() != 12345; }));
    worker.join();
    EXPECT_EQ(second.load(), 0);
    const auto blocks = tool.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].code, FKT_EibStopComm);
    ASSERT_EQ(boxes.calls.size(), 1u);  // the first request's time-out, nothing of the second
    ExpectBox(boxes.calls[0], "TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut");

    // The window thread's own request is under way when the alive handler asks for another.
    tool.ClearRecords();
    boxes.calls.clear();
    std::atomic<int> nested{12345};
    client->OnAskAlive = [&](bool&, int&, int) { nested = client->EibStopComm(); };
    PumpedThread alive([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        tool.SendAlive(1);
    });
    tool.HoldAnswers(true);
    PumpedThread let([&] {
        EXPECT_TRUE(Eventually([&] { return nested.load() != 12345; }));
        tool.HoldAnswers(false);
    });
    EXPECT_EQ(client->EibStartComm(), 0);
    alive.join();
    let.join();
    EXPECT_EQ(nested.load(), -100);
    EXPECT_EQ(tool.BlockCount(), 1u);
    ASSERT_EQ(boxes.calls.size(), 1u);
    ExpectBox(boxes.calls[0],
              "TEts2Cdi::TakeTurn: FKT_EibStopComm not sent, FKT_EibStartComm under way waits for its thread");
}

TEST_F(ClientTest, FailNTimesThenSucceed) {
    tool.FailTimes(FKT_EibStartComm, 2, 3);
    EXPECT_EQ(client->EibStartComm(), 3);
    EXPECT_EQ(client->EibStartComm(), 3);
    EXPECT_EQ(client->EibStartComm(), 0);
}

} // namespace
} // namespace esmundtest
