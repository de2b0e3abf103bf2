/*
 * Owns a device's remote, configuration and firmware tunnels, and formats IP addresses as dotted
 * text.
 */
#include "tcplink/XPortAccess.h"

namespace lumard {

TXPortAccess::TXPortAccess(QObject* owner) : Owner(owner) {
    RemoteTunnel = std::make_unique<TXPortTunnel>(owner);
    ConfigTunnel = std::make_unique<TXPortTunnel>(owner);
    FirmwareTunnel = std::make_unique<TXPortTunnel>(owner);
}

// Releases the tunnels explicitly, in the reverse of the order in which they were created.
TXPortAccess::~TXPortAccess() {
    FirmwareTunnel.reset();
    ConfigTunnel.reset();
    RemoteTunnel.reset();
}

std::string THelperIP::BuildText(IPADDR address) {
    return std::to_string(address.b[0]) + "." + std::to_string(address.b[1]) + "." + std::to_string(address.b[2]) +
           "." + std::to_string(address.b[3]);
}

} // namespace lumard
