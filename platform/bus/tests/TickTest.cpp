#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Tick.h"

namespace {

using platform::Deadline;
using platform::ManualTickSource;

TEST(Tick, SystemTicksMoveWithRealTime) {
    const auto t0 = platform::GetTickCount();
    platform::Sleep(20);
    const auto dt = platform::TicksSince(t0, platform::GetTickCount());
    EXPECT_GE(dt, 19u);
    EXPECT_LT(dt, 2000u);
}

TEST(Tick, ManualSourceMovesOnlyWhenSleptOrAdvanced) {
    ManualTickSource ticks(1000);
    EXPECT_EQ(platform::GetTickCount(), 1000u);
    platform::Sleep(30000);
    EXPECT_EQ(platform::GetTickCount(), 31000u);
    ticks.Advance(5);
    EXPECT_EQ(platform::GetTickCount(), 31005u);
}

TEST(Tick, ManualSourceIsRemovedWithItsObject) {
    {
        ManualTickSource ticks(7);
        EXPECT_EQ(&platform::Tick(), &ticks);
    }
    EXPECT_NE(platform::GetTickCount(), 7u);  // the system source again
}

// Waits that block on a device instead of sleeping do so only in real time: under a manual
// source their deadline would never come.
TEST(Tick, RealTimeOnlyWithTheSystemSource) {
    EXPECT_TRUE(platform::RealTime());
    {
        ManualTickSource ticks;
        EXPECT_FALSE(platform::RealTime());
    }
    EXPECT_TRUE(platform::RealTime());
}

// A deadline runs its full time whether or not the counter wraps inside it.
TEST(Tick, DeadlineAcrossTheWrapNeitherSkipsNorExpiresAtOnce) {
    struct Case { std::uint32_t start; };
    for (Case c : {Case{0}, Case{0xFFFFFF00u}, Case{0xFFFFFFFFu}, Case{0x7FFFFFFFu}}) {
        ManualTickSource ticks(c.start);
        Deadline d(0x200);
        EXPECT_FALSE(d.Expired()) << std::hex << c.start;
        ticks.Advance(0x150);
        EXPECT_FALSE(d.Expired()) << std::hex << c.start;
        ticks.Advance(0xB0);
        EXPECT_FALSE(d.Expired()) << std::hex << c.start;  // exactly the time-out: not yet past
        ticks.Advance(1);
        EXPECT_TRUE(d.Expired()) << std::hex << c.start;
        EXPECT_EQ(d.Elapsed(), 0x201u);
    }
}

TEST(Tick, ManualWaitReturnsWhenNotified) {
    ManualTickSource ticks(0, 5'000'000);  // a slice long enough that only a notify ends it early
    std::mutex m;
    std::condition_variable cv;
    bool flag = false;
    bool waited = false;
    std::thread other([&] {
        // The notify is sent once the waiter is inside its wait, not before it.
        waited = ticks.WaitForWaiters(1);
        std::lock_guard<std::mutex> lock(m);
        flag = true;
        cv.notify_all();
    });
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m);
    while (!flag)
        ticks.WaitFor(cv, lock, 10);
    lock.unlock();
    other.join();
    EXPECT_TRUE(waited);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
}

// A thread counts as waiting only while it is inside a sleep or wait of the source.
TEST(Tick, WaitersAreCountedWhileInsideTheirSleep) {
    ManualTickSource ticks(0, 200'000);
    EXPECT_FALSE(ticks.WaitForWaiters(1, 10));
    std::thread sleeper([] { platform::Sleep(1); });
    EXPECT_TRUE(ticks.WaitForWaiters(1));
    sleeper.join();
    EXPECT_FALSE(ticks.WaitForWaiters(1, 10));
    EXPECT_EQ(platform::GetTickCount(), 1u);
}

// A busy peer keeps manual time still, and the sleep waits for it instead of returning early:
// a single sleep followed by a read finds what the peer made meanwhile.
TEST(Tick, ASleepUnderManualTimeWaitsForABusyPeer) {
    ManualTickSource ticks(100);
    std::atomic<bool> busy{true};
    std::atomic<bool> answered{false};
    std::atomic<int> askedWhileBusy{0};
    std::atomic<std::uint32_t> seenWhileBusy{0};
    platform::ManualTimePeer peer([&] {
        const bool b = busy.load();
        if (b)
            ++askedWhileBusy;
        return b;
    });
    std::thread device([&] {
        // The peer answers once the sleeper has found it busy, so the sleep is known to wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (askedWhileBusy.load() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        seenWhileBusy = platform::GetTickCount();
        answered = true;
        busy = false;
    });
    platform::Sleep(1000);
    EXPECT_TRUE(answered);
    EXPECT_GE(askedWhileBusy.load(), 1);
    EXPECT_EQ(seenWhileBusy.load(), 100u) << "time stood still while the peer was busy";
    EXPECT_EQ(platform::GetTickCount(), 1100u);
    device.join();
}

// A peer that stays busy does not hang the sleeper: after a bound the time moves on.
TEST(Tick, APeerBusyForEverDelaysASleepOnlyForABoundedTime) {
    ManualTickSource ticks(0);
    platform::ManualTimePeer peer([] { return true; });
    const auto t0 = std::chrono::steady_clock::now();
    platform::Sleep(10);
    EXPECT_EQ(platform::GetTickCount(), 10u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

// A peer that is gone is asked no more.
TEST(Tick, APeerThatIsGoneIsNotAsked) {
    ManualTickSource ticks(0);
    std::atomic<int> asked{0};
    {
        platform::ManualTimePeer peer([&] {
            ++asked;
            return false;
        });
        platform::Sleep(5);
        EXPECT_GE(asked.load(), 1);
    }
    const int before = asked;
    platform::Sleep(5);
    EXPECT_EQ(asked.load(), before);
    EXPECT_EQ(platform::GetTickCount(), 10u);
}

} // namespace

namespace {

TEST(Tick, AHeldManualTimeStandsStillWhileAWaiterSleeps) {
    platform::ManualTickSource ticks(100);
    platform::HoldManualTime();
    platform::HoldManualTime();
    platform::Sleep(1000);
    platform::ReleaseManualTime();
    platform::Sleep(1000);
    EXPECT_EQ(platform::GetTickCount(), 100u);
    platform::ReleaseManualTime();
    platform::Sleep(1000);
    EXPECT_EQ(platform::GetTickCount(), 1100u);
}

} // namespace

namespace {

// A test learns that a wait has taken its deadline before it moves the clock past it.
TEST(Tick, AManualSourceTellsWhichDeadlinesArePending) {
    {
        Deadline real(10000);  // the system's source: nothing to tell
        platform::ManualTickSource ticks(0);
        EXPECT_EQ(ticks.PendingDeadlines(10000), 0u);
    }
    platform::ManualTickSource ticks(0);
    {
        Deadline d(10000);
        Deadline other(30000);
        EXPECT_EQ(ticks.PendingDeadlines(10000), 1u);
        {
            Deadline copy(d);
            Deadline assigned(30000);
            assigned = d;
            EXPECT_EQ(ticks.PendingDeadlines(10000), 3u);
            EXPECT_EQ(ticks.PendingDeadlines(30000), 1u);
        }
        EXPECT_EQ(ticks.PendingDeadlines(10000), 1u);
        ticks.Advance(20000);  // expired, still pending until its wait has ended
        EXPECT_TRUE(d.Expired());
        EXPECT_EQ(ticks.PendingDeadlines(10000), 1u);
    }
    EXPECT_EQ(ticks.PendingDeadlines(10000), 0u);
    EXPECT_EQ(ticks.PendingDeadlines(30000), 0u);

    // Another thread's wait: the clock moved once its deadline is pending ends that wait.
    platform::HoldManualTime();
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        const Deadline d(5000);
        while (!d.Expired())
            platform::Sleep(10);
        ended = true;
    });
    ASSERT_TRUE(ticks.AwaitDeadlines(5000));
    ticks.Advance(5001);
    waiter.join();
    platform::ReleaseManualTime();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(ticks.AwaitDeadlines(5000, 1, 20));  // none left: the wait gives up
}

} // namespace
