#pragma once
// The remote watchdog: every record of the device proves that the connection lives. A tick
// that finds no record since the previous one ends remote operation once, with its message,
// and the watchdog then stays off until the next authorization.
#include <cstdint>
#include <functional>

#include "app/connect/ConnectHost.h"
#include "app/connect/DeliveryQueue.h"

namespace anvira::connect {

inline constexpr int kRemoteWatchdogMs = 40000;

class TRemoteWatchdog {
public:
    // stop: the remote stop action (closing, tunnel closed, preview and watchdog stopped).
    TRemoteWatchdog(IConnectHost& host, TTimerService& timers, TDeliveryQueue& queue, std::function<void()> stop,
                    int periodMs = kRemoteWatchdogMs);

    // From the successful authorization: alive, and the timer runs.
    void Start();
    // From every record of the device.
    void Retrigger() { alive_ = true; }
    void Stop();
    bool Running() const { return running_; }
    bool Alive() const { return alive_; }
    TConnectTimer& Timer() { return timer_.Timer(); }

private:
    void Tick();

    IConnectHost& host_;
    std::function<void()> stop_;
    TQueuedTimer timer_;
    bool alive_ = false;
    bool running_ = false;
};

} // namespace anvira::connect
