#include "app/connect/Connections.h"

namespace anvira::connect {

TConnections::TConnections(IConnectHost& host, TTimerService& timers)
    : host_(host), remote_(host, queue_, timers, request_), config_(host, queue_, timers, request_),
      firmware_(host, queue_, timers, request_, remote_) {}

void TConnections::Attach(lumard::TXPortAccess& access, lumard::TXPortProtocol& protocol) {
    access_ = &access;
    remote_.Attach(*access.RemoteTunnel, protocol);
    config_.Attach(*access.ConfigTunnel, protocol);
    firmware_.Attach(*access.FirmwareTunnel, protocol);
}

void TConnections::CloseAllTunnels() {
    queue_.Deliver([this] {
        if (remote_.State() != TRemoteState::CSR_Idle) {
            remote_.SetState(TRemoteState::CSR_Closing, "");
            remote_.CloseTunnel();
            host_.StopPreview();
        }
        if (config_.State() != TConfigState::CSC_Idle && config_.TunnelActive())
            config_.CloseTunnel();
        if (firmware_.State() != TFirmwareState::CSF_Idle && firmware_.TunnelActive())
            firmware_.CloseTunnel();
    });
}

} // namespace anvira::connect
