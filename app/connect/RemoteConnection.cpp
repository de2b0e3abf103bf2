#include "app/connect/RemoteConnection.h"

#include "app/connect/ConnectTexts.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace anvira::connect {

const char* StateName(TRemoteState state) {
    switch (state) {
    case TRemoteState::CSR_Unknown: return "CSR_Unknown";
    case TRemoteState::CSR_Error: return "CSR_Error";
    case TRemoteState::CSR_Connecting: return "CSR_Connecting";
    case TRemoteState::CSR_Connected: return "CSR_Connected";
    case TRemoteState::CSR_Authorizing: return "CSR_Authorizing";
    case TRemoteState::CSR_Authorized: return "CSR_Authorized";
    case TRemoteState::CSR_Closing: return "CSR_Closing";
    case TRemoteState::CSR_Idle: return "CSR_Idle";
    }
    return "CSR_?";
}

TRemoteConnection::TRemoteConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers,
                                     lumard::AUTHORIZE_REQ& request)
    : host_(host), queue_(queue), request_(request), timeout_(timers, "TimerRemoteConnectionTimeout", queue, [this] { TimedOut(); }),
      pause_(timers, "TimerRemoteAuthorizePause", queue, [this] { PauseOver(); }) {
    timeout_.SetInterval(host_.Settings().TimeoutRemote);
    pause_.SetInterval(kAuthorizePauseMs);
}

TRemoteConnection::~TRemoteConnection() = default;

void TRemoteConnection::Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol) {
    tunnel_ = &tunnel;
    protocol_ = &protocol;
}

// ---- public entries: each one delivery ----

void TRemoteConnection::DoRemoteAuthorize(uint8_t result) {
    queue_.Deliver([this, result] { Pass(result); });
}

void TRemoteConnection::Stop() {
    queue_.Deliver([this] {
        if (!TunnelActive()) {
            // No connection (the device dropped it, or it is still being opened): no
            // disconnect event will come, so the stop ends at once and arms no time-out.
            pause_.Stop();
            StopTimeout();
            CloseTunnel();
            DisconnectEnd();
            host_.StopRemoteWatchdog();
            return;
        }
        SetState(TRemoteState::CSR_Closing, "");
        timeout_.SetInterval(host_.Settings().TimeoutRemote);
        StartTimeout();
        pause_.Stop();
        CloseTunnel();
        host_.StopPreview();
        host_.StopRemoteWatchdog();
    });
}

void TRemoteConnection::DeliverEvent(const char* what, std::function<void()> entry) {
    // The event belongs to the tunnel's socket of the moment it fired; an open since then
    // makes it the event of an attempt given up.
    queue_.Deliver([this, what, socket = opened_, entry = std::move(entry)] {
        if (socket != opened_) {
            if (host_.LogActive())
                host_.Log(std::string("Remote-Verbindung: ") + what + " eines aufgegebenen Versuchs ignoriert");
            return;
        }
        entry();
    });
}

void TRemoteConnection::TunnelConnect() {
    DeliverEvent("Verbindung", [this] { Connected(); });
}

void TRemoteConnection::TunnelDisconnect() {
    DeliverEvent("Verbindungsende", [this] { Disconnected(); });
}

void TRemoteConnection::TunnelError(int errorCode) {
    DeliverEvent("Socket-Fehler", [this, errorCode] { Failed(errorCode); });
}

void TRemoteConnection::AuthorizeAck(const lumard::AUTHORIZE_ACK& record) {
    DeliverEvent("Anmeldeantwort", [this, result = record.U8(4)] { Answer(result); });
}

// ---- state ----

void TRemoteConnection::SetState(TRemoteState state, const std::string& text) {
    if (host_.LogActive() && state != state_)
        host_.Log(std::string("Remote-Verbindung: ") + StateName(state_) + " -> " + StateName(state));
    const bool ended = state == TRemoteState::CSR_Idle && state_ != TRemoteState::CSR_Idle;
    state_ = state;
    // Remote operation is over whenever the connection becomes idle: the watchdog of that
    // operation must not reach a later one.
    if (ended)
        host_.StopRemoteWatchdog();
    host_.ShowRemoteState(state, text);
}

// The close waits until no handler runs (see TDeliveryQueue::Defer); a tunnel opened again
// in the meantime stays open.
void TRemoteConnection::CloseTunnel() {
    queue_.Defer([this, opened = opened_] {
        if (tunnel_ && opened == opened_)
            tunnel_->Close();
    });
}

bool TRemoteConnection::TunnelActive() const { return tunnel_ && tunnel_->Active(); }

void TRemoteConnection::StartTimeout() {
    timeout_.Start();
}

void TRemoteConnection::StopTimeout() {
    timeout_.Stop();
}

void TRemoteConnection::Message(const std::string& text, const std::string& caption) {
    host_.ShowMessage(text, caption, platform::kStylePlain);
}

// ---- the state machine ----

void TRemoteConnection::Pass(uint8_t result) {
    switch (state_) {
    case TRemoteState::CSR_Idle:
        timeout_.SetInterval(host_.Settings().TimeoutRemote);
        StopTimeout();
        // The earlier attempt's socket may still be open (its close waits behind a box, or
        // behind this start): it is closed before the open is counted, so that what it reports
        // as it goes belongs to that attempt and never reaches this one.
        if (tunnel_)
            tunnel_->Close();
        ++opened_;
        if (tunnel_)
            tunnel_->Open(host_.DeviceAddress(), host_.RemotePort());
        SetState(TRemoteState::CSR_Connecting, Text(177));
        StartTimeout();
        break;
    case TRemoteState::CSR_Connecting:
        // The attempt is under way (before its connect event or in the pause after it): a
        // second start leaves it alone. The connect event goes on in Connected.
        break;
    case TRemoteState::CSR_Authorizing:
        if (result == kAuthorizeNoResult)
            Message("bQuittung not passed", kRemoteMachineCaption);
        else
            Answer(result);
        break;
    case TRemoteState::CSR_Authorized:
        break;
    case TRemoteState::CSR_Closing:
        // The stop's time-out belongs to the stop: it must not end the next attempt.
        StopTimeout();
        SetState(TRemoteState::CSR_Idle, "");
        break;
    case TRemoteState::CSR_Unknown:
    case TRemoteState::CSR_Error:
    case TRemoteState::CSR_Connected:
        Message(std::string("Fehler: Nicht unterst\xFCtzter Status ") + StateName(state_), kRemoteMachineCaption);
        break;
    default:
        Message("Fehler: unbekannter Status", kRemoteMachineCaption);
        break;
    }
}

void TRemoteConnection::Connected() {
    if (state_ != TRemoteState::CSR_Connecting)
        return;  // a connection the state machine no longer waits for
    // The device needs a moment after accepting before it takes the request; the pause is a
    // timer, the program goes on meanwhile.
    StopTimeout();
    pause_.Start();
}

void TRemoteConnection::PauseOver() {
    if (state_ != TRemoteState::CSR_Connecting || !TunnelActive())
        return;
    {
        std::unique_ptr<platform::TMemoryStream> secret = host_.EncryptedPassword();
        BuildAuthorizeRequest(request_, host_.ProjectId(), secret.get());
    }
    try {
        protocol_->REMOTE_Authorize(&request_);
    } catch (const platform::Exception& e) {
        // The connection went while the request was built: as a disconnect in set-up.
        if (host_.LogActive())
            host_.Log(std::string("TMain::DoRemoteAuthorize: ") + e.Message());
        Disconnected();
        return;
    }
    SetState(TRemoteState::CSR_Authorizing, Text(178));
    StartTimeout();
}

void TRemoteConnection::Answer(uint8_t result) {
    if (state_ != TRemoteState::CSR_Authorizing) {
        // Nothing was asked: an answer of the device out of turn moves nothing.
        if (host_.LogActive())
            host_.Log(Format("Remote-Verbindung: AUTHORIZE_ACK %u ohne Anfrage in %s", unsigned(result), StateName(state_)));
        return;
    }
    if (result == kAuthorizeNoResult) {
        Message("bQuittung not passed", kRemoteMachineCaption);
    } else {
        StopTimeout();
        const bool busyRefuses = host_.Settings().UseRemoteBusyFlag;
        switch (result) {
        case kAuthorizeBusyRss:
        case kAuthorizeBusyEMail:
            if (busyRefuses) {
                Refuse(Text(result == kAuthorizeBusyRss ? 233 : 234));
                break;
            }
            [[fallthrough]];
        case kAuthorizeAccepted:
            SetState(TRemoteState::CSR_Authorized, Text(176));
            host_.SetRemoteActions(true);
            host_.StartRemoteWatchdog();
            break;
        case kAuthorizeWrongProjectId: Refuse(Text(160)); break;
        case kAuthorizeWrongPassword: Refuse(Text(158)); break;
        default: Refuse(Text(161)); break;
        }
    }
    host_.RetriggerRemoteWatchdog();
    if (state_ != TRemoteState::CSR_Authorized)
        host_.StopPreview();
}

// A refused authorization: the PC closes the connection. The state is idle before the close,
// so the disconnect that the close delivers is not taken for the device breaking off.
void TRemoteConnection::Refuse(const std::string& text) {
    SetState(TRemoteState::CSR_Idle, "");
    CloseTunnel();
    Message(text, Text(157));
}

void TRemoteConnection::Disconnected() {
    StopTimeout();
    pause_.Stop();
    const bool settingUp = state_ == TRemoteState::CSR_Connecting || state_ == TRemoteState::CSR_Authorizing;
    const bool running = state_ == TRemoteState::CSR_Authorized;
    DisconnectEnd();
    if (settingUp)
        Message(Text(44), Text(41));
    else if (running)
        // The device ended remote operation: said once, now, and not by the watchdog later.
        Message(Text(235), Text(157));
}

void TRemoteConnection::DisconnectEnd() {
    SetState(TRemoteState::CSR_Idle, "");
    host_.SetRemoteActions(false);
    host_.StopPreview();
}

void TRemoteConnection::Failed(int errorCode) {
    pause_.Stop();
    SetState(TRemoteState::CSR_Idle, "");
    StopTimeout();
    host_.SetRemoteActions(false);
    host_.StopPreview();
    Message(GetSystemErrorText(errorCode) + "\n(" + std::to_string(errorCode) + ")", Text(231));
}

void TRemoteConnection::TimedOut() {
    StopTimeout();
    const std::string text = Text(state_ == TRemoteState::CSR_Connecting    ? 58
                                  : state_ == TRemoteState::CSR_Authorizing ? 57
                                                                            : 56);
    pause_.Stop();
    host_.StopRemoteWatchdog();
    // Idle first: the close's disconnect event then finds nothing left to report. A tunnel
    // that is still connecting is closed too, so that no late connection stays open.
    SetState(TRemoteState::CSR_Idle, "");
    CloseTunnel();
    host_.SetRemoteActions(false);
    host_.StopPreview();
    Message(text, Text(157));
}

} // namespace anvira::connect
