/*
 * Tests the message-box service. A recording double answers from a queue and puts back the service
 * it replaced. The default button is checked for each style. The tick count outside boxes,
 * TicksOutsideBoxes, must stand still while any box is open. ReadBox installs itself as the
 * service when it is built and restores the previous one when it is destroyed, so boxes have to be
 * destroyed in the reverse order of their creation.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Tick.h"

using namespace platform;

TEST(MessageBox, RecordingDoubleAnswersAndRestores) {
    // The service is saved here so that the test can later show RecordingMessageBox put it back
    // when its scope ends.
    IMessageBox* before = &MessageBoxService();
    {
        RecordingMessageBox box;
        box.answers.push_back(IDNO);
        EXPECT_EQ(ShowMessageBox("Text", "Caption", MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(ShowMessageBox("Again", "C", MB_YESNOCANCEL), IDYES); // queue empty: first button
        ASSERT_EQ(box.calls.size(), 2u);
        EXPECT_EQ(box.calls[0].caption, "Caption");
        EXPECT_EQ(box.calls[1].style, unsigned(MB_YESNOCANCEL));
    }
    EXPECT_EQ(&MessageBoxService(), before);
}

TEST(MessageBox, DefaultButtonPerStyle) {
    // Bits outside the button group, such as the icon and foreground flags, leave the answer
    // unchanged, and the value 0xF expects IDOK.
    const std::pair<unsigned, int> cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_YESNOCANCEL, IDYES}, {MB_YESNO, IDYES}, {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_ICONHAND | MB_SETFOREGROUND, IDOK}, {0xF, IDOK},
    };
    for (auto [style, button] : cases)
        EXPECT_EQ(DefaultButton(style), button) << style;
}

namespace {

// A box that runs whileOpen while it is open, as a user who reads it while time passes.
class ReadBox : public IMessageBox {
public:
    // The previous service is saved before this box installs itself, and the destructor restores
    // it. Two ReadBoxes that overlap must therefore end in the reverse order of their creation.
    explicit ReadBox(std::function<void(const std::string&)> whileOpen)
        : whileOpen_(std::move(whileOpen)), previous_(&MessageBoxService()) {
        SetMessageBoxService(this);
    }
    ~ReadBox() override { SetMessageBoxService(previous_); }
    // This runs on whichever thread shows the box, including the second thread in the overlap
    // case, so the callback it calls must work across threads.
    int Show(const std::string& text, const std::string&, unsigned) override {
        whileOpen_(text);
        return IDOK;
    }

private:
    std::function<void(const std::string&)> whileOpen_;
    IMessageBox* previous_;
};

} // namespace

// The clock outside boxes stands still while at least one box is open, on this thread or another,
// nested or not, and runs on with the tick count once none is.
TEST(MessageBox, TheTimeABoxIsOpenIsNotCountedOutsideBoxes) {
    struct Case {
        const char* name;
        std::function<void(ManualTickSource&)> run;  // moves the time on by 100 ms outside boxes
    };
    // Each case's run advances exactly 100 ms outside any box. All time inside boxes is advanced
    // by the ReadBox callback, so the expected total outside is always 100.
    const Case cases[] = {
        {"no box", [](ManualTickSource& t) { t.Advance(100); }},
        {"a box answered at once",
         [](ManualTickSource& t) {
             t.Advance(40);
             ShowMessageBox("at once", "", MB_OK);
             t.Advance(60);
         }},
        {"one box read for a minute",
         [](ManualTickSource& t) {
             t.Advance(40);
             ShowMessageBox("read 60000", "", MB_OK);
             t.Advance(60);
         }},
        {"two boxes one after the other",
         [](ManualTickSource& t) {
             t.Advance(40);
             ShowMessageBox("read 700", "", MB_OK);
             t.Advance(30);
             ShowMessageBox("read 900", "", MB_OK);
             t.Advance(30);
         }},
        {"a box opened in a box",
         [](ManualTickSource& t) {
             t.Advance(100);
             ShowMessageBox("nest", "", MB_OK);
         }},
        {"a box on another thread that outlasts this thread's box",
         [](ManualTickSource& t) {
             t.Advance(100);
             ShowMessageBox("overlap", "", MB_OK);
         }},
        {"a box that fails",
         [](ManualTickSource& t) {
             t.Advance(100);
             EXPECT_THROW(ShowMessageBox("throw", "", MB_OK), std::runtime_error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source starts 256 ms before the 32-bit tick count wraps. Cases that spend more than
        // 256 ms in total, such as the one-minute read, cross the wrap, so TicksSince has to count
        // across it.
        ManualTickSource ticks(0xFFFFFF00u);  // the wrap of the tick count falls inside
        std::atomic<bool> outerClosed{false}, otherOpen{false};
        std::thread other;
        // The box's opening value is recorded on entry and compared on exit. This shows that no
        // time spent inside the box reaches the outside clock. The throw case leaves before that
        // comparison.
        ReadBox box([&](const std::string& text) {
            const std::uint32_t opened = TicksOutsideBoxes();
            // A box text of "read N" stands for a user who reads for N ms.
            if (text.rfind("read ", 0) == 0) {
                ticks.Advance(static_cast<std::uint32_t>(std::stoul(text.substr(5))));
            } else if (text == "nest") {
                ticks.Advance(300);
                ShowMessageBox("read 500", "", MB_OK);
                ticks.Advance(200);
            } else if (text == "overlap") {
                other = std::thread([&] { ShowMessageBox("other", "", MB_OK); });
                while (!otherOpen.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ticks.Advance(200);
            } else if (text == "other") {
                otherOpen = true;
                while (!outerClosed.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ticks.Advance(300);
            } else if (text == "throw") {
                ticks.Advance(500);
                throw std::runtime_error("box failed");
            }
            EXPECT_EQ(TicksOutsideBoxes(), opened);
        });
        const std::uint32_t startTicks = GetTickCount();
        const std::uint32_t start = TicksOutsideBoxes();
        c.run(ticks);
        // Setting this flag releases the other thread's box in the overlap case. The thread is
        // joined before checking, so its 300 ms have been added by then.
        outerClosed = true;
        if (other.joinable())
            other.join();
        EXPECT_EQ(TicksSince(start, TicksOutsideBoxes()), 100u);
        // Once every box is closed, the outside clock follows the tick count again: 100 plus 5
        // gives 105.
        ticks.Advance(5);
        EXPECT_EQ(TicksSince(start, TicksOutsideBoxes()), 105u);
        EXPECT_GE(TicksSince(startTicks, GetTickCount()), 105u);
    }
}
