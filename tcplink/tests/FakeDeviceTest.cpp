// The fake device's scripted faults, seen from the PC's side of the link.
#include <gtest/gtest.h>

#include "Loopback.h"
#include "tcplink/XPortProtocol.h"

using namespace lumard;
using namespace lumardtest;
using fakedevice::Bytes;

namespace {

// The protocol runs on the loopback fixture's access object, so its requests reach the fake
// device.
class FakeDevice : public LoopbackTest {
protected:
    TXPortProtocol protocol{&access};
};

} // namespace

// A queued answer is used once, before the standing one. The first reply carries 0xE1 and the next
// two carry 1, and all three requests reach the device.
TEST_F(FakeDevice, AnswersQueuedOnceThenAlways) {
    Connect(TChannel::Firmware);
    std::vector<int> results;
    protocol.OnFirmwareAuthorize = [&](const AUTHORIZE_ACK& r) { results.push_back(r.U8(4)); };
    device.Answer(TChannel::Firmware, 0x3053, fakedevice::Message(0x3011, 1, 1, {0xE1}, 7));
    device.AnswerAlways(TChannel::Firmware, 0x3053, fakedevice::Message(0x3011, 1, 1, {1}, 7));
    AUTHORIZE_REQ auth;
    for (int i = 0; i < 3; ++i)
        protocol.FW_Download_Authorize(&auth);
    ASSERT_TRUE(WaitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<int>{0xE1, 1, 1}));
    EXPECT_EQ(device.Requests(TChannel::Firmware).size(), 3u);
}

// A silent device still records requests. No answer may arrive within 50 ms, and after speaking
// again it answers the second request exactly once.
TEST_F(FakeDevice, SilentDeviceRecordsButNeverAnswers) {
    Connect(TChannel::Config);
    int answers = 0;
    protocol.OnKonfigNetwork = [&](const KONFIG_NETWORK&) { ++answers; };
    device.AnswerAlways(TChannel::Config, 0x205D, fakedevice::Message(0x2050, 1, 1, {}, 45));
    device.SetSilent(TChannel::Config, true);
    protocol.Network_Request();
    ASSERT_TRUE(WaitRequests(TChannel::Config, 1));
    EXPECT_FALSE(WaitUntil([&] { return answers > 0; }, 50));
    device.SetSilent(TChannel::Config, false);
    protocol.Network_Request();
    EXPECT_TRUE(WaitUntil([&] { return answers == 1; }));
}

// The handler is set before Connect; Open replaces only the socket's handlers, so it survives. The
// device drops the connection after the second request, and reconnecting counts as a second
// connection.
TEST_F(FakeDevice, DropAfterRequestsEndsTheConnection) {
    int disconnects = 0;
    access.RemoteTunnel->OnDisconnect = [&](TXPortTunnel&) { ++disconnects; };
    Connect(TChannel::Remote);
    device.DropAfterRequests(TChannel::Remote, 2);
    DISP_TOUCH_Transmit touch;
    protocol.Remote_DispTouch(&touch);
    ASSERT_TRUE(WaitRequests(TChannel::Remote, 1));
    EXPECT_TRUE(access.RemoteTunnel->Active());
    protocol.Remote_DispTouch(&touch);
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(protocol.CheckRemoteConnection());
    EXPECT_EQ(device.Connections(TChannel::Remote), 1);
    Connect(TChannel::Remote);
    EXPECT_EQ(device.Connections(TChannel::Remote), 2);
}
