#pragma once
// The window-message bus: our in-process stand-in for the window messages through which the
// engineering-tool side talks (and through which a real adapter would bridge to the tool).
// A window is a handle below 0x10000 with a procedure; it belongs to the thread that created it,
// and its procedure runs only on that thread. Every thread has one queue: posted messages wait
// there until the thread processes its pending messages; a message sent from another thread
// waits there too while the sender blocks, and is handled whenever the owner processes
// messages (also while the owner itself blocks in a send of its own).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using HWND = std::uint32_t;     // 0 = none
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_USER = 0x0400;
// Posts to every window of the bus (post only).
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

// The copy-data block of WM_COPYDATA, passed by address in lParam. The receiver gets the
// address of a copy (bytes included) that is valid for the duration of its call only.
struct COPYDATASTRUCT {
    std::uintptr_t dwData;
    DWORD cbData;
    void* lpData;
};

// A window procedure: (window, message, wParam, lParam) -> result.
using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a window owned by the calling thread; 0 when all handles are in use. The name is
// for the log and FindBusWindow only.
HWND CreateBusWindow(WNDPROC proc, const std::string& name = {});
// Removes a window; its pending posted messages are dropped and senders waiting on it get 0.
// Call it from the owner thread so that no call of its procedure is still running afterwards.
bool DestroyBusWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// The handles of all windows, in creation order.
std::vector<HWND> EnumBusWindows();
// The first window of that name, or 0.
HWND FindBusWindow(const std::string& name);
// Thread id of the window's owner (0 for no window), and of the calling thread.
DWORD GetWindowThreadProcessId(HWND hwnd);
DWORD GetCurrentThreadId();

// The number registered for a message name, 0xC000..0xFFFF; the same name (compared without
// regard to case) gives the same number. 0 for an empty name or when the range is used up.
UINT RegisterWindowMessageA(const char* name);

// The default procedure: 0 for every message.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure and returns its result: directly when the window belongs to the
// calling thread, otherwise through the owner's queue while the caller waits (and handles the
// messages sent to its own thread meanwhile). 0 when there is no such window or its thread ends.
// WM_COPYDATA copies the block of lParam first.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts the message into the owner's queue and returns at once; false when there is no such
// window or for WM_COPYDATA (whose block could not outlive the call).
bool PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts a message without window into the queue of a thread (a wake-up for a waiting thread;
// processing drops it). False when that thread has no queue.
bool PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

// A function that the bus calls whenever a message is queued for the thread that installed it
// (sent from another thread, posted, or a thread message). It runs on the queuing thread, after
// the message is queued and outside the bus's locks. A thread whose event loop is not the bus's
// own (Qt's) installs one to wake that loop when there is something to process, instead of
// looking at its queue every few milliseconds. A call that has begun may still be running when
// the hook is removed, so the hook holds nothing that dies with its installer.
using TWakeHook = std::function<void()>;

// An installed wake hook: it stays until this object is destroyed or Remove is called, whatever
// other hooks of the thread are installed or removed meanwhile, and in whatever order.
class TWakeHookHandle {
public:
    TWakeHookHandle() = default;
    TWakeHookHandle(TWakeHookHandle&& other) noexcept;
    TWakeHookHandle& operator=(TWakeHookHandle&& other) noexcept;
    TWakeHookHandle(const TWakeHookHandle&) = delete;
    TWakeHookHandle& operator=(const TWakeHookHandle&) = delete;
    ~TWakeHookHandle() { Remove(); }
    // Removes the hook; nothing when none is installed.
    void Remove();
    bool Installed() const { return id_ != 0; }

private:
    friend TWakeHookHandle AddWakeHook(TWakeHook hook);
    std::weak_ptr<void> queue_;
    std::uint64_t id_ = 0;
};
// Installs a hook for the calling thread beside those it has: each of them runs, in the order
// they were installed, when a message is queued for the thread. An empty hook installs nothing.
[[nodiscard]] TWakeHookHandle AddWakeHook(TWakeHook hook);

// Handles the messages pending for the calling thread: first the sent ones, then the posted
// ones that were queued when the call began, oldest first, taken from the queue one at a time
// (a handler that processes messages itself gets the older ones before the newer). Returns how
// many were handled.
int ProcessPendingMessages();
// Waits until a message is pending for the calling thread or ms milliseconds of the tick source
// have passed; true when one is pending. Handles nothing itself.
bool WaitBusMessage(std::uint32_t ms);
// The same on the steady clock, microseconds, for threads whose time is not the tick source's
// (a peer that plays the other side in a test while the test's ticks stand still).
bool WaitBusMessageRealTime(std::uint32_t us);

} // namespace platform
