// The touch queue of the client display interface: pacing through the injected clock, one
// touch in flight, the bounded backlog and the device's echo releasing the next touch.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/connect/ClientDisplay.h"
#include "app/connect/tests/RemoteTestSupport.h"

namespace {

using anvira::connect::TClientDisplayInterface;
using anvira::connect::TTouch;
using remotetest::TManualClock;

class TouchQueue : public ::testing::Test {
protected:
    void SetUp() override {
        ui.SetTouchSender([this](const lumard::DISP_TOUCH_Transmit& r) {
            if (failSends > 0) {
                --failSends;
                throw std::runtime_error("IP-Socket not open!");
            }
            sent.push_back(TTouch{r.U16(0), r.U16(2), r.U16(4)});
            sentAt.push_back(clock.now);
        });
    }
    void User(uint16_t x, uint16_t y, uint16_t kind = DISP_TOUCH_MOVE) { ui.DispTouch(x, y, kind, true); }
    // The device's echo; the local library is not started, so only the queue is looked at.
    void Echo() { ui.DispTouch(0, 0, DISP_TOUCH_MOVE, false); }

    TManualClock clock{1000};
    TClientDisplayInterface ui{clock};
    std::vector<TTouch> sent;
    std::vector<uint32_t> sentAt;
    int failSends = 0;
};

TEST_F(TouchQueue, RecordCarriesXYAndKindLowByteFirst) {
    const lumard::DISP_TOUCH_Transmit r = anvira::connect::EncodeTouch(TTouch{0x0102, 0x0304, DISP_TOUCH_UP});
    EXPECT_EQ((std::vector<uint8_t>(r.Bytes.begin(), r.Bytes.end())), (std::vector<uint8_t>{2, 1, 4, 3, 5, 0}));
}

TEST_F(TouchQueue, FirstTouchGoesOutAtOnceAndASecondWaitsForThePacingThenQueues) {
    ui.SetTouchPacing(100);
    User(10, 20, DISP_TOUCH_DOWN);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (TTouch{10, 20, DISP_TOUCH_DOWN}));
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_TRUE(ui.TouchInFlight());

    clock.now += 30;
    User(11, 21);
    // It waited until more than 100 ms after the first send, sleeping (never spinning), and
    // then joined the queue behind the unanswered touch.
    EXPECT_GT(clock.now - sentAt[0], 100u);
    EXPECT_LE(clock.sleeps, 2);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(ui.QueuedTouches(), 1u);
}

TEST_F(TouchQueue, EchoReleasesTheNextTouchAndTheLastOneIsNotWaitedFor) {
    User(1, 1, DISP_TOUCH_DOWN);
    User(2, 2);
    User(3, 3, DISP_TOUCH_UP);
    ASSERT_EQ(sent.size(), 1u);
    Echo();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{2, 2, DISP_TOUCH_MOVE}));
    EXPECT_TRUE(ui.TouchInFlight());
    Echo();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], (TTouch{3, 3, DISP_TOUCH_UP}));
    // The queue ran empty: the touch just sent is not waited for.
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

struct PacingCase {
    const char* name;
    uint32_t start;      // clock at the first touch
    uint32_t pacing;
    uint32_t gap;        // clock moved before the second touch
    uint32_t minWaited;  // the second touch leaves at least this long after the first
    uint32_t maxWaited;
};
class Pacing : public TouchQueue, public ::testing::WithParamInterface<PacingCase> {};

// With the first touch answered, the second goes out once the pacing has passed since the
// first send, whatever the tick counter read at start or how it wraps in between.
TEST_P(Pacing, SecondTouchLeavesAfterThePacing) {
    const PacingCase& c = GetParam();
    clock.now = c.start;
    ui.SetTouchPacing(c.pacing);
    User(1, 1, DISP_TOUCH_DOWN);
    ASSERT_EQ(sent.size(), 1u) << "the first touch does not wait";
    Echo();
    clock.now += c.gap;
    User(2, 2);
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t waited = sentAt[1] - sentAt[0];
    EXPECT_GE(waited, c.minWaited);
    EXPECT_LE(waited, c.maxWaited);
    EXPECT_LE(clock.sleeps, 3) << "the wait sleeps the remaining time, it does not poll";
}

const PacingCase kPacing[] = {
    {"Default", 1000, 100, 10, 101, 102},
    {"GapLongerThanPacing", 1000, 100, 500, 500, 500},
    {"ZeroPacingWaitsForTheTickToMove", 1000, 0, 0, 1, 1},
    {"CounterWrapsBetweenTouches", 0xFFFFFFC0u, 100, 10, 101, 102},
    {"CounterInItsUpperHalfAtStart", 0x90000000u, 100, 10, 101, 102},
};
INSTANTIATE_TEST_SUITE_P(Touch, Pacing, ::testing::ValuesIn(kPacing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchQueue, FirstTouchWithTheCounterInItsUpperHalfDoesNotWait) {
    // A next-allowed tick of 0 compared as a signed difference would hold this touch back
    // for weeks.
    clock.now = 0x90000000u;
    User(5, 5, DISP_TOUCH_DOWN);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(clock.sleeps, 0);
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
    User(3, 3);
    // On the echo path the oldest touch stays queued when its send fails.
    failSends = 1;
    EXPECT_THROW(Echo(), std::runtime_error);
    EXPECT_TRUE(ui.TouchInFlight());
    EXPECT_EQ(ui.QueuedTouches(), 1u);
    Echo();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (TTouch{3, 3, DISP_TOUCH_MOVE}));
}

TEST_F(TouchQueue, DispDoneEmptiesTheQueue) {
    User(1, 1, DISP_TOUCH_DOWN);
    User(2, 2);
    ui.DispDone();
    EXPECT_FALSE(ui.TouchInFlight());
    EXPECT_EQ(ui.QueuedTouches(), 0u);
}

} // namespace
