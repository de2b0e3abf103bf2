#pragma once
// How Belkor's dialogs reach a window their caller names: a window message posted through
// the window-message bus (platform/bus). The one place where the dialogs post.
#include <cstdint>

#include "platform/bus/MessageBus.h"

namespace belkor {

// A window handle of the window-message bus.
using TNotifyWindow = platform::HWND;

// Posts message (wParam, lParam) to the window; false when it could not be posted.
bool PostNotify(TNotifyWindow window, unsigned message, uintptr_t wParam, intptr_t lParam);

// Processes the calling thread's pending events and window messages.
void ProcessPendingMessages();

} // namespace belkor
