#pragma once
// The download progress window and the messages through which the worker thread fills it.
//
// The worker never touches the window: TWmFortschritt sends window messages (platform bus) to
// the window's handle and waits until the GUI thread has handled them. The window's abort flag
// travels back as the answer to WM_FORTSCHRITT_ABBRUCH; a sender given the window's flag itself
// reads it directly instead, so that the worker's many abort checks cost no round trip to the
// GUI thread.
//
// Escape and closing the window count as the abort button: the window stays open until the
// worker's done message.
//
//   2024 percent (wParam)   2025..2027 text line 1..3 (lParam: zero-terminated Windows-1252 text)
//   3021 bar on/off         3022 done: closes the window   3023 abort query: 1 after the abort button
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>

#include "platform/bus/MessageBus.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace istren {

enum : platform::UINT {
    WM_FORTSCHRITT_PROZENT = 2024,
    WM_FORTSCHRITT_TEXT0 = 2025,
    WM_FORTSCHRITT_TEXT1 = 2026,
    WM_FORTSCHRITT_TEXT2 = 2027,
    WM_FORTSCHRITT_BALKEN = 3021,
    WM_FORTSCHRITT_FERTIG = 3022,
    WM_FORTSCHRITT_ABBRUCH = 3023,
};

// The longest sleep between two looks at the clock and the abort flag in the download's waits:
// short enough for the abort button, long enough to keep the waits' CPU time small.
inline constexpr uint32_t kWaitSliceMs = 10;
// The sleep before the next look of a wait that ends ms after start: at most kWaitSliceMs, at
// least 1 ms.
void SleepSlice(uint32_t start, uint32_t ms);
// Waits ms from now in such sleeps, without an abort test.
void SleepTicks(uint32_t ms);

// The progress sender of the worker thread.
class TWmFortschritt {
public:
    explicit TWmFortschritt(platform::HWND window) : hWnd(window) {}

    void SetProzent(int percent);
    void SetText0(const std::string& text);
    void SetText1(const std::string& text);
    void SetText2(const std::string& text);
    void ShowBalken(bool on);
    void Fertig(bool result);
    // True when the user pressed the abort button.
    bool Abbruch();
    // Reads the abort from this flag (the window's, which outlives the sender) instead of
    // asking the window; nullptr asks again.
    void SetAbortFlag(const std::atomic<bool>* flag) { abortFlag_ = flag; }
    // Waits ms from now, or from dwMarke, or until Abbruch says true. The waits poll with sleeps
    // of at most kWaitSliceMs; a wait whose end has come already asks nothing.
    void Warten(uint32_t ms);
    void WartenSeitMarke(uint32_t ms);

    platform::HWND hWnd;
    uint32_t dwMarke = 0;

private:
    void WaitUntil(uint32_t start, uint32_t ms);

    const std::atomic<bool>* abortFlag_ = nullptr;
};

// The progress window, shown modally by the job on the GUI thread while the worker runs.
class TFormFortschrittAnzeige : public QDialog {
public:
    explicit TFormFortschrittAnzeige(QWidget* owner = nullptr);
    ~TFormFortschrittAnzeige() override;

    // The handle the worker sends to.
    platform::HWND Handle() const { return handle_; }
    bool AbortFlag() const { return abort_; }
    // The flag itself, for a sender on the worker's thread.
    const std::atomic<bool>* AbortFlagPointer() const { return &abort_; }

    QLabel* Text0;
    QLabel* Text1;
    QLabel* Text2;
    QLabel* LabelProzent;
    QProgressBar* ProgressBar;
    QPushButton* ButtonAbbruch;

    void ButtonAbbruchClick();
    // Escape: the abort button (once); the window stays open.
    void reject() override;
    // Shows the window until the worker's done message; at once when that came already.
    int exec() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    platform::LRESULT Message(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

    std::atomic<bool> abort_{false};
    // The worker's done message was handled and has not yet ended a run of exec.
    bool finished_ = false;
    platform::HWND handle_ = 0;
    // Wakes the GUI thread's event loop when the worker's messages arrive (see the .cpp).
    struct TPump;
    std::shared_ptr<TPump> pump_;
    platform::TWakeHookHandle wakeHook_;
};

} // namespace istren
