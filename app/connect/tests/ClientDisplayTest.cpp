// The touch queue of the client display interface: pacing through the timer service (a touch
// within the pacing time is held and taken by a timer, nothing waits on the calling thread),
// one touch in flight, the bounded backlog and the device's echo releasing the next touch.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/connect/ClientDisplay.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/tests/RemoteTestSupport.h"

namespace {

using anvira::connect::TClientDisplayInterface;
using anvira::connect::TManualTimerService;
using anvira::connect::TTouch;

class TouchQueue : public ::testing::Test {
protected:
    void SetUp() override {
        timers.Advance(1000);
        ui.SetTouchSender([this](const lumard::DISP_TOUCH_Transmit& r) {
            if (failSends > 0) {
                --failSends;
                throw std::runtime_error("IP-Socket not open!");
            }
            sent.push_back(TTouch{r.U16(0), r.U16(2), r.U16(4)});
            sentAt.push_back(timers.NowMs());
        });
        ui.OnTouchException = [this](const std::exception& e) { failures.emplace_back(e.what()); };
    }
    // A touch of the user; the call returns at once, whatever the pacing: time does not move.
    void User(uint16_t x, uint16_t y, uint16_t kind = DISP_TOUCH_MOVE) {
        const uint32_t before = timers.NowMs();
        ui.DispTouch(x, y, kind, true);
        EXPECT_EQ(timers.NowMs(), before) << "a touch never waits on the calling thread";
    }
    // The device's echo; the local library is not started, so only the queue is looked at.
    void Echo() { ui.DispTouch(0, 0, DISP_TOUCH_MOVE, false); }
    // Milliseconds until the pacing timer is due; -1 when it is not armed.
    int PacingDue() const {
        for (const auto& a : timers.Armed())
            if (a.name == "TimerRemoteTouchPacing")
                return int(a.dueInMs);
        return -1;
    }

    TManualTimerService timers;
    TClientDisplayInterface ui{timers};
    std::vector<TTouch> sent;
    std::vector<uint32_t> sentAt;
    std::vector<std::string> failures;
    int failSends = 0;
};

TEST_F(TouchQueue, RecordCarriesXYAndKindLowByteFirst) {
    const lumard::DISP_TOUCH_Transmit r = anvira::connect::EncodeTouch(TTouch{0x0102, 0x0304, DISP_TOUCH_UP});
    EXPECT_EQ((std::vector<uint8_t>(r.Bytes.begin(), r.Bytes.end())), (std::vector<uint8_t>{2, 1, 4, 3, 5, 0}));
}

TEST_F(TouchQueue, FirstTouchGoesOutAtOnceAndASecondIsHeldForThePacingThenQueues) {
    ui.SetTouchPacing(100);
    User(10, 20, DISP_TOUCH_DOWN);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (TTouch{10, 20, DISP_TOUCH_DOWN}));
    EXPECT_TRUE(ui.TouchInFlight());
    EXPECT_EQ(PacingDue(), -1);

    timers.Advance(30);
    User(11, 21);
    // Held, not waited for: the timer takes it once more than 100 ms have passed since the
    // first send.
    EXPECT_EQ(ui.HeldTouches(), 1u);
    EXPECT_EQ(ui.QueuedTouches(), 0u);
    EXPECT_EQ(PacingDue(), 71);
    timers.Advance(70);
    EXPECT_EQ(ui.HeldTouches(), 1u);
    timers.Advance(1);
    // Then it joins the queue behind the unanswered touch.
    EXPECT_EQ(ui.HeldTouches(), 0u);
    EXPECT_EQ(ui.QueuedTouches(), 1u);
    EXPECT_EQ(sent.size(), 1u);
    Echo();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{11, 21, DISP_TOUCH_MOVE}));
}

TEST_F(TouchQueue, HeldTouchesKeepTheirOrderAndASendOnTheWayStartsThePacingAnew) {
    ui.SetTouchPacing(100);
    User(1, 1, DISP_TOUCH_DOWN);
    User(2, 2);
    User(3, 3, DISP_TOUCH_UP);
    EXPECT_EQ(ui.HeldTouches(), 2u);
    // The device answers the first while the others are held: nothing is in flight now.
    Echo();
    EXPECT_FALSE(ui.TouchInFlight());
    // The second goes out when the pacing has passed; the third waits the pacing after it.
    timers.Advance(101);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{2, 2, DISP_TOUCH_MOVE}));
    EXPECT_EQ(ui.HeldTouches(), 1u);
    // A touch made now goes behind the held one, not ahead of it.
    User(4, 4, DISP_TOUCH_DOWN);
    timers.Advance(101);
    EXPECT_EQ(ui.HeldTouches(), 0u);
    EXPECT_EQ(ui.QueuedTouches(), 2u);
    Echo();
    Echo();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2], (TTouch{3, 3, DISP_TOUCH_UP}));
    EXPECT_EQ(sent[3], (TTouch{4, 4, DISP_TOUCH_DOWN}));
    EXPECT_EQ(sentAt[1] - sentAt[0], 101u);
}

TEST_F(TouchQueue, EchoReleasesTheNextTouchAndTheLastOneIsNotWaitedFor) {
    User(1, 1, DISP_TOUCH_DOWN);
    timers.Advance(101);
    User(2, 2);
    User(3, 3, DISP_TOUCH_UP);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ui.QueuedTouches(), 2u);
    Echo();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{2, 2, DISP_TOUCH_MOVE}));
    EXPECT_TRUE(ui.TouchInFlight());
    Echo();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], (TTouch{3, 3, DISP_TOUCH_UP}));
    // The queue ran empty: the touch just sent is not waited for, and the echo path does not
    // move the pacing.
    EXPECT_FALSE(ui.TouchInFlight());
    User(4, 4, DISP_TOUCH_DOWN);
    EXPECT_EQ(sent.size(), 4u);
}

TEST_F(TouchQueue, EchoWithNothingQueuedClearsTheFlagAndSendsNothing) {
    User(1, 1, DISP_TOUCH_DOWN);
    Echo();
    EXPECT_FALSE(ui.TouchInFlight());
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TouchQueue, SixteenWaitingTouchesAreKeptAndTheSeventeenthFlushesThem) {
    User(0, 0, DISP_TOUCH_DOWN);
    timers.Advance(101);
    for (uint16_t i = 1; i <= 16; ++i)
        User(i, i);
    EXPECT_EQ(ui.QueuedTouches(), 16u);
    EXPECT_EQ(sent.size(), 1u);
    User(17, 17);
    EXPECT_EQ(ui.QueuedTouches(), 0u);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{17, 17, DISP_TOUCH_MOVE}));
    EXPECT_TRUE(ui.TouchInFlight());
    // The next echo finds nothing queued: the 16 older ones are gone.
    Echo();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(ui.TouchInFlight());
}

TEST_F(TouchQueue, HeldTouchesOfAStalledDeviceFollowTheSameBacklogRule) {
    // Eighteen touches within one pacing time behind an unanswered one: when the timer takes
    // them, the seventeenth flushes the backlog and goes out, and the last one waits for the
    // pacing after that send.
    User(0, 0, DISP_TOUCH_DOWN);
    for (uint16_t i = 1; i <= 18; ++i)
        User(i, i);
    EXPECT_EQ(ui.HeldTouches(), 18u);
    timers.Advance(101);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{17, 17, DISP_TOUCH_MOVE}));
    EXPECT_EQ(ui.HeldTouches(), 1u);
    EXPECT_EQ(ui.QueuedTouches(), 0u);
    timers.Advance(101);
    EXPECT_EQ(ui.HeldTouches(), 0u);
    EXPECT_EQ(ui.QueuedTouches(), 1u);
}

struct PacingCase {
    const char* name;
    uint32_t start;      // clock at the first touch
    uint32_t pacing;
    uint32_t gap;        // clock moved before the second touch
    uint32_t waited;     // the second touch leaves this long after the first
};
class Pacing : public TouchQueue, public ::testing::WithParamInterface<PacingCase> {};

// With the first touch answered, the second goes out once more than the pacing has passed
// since the first send, whatever the tick counter read at start or how it wraps in between.
TEST_P(Pacing, SecondTouchLeavesAfterThePacing) {
    const PacingCase& c = GetParam();
    timers.Advance(c.start - timers.NowMs());
    ASSERT_EQ(timers.NowMs(), c.start);
    ui.SetTouchPacing(c.pacing);
    User(1, 1, DISP_TOUCH_DOWN);
    ASSERT_EQ(sent.size(), 1u) << "the first touch does not wait";
    Echo();
    timers.Advance(c.gap);
    User(2, 2);
    while (sent.size() < 2 && timers.FireNext()) {
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sentAt[1] - sentAt[0], c.waited);
}

const PacingCase kPacing[] = {
    {"Default", 1000, 100, 10, 101},
    {"GapLongerThanPacing", 1000, 100, 500, 500},
    {"ZeroPacingWaitsForTheTickToMove", 1000, 0, 0, 1},
    {"CounterWrapsBetweenTouches", 0xFFFFFFC0u, 100, 10, 101},
    {"CounterInItsUpperHalfAtStart", 0x90000000u, 100, 10, 101},
};
INSTANTIATE_TEST_SUITE_P(Touch, Pacing, ::testing::ValuesIn(kPacing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchQueue, FirstTouchWithTheCounterInItsUpperHalfDoesNotWait) {
    // A next-allowed tick of 0 compared as a signed difference would hold this touch back
    // for weeks.
    timers.Advance(0x90000000u - timers.NowMs());
    User(5, 5, DISP_TOUCH_DOWN);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(ui.HeldTouches(), 0u);
}

TEST_F(TouchQueue, AHugePacingTimeArmsTheTimerWithoutOverflow) {
    ui.SetTouchPacing(0xFFFFFFFFu);
    User(1, 1, DISP_TOUCH_DOWN);
    User(2, 2);
    EXPECT_GT(PacingDue(), 0);
    timers.Advance(1000000);
    EXPECT_EQ(ui.HeldTouches(), 1u);
}

TEST_F(TouchQueue, WithoutALinkTouchesAreDropped) {
    ui.SetTouchSender(nullptr);
    User(1, 1, DISP_TOUCH_DOWN);
    EXPECT_FALSE(ui.TouchInFlight());
    EXPECT_EQ(ui.QueuedTouches(), 0u);
}

TEST_F(TouchQueue, AFailedSendLeavesTheStateAsItWas) {
    failSends = 1;
    EXPECT_THROW(User(1, 1, DISP_TOUCH_DOWN), std::runtime_error);
    EXPECT_FALSE(ui.TouchInFlight());
    User(2, 2, DISP_TOUCH_DOWN);
    ASSERT_EQ(sent.size(), 1u);
    timers.Advance(101);
    User(3, 3);
    // On the echo path the oldest touch stays queued when its send fails.
    failSends = 1;
    EXPECT_THROW(Echo(), std::runtime_error);
    EXPECT_TRUE(ui.TouchInFlight());
    EXPECT_EQ(ui.QueuedTouches(), 1u);
    Echo();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{3, 3, DISP_TOUCH_MOVE}));
    EXPECT_TRUE(failures.empty()) << "failures of direct sends go to their caller";
}

TEST_F(TouchQueue, AHeldTouchThatCannotBeSentGoesToTheSinkAndTheNextOneStillGoes) {
    User(1, 1, DISP_TOUCH_DOWN);
    Echo();
    User(2, 2);
    User(3, 3, DISP_TOUCH_UP);
    failSends = 1;
    timers.Advance(101);  // the second fails from the timer; the state stays as it was
    EXPECT_EQ(failures, (std::vector<std::string>{"IP-Socket not open!"}));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{3, 3, DISP_TOUCH_UP}));
    EXPECT_EQ(ui.HeldTouches(), 0u);
}

TEST_F(TouchQueue, APreviewEndedWhileAFailedHeldTouchIsReportedIsNotTouchedAgain) {
    // Two held touches fail from the timer; the first report ends the preview (as a box's
    // event loop may), the second is still reported.
    auto gone = std::make_unique<TClientDisplayInterface>(timers);
    int sends = 0;
    gone->SetTouchSender([&](const lumard::DISP_TOUCH_Transmit&) {
        if (sends++ > 0)
            throw std::runtime_error("IP-Socket not connected!");
    });
    std::vector<std::string> reports;
    gone->OnTouchException = [&](const std::exception& e) {
        reports.emplace_back(e.what());
        gone.reset();
    };
    gone->DispTouch(1, 1, DISP_TOUCH_DOWN, true);
    gone->DispTouch(1, 1, DISP_TOUCH_DOWN, false);  // answered: nothing in flight
    gone->DispTouch(2, 2, DISP_TOUCH_MOVE, true);
    gone->DispTouch(3, 3, DISP_TOUCH_UP, true);
    timers.Advance(101);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"IP-Socket not connected!", "IP-Socket not connected!"}));
    timers.Advance(1000);
}

TEST_F(TouchQueue, DispDoneEmptiesTheQueueAndDropsHeldTouches) {
    User(1, 1, DISP_TOUCH_DOWN);
    timers.Advance(101);
    User(2, 2);
    EXPECT_EQ(ui.QueuedTouches(), 1u);
    ui.DispDone();
    EXPECT_FALSE(ui.TouchInFlight());
    EXPECT_EQ(ui.QueuedTouches(), 0u);

    User(3, 3, DISP_TOUCH_DOWN);
    User(4, 4);
    EXPECT_EQ(ui.HeldTouches(), 1u);
    ui.DispDone();
    EXPECT_EQ(ui.HeldTouches(), 0u);
    EXPECT_EQ(PacingDue(), -1);
    timers.Advance(1000);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(TouchQueue, AnInterfaceGoneWithATouchHeldLeavesNoTimerBehind) {
    {
        TClientDisplayInterface gone{timers};
        int sends = 0;
        gone.SetTouchSender([&](const lumard::DISP_TOUCH_Transmit&) { ++sends; });
        gone.DispTouch(1, 1, DISP_TOUCH_DOWN, true);
        gone.DispTouch(2, 2, DISP_TOUCH_UP, true);
        EXPECT_EQ(gone.HeldTouches(), 1u);
    }
    EXPECT_EQ(PacingDue(), -1);
    timers.Advance(1000);
}

} // namespace
