// The progress messages between the worker thread and the progress window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devdownload/Fortschritt.h"
#include "platform/Tick.h"
#include "platform/bus/MessageBus.h"
#include "testing/support/QtTestApp.h"

namespace {

using istren::TFormFortschrittAnzeige;
using istren::TWmFortschritt;

// Runs the GUI thread's events until done holds, for at most 30 s of real time (never spinning
// a core). When done did not come, the bus's own messages are then handled until it does (up
// to 30 s more), so that a worker that waits for them ends and the test fails instead of
// hanging; false then.
bool RunEventsUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done() && std::chrono::steady_clock::now() < end) {
                platform::ProcessPendingMessages();
                platform::WaitBusMessageRealTime(1000);
            }
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Ends the window's loop when it runs longer than only a window waiting in vain would: the test
// then fails instead of hanging. Not a child of the window, so none of its timer events counts
// as the window's.
struct LoopGuard {
    explicit LoopGuard(QDialog& window) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this, &window] {
            waitedInVain = true;
            window.done(QDialog::Rejected);
        });
        timer.start(20000);
    }
    QTimer timer;
    bool waitedInVain = false;
};

// A window on this thread that counts the abort queries and says "abort" from the n-th on.
struct AbortWindow {
    explicit AbortWindow(int abortFrom) {
        handle = platform::CreateBusWindow([this, abortFrom](platform::HWND, platform::UINT msg, platform::WPARAM,
                                                             platform::LPARAM) -> platform::LRESULT {
            if (msg != istren::WM_FORTSCHRITT_ABBRUCH) return 0;
            ++asked;
            return abortFrom > 0 && asked >= abortFrom ? 1 : 0;
        });
    }
    ~AbortWindow() { platform::DestroyBusWindow(handle); }
    platform::HWND handle = 0;
    int asked = 0;
};

TEST(Fortschritt, WaitsAskForTheAbortOnlyWhileTimeIsLeft) {
    platform::ManualTickSource ticks(5000);
    {
        AbortWindow w(0);
        TWmFortschritt sender(w.handle);
        sender.Warten(0);
        EXPECT_EQ(w.asked, 0);
        sender.dwMarke = 1000;   // long past
        sender.WartenSeitMarke(500);
        EXPECT_EQ(w.asked, 0);
        const uint32_t before = platform::GetTickCount();
        sender.Warten(20);
        EXPECT_GE(platform::GetTickCount() - before, 20u);
        EXPECT_GT(w.asked, 0);
    }
    {
        AbortWindow w(3);
        TWmFortschritt sender(w.handle);
        const uint32_t before = platform::GetTickCount();
        sender.Warten(60000);   // ends at the third query
        EXPECT_EQ(w.asked, 3);
        EXPECT_LT(platform::GetTickCount() - before, 60000u);
        EXPECT_TRUE(sender.Abbruch());
    }
}

// The worker fills the window from its thread; the abort button travels back; message 3022
// closes the window whatever result it carries.
TEST(Fortschritt, WindowShowsTheWorkersMessagesAndReportsTheAbort) {
    testsupport::QtApp();
    TFormFortschrittAnzeige window;
    EXPECT_EQ(window.windowTitle(), "Download - USB");
    EXPECT_EQ(window.ButtonAbbruch->text(), "&Abbrechen");
    const platform::HWND handle = window.Handle();
    ASSERT_NE(handle, 0u);

    std::atomic<bool> filled{false}, sawAbort{false};
    std::thread worker([&] {
        TWmFortschritt sender(handle);
        sender.SetText0("Download - Software");
        sender.SetText1("Download-Mode: Normal");
        sender.SetText2("\xDC" "bertragen");
        sender.ShowBalken(true);
        sender.SetProzent(150);
        filled = true;
        const platform::Deadline deadline(20000);
        while (!sender.Abbruch() && !deadline.Expired()) platform::Sleep(1);
        sawAbort = !deadline.Expired();
        sender.Fertig(false);
    });

    QString text0, text2, percent;
    int bar = -1;
    bool barVisible = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!filled || window.AbortFlag()) return;
        text0 = window.Text0->text();
        text2 = window.Text2->text();
        percent = window.LabelProzent->text();
        bar = window.ProgressBar->value();
        barVisible = !window.ProgressBar->isHidden();
        window.ButtonAbbruch->click();
    });
    poll.start();
    window.exec();
    poll.stop();
    worker.join();

    EXPECT_TRUE(sawAbort);
    EXPECT_EQ(text0, "Download - Software");
    EXPECT_EQ(text2, QString::fromUtf8("Übertragen"));
    EXPECT_EQ(percent, "150%");   // as sent; the bar stops at its maximum
    EXPECT_EQ(bar, 100);
    EXPECT_TRUE(barVisible);
    // After the abort the window keeps no texts and no button.
    EXPECT_TRUE(window.ButtonAbbruch->isHidden());
    EXPECT_TRUE(window.Text0->text().isEmpty());
    EXPECT_TRUE(window.LabelProzent->text().isEmpty());
}

// Escape and closing the window are the abort button: the window stays open (the worker still
// runs) until the worker's done message; the worker reads the window's flag without a message.
TEST(Fortschritt, EscapeAndCloseAbortButKeepTheWindowOpenUntilDone) {
    testsupport::QtApp();
    for (const bool escape : {true, false}) {
        TFormFortschrittAnzeige window;
        window.show();
        AbortWindow counter(0);
        TWmFortschritt sender(counter.handle);
        sender.SetAbortFlag(window.AbortFlagPointer());
        EXPECT_FALSE(sender.Abbruch());
        if (escape) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&window, &key);
        } else {
            EXPECT_FALSE(window.close());
        }
        EXPECT_TRUE(window.isVisible()) << escape;
        EXPECT_TRUE(window.AbortFlag()) << escape;
        EXPECT_TRUE(window.ButtonAbbruch->isHidden()) << escape;
        EXPECT_TRUE(sender.Abbruch()) << escape;
        EXPECT_EQ(counter.asked, 0) << escape;
        EXPECT_EQ(platform::SendMessageA(window.Handle(), istren::WM_FORTSCHRITT_ABBRUCH, 0, 0), 1);
        // A second Escape or close changes nothing.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &again);
        window.close();
        EXPECT_TRUE(window.isVisible()) << escape;
        platform::SendMessageA(window.Handle(), istren::WM_FORTSCHRITT_FERTIG, 0, 0);
        EXPECT_FALSE(window.isVisible()) << escape;
    }
}

// Counts the timer events of an object and of everything below it.
struct TimerEvents : QObject {
    explicit TimerEvents(QObject* root) : root(root) { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            for (QObject* o = receiver; o; o = o->parent())
                if (o == root) ++count;
        return false;
    }
    QObject* root;
    int count = 0;
};

// The worker's messages wake the window as they come: they are all handled, and the done
// message closes it, without any timer of the window looking for them in between (a window
// that polls its queue costs the GUI thread CPU time while the worker only waits).
TEST(Fortschritt, TheWorkersMessagesWakeTheWindowWithoutATimer) {
    testsupport::QtApp();
    for (const bool early : {true, false}) {
        TFormFortschrittAnzeige window;
        TimerEvents timers(&window);
        const platform::HWND handle = window.Handle();
        std::atomic<bool> sent{false};
        // Early: the first message is queued before the window's loop runs.
        std::thread worker([&] {
            TWmFortschritt sender(handle);
            sender.SetAbortFlag(window.AbortFlagPointer());
            for (int i = 0; i <= 40; ++i) {
                sender.SetText2("Schritt " + std::to_string(i));
                sender.SetProzent(i);
                if (i == 0) sent = true;
            }
            sender.Fertig(true);
        });
        if (!early)
            EXPECT_TRUE(RunEventsUntil([&] { return sent.load(); })) << "the first messages woke nobody";
        LoopGuard guard(window);
        window.exec();
        EXPECT_FALSE(guard.waitedInVain) << early;
        worker.join();
        EXPECT_EQ(window.Text2->text(), "Schritt 40") << early;
        EXPECT_EQ(window.ProgressBar->value(), 40) << early;
        EXPECT_EQ(timers.count, 0) << early;
    }
}

// Progress windows of one thread that come and go in any order: every window still open is woken
// by its worker's messages, and its done message ends it. The steps: +X opens window X, -X
// closes it; after each step every open window runs one job.
TEST(Fortschritt, EveryOpenWindowIsWokenWhateverTheOrderTheOthersClosedIn) {
    testsupport::QtApp();
    const std::vector<std::string> orders[] = {
        {"+A", "+B", "-A", "-B"},
        {"+A", "+B", "-B", "-A"},
        {"+A", "+B", "+C", "-A", "-B", "-C"},
        {"+A", "+B", "+C", "-A", "-C", "-B"},
        {"+A", "+B", "+C", "-B", "-A", "-C"},
        {"+A", "+B", "+C", "-B", "-C", "-A"},
        {"+A", "+B", "+C", "-C", "-A", "-B"},
        {"+A", "+B", "+C", "-C", "-B", "-A"},
        {"+A", "+B", "-A", "+C", "-B", "-C"},
        {"+A", "+B", "-A", "+C", "-C", "-B"},
    };
    // One job in the window: true when the worker's messages woke it and the done message ended it.
    auto runsAJob = [](TFormFortschrittAnzeige& window, const std::string& text) {
        bool waitedInVain = false;
        // Only reached when the window is not woken: ends the loop so that the test fails.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            waitedInVain = true;
            window.done(QDialog::Rejected);
        });
        guard.start(20000);
        std::atomic<bool> finished{false};
        std::thread worker([&, handle = window.Handle()] {
            TWmFortschritt sender(handle);
            sender.SetAbortFlag(window.AbortFlagPointer());
            sender.SetText2(text);
            sender.Fertig(true);
            finished = true;
        });
        const int code = window.exec();
        // A worker whose messages woke nobody waits for them to be handled.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!finished && std::chrono::steady_clock::now() < end) {
            platform::ProcessPendingMessages();
            platform::WaitBusMessageRealTime(1000);
        }
        worker.join();
        return code == QDialog::Accepted && !waitedInVain && window.Text2->text().toStdString() == text;
    };
    for (const auto& order : orders) {
        std::string trace;
        for (const std::string& step : order) trace += step + " ";
        SCOPED_TRACE(trace);
        std::map<char, std::unique_ptr<TFormFortschrittAnzeige>> windows;
        for (const std::string& step : order) {
            if (step[0] == '+')
                windows[step[1]] = std::make_unique<TFormFortschrittAnzeige>();
            else
                windows.erase(step[1]);
            for (auto& [name, window] : windows)
                EXPECT_TRUE(runsAJob(*window, step + " " + name)) << "window " << name << " after " << step;
        }
    }
}

// The worker may be done before the window's own loop runs: its messages, the done message
// included, were handled while the GUI thread waited for something else. The window then does
// not wait for a done message that has come already.
TEST(Fortschritt, ADoneMessageHandledBeforeTheWindowOpensEndsItAtOnce) {
    testsupport::QtApp();
    TFormFortschrittAnzeige window;
    const platform::HWND handle = window.Handle();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        TWmFortschritt sender(handle);
        sender.SetText2("Schritt 1");
        sender.Fertig(true);
        finished = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return finished.load(); })) << "the worker's messages woke nobody";
    worker.join();
    // Only reached when the window waits in vain: ends the loop so that the test fails and does
    // not hang.
    bool waitedInVain = false;
    QTimer::singleShot(20000, &window, [&] {
        waitedInVain = true;
        window.done(QDialog::Rejected);
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_FALSE(waitedInVain);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Text2->text(), "Schritt 1");

    // The done message belongs to that run: shown again, the window waits for the next one.
    std::atomic<bool> shown{false};
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!shown && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TWmFortschritt sender(handle);
        sender.SetText2("Schritt 2");
        sender.Fertig(true);
        secondDone = true;
    });
    QTimer::singleShot(0, &window, [&] { shown = true; });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(window.Text2->text(), "Schritt 2");
    // A window that did not wait lets the second run end here.
    shown = true;
    EXPECT_TRUE(RunEventsUntil([&] { return secondDone.load(); }));
    second.join();
    EXPECT_FALSE(waitedInVain);
}

} // namespace
