#pragma once
// The three connections to one device, and the dotted-text helper for IP addresses.
#include <cstdint>
#include <memory>
#include <string>

#include "tcplink/XPortTunnel.h"

class QObject;

namespace lumard {

class TXPortAccess {
public:
    // Creates the remote, configuration and firmware tunnel, in this order.
    explicit TXPortAccess(QObject* owner = nullptr);
    // Destroys the firmware, configuration and remote tunnel; each closes itself first.
    ~TXPortAccess();
    TXPortAccess(const TXPortAccess&) = delete;
    TXPortAccess& operator=(const TXPortAccess&) = delete;

    QObject* Owner;
    std::unique_ptr<TXPortTunnel> RemoteTunnel;    // remote operation: display records, touches
    std::unique_ptr<TXPortTunnel> ConfigTunnel;    // settings, data logger, network-module setup
    std::unique_ptr<TXPortTunnel> FirmwareTunnel;  // firmware and project transfer
};

// An IPv4 address, first byte the first number of the dotted form.
struct IPADDR {
    uint8_t b[4] = {0, 0, 0, 0};
};

class THelperIP {
public:
    // "%d.%d.%d.%d" of the four bytes in record order.
    static std::string BuildText(IPADDR address);
};

} // namespace lumard
