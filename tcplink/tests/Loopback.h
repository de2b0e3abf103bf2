#pragma once
// A link on loopback: the fake device and the PC's connection set, connected on demand.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "tcplink/XPortAccess.h"
#include "testing/fakedevice/FakeDevice.h"

namespace lumardtest {

using fakedevice::TChannel;
using fakedevice::TFakeDevice;
using fakedevice::WaitUntil;

inline lumard::TXPortTunnel& TunnelOf(lumard::TXPortAccess& a, TChannel c) {
    switch (c) {
    case TChannel::Remote: return *a.RemoteTunnel;
    case TChannel::Config: return *a.ConfigTunnel;
    default: return *a.FirmwareTunnel;
    }
}

class LoopbackTest : public ::testing::Test {
protected:
    // The application must exist before the sockets.
    struct AppFirst {
        AppFirst() { App(); }
    } appFirst;

    // Opens a tunnel to the fake device and waits until both ends see the connection.
    void Connect(TChannel c) {
        lumard::TXPortTunnel& t = TunnelOf(access, c);
        t.Open(TFakeDevice::Host(), device.Port(c));
        ASSERT_TRUE(WaitUntil([&] { return t.Active() && device.Connected(c); })) << "no connection";
    }
    // Waits until the device has n requests on the channel.
    bool WaitRequests(TChannel c, std::size_t n) {
        return WaitUntil([&] { return device.Requests(c).size() >= n; });
    }

    TFakeDevice device;
    lumard::TXPortAccess access;
};

} // namespace lumardtest
