// Requests that wait for their turn behind the one under way: they wait as long as that one may
// legitimately run (and while a box that the user reads holds it), in the order they came, and are
// served once it has ended; the one request that can never have its turn gives up at once and says
// why, once.
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ClientTestSupport.h"

namespace esmundtest {
namespace {

using esmund::FKT_CoMeterSetText2;
using esmund::FKT_EibGetRomMask;
using esmund::FKT_EibReadEibProperty;
using esmund::FKT_EibReadUserMemBlock;
using esmund::FKT_EibSetAddress;
using esmund::FKT_EibStartComm;
using esmund::FKT_EibStopComm;

constexpr int kUnset = 12345;
// An acknowledgement of no request, which the tests post to move a step on.
constexpr std::uint16_t kStepAck = 0x7EEE;

// Holds the manual time still: it moves only when the test moves it, until let go.
class TimeHold {
public:
    TimeHold() { platform::HoldManualTime(); }
    ~TimeHold() { Release(); }
    TimeHold(const TimeHold&) = delete;
    TimeHold& operator=(const TimeHold&) = delete;
    void Release() {
        if (held_.exchange(false))
            platform::ReleaseManualTime();
    }

private:
    std::atomic<bool> held_{true};
};

// A box that stays open (its own loop running) until whileOpen returns.
class OpenBox : public platform::IMessageBox {
public:
    explicit OpenBox(std::function<void()> whileOpen)
        : whileOpen_(std::move(whileOpen)), previous_(&platform::MessageBoxService()) {
        platform::SetMessageBoxService(this);
    }
    ~OpenBox() override { platform::SetMessageBoxService(previous_); }
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        calls.push_back({text, caption, style});
        whileOpen_();
        return platform::IDOK;
    }
    std::vector<platform::RecordingMessageBox::Call> calls;

private:
    std::function<void()> whileOpen_;
    platform::IMessageBox* previous_;
};

// Should the client's time stand still while a request waits for its acknowledgement, this ends the
// wait once result has not changed for 20 s, so the test fails instead of hanging; Stood() joins
// and tells whether it had to.
class StillTimeWatch {
public:
    StillTimeWatch(platform::ManualTickSource& ticks, const std::atomic<int>& result)
        : thread_([this, &ticks, &result] {
              if (!Eventually([&] { return result.load() != kUnset; }, 20000)) {
                  stood_ = true;
                  EXPECT_TRUE(ticks.AwaitDeadlines(10000));
                  ticks.Advance(10001);
              }
          }) {}
    bool Stood() {
        thread_.join();
        return stood_.load();
    }

private:
    std::atomic<bool> stood_{false};
    PumpedThread thread_;
};

// Manual time that counts the clock reads of one thread: once that thread has read the clock
// after the time moved, it has looked at the moved time.
class WatchedTicks : public platform::ManualTickSource {
public:
    WatchedTicks() : ManualTickSource(0) {}
    std::uint32_t Ticks() override {
        if (watched_.load() == platform::GetCurrentThreadId())
            ++reads_;  // before the read: a read counted after a move sees the moved time
        return ManualTickSource::Ticks();
    }
    void Watch(platform::DWORD thread) { watched_ = thread; }
    unsigned Reads() const { return reads_.load(); }

private:
    std::atomic<platform::DWORD> watched_{0};
    std::atomic<unsigned> reads_{0};
};

bool IsBox(const platform::RecordingMessageBox::Call& call, const std::string& condition) {
    return call.caption == "Esmund-Error" && call.style == (platform::MB_ICONHAND | platform::MB_OK) &&
           call.text.rfind("Error: " + condition + "\nFile: Ets2CdiProg\nLine: ", 0) == 0;
}

const std::string kAckTimedOut = "TEts2Cdi::WaitSvAck: GetTickCount() > dwTimeOut";

class TurnTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        client->OnLog = [this](bool&, int&, int, const std::string& line) {
            if (line.find("rxWM_USER_SV_ACK") != std::string::npos)
                ++acks;
            if (line.find("rxWM_COPYDATA(dwData=1401 ") != std::string::npos)
                ++checkCommands;
            if (line.find("rxWM_COPYDATA(dwData=1701 ") != std::string::npos)
                ++printCommands;
        };
    }

    std::vector<std::uint16_t> Codes() const {
        std::vector<std::uint16_t> codes;
        for (const auto& b : tool.Blocks())
            codes.push_back(b.code);
        return codes;
    }

    // A command's worker reads 16 bytes of user memory (5305); the tool has acknowledged the read
    // and the worker waits for its reply, which the tool does not give.
    void StartAheadRead(const platform::ManualTickSource& ticks) {
        ahead = kUnset;
        readBuf.assign(16, 0);
        tool.ScriptFor(FKT_EibReadUserMemBlock, Script{AckMode::Right, ReplyMode::Never});
        TEts2Cdi_Extended1* c = client.get();
        client->OnDoPrint = [this, c](bool&, int&, int, std::uint32_t, std::int32_t) {
            ahead = c->EibReadUserMemBlock(readBuf.data(), 0x1000, 0x1000, 0x100F);
        };
        const int before = acks;
        tool.SendCommand(1701, Bytes(6, 0));
        // The acknowledgement is in, and the worker has taken it: it waits for the reply now, from
        // the time at which the read was sent.
        ASSERT_TRUE(PumpUntil([&] { return acks > before && client->GotSvAck() == 0; }));
        ASSERT_TRUE(PumpUntil([&] { return ticks.PendingDeadlines(30000) == 1; }));
    }
    static Bytes ReadReply(std::int16_t result) {
        Pack p(14 + 16);
        p.U16(12, static_cast<std::uint16_t>(result));
        for (std::uint8_t i = 0; i < 16; ++i)
            p.Text(14 + i, std::string(1, static_cast<char>(0xA0 + i)));
        return p;
    }

    // The window thread's request is to wait for its turn behind the read: in that wait it handles
    // an alive message, at which time moves on by first; the wait looks at the time, and only then
    // (in a later pass, when the acknowledgement posted meanwhile comes in) does time move on by
    // then, does the read get its reply with result (when reply), and does time go again. The
    // caller posts the alive message (PostAliveForNextWait) just before that request.
    struct Steps {
        std::uint32_t first;
        std::uint32_t then;
        bool reply;
        std::int16_t result;
    };
    void StepWhileWaiting(platform::ManualTickSource& ticks, TimeHold& hold, Steps s) {
        auto stepped = std::make_shared<std::atomic<bool>>(false);
        client->OnAskAlive = [this, &ticks, s](bool&, int&, int) {
            ticks.Advance(s.first);
            platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ACK, tool.Handle(), kStepAck);
        };
        client->OnAck = [this, &ticks, &hold, s, stepped](bool&, int&, int) {
            if (client->GotSvAck() != kStepAck || stepped->exchange(true))
                return;
            ticks.Advance(s.then);
            if (s.reply)
                tool.SendCopyData(FKT_EibReadUserMemBlock, ReadReply(s.result));
            hold.Release();
        };
    }
    // The alive message, posted as from the tool: the window thread handles it in the wait of its
    // next request, which has then queued for its turn.
    void PostAliveForNextWait() {
        platform::PostMessageA(client->GethWndClient(), TEts2CdiWmUser::WM_USER_SV_ASKALIVE, tool.Handle(), 1);
    }

    std::atomic<int> acks{0}, checkCommands{0}, printCommands{0};
    std::atomic<int> ahead{kUnset};
    Bytes readBuf;
};

// The reported case and its neighbours: a worker's read (5305, reply time-out 30 s) is under way
// when the window thread asks for 5201. However long the read takes within its own time-outs,
// the window thread's request waits and is then sent and answered (or times out on its own).
TEST_F(TurnTest, ARequestWaitsAsLongAsTheOneAheadMayRunAndIsThenServed) {
    struct Case {
        const char* name;
        Steps steps;
        AckMode waiterAck;
        int aheadResult, waiterResult;
    };
    const Case cases[] = {
        {"read answered at 15 s", {15000, 0, true, 0}, AckMode::Right, 0, 0},
        {"read answered at 29 s", {15000, 14000, true, 0}, AckMode::Right, 0, 0},
        {"read aborted by the user at 20 s", {15000, 5000, true, 1}, AckMode::Right, 1, 0},
        {"read timed out at 30 s", {15000, 15001, false, 0}, AckMode::Right, -100, 0},
        {"waiter then times out on its own", {15000, 0, true, 0}, AckMode::Never, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool.ClearRecords();
        boxes.calls.clear();
        platform::ManualTickSource ticks(0);
        TimeHold hold;
        StartAheadRead(ticks);
        tool.ScriptFor(FKT_EibStartComm,
                       Script{c.waiterAck, c.waiterAck == AckMode::Never ? ReplyMode::Never : ReplyMode::Right});
        StepWhileWaiting(ticks, hold, c.steps);
        PostAliveForNextWait();
        EXPECT_EQ(client->EibStartComm(), c.waiterResult);
        const std::uint32_t end = platform::GetTickCount();
        EXPECT_TRUE(PumpUntil([&] { return ahead.load() != kUnset; }));
        EXPECT_EQ(ahead.load(), c.aheadResult);
        if (c.steps.reply) {
            const Bytes reply = ReadReply(0);
            EXPECT_EQ(readBuf, Bytes(reply.begin() + 14, reply.end()));
        }
        // The waiting request was sent only after the read had ended.
        EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStartComm}));
        if (c.waiterAck == AckMode::Never) {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_TRUE(IsBox(boxes.calls[0], kAckTimedOut)) << boxes.calls[0].text;
            EXPECT_GT(end, c.steps.first + c.steps.then + 10000);  // its own full acknowledgement time
        } else {
            EXPECT_TRUE(boxes.calls.empty());
        }
        client->OnAskAlive = nullptr;  // they hold this pass's clock
        client->OnAck = nullptr;
    }
}

// Two requests wait behind the read, a worker's first, then the window thread's: both are served,
// in the order in which they came.
TEST_F(TurnTest, TwoWaitingRequestsAreServedInTheOrderTheyCame) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    StartAheadRead(ticks);
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> worker{kUnset};
    client->OnCheckTableSizes = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { worker = c->EibStopComm(); };
    tool.SendCommand(1401, Bytes(6, 0));
    ASSERT_TRUE(PumpUntil([&] { return client->RequestsWaitingForTurn() == 1; }));
    StepWhileWaiting(ticks, hold, {15000, 0, true, 0});
    PostAliveForNextWait();
    EXPECT_EQ(client->EibStartComm(), 0);
    EXPECT_TRUE(PumpUntil([&] { return worker.load() != kUnset && ahead.load() != kUnset; }));
    EXPECT_EQ(ahead.load(), 0);
    EXPECT_EQ(worker.load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStopComm, FKT_EibStartComm}));
    EXPECT_TRUE(boxes.calls.empty());
}

// The request ahead fails and shows its error box, which the user leaves open: the request behind
// does not wait for the box. When the window thread itself waits behind a worker's failed request,
// it shows that box in its wait and then has its turn, however long the box was open.
TEST_F(TurnTest, TheErrorBoxOfTheRequestAheadDoesNotHoldTheOneBehind) {
    for (bool aheadOnWindowThread : {true, false}) {
        SCOPED_TRACE(aheadOnWindowThread ? "window thread's request ahead" : "worker's request ahead");
        tool.ClearRecords();
        platform::ManualTickSource ticks(0);
        TimeHold hold;
        TEts2Cdi_Extended1* c = client.get();
        std::atomic<int> worker{kUnset}, window{kUnset};
        const std::uint16_t aheadCode = aheadOnWindowThread ? FKT_EibSetAddress : FKT_EibStopComm;
        const std::uint16_t behindCode = aheadOnWindowThread ? FKT_EibStopComm : FKT_EibStartComm;
        tool.ScriptFor(aheadCode, Script{AckMode::Never, ReplyMode::Never});
        client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { worker = c->EibStopComm(); };
        const unsigned repliesBefore = tool.RepliesSent();
        const int acksBefore = acks;
        OpenBox box([&] {
            if (aheadOnWindowThread) {
                // The box's loop keeps the window's messages moving: the worker's request behind
                // runs while the box is open.
                EXPECT_TRUE(PumpUntil([&] { return worker.load() != kUnset; }));
            } else {
                // The window thread shows the worker's box in its own wait. Once its own request has
                // been sent, the box stays open until the tool's answers have come in.
                PumpUntil(
                    [&] { return tool.BlockCount() < 2 || (tool.RepliesSent() > repliesBefore && acks > acksBefore); });
            }
            ticks.Advance(60000);  // the user reads the box for a minute
        });
        PumpedThread expire([&] {
            // Once the request behind waits for its turn and the one ahead for its acknowledgement,
            // the one ahead runs into its time-out.
            EXPECT_TRUE(Eventually(
                [&] { return client->RequestsWaitingForTurn() == 1 && ticks.PendingDeadlines(10000) == 1; }));
            ticks.Advance(10001);
        });
        if (aheadOnWindowThread) {
            PumpedThread command([&] {
                EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
                tool.SendCommand(1701, Bytes(6, 0));  // handled in the window thread's wait
            });
            window = client->EibSetAddress(1, 0x1105);
            command.join();
        } else {
            tool.SendCommand(1701, Bytes(6, 0));
            ASSERT_TRUE(PumpUntil([&] { return tool.BlockCount() >= 1; }));
            window = client->EibStartComm();
        }
        expire.join();
        EXPECT_TRUE(PumpUntil([&] { return worker.load() != kUnset; }));
        EXPECT_EQ(aheadOnWindowThread ? window.load() : worker.load(), -100);
        EXPECT_EQ(aheadOnWindowThread ? worker.load() : window.load(), 0);
        EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{aheadCode, behindCode}));
        ASSERT_EQ(box.calls.size(), 1u);  // the time-out of the request ahead, nothing of the one behind
        EXPECT_TRUE(IsBox(box.calls[0], kAckTimedOut)) << box.calls[0].text;
    }
}

// The window thread's request is under way; the tool repeats a command in its wait, so the window
// thread waits for the command's running worker, whose request waits for the window thread's: the
// worker's requests cannot have their turn. They give up at once with their failure values, and
// the user is told once; the window thread's request then ends on its own time-out, and the
// repeated command's request is served after it.
TEST_F(TurnTest, AWorkersRequestThatTheRequestAheadWaitsForGivesUpAndSaysSoOnce) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> runs{0};
    std::array<std::atomic<int>, 3> r;
    for (auto& x : r)
        x = kUnset;
    std::atomic<bool> meterDone{false};
    client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) {
        if (runs++ == 0) {
            r[0] = c->EibStopComm();
            Bytes buf(4, 0);
            r[1] = c->EibReadEibProperty(buf.data(), 0, 1, 0, 2, 2);
            c->CoMeterSetText2(nullptr, "x");
            meterDone = true;
        } else {
            r[2] = c->EibStopComm();
        }
    };
    PumpedThread first([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        tool.SendCopyData(1701, Bytes(6, 0));
    });
    PumpedThread again([&] {
        EXPECT_TRUE(Eventually([&] { return client->RequestsWaitingForTurn() == 1; }));
        tool.SendCopyData(1701, Bytes(6, 0));  // returns once the first worker has ended
    });
    PumpedThread expire([&] {
        // The window thread's request is in its acknowledgement wait, which the repeat interrupts.
        EXPECT_TRUE(Eventually([&] { return printCommands.load() >= 2 && ticks.PendingDeadlines(10000) == 1; }));
        ticks.Advance(10001);
        hold.Release();
    });
    EXPECT_EQ(client->EibStartComm(), -100);
    EXPECT_TRUE(PumpUntil([&] { return r[2].load() != kUnset; }));
    first.join();
    again.join();
    expire.join();
    EXPECT_EQ(r[0].load(), -100);
    EXPECT_EQ(r[1].load(), -100);
    EXPECT_TRUE(meterDone.load());
    EXPECT_EQ(r[2].load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibStartComm, FKT_EibStopComm}));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_TRUE(IsBox(boxes.calls[0], "TEts2Cdi::TakeTurn: FKT_EibStopComm not sent, FKT_EibStartComm under way "
                                      "waits for its thread"))
        << boxes.calls[0].text;
    EXPECT_TRUE(IsBox(boxes.calls[1], kAckTimedOut)) << boxes.calls[1].text;
}

// The window thread's request is under way; a command's handler starts a thread of its own, whose
// request waits for its turn, and waits for that thread; the tool repeats the command, so the
// window thread waits for the worker. None of the three can go on: the helper's wait ends once the
// window thread's request has run past its acknowledgement and reply time-outs (and a second of
// grace). The helper's request gives up, unsent, with one box; the worker ends, the tool's send of
// the repeated command returns, the window thread's request times out, and the repeated command's
// request is served after it.
TEST_F(TurnTest, AThreadOfAHandlerGivesUpOnceTheRequestAheadHasRunPastItsTime) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> runs{0}, helper{kUnset}, repeated{kUnset};
    std::atomic<bool> helperEnded{false};
    std::atomic<std::uint32_t> gaveUpAt{0};
    std::thread helperThread;
    client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) {
        if (runs++ > 0) {
            repeated = c->EibStopComm();
            return;
        }
        helperThread = std::thread([&, c] {
            helper = c->EibStopComm();
            gaveUpAt = platform::GetTickCount();
        });
        // The handler waits for its thread; a wait that does not end fails the test instead.
        helperEnded = Eventually([&] { return helper.load() != kUnset; });
    };
    PumpedThread commands([&] {
        EXPECT_TRUE(Eventually([&] { return tool.BlockCount() >= 1; }));
        tool.SendCommand(1701, Bytes(6, 0));
        // The helper waits for its turn, the window thread's request for its acknowledgement.
        EXPECT_TRUE(
            Eventually([&] { return client->RequestsWaitingForTurn() == 1 && ticks.PendingDeadlines(10000) == 1; }));
        tool.SendCommand(1701, Bytes(6, 0));  // the window thread now waits for the worker
        EXPECT_TRUE(Eventually([&] { return printCommands.load() >= 2; }));
        ticks.Advance(21001);
    });
    EXPECT_EQ(client->EibStartComm(), -100);
    EXPECT_TRUE(PumpUntil([&] { return repeated.load() != kUnset && tool.CommandsSent() == 2u; }));
    commands.join();
    helperThread.join();
    EXPECT_TRUE(helperEnded.load());
    EXPECT_EQ(helper.load(), -100);
    EXPECT_EQ(gaveUpAt.load(), 21001u);
    EXPECT_EQ(repeated.load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibStartComm, FKT_EibStopComm}));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_TRUE(IsBox(boxes.calls[0], "TEts2Cdi::TakeTurn: FKT_EibStopComm not sent, FKT_EibStartComm under way "
                                      "did not end in its time"))
        << boxes.calls[0].text;
    EXPECT_TRUE(IsBox(boxes.calls[1], kAckTimedOut)) << boxes.calls[1].text;
}

// The tool repeats a command while the running worker's request waits for its acknowledgement: the
// window thread waits for that worker, and the tool, whose send of the repeated command waits for the
// window thread, answers the request only once that send has returned. The request runs into its
// time-out on the client's time, its box is shown in the window thread's wait, the worker ends, and the
// repeated command's request is served, passing over the late answers of the first.
TEST_F(TurnTest, AWorkersRequestThatTheToolCannotAnswerDuringTheRepeatedCommandRunsIntoItsTimeOut) {
    platform::ManualTickSource ticks(0);  // moves as the client's waits sleep
    tool.FailTimes(FKT_EibStartComm, 1, 7);  // the repeated command's own answer
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> runs{0}, first{kUnset}, second{kUnset};
    client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) {
        if (runs++ == 0) {
            // The repeated command has come in: the tool's thread waits in its send.
            EXPECT_TRUE(Eventually([&] { return printCommands.load() >= 2; }));
            first = c->EibStopComm();
        } else {
            second = c->EibStartComm();
        }
    };
    StillTimeWatch watch(ticks, first);
    tool.SendCommand(1701, Bytes(6, 0));
    ASSERT_TRUE(PumpUntil([&] { return runs.load() == 1; }));
    tool.SendCommand(1701, Bytes(6, 0));
    EXPECT_TRUE(PumpUntil([&] { return second.load() != kUnset && tool.CommandsSent() == 2u; }));
    EXPECT_FALSE(watch.Stood());
    EXPECT_EQ(first.load(), -100);
    EXPECT_EQ(second.load(), 7);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibStopComm, FKT_EibStartComm}));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(IsBox(boxes.calls[0], kAckTimedOut)) << boxes.calls[0].text;
}

// The window thread's request is held in its acknowledgement wait by a handler that keeps the
// messages moving and returns only once another thread's request waits for its turn and the
// clock has moved. That request waits while the one ahead may still end within its acknowledgement
// and reply time-outs and a second of grace, counted from the start of its wait, and a request that
// comes after that still gives it the second from its own arrival: then it has its turn once the one
// ahead has timed out. One tick later it gives up, unsent, with one box.
TEST_F(TurnTest, ARequestAheadThatRunsPastItsTimeOutsHoldsTheOneBehindNoLonger) {
    struct Ahead {
        const char* name;
        std::uint16_t code;
        std::uint32_t limit;  // acknowledgement + reply time-outs + grace
        std::function<void(TEts2Cdi_Extended1&)> call;
    };
    const Ahead aheads[] = {
        {"start", FKT_EibStartComm, 10000 + 10000 + 1000, [](auto& c) { c.EibStartComm(); }},
        {"user memory read", FKT_EibReadUserMemBlock, 10000 + 30000 + 1000,
         [](auto& c) {
             Bytes buf(16);
             c.EibReadUserMemBlock(buf.data(), 0, 0, 15);
         }},
        {"meter position, no reply", esmund::FKT_CoMeterSetPosition, 10000 + 1000,
         [](auto& c) { c.CoMeterSetPosition(nullptr, 5); }},
    };
    struct Step {
        const char* name;
        bool cameLate;         // the clock is past the limit before the request behind comes
        std::uint32_t waited;  // the clock moves on by this much while it waits
        bool past;             // and it gives up
    };
    const Step steps[] = {
        {"at the limit", false, 0, false},
        {"one tick past", false, 1, true},
        {"came after the limit", true, 1000, false},
        {"came after the limit, grace past", true, 1001, true},
    };
    for (const Ahead& k : aheads) {
        for (const Step& st : steps) {
            SCOPED_TRACE(std::string(k.name) + ", " + st.name);
            const bool past = st.past;
            const std::uint32_t before = st.cameLate ? k.limit + 1 : 0;
            const std::uint32_t end = st.cameLate ? before + st.waited : k.limit + st.waited;
            tool.ClearRecords();
            boxes.calls.clear();
            platform::ManualTickSource ticks(0);
            TimeHold hold;
            tool.ScriptFor(k.code, Script{AckMode::Never, ReplyMode::Never});
            std::atomic<int> behind{kUnset};
            std::atomic<std::uint32_t> endedAt{0};
            std::thread other;
            client->OnAskAlive = [&](bool&, int&, int) {
                ticks.Advance(before);
                other = std::thread([&] {
                    behind = client->EibStopComm();
                    endedAt = platform::GetTickCount();
                });
                EXPECT_TRUE(PumpUntil([&] { return client->RequestsWaitingForTurn() == 1; }));
                ticks.Advance(end - before);
                if (past)
                    EXPECT_TRUE(PumpUntil([&] { return behind.load() != kUnset; }));
            };
            PostAliveForNextWait();  // handled in the acknowledgement wait
            k.call(*client);
            EXPECT_TRUE(PumpUntil([&] { return behind.load() != kUnset; }));
            other.join();
            client->OnAskAlive = nullptr;
            EXPECT_EQ(endedAt.load(), end);
            if (past) {
                EXPECT_EQ(behind.load(), -100);
                EXPECT_EQ(Codes(), std::vector<std::uint16_t>{k.code});
                ASSERT_EQ(boxes.calls.size(), 2u);
                EXPECT_TRUE(IsBox(boxes.calls[0], std::string("TEts2Cdi::TakeTurn: FKT_EibStopComm not sent, ") +
                                                      esmund::FktName(k.code) + " under way did not end in its time"))
                    << boxes.calls[0].text;
                EXPECT_TRUE(IsBox(boxes.calls[1], kAckTimedOut)) << boxes.calls[1].text;
            } else {
                EXPECT_EQ(behind.load(), 0);
                EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{k.code, FKT_EibStopComm}));
                ASSERT_EQ(boxes.calls.size(), 1u);
                EXPECT_TRUE(IsBox(boxes.calls[0], kAckTimedOut)) << boxes.calls[0].text;
            }
        }
    }
}

// A command's worker asks to stop the bus communication, which the tool never acknowledges; right
// after that time-out the window thread asks to start it, and the worker's box opens in the wait of
// that request, where the user reads it for longer than the request's time-outs. A second command's
// worker asks for the mask version meanwhile and waits behind: it does not give up while the box is
// open, and is served once the user has closed it and the window thread's request has ended, with
// the answers it got meanwhile or by its own time-out.
TEST_F(TurnTest, ARequestBehindOneHeldByAnOpenBoxIsServedOnceTheBoxCloses) {
    struct Case {
        const char* name;
        bool answered;        // the tool answers the window thread's request at once
        std::uint32_t open;   // how long the user reads the box
        int windowResult;
    };
    const Case cases[] = {
        {"answered, box open 25 s", true, 25000, 0},
        {"never acknowledged, box open longer than every time-out", false, 60000, -100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool.ClearRecords();
        WatchedTicks ticks;
        TimeHold hold;
        tool.ScriptFor(FKT_EibStopComm, Script{AckMode::Never, ReplyMode::Never});
        if (!k.answered)
            tool.ScriptFor(FKT_EibStartComm, Script{AckMode::Never, ReplyMode::Never});
        TEts2Cdi_Extended1* c = client.get();
        std::atomic<int> first{kUnset}, behind{kUnset};
        std::uint16_t mask = 0;
        client->OnDoPrint = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { first = c->EibStopComm(); };
        client->OnCheckTableSizes = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) {
            ticks.Watch(platform::GetCurrentThreadId());
            behind = c->EibGetRomMask(&mask);
        };
        const int acksBefore = acks;
        const unsigned repliesBefore = tool.RepliesSent();
        int shown = 0;
        std::atomic<bool> waitedWhileOpen{false};
        OpenBox box([&] {
            if (shown++ > 0)
                return;  // the boxes after the first are closed at once
            // The window thread's request was sent before the box opened; its answers come in now.
            EXPECT_EQ(tool.BlockCount(), 2u);
            if (k.answered)
                EXPECT_TRUE(PumpUntil([&] { return acks.load() > acksBefore && tool.RepliesSent() > repliesBefore; }));
            ticks.Advance(1500);
            tool.SendCommand(1401, Bytes(6, 0));
            EXPECT_TRUE(PumpUntil([&] { return client->RequestsWaitingForTurn() == 1; }));
            ticks.Advance(k.open - 1500);
            // The request behind looks at the moved time and waits on.
            const unsigned reads = ticks.Reads();
            EXPECT_TRUE(PumpUntil([&] { return ticks.Reads() > reads; }));
            waitedWhileOpen = client->RequestsWaitingForTurn() == 1 && behind.load() == kUnset;
        });
        tool.SendCommand(1701, Bytes(6, 0));
        ASSERT_TRUE(PumpUntil(
            [&] { return ticks.PendingDeadlines(10000) == 1 && tool.BlockCount() == 1 && tool.CommandsSent() >= 1; }));
        // The worker's time-out queues its box for the window thread, its only message: the window
        // thread's request, made before it handles the box, takes the free turn and meets the box in
        // its acknowledgement wait.
        auto queued = std::make_shared<std::atomic<int>>(0);
        platform::TWakeHookHandle hook = platform::AddWakeHook([queued] { ++*queued; });
        ticks.Advance(10001);
        ASSERT_TRUE(Eventually([&] { return queued->load() > 0; }));
        hook.Remove();
        EXPECT_EQ(client->EibStartComm(), k.windowResult);
        EXPECT_TRUE(PumpUntil([&] { return first.load() != kUnset && behind.load() != kUnset; }));
        EXPECT_TRUE(waitedWhileOpen.load());
        EXPECT_EQ(first.load(), -100);
        EXPECT_EQ(behind.load(), 0);
        EXPECT_EQ(mask, 0x0012);
        EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibStopComm, FKT_EibStartComm, FKT_EibGetRomMask}));
        EXPECT_EQ(box.calls.size(), k.answered ? 1u : 2u);  // the time-outs, nothing of the request behind
        for (const auto& call : box.calls)
            EXPECT_TRUE(IsBox(call, kAckTimedOut)) << call.text;
        client->OnDoPrint = nullptr;
        client->OnCheckTableSizes = nullptr;
    }
}

// The window thread's request waits for its turn behind a worker's read, and a command's worker
// queues its request behind the window thread's; the tool repeats that command in the window
// thread's wait, so the window thread waits for that worker. The worker's request goes first once
// the read has ended, the window thread's after it, and the repeated command's request last: all
// are served.
TEST_F(TurnTest, AWaitingRequestOfTheWindowThreadLetsTheWorkerItWaitsForGoFirst) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    StartAheadRead(ticks);
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> runs{0};
    std::array<std::atomic<int>, 2> r;
    for (auto& x : r)
        x = kUnset;
    client->OnCheckTableSizes = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { r[runs++] = c->EibStopComm(); };
    PumpedThread commands([&] {
        EXPECT_TRUE(Eventually([&] { return client->RequestsWaitingForTurn() == 1; }));  // the window thread's
        tool.SendCommand(1401, Bytes(6, 0));
        EXPECT_TRUE(Eventually([&] { return client->RequestsWaitingForTurn() == 2; }));  // and the worker's behind it
        tool.SendCopyData(1401, Bytes(6, 0));  // returns once the first worker has ended
    });
    PumpedThread answer([&] {
        EXPECT_TRUE(Eventually([&] { return checkCommands.load() >= 2; }));
        tool.SendCopyData(FKT_EibReadUserMemBlock, ReadReply(0));
        hold.Release();
    });
    EXPECT_EQ(client->EibStartComm(), 0);
    EXPECT_TRUE(PumpUntil([&] { return r[1].load() != kUnset && ahead.load() != kUnset; }));
    commands.join();
    answer.join();
    EXPECT_EQ(ahead.load(), 0);
    EXPECT_EQ(r[0].load(), 0);
    EXPECT_EQ(r[1].load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStopComm, FKT_EibStartComm,
                                                   FKT_EibStopComm}));
    EXPECT_TRUE(boxes.calls.empty());
}

// The tool's reply to a worker's read comes in, and the host's log handler, called for that block
// on the window thread, makes a request of its own, which waits for its turn behind the read: the
// read has its reply already, ends with the data, and the log handler's request is served after it
// (the reply comes from another thread of the tool than the one that answers the requests).
TEST_F(TurnTest, ARequestFromTheLogHandlerOfAReplyWaitsForTheReadThatAlreadyHasIt) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    StartAheadRead(ticks);
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> fromLog{kUnset};
    const TEts2Cdi::LogHandler counting = client->OnLog;
    client->OnLog = [&, c, counting](bool& a, int& r, int t, const std::string& line) {
        counting(a, r, t, line);
        if (line.find("rxWM_COPYDATA(dwData=5305 ") != std::string::npos && fromLog.load() == kUnset) {
            hold.Release();  // from here on the read would run into its time-out without its reply
            fromLog = c->EibStopComm();
        }
    };
    const Bytes reply = ReadReply(0);
    PumpedThread answer([&] { tool.SendCopyData(FKT_EibReadUserMemBlock, reply); });
    EXPECT_TRUE(PumpUntil([&] { return fromLog.load() != kUnset && ahead.load() != kUnset; }));
    answer.join();
    EXPECT_EQ(ahead.load(), 0);
    EXPECT_EQ(readBuf, Bytes(reply.begin() + 14, reply.end()));
    EXPECT_EQ(fromLog.load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStopComm}));
    EXPECT_TRUE(boxes.calls.empty());
}

// As above, but the tool hands the reply over from the thread on which it answers the requests: it
// answers the log handler's request only once the send of that reply has returned. The read ends
// with its data; the log handler's request runs into its acknowledgement time-out on the client's
// time and shows that box, and the tool's send returns.
TEST_F(TurnTest, ARequestFromTheLogHandlerOfTheToolsOwnReplyRunsIntoItsTimeOutAndTheReadKeepsItsReply) {
    platform::ManualTickSource ticks(0);  // moves as the client's waits sleep
    Bytes data(16);
    for (std::uint8_t i = 0; i < 16; ++i)
        data[i] = static_cast<std::uint8_t>(0xA0 + i);
    tool.WithDevice(
        [&](faketool::DeviceModel& d) { std::copy(data.begin(), data.end(), d.userMemory.begin() + 0x1000); });
    readBuf.assign(16, 0);
    TEts2Cdi_Extended1* c = client.get();
    client->OnDoPrint = [this, c](bool&, int&, int, std::uint32_t, std::int32_t) {
        ahead = c->EibReadUserMemBlock(readBuf.data(), 0x1000, 0x1000, 0x100F);
    };
    std::atomic<int> fromLog{kUnset};
    const TEts2Cdi::LogHandler counting = client->OnLog;
    client->OnLog = [&, c, counting](bool& a, int& r, int t, const std::string& line) {
        counting(a, r, t, line);
        if (line.find("rxWM_COPYDATA(dwData=5305 ") != std::string::npos && fromLog.load() == kUnset)
            fromLog = c->EibStopComm();
    };
    StillTimeWatch watch(ticks, fromLog);
    tool.SendCommand(1701, Bytes(6, 0));
    EXPECT_TRUE(PumpUntil(
        [&] { return fromLog.load() != kUnset && ahead.load() != kUnset && tool.RepliesSent() >= 1u; }));
    EXPECT_FALSE(watch.Stood());
    EXPECT_EQ(ahead.load(), 0);
    EXPECT_EQ(readBuf, data);
    EXPECT_EQ(fromLog.load(), -100);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStopComm}));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(IsBox(boxes.calls[0], kAckTimedOut)) << boxes.calls[0].text;
}

// The window thread's request waits for its turn behind a worker's read; a handler called in that
// wait, which keeps the messages moving, starts another thread's request, lets the read end and
// returns only once that request has ended. The window thread's request cannot take the turn before
// the handler returns: once the turn has been free for the second of grace, the other thread's
// request goes past it, and the window thread's is served after the handler.
TEST_F(TurnTest, ARequestOfAThreadHeldInAHandlerDoesNotHoldTheOnesBehindIt) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;
    StartAheadRead(ticks);
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> other{kUnset};
    std::thread otherThread;
    client->OnAskAlive = [&, c](bool&, int&, int) {
        otherThread = std::thread([&, c] { other = c->EibStopComm(); });
        EXPECT_TRUE(PumpUntil([&] { return c->RequestsWaitingForTurn() == 2; }));
        tool.SendCopyData(FKT_EibReadUserMemBlock, ReadReply(0));  // the read ends
        EXPECT_TRUE(PumpUntil([&] { return ahead.load() != kUnset; }));
        ticks.Advance(1001);
        EXPECT_TRUE(PumpUntil([&] { return other.load() != kUnset; }));
    };
    PostAliveForNextWait();
    EXPECT_EQ(client->EibStartComm(), 0);
    EXPECT_TRUE(PumpUntil([&] { return other.load() != kUnset; }));
    otherThread.join();
    client->OnAskAlive = nullptr;
    EXPECT_EQ(ahead.load(), 0);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock, FKT_EibStopComm, FKT_EibStartComm}));
    EXPECT_TRUE(boxes.calls.empty());
}

// The client is deleted while a worker's request waits for its turn behind another worker's: the
// waiting request ends with its failure value, sends nothing and shows nothing, and the deletion
// ends.
TEST_F(TurnTest, DeletingTheClientEndsAWorkersWaitForItsTurn) {
    platform::ManualTickSource ticks(0);
    TimeHold hold;  // the read may not time out before the deletion
    StartAheadRead(ticks);
    TEts2Cdi_Extended1* c = client.get();
    std::atomic<int> worker{kUnset};
    client->OnCheckTableSizes = [&, c](bool&, int&, int, std::uint32_t, std::int32_t) { worker = c->EibStopComm(); };
    tool.SendCommand(1401, Bytes(6, 0));
    ASSERT_TRUE(PumpUntil([&] { return client->RequestsWaitingForTurn() == 1; }));
    const HWND own = client->GethWndClient();
    client.reset();
    EXPECT_FALSE(platform::IsWindow(own));
    EXPECT_EQ(ahead.load(), -100);
    EXPECT_EQ(worker.load(), -100);
    EXPECT_EQ(Codes(), (std::vector<std::uint16_t>{FKT_EibReadUserMemBlock}));
    EXPECT_TRUE(boxes.calls.empty());
}

} // namespace
} // namespace esmundtest
