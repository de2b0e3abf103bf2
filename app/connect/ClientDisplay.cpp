#include "app/connect/ClientDisplay.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/Tick.h"
#include "tcplink/XPortProtocol.h"

namespace anvira::connect {

TTimerService& ProgramTimerService() {
    static TQtTimerService timers;
    return timers;
}

lumard::DISP_TOUCH_Transmit EncodeTouch(const TTouch& touch) {
    lumard::DISP_TOUCH_Transmit record;
    record.SetU16(0, touch.x);
    record.SetU16(2, touch.y);
    record.SetU16(4, touch.kind);
    return record;
}

TClientDisplayInterface::TClientDisplayInterface(TTimerService& timers) : timers_(timers) {}

void TClientDisplayInterface::SetProtocol(lumard::TXPortProtocol* protocol) {
    if (!protocol) {
        sender_ = nullptr;
        return;
    }
    sender_ = [protocol](const lumard::DISP_TOUCH_Transmit& record) { protocol->Remote_DispTouch(&record); };
}

void TClientDisplayInterface::SetTouchSender(TTouchSender sender) { sender_ = std::move(sender); }

// ---- the touch queue ----

CENDRA_RESULT TClientDisplayInterface::DispTouch(uint16_t x, uint16_t y, uint16_t kind, bool queue) {
    if (queue) {
        QueueRemoteTouch(x, y, kind);
        return RET_OK;
    }
    SendNextRemoteTouch();
    return ::DispTouch(int16_t(x), int16_t(y), int16_t(kind));
}

// More than the pacing time has passed since the last send from the queueing path. The
// distance is an unsigned difference of ticks, so a wrap of the counter neither stalls nor
// skips it; the first touch never waits.
bool TClientDisplayInterface::PacingPassed() const {
    return !sentOnce_ || platform::TicksSince(lastSend_, timers_.NowMs()) > pacingMs_;
}

// The pacing timer for the held touches: due when the pacing time after the last send has
// passed. Nothing waits on the calling thread.
void TClientDisplayInterface::ArmPacing() {
    if (held_.empty())
        return;
    if (!pacing_) {
        pacing_ = timers_.NewTimer("TimerRemoteTouchPacing");
        pacing_->OnFire = [this] { ReleaseHeld(); };
    }
    if (pacing_->Active())
        return;
    const uint32_t elapsed = platform::TicksSince(lastSend_, timers_.NowMs());
    const uint64_t remaining = elapsed > pacingMs_ ? 0 : uint64_t(pacingMs_) - elapsed + 1;
    pacing_->SetInterval(int(std::min<uint64_t>(remaining, uint64_t(std::numeric_limits<int>::max()))));
    pacing_->Start();
}

// The held touches go to the queue in the order they came, each once the pacing has passed:
// a send on the way starts the pacing anew for the ones behind it. Failed sends are reported
// last, through a copy of the sink: a report may show a box, and the preview (with this
// interface and its timer) may be gone when the box closes.
void TClientDisplayInterface::ReleaseHeld() {
    std::vector<std::exception_ptr> failures;
    while (!held_.empty() && PacingPassed()) {
        const TTouch touch = held_.front();
        held_.pop_front();
        try {
            Take(touch);
        } catch (const std::exception&) {
            failures.push_back(std::current_exception());
        }
    }
    ArmPacing();
    if (failures.empty())
        return;
    const std::function<void(const std::exception&)> sink = OnTouchException;
    for (const std::exception_ptr& failure : failures) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            if (sink)
                sink(e);
        }
    }
}

void TClientDisplayInterface::Send(const TTouch& touch) { sender_(EncodeTouch(touch)); }

void TClientDisplayInterface::QueueRemoteTouch(uint16_t x, uint16_t y, uint16_t kind) {
    const TTouch touch{x, y, kind};
    if (!held_.empty() || !PacingPassed()) {
        held_.push_back(touch);
        ArmPacing();
        return;
    }
    Take(touch);
}

// A touch whose pacing has passed: queued behind the one in flight, or sent.
void TClientDisplayInterface::Take(const TTouch& touch) {
    if (!sender_) {
        queue_.clear();
        return;
    }
    if (inFlight_) {
        queue_.push_back(touch);
        if (queue_.size() <= kTouchQueueMax)
            return;
        // A device that does not answer: the backlog goes, the newest touch goes out.
        queue_.clear();
    }
    Send(touch);
    lastSend_ = timers_.NowMs();
    sentOnce_ = true;
    inFlight_ = true;
}

void TClientDisplayInterface::SendNextRemoteTouch() {
    if (!sender_) {
        queue_.clear();
        inFlight_ = false;
        return;
    }
    if (queue_.empty()) {
        inFlight_ = false;
        return;
    }
    inFlight_ = true;
    Send(queue_.front());
    queue_.pop_front();
    // The touch just sent is not waited for when nothing is behind it.
    if (queue_.empty())
        inFlight_ = false;
}

// ---- forwarding ----

CENDRA_RESULT TClientDisplayInterface::DispInitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar,
                                                       const char* const* keyLabels, uint16_t mode) {
    ::DispInitDisplay(display, statusBar, keyLabels, int16_t(mode));
    ::DispSetClientMode(1);
    return RET_OK;
}

CENDRA_RESULT TClientDisplayInterface::DispInitWindows() { return ::DispInitWindows(); }
CENDRA_RESULT TClientDisplayInterface::DispInitDisplayColors(SDyraDisplayColor colors, uint16_t scheme) {
    return ::DispInitDisplayColors(colors, int16_t(scheme));
}
CENDRA_RESULT TClientDisplayInterface::DispUpdateColors(SDyraDisplayColor colors, uint16_t scheme) {
    return ::DispUpdateColors(colors, int16_t(scheme));
}
CENDRA_RESULT TClientDisplayInterface::DispSetDisplayDefaultColor(uint16_t scheme) {
    return ::DispSetDisplayDefaultColor(int16_t(scheme));
}
CENDRA_RESULT TClientDisplayInterface::DispSetPageData(const SDyraPage* page, int16_t activate) {
    return ::DispSetPageData(page, activate);
}
CENDRA_RESULT TClientDisplayInterface::DispLoadStartUpPage(SDyraPage* page) { return ::DispLoadStartUpPage(page); }
CENDRA_RESULT TClientDisplayInterface::DispSetAnzeigeelementData(const SDyraAnzeigeelement* element) {
    return ::DispSetAnzeigeelementData(element);
}
CENDRA_RESULT TClientDisplayInterface::DispSetAnzeigeelementFuncText(uint16_t element, const char* text) {
    return ::DispSetAnzeigeelementFuncText(int16_t(element), text);
}
CENDRA_RESULT TClientDisplayInterface::DispSetAnzeigeelementFuncSymbol(uint16_t element, const SDyraImage* symbol) {
    return ::DispSetAnzeigeelementFuncSymbol(int16_t(element), symbol);
}
CENDRA_RESULT TClientDisplayInterface::DispSetAnzeigeelementFuncPositionValue(uint16_t element, uint16_t value) {
    return ::DispSetAnzeigeelementFuncPositionValue(int16_t(element), value);
}
CENDRA_RESULT TClientDisplayInterface::DispSetStatusBarData(const SDyraStatusBar* statusBar) {
    return ::DispSetStatusBarData(statusBar);
}
CENDRA_RESULT TClientDisplayInterface::DispSetStatusBarElementFuncText(uint16_t element, const char* text) {
    return ::DispSetStatusBarElementFuncText(int16_t(element), text);
}
CENDRA_RESULT TClientDisplayInterface::DispSetStatusBarElementFuncSymbol(uint16_t element, const SDyraImage* symbol) {
    return ::DispSetStatusBarElementFuncSymbol(int16_t(element), symbol);
}
CENDRA_RESULT TClientDisplayInterface::DispButtonPressed(uint16_t key) { return ::DispButtonPressed(int16_t(key)); }
CENDRA_RESULT TClientDisplayInterface::DispButtonReleased(uint16_t key) { return ::DispButtonReleased(int16_t(key)); }
CENDRA_RESULT TClientDisplayInterface::DispStartEditTextMode(char* text, uint16_t maxLength) {
    return ::DispStartEditTextMode(text, int16_t(maxLength));
}
CENDRA_RESULT TClientDisplayInterface::DispStartEditValueMode(uint16_t kind, float minimum, float maximum, float* value,
                                                              const char* format) {
    return ::DispStartEditValueMode(int16_t(kind), minimum, maximum, value, format);
}
// The library's edit modes take signed words; the words are the same storage.
CENDRA_RESULT TClientDisplayInterface::DispStartEditDateMode(uint16_t* day, uint16_t* month, uint16_t* year) {
    return ::DispStartEditDateMode(reinterpret_cast<int16_t*>(day), reinterpret_cast<int16_t*>(month),
                                   reinterpret_cast<int16_t*>(year));
}
CENDRA_RESULT TClientDisplayInterface::DispStartEditTimeMode(uint16_t mode, uint16_t* hour, uint16_t* minute) {
    return ::DispStartEditTimeMode(int16_t(mode), reinterpret_cast<int16_t*>(hour), reinterpret_cast<int16_t*>(minute));
}
CENDRA_RESULT TClientDisplayInterface::DispStartEditPWMode(uint32_t* pin, uint16_t hidePW) {
    return ::DispStartEditPWMode(pin, int16_t(hidePW));
}
CENDRA_RESULT TClientDisplayInterface::DispStartEditIPMode(uint8_t* address, uint16_t mode) {
    return ::DispStartEditIPMode(address, int16_t(mode));
}
CENDRA_RESULT TClientDisplayInterface::DispStartEditIPPortMode(uint16_t* port) {
    return ::DispStartEditIPPortMode(reinterpret_cast<int16_t*>(port));
}
CENDRA_RESULT TClientDisplayInterface::DispEndEditMode() { return ::DispEndEditMode(); }
CENDRA_RESULT TClientDisplayInterface::DispEndEditPWMode() { return ::DispEndEditPWMode(); }
CENDRA_RESULT TClientDisplayInterface::DispEndEditIPMode() { return ::DispEndEditIPMode(); }
CENDRA_RESULT TClientDisplayInterface::DispEndEditIPPortMode() { return ::DispEndEditIPPortMode(); }
CENDRA_RESULT TClientDisplayInterface::DispSetScrollbarBehaviour(uint16_t mode) {
    return ::DispSetSCrollbarBehaviour(int16_t(mode));
}
CENDRA_RESULT TClientDisplayInterface::DispTextViewModeStartRss(const SDyraTextViewItem* item) {
    return ::DispTextViewModeStartRss(item);
}
CENDRA_RESULT TClientDisplayInterface::DispTextViewModeStartEMail(const SDyraTextViewItem* item) {
    return ::DispTextViewModeStartEMail(item);
}
CENDRA_RESULT TClientDisplayInterface::DispTextViewModeEnd() { return ::DispTextViewModeEnd(); }
CENDRA_RESULT TClientDisplayInterface::DispSetKeyEvent(DispKeyCallback callback) { return ::DispSetKeyEvent(callback); }
CENDRA_RESULT TClientDisplayInterface::DispSetClickEvent(DispClickCallback callback) {
    return ::DispSetClickEvent(callback);
}
CENDRA_RESULT TClientDisplayInterface::DispSetLogFunction(DispLogCallback callback, int16_t* codeWord, char* buffer,
                                                          uint16_t size) {
    return ::DispSetLogFunction(callback, codeWord, buffer, size);
}
CENDRA_RESULT TClientDisplayInterface::DispSetClientMode(uint16_t mode) { return ::DispSetClientMode(int16_t(mode)); }

CENDRA_RESULT TClientDisplayInterface::DispDone() {
    held_.clear();
    if (pacing_)
        pacing_->Stop();
    queue_.clear();
    inFlight_ = false;
    return ::DispDone();
}

} // namespace anvira::connect
