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
        // A job whose connection is still being made ends now, as cancelled: its connect would
        // otherwise run the job on for the project that has taken the old one's place, and a
        // closed tunnel that never connected reports nothing until the job's time-out.
        if (config_.State() == TConfigState::CSC_Connecting)
            config_.ButtonCancelClick();
        else if (config_.State() != TConfigState::CSC_Idle)
            config_.CloseTunnel();
        if (firmware_.State() == TFirmwareState::CSF_Connecting)
            firmware_.ButtonCancelClick();
        else if (firmware_.State() != TFirmwareState::CSF_Idle)
            firmware_.CloseTunnel();
    });
}

bool TConnections::EndJobs() {
    const bool config = config_.State() != TConfigState::CSC_Idle;
    const bool firmware = firmware_.State() != TFirmwareState::CSF_Idle;
    // The configuration connection's cancel ends its job at once.
    if (config)
        config_.ButtonCancelClick();
    if (firmware)
        firmware_.EndJobAsCancelled();
    return config || firmware;
}

} // namespace anvira::connect
