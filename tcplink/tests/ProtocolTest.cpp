/*
 * Tests the protocol's record decoders directly and its request senders over loopback to a fake
 * device. The Decoder fixture hands records to ReceiveRemote, ReceiveConfig and ReceiveFirmware by
 * function code and collects the protocol's log lines. It checks copying, zero fill, size errors,
 * error texts, dumps and the silent dropping of foreign codes. The Requests fixture opens real
 * tunnels and compares the bytes the device receives. Each block is a little-endian code, a block
 * number, a block count, and then the body. It also covers block splitting and the waiting upload
 * with its acknowledgement, cancel and timeout paths.
 */
#include "tcplink/XPortException.h"
#include "tcplink/XPortProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "Loopback.h"

using namespace lumard;
using namespace lumardtest;
using fakedevice::Bytes;
using fakedevice::operator+;

namespace {

// Counts up from first and wraps at 256. For example, Record(3) is {1,2,3}, and Record(300) goes
// 1..255, 0, 1, and so on.
Bytes Record(std::size_t size, uint8_t first = 1) {
    Bytes r(size);
    for (std::size_t i = 0; i < size; ++i)
        r[i] = uint8_t(first + i);
    return r;
}

// The decoders without sockets: records are handed in as a tunnel would.
class Decoder : public ::testing::Test {
protected:
    // The second argument is the log callback; every line the protocol logs is appended to log.
    Decoder() : protocol(&access, [this](const std::string& l) { log.push_back(l); }) {}
    TXPortAccess access;
    TXPortProtocol protocol;
    std::vector<std::string> log;
};

// Returns the message of an EXPortProtocol, checking that its help context is 2. Any other
// exception propagates to the test. If nothing is thrown, it returns a sentinel text that no
// expectation matches.
template <typename F>
std::string ThrownText(F&& f) {
    try {
        f();
    } catch (const EXPortProtocol& e) {
        EXPECT_EQ(e.HelpContext(), 2);
        return e.Message();
    }
    return "<nothing thrown>";
}

} // namespace

TEST_F(Decoder, EventsGetTheirRecord) {
    AUTHORIZE_ACK ack;
    DISP_INIT_DISPLAY init;
    FW_SYSTEMINFO_Ack info;
    XPort_SETUP_All setup;
    int calls = 0;
    protocol.OnRemoteAuthorize = [&](const AUTHORIZE_ACK& r) { ack = r, ++calls; };
    protocol.OnDispInitDisplay = [&](const DISP_INIT_DISPLAY& r) { init = r, ++calls; };
    protocol.OnFwSystemInfoAck = [&](const FW_SYSTEMINFO_Ack& r) { info = r, ++calls; };
    protocol.OnXPortSetupAll = [&](const XPort_SETUP_All& r) { setup = r, ++calls; };
    // The sizes passed below equal each record's full size. In f, bytes 4..5 are read big-endian
    // (0x12,0x34 → 0x1234), and bytes 8..11 are read little-endian (10 20 30 40 → 0x40302010).
    const Bytes a = Record(5), d = Record(1290), f = {1, 0, 1, 0, 0x12, 0x34, 0x56, 0x78, 0x10, 0x20, 0x30, 0x40},
                s = Record(46);
    protocol.ReceiveRemote(0x5011, a.data(), 5);
    protocol.ReceiveRemote(0x5020, d.data(), 1290);
    protocol.ReceiveFirmware(0x30C0, f.data(), 12);
    protocol.ReceiveConfig(0xF0F4, s.data(), 46);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Bytes(ack.Bytes.begin(), ack.Bytes.end()), a);
    EXPECT_EQ(Bytes(init.Bytes.begin(), init.Bytes.end()), d);
    EXPECT_EQ(info.U16BE(4), 0x1234);  // hardware id, big-endian
    EXPECT_EQ(info.U16BE(6), 0x5678);
    EXPECT_EQ(info.U32(8), 0x40302010u);
    const auto setupBytes = setup.ToBytes();
    EXPECT_EQ(Bytes(setupBytes.begin(), setupBytes.end()), s);
}

// Shorter records are accepted where the record is "at most"; the tail of the copy is zero.
TEST_F(Decoder, ShorterRecordsAreZeroFilled) {
    Bytes got;
    auto keep = [&](const auto& r) { got.assign(r.Bytes.begin(), r.Bytes.end()); };
    // Each case is a code, the record's full size, the shorter length actually received, and a
    // binder that points that code's event at keep.
    struct Case {
        int code;
        std::size_t full, received;
        std::function<void()> bind;
    } cases[] = {
        {0x5021, 2172, 2000, [&] { protocol.OnDispSetPageData = keep; }},
        {0x502E, 39, 30, [&] { protocol.OnDispStartEditTextMode = keep; }},
        {0x50A2, 2510, 100, [&] { protocol.OnDispRemoteSetMemoryBlock = keep; }},
        {0x5022, 46, 0, [&] { protocol.OnDispSetStatusBarElementFuncText = keep; }},
    };
    for (const Case& c : cases) {
        c.bind();
        got.clear();
        const Bytes r = Record(c.received);
        protocol.ReceiveRemote(c.code, r.data(), int(c.received));
        // The copy always has the record's full size, whatever was received. With 0x5022 and 0
        // bytes, the event still gets 46 bytes, all zero.
        ASSERT_EQ(got.size(), c.full) << std::hex << c.code;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + long(c.received)), r) << std::hex << c.code;
        EXPECT_EQ(Bytes(got.begin() + long(c.received), got.end()), Bytes(c.full - c.received, 0)) << std::hex << c.code;
    }
    Bytes fw;
    protocol.OnFwDataReadAck = [&](const FW_DATAREAD_Ack& r) { fw.assign(r.Bytes.begin(), r.Bytes.end()); };
    const Bytes part = Record(10);
    protocol.ReceiveFirmware(0x30C7, part.data(), 10);
    // Ten bytes for the 247-byte read acknowledgement are copied, and byte 10 onward is zero.
    ASSERT_EQ(fw.size(), 247u);
    EXPECT_EQ(fw[9], part[9]);
    EXPECT_EQ(fw[10], 0);
}

TEST_F(Decoder, SizeCheckTextsOfTheRemoteDecoderCarrySizesAndDump) {
    struct Case {
        int code;
        int size;
        std::string head;
    } cases[] = {
        {0x5011, 6, "_nSize != sizeof(AUTHORIZE_ACK)\n6 != 5"},
        {0x5011, 4, "_nSize != sizeof(AUTHORIZE_ACK)\n4 != 5"},
        {0x5021, 2173, "_nSize > sizeof(DISP_SET_PAGE_DATA)\n2173 > 2172"},
        {0x502E, 40, "_nSize != sizeof(DISP_START_EDIT_TEXTMODE)\n40 != 39"},
        {0x50A2, 2511, "_nSize > sizeof(DISP_REMOTE_SET_MEMORYBLOCK)\n2511 != 2510"},
        {0x5090, 5, "_nSize != sizeof(DISP_DONE)\n5 != 4"},
    };
    for (const Case& c : cases) {
        const Bytes r = Record(std::size_t(c.size));
        std::string text = ThrownText([&] { protocol.ReceiveRemote(c.code, r.data(), c.size); });
        // Each full text is the size line, then the dump of the bytes as received.
        EXPECT_EQ(text, c.head + RemoteFailureDump(r.data(), c.size)) << std::hex << c.code;
    }
    const Bytes six = {1, 2, 3, 4, 5, 6};
    // With the dump written out, a 6-byte record gives a single dump line at offset 0000.
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveRemote(0x5011, six.data(), 6); }),
              "_nSize != sizeof(AUTHORIZE_ACK)\n6 != 5\nDump: \n\n0000 : 01 02 03 04 05 06 \n");
}

TEST_F(Decoder, DumpShowsAtMost41Lines) {
    const Bytes r = Record(2510, 0);
    const std::string dump = RemoteFailureDump(r.data(), 2510);
    EXPECT_EQ(dump.substr(0, 16), "\nDump: \n\n0000 : ");
    EXPECT_NE(dump.find("\n0010 : 10 11 "), std::string::npos);
    EXPECT_NE(dump.find("\n0290 : . . . \n"), std::string::npos);
    EXPECT_EQ(dump.find("\n02A0 : "), std::string::npos);
    const Bytes small = Record(17, 0);
    EXPECT_EQ(RemoteFailureDump(small.data(), 17),
              "\nDump: \n\n0000 : 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n0010 : 10 \n");
}

// The config and firmware decoders raise only the size test, with no sizes or dump. For 0x3006,
// the text is the at-most form.
TEST_F(Decoder, ConfigAndFirmwareTextsAreTheNameOnly) {
    const Bytes r = Record(300);
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveConfig(0x2011, r.data(), 6); }), "_nSize != sizeof(AUTHORIZE_ACK)");
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveConfig(0x2050, r.data(), 42); }), "_nSize != sizeof(KONFIG_NETWORK)");
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveFirmware(0x3006, r.data(), 7); }), "_nSize > sizeof(FW_STD_Ack)");
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveFirmware(0x30C7, r.data(), 248); }),
              "_nSize != sizeof(FW_DATAREAD_Ack)");
}

// A handler's exception on the remote connection is rethrown with the dump added and help context
// 2. On the config connection, the same kind of exception passes unchanged, keeping its own help
// context 9.
TEST_F(Decoder, HandlerFailuresOnTheRemoteConnectionComeBackWrappedWithADump) {
    protocol.OnDispDone = [](const DISP_DONE&) { throw platform::Exception("handler broke", 9); };
    const Bytes r = {1, 0, 1, 0};
    EXPECT_EQ(ThrownText([&] { protocol.ReceiveRemote(0x5090, r.data(), 4); }),
              "handler broke\nDump: \n\n0000 : 01 00 01 00 \n");
    protocol.OnConfigAuthorize = [](const AUTHORIZE_ACK&) { throw platform::Exception("config broke", 9); };
    const Bytes a = Record(5);
    try {
        protocol.ReceiveConfig(0x2011, a.data(), 5);
        ADD_FAILURE();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "config broke");  // passes unchanged
        EXPECT_EQ(e.HelpContext(), 9);
    }
}

TEST_F(Decoder, UnboundAndForeignCodesAreDroppedSilently) {
    std::vector<std::string> fired;
// The macro binds every event of all three record lists to note its own name, so any dispatch
// below would show up in fired.
#define LUMARD_RECORD_FIRED(name, record, code, check) \
    protocol.On##name = [&](const record&) { fired.push_back(#name); };
    LUMARD_REMOTE_RECORDS(LUMARD_RECORD_FIRED)
    LUMARD_CONFIG_RECORDS(LUMARD_RECORD_FIRED)
    LUMARD_FIRMWARE_RECORDS(LUMARD_RECORD_FIRED)
#undef LUMARD_RECORD_FIRED
    protocol.OnDispTouch = nullptr;
    const Bytes r = Record(300);
    // An unbound event: its record is still checked, then dropped.
    EXPECT_NO_THROW(protocol.ReceiveRemote(0x502C, r.data(), 10));
    EXPECT_THROW(protocol.ReceiveRemote(0x502C, r.data(), 9), EXPortProtocol);
    // Codes of another connection, and codes nobody sends.
    struct Foreign {
        // A member pointer picks which connection's receive function gets the code.
        void (TXPortProtocol::*receive)(int, const uint8_t*, int);
        int code;
        int size;
    } foreign[] = {
        {&TXPortProtocol::ReceiveFirmware, 0x5021, 2172}, {&TXPortProtocol::ReceiveFirmware, 0x2011, 5},
        {&TXPortProtocol::ReceiveConfig, 0x3006, 6},      {&TXPortProtocol::ReceiveConfig, 0x5011, 5},
        {&TXPortProtocol::ReceiveRemote, 0x3021, 7},      {&TXPortProtocol::ReceiveRemote, 0x2040, 250},
        {&TXPortProtocol::ReceiveRemote, 0x3022, 0},      {&TXPortProtocol::ReceiveConfig, 0x3048, 0},
        {&TXPortProtocol::ReceiveRemote, 0x1234, 3},      {&TXPortProtocol::ReceiveFirmware, 0xFFFF, 0},
    };
    // The foreign codes cover codes of another connection, codes with wrong sizes, the
    // acknowledgement codes 0x3022 and 0x3048 off the firmware connection, and codes that no list
    // contains.
    for (const Foreign& f : foreign)
        EXPECT_NO_THROW((protocol.*f.receive)(f.code, r.data(), f.size)) << std::hex << f.code;
    EXPECT_TRUE(fired.empty()) << fired.front();
    // The acknowledgement codes set their flags only when they arrive on the firmware connection.
    EXPECT_FALSE(protocol.bUploadAck);
    EXPECT_FALSE(protocol.bWriteAck);
    ASSERT_EQ(log.size(), 1u);  // only the touch dump
    EXPECT_EQ(log[0].rfind("DISP_TOUCH\r\n", 0), 0u);
    // The same records on their own connections do reach their events.
    protocol.ReceiveFirmware(0x3006, r.data(), 6);
    protocol.ReceiveRemote(0x5011, r.data(), 5);
    EXPECT_EQ(fired, (std::vector<std::string>{"FwStdAck", "RemoteAuthorize"}));
}

TEST_F(Decoder, TouchRecordsAreDumpedToTheLog) {
    const Bytes r = Record(10, 0xF0);
    protocol.ReceiveRemote(0x502C, r.data(), 10);
    ASSERT_EQ(log.size(), 1u);
    // The touch log differs from failure dumps: it carries the record name, a "Size:" entry and
    // CRLF line ends.
    EXPECT_EQ(log[0], "DISP_TOUCH\r\nDump: Size: 10\r\n\r\n0000 : F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 \r\n");
    // With the log removed, Dump returns only its title and drops the bytes.
    protocol.SetLog(nullptr);
    EXPECT_EQ(protocol.Dump("T", r.data(), 10), "T");
}

TEST_F(Decoder, UploadAcknowledgementsSetFlags) {
    // Both acknowledgements carry no body, so a null pointer with size 0 is enough.
    protocol.ReceiveFirmware(0x3022, nullptr, 0);
    protocol.ReceiveFirmware(0x3048, nullptr, 0);
    EXPECT_TRUE(protocol.bUploadAck);
    EXPECT_TRUE(protocol.bWriteAck);
}

TEST(HelperIP, BuildText) {
    struct Case {
        IPADDR ip;
        const char* text;
    } cases[] = {
        {{{10, 0, 0, 255}}, "10.0.0.255"}, {{{192, 168, 0, 10}}, "192.168.0.10"}, {{{0, 0, 0, 0}}, "0.0.0.0"},
        {{{255, 255, 255, 255}}, "255.255.255.255"},
    };
    // Each octet is written in plain decimal with no padding, separated by dots.
    for (const Case& c : cases)
        EXPECT_EQ(THelperIP::BuildText(c.ip), c.text);
}

// Requests on the wire, checked at the fake device.
class Requests : public LoopbackTest {
protected:
    // This protocol has no log callback.
    Requests() : protocol(&access) {}
    void ConnectAll() {
        Connect(TChannel::Remote);
        Connect(TChannel::Config);
        Connect(TChannel::Firmware);
    }
    // Waits for n messages and then returns all that arrived. If some are missing, the expectation
    // fails, but the shorter list is still returned.
    std::vector<Bytes> Raw(TChannel c, std::size_t n) {
        EXPECT_TRUE(WaitUntil([&] { return device.RawMessages(c).size() >= n; })) << "messages missing";
        return device.RawMessages(c);
    }
    TXPortProtocol protocol;
};

TEST_F(Requests, WireBytesOfTheRequests) {
    ConnectAll();
    AUTHORIZE_REQ auth;
    for (std::size_t i = 0; i < auth.Size; ++i)
        auth[i] = uint8_t(0xA0 + i);
    protocol.REMOTE_Authorize(&auth);
    DISP_TOUCH_Transmit touch;
    touch.SetU16(0, 100), touch.SetU16(2, 50), touch.SetU16(4, 1);
    protocol.Remote_DispTouch(&touch);
    auto remote = Raw(TChannel::Remote, 2);
    // The header is the code, low byte first (0x5010 → 10 50), then block 1 of 1 as 1,0,1,0. This
    // gives 6 header bytes plus the 21-byte body, for 27 in all.
    EXPECT_EQ(remote[0], Concat({{0x10, 0x50, 1, 0, 1, 0}, Bytes(auth.Bytes.begin(), auth.Bytes.end())}));
    EXPECT_EQ(remote[0].size(), 27u);
    // SetU16 writes little-endian, so 100 goes out as 100,0.
    EXPECT_EQ(remote[1], (Bytes{0xB0, 0x50, 1, 0, 1, 0, 100, 0, 50, 0, 1, 0}));

    protocol.Network_Request();
    protocol.SMTP_Request();
    protocol.SETUP_Request();
    RSS_FEED_Url_Transmit feed;
    feed.Url[239] = 0x77;
    protocol.RSS_Transmit(&feed);
    DATALOGGER_Request_Transmit dp;
    dp.SetU16(0, 2), dp.SetU16(2, 0x0103);
    protocol.Datapoint_Request(&dp);
    auto config = Raw(TChannel::Config, 5);
    EXPECT_EQ(config[0], (Bytes{0x5D, 0x20, 1, 0, 1, 0}));
    EXPECT_EQ(config[1], (Bytes{0x7D, 0x20, 1, 0, 1, 0}));
    // The setup request's body is the single byte 0xF4.
    EXPECT_EQ(config[2], (Bytes{0xFD, 0xF0, 1, 0, 1, 0, 0xF4}));
    // That is 6 header bytes plus the 246-byte RSS body. Url[239] ends up as the very last byte.
    EXPECT_EQ(config[3].size(), 252u);
    EXPECT_EQ(config[3].back(), 0x77);
    // 0x0103 goes out low byte first, as 03 01.
    EXPECT_EQ(config[4], (Bytes{0x8D, 0x20, 1, 0, 1, 0, 2, 0, 3, 1}));

    FW_CHECKSUMMEGET sum;
    sum.SetU24BE(0, 0x200000), sum.SetU24BE(3, 0x1000);
    protocol.FW_ChecksummmeGet(&sum);
    FW_WATCHDOGRETRIGGER wd;
    wd[0] = 0x64;
    protocol.FW_WatchdogRetrigger(&wd);
    protocol.FW_SystemInfo();
    auto fw = Raw(TChannel::Firmware, 3);
    // SetU24BE writes three bytes high first: 0x200000 → 20 00 00, and 0x1000 → 00 10 00.
    EXPECT_EQ(fw[0], (Bytes{0x44, 0x30, 1, 0, 1, 0, 0x20, 0x00, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(fw[1], (Bytes{0x43, 0x30, 1, 0, 1, 0, 0x64}));
    EXPECT_EQ(fw[2], (Bytes{0x40, 0x30, 1, 0, 1, 0}));
}

namespace {

// A record of type R holding the first bytes of pattern (a settings record through its codec).
template <class R>
R Filled(const uint8_t* pattern) {
    // Records that have a WireSize are built through their codec's Get. All others get a raw copy
    // of their Size bytes.
    if constexpr (requires { R::WireSize; }) {
        return R::Get(pattern);
    } else {
        R r;
        std::memcpy(r.Data(), pattern, R::Size);
        return r;
    }
}

// The bytes every record is filled from.
const uint8_t* Pattern() {
    // Computed once: byte i is i*7+3 mod 256. This gives 512 bytes, which is more than any body in
    // the table uses.
    static const auto bytes = [] {
        std::array<uint8_t, 512> b{};
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 7 + 3);
        return b;
    }();
    return bytes.data();
}

Bytes Front(std::size_t n) { return Bytes(Pattern(), Pattern() + n); }

struct TSender {
    const char* name;
    TChannel channel;
    uint16_t code;
    // The expected body is compared against the bytes after the 6-byte header.
    Bytes body;  // what goes out behind the block header
    std::function<void(TXPortProtocol&, const uint8_t*)> send;
};

// LUMARD_SEND fills a record of type R from the pattern and passes its address. LUMARD_SEND_NONE
// ignores the pattern. LUMARD_SEND_COUNT passes a count n with an FW_DATAWRITE, and its table body
// is n+3 bytes.
#define LUMARD_SEND(op, R) [](TXPortProtocol& p, const uint8_t* b) { const R r = Filled<R>(b); p.op(&r); }
#define LUMARD_SEND_NONE(op) [](TXPortProtocol& p, const uint8_t*) { p.op(); }
#define LUMARD_SEND_COUNT(op, n) [](TXPortProtocol& p, const uint8_t* b) { const auto r = Filled<FW_DATAWRITE>(b); p.op(n, &r); }

const TChannel R = TChannel::Remote, C = TChannel::Config, F = TChannel::Firmware;

// Every request sender: connection, function code and body length.
const std::vector<TSender>& Senders() {
    // This holds 45 entries, which the test below asserts, so a sender added to the table must
    // also update that count.
    static const std::vector<TSender> senders = {
        {"REMOTE_Authorize", R, 0x5010, Front(21), LUMARD_SEND(REMOTE_Authorize, AUTHORIZE_REQ)},
        {"Remote_DispTouch", R, 0x50B0, Front(6), LUMARD_SEND(Remote_DispTouch, DISP_TOUCH_Transmit)},
        {"CONFIG_Authorize", C, 0x2010, Front(21), LUMARD_SEND(CONFIG_Authorize, AUTHORIZE_REQ)},
        {"RSS_Transmit", C, 0x2040, Front(246), LUMARD_SEND(RSS_Transmit, RSS_FEED_Url_Transmit)},
        {"RSS_Request", C, 0x204D, Front(2), LUMARD_SEND(RSS_Request, RSS_FEED_Url_Request_Transmit)},
        {"RSS_Ack", C, 0x204F, Front(2), LUMARD_SEND(RSS_Ack, RSS_FEED_Url_Ack_Transmit)},
        {"Network_Transmit", C, 0x2050, Front(39), LUMARD_SEND(Network_Transmit, KONFIG_NETWORK_Transmit)},
        {"Network_Request", C, 0x205D, Front(0), LUMARD_SEND_NONE(Network_Request)},
        {"Network_Ack", C, 0x205F, Front(2), LUMARD_SEND(Network_Ack, KONFIG_NETWORK_Ack_Transmit)},
        {"POP_Transmit", C, 0x2060, Front(175), LUMARD_SEND(POP_Transmit, EMAIL_Postfach_Transmit)},
        {"POP_Request", C, 0x206D, Front(2), LUMARD_SEND(POP_Request, EMAIL_Postfach_Request_Transmit)},
        {"POP_Ack", C, 0x206F, Front(2), LUMARD_SEND(POP_Ack, EMAIL_Postfach_Ack_Transmit)},
        {"SMTP_Transmit", C, 0x2070, Front(188), LUMARD_SEND(SMTP_Transmit, EMAIL_Smtp_Transmit)},
        {"SMTP_Request", C, 0x207D, Front(0), LUMARD_SEND_NONE(SMTP_Request)},
        {"SMTP_Ack", C, 0x207F, Front(6), LUMARD_SEND(SMTP_Ack, EMAIL_Smtp_Ack_Transmit)},
        {"Datapoint_Request", C, 0x208D, Front(4), LUMARD_SEND(Datapoint_Request, DATALOGGER_Request_Transmit)},
        {"SETUP_Request", C, 0xF0FD, {0xF4}, LUMARD_SEND_NONE(SETUP_Request)},
        {"SETUPAll_Transmit", C, 0xF0F4, Front(46), LUMARD_SEND(SETUPAll_Transmit, XPort_SETUP_All)},
        {"FW_SystemInfo", F, 0x3040, Front(0), LUMARD_SEND_NONE(FW_SystemInfo)},
        {"FW_ApplicationStop", F, 0x3041, Front(0), LUMARD_SEND_NONE(FW_ApplicationStop)},
        {"FW_ApplicationStart", F, 0x3042, Front(0), LUMARD_SEND_NONE(FW_ApplicationStart)},
        {"FW_WatchdogRetrigger", F, 0x3043, Front(1), LUMARD_SEND(FW_WatchdogRetrigger, FW_WATCHDOGRETRIGGER)},
        {"FW_ChecksummmeGet", F, 0x3044, Front(6), LUMARD_SEND(FW_ChecksummmeGet, FW_CHECKSUMMEGET)},
        {"FW_DownloadStart", F, 0x3045, Front(8), LUMARD_SEND(FW_DownloadStart, FW_DOWNLOADSTART)},
        {"FW_DownloadStop", F, 0x3046, Front(0), LUMARD_SEND_NONE(FW_DownloadStop)},
        {"FW_DataRead", F, 0x3047, Front(4), LUMARD_SEND(FW_DataRead, FW_DATAREAD)},
        {"FW_DataWrite", F, 0x3048, Front(17 + 3), LUMARD_SEND_COUNT(FW_DataWrite, 17)},
        {"FW_SelectDevice", F, 0x3049, Front(3), LUMARD_SEND(FW_SelectDevice, FW_SELECTDEVICE)},
        {"FW_SelectMemory", F, 0x304A, Front(3), LUMARD_SEND(FW_SelectMemory, FW_SELECTMEMORY)},
        {"FW_Restart", F, 0x304D, Front(0), LUMARD_SEND_NONE(FW_Restart)},
        {"FW_ProjectIDRead", F, 0x304E, Front(0), LUMARD_SEND_NONE(FW_ProjectIDRead)},
        {"FW_ProjectIDWrite", F, 0x304F, Front(4), LUMARD_SEND(FW_ProjectIDWrite, FW_PROJECTIDWRITE)},
        {"FW_SetDateTime", F, 0x3050, Front(6), LUMARD_SEND(FW_SetDateTime, FW_SETDATETIME)},
        {"FW_AddrAccessOffset", F, 0x3051, Front(3), LUMARD_SEND(FW_AddrAccessOffset, FW_ADDRACCESSOFFSET)},
        {"FW_SystemSubVersionID", F, 0x3052, Front(0), LUMARD_SEND_NONE(FW_SystemSubVersionID)},
        {"FW_Download_Authorize", F, 0x3053, Front(21), LUMARD_SEND(FW_Download_Authorize, AUTHORIZE_REQ)},
        {"FW_Firmware_Authorize", F, 0x3054, Front(21), LUMARD_SEND(FW_Firmware_Authorize, AUTHORIZE_REQ)},
        {"FW_Firmware_Start", F, 0x3055, Front(0), LUMARD_SEND_NONE(FW_Firmware_Start)},
        {"FW_Firmware_Data", F, 0x3056, Front(240 + 3), LUMARD_SEND_COUNT(FW_Firmware_Data, 240)},
        {"FW_Firmware_Check", F, 0x3057, Front(0), LUMARD_SEND_NONE(FW_Firmware_Check)},
        {"FW_Firmware_Install", F, 0x3058, Front(0), LUMARD_SEND_NONE(FW_Firmware_Install)},
        {"FW_Firmware_Discard", F, 0x3059, Front(0), LUMARD_SEND_NONE(FW_Firmware_Discard)},
        {"FIRMWARE_Identify", F, 0x3020, Front(10), LUMARD_SEND(FIRMWARE_Identify, IDENTIFY_REQ)},
        {"FIRMWARE_WriteData", F, 0x3048, Front(0), LUMARD_SEND_NONE(FIRMWARE_WriteData)},
        // The waiting block upload: the address low byte first, then the data; the wait event
        // plays the acknowledgement.
        {"FIRMWARE_UploadData", F, 0x3022, Concat({{0x56, 0x34, 0x12, 0x00}, Front(5)}),
         [](TXPortProtocol& p, const uint8_t* b) {
             // Setting the flag at once lets the upload return without a device acknowledgement.
             // The event is cleared afterwards so that later senders do not inherit it.
             p.OnUploadWait = [&p](bool*) { p.bUploadAck = true; };
             EXPECT_TRUE(p.FIRMWARE_UploadData(0x123456, 5, b));
             p.OnUploadWait = nullptr;
         }},
    };
    return senders;
}

#undef LUMARD_SEND
#undef LUMARD_SEND_NONE
#undef LUMARD_SEND_COUNT

} // namespace

// Each sender puts exactly one block on its own connection: its code, block 1 of 1 and the
// front of the record. What arrives is taken byte for byte at the device, up to a marker block
// sent behind it on every connection, so that a wrong length or connection cannot hide.
TEST_F(Requests, EverySenderHasItsCodeLengthAndConnection) {
    ConnectAll();
    // Guards the table size, so that adding or dropping a sender is noticed.
    ASSERT_EQ(Senders().size(), 45u);
    const uint8_t markerBody[3] = {0xEE, 0xDD, 0xCC};
    // The marker block's code 0xABCD goes out as CD AB.
    const Bytes marker = {0xCD, 0xAB, 1, 0, 1, 0, 0xEE, 0xDD, 0xCC};
    auto endsWithMarker = [&](const Bytes& b) {
        return b.size() >= marker.size() && std::equal(marker.begin(), marker.end(), b.end() - long(marker.size()));
    };
    for (const TSender& s : Senders()) {
        SCOPED_TRACE(s.name);
        // Clears what the device received, so that each sender is checked against empty
        // connections.
        device.ClearLog();
        s.send(protocol, Pattern());
        // Sending a marker on every connection and waiting until it ends each stream means the
        // sender's own bytes have been received before they are compared.
        for (TChannel c : {TChannel::Remote, TChannel::Config, TChannel::Firmware})
            TunnelOf(access, c).TransmitBlock(0xABCD, markerBody, sizeof markerBody);
        ASSERT_TRUE(WaitUntil([&] {
            for (TChannel c : {TChannel::Remote, TChannel::Config, TChannel::Firmware})
                if (!endsWithMarker(device.ReceivedBytes(c)))
                    return false;
            return true;
        })) << "the marker blocks did not arrive";
        const Bytes expected = Concat({Le16(s.code), {1, 0, 1, 0}, s.body});
        for (TChannel c : {TChannel::Remote, TChannel::Config, TChannel::Firmware}) {
            Bytes got = device.ReceivedBytes(c);
            // Removes the marker. What remains must be exactly the expected block on the sender's
            // connection, and nothing on the others.
            got.resize(got.size() - marker.size());
            EXPECT_EQ(got, c == s.channel ? expected : Bytes{}) << "connection " << int(c);
        }
    }
}

TEST_F(Requests, FirmwareDataBlocksOf240And247Bytes) {
    Connect(TChannel::Firmware);
    FW_DATAWRITE block;
    block.Bytes.fill(0xFF);
    block.SetU24BE(0, 0x012345);
    for (int i = 0; i < 247; ++i)
        block[3 + i] = uint8_t(i);
    // The fake device is given the body size for code 0x3056: 3 address bytes plus 240 data bytes.
    device.SetRequestBodySize(0x3056, 243);
    protocol.FW_Firmware_Data(240, &block);
    auto raw = Raw(TChannel::Firmware, 1);
    // That is 6 header bytes and a 243-byte body. The address goes out as 01 23 45, followed by
    // data 0..239.
    ASSERT_EQ(raw[0].size(), 249u);
    EXPECT_EQ(Bytes(raw[0].begin(), raw[0].begin() + 9), (Bytes{0x56, 0x30, 1, 0, 1, 0, 0x01, 0x23, 0x45}));
    EXPECT_EQ(raw[0][9], 0);
    EXPECT_EQ(raw[0].back(), 239);

    device.ClearLog();
    device.SetRequestBodySize(0x3056, 250);
    // A 250-byte body is split into two blocks. The first carries 249 body bytes (255 in all). The
    // second is block 2 of 2 with the last data byte, 246. The device reassembles the full 250
    // bytes.
    protocol.FW_Firmware_Data(247, &block);
    raw = Raw(TChannel::Firmware, 2);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].size(), 255u);
    EXPECT_EQ(raw[1], (Bytes{0x56, 0x30, 2, 0, 2, 0, 246}));
    EXPECT_EQ(device.Requests(TChannel::Firmware)[0].body.size(), 250u);
}

// No tunnel is opened here, so each sender throws EXPortTunnel and the device gets no message.
TEST_F(Requests, ClosedTunnelRaisesAndSendsNothing) {
    AUTHORIZE_REQ auth;
    try {
        protocol.CONFIG_Authorize(&auth);
        ADD_FAILURE();
    } catch (const EXPortTunnel& e) {
        EXPECT_EQ(e.Message(), "IP-Socket not open!");
    }
    EXPECT_THROW(protocol.FW_Firmware_Check(), EXPortTunnel);
    DISP_TOUCH_Transmit touch;
    EXPECT_THROW(protocol.Remote_DispTouch(&touch), EXPortTunnel);
    EXPECT_TRUE(device.RawMessages(TChannel::Config).empty());
}

// Each check follows only its own tunnel, so opening the remote one leaves the other two false.
TEST_F(Requests, ConnectionChecksFollowTheTunnels) {
    EXPECT_FALSE(protocol.CheckRemoteConnection());
    Connect(TChannel::Remote);
    EXPECT_TRUE(protocol.CheckRemoteConnection());
    EXPECT_FALSE(protocol.CheckConfigConnection());
    EXPECT_FALSE(protocol.CheckFirmwareConnection());
}

// Records from the device reach the protocol's events through the tunnels, acknowledged.
TEST_F(Requests, DeviceRecordsEndToEnd) {
    ConnectAll();
    std::vector<std::string> got;
    protocol.OnDispHeartbeat = [&](const DISP_HEARTBEAT&) { got.push_back("heartbeat"); };
    protocol.OnDispRemoteSetMemoryBlock = [&](const DISP_REMOTE_SET_MEMORYBLOCK& r) {
        got.push_back("memory " + std::to_string(r.U8(4)));
    };
    protocol.OnConfigAuthorize2 = [&](const AUTHORIZE_ACK& r) { got.push_back("config " + std::to_string(r.U8(4))); };
    protocol.OnFwStdAck = [&](const FW_STD_Ack& r) { got.push_back("fw " + std::to_string(r.U16(4))); };
    protocol.OnXPortSetupAck = [&](const XPort_SETUP_Ack& r) { got.push_back("setup " + std::to_string(r.U16(0))); };
    // Every firmware 0x3046 request is answered with an 0x3006 record whose bytes 34 12 give
    // U16(4) = 4660.
    device.AnswerAlways(TChannel::Firmware, 0x3046, fakedevice::Message(0x3006, 1, 1, {0x34, 0x12}, 8));
    // A single config answer carries two records: an 0x20EF authorize with byte 2, which reaches
    // OnConfigAuthorize2, and an 0xF0FF setup answer whose bytes 5,0 give U16(0) = 5.
    device.Answer(TChannel::Config, 0x2010,
                  fakedevice::Message(0x20EF, 1, 1, {2}, 7) + fakedevice::SetupAnswer(0xF0FF, {5, 0}));
    // These remote records are pushed without any request: a heartbeat and a memory block carrying
    // 42.
    device.Send(TChannel::Remote, fakedevice::Message(0x5000, 1, 1, {}, 8) +
                                      fakedevice::Message(0x50A2, 1, 1, {42}, 2512));
    AUTHORIZE_REQ auth;
    protocol.CONFIG_Authorize(&auth);
    protocol.FW_DownloadStop();
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 5; }));
    // Records from three connections arrive in no fixed order, so they are sorted before the
    // compare.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"config 2", "fw 4660", "heartbeat", "memory 42", "setup 5"}));
    EXPECT_EQ(device.Acknowledgements(TChannel::Remote), 1);
}

TEST_F(Requests, SizeErrorOnTheRemoteConnectionReachesTheSink) {
    // Captures each error entry with its text and help context.
    SinkRecorder sink;
    Connect(TChannel::Remote);
    int heartbeats = 0;
    protocol.OnDispHeartbeat = [&](const DISP_HEARTBEAT&) { ++heartbeats; };
    // Three packets of an edit-text record make it longer than the record: a size error.
    device.Send(TChannel::Remote, fakedevice::Record(0x502E, Bytes(80, 1), 41) +
                                      fakedevice::Message(0x5000, 1, 1, {}, 8));
    // The heartbeat after the oversized record shows that the connection goes on decoding after a
    // size error. The device sees three acknowledgements.
    ASSERT_TRUE(WaitUntil([&] { return heartbeats == 1 && device.Acknowledgements(TChannel::Remote) == 3; }));
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].helpContext, 2);
    // The received length 109 appears in the size line, followed by the dump.
    EXPECT_EQ(sink.entries[0].text.rfind("_nSize != sizeof(DISP_START_EDIT_TEXTMODE)\n109 != 39\nDump: ", 0), 0u);
}

TEST_F(Requests, BlockUploadLimitsAndRuns) {
    Connect(TChannel::Firmware);
    uint8_t data[600] = {};
    // Zero bytes and 250 bytes both fail before anything is sent.
    EXPECT_EQ(ThrownText([&] { protocol.FIRMWARE_UploadData(0, 0, data); }), "FIRMWARE_UploadData(): MIN_UPLOAD_DATA");
    EXPECT_EQ(ThrownText([&] { protocol.FIRMWARE_UploadData(0, 250, data); }),
              "FIRMWARE_UploadData(): MAX_UPLOAD_DATA");
    EXPECT_TRUE(device.RawMessages(TChannel::Firmware).empty());

    // The device's acknowledgement has no length entry: here the wait event plays it.
    std::vector<std::pair<unsigned long, unsigned long>> blocks;
    protocol.OnUploadData = [&](unsigned long a, unsigned long n) { blocks.push_back({a, n}); };
    // The device's acknowledgement cannot be used here, so the wait event waits until the device
    // holds as many requests as blocks announced and then sets the flag.
    protocol.OnUploadWait = [&](bool*) {
        WaitUntil([&] { return device.Requests(TChannel::Firmware).size() >= blocks.size(); });
        protocol.bUploadAck = true;
    };
    bool done = false;
    protocol.OnUploadDone = [&] { done = true; };
    // Present runs of 600 and 10 bytes.
    std::vector<uint8_t> image(700, 0xEE), present(700, 0);
    for (int i = 10; i < 610; ++i)
        present[i] = 1;
    for (int i = 650; i < 660; ++i)
        present[i] = 1;
    EXPECT_TRUE(protocol.UploadPresentBytes(0x1000, image.data(), present.data(), 700));
    EXPECT_TRUE(done);
    // The 600-byte run splits into 249 + 249 + 102 bytes, and the 10-byte run goes out whole.
    EXPECT_EQ(blocks, (std::vector<std::pair<unsigned long, unsigned long>>{
                          {0x100A, 249}, {0x100A + 249, 249}, {0x100A + 498, 102}, {0x1000 + 650, 10}}));
    // Each block is the address, low byte first, and its run of bytes.
    auto requests = device.Requests(TChannel::Firmware);
    ASSERT_EQ(requests.size(), 4u);
    std::vector<std::size_t> sizes;
    for (const auto& r : requests) {
        EXPECT_EQ(r.code, 0x3022);
        sizes.push_back(r.body.size());
    }
    // Each body is the 4-byte address plus the run's bytes. A 253-byte body is more than one block
    // holds, so it goes out as 2 blocks.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{253, 253, 106, 14}));
    EXPECT_EQ(requests[0].blocks, 2);
    // The second block's address 0x100A+249 = 0x1103 goes out as 03 11 00 00, followed by the
    // image byte 0xEE.
    EXPECT_EQ(Bytes(requests[1].body.begin(), requests[1].body.begin() + 5), (Bytes{0x03, 0x11, 0, 0, 0xEE}));
}

TEST_F(Requests, BlockUploadCancelAndTimeout) {
    Connect(TChannel::Firmware);
    uint8_t data[4] = {1, 2, 3, 4};
    bool error = false;
    protocol.OnUploadError = [&] { error = true; };
    // A wait event that sets cancel makes the upload return false and fire OnUploadError.
    protocol.OnUploadWait = [](bool* cancel) { *cancel = true; };
    EXPECT_FALSE(protocol.FIRMWARE_UploadData(0x10, 4, data));
    EXPECT_TRUE(error);
    protocol.OnUploadWait = nullptr;
    // With no wait event and nothing setting bUploadAck, the upload gives up after nUploadTimeout
    // and throws the timeout text.
    protocol.nUploadTimeout = 30;
    EXPECT_EQ(ThrownText([&] { protocol.FIRMWARE_UploadData(0x10, 4, data); }), "FIRMWARE_UploadData(): Timeout!");
}
