/*
 * Provides the process-wide tick source: a system source over the steady clock, used whenever none
 * is installed, and a manual test source whose time moves by the amount each Sleep or WaitFor asks
 * for. While a manual source is installed, each Deadline adds its time-out to a shared count that
 * tests wait on before moving time, and each sleep first polls the registered peers' busy checks
 * for up to 5 real seconds. Holds taken with HoldManualTime keep those sleeps from moving time.
 * Installation is one atomic pointer swap; a ManualTickSource installs itself when made and puts
 * back its predecessor when destroyed.
 */
#include "platform/Tick.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace platform {

namespace {

class SystemTickSource : public TickSource {
public:
    std::uint32_t Ticks() override {
        using namespace std::chrono;
        // Only the low 32 bits of the millisecond count are kept; the steady clock's epoch is
        // arbitrary, so only differences between values mean anything.
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(std::uint32_t ms) override {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) override {
        // Returns on a notify, on the time-out or spuriously, with the caller's lock held again.
        cv.wait_for(lock, std::chrono::milliseconds(ms));
    }
};

// The system source is never stored in g_source: SetTickSource maps it to nullptr, and nullptr is
// what RealTime and CountDeadline test for.
SystemTickSource g_system;
std::atomic<TickSource*> g_source{nullptr};
// Sleeps under manual time move the clock only while this count is 0 or below.
std::atomic<int> g_holds{0};

// The deadlines pending on a source other than the system's, by time-out.
struct PendingDeadlines {
    std::mutex mutex;
    std::condition_variable changed;
    // Time-out in ms to the number of live counted deadlines; an entry is erased when it drops to
    // zero, so a missing key means none.
    std::map<std::uint32_t, std::size_t> count;
};
PendingDeadlines& Pending() {
    static PendingDeadlines p;
    return p;
}
// The result is stored in the Deadline, so its destructor uncounts only what was counted even if
// the source changes in between.
bool CountDeadline(std::uint32_t timeout) {
    if (g_source.load(std::memory_order_acquire) == nullptr)
        return false;
    PendingDeadlines& p = Pending();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.count[timeout];
    }
    // Notified after the lock is released so that AwaitDeadlines re-checks its predicate.
    p.changed.notify_all();
    return true;
}
void UncountDeadline(std::uint32_t timeout) {
    PendingDeadlines& p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.count.find(timeout);
    if (it != p.count.end() && --it->second == 0)
        p.count.erase(it);
}

// The registered peers; a check runs under the lock, so a peer that goes waits for it.
std::mutex g_peersMutex;
// Addresses of the busy_ members of live ManualTimePeer objects; each destructor removes its entry
// under g_peersMutex before the member goes away.
std::vector<const std::function<bool()>*> g_peers;

bool PeerBusy() {
    std::lock_guard<std::mutex> lock(g_peersMutex);
    // Stops at the first peer that reports itself busy.
    return std::any_of(g_peers.begin(), g_peers.end(), [](const auto* busy) { return (*busy)(); });
}

// Lets a busy peer finish before manual time moves; a peer busy for longer is not waited for.
void AwaitIdlePeers() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (PeerBusy() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

} // namespace

Deadline::Deadline(std::uint32_t timeoutMs)
    : start_(GetTickCount()), timeout_(timeoutMs), counted_(CountDeadline(timeoutMs)) {}

// A counted copy counts again, so that each object's destructor removes exactly one entry; a copy
// of an uncounted deadline stays uncounted.
Deadline::Deadline(const Deadline& other)
    : start_(other.start_), timeout_(other.timeout_), counted_(other.counted_ && CountDeadline(other.timeout_)) {}

Deadline& Deadline::operator=(const Deadline& other) {
    if (this != &other) {
        // The old time-out is uncounted before the new one is taken; self-assignment is skipped so
        // the count is not dropped.
        if (counted_)
            UncountDeadline(timeout_);
        start_ = other.start_;
        timeout_ = other.timeout_;
        counted_ = other.counted_ && CountDeadline(timeout_);
    }
    return *this;
}

Deadline::~Deadline() {
    if (counted_)
        UncountDeadline(timeout_);
}

ManualTimePeer::ManualTimePeer(std::function<bool()> busy) : busy_(std::move(busy)) {
    std::lock_guard<std::mutex> lock(g_peersMutex);
    g_peers.push_back(&busy_);
}

ManualTimePeer::~ManualTimePeer() {
    std::lock_guard<std::mutex> lock(g_peersMutex);
    g_peers.erase(std::remove(g_peers.begin(), g_peers.end(), &busy_), g_peers.end());
}

// Counts a thread inside Sleep or WaitFor for WaitForWaiters.
struct ManualTickSource::Waiting {
    explicit Waiting(ManualTickSource& s) : source(s) {
        // Entering notifies so WaitForWaiters re-checks; leaving does not, since that wait looks
        // only for the count to rise.
        std::lock_guard<std::mutex> lock(source.mutex_);
        ++source.waiters_;
        source.waitersChanged_.notify_all();
    }
    ~Waiting() {
        std::lock_guard<std::mutex> lock(source.mutex_);
        --source.waiters_;
    }
    ManualTickSource& source;
};

TickSource& Tick() {
    TickSource* s = g_source.load(std::memory_order_acquire);
    // The acquire load pairs with the release store in SetTickSource.
    return s ? *s : g_system;
}

void SetTickSource(TickSource* source) {
    g_source.store(source == &g_system ? nullptr : source, std::memory_order_release);
}

bool RealTime() { return g_source.load(std::memory_order_acquire) == nullptr; }

void HoldManualTime() { ++g_holds; }
void ReleaseManualTime() { --g_holds; }

std::uint32_t GetTickCount() { return Tick().Ticks(); }
void Sleep(std::uint32_t ms) { Tick().Sleep(ms); }

ManualTickSource::ManualTickSource(std::uint32_t start, std::uint32_t realSliceUs)
    : now_(start), sliceUs_(realSliceUs), previous_(&Tick()) {
    SetTickSource(this);
}

ManualTickSource::~ManualTickSource() { SetTickSource(previous_ == this ? nullptr : previous_); }

std::uint32_t ManualTickSource::Ticks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualTickSource::Advance(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unsigned addition wraps modulo 2^32: 0xFFFFFF00 plus 0x200 gives 0x100, which TicksSince
    // still measures correctly.
    now_ += ms;
}

bool ManualTickSource::WaitForWaiters(std::size_t n, std::uint32_t realMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return waitersChanged_.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return waiters_ >= n; });
}

// The real slice comes first, so that a request just written has reached its peer's line
// before the peers are asked.
void ManualTickSource::Sleep(std::uint32_t ms) {
    // The thread counts as a waiter before its real slice begins, so a test in WaitForWaiters sees
    // it at once.
    Waiting waiting(*this);
    std::this_thread::sleep_for(std::chrono::microseconds(sliceUs_));
    AwaitIdlePeers();
    // While a hold is taken, time stays put and the sleeper's deadline comes no nearer.
    if (g_holds.load() <= 0)
        Advance(ms);
}

void ManualTickSource::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) {
    Waiting waiting(*this);
    // The real slice waits on the caller's condition variable, releasing the caller's lock, and
    // ends early on a notify; time still moves by the full ms below.
    cv.wait_for(lock, std::chrono::microseconds(sliceUs_));
    if (PeerBusy()) {
        // The caller's lock is released while peers are awaited and taken again before returning,
        // as the WaitFor contract requires.
        lock.unlock();
        AwaitIdlePeers();
        lock.lock();
    }
    if (g_holds.load() <= 0)
        Advance(ms);
}

// Reads the process-wide count, not one kept per source.
std::size_t ManualTickSource::PendingDeadlines(std::uint32_t timeoutMs) const {
    auto& p = Pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.count.find(timeoutMs);
    return it == p.count.end() ? 0 : it->second;
}

bool ManualTickSource::AwaitDeadlines(std::uint32_t timeoutMs, std::size_t count, std::uint32_t limitMs) const {
    auto& p = Pending();
    std::unique_lock<std::mutex> lock(p.mutex);
    // Re-checked on each notify from CountDeadline, under the same mutex that guards the count.
    return p.changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] {
        auto it = p.count.find(timeoutMs);
        return it != p.count.end() && it->second >= count;
    });
}

} // namespace platform
