#pragma once
// The remote-operation connection (tunnel 0): opens the connection to the project's device,
// authorizes the PC with the project id and the encrypted device password after a pause,
// shows its state in the remote indicator and reports refusals, busy devices, dropped
// connections and time-outs. Once authorized the device streams its display records (handled
// by the remote display). Every public entry runs through the program's delivery queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/connect/ConnectHost.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/DeliveryQueue.h"
#include "tcplink/XPortProtocol.h"

namespace anvira::connect {

// States of the remote connection; each code is a single bit. CSR_Unknown, CSR_Error and
// CSR_Connected are never entered: the state machine reports them as unsupported.
enum class TRemoteState : uint8_t {
    CSR_Unknown = 0x01,
    CSR_Error = 0x02,
    CSR_Connecting = 0x04,
    CSR_Connected = 0x08,
    CSR_Authorizing = 0x10,
    CSR_Authorized = 0x20,
    CSR_Closing = 0x40,
    CSR_Idle = 0x80,
};
const char* StateName(TRemoteState state);

// Results of the remote authorization.
enum : uint8_t {
    kAuthorizeNoResult = 0,
    kAuthorizeAccepted = 1,
    kAuthorizeBusyRss = 2,
    kAuthorizeBusyEMail = 3,
    kAuthorizeWrongProjectId = 0xE1,
    kAuthorizeWrongPassword = 0xE2,
};

// Between the connect event and the authorization request.
inline constexpr int kAuthorizePauseMs = 1000;

class TRemoteConnection {
public:
    // request: the one authorization record the connections share.
    TRemoteConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers, lumard::AUTHORIZE_REQ& request);
    ~TRemoteConnection();
    TRemoteConnection(const TRemoteConnection&) = delete;
    TRemoteConnection& operator=(const TRemoteConnection&) = delete;

    void Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol);

    // One pass of the state machine for a caller (the remote start): opens the connection
    // when idle, returns from closing to idle, and leaves an attempt under way alone.
    void DoRemoteAuthorize(uint8_t result);
    // The remote stop: closing, the time-out armed, the tunnel closed, preview and watchdog
    // stopped; the disconnect event brings the idle state.
    void Stop();

    // Events of the tunnel and the authorization answer.
    void TunnelConnect();
    void TunnelDisconnect();
    void TunnelError(int errorCode);
    void AuthorizeAck(const lumard::AUTHORIZE_ACK& record);

    // The one place that changes the state: stores it, logs the change, shows it.
    void SetState(TRemoteState state, const std::string& text);
    TRemoteState State() const { return state_; }

    // Closes the tunnel once no handler runs any more (the tunnel is bound to this connection).
    void CloseTunnel();
    bool TunnelActive() const;

    TConnectTimer& TimeoutTimer() { return timeout_.Timer(); }
    TConnectTimer& PauseTimer() { return pause_.Timer(); }

private:
    void Pass(uint8_t result);
    void Connected();
    void PauseOver();
    void Answer(uint8_t result);
    void Disconnected();
    void Failed(int errorCode);
    void TimedOut();
    void DisconnectEnd();
    void Refuse(const std::string& text);
    void StartTimeout();
    void StopTimeout();
    void Message(const std::string& text, const std::string& caption);
    // Runs a tunnel event or the authorization answer through the queue, unless it belongs to
    // a socket of an attempt given up since it fired (see opened_).
    void DeliverEvent(const char* what, std::function<void()> entry);

    IConnectHost& host_;
    TDeliveryQueue& queue_;
    lumard::AUTHORIZE_REQ& request_;
    lumard::TXPortTunnel* tunnel_ = nullptr;
    lumard::TXPortProtocol* protocol_ = nullptr;
    TQueuedTimer timeout_;
    TQueuedTimer pause_;
    // Counts the opens of the tunnel. A deferred close, a tunnel event and the authorization
    // answer count only for the socket of the open that was current when they were made.
    uint64_t opened_ = 0;
    TRemoteState state_ = TRemoteState::CSR_Idle;
};

} // namespace anvira::connect
