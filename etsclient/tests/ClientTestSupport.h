#pragma once
// A client of module "ABC" found by the fake tool, with its log lines and boxes recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "testing/faketool/FakeTool.h"
#include "testing/support/Sandbox.h"

namespace esmundtest {

using esmund::TEts2Cdi;
using esmund::TEts2Cdi_Extended1;
using esmund::TEts2CdiWmUser;
using faketool::AckMode;
using faketool::FakeTool;
using faketool::ReplyMode;
using faketool::Script;
using Bytes = std::vector<std::uint8_t>;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;

class ClientTest : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        client = std::make_unique<TEts2Cdi_Extended1>(nullptr, "ABC", false);
        client->OnLog = [this](bool&, int&, int, const std::string& line) { log.push_back(line); };
        ASSERT_EQ(tool.Discover("ABC"), client->GethWndClient());
        log.clear();
    }
    void TearDown() override {
        client.reset();
        Sandbox::TearDown();
    }

    // The last block the tool received.
    faketool::Block Last() const {
        auto all = tool.Blocks();
        return all.empty() ? faketool::Block{} : all.back();
    }

    platform::RecordingMessageBox boxes;
    FakeTool tool;
    std::unique_ptr<TEts2Cdi_Extended1> client;
    std::vector<std::string> log;
};

inline Bytes Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

} // namespace esmundtest

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace esmundtest {

// A block of n zero bytes with little-endian fields put in at given offsets.
class Pack {
public:
    explicit Pack(std::size_t n) : b_(n, 0) {}
    Pack& U16(std::size_t at, std::uint16_t v) {
        b_.at(at) = static_cast<std::uint8_t>(v);
        b_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
        return *this;
    }
    Pack& U32(std::size_t at, std::uint32_t v) {
        U16(at, static_cast<std::uint16_t>(v));
        return U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    Pack& Text(std::size_t at, const std::string& s) {
        for (std::size_t i = 0; i < s.size(); ++i)
            b_.at(at + i) = static_cast<std::uint8_t>(s[i]);
        return *this;
    }
    operator Bytes() const { return b_; }
    Bytes bytes() const { return b_; }

private:
    Bytes b_;
};

// Keeps the calling (window) thread's messages moving until done() holds or the real-time
// limit has passed; false then.
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        platform::ProcessPendingMessages();
        platform::WaitBusMessageRealTime(1000);
    }
    return true;
}

// Waits on a thread other than the window thread until done() holds or the real-time limit has
// passed; false then.
inline bool Eventually(const std::function<bool()>& done, int limitMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A helper thread that the window thread joins while keeping its messages moving: a message that
// the helper sends to the window is handled also when the test went wrong before it came.
class PumpedThread {
public:
    template <class F>
    explicit PumpedThread(F&& f) : thread_([this, f = std::forward<F>(f)]() mutable {
          f();
          done_ = true;
      }) {}
    ~PumpedThread() { join(); }
    PumpedThread(const PumpedThread&) = delete;
    PumpedThread& operator=(const PumpedThread&) = delete;
    void join() {
        if (!thread_.joinable())
            return;
        // A helper that never ends would hang the join: the program ends with the failure.
        if (!PumpUntil([&] { return done_.load(); })) {
            ADD_FAILURE() << "the helper thread did not end";
            std::fflush(nullptr);
            std::abort();
        }
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace esmundtest
