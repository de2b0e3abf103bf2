#include "app/connect/RemoteWatchdog.h"

#include "app/connect/ConnectTexts.h"
#include "platform/MessageBox.h"

namespace anvira::connect {

TRemoteWatchdog::TRemoteWatchdog(IConnectHost& host, TTimerService& timers, TDeliveryQueue& queue,
                                 std::function<void()> stop, int periodMs)
    : host_(host), stop_(std::move(stop)), timer_(timers, "TimerRemoteWatchdog", queue, [this] { Tick(); }) {
    timer_.SetInterval(periodMs);
}

void TRemoteWatchdog::Start() {
    alive_ = true;
    running_ = true;
    timer_.Start();
}

void TRemoteWatchdog::Stop() {
    running_ = false;
    timer_.Stop();
}

void TRemoteWatchdog::Tick() {
    timer_.Stop();
    if (!running_)
        return;
    if (!alive_) {
        // A whole period without any record: the device is gone. The box is modal; the timer
        // stays off meanwhile and afterwards. The stop is handed over before the box opens:
        // it runs once the box is closed, and ahead of a disconnect that comes while the box
        // is open, which then finds remote operation already ended and reports nothing more.
        running_ = false;
        if (stop_)
            stop_();
        host_.ShowMessage(Text(235), Text(157), platform::kStylePlain);
        return;
    }
    alive_ = false;
    timer_.Start();
}

} // namespace anvira::connect
