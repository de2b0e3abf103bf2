/*
 * Runs every entry into the connection state machines through one queue that guards against
 * reentry. It also wraps connection timers with an arming counter, so a late firing can be told
 * apart from a current one.
 */
#include "app/connect/DeliveryQueue.h"

#include "platform/net/EventExceptions.h"

#include <stdexcept>

namespace anvira::connect {

void TDeliveryQueue::Deliver(TEntry entry) {
    if (delivering_) {
        waiting_.push_back(std::move(entry));
        return;
    }
    delivering_ = true;
    std::exception_ptr failure;
    try {
        entry();
    } catch (...) {
        failure = std::current_exception();
    }
    while (!waiting_.empty()) {
        TEntry next = std::move(waiting_.front());
        waiting_.pop_front();
        RunQueued(next);
    }
    delivering_ = false;
    // With nothing being delivered, what a deferred entry sets off is delivered at once.
    while (!deferred_.empty() && !delivering_) {
        TEntry next = std::move(deferred_.front());
        deferred_.pop_front();
        RunQueued(next);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TDeliveryQueue::Defer(TEntry entry) {
    if (delivering_) {
        deferred_.push_back(std::move(entry));
        return;
    }
    // Nothing is being delivered, so the entry runs on the caller's stack and its exceptions reach
    // the caller.
    entry();
}

void TDeliveryQueue::RunQueued(const TEntry& entry) {
    try {
        entry();
    } catch (const std::exception& e) {
        if (OnException)
            OnException(e);
    } catch (...) {
        if (OnException)
            OnException(std::runtime_error("unknown exception in a connection handler"));
    }
}

TQueuedTimer::TQueuedTimer(TTimerService& timers, const std::string& name, TDeliveryQueue& queue,
                           std::function<void()> onFire)
    : timer_(timers.NewTimer(name)) {
    // Timer events come from the event loop, which no exception may reach.
    timer_->OnFire = [this, &queue, onFire = std::move(onFire)] {
        platform::RunEventHandler([&] {
            // The arming counted when the timer fired travels with the entry. A Start or Stop
            // while the entry waited raises arming_, for example from 3 to 4, and the stale firing
            // is skipped.
            queue.Deliver([this, &onFire, armed = arming_] {
                if (armed == arming_)
                    onFire();
            });
        });
    };
}

TQueuedTimer::~TQueuedTimer() { timer_->OnFire = nullptr; }

void TQueuedTimer::Start() {
    ++arming_;
    timer_->Start();
}

void TQueuedTimer::Stop() {
    ++arming_;
    timer_->Stop();
}

} // namespace anvira::connect
