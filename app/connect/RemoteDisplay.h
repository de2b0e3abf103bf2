#pragma once
// The remote display: replays the display records the device sends during remote operation.
// Each record retriggers the watchdog, goes to the command log, has the texts and pictures it
// refers to copied into the store, and reaches the display library through the preview's
// TClientDisplayInterface. The heartbeat carries the device's busy state for the busy notice;
// the text-view records bring the RSS and e-mail texts.
//
// The device is not authenticated: element numbers of 16 and above and status element numbers
// of 10 and above are dropped, texts are cut to their slots, the edit length handed to the
// library is cut to the edit buffer, and the edit format reaches the library only through the
// library's own format check.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/connect/ClientDisplay.h"
#include "app/connect/ConnectHost.h"
#include "app/connect/DeliveryQueue.h"
#include "app/connect/RemoteCommandLog.h"
#include "app/connect/RemoteRecords.h"
#include "app/connect/RemoteStore.h"

namespace lumard {
class TXPortProtocol;
}

namespace anvira::connect {

class TRemoteConnection;

// What the remote display needs of the main window beyond the connections' host.
class IRemoteView {
public:
    virtual ~IRemoteView() = default;
    // The preview's display interface; null while no preview runs (records are then dropped).
    virtual TClientDisplayInterface* ClientDisplay() = 0;
    // The busy notice over the display host: whether the host takes input, the notice shown
    // (hour-glass cursor, host disabled, text in the busy panel) and hidden again (hand-point
    // cursor, host enabled, panel hidden).
    virtual bool DisplayHostEnabled() const = 0;
    virtual void ShowBusyNotice(const std::string& text) = 0;
    virtual void HideBusyNotice() = 0;
};

inline constexpr std::size_t kEditTextChars = 40;
inline constexpr std::size_t kEditFormatChars = 50;

class TRemoteDisplay {
public:
    TRemoteDisplay(IConnectHost& host, IRemoteView& view, const IFlashImage& flash);
    TRemoteDisplay(const TRemoteDisplay&) = delete;
    TRemoteDisplay& operator=(const TRemoteDisplay&) = delete;

    // Binds the display records, the heartbeat and the text-view records of the link; each
    // record is handled through the delivery queue. With the remote connection given, a record
    // whose turn comes once that connection is idle (remote operation ended while it waited,
    // a refusal's box was open, the close is still to come) is dropped: it would bring back
    // what the end of remote operation cleared, such as the busy notice.
    void Attach(lumard::TXPortProtocol& protocol, TDeliveryQueue& queue, const TRemoteConnection* connection = nullptr);

    // One record as the link delivers it (with its packet header). Bytes behind the received
    // ones read as zero; a code the remote display does not handle is ignored.
    void Receive(uint16_t code, TWireBytes record);

    // The busy notice for a heartbeat's state (only with "UseRemoteBusyFlag").
    void ShowRemoteBusy(uint16_t state);

    TRemoteStore& Store() { return store_; }
    const TRemoteCommandLog& CommandLog() const { return log_; }

    // The buffers the library's edit modes write into, and the text view's item.
    std::array<char, kEditTextChars + 1> EditText{};
    float EditValue = 0;
    std::array<char, kEditFormatChars + 1> EditFormat{};
    uint16_t EditDate[3] = {};
    uint16_t EditTime[2] = {};
    uint32_t EditPin = 0;
    uint8_t EditIp[4] = {};
    uint16_t EditPort = 0;
    std::vector<char> TextViewStream;
    SDyraTextViewItem TextViewItem{};
    const char* KeyLabelTable[wire::kKeyLabels] = {};
    std::array<uint8_t, 1290> InitDisplayRecord{};

    // Records dropped because they named a slot that does not exist.
    int Dropped() const { return dropped_; }

private:
    void Handle(uint16_t code, TWireBytes r, TClientDisplayInterface& d);
    bool ElementOk(uint16_t element);
    bool StatusOk(uint16_t element);
    void TextView(uint16_t code, TWireBytes r, TClientDisplayInterface& d);
    void Note(const std::string& line);

    IConnectHost& host_;
    IRemoteView& view_;
    TRemoteStore store_;
    TRemoteCommandLog log_;
    int dropped_ = 0;
};

} // namespace anvira::connect
