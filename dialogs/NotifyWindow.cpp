// Posting to the caller's window.
#include "dialogs/NotifyWindow.h"

#include <QCoreApplication>

#include <functional>

namespace belkor {

// Stand-in until the window-message bus is in: posts go to a hook (tests install one).
TPostHook& PostHook() {
    static TPostHook hook;
    return hook;
}

bool PostNotify(TNotifyWindow window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    auto& hook = PostHook();
    return hook ? hook(window, message, wParam, lParam) : false;
}

void ProcessPendingMessages() { QCoreApplication::processEvents(); }

} // namespace belkor
