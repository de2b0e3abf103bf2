#pragma once
// A test's wait for a state that another thread or a peer brings about: asks done() in real
// time (whatever tick source is installed) and gives up after a generous bound, so that a state
// that never comes fails the test instead of hanging it.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace testsupport
