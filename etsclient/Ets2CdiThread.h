#pragma once
// The worker thread of one tool command: runs its body once, then marks itself finished and
// wakes the window thread, which may be waiting for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/bus/MessageBus.h"

namespace esmund {

class TEts2CdiThread {
public:
    // Starts at once.
    TEts2CdiThread(const char* name, platform::DWORD windowThread, std::function<void(TEts2CdiThread&)> body);
    // Waits for the body to end.
    ~TEts2CdiThread();
    TEts2CdiThread(const TEts2CdiThread&) = delete;
    TEts2CdiThread& operator=(const TEts2CdiThread&) = delete;

    const char* Name() const { return name_; }
    // A number of this thread's own, never 0 and never given to another.
    std::uint64_t Serial() const { return serial_; }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_.load(); }
    // nResult of the handler, valid once finished.
    int ReturnValue() const { return returnValue_.load(); }
    void SetReturnValue(int v) { returnValue_ = v; }

private:
    const char* name_;
    platform::DWORD windowThread_;
    std::uint64_t serial_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<int> returnValue_{0};
    std::thread thread_;
};

} // namespace esmund

namespace esmund {
// Set on a worker thread when its handler answers the tool itself (ReturnToEts), so the
// worker does not answer a second time.
extern thread_local bool tAnsweredByHandler;
// The serial of the worker running on this thread; 0 on any other thread.
extern thread_local std::uint64_t tWorkerSerial;
} // namespace esmund
