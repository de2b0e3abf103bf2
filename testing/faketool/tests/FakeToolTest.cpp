// The fake tool itself: what it does with a request that a test holds and never lets go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "platform/bus/MessageBus.h"
#include "testing/faketool/FakeTool.h"

namespace {

// Waits in real time, up to a generous bound, until done holds.
template <class F>
bool Eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A test that ends before it lets the hold go (a failed assertion on the way) still ends: the
// tool is destroyed with the held request unanswered, instead of waiting for ever for the hold.
TEST(FakeTool, ARequestHeldWhenTheToolIsDestroyedStaysUnanswered) {
    auto ended = std::async(std::launch::async, [] {
        faketool::FakeTool tool;
        tool.HoldAnswers(true);
        const std::vector<std::uint8_t> bytes(4, 0);
        platform::COPYDATASTRUCT cds{5201, static_cast<platform::DWORD>(bytes.size()),
                                     const_cast<std::uint8_t*>(bytes.data())};
        EXPECT_EQ(platform::SendMessageA(tool.Handle(), platform::WM_COPYDATA, 0,
                                         reinterpret_cast<platform::LPARAM>(&cds)),
                  1);
        EXPECT_TRUE(Eventually([&] { return tool.AnswersHeld() == 1; }));
        EXPECT_EQ(tool.BlockCount(), 1u);
    });
    if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        new std::future<void>(std::move(ended));  // kept, so that the test ends and says why
        FAIL() << "the tool's end hangs";
    }
    ended.get();
}

} // namespace
