#include "platform/Tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

class SystemTickSource : public TickSource {
public:
    std::uint32_t Ticks() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(std::uint32_t ms) override {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) override {
        cv.wait_for(lock, std::chrono::milliseconds(ms));
    }
};

SystemTickSource g_system;
std::atomic<TickSource*> g_source{nullptr};
std::atomic<int> g_holds{0};

} // namespace

TickSource& Tick() {
    TickSource* s = g_source.load(std::memory_order_acquire);
    return s ? *s : g_system;
}

void SetTickSource(TickSource* source) {
    g_source.store(source == &g_system ? nullptr : source, std::memory_order_release);
}

bool RealTime() { return g_source.load(std::memory_order_acquire) == nullptr; }

void HoldManualTime() { ++g_holds; }
void ReleaseManualTime() { --g_holds; }

std::uint32_t GetTickCount() { return Tick().Ticks(); }
void Sleep(std::uint32_t ms) { Tick().Sleep(ms); }

ManualTickSource::ManualTickSource(std::uint32_t start, std::uint32_t realSliceUs)
    : now_(start), sliceUs_(realSliceUs), previous_(&Tick()) {
    SetTickSource(this);
}

ManualTickSource::~ManualTickSource() { SetTickSource(previous_ == this ? nullptr : previous_); }

std::uint32_t ManualTickSource::Ticks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualTickSource::Advance(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += ms;
}

void ManualTickSource::Sleep(std::uint32_t ms) {
    if (g_holds.load() <= 0)
        Advance(ms);
    std::this_thread::sleep_for(std::chrono::microseconds(sliceUs_));
}

void ManualTickSource::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms) {
    if (g_holds.load() <= 0)
        Advance(ms);
    cv.wait_for(lock, std::chrono::microseconds(sliceUs_));
}

} // namespace platform
