/*
 * Provides the connections' timers in two ways: one wraps Qt's single-shot precise timer on the
 * event loop, and the other keeps a simulated clock that only Advance or FireNext moves. Each
 * manual timer joins its service's list when it is built and leaves it when it is destroyed. The
 * service fires due timers in order of due time, then in order of start. A handler runs with the
 * clock set to its due time and may rearm timers within the same advance.
 */
#include "app/connect/ConnectTimers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace anvira::connect {

// ---- Qt ----

namespace {

class TQtTimer : public TConnectTimer {
public:
    TQtTimer(const std::string& name, QObject* owner) : TConnectTimer(name), timer_(new QTimer(owner)) {
        timer_->setObjectName(QString::fromStdString(name));
        timer_->setSingleShot(true);
        // Coarse timers may fire up to 5 % early; a pause must never be shorter than asked.
        timer_->setTimerType(Qt::PreciseTimer);
        // The QTimer itself is the connection's context, so the connection ends whenever the
        // QTimer is deleted, whether by this wrapper or by its owner.
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (OnFire)
                OnFire();
        });
    }
    // When the owner has already deleted the QTimer, the QPointer reads null and deleting it does
    // nothing.
    ~TQtTimer() override { delete timer_.data(); }

    void SetInterval(int ms) override {
        if (timer_)
            timer_->setInterval(std::max(0, ms));
    }
    int Interval() const override { return timer_ ? timer_->interval() : 0; }
    void Start() override {
        if (timer_)
            timer_->start();
    }
    void Stop() override {
        if (timer_)
            timer_->stop();
    }
    bool Active() const override { return timer_ && timer_->isActive(); }

private:
    // The owner may delete the Qt timer first, when it goes before the connections.
    QPointer<QTimer> timer_;
};

} // namespace

std::unique_ptr<TConnectTimer> TQtTimerService::NewTimer(const std::string& name) {
    return std::make_unique<TQtTimer>(name, owner_);
}

uint32_t TQtTimerService::NowMs() const {
    // The clock starts on the first call and is shared by every service, so all times count from
    // that first call.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(clock.elapsed());
}

// ---- manual ----

class TManualTimerService::TManualTimer : public TConnectTimer {
public:
    TManualTimer(const std::string& name, TManualTimerService& service) : TConnectTimer(name), service_(&service) {
        service_->timers_.push_back(this);
    }
    ~TManualTimer() override {
        if (service_)
            std::erase(service_->timers_, this);
    }

    void SetInterval(int ms) override { interval_ = std::max(0, ms); }
    int Interval() const override { return interval_; }
    void Start() override {
        if (!service_)
            return;
        active_ = true;
        // Restarting an armed timer replaces its due time and its start order. For example, with
        // now at 100 and an interval of 50, the timer becomes due at 150.
        due_ = service_->now_ + static_cast<uint64_t>(interval_);
        order_ = ++service_->sequence_;
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }

    TManualTimerService* service_;
    int interval_ = 0;
    bool active_ = false;
    uint64_t due_ = 0;
    uint64_t order_ = 0;
};

TManualTimerService::~TManualTimerService() {
    // Timers that outlive the service stay inert.
    for (TManualTimer* t : timers_)
        t->service_ = nullptr;
}

std::unique_ptr<TConnectTimer> TManualTimerService::NewTimer(const std::string& name) {
    return std::make_unique<TManualTimer>(name, *this);
}

TManualTimerService::TManualTimer* TManualTimerService::NextDue(uint64_t until) const {
    TManualTimer* next = nullptr;
    for (TManualTimer* t : timers_) {
        if (!t->active_ || t->due_ > until)
            continue;
        if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_))
            next = t;
    }
    return next;
}

void TManualTimerService::Advance(uint32_t ms) {
    const uint64_t end = now_ + ms;
    // NextDue is asked again after each firing, so a timer that a handler starts and that falls
    // due before end fires in this same call. For example, with now at 100, C due at 120, and A
    // and B due at 150 and started in that order, Advance(50) fires C at 120, then A, then B at
    // 150, and leaves now at 150.
    while (TManualTimer* t = NextDue(end)) {
        now_ = std::max(now_, t->due_);
        // The timer is disarmed before its handler runs, so the handler can start it again.
        t->active_ = false;
        if (t->OnFire)
            t->OnFire();
    }
    now_ = end;
}

bool TManualTimerService::FireNext() {
    TManualTimer* t = NextDue(std::numeric_limits<uint64_t>::max());
    if (!t)
        return false;
    // Unlike Advance, FireNext stops the clock at the fired timer's due time and moves it no
    // further.
    now_ = std::max(now_, t->due_);
    t->active_ = false;
    if (t->OnFire)
        t->OnFire();
    return true;
}

std::vector<TManualTimerService::TArmed> TManualTimerService::Armed() const {
    std::vector<TArmed> out;
    for (const TManualTimer* t : timers_)
        if (t->active_)
            out.push_back({t->Name(), static_cast<uint32_t>(t->due_ - now_)});
    return out;
}

} // namespace anvira::connect
