#pragma once
// The main window's device connections as one set: the delivery queue they share, the one
// authorization record, the remote, the configuration and the firmware connection, and the operation that closes
// every open connection before a new device action starts.
#include <memory>

#include "app/connect/ConfigConnection.h"
#include "app/connect/ConnectHost.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/DeliveryQueue.h"
#include "app/connect/FirmwareConnection.h"
#include "app/connect/RemoteConnection.h"
#include "tcplink/XPortProtocol.h"

namespace anvira::connect {

class TConnections {
public:
    TConnections(IConnectHost& host, TTimerService& timers);
    TConnections(const TConnections&) = delete;
    TConnections& operator=(const TConnections&) = delete;

    // The driver the connections talk through: tunnel 0 remote, 1 configuration, 2 firmware.
    void Attach(lumard::TXPortAccess& access, lumard::TXPortProtocol& protocol);

    TRemoteConnection& Remote() { return remote_; }
    TFirmwareConnection& Firmware() { return firmware_; }
    TConfigConnection& Config() { return config_; }
    TDeliveryQueue& Queue() { return queue_; }
    const lumard::AUTHORIZE_REQ& AuthorizeRequest() const { return request_; }

    // Closes every connection that is open: remote operation ends (closing, preview stopped),
    // an open configuration connection is closed, an open firmware connection is closed. Each
    // closed connection's disconnect handler has ended its work when this returns; a job whose
    // tunnel is still connecting ends at once, as cancelled.
    void CloseAllTunnels();

    // Ends a running configuration or firmware job at once, as cancelled, with its one box:
    // what it would still put into the project, or send from it, would otherwise come after a
    // command has asked about the project or replaced it. Remote operation goes on. True when a
    // job was ended.
    bool EndJobs();

private:
    IConnectHost& host_;
    TDeliveryQueue queue_;
    lumard::AUTHORIZE_REQ request_;
    TRemoteConnection remote_;
    TConfigConnection config_;
    TFirmwareConnection firmware_;
    lumard::TXPortAccess* access_ = nullptr;
};

} // namespace anvira::connect
