#pragma once
// The clock and the timers of the device connections. Every wait of a connection (the pause
// between connecting and authorizing, the time-outs) is a timer of a TTimerService: nothing
// sleeps on the user-interface thread and nothing spins. The program uses Qt's timers; tests
// and benchmarks use the manual service, whose time moves only when they advance it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace anvira::connect {

// A one-shot timer with the interval kept between starts, in the manner of the class
// library's timer that is stopped by its own handler: Start arms it (again), Stop disarms it,
// OnFire runs once per Start when the interval has passed.
class TConnectTimer {
public:
    virtual ~TConnectTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    const std::string& Name() const { return name_; }

    std::function<void()> OnFire;

protected:
    explicit TConnectTimer(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

class TTimerService {
public:
    virtual ~TTimerService() = default;
    // A new stopped timer; the name is for logs and tests.
    virtual std::unique_ptr<TConnectTimer> NewTimer(const std::string& name) = 0;
    // Milliseconds of a monotonic clock, 32 bits (wraps after 49 days).
    virtual uint32_t NowMs() const = 0;
};

// Qt's precise timers and a steady clock. Timers are children of owner when one is given.
class TQtTimerService : public TTimerService {
public:
    explicit TQtTimerService(QObject* owner = nullptr) : owner_(owner) {}
    std::unique_ptr<TConnectTimer> NewTimer(const std::string& name) override;
    uint32_t NowMs() const override;

private:
    QObject* owner_;
};

// Time that moves only through Advance: each timer due on the way fires at its due time, in
// the order of its due times; timers started by a handler take part in the same advance.
class TManualTimerService : public TTimerService {
public:
    TManualTimerService() = default;
    ~TManualTimerService() override;
    TManualTimerService(const TManualTimerService&) = delete;
    TManualTimerService& operator=(const TManualTimerService&) = delete;

    std::unique_ptr<TConnectTimer> NewTimer(const std::string& name) override;
    uint32_t NowMs() const override { return static_cast<uint32_t>(now_); }

    void Advance(uint32_t ms);
    // Advances to the next due timer and fires it; false when no timer is armed.
    bool FireNext();
    // The armed timers (name and milliseconds until due), for tests.
    struct TArmed {
        std::string name;
        uint32_t dueInMs;
    };
    std::vector<TArmed> Armed() const;

private:
    class TManualTimer;
    friend class TManualTimer;
    TManualTimer* NextDue(uint64_t until) const;

    uint64_t now_ = 0;
    uint64_t sequence_ = 0;  // start order, breaks ties between equal due times
    std::vector<TManualTimer*> timers_;
};

} // namespace anvira::connect
