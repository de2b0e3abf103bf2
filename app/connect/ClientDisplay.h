#pragma once
// The program's one gateway to the display library: every Disp* call of Anvira goes through
// TClientDisplayInterface, which forwards it to Cendra's export of the same name. Besides
// forwarding it owns the remote touch queue: a touch the user makes on the preview picture
// is sent to the device (DISP_TOUCH_Transmit, code 0x50B0) instead of being drawn locally;
// at most one sent touch waits for its echo, touches leave no faster than the pacing time,
// and the device's echo (DISP_TOUCH) releases the next queued touch and then draws the
// echoed touch in the local display library.
//
// Pacing never blocks: a touch that comes before the pacing time has passed is held and
// handed to the queue by a single-shot timer of the connections' timer service, in the order
// the touches came. Tick differences are compared, so a wrap of the counter does not stall it.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include "Cendra.h"
#include "app/connect/ConnectTimers.h"
#include "tcplink/XPortRecords.h"

namespace lumard {
class TXPortProtocol;
}

namespace anvira::connect {

// The program's own timer service (Qt's timers), for a display interface that is given none.
TTimerService& ProgramTimerService();

// Wire size of DISP_TOUCH_Transmit and the most touches that wait behind one in flight.
inline constexpr int kTouchTransmitSize = 6;
inline constexpr std::size_t kTouchQueueMax = 16;
inline constexpr uint32_t kDefaultTouchPacingMs = 100;

struct TTouch {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t kind = 0;  // DISP_TOUCH_DOWN, DISP_TOUCH_MOVE, DISP_TOUCH_UP
    bool operator==(const TTouch&) const = default;
};

// The 6-byte touch record: x, y, kind, each U16 little-endian.
lumard::DISP_TOUCH_Transmit EncodeTouch(const TTouch& touch);

class TClientDisplayInterface {
public:
    // Sends one touch record to the device; throws the link's exception when it cannot.
    using TTouchSender = std::function<void(const lumard::DISP_TOUCH_Transmit&)>;

    // timers: the clock of the pacing and its timer.
    explicit TClientDisplayInterface(TTimerService& timers = ProgramTimerService());
    TClientDisplayInterface(const TClientDisplayInterface&) = delete;
    TClientDisplayInterface& operator=(const TClientDisplayInterface&) = delete;

    // The link that touches go out through (not owned; null: touches are dropped).
    void SetProtocol(lumard::TXPortProtocol* protocol);
    // In place of a link: any sender (tests, the benchmark). Empty: none.
    void SetTouchSender(TTouchSender sender);
    void SetTouchPacing(uint32_t ms) { pacingMs_ = ms; }
    uint32_t TouchPacing() const { return pacingMs_; }

    // queue true: a touch of the user, queued for the device, returns RET_OK. queue false:
    // the device's echo: releases the next queued touch, then draws this one locally and
    // returns the library's result.
    CENDRA_RESULT DispTouch(uint16_t x, uint16_t y, uint16_t kind, bool queue);
    // A touch that comes within the pacing time after the last send, or while earlier ones
    // are held, is held and taken by the pacing timer; any other is taken at once (and a
    // failed send throws to the caller).
    void QueueRemoteTouch(uint16_t x, uint16_t y, uint16_t kind);
    void SendNextRemoteTouch();

    // Where the exception of a touch that the pacing timer sent goes (its caller has long
    // returned); without a sink it is dropped.
    std::function<void(const std::exception&)> OnTouchException;

    // State of the queue, for the preview and tests.
    bool TouchInFlight() const { return inFlight_; }
    std::size_t QueuedTouches() const { return queue_.size(); }
    // Touches waiting for the pacing time to pass, before they reach the queue.
    std::size_t HeldTouches() const { return held_.size(); }
    // Tick before which the queueing path sends nothing (the last send plus the pacing).
    uint32_t NextAllowedTick() const { return lastSend_ + pacingMs_; }

    // ---- forwarding: each calls Cendra's function of the same name ----
    // Returns 0 whatever the library answers, and then switches it to client mode 1.
    CENDRA_RESULT DispInitDisplay(const SDyraDisplay* display, const SDyraStatusBar* statusBar,
                                  const char* const* keyLabels, uint16_t mode);
    CENDRA_RESULT DispInitWindows();
    CENDRA_RESULT DispInitDisplayColors(SDyraDisplayColor colors, uint16_t scheme);
    CENDRA_RESULT DispUpdateColors(SDyraDisplayColor colors, uint16_t scheme);
    CENDRA_RESULT DispSetDisplayDefaultColor(uint16_t scheme);
    CENDRA_RESULT DispSetPageData(const SDyraPage* page, int16_t activate);
    CENDRA_RESULT DispLoadStartUpPage(SDyraPage* page);
    CENDRA_RESULT DispSetAnzeigeelementData(const SDyraAnzeigeelement* element);
    CENDRA_RESULT DispSetAnzeigeelementFuncText(uint16_t element, const char* text);
    CENDRA_RESULT DispSetAnzeigeelementFuncSymbol(uint16_t element, const SDyraImage* symbol);
    CENDRA_RESULT DispSetAnzeigeelementFuncPositionValue(uint16_t element, uint16_t value);
    CENDRA_RESULT DispSetStatusBarData(const SDyraStatusBar* statusBar);
    CENDRA_RESULT DispSetStatusBarElementFuncText(uint16_t element, const char* text);
    CENDRA_RESULT DispSetStatusBarElementFuncSymbol(uint16_t element, const SDyraImage* symbol);
    CENDRA_RESULT DispButtonPressed(uint16_t key);
    CENDRA_RESULT DispButtonReleased(uint16_t key);
    CENDRA_RESULT DispStartEditTextMode(char* text, uint16_t maxLength);
    CENDRA_RESULT DispStartEditValueMode(uint16_t kind, float minimum, float maximum, float* value,
                                         const char* format);
    CENDRA_RESULT DispStartEditDateMode(uint16_t* day, uint16_t* month, uint16_t* year);
    CENDRA_RESULT DispStartEditTimeMode(uint16_t mode, uint16_t* hour, uint16_t* minute);
    CENDRA_RESULT DispStartEditPWMode(uint32_t* pin, uint16_t hidePW);
    CENDRA_RESULT DispStartEditIPMode(uint8_t* address, uint16_t mode);
    CENDRA_RESULT DispStartEditIPPortMode(uint16_t* port);
    CENDRA_RESULT DispEndEditMode();
    CENDRA_RESULT DispEndEditPWMode();
    CENDRA_RESULT DispEndEditIPMode();
    CENDRA_RESULT DispEndEditIPPortMode();
    // Calls the library's DispSetSCrollbarBehaviour (its export has the capital C).
    CENDRA_RESULT DispSetScrollbarBehaviour(uint16_t mode);
    CENDRA_RESULT DispTextViewModeStartRss(const SDyraTextViewItem* item);
    CENDRA_RESULT DispTextViewModeStartEMail(const SDyraTextViewItem* item);
    CENDRA_RESULT DispTextViewModeEnd();
    CENDRA_RESULT DispSetKeyEvent(DispKeyCallback callback);
    CENDRA_RESULT DispSetClickEvent(DispClickCallback callback);
    CENDRA_RESULT DispSetLogFunction(DispLogCallback callback, int16_t* codeWord, char* buffer, uint16_t size);
    CENDRA_RESULT DispSetClientMode(uint16_t mode);
    // Empties the touch queue and drops held touches (nothing in flight any more), then shuts
    // the library down.
    CENDRA_RESULT DispDone();

private:
    bool PacingPassed() const;
    void ArmPacing();
    void ReleaseHeld();
    void Take(const TTouch& touch);
    void Send(const TTouch& touch);

    TTimerService& timers_;
    std::unique_ptr<TConnectTimer> pacing_;  // made when the first touch is held
    std::deque<TTouch> held_;
    std::deque<TTouch> queue_;
    bool inFlight_ = false;
    bool sentOnce_ = false;  // no touch sent yet: the first one does not wait
    uint32_t lastSend_ = 0;  // tick of the last send from the queueing path
    uint32_t pacingMs_ = kDefaultTouchPacingMs;
    TTouchSender sender_;
};

} // namespace anvira::connect
