#include "app/connect/Connections.h"

namespace anvira::connect {

TConnections::TConnections(IConnectHost& host, TTimerService& timers)
    : host_(host), remote_(host, queue_, timers, request_), firmware_(host, queue_, timers, request_, remote_) {}

void TConnections::Attach(lumard::TXPortAccess& access, lumard::TXPortProtocol& protocol) {
    access_ = &access;
    remote_.Attach(*access.RemoteTunnel, protocol);
    firmware_.Attach(*access.FirmwareTunnel, protocol);
}

void TConnections::CloseAllTunnels() {
    queue_.Deliver([this] {
        if (remote_.State() != TRemoteState::CSR_Idle) {
            remote_.SetState(TRemoteState::CSR_Closing, "");
            remote_.CloseTunnel();
            host_.StopPreview();
        }
        if (!host_.ConfigConnectionIdle() && access_)
            queue_.Defer([this] { access_->ConfigTunnel->Close(); });
        if (firmware_.State() != TFirmwareState::CSF_Idle && firmware_.TunnelActive())
            firmware_.CloseTunnel();
    });
}

} // namespace anvira::connect
