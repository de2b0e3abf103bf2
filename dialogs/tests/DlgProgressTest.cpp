// The progress dialogs: one window per kind, the record's fields, updates and refused ranges,
// Cancel's one message to the named window, a caller's timer kept firing by the updates, the
// running block's path and drawing, the gauge, and the reference pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dialogs/DlgProgress.h"
#include "dialogs/NotifyWindow.h"
#include "platform/bus/MessageBus.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

using namespace belkor;

namespace {

// Posted is one message as it reached the caller's window.
struct Posted {
    TNotifyWindow window;
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A window of the caller on the window-message bus that records what reaches it.
class CallerWindow {
public:
    // The handler appends every message for the window to posted and returns 0. Messages reach it
    // only in Deliver or in other calls that handle pending messages. The destructor removes the
    // window from the bus.
    CallerWindow() {
        hwnd_ = platform::CreateBusWindow(
            [this](platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) -> platform::LRESULT {
                posted.push_back({w, m, wp, lp});
                return 0;
            },
            "Aufrufer");
    }
    ~CallerWindow() { platform::DestroyBusWindow(hwnd_); }
    TNotifyWindow Handle() const { return hwnd_; }
    // Handles what is pending for the calling thread's windows.
    void Deliver() { platform::ProcessPendingMessages(); }
    std::vector<Posted> posted;

private:
    platform::HWND hwnd_ = 0;
};

// The range is 0 to 200 at position 50, so a gauge shows 25 percent. NotifyValue 77 is the lParam
// that Cancel posts.
RecDlgProgress Record() {
    RecDlgProgress r;
    r.Caption = "Download";
    r.Text = "Daten werden \xFC" "bertragen ...";
    r.Min = 0;
    r.Max = 200;
    r.Position = 50;
    r.NotifyValue = 77;
    return r;
}

// The base fields are copied in through a base-class reference. Then Animated switches the running
// block on and Gauge switches the gauge on.
RecDlgProgressEx RecordEx(bool animated, bool gauge) {
    RecDlgProgressEx r;
    static_cast<RecDlgProgress&>(r) = Record();
    r.Animated = animated;
    r.Gauge = gauge;
    return r;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
    // Both kinds are stopped, so the next test starts with neither open; a stop with nothing open
    // still succeeds.
    void TearDown() override {
        StopDlgProgress();
        StopDlgProgressEx();
    }
};

// WaitFor checks done, running Qt events and sleeping 2 ms between checks. It gives up with false
// after ms milliseconds, 30 seconds by default.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// With no window open, Set returns false and Stop returns true. Start refuses a second window of
// the same kind, and the first keeps its caption.
TEST_F(Progress, OneWindowPerKindAndTheStopsAlwaysSucceed) {
    EXPECT_TRUE(StopDlgProgress());     // none open
    EXPECT_TRUE(StopDlgProgressEx());
    EXPECT_FALSE(SetDlgProgress(1, Record()));
    EXPECT_FALSE(SetDlgProgressEx(1, RecordEx(false, false)));

    ASSERT_TRUE(StartDlgProgress(Record(), 1));
    TDlgProgressBar* first = OpenDlgProgress();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    RecDlgProgress other = Record();
    other.Caption = "Zweiter";
    EXPECT_FALSE(StartDlgProgress(other, 1));   // refused: the first window stays
    EXPECT_EQ(OpenDlgProgress(), first);
    EXPECT_EQ(first->windowTitle(), "Download");
    // The other kind is independent.
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(false, false), 1));
    EXPECT_FALSE(StartDlgProgressEx(RecordEx(false, true), 1));
    EXPECT_TRUE(StopDlgProgress());
    EXPECT_EQ(OpenDlgProgress(), nullptr);
    EXPECT_NE(OpenDlgProgressEx(), nullptr);
    EXPECT_TRUE(StopDlgProgressEx());
    EXPECT_EQ(OpenDlgProgressEx(), nullptr);
    EXPECT_TRUE(StartDlgProgress(Record(), 1));   // a new one after the stop

    // The thread variants return false even while a plain window is open.
    EXPECT_FALSE(StartDlgProgressThread(Record()));
    EXPECT_FALSE(SetDlgProgressThread(1, Record()));
    EXPECT_FALSE(StopDlgProgressThread());
}

TEST_F(Progress, StartTakesTheRecordsFields) {
    RecDlgProgress r = Record();
    // Segmented becomes the bar's "segmented" property, and ShowCancel false hides BitBtn1. The
    // label is converted back to single bytes before the comparison, because Record's text is
    // single-byte. The window has no close button.
    r.Segmented = true;
    r.ShowCancel = false;
    ASSERT_TRUE(StartDlgProgress(r, 238));
    TDlgProgressBar* d = OpenDlgProgress();
    EXPECT_EQ(d->windowTitle(), "Download");
    EXPECT_EQ(platform::qt::ToCp1252(d->Label1->text()), r.Text);
    EXPECT_EQ(d->ProgressBar->minimum(), 0);
    EXPECT_EQ(d->ProgressBar->maximum(), 200);
    EXPECT_EQ(d->ProgressBar->value(), 50);
    EXPECT_TRUE(d->ProgressBar->property("segmented").toBool());
    EXPECT_TRUE(d->BitBtn1->isHidden());
    EXPECT_EQ(d->property("fontCharset").toInt(), 238);
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    StopDlgProgress();

    // A maximum below the minimum gives a bar whose maximum is the minimum.
    r = Record();
    r.Min = 10;
    r.Max = 5;
    r.Position = 10;
    ASSERT_TRUE(StartDlgProgress(r, 1));
    EXPECT_EQ(OpenDlgProgress()->ProgressBar->minimum(), 10);
    EXPECT_EQ(OpenDlgProgress()->ProgressBar->maximum(), 10);
    EXPECT_FALSE(OpenDlgProgress()->BitBtn1->isHidden());
}

// An update takes the text, range and position but never the caption.
TEST_F(Progress, UpdatesTakeTextRangeAndPositionAndARefusedRangeKeepsThePosition) {
    ASSERT_TRUE(StartDlgProgress(Record(), 1));
    TDlgProgressBar* d = OpenDlgProgress();
    RecDlgProgress r = Record();
    r.Text = "Schritt 2";
    r.Max = 400;
    r.Caption = "nicht angewandt";
    EXPECT_TRUE(SetDlgProgress(300, r));
    EXPECT_EQ(d->Label1->text(), "Schritt 2");
    EXPECT_EQ(d->ProgressBar->maximum(), 400);
    EXPECT_EQ(d->ProgressBar->value(), 300);
    EXPECT_EQ(d->windowTitle(), "Download");

    // With Min 500 above Max 400, the range and position stay at 0..400 and 300. The text is still
    // taken, and the call returns true.
    r.Min = 500;   // maximum below minimum: refused
    r.Text = "Schritt 3";
    EXPECT_TRUE(SetDlgProgress(20, r));
    EXPECT_EQ(d->Label1->text(), "Schritt 3");
    EXPECT_EQ(d->ProgressBar->value(), 300);
    EXPECT_EQ(d->ProgressBar->maximum(), 400);
}

// Cancel posts, so nothing arrives until Deliver. Exactly one message then arrives, with wParam 0
// and the record's NotifyValue as lParam. The two kinds post different message numbers, 0x47B and
// 0x4B9. The window stays open after the click.
TEST_F(Progress, CancelPostsExactlyOneMessageToTheNamedWindowAndLeavesTheWindowOpen) {
    CallerWindow caller;
    RecDlgProgress r = Record();
    r.NotifyWindow = caller.Handle();
    ASSERT_TRUE(StartDlgProgress(r, 1));
    OpenDlgProgress()->BitBtn1->click();
    EXPECT_TRUE(caller.posted.empty());   // posted, not sent
    caller.Deliver();
    ASSERT_EQ(caller.posted.size(), 1u);
    EXPECT_EQ(caller.posted[0].window, caller.Handle());
    EXPECT_EQ(caller.posted[0].message, 0x47Bu);
    EXPECT_EQ(caller.posted[0].wParam, 0u);
    EXPECT_EQ(caller.posted[0].lParam, 77);
    EXPECT_NE(OpenDlgProgress(), nullptr);
    EXPECT_TRUE(OpenDlgProgress()->isVisible());

    RecDlgProgressEx rx = RecordEx(false, false);
    rx.NotifyWindow = caller.Handle();
    rx.NotifyValue = -3;
    ASSERT_TRUE(StartDlgProgressEx(rx, 1));
    OpenDlgProgressEx()->BitBtn1->click();
    caller.Deliver();
    ASSERT_EQ(caller.posted.size(), 2u);
    EXPECT_EQ(caller.posted[1].message, 0x4B9u);
    EXPECT_EQ(caller.posted[1].lParam, -3);
    EXPECT_TRUE(OpenDlgProgressEx()->isVisible());
    caller.Deliver();
    EXPECT_EQ(caller.posted.size(), 2u);   // nothing more
}

// Neither Deliver is called: each message posted before an update is handled inside the update
// itself, because the updates run the thread's pending bus messages.
TEST_F(Progress, UpdatesHandleTheThreadsPendingWindowMessages) {
    CallerWindow caller;
    ASSERT_TRUE(StartDlgProgress(Record(), 1));
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(false, true), 1));
    ASSERT_TRUE(platform::PostMessageA(caller.Handle(), platform::WM_USER + 1, 0, 0));
    EXPECT_TRUE(SetDlgProgress(10, Record()));
    ASSERT_EQ(caller.posted.size(), 1u);
    ASSERT_TRUE(platform::PostMessageA(caller.Handle(), platform::WM_USER + 2, 0, 0));
    EXPECT_TRUE(SetDlgProgressEx(10, RecordEx(false, true)));
    ASSERT_EQ(caller.posted.size(), 2u);
    EXPECT_EQ(caller.posted[1].message, platform::WM_USER + 2);
}

// The loop runs 40 steps of 3 ms, about 120 ms, and never returns to the event loop. At least five
// ticks of the 5 ms timer show that the updates let Qt timers fire.
TEST_F(Progress, UpdatesKeepTheCallersTimerFiring) {
    ASSERT_TRUE(StartDlgProgress(Record(), 1));
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(true, false), 1));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // A caller that works without returning to its event loop.
    for (int step = 0; step < 40; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        SetDlgProgress(step, Record());
        SetDlgProgressEx(step, RecordEx(true, false));
    }
    EXPECT_GE(ticks, 5);
}

// Without switches, the extended dialog shows a plain bar with no panel and no animation thread.
TEST_F(Progress, ExtendedDialogShowsBarGaugeOrRunningBlock) {
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(false, false), 1));
    TDlgProgressBarEx* d = OpenDlgProgressEx();
    EXPECT_FALSE(d->ProgressBar->isHidden());
    EXPECT_TRUE(d->PanelProgress->isHidden());
    EXPECT_EQ(d->AnimationThread(), nullptr);
    EXPECT_TRUE(SetDlgProgressEx(120, RecordEx(false, false)));
    EXPECT_EQ(d->ProgressBar->value(), 120);
    StopDlgProgressEx();

    ASSERT_TRUE(StartDlgProgressEx(RecordEx(false, true), 1));
    d = OpenDlgProgressEx();
    EXPECT_TRUE(d->ProgressBar->isHidden());
    EXPECT_FALSE(d->CGauge->isHidden());
    EXPECT_TRUE(d->Image->isHidden());
    // Progress keeps the raw position, and PercentDone is (position − min) · 100 / (max − min). So
    // 50 of 0..200 gives 25, 150 gives 75 and 200 gives 100.
    EXPECT_EQ(d->CGauge->Progress(), 50);
    EXPECT_EQ(d->CGauge->PercentDone(), 25);
    EXPECT_TRUE(SetDlgProgressEx(150, RecordEx(false, true)));
    EXPECT_EQ(d->CGauge->PercentDone(), 75);
    RecDlgProgressEx refused = RecordEx(false, true);
    // Min 300 above Max 200 is refused, and the gauge stays at 150.
    refused.Min = 300;
    EXPECT_TRUE(SetDlgProgressEx(10, refused));   // refused: the progress stays
    EXPECT_EQ(d->CGauge->Progress(), 150);
    StopDlgProgressEx();

    // Both: the gauge over the running block, and the updates go to the gauge.
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(true, true), 1));
    d = OpenDlgProgressEx();
    EXPECT_FALSE(d->CGauge->isHidden());
    EXPECT_FALSE(d->Image->isHidden());
    ASSERT_NE(d->AnimationThread(), nullptr);
    EXPECT_TRUE(SetDlgProgressEx(200, RecordEx(true, true)));
    EXPECT_EQ(d->CGauge->PercentDone(), 100);
}

TEST_F(Progress, RunningBlockIsDrawnByItsThreadAndCancelStopsItBeforeThePost) {
    // The caller's window lives on a thread of its own; when the message reaches it, the
    // picture must stand still.
    std::atomic<platform::HWND> receiver{0};
    std::atomic<bool> done{false};
    std::atomic<int> received{0};
    std::atomic<bool> stillWhenReceived{false};
    TAnimationImage* image = nullptr;
    std::thread caller([&] {
        const platform::HWND own = platform::CreateBusWindow(
            [&](platform::HWND, platform::UINT m, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
                if (m != kMsgProgressExCancel) return 0;
                const QImage first = image->Snapshot();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                stillWhenReceived = image->Snapshot() == first;
                ++received;
                return 0;
            },
            "Aufrufer");
        receiver = own;
        // The loop waits for bus messages and handles them until done is set.
        while (!done) {
            platform::WaitBusMessageRealTime(2000);
            platform::ProcessPendingMessages();
        }
        platform::DestroyBusWindow(own);
    });
    // A bounded wait: a thread that never makes its window fails the test instead of spinning.
    if (!WaitFor([&] { return receiver != 0; })) {
        done = true;
        caller.join();
        FAIL() << "the caller's window was not made";
    }

    // The cancel message goes to the window on the other thread.
    RecDlgProgressEx r = RecordEx(true, false);
    r.NotifyWindow = receiver;
    ASSERT_TRUE(StartDlgProgressEx(r, 1));
    TDlgProgressBarEx* d = OpenDlgProgressEx();
    image = d->Image;
    ASSERT_NE(d->AnimationThread(), nullptr);
    // The test waits for at least three frames, so the picture has been drawn.
    EXPECT_TRUE(WaitFor([&] { return d->AnimationThread()->Frames() >= 3; }));
    // The block is navy somewhere in the picture, and it moves.
    const QImage shot = d->Image->Snapshot();
    bool navy = false;
    // Row 5 is searched for the navy block colour.
    for (int x = 0; x < shot.width(); ++x) navy |= shot.pixel(x, 5) == qRgb(0, 0, 0x80);
    EXPECT_TRUE(navy);
    EXPECT_TRUE(WaitFor([&] { return d->Image->Snapshot() != shot; }));

    // The click stops the animation thread at once, before the posted message is handled. The
    // handler's snapshots then see a still picture.
    d->BitBtn1->click();
    EXPECT_EQ(d->AnimationThread(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return received > 0; }));
    done = true;
    platform::PostMessageA(receiver, platform::WM_NULL, 0, 0);   // wakes the caller's thread
    caller.join();
    // Exactly one cancel message reached the other thread.
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(stillWhenReceived);
}

// Moving right, the block runs past the width, and its last position before turning lies within 3
// of width + 80. It then reappears at width + 40 moving left. Moving left, it goes down to within
// 3 of -80 and restarts at 0 moving right.
TEST(RunningBlock, RunsPastTheRightEdgeTurnsBackAndRestarts) {
    const int width = 100;
    TAnimationState s;
    int maxX = 0;
    while (s.right) {
        maxX = std::max(maxX, s.x);
        StepAnimation(s, width);
    }
    EXPECT_GT(maxX, width + 80 - 3);
    EXPECT_LE(maxX, width + 80);
    EXPECT_EQ(s.x, width + 40);   // reappears 40 beyond the width, moving left
    int minX = s.x;
    while (!s.right) {
        minX = std::min(minX, s.x);
        StepAnimation(s, width);
    }
    EXPECT_LT(minX, -80 + 3);
    EXPECT_GE(minX, -80);
    EXPECT_EQ(s.x, 0);
}

// With x 120 moving right, the 20-pixel block covers 100..119 on the 0xC0 grey. Left of it,
// 5-pixel segments k = 95 − 5k..99 − 5k each add 16 to red, green and blue. Blue stops at 0xC0 by
// segment 4, x 77. x 22 lies in segment 15, which is plain background.
TEST(RunningBlock, FrameHasTheBlockAndATrailFadingToTheBackground) {
    QImage image(200, 10, QImage::Format_RGB32);
    DrawAnimationFrame(image, {120, true});
    EXPECT_EQ(image.pixel(110, 3), qRgb(0, 0, 0x80));        // block 100..119
    EXPECT_EQ(image.pixel(120, 3), qRgb(0xC0, 0xC0, 0xC0));  // right of the block
    EXPECT_EQ(image.pixel(97, 3), qRgb(0, 0, 0x80));         // segment 0: block colour
    EXPECT_EQ(image.pixel(92, 3), qRgb(16, 16, 0x90));       // segment 1
    EXPECT_EQ(image.pixel(82, 3), qRgb(48, 48, 0xB0));       // segment 3
    EXPECT_EQ(image.pixel(77, 3), qRgb(64, 64, 0xC0));       // blue has reached the background
    EXPECT_EQ(image.pixel(22, 3), qRgb(0xC0, 0xC0, 0xC0));   // segment 15 and beyond
    EXPECT_EQ(image.pixel(10, 3), qRgb(0xC0, 0xC0, 0xC0));

    // Moving left puts the block over 40 and 52 and starts the trail right of it; segment 1 is
    // reached at 57.
    DrawAnimationFrame(image, {50, false});   // moving left: the trail is on the right
    EXPECT_EQ(image.pixel(40, 3), qRgb(0, 0, 0x80));
    EXPECT_EQ(image.pixel(52, 3), qRgb(0, 0, 0x80));
    EXPECT_EQ(image.pixel(57, 3), qRgb(16, 16, 0x90));
    EXPECT_EQ(image.pixel(20, 3), qRgb(0xC0, 0xC0, 0xC0));

    // At x 5 the block would start at -15. It is cut at 0, so 0..4 are navy and 5 is background.
    DrawAnimationFrame(image, {5, true});     // edges below 0 are cut at 0
    EXPECT_EQ(image.pixel(0, 3), qRgb(0, 0, 0x80));
    EXPECT_EQ(image.pixel(5, 3), qRgb(0xC0, 0xC0, 0xC0));
}

// Compares the plain progress dialog with the stored picture "progress_dialog".
TEST_F(Progress, PlainDialogLooksLikeItsReference) {
    ASSERT_TRUE(StartDlgProgress(Record(), 1));
    testsupport::ExpectLooksLike(OpenDlgProgress(), "progress_dialog", testsupport::SourceFolder() + "/golden");
}

// Compares the extended dialog showing the gauge with "progress_dialog_gauge".
TEST_F(Progress, ExtendedGaugeDialogLooksLikeItsReference) {
    ASSERT_TRUE(StartDlgProgressEx(RecordEx(false, true), 1));
    testsupport::ExpectLooksLike(OpenDlgProgressEx(), "progress_dialog_gauge", testsupport::SourceFolder() + "/golden");
}
