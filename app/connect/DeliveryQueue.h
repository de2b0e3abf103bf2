#pragma once
// The one delivery queue of the program's device connections. Every entry into a connection
// state machine goes through it: a tunnel event, a received record, a timer, a user command.
// An entry made while another one runs waits until that one has returned, so no state
// machine is ever entered from inside another one's handler, its own or another
// connection's. That matters because a handler that shows a modal message box runs the event
// loop, and the link queues records per tunnel only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/connect/ConnectTimers.h"

namespace anvira::connect {

class TDeliveryQueue {
public:
    using TEntry = std::function<void()>;

    // Runs entry now when nothing is being delivered, else queues it behind the waiting ones.
    // An entry run now, and everything that queued up while it ran, have run when Deliver
    // returns; an exception of the entry run now is passed on to the caller after that.
    void Deliver(TEntry entry);

    // Runs entry once nothing is being delivered: at once when nothing is, else after the
    // running delivery and everything queued behind it. Closing a tunnel goes this way: a
    // handler may be running inside that tunnel's socket event and show a box, whose event
    // loop must not see the socket released.
    void Defer(TEntry entry);

    bool Delivering() const { return delivering_; }
    std::size_t Waiting() const { return waiting_.size(); }

    // Where an exception of a queued entry goes (its caller has returned long ago);
    // without a sink it is dropped.
    std::function<void(const std::exception&)> OnException;

private:
    void RunQueued(const TEntry& entry);

    bool delivering_ = false;
    std::deque<TEntry> waiting_;
    std::deque<TEntry> deferred_;
};

// A timer of a connection whose firing enters the state machine through the delivery queue.
// A firing that waited in the queue while the timer was started again or stopped is dropped:
// each Start and Stop begins a new arming, and only the arming that fired may run.
class TQueuedTimer {
public:
    TQueuedTimer(TTimerService& timers, const std::string& name, TDeliveryQueue& queue, std::function<void()> onFire);
    ~TQueuedTimer();
    TQueuedTimer(const TQueuedTimer&) = delete;
    TQueuedTimer& operator=(const TQueuedTimer&) = delete;

    void SetInterval(int ms) { timer_->SetInterval(ms); }
    void Start();
    void Stop();
    // The timer itself, for tests.
    TConnectTimer& Timer() { return *timer_; }

private:
    std::unique_ptr<TConnectTimer> timer_;
    uint64_t arming_ = 0;
};

} // namespace anvira::connect
