#pragma once
// Belkor's modeless progress windows for callers that run a long operation on their own GUI
// thread: start, update between the steps (each update also processes the thread's pending
// events and window messages, so the windows stay responsive and the caller's timers keep
// firing), stop. Cancel posts a window message to the window the caller names and leaves the
// window open. Two kinds, at most one open window each: the plain dialog (a bar) and the
// extended one (a bar, an animated running block drawn by a worker thread, or a gauge with a
// percentage). Texts are Windows-1252. GUI thread only.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <QDialog>
#include <QImage>
#include <QWidget>

#include "dialogs/NotifyWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

namespace belkor {

struct RecDlgProgress {
    std::string Caption;            // window caption
    std::string Text;               // text above the bar (two lines, word wrap)
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Position = 0;
    bool Segmented = false;         // bar drawn in blocks
    TNotifyWindow NotifyWindow = 0; // receiver of the Cancel message
    int32_t NotifyValue = 0;        // the message's lParam
    bool ShowCancel = true;
};

struct RecDlgProgressEx : RecDlgProgress {
    bool Animated = false;          // the running block instead of the bar
    bool Gauge = false;             // the gauge instead of the bar
};

// Messages posted on Cancel (wParam 0, lParam the notify value).
inline constexpr unsigned kMsgProgressCancel = 0x47B;     // plain dialog
inline constexpr unsigned kMsgProgressExCancel = 0x4B9;   // extended dialog

// The running block: state and one frame of drawing, shared by the worker thread and tests.
struct TAnimationState {
    int x = 0;
    bool right = true;
};
// Draws one frame into the image (background, block and its fading trail).
void DrawAnimationFrame(QImage& image, const TAnimationState& state);
// Moves the block on by one frame for an image of the given width.
void StepAnimation(TAnimationState& state, int width);

// The picture the worker thread draws into; painted on the GUI thread under the same lock.
class TAnimationImage : public QWidget {
    Q_OBJECT
public:
    explicit TAnimationImage(QWidget* parent);
    std::mutex& Lock() { return lock_; }
    QImage& Picture() { return picture_; }   // under Lock()
    // A copy of the picture, taken under the lock.
    QImage Snapshot();
    // A fresh background picture of the widget's size.
    void ResetPicture();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    std::mutex lock_;
    QImage picture_;
};

// The worker thread of the running block: draws a frame under the image's lock every 30 ms
// and asks the GUI thread to repaint through a queued call.
class TDlgProgressBarExThread {
public:
    explicit TDlgProgressBarExThread(TAnimationImage* image);
    ~TDlgProgressBarExThread();   // stops the thread
    // Asks the thread to end and waits for it.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    int Frames() const { return frames_.load(); }

private:
    void Run();
    TAnimationImage* image_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::thread thread_;
};

// The gauge: a horizontal bar with its percentage in the middle.
class TCGauge : public QWidget {
    Q_OBJECT
public:
    explicit TCGauge(QWidget* parent);
    // Sets the range and progress; false when the range is refused (maximum below minimum).
    bool SetValues(int32_t min, int32_t max, int32_t progress);
    int32_t MinValue() const { return min_; }
    int32_t MaxValue() const { return max_; }
    int32_t Progress() const { return progress_; }
    int PercentDone() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int32_t min_ = 0, max_ = 100, progress_ = 0;
};

class TDlgProgressBar : public QDialog {
    Q_OBJECT
public:
    TDlgProgressBar(QWidget* owner, int charset, const RecDlgProgress& rec);
    // Texts, range and position of an update; false when the range was refused.
    bool Update(int position, const RecDlgProgress& rec);
    void BitBtn1Click();
    void reject() override {}   // no close box, no Escape: only Cancel and the stop export end it

    QLabel* Label1;
    QProgressBar* ProgressBar;
    QPushButton* BitBtn1;

private:
    TNotifyWindow notifyWindow_;
    int32_t notifyValue_;
};

class TDlgProgressBarEx : public QDialog {
    Q_OBJECT
public:
    TDlgProgressBarEx(QWidget* owner, int charset, const RecDlgProgressEx& rec);
    ~TDlgProgressBarEx() override;
    bool Update(int position, const RecDlgProgressEx& rec);
    void BitBtn1Click();
    void reject() override {}

    TDlgProgressBarExThread* AnimationThread() const { return thread_; }

    QLabel* Label1;
    QProgressBar* ProgressBar;
    QPushButton* BitBtn1;
    QFrame* PanelProgress;
    TAnimationImage* Image;
    TCGauge* CGauge;

private:
    void StopAnimation();
    TNotifyWindow notifyWindow_;
    int32_t notifyValue_;
    bool animated_, gauge_;
    TDlgProgressBarExThread* thread_ = nullptr;
};

// The open dialog of each kind, or nullptr.
TDlgProgressBar* OpenDlgProgress();
TDlgProgressBarEx* OpenDlgProgressEx();

bool StartDlgProgress(RecDlgProgress rec, int charset);
bool SetDlgProgress(int position, RecDlgProgress rec);
bool StopDlgProgress();
bool StartDlgProgressThread(RecDlgProgress rec);
bool SetDlgProgressThread(int position, RecDlgProgress rec);
bool StopDlgProgressThread();
bool StartDlgProgressEx(RecDlgProgressEx rec, int charset);
bool SetDlgProgressEx(int position, RecDlgProgressEx rec);
bool StopDlgProgressEx();

} // namespace belkor
