/*
 * Emulates, inside one process, the window-message calls the program uses: windows are handles in
 * a global bus that map to a procedure and the thread that made them, and each thread gets a queue
 * of sent calls and posted messages the first time it touches the bus. SendMessageA runs the
 * procedure directly on the owner's thread, or queues a SentCall on the owner's queue and blocks,
 * handling calls sent to itself meanwhile, until the owner runs it and Finish wakes the sender.
 * PostMessageA and PostThreadMessageA only queue, and wake hooks tell a thread waiting elsewhere
 * that something arrived. A destroyed window or an ended thread releases its waiting senders with
 * result 0.
 */
#include "platform/bus/MessageBus.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Tick.h"

namespace platform {

namespace {

struct ThreadQueue;

// A message sent across threads: the receiver's thread handles it and fills in the result.
struct SentCall {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    COPYDATASTRUCT copy{};            // the receiver's copy of a WM_COPYDATA block
    std::vector<std::uint8_t> bytes;  // its bytes
    LRESULT result = 0;
    bool done = false;
    // Holding the sender's queue lets Finish lock it and notify its condition variable even after
    // the sending thread has ended.
    std::shared_ptr<ThreadQueue> sender;
};

struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::uint64_t seq = 0;  // order of posting on this queue
};

// The wake hooks of a thread by their number, in the order they were installed. The list is
// replaced whenever a hook comes or goes, so that a waker takes it under the queue's lock and
// calls it after.
using WakeList = std::vector<std::pair<std::uint64_t, std::shared_ptr<const TWakeHook>>>;

// One per thread. mutex guards sent, posted, nextSeq, alive and wake; cv is notified when
// something is queued here and, through Finish, when a call this thread sent is done.
struct ThreadQueue {
    DWORD id = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<SentCall>> sent;
    std::deque<Posted> posted;
    std::uint64_t nextSeq = 0;
    // Cleared by ShutDownQueue; senders and posters check it under the lock and give up once it is
    // false.
    bool alive = true;
    std::shared_ptr<const WakeList> wake;  // called after a message is queued here
    // Hook ids start at 1 because a handle with id 0 has nothing to remove.
    std::uint64_t nextWake = 1;
};

// Calls a queue's wake hooks, taken under its lock, once that lock is released.
void Wake(const std::shared_ptr<const WakeList>& wake) {
    // Runs with no lock held, so a hook may call back into the bus.
    if (wake)
        for (const auto& [id, hook] : *wake)
            (*hook)();
}

struct Window {
    // The procedure sits behind a shared pointer so that a Window copied out by LookUp can still
    // call it after the window is destroyed.
    std::shared_ptr<WNDPROC> proc;
    std::shared_ptr<ThreadQueue> owner;
    std::string name;
    // Creation order, by which EnumBusWindows sorts; handle order differs once handles have gone
    // round.
    std::uint64_t order;
};

// The bus outlives every thread's queue holder, so it is never destroyed.
struct Bus {
    std::mutex mutex;
    std::map<HWND, Window> windows;
    std::map<std::string, UINT> names;
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    // Next number for RegisterWindowMessageA, which hands out nothing past 0xFFFF.
    UINT nextMessage = 0xC000;
    HWND nextHandle = 0x100;
    std::uint64_t order = 0;
    // Thread ids start at 1, so 0 from GetWindowThreadProcessId means no such window.
    DWORD nextThread = 1;
};

Bus& TheBus() {
    static Bus* bus = new Bus;
    return *bus;
}

void Finish(const std::shared_ptr<SentCall>& call, LRESULT result) {
    auto sender = call->sender;
    // result and done are written under the sender's lock, the same lock its wait checks them
    // under, so the notify cannot be missed.
    std::lock_guard<std::mutex> lock(sender->mutex);
    call->result = result;
    call->done = true;
    sender->cv.notify_all();
}

void ShutDownQueue(const std::shared_ptr<ThreadQueue>& q);

// The calling thread's queue; made on first use and shut down when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    QueueHolder() : queue(std::make_shared<ThreadQueue>()) {
        Bus& bus = TheBus();
        std::lock_guard<std::mutex> lock(bus.mutex);
        queue->id = bus.nextThread++;
        // Only a weak reference is kept, so PostThreadMessageA finds the queue while its thread
        // lives without keeping it alive.
        bus.queues[queue->id] = queue;
    }
    ~QueueHolder() { ShutDownQueue(queue); }
};

const std::shared_ptr<ThreadQueue>& OwnQueue() {
    // Constructed on a thread's first call; its destructor at thread exit runs ShutDownQueue.
    thread_local QueueHolder holder;
    return holder.queue;
}

// A thread that ends takes its windows with it; whoever waits on it gets 0.
void ShutDownQueue(const std::shared_ptr<ThreadQueue>& q) {
    Bus& bus = TheBus();
    {
        std::lock_guard<std::mutex> lock(bus.mutex);
        // Windows are removed first, so new sends and posts no longer find them.
        for (auto it = bus.windows.begin(); it != bus.windows.end();)
            it = it->second.owner == q ? bus.windows.erase(it) : std::next(it);
        bus.queues.erase(q->id);
    }
    std::deque<std::shared_ptr<SentCall>> pending;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->alive = false;
        // alive is cleared and the sent calls taken in one locked step, so nothing can be queued
        // after; the taken calls are answered 0 outside the lock, and posted messages are dropped.
        pending.swap(q->sent);
        q->posted.clear();
    }
    for (auto& call : pending)
        Finish(call, 0);
}

bool LookUp(HWND hwnd, Window& out) {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    auto it = bus.windows.find(hwnd);
    if (it == bus.windows.end())
        return false;
    // A copy is returned so the caller can use the window without holding the bus lock.
    out = it->second;
    return true;
}

// The receiver's copy of a copy-data block (bytes into storage, pointer fixed up).
void CopyBlock(LPARAM lParam, COPYDATASTRUCT& copy, std::vector<std::uint8_t>& storage) {
    const auto* src = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // A null lParam leaves a zeroed block and no bytes.
    copy = {};
    storage.clear();
    if (!src)
        return;
    copy.dwData = src->dwData;
    copy.cbData = src->cbData;
    if (src->cbData != 0 && src->lpData) {
        const auto* p = static_cast<const std::uint8_t*>(src->lpData);
        storage.assign(p, p + src->cbData);
        copy.lpData = storage.data();
    } else {
        // In this branch the copy ends with no data and a size of 0.
        copy.cbData = src->lpData ? src->cbData : 0;
        copy.lpData = nullptr;
    }
}

LRESULT CallProc(const Window& w, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Called with no lock held, so a procedure may send, post or create windows itself.
    return (*w.proc)(hwnd, msg, wParam, lParam);
}

void HandleSent(const std::shared_ptr<SentCall>& call) {
    Window w;
    LRESULT result = 0;
    if (LookUp(call->hwnd, w)) {
        // A window gone before its call is handled answers 0; WM_COPYDATA gets a pointer to the
        // receiver's copy, and a null lParam stays null.
        LPARAM lp = call->msg == WM_COPYDATA ? (call->lParam ? reinterpret_cast<LPARAM>(&call->copy) : 0)
                                             : call->lParam;
        result = CallProc(w, call->hwnd, call->msg, call->wParam, lp);
    }
    Finish(call, result);
}

// Handles every message sent to the calling thread that is waiting; returns how many.
int HandleIncomingSends(const std::shared_ptr<ThreadQueue>& q) {
    int n = 0;
    for (;;) {
        std::shared_ptr<SentCall> call;
        {
            // One call is taken per lock, so a handler may send or queue in turn, and calls that
            // arrive meanwhile are handled by the same loop.
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->sent.empty())
                return n;
            call = q->sent.front();
            q->sent.pop_front();
        }
        HandleSent(call);
        ++n;
    }
}

std::string Folded(const char* name) {
    std::string s(name);
    // Names are folded to upper case so registration ignores case.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

HWND CreateBusWindow(WNDPROC proc, const std::string& name) {
    // The queue is obtained before the bus lock is taken, because making it takes that lock
    // itself.
    auto owner = OwnQueue();
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Handles go round 0x100..0xFFFE, so a handle just freed is not handed out again at once.
    for (unsigned tries = 0; tries < 0xFF00; ++tries) {
        HWND h = bus.nextHandle;
        // After 0xFFFE it goes back to 0x100; the 0xFF00 tries cover every handle in that range,
        // and 0 is returned when all are in use.
        bus.nextHandle = bus.nextHandle >= 0xFFFE ? 0x100 : bus.nextHandle + 1;
        if (bus.windows.count(h) == 0) {
            bus.windows[h] = Window{std::make_shared<WNDPROC>(std::move(proc)), owner, name, bus.order++};
            return h;
        }
    }
    return 0;
}

bool DestroyBusWindow(HWND hwnd) {
    std::shared_ptr<ThreadQueue> owner;
    {
        Bus& bus = TheBus();
        std::lock_guard<std::mutex> lock(bus.mutex);
        auto it = bus.windows.find(hwnd);
        if (it == bus.windows.end())
            return false;
        // The owner is taken out so its queue can be purged after the bus lock is released; the
        // two locks are never held together.
        owner = it->second.owner;
        bus.windows.erase(it);
    }
    std::deque<std::shared_ptr<SentCall>> orphans;
    {
        std::lock_guard<std::mutex> lock(owner->mutex);
        // Posted messages for this window are dropped, and calls sent to it are answered 0 outside
        // the lock.
        std::erase_if(owner->posted, [hwnd](const Posted& p) { return p.hwnd == hwnd; });
        for (auto it = owner->sent.begin(); it != owner->sent.end();) {
            if ((*it)->hwnd == hwnd) {
                orphans.push_back(*it);
                it = owner->sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& call : orphans)
        Finish(call, 0);
    return true;
}

bool IsWindow(HWND hwnd) {
    Window w;
    // 0 is never a handle, so it is rejected without a lookup.
    return hwnd != 0 && LookUp(hwnd, w);
}

std::vector<HWND> EnumBusWindows() {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    std::vector<std::pair<std::uint64_t, HWND>> all;
    for (const auto& [h, w] : bus.windows)
        all.emplace_back(w.order, h);
    std::sort(all.begin(), all.end());
    std::vector<HWND> out;
    for (const auto& e : all)
        out.push_back(e.second);
    return out;
}

HWND FindBusWindow(const std::string& name) {
    // Each handle from the snapshot is looked up again, so windows destroyed meanwhile are
    // skipped; among equal names the earliest created wins.
    for (HWND h : EnumBusWindows()) {
        Window w;
        if (LookUp(h, w) && w.name == name)
            return h;
    }
    return 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd) {
    Window w;
    // The owner's id is a bus thread number, not an operating-system thread id.
    return LookUp(hwnd, w) ? w.owner->id : 0;
}

// The first call on a thread creates its queue and so its id.
DWORD GetCurrentThreadId() { return OwnQueue()->id; }

UINT RegisterWindowMessageA(const char* name) {
    // Null or empty names get 0.
    if (!name || !*name)
        return 0;
    std::string key = Folded(name);
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.mutex);
    auto it = bus.names.find(key);
    // A name registered before, in any case, returns the same number.
    if (it != bus.names.end())
        return it->second;
    if (bus.nextMessage > 0xFFFF)
        return 0;
    UINT n = bus.nextMessage++;
    bus.names.emplace(key, n);
    return n;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window w;
    if (hwnd == 0 || !LookUp(hwnd, w))
        return 0;
    const auto& own = OwnQueue();
    if (w.owner == own) {
        // On the owner's thread the procedure is called at once, without queueing.
        if (msg != WM_COPYDATA)
            return CallProc(w, hwnd, msg, wParam, lParam);
        COPYDATASTRUCT copy;
        std::vector<std::uint8_t> bytes;
        // Even on the same thread the procedure sees a private copy of the block.
        CopyBlock(lParam, copy, bytes);
        return CallProc(w, hwnd, msg, wParam, lParam ? reinterpret_cast<LPARAM>(&copy) : 0);
    }
    auto call = std::make_shared<SentCall>();
    call->hwnd = hwnd;
    call->msg = msg;
    call->wParam = wParam;
    call->lParam = lParam;
    call->sender = own;
    if (msg == WM_COPYDATA)
        CopyBlock(lParam, call->copy, call->bytes);
    std::shared_ptr<const WakeList> wake;
    {
        std::lock_guard<std::mutex> lock(w.owner->mutex);
        // An owner whose thread has ended answers 0 without queueing.
        if (!w.owner->alive)
            return 0;
        w.owner->sent.push_back(call);
        w.owner->cv.notify_all();
        // The wake list is read under the lock and called only after it is released.
        wake = w.owner->wake;
    }
    Wake(wake);
    // Wait for the answer, handling what others send to this thread meanwhile, so that two
    // threads sending to each other do not lock up.
    for (;;) {
        HandleIncomingSends(own);
        std::unique_lock<std::mutex> lock(own->mutex);
        if (call->done)
            return call->result;
        // A call that arrived after the handling above is handled before waiting.
        if (!own->sent.empty())
            continue;
        // Finish notifies own->cv under own->mutex, which this predicate reads under.
        own->cv.wait(lock, [&] { return call->done || !own->sent.empty(); });
        if (call->done)
            return call->result;
    }
}

bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Posting WM_COPYDATA is refused.
    if (msg == WM_COPYDATA)
        return false;
    if (hwnd == HWND_BROADCAST) {
        // Each window is posted in creation order; results are ignored and true is returned even
        // with no windows.
        for (HWND h : EnumBusWindows())
            PostMessageA(h, msg, wParam, lParam);
        return true;
    }
    Window w;
    if (hwnd == 0 || !LookUp(hwnd, w))
        return false;
    std::shared_ptr<const WakeList> wake;
    {
        std::lock_guard<std::mutex> lock(w.owner->mutex);
        if (!w.owner->alive)
            return false;
        // seq numbers posts per queue so ProcessPendingMessages can stop at those posted after it
        // began.
        w.owner->posted.push_back({hwnd, msg, wParam, lParam, w.owner->nextSeq++});
        w.owner->cv.notify_all();
        wake = w.owner->wake;
    }
    Wake(wake);
    return true;
}

bool PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        Bus& bus = TheBus();
        std::lock_guard<std::mutex> lock(bus.mutex);
        auto it = bus.queues.find(threadId);
        if (it != bus.queues.end())
            q = it->second.lock();
    }
    // An unknown or ended thread, or WM_COPYDATA, returns false.
    if (!q || msg == WM_COPYDATA)
        return false;
    std::shared_ptr<const WakeList> wake;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        if (!q->alive)
            return false;
        // hwnd 0 marks a thread message; ProcessPendingMessages counts it but calls no procedure.
        q->posted.push_back({0, msg, wParam, lParam, q->nextSeq++});
        q->cv.notify_all();
        wake = q->wake;
    }
    Wake(wake);
    return true;
}

TWakeHookHandle AddWakeHook(TWakeHook hook) {
    TWakeHookHandle handle;
    if (!hook)
        return handle;
    const auto& own = OwnQueue();
    std::lock_guard<std::mutex> lock(own->mutex);
    // A new list is built and swapped in, so a waker already holding the old list keeps calling it
    // unchanged.
    auto list = own->wake ? std::make_shared<WakeList>(*own->wake) : std::make_shared<WakeList>();
    handle.id_ = own->nextWake++;
    list->emplace_back(handle.id_, std::make_shared<const TWakeHook>(std::move(hook)));
    own->wake = std::move(list);
    // The handle refers to the queue only weakly; Remove does nothing once the queue is gone.
    handle.queue_ = own;
    return handle;
}

TWakeHookHandle::TWakeHookHandle(TWakeHookHandle&& other) noexcept
    : queue_(std::move(other.queue_)), id_(std::exchange(other.id_, 0)) {}

TWakeHookHandle& TWakeHookHandle::operator=(TWakeHookHandle&& other) noexcept {
    if (this != &other) {
        // This handle's own hook is removed before it takes over the other's.
        Remove();
        queue_ = std::move(other.queue_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void TWakeHookHandle::Remove() {
    // id and queue are cleared first, so a second Remove is a no-op.
    const std::uint64_t id = std::exchange(id_, 0);
    const auto q = std::static_pointer_cast<ThreadQueue>(std::exchange(queue_, {}).lock());
    if (id == 0 || !q)
        return;
    std::lock_guard<std::mutex> lock(q->mutex);
    if (!q->wake)
        return;
    auto list = std::make_shared<WakeList>(*q->wake);
    std::erase_if(*list, [id](const auto& entry) { return entry.first == id; });
    // An empty list is stored as null, which Wake skips.
    q->wake = list->empty() ? nullptr : std::move(list);
}

int ProcessPendingMessages() {
    const auto& own = OwnQueue();
    int n = HandleIncomingSends(own);
    // Posted messages are taken from the head one at a time, so that a handler that processes
    // messages itself gets the older ones first; the call ends at those posted after it began.
    std::uint64_t end;
    {
        std::lock_guard<std::mutex> lock(own->mutex);
        // With seqs 5 and 6 queued, end is 7; a message a handler posts gets seq 7 and is left for
        // the next call.
        end = own->nextSeq;
    }
    for (;;) {
        Posted p;
        {
            std::lock_guard<std::mutex> lock(own->mutex);
            if (own->posted.empty() || own->posted.front().seq >= end)
                break;
            p = own->posted.front();
            own->posted.pop_front();
        }
        // Sent messages go first, also between the posted ones.
        n += HandleIncomingSends(own);
        ++n;
        Window w;
        // A message whose window is gone or belongs to another thread calls nothing but is still
        // counted.
        if (p.hwnd != 0 && LookUp(p.hwnd, w) && w.owner == own)
            CallProc(w, p.hwnd, p.msg, p.wParam, p.lParam);
    }
    return n;
}

bool WaitBusMessage(std::uint32_t ms) {
    const auto& own = OwnQueue();
    std::unique_lock<std::mutex> lock(own->mutex);
    auto pending = [&] { return !own->sent.empty() || !own->posted.empty(); };
    // A time-out of 0 only polls.
    if (pending() || ms == 0)
        return pending();
    // Taken from the installed source; under manual time this wait counts as a pending deadline
    // for AwaitDeadlines.
    const Deadline deadline(ms);
    while (!pending() && !deadline.Expired())
        Tick().WaitFor(own->cv, lock, std::max<std::uint32_t>(1, ms - std::min(ms, deadline.Elapsed())));
    return pending();
}

bool WaitBusMessageRealTime(std::uint32_t us) {
    const auto& own = OwnQueue();
    std::unique_lock<std::mutex> lock(own->mutex);
    // Waits on the real clock, bypassing the tick source, so manual time does not move.
    return own->cv.wait_for(lock, std::chrono::microseconds(us),
                            [&] { return !own->sent.empty() || !own->posted.empty(); });
}

} // namespace platform
