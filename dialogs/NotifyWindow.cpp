// Posting to the caller's window.
#include "dialogs/NotifyWindow.h"

#include <QCoreApplication>

namespace belkor {

// Passes the message to the bus unchanged and returns the bus's result.
bool PostNotify(TNotifyWindow window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    return platform::PostMessageA(window, message, wParam, lParam);
}

// Runs the thread's Qt events first, then the bus's pending window messages.
void ProcessPendingMessages() {
    QCoreApplication::processEvents();
    platform::ProcessPendingMessages();
}

} // namespace belkor
