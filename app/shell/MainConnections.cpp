// The main window's side of the device connections: the binding of the driver's events and
// the entry points of the connection jobs. The state machines behind them arrive with the
// connection logic; until then every entry point notes its call in the log.
#include "app/shell/MainForm.h"

#include <string>

namespace anvira {

namespace {
std::string Code(int v) { return std::to_string(v); }
} // namespace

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
}

void TMain::UnbindProtocolEvents() {
    if (!XPortProtocol)
        return;
#define ANVIRA_UNBIND_RECEIVER(name, record, code, check) XPortProtocol->On##name = nullptr;
    ANVIRA_MAIN_RECEIVERS(ANVIRA_UNBIND_RECEIVER)
#undef ANVIRA_UNBIND_RECEIVER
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

// ---- handlers: the connection logic replaces these notes ----

void TMain::RemoteTunnelConnect(lumard::TXPortTunnel&) { Log("TMain::RemoteTunnelConnect"); }
void TMain::RemoteTunnelDisconnect(lumard::TXPortTunnel&) { Log("TMain::RemoteTunnelDisconnect"); }
void TMain::RemoteTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Log("TMain::RemoteTunnelError " + Code(errorCode));
}
void TMain::ConfigTunnelConnect(lumard::TXPortTunnel&) { Log("TMain::ConfigTunnelConnect"); }
void TMain::ConfigTunnelDisconnect(lumard::TXPortTunnel&) { Log("TMain::ConfigTunnelDisconnect"); }
void TMain::ConfigTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Log("TMain::ConfigTunnelError " + Code(errorCode));
}
void TMain::FirmwareTunnelConnect(lumard::TXPortTunnel&) { Log("TMain::FirmwareTunnelConnect"); }
void TMain::FirmwareTunnelDisconnect(lumard::TXPortTunnel&) { Log("TMain::FirmwareTunnelDisconnect"); }
void TMain::FirmwareTunnelError(lumard::TXPortTunnel&, platform::TErrorEvent, int& errorCode) {
    Log("TMain::FirmwareTunnelError " + Code(errorCode));
}

#define ANVIRA_DEFINE_RECEIVER(name, record, code, check) \
    void TMain::Receive##name(const lumard::record&) { Log("TMain::Receive" #name); }
ANVIRA_MAIN_RECEIVERS(ANVIRA_DEFINE_RECEIVER)
#undef ANVIRA_DEFINE_RECEIVER

void TMain::DoRemoteAuthorize(uint8_t result) { Log("TMain::DoRemoteAuthorize " + Code(result)); }
void TMain::DoConfigAuthorize(uint8_t result) { Log("TMain::DoConfigAuthorize " + Code(result)); }
void TMain::DoFirmwareAuthorize(uint8_t result) { Log("TMain::DoFirmwareAuthorize " + Code(result)); }

void TMain::StartDownloadFirmware(int) { Log("TMain::StartDownloadFirmware"); }
void TMain::StartDownloadProject(int) { Log("TMain::StartDownloadProject"); }
void TMain::StartLoadProject(int) { Log("TMain::StartLoadProject"); }
void TMain::StartLoadConfig(int) { Log("TMain::StartLoadConfig"); }
void TMain::StartDownloadConfig(int) { Log("TMain::StartDownloadConfig"); }
void TMain::StartLoadDatalogger(int) { Log("TMain::StartLoadDatalogger"); }
void TMain::ButtonCancelClick() { Log("TMain::ButtonCancelClick"); }

} // namespace anvira
