/*
 * Exercises TXPortTunnel over loopback sockets against the fake device of the LoopbackTest
 * fixture. A test opens a channel with Connect, sends with TransmitBlock or Transmit, and inspects
 * what the device logged: raw messages, joined requests and acknowledgement counts. The other way
 * round, the device sends streams cut at chosen offsets, and the tunnel's OnReceive, OnConnect,
 * OnDisconnect, OnError and OnRead handlers record what arrives. Exceptions from the tunnel are
 * checked either as thrown EXPortTunnel values or as entries reaching the event-exception sink
 * through SinkRecorder.
 */
#include "tcplink/XPortCodes.h"
#include "tcplink/XPortException.h"
#include "tcplink/XPortTunnel.h"

#include <gtest/gtest.h>

#include "Loopback.h"

using namespace lumard;
using namespace lumardtest;
using fakedevice::Bytes;

namespace {

// Gives the tests the fixture's device, access, Connect and wait helpers under the name Tunnel.
class Tunnel : public LoopbackTest {};

// The pattern i * 7 + 1 (mod 256) makes a dropped or moved byte change the comparison.
Bytes Body(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 1);
    return b;
}

} // namespace

// Each block is a 6-byte header plus up to 249 body bytes, so 255 bytes at most. For example, a
// body of 250 gives 249 + 1, that is messages of 255 and 7 bytes, and an empty body still gives
// one 6-byte block.
TEST_F(Tunnel, TransmitBlockCutsBodiesInto249ByteBlocks) {
    Connect(TChannel::Config);
    struct Case {
        std::size_t body;
        std::vector<std::size_t> messageSizes;
    } cases[] = {
        {0, {6}}, {1, {7}}, {249, {255}}, {250, {255, 7}}, {498, {255, 255}}, {499, {255, 255, 7}},
    };
    for (const Case& c : cases) {
        // The log is cleared per case so that RawMessages holds only this case's blocks.
        device.ClearLog();
        device.SetRequestBodySize(0x2040, c.body);
        const Bytes body = Body(c.body);
        access.ConfigTunnel->TransmitBlock(0x2040, body.data(), body.size());
        ASSERT_TRUE(WaitRequests(TChannel::Config, 1)) << c.body;
        auto raw = device.RawMessages(TChannel::Config);
        ASSERT_EQ(raw.size(), c.messageSizes.size()) << c.body;
        const std::size_t n = c.messageSizes.size();
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_EQ(raw[j].size(), c.messageSizes[j]) << c.body;
            // The code 0x2040 is written little-endian, followed by the 1-based block number and
            // the block count.
            EXPECT_EQ(raw[j][0], 0x40);
            EXPECT_EQ(raw[j][1], 0x20);
            EXPECT_EQ(raw[j][2], j + 1);  // block number
            EXPECT_EQ(raw[j][4], n);      // block count
        }
        // The device joins the blocks back into one request, which must equal the body sent.
        EXPECT_EQ(device.Requests(TChannel::Config)[0].body, body) << c.body;
    }
}

TEST_F(Tunnel, EmptyBodyIsOneEmptyBlock) {
    Connect(TChannel::Firmware);
    platform::TMemoryStream empty;
    // An empty stream and a null stream both produce one empty block, "1 of 1".
    access.FirmwareTunnel->TransmitBlock(0x3040, &empty);
    access.FirmwareTunnel->TransmitBlock(0x3041, static_cast<platform::TMemoryStream*>(nullptr));
    ASSERT_TRUE(WaitRequests(TChannel::Firmware, 2));
    auto raw = device.RawMessages(TChannel::Firmware);
    EXPECT_EQ(raw[0], (Bytes{0x40, 0x30, 1, 0, 1, 0}));
    EXPECT_EQ(raw[1], (Bytes{0x41, 0x30, 1, 0, 1, 0}));
}

// The data given to Transmit already starts with the packet header (block 1 of 1). With the 2-byte
// code added, 253 bytes make the 255-byte maximum.
TEST_F(Tunnel, TransmitRefusesBeforeSendingAnything) {
    std::vector<uint8_t> big(254, 0);
    big[0] = 1, big[2] = 1;  // block 1 of 1
    device.SetRequestBodySize(0x5010, 249);
    auto expectThrow = [](auto&& f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << text;
        } catch (const EXPortTunnel& e) {
            EXPECT_EQ(e.Message(), text);
            EXPECT_EQ(e.HelpContext(), 1);
        }
    };
    // With no Open yet there is no socket.
    expectThrow([&] { access.RemoteTunnel->Transmit(0x5010, big.data(), 1); }, "IP-Socket not open!");
    access.RemoteTunnel->Open(TFakeDevice::Host(), device.Port(TChannel::Remote));
    // Right after Open the connection is still being made, so the state check fails before any
    // size check.
    expectThrow([&] { access.RemoteTunnel->Transmit(0x5010, big.data(), 1); }, "IP-Socket not connected!");
    ASSERT_TRUE(WaitUntil([&] { return access.RemoteTunnel->Active(); }));
    expectThrow([&] { access.RemoteTunnel->Transmit(0x5010, big.data(), 254); },
                "Tunnel date size > MAX_TUNNEL_DATA_SIZE!");
    access.RemoteTunnel->Transmit(0x5010, big.data(), 253);  // the largest message goes out
    ASSERT_TRUE(WaitUntil([&] { return device.RawMessages(TChannel::Remote).size() == 1; }));
    // Only the accepted message reached the device, so the refused calls sent nothing.
    EXPECT_EQ(device.RawMessages(TChannel::Remote)[0].size(), 255u);
}

TEST_F(Tunnel, SendOnADroppedConnectionIsNeverASuccess) {
    Connect(TChannel::Remote);
    device.Drop(TChannel::Remote);
    // Once the peer drops, Transmit must throw rather than report a send that went nowhere.
    ASSERT_TRUE(WaitUntil([&] { return !access.RemoteTunnel->Active(); }));
    try {
        access.RemoteTunnel->Transmit(0x5010, nullptr, 0);
        ADD_FAILURE() << "send on a dropped connection reported success";
    } catch (const EXPortTunnel& e) {
        EXPECT_EQ(e.Message(), "IP-Socket not connected!");
    }
}

TEST_F(Tunnel, CloseFiresDisconnectBeforeReturning) {
    std::vector<std::string> events;
    access.RemoteTunnel->OnConnect = [&](TXPortTunnel& t) { events.push_back(t.Active() ? "connect+" : "connect-"); };
    access.RemoteTunnel->OnDisconnect = [&](TXPortTunnel& t) {
        events.push_back(t.Active() ? "disconnect+" : "disconnect-");
    };
    Connect(TChannel::Remote);
    access.RemoteTunnel->Close();
    // OnDisconnect runs inside Close with Active already false. A second Close fires no event.
    EXPECT_EQ(events, (std::vector<std::string>{"connect+", "disconnect-"}));
    EXPECT_FALSE(access.RemoteTunnel->Active());
    access.RemoteTunnel->Close();  // harmless
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(Tunnel, PeerDropIsADisconnect) {
    int disconnects = 0;
    access.ConfigTunnel->OnDisconnect = [&](TXPortTunnel&) { ++disconnects; };
    Connect(TChannel::Config);
    device.Drop(TChannel::Config);
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(access.ConfigTunnel->Active());
}

// The error handler gets WSAECONNREFUSED while the tunnel is already inactive, and no exception
// from the socket reaches the sink.
TEST_F(Tunnel, RefusedConnectionIsAnErrorThatLeavesTheTunnelClosed) {
    SinkRecorder sink;
    device.Refuse(TChannel::Firmware);
    int code = 0;
    bool activeInHandler = true;
    access.FirmwareTunnel->OnError = [&](TXPortTunnel& t, platform::TErrorEvent, int& ec) {
        code = ec;
        activeInHandler = t.Active();
    };
    access.FirmwareTunnel->Open(TFakeDevice::Host(), device.Port(TChannel::Firmware));
    ASSERT_TRUE(WaitUntil([&] { return code != 0; }));
    EXPECT_EQ(code, platform::WSAECONNREFUSED);
    EXPECT_FALSE(activeInHandler);
    EXPECT_FALSE(access.FirmwareTunnel->Active());
    EXPECT_THROW(access.FirmwareTunnel->Transmit(0x3040, nullptr, 0), EXPortTunnel);  // no socket
    EXPECT_TRUE(sink.entries.empty());  // the tunnel suppresses the socket's own exception
    // Accepting again, the tunnel connects on the next Open.
    ASSERT_TRUE(device.Accept(TChannel::Firmware));
    Connect(TChannel::Firmware);
}

TEST_F(Tunnel, SplitMessagesAreJoinedAndEveryDisplayPacketAcknowledged) {
    Connect(TChannel::Remote);
    std::vector<std::pair<int, int>> records;
    access.RemoteTunnel->OnReceive = [&](int code, const uint8_t*, int size) { records.push_back({code, size}); };
    // A 3-packet page record and a heartbeat, cut inside a header, inside data and between messages.
    const Bytes stream = Concat({Msg(0x5021, 1, 3, 2174), Msg(0x5021, 2, 3, 2174), Msg(0x5021, 3, 3, 2174),
                                 Msg(0x5000, 1, 1, 8)});
    // The cut at 3 falls inside the first header, 2174 + 1000 inside the second packet's data, 2 *
    // 2174 between messages, and 3 * 2174 + 5 inside the heartbeat.
    device.SetSplits(TChannel::Remote, {3, 2174 + 1000, 2 * 2174, 3 * 2174 + 5});
    device.Send(TChannel::Remote, stream);
    ASSERT_TRUE(WaitUntil([&] { return records.size() == 2 && device.Acknowledgements(TChannel::Remote) == 3; }));
    EXPECT_EQ(records[0], std::make_pair(0x5021, 4 + 3 * 2168));
    EXPECT_EQ(records[1], std::make_pair(0x5000, 6));
    // Every message the tunnel sends back is the same fixed 7-byte acknowledgement.
    for (const Bytes& m : device.RawMessages(TChannel::Remote))
        EXPECT_EQ(m, (Bytes{0x3F, 0x50, 1, 0, 1, 0, 0}));
}

// A handler that runs the event loop (a modal box, a wait): bytes arriving meanwhile are
// taken after it returns, none is lost.
TEST_F(Tunnel, BytesArrivingDuringAHandlerAreTakenAfterIt) {
    Connect(TChannel::Remote);
    std::vector<std::size_t> sizes;
    bool first = true;
    access.RemoteTunnel->OnReceive = [&](int, const uint8_t*, int size) {
        sizes.push_back(std::size_t(size));
        if (first) {
            first = false;
            device.Send(TChannel::Remote, Concat({Msg(0x5028, 1, 1, 6), Msg(0x5028, 1, 1, 6)}));
            WaitUntil([] { return false; }, 30);
        }
    };
    device.Send(TChannel::Remote, Msg(0x5029, 1, 1, 128));
    ASSERT_TRUE(WaitUntil([&] { return sizes.size() == 3 && device.Acknowledgements(TChannel::Remote) == 3; }));
    // Each size is the message length minus its 2-byte code: 128 gives 126 and 6 gives 4. The
    // bytes sent during the 30 ms wait arrive only after the handler returns.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{126, 4, 4}));
}

// Records completed while a handler of the tunnel runs are queued and delivered after it,
// each from its own copy; the display packets are acknowledged at once.
TEST_F(Tunnel, RecordsCompletedDuringAHandlerAreQueued) {
    Connect(TChannel::Remote);
    std::vector<Bytes> seen;
    bool nested = false, inHandler = false;
    const Bytes later = Concat({Msg(0x5029, 1, 1, 128, 0x10), Msg(0x5029, 1, 1, 128, 0x20)});
    access.RemoteTunnel->OnReceive = [&](int, const uint8_t* r, int size) {
        EXPECT_FALSE(inHandler) << "handler entered twice";
        inHandler = true;
        Bytes copy(r, r + size);
        if (!nested) {
            nested = true;
            // Receive with extra bytes from inside the handler stands in for a read that arrives
            // while the handler runs.
            access.RemoteTunnel->Receive(later.data(), later.size());  // a nested read
            // The nested packets are acknowledged now, this one after its handler.
            EXPECT_TRUE(WaitUntil([&] { return device.Acknowledgements(TChannel::Remote) == 2; }));
        }
        // The nested read must not overwrite the buffer this handler is still reading.
        EXPECT_EQ(Bytes(r, r + size), copy) << "record changed under its handler";
        seen.push_back(copy);
        inHandler = false;
    };
    device.Send(TChannel::Remote, Msg(0x5029, 1, 1, 128, 0x30));
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 3; }));
    // Byte 4 of a record is message byte 6, which Msg fills with fill + 6. The records therefore
    // come in the order 0x30, 0x10, 0x20.
    EXPECT_EQ(seen[0][4], 0x30 + 6);
    EXPECT_EQ(seen[1][4], 0x10 + 6);
    EXPECT_EQ(seen[2][4], 0x20 + 6);
    EXPECT_TRUE(WaitUntil([&] { return device.Acknowledgements(TChannel::Remote) == 3; }));
}

TEST_F(Tunnel, HandlerExceptionReachesTheSinkAndLaterRecordsStillArrive) {
    SinkRecorder sink;
    Connect(TChannel::Config);
    int calls = 0;
    access.ConfigTunnel->OnReceive = [&](int, const uint8_t*, int) {
        // Only the first call throws. The second record must still be delivered after the
        // exception has gone to the sink.
        if (++calls == 1)
            throw EXPortTunnel("from handler");
    };
    device.Send(TChannel::Config, Concat({Msg(0x2011, 1, 1, 7), Msg(0x2011, 1, 1, 7)}));
    ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].text, "from handler");
    EXPECT_EQ(sink.entries[0].helpContext, 1);
}

TEST_F(Tunnel, LostPacketIsReportedWithItsText) {
    SinkRecorder sink;
    Connect(TChannel::Remote);
    int records = 0;
    access.RemoteTunnel->OnReceive = [&](int, const uint8_t*, int) { ++records; };
    device.Send(TChannel::Remote, Concat({Msg(0x5021, 1, 3, 2174), Msg(0x5021, 3, 3, 2174), Msg(0x5000, 1, 1, 8)}));
    // The heartbeat is the only record, and both display packets are acknowledged despite the lost
    // one.
    ASSERT_TRUE(WaitUntil([&] { return records == 1 && device.Acknowledgements(TChannel::Remote) == 2; }));
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].text, "\r\nCountPacket (3)!= (OldCountPacket (1) + 1)\r\n1 Packet(s) lost");
    EXPECT_EQ(sink.entries[0].helpContext, 1);
}

// Bytes of a message cut off by closing the connection must not be taken as the start of the
// next connection's stream.
TEST_F(Tunnel, ReopenStartsAFreshStream) {
    SinkRecorder sink;
    Connect(TChannel::Remote);
    std::vector<std::pair<int, Bytes>> records;
    access.RemoteTunnel->OnReceive = [&](int code, const uint8_t* r, int n) { records.push_back({code, Bytes(r, r + n)}); };
    int reads = 0;
    access.RemoteTunnel->OnRead = [&](TXPortTunnel&) { ++reads; };
    const Bytes done = Msg(0x5090, 1, 1, 10);
    // Four bytes are fewer than a message header, so they stay buffered in the tunnel.
    device.Send(TChannel::Remote, Bytes(done.begin(), done.begin() + 4));  // the first 4 bytes of a message
    ASSERT_TRUE(WaitUntil([&] { return reads > 0; })) << "the partial message never arrived";
    EXPECT_TRUE(records.empty());
    access.RemoteTunnel->Close();
    Connect(TChannel::Remote);
    const Bytes hb = Msg(0x5000, 1, 1, 8);
    device.Send(TChannel::Remote, hb);
    ASSERT_TRUE(WaitUntil([&] { return !records.empty(); }));
    WaitUntil([] { return false; }, 50);  // time for anything that should not come
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 0x5000);
    // The record is the heartbeat without its code. Leftover bytes from before the reopen would
    // have changed it or caused a fault.
    EXPECT_EQ(records[0].second, Bytes(hb.begin() + 2, hb.end()));
    // The streamed text is evaluated only when the expectation fails, and then entries is not
    // empty.
    EXPECT_TRUE(sink.entries.empty()) << sink.entries[0].text;
}

TEST_F(Tunnel, DestroyingTheSetClosesConnectedTunnels) {
    {
        // The tunnel set lives only inside this block, so its destructor must close the connection
        // that the device sees.
        TXPortAccess local;
        local.ConfigTunnel->Open(TFakeDevice::Host(), device.Port(TChannel::Config));
        ASSERT_TRUE(WaitUntil([&] { return local.ConfigTunnel->Active() && device.Connected(TChannel::Config); }));
    }
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Config); }));
}
