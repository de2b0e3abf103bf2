#pragma once
// The tick source: 32-bit millisecond ticks and the sleeps of waits that poll. Tests install a
// manual source whose time moves only when a waiter sleeps, so waits of many seconds run in
// milliseconds. Deadlines compare elapsed ticks, which stays right when the counter wraps.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class TickSource {
public:
    virtual ~TickSource() = default;
    // Milliseconds since an arbitrary start; wraps after 2^32 ms.
    virtual std::uint32_t Ticks() = 0;
    // Sleeps ms milliseconds (0 gives the processor up once).
    virtual void Sleep(std::uint32_t ms) = 0;
    // Waits on cv (lock held by the caller) until notified or ms milliseconds have passed;
    // spurious wake-ups are the caller's to handle, as with a condition variable.
    virtual void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) = 0;
};

// The installed source; without one, the steady clock of the system.
TickSource& Tick();
// Installs a source (not owned); nullptr restores the system's.
void SetTickSource(TickSource* source);

// Shortcuts through the installed source.
std::uint32_t GetTickCount();
void Sleep(std::uint32_t ms);
// True while the system's clock is the source: a wait may then block on a device (which wakes
// it at once) instead of sleeping, since no test's manual time has to move by its sleeps.
bool RealTime();

// Milliseconds from start to now, right across a wrap of the counter.
inline std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now) { return now - start; }

// A deadline of a wait: expired once more than timeout ms have passed since it was started.
// While a source other than the system's is installed, it counts as pending from its start until
// it is destroyed (see ManualTickSource::AwaitDeadlines).
class Deadline {
public:
    explicit Deadline(std::uint32_t timeoutMs);
    Deadline(const Deadline& other);
    Deadline& operator=(const Deadline& other);
    ~Deadline();
    bool Expired() const { return TicksSince(start_, GetTickCount()) > timeout_; }
    std::uint32_t Elapsed() const { return TicksSince(start_, GetTickCount()); }

private:
    std::uint32_t start_;
    std::uint32_t timeout_;
    bool counted_;
};

// A test peer that is busy with an answer holds manual time still (it counts, so several may
// hold at once); a waiter then sleeps its real slices without its virtual deadline coming
// nearer. It has no effect on the system's source.
void HoldManualTime();
void ReleaseManualTime();

// A test peer that answers on a thread of its own behind a line (a fake device on a
// pseudo-terminal) cannot take a hold before it has seen the request. It registers a check
// instead, asked by every sleep and wait under manual time before time moves on: while the
// check says the peer is busy (a request waiting on its line, an answer being made), the
// sleeper waits in real time (up to 5 s) for it. The check runs on the sleeper's thread, must
// not block (beyond the kernel's handing on of bytes written), and is not asked once its object is gone.
class ManualTimePeer {
public:
    explicit ManualTimePeer(std::function<bool()> busy);
    ~ManualTimePeer();
    ManualTimePeer(const ManualTimePeer&) = delete;
    ManualTimePeer& operator=(const ManualTimePeer&) = delete;

private:
    std::function<bool()> busy_;
};

// Test source: time stands still until a waiter sleeps; a sleep of n ms moves it on by n and
// really sleeps a short slice, so polling threads neither spin a core nor take the real time.
// Advance moves time from outside; the start value lets tests put the wrap in reach.
class ManualTickSource : public TickSource {
public:
    explicit ManualTickSource(std::uint32_t start = 0, std::uint32_t realSliceUs = 200);
    ~ManualTickSource() override;
    ManualTickSource(const ManualTickSource&) = delete;
    ManualTickSource& operator=(const ManualTickSource&) = delete;

    std::uint32_t Ticks() override;
    void Sleep(std::uint32_t ms) override;
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) override;
    void Advance(std::uint32_t ms);
    // Waits in real time (at most realMs) until n threads are inside this source's Sleep or
    // WaitFor; true when they are. A test moves the time only once the waiter it should
    // release is in its wait. (A waiter in WaitFor counts before its cv.wait_for has released
    // the caller's lock: taking that lock after this returns meets the waiter inside its wait.)
    bool WaitForWaiters(std::size_t n, std::uint32_t realMs = 10000);

    // The deadlines of this time-out that have started and not yet been destroyed: a test moves
    // the clock past a wait's deadline only once that wait has taken it, or the wait would start
    // from the moved clock and never end.
    std::size_t PendingDeadlines(std::uint32_t timeoutMs) const;
    // Waits in real time, up to limitMs, until at least count such deadlines are pending; false
    // when they were not.
    bool AwaitDeadlines(std::uint32_t timeoutMs, std::size_t count = 1, std::uint32_t limitMs = 30000) const;

private:
    struct Waiting;
    std::mutex mutex_;
    std::condition_variable waitersChanged_;
    std::size_t waiters_ = 0;
    std::uint32_t now_;
    std::uint32_t sliceUs_;
    TickSource* previous_;
};

} // namespace platform
