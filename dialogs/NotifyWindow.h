#pragma once
// How Belkor's dialogs reach a window their caller names: a window message posted through
// the window-message bus. The one place where the dialogs post.
#include <cstdint>
#include <functional>

namespace belkor {

// A window handle of the window-message bus.
using TNotifyWindow = uintptr_t;

// Posts message (wParam, lParam) to the window; false when it could not be posted.
bool PostNotify(TNotifyWindow window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Where posts go until the window-message bus is in (tests install a receiver).
using TPostHook = std::function<bool(TNotifyWindow, unsigned, uintptr_t, intptr_t)>;
TPostHook& PostHook();

// Processes the calling thread's pending events and window messages.
void ProcessPendingMessages();

} // namespace belkor
