// The main window's side of the device connections: the binding of the driver's events and
// the entry points of the connection jobs. The remote, the configuration and the firmware
// connection run in app/connect. While remote operation runs the records of the remote
// display go to the remote display; otherwise they are only noted in the log.
#include "app/shell/MainForm.h"

#include <string>

#include "tcplink/XPortException.h"

namespace anvira {

lumard::TXPortTunnel& TMain::Tunnel(int index) {
    switch (index) {
    case 0: return *XPortAccess->RemoteTunnel;
    case 1: return *XPortAccess->ConfigTunnel;
    default: return *XPortAccess->FirmwareTunnel;
    }
}

void TMain::BindTunnelEvents() {
    using Notify = void (TMain::*)(lumard::TXPortTunnel&);
    using ErrorNotify = void (TMain::*)(lumard::TXPortTunnel&, platform::TErrorEvent, int&);
    struct Binding {
        int tunnel;
        Notify connect;
        Notify disconnect;
        ErrorNotify error;
    };
    const Binding bindings[] = {
        {0, &TMain::RemoteTunnelConnect, &TMain::RemoteTunnelDisconnect, &TMain::RemoteTunnelError},
        {1, &TMain::ConfigTunnelConnect, &TMain::ConfigTunnelDisconnect, &TMain::ConfigTunnelError},
        {2, &TMain::FirmwareTunnelConnect, &TMain::FirmwareTunnelDisconnect, &TMain::FirmwareTunnelError},
    };
    for (const Binding& b : bindings) {
        lumard::TXPortTunnel& t = Tunnel(b.tunnel);
        t.OnConnect = [this, f = b.connect](lumard::TXPortTunnel& s) { (this->*f)(s); };
        t.OnDisconnect = [this, f = b.disconnect](lumard::TXPortTunnel& s) { (this->*f)(s); };
        t.OnError = [this, f = b.error](lumard::TXPortTunnel& s, platform::TErrorEvent kind, int& code) {
            (this->*f)(s, kind, code);
        };
    }
}

void TMain::UnbindTunnelEvents() {
    if (!XPortAccess)
        return;
    for (int i = 0; i < 3; ++i) {
        lumard::TXPortTunnel& t = Tunnel(i);
        t.OnConnect = nullptr;
        t.OnDisconnect = nullptr;
        t.OnError = nullptr;
    }
}

void TMain::BindProtocolEvents() {
#define ANVIRA_BIND_RECEIVER(name, record, code, check) \
    XPortProtocol->On##name = [this](const lumard::record& rec) { Receive##name(rec); };
    ANVIRA_MAIN_RECEIVERS(ANVIRA_BIND_RECEIVER)
#undef ANVIRA_BIND_RECEIVER
    // A firmware answer that the driver refuses for its size ends the job it was meant for;
    // the driver's exception goes on to the exception display as before.
    lumard::TXPortTunnel& firmware = Tunnel(2);
    firmware.OnReceive = [this, decode = firmware.OnReceive](int code, const uint8_t* data, int size) {
        try {
            Connections->Firmware().RecordArriving(code, size);
            if (decode)
                decode(code, data, size);
        } catch (const lumard::EXPortProtocol&) {
            Connections->Firmware().AnswerRefused(code, size);
            throw;
        }
    };
}

void TMain::UnbindProtocolEvents() {
    if (!XPortProtocol)
        return;
#define ANVIRA_UNBIND_RECEIVER(name, record, code, check) XPortProtocol->On##name = nullptr;
    ANVIRA_MAIN_RECEIVERS(ANVIRA_UNBIND_RECEIVER)
#undef ANVIRA_UNBIND_RECEIVER
}

void TMain::AttachRemoteDisplay() {
    RemoteDisplay->Attach(*XPortProtocol, Connections->Queue(), &Connections->Remote());
}

void TMain::DetachRemoteDisplay() {
    // The remote display's records back to the window's own handlers; the authorization
    // answer stays with the remote connection throughout.
#define ANVIRA_REBIND_REMOTE(name, record, code, check) \
    if constexpr (code != 0x5011)                       \
        XPortProtocol->On##name = [this](const lumard::record& rec) { Receive##name(rec); };
    LUMARD_REMOTE_RECORDS(ANVIRA_REBIND_REMOTE)
#undef ANVIRA_REBIND_REMOTE
}

int TMain::BoundEventCount() const {
    int n = 0;
    for (const auto* t : {XPortAccess->RemoteTunnel.get(), XPortAccess->ConfigTunnel.get(),
                          XPortAccess->FirmwareTunnel.get()})
        n += (t->OnConnect ? 1 : 0) + (t->OnDisconnect ? 1 : 0) + (t->OnError ? 1 : 0);
#define ANVIRA_COUNT_RECEIVER(name, record, code, check) n += XPortProtocol->On##name ? 1 : 0;
    ANVIRA_MAIN_RECEIVERS(ANVIRA_COUNT_RECEIVER)
#undef ANVIRA_COUNT_RECEIVER
    return n;
}

// ---- tunnel events ----

void TMain::RemoteTunnelConnect(lumard::TXPortTunnel&) { Connections->Remote().TunnelConnect(); }
void TMain::RemoteTunnelDisconnect(lumard::TXPortTunnel&) { Connections->Remote().TunnelDisconnect(); }
void TMain::RemoteTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Connections->Remote().TunnelError(errorCode);
}
void TMain::ConfigTunnelConnect(lumard::TXPortTunnel&) { Connections->Config().TunnelConnect(); }
void TMain::ConfigTunnelDisconnect(lumard::TXPortTunnel&) { Connections->Config().TunnelDisconnect(); }
void TMain::ConfigTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Connections->Config().TunnelError(errorCode);
}
void TMain::FirmwareTunnelConnect(lumard::TXPortTunnel&) { Connections->Firmware().TunnelConnect(); }
void TMain::FirmwareTunnelDisconnect(lumard::TXPortTunnel&) { Connections->Firmware().TunnelDisconnect(); }
void TMain::FirmwareTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Connections->Firmware().TunnelError(errorCode);
}

// ---- record events ----

namespace {

// Where a record of the device goes, by its code: the authorization answer of the remote
// connection and every configuration and firmware-connection answer go to their connection;
// the records of the remote display are noted in the log while no remote display is attached.
template <int Code>
struct TRoute {
    template <class Record>
    static void To(TMain& main, const Record&, const char* name) {
        main.Log(std::string("TMain::Receive") + name);
    }
};

#define ANVIRA_ROUTE(code, record, call)                                                        \
    template <>                                                                                 \
    struct TRoute<code> {                                                                       \
        static void To(TMain& main, const lumard::record& rec, const char*) { main.call(rec); } \
    };
ANVIRA_ROUTE(0x5011, AUTHORIZE_ACK, Connections->Remote().AuthorizeAck)
ANVIRA_ROUTE(0x2011, AUTHORIZE_ACK, Connections->Config().ConfigAuthorizeAck)
ANVIRA_ROUTE(0x20EF, AUTHORIZE_ACK, Connections->Config().ConfigAuthorizeAck)
ANVIRA_ROUTE(0x2040, RSS_Feed_Url, Connections->Config().RssFeedUrlReceived)
ANVIRA_ROUTE(0x204D, RSS_FEED_Url_Request, Connections->Config().RssFeedUrlRequestReceived)
ANVIRA_ROUTE(0x204F, RSSFEED_Url_Ack, Connections->Config().RssFeedUrlAckReceived)
ANVIRA_ROUTE(0x2050, KONFIG_NETWORK, Connections->Config().KonfigNetworkReceived)
ANVIRA_ROUTE(0x205D, KONFIG_NETWORK_Request, Connections->Config().KonfigNetworkRequestReceived)
ANVIRA_ROUTE(0x205F, KONFIG_NETWORK_Ack, Connections->Config().KonfigNetworkAckReceived)
ANVIRA_ROUTE(0x2060, EMAIL_Postfach, Connections->Config().EmailPostfachReceived)
ANVIRA_ROUTE(0x206D, EMAIL_Postfach_Request, Connections->Config().EmailPostfachRequestReceived)
ANVIRA_ROUTE(0x206F, EMAIL_Postfach_Ack, Connections->Config().EmailPostfachAckReceived)
ANVIRA_ROUTE(0x2070, EMAIL_Smtp, Connections->Config().EmailSmtpReceived)
ANVIRA_ROUTE(0x207D, EMAIL_Smtp_Request, Connections->Config().EmailSmtpRequestReceived)
ANVIRA_ROUTE(0x207F, EMAIL_Smtp_Ack, Connections->Config().EmailSmtpAckReceived)
ANVIRA_ROUTE(0x2080, DATALOGGER_Datapoint, Connections->Config().DataloggerDatapointReceived)
ANVIRA_ROUTE(0x3011, AUTHORIZE_ACK, Connections->Firmware().FirmwareAuthorizeAck)
ANVIRA_ROUTE(0x3006, FW_STD_Ack, Connections->Firmware().FwStdAck)
ANVIRA_ROUTE(0x30C0, FW_SYSTEMINFO_Ack, Connections->Firmware().FwSystemInfoAck)
ANVIRA_ROUTE(0x30C4, FW_CHECKSUMMEGET_Ack, Connections->Firmware().FwChecksummeGetAck)
ANVIRA_ROUTE(0x30C7, FW_DATAREAD_Ack, Connections->Firmware().FwDataReadAck)
ANVIRA_ROUTE(0x30CE, FW_PROJECTIDREAD_Ack, Connections->Firmware().FwProjectIdReadAck)
ANVIRA_ROUTE(0x30D2, FW_SYSTEMSUBVERSIONID_Ack, Connections->Firmware().FwSystemSubVersionIdAck)
#undef ANVIRA_ROUTE

} // namespace

#define ANVIRA_DEFINE_RECEIVER(name, record, code, check) \
    void TMain::Receive##name(const lumard::record& rec) { TRoute<code>::To(*this, rec, #name); }
ANVIRA_MAIN_RECEIVERS(ANVIRA_DEFINE_RECEIVER)
#undef ANVIRA_DEFINE_RECEIVER

// ---- entries of the connection jobs ----

void TMain::DoRemoteAuthorize(uint8_t result) { Connections->Remote().DoRemoteAuthorize(result); }
void TMain::DoConfigAuthorize(uint16_t answer) { Connections->Config().DoConfigAuthorize(answer); }
void TMain::DoFirmwareAuthorize(uint8_t result) { Connections->Firmware().DoFirmwareAuthorize(result); }

void TMain::StartDownloadFirmware(int) { Connections->Firmware().StartDownloadFirmware(); }
void TMain::StartDownloadProject(int) { Connections->Firmware().StartDownloadProject(); }
void TMain::StartLoadProject(int) { Connections->Firmware().StartLoadProject(); }
void TMain::StartLoadConfig(int) { Connections->Config().StartLoadConfig(); }
void TMain::StartDownloadConfig(int) { Connections->Config().StartDownloadConfig(); }
void TMain::StartLoadDatalogger(int) { Connections->Config().StartLoadDatalogger(); }
// The busy display is shown for a job of either connection; the cancel button ends the one that runs.
void TMain::ButtonCancelClick() {
    Connections->Firmware().ButtonCancelClick();
    Connections->Config().ButtonCancelClick();
}

} // namespace anvira
