// The demo's faults of remote operation, driven by its ticks: a device that drops the remote
// connection at a given tick of each authorized connection, and one that falls silent on it
// (no value changes, no touch echoes) and speaks again on the next connection.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>

#include <memory>

#include "testing/fakedevice/DemoDevice.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/fakedevice/tests/TestApp.h"

namespace demodevice {
namespace {

using fakedevice::Bytes;
using fakedevice::TChannel;
using fakedevice::WaitUntil;

using fakedevicetest::App;

class DemoFaults : public ::testing::Test {
protected:
    DemoFaults() { App(); }
    // A PC that connects and authorizes on the remote connection.
    void Authorize() {
        pc = std::make_unique<QTcpSocket>();
        pc->connectToHost("127.0.0.1", quint16(device.Port(TChannel::Remote)));
        ASSERT_TRUE(WaitUntil([&] { return pc->state() == QAbstractSocket::ConnectedState; }));
        const Bytes authorize = fakedevice::Message(0x5010, 1, 1, Bytes(21, 0));
        pc->write(reinterpret_cast<const char*>(authorize.data()), qint64(authorize.size()));
        ASSERT_TRUE(WaitUntil([&] { return device.Authorized(TChannel::Remote); }));
    }
    void Touch() {
        const Bytes touch = fakedevice::Message(0x50B0, 1, 1, {40, 0, 50, 0, 2, 0});
        pc->write(reinterpret_cast<const char*>(touch.data()), qint64(touch.size()));
        WaitUntil([&] { return device.Requests(TChannel::Remote).size() >= requests + 1; });
        ++requests;
        WaitUntil([] { return false; }, 30);
    }

    fakedevice::TFakeDevice device;
    fakedevice::TDemoDevice demo{device};
    std::unique_ptr<QTcpSocket> pc;
    std::size_t requests = 1;  // the authorization
};

TEST_F(DemoFaults, DropAfterClosesEachAuthorizedConnectionAtItsTick) {
    demo.DropAfter(3);
    for (int connection = 0; connection < 2; ++connection) {
        SCOPED_TRACE(connection);
        requests = device.Requests(TChannel::Remote).size() + 1;
        Authorize();
        EXPECT_TRUE(demo.Tick());
        EXPECT_TRUE(demo.Tick());
        EXPECT_TRUE(device.Connected(TChannel::Remote));
        EXPECT_FALSE(demo.Tick());
        EXPECT_TRUE(WaitUntil([&] { return pc->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_FALSE(device.Connected(TChannel::Remote));
    }
}

TEST_F(DemoFaults, SilentAfterStopsEverythingOnTheConnectionUntilTheNext) {
    demo.SilentAfter(2);
    Authorize();
    EXPECT_TRUE(demo.Tick());
    Touch();
    EXPECT_EQ(device.TouchEchoesSent(), 1);
    EXPECT_FALSE(demo.Tick());
    EXPECT_TRUE(demo.Silent());
    EXPECT_FALSE(demo.Tick()) << "no value changes";
    Touch();
    EXPECT_EQ(device.TouchEchoesSent(), 1) << "no echo";
    EXPECT_TRUE(device.Connected(TChannel::Remote)) << "silent, not gone";

    // The next connection finds the device speaking again.
    pc->abort();
    ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Remote); }));
    requests = device.Requests(TChannel::Remote).size() + 1;
    Authorize();
    EXPECT_TRUE(demo.Tick());
    EXPECT_FALSE(demo.Silent());
    Touch();
    EXPECT_EQ(device.TouchEchoesSent(), 2);
}

} // namespace
} // namespace demodevice
