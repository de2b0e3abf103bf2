#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tick.h"
#include "platform/bus/MessageBus.h"

namespace {

using namespace platform;

// A thread with one window that runs a message loop until asked to stop.
class WindowThread {
public:
    explicit WindowThread(WNDPROC proc) {
        std::promise<HWND> made;
        auto ready = made.get_future();
        thread_ = std::thread([this, proc = std::move(proc), &made]() mutable {
            HWND h = CreateBusWindow(std::move(proc), "worker");
            threadId_ = GetCurrentThreadId();
            made.set_value(h);
            while (!stop_) {
                WaitBusMessage(5);
                ProcessPendingMessages();
            }
            if (destroyOnExit_)
                DestroyBusWindow(h);
        });
        hwnd_ = ready.get();
    }
    ~WindowThread() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    HWND hwnd() const { return hwnd_; }
    DWORD threadId() const { return threadId_; }
    bool destroyOnExit_ = true;

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    HWND hwnd_ = 0;
    std::atomic<DWORD> threadId_{0};
};

TEST(MessageBus, RegisteredNamesGiveStableNumbersWithoutRegardToCase) {
    const UINT a = RegisterWindowMessageA("WM_USER_FIND_ABC");
    const UINT b = RegisterWindowMessageA("WM_USER_FIND_XYZ");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessageA("WM_USER_FIND_ABC"), a);
    EXPECT_EQ(RegisterWindowMessageA("wm_user_find_abc"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
    // The same number from another thread.
    UINT other = 0;
    std::thread([&] { other = RegisterWindowMessageA("WM_USER_FIND_ABC"); }).join();
    EXPECT_EQ(other, a);
}

TEST(MessageBus, HandlesAreSmallAndDieWithTheirWindow) {
    HWND h = CreateBusWindow(DefWindowProcA, "probe");
    ASSERT_NE(h, 0u);
    EXPECT_LT(h, 0x10000u);
    EXPECT_NE(h, HWND_BROADCAST);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(FindBusWindow("probe"), h);
    EXPECT_EQ(GetWindowThreadProcessId(h), GetCurrentThreadId());
    EXPECT_TRUE(DestroyBusWindow(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyBusWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(0));
    HWND next = CreateBusWindow(DefWindowProcA);
    EXPECT_NE(next, h);  // a freed handle is not handed out again at once
    DestroyBusWindow(next);
}

TEST(MessageBus, SendOnTheOwnThreadCallsAtOnce) {
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> seen;
    HWND h = CreateBusWindow([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        seen.emplace_back(w, m, wp, lp);
        return 0x12345678;
    });
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0xABCD, -5), 0x12345678);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_tuple(h, WM_USER + 1, WPARAM{0xABCD}, LPARAM{-5}));
    DestroyBusWindow(h);
}

TEST(MessageBus, SendToAnotherThreadRunsThereAndWaitsForTheResult) {
    std::atomic<DWORD> ranOn{0};
    WindowThread peer([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        ranOn = GetCurrentThreadId();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m == WM_USER ? static_cast<LRESULT>(wp * 2) : 0;
    });
    EXPECT_EQ(SendMessageA(peer.hwnd(), WM_USER, 21, 0), 42);
    EXPECT_EQ(ranOn.load(), peer.threadId());
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
}

// Two threads that send to each other from inside their handlers do not lock up: a thread
// waiting in a send handles what is sent to it.
TEST(MessageBus, SendsBackIntoAWaitingSenderAreHandled) {
    std::atomic<int> mineCalled{0};
    HWND mine = CreateBusWindow([&](HWND, UINT, WPARAM, LPARAM lp) -> LRESULT {
        ++mineCalled;
        EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(static_cast<HWND>(lp)));
        return 7;
    });
    WindowThread peer([&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
        return 100 + SendMessageA(static_cast<HWND>(wp), WM_USER, 0, static_cast<LPARAM>(mine));
    });
    EXPECT_EQ(SendMessageA(peer.hwnd(), WM_USER, mine, 0), 107);
    EXPECT_EQ(mineCalled.load(), 1);
    DestroyBusWindow(mine);
}

TEST(MessageBus, CopyDataHandsTheReceiverACopyForTheCallOnly) {
    std::vector<std::uint8_t> block = {1, 2, 3, 0xFE};
    struct Seen {
        std::uintptr_t dwData = 0;
        DWORD cbData = 0;
        const void* lpData = nullptr;
        std::vector<std::uint8_t> bytes;
        const void* cds = nullptr;
    };
    for (bool crossThread : {false, true}) {
        Seen seen;
        auto proc = [&](HWND, UINT m, WPARAM, LPARAM lp) -> LRESULT {
            if (m != WM_COPYDATA)
                return 0;
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            seen.cds = cds;
            seen.dwData = cds->dwData;
            seen.cbData = cds->cbData;
            seen.lpData = cds->lpData;
            const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
            seen.bytes.assign(p, p + cds->cbData);
            if (cds->cbData)
                static_cast<std::uint8_t*>(cds->lpData)[0] = 0x99;  // scribbles on its own copy only
            return 1;
        };
        std::unique_ptr<WindowThread> peer;
        HWND target;
        if (crossThread) {
            peer = std::make_unique<WindowThread>(proc);
            target = peer->hwnd();
        } else {
            target = CreateBusWindow(proc);
        }
        COPYDATASTRUCT cds{5200, static_cast<DWORD>(block.size()), block.data()};
        EXPECT_EQ(SendMessageA(target, WM_COPYDATA, 0x123, reinterpret_cast<LPARAM>(&cds)), 1);
        EXPECT_EQ(seen.dwData, 5200u);
        EXPECT_EQ(seen.cbData, 4u);
        EXPECT_EQ(seen.bytes, (std::vector<std::uint8_t>{1, 2, 3, 0xFE}));
        EXPECT_NE(seen.lpData, static_cast<const void*>(block.data()));
        EXPECT_NE(seen.cds, static_cast<const void*>(&cds));
        EXPECT_EQ(block[0], 1);
        // An empty block arrives with a null pointer.
        COPYDATASTRUCT empty{1000, 0, nullptr};
        SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty));
        EXPECT_EQ(seen.cbData, 0u);
        EXPECT_EQ(seen.lpData, nullptr);
        EXPECT_FALSE(PostMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
        if (!crossThread)
            DestroyBusWindow(target);
    }
}

TEST(MessageBus, PostedMessagesWaitForTheOwnerInOrder) {
    std::vector<WPARAM> seen;
    HWND h = CreateBusWindow([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        if (m == WM_USER)
            seen.push_back(wp);
        return 0;
    });
    EXPECT_TRUE(PostMessageA(h, WM_USER, 1, 0));
    EXPECT_TRUE(PostMessageA(h, WM_USER, 2, 0));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(WaitBusMessage(0));
    EXPECT_EQ(ProcessPendingMessages(), 2);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(ProcessPendingMessages(), 0);
    // A window that goes takes its posted messages along.
    PostMessageA(h, WM_USER, 3, 0);
    DestroyBusWindow(h);
    EXPECT_EQ(ProcessPendingMessages(), 0);
    EXPECT_EQ(seen.size(), 2u);
}

// A handler that processes messages itself takes the older posted messages first, from the head
// of the queue: posted 1 and 2, where 1's handler posts 3 and processes, arrive 1, 2, 3; the
// outer call does not hand out 2 a second time and stops at what was queued when it began.
TEST(MessageBus, NestedProcessingKeepsThePostedOrder) {
    std::vector<WPARAM> seen;
    HWND h = 0;
    int nested = -1;
    h = CreateBusWindow([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        if (m != WM_USER)
            return 0;
        seen.push_back(wp);
        if (wp == 1) {
            PostMessageA(h, WM_USER, 3, 0);
            nested = ProcessPendingMessages();
        } else if (wp == 4) {
            PostMessageA(h, WM_USER, 5, 0);  // after the call began: left for the next one
        }
        return 0;
    });
    PostMessageA(h, WM_USER, 1, 0);
    PostMessageA(h, WM_USER, 2, 0);
    EXPECT_EQ(ProcessPendingMessages(), 1);  // 1; the nested call handled 2 and 3
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));
    PostMessageA(h, WM_USER, 4, 0);
    EXPECT_EQ(ProcessPendingMessages(), 1);
    EXPECT_EQ(seen.back(), 4u);
    EXPECT_EQ(ProcessPendingMessages(), 1);
    EXPECT_EQ(seen.back(), 5u);
    EXPECT_EQ(ProcessPendingMessages(), 0);
    DestroyBusWindow(h);
}

TEST(MessageBus, PostFromAnotherThreadWakesAWaitingOwner) {
    std::atomic<int> got{0};
    HWND h = CreateBusWindow([&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
        if (m == WM_USER)
            got = static_cast<int>(wp);
        return 0;
    });
    // A slice of the manual source long enough that only the post's wake-up ends the wait early;
    // the post comes once the owner is inside its wait.
    ManualTickSource ticks(0, 5'000'000);
    std::atomic<bool> waiting{false};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread poster([&, h] {
        waiting = ticks.WaitForWaiters(1);
        PostMessageA(h, WM_USER, 9, 0);
    });
    EXPECT_TRUE(WaitBusMessage(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    ProcessPendingMessages();
    EXPECT_EQ(got.load(), 9);
    poster.join();
    EXPECT_TRUE(waiting);
    DestroyBusWindow(h);
}

TEST(MessageBus, BroadcastPostReachesEveryWindow) {
    std::atomic<int> hits{0};
    auto proc = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        if (m == WM_USER + 7)
            ++hits;
        return 0;
    };
    HWND a = CreateBusWindow(proc);
    HWND b = CreateBusWindow(proc);
    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, WM_USER + 7, 0, 0));
    ProcessPendingMessages();
    EXPECT_EQ(hits.load(), 2);
    DestroyBusWindow(a);
    DestroyBusWindow(b);
}

TEST(MessageBus, ThreadMessageWakesAndIsDropped) {
    const DWORD me = GetCurrentThreadId();
    std::thread([me] { EXPECT_TRUE(PostThreadMessageA(me, WM_NULL, 0, 0)); }).join();
    EXPECT_TRUE(WaitBusMessage(0));
    EXPECT_EQ(ProcessPendingMessages(), 1);
    EXPECT_FALSE(WaitBusMessage(0));
    EXPECT_FALSE(PostThreadMessageA(0xFFFFFFF0u, WM_NULL, 0, 0));
}

// The wake hook of a thread runs on the thread that queues a message for it, once the message
// is in the queue (so the woken thread finds it): for a message sent from another thread, a
// posted one and a thread message; not for a send on the own thread (which calls at once), nor
// for a message to another thread. A removed hook runs no more.
TEST(MessageBus, TheWakeHookRunsOnceAMessageIsQueuedForItsThread) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::thread::id> wakes;
    int handled = 0;
    HWND h = CreateBusWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
    const DWORD me = GetCurrentThreadId();
    EXPECT_FALSE(AddWakeHook({}).Installed());
    TWakeHookHandle hook = AddWakeHook([&] {
        std::lock_guard<std::mutex> lock(mutex);
        wakes.push_back(std::this_thread::get_id());
        cv.notify_all();
    });
    EXPECT_TRUE(hook.Installed());
    // Waits for the n-th wake (a wake that never comes fails instead of hanging) and processes
    // what it announced.
    auto woken = [&](size_t n) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return wakes.size() >= n; }))
                << "no wake " << n;
        }
        return ProcessPendingMessages();
    };
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 1);
    EXPECT_TRUE(wakes.empty());

    std::thread([h] { PostMessageA(h, WM_USER, 0, 0); }).join();
    EXPECT_EQ(woken(1), 1);
    std::thread([me] { PostThreadMessageA(me, WM_NULL, 0, 0); }).join();
    EXPECT_EQ(woken(2), 1);
    std::thread sender([h] { SendMessageA(h, WM_USER, 0, 0); });
    EXPECT_EQ(woken(3), 1);
    sender.join();
    EXPECT_EQ(handled, 3);
    for (const std::thread::id& t : wakes) EXPECT_NE(t, std::this_thread::get_id());

    WindowThread peer(DefWindowProcA);
    PostMessageA(peer.hwnd(), WM_USER, 0, 0);
    EXPECT_EQ(SendMessageA(peer.hwnd(), WM_USER, 0, 0), 0);
    peer.Stop();
    EXPECT_EQ(wakes.size(), 3u);

    // A handle moved on keeps the hook; removed, it runs no more.
    TWakeHookHandle moved = std::move(hook);
    EXPECT_FALSE(hook.Installed());
    std::thread([h] { PostMessageA(h, WM_USER, 0, 0); }).join();
    EXPECT_EQ(woken(4), 1);
    moved.Remove();
    EXPECT_FALSE(moved.Installed());
    moved.Remove();
    std::thread([h] { PostMessageA(h, WM_USER, 0, 0); }).join();
    EXPECT_EQ(wakes.size(), 4u);
    ProcessPendingMessages();
    DestroyBusWindow(h);
}

// Each window of a thread installs its own wake hook and removes it when it goes: whatever the
// order in which windows come and go, a message queued for the thread wakes every hook still
// installed, once, and none removed. The steps: +X installs X's hook, -X removes it, ~X removes
// it from another thread (a window that another thread destroys).
TEST(MessageBus, EveryInstalledWakeHookRunsWhateverTheOrderOfRemoval) {
    const std::vector<std::string> orders[] = {
        {"+A", "+B", "-A", "-B"},
        {"+A", "+B", "-B", "-A"},
        {"+A", "+B", "+C", "-A", "-B", "-C"},
        {"+A", "+B", "+C", "-A", "-C", "-B"},
        {"+A", "+B", "+C", "-B", "-A", "-C"},
        {"+A", "+B", "+C", "-B", "-C", "-A"},
        {"+A", "+B", "+C", "-C", "-A", "-B"},
        {"+A", "+B", "+C", "-C", "-B", "-A"},
        // A window goes and a new one comes while others stay.
        {"+A", "+B", "-A", "+C", "-B", "-C"},
        {"+A", "+B", "-A", "+C", "-C", "-B"},
        {"+A", "+B", "-B", "+C", "-A", "-C"},
        {"+A", "-A", "+B", "+C", "-B", "+A", "-C", "-A"},
        // Removed from another thread, in every order, beside removals on the own thread.
        {"+A", "+B", "~A", "-B"},
        {"+A", "+B", "~B", "~A"},
        {"+A", "+B", "+C", "~A", "-C", "~B"},
        {"+A", "+B", "+C", "~B", "-A", "-C"},
        {"+A", "+B", "+C", "-C", "~A", "~B"},
        {"+A", "+B", "~A", "+C", "~C", "-B"},
    };
    HWND h = CreateBusWindow(DefWindowProcA);
    for (const auto& order : orders) {
        std::string trace;
        for (const std::string& step : order) trace += step + " ";
        SCOPED_TRACE(trace);
        std::map<char, TWakeHookHandle> hooks;
        std::map<char, int> runs;
        for (const std::string& step : order) {
            const char window = step[1];
            if (step[0] == '+') {
                hooks[window] = AddWakeHook([&runs, window] { ++runs[window]; });
            } else if (step[0] == '~') {
                std::thread([&hooks, window] { hooks[window].Remove(); }).join();
                EXPECT_FALSE(hooks[window].Installed());
                hooks.erase(window);
            } else {
                hooks.erase(window);
            }
            runs.clear();
            // The hooks run on the posting thread, which has ended when join returns.
            std::thread([h] { PostMessageA(h, WM_USER, 0, 0); }).join();
            std::map<char, int> expected;
            for (const auto& [w, handle] : hooks) expected[w] = 1;
            EXPECT_EQ(runs, expected) << "after " << step;
            EXPECT_EQ(ProcessPendingMessages(), 1);
        }
    }
    DestroyBusWindow(h);
}

// A window that another thread destroys while messages keep coming for the thread: its hook
// stops at some message, every other hook runs for every message, before and after.
TEST(MessageBus, AHookRemovedOnAnotherThreadWhileMessagesComeLeavesTheOthersRunning) {
    HWND h = CreateBusWindow(DefWindowProcA);
    std::atomic<int> a{0}, b{0}, c{0};
    TWakeHookHandle hookA = AddWakeHook([&a] { ++a; });
    TWakeHookHandle hookB = AddWakeHook([&b] { ++b; });
    TWakeHookHandle hookC = AddWakeHook([&c] { ++c; });
    constexpr int kPosts = 300;
    std::thread poster([h] {
        for (int i = 0; i < kPosts; ++i)
            PostMessageA(h, WM_USER, 0, 0);
    });
    std::thread remover([&hookB] { hookB.Remove(); });
    poster.join();
    remover.join();
    EXPECT_EQ(a.load(), kPosts);
    EXPECT_EQ(c.load(), kPosts);
    EXPECT_LE(b.load(), kPosts);
    EXPECT_EQ(ProcessPendingMessages(), kPosts);
    a = b = c = 0;
    std::thread([h] { PostMessageA(h, WM_USER, 0, 0); }).join();
    EXPECT_EQ(a.load(), 1);
    EXPECT_EQ(b.load(), 0);
    EXPECT_EQ(c.load(), 1);
    EXPECT_EQ(ProcessPendingMessages(), 1);
    DestroyBusWindow(h);
}

// A hook that outlives its thread's queue is removed without harm.
TEST(MessageBus, AWakeHookOfAThreadThatHasEndedIsRemovedWithoutHarm) {
    TWakeHookHandle hook;
    std::thread([&hook] { hook = AddWakeHook([] {}); }).join();
    EXPECT_TRUE(hook.Installed());
    hook.Remove();
    EXPECT_FALSE(hook.Installed());
}

TEST(MessageBus, WaitRunsOnTheTickSource) {
    ManualTickSource ticks(0xFFFFFFF0u);  // the wait also spans the counter's wrap
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitBusMessage(30000));
    EXPECT_GT(TicksSince(0xFFFFFFF0u, GetTickCount()), 30000u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(MessageBus, AThreadThatEndsTakesItsWindowsAndReleasesItsSenders) {
    HWND gone;
    {
        WindowThread peer(DefWindowProcA);
        peer.destroyOnExit_ = false;
        gone = peer.hwnd();
        EXPECT_TRUE(IsWindow(gone));
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);

    // A sender blocked on a thread that ends without handling its message gets 0.
    // The thread ends once the send is queued for it, without handling it.
    std::promise<HWND> made;
    std::atomic<bool> queued{false};
    std::thread silent([&] {
        made.set_value(CreateBusWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; }));
        queued = WaitBusMessageRealTime(10'000'000);
    });
    HWND h = made.get_future().get();
    auto result = std::async(std::launch::async, [h] { return SendMessageA(h, WM_USER, 0, 0); });
    silent.join();
    EXPECT_TRUE(queued);
    EXPECT_EQ(result.get(), 0);
}

} // namespace
