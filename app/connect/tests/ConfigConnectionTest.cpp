// The configuration connection against the emulated device: the write job's records in their
// order and sizes from the device's byte log, the network record's byte order, the read job
// taking the device's settings into the project (its network setup into the project's record
// of the device, not into the connection; read, saved, reopened and written back), IP address 0
// and port 0, echoes and data in any order and items answered by their echo alone, the answers
// checked against the request (a wrong index ends the job), refusals, drops and silence in
// every phase, and the received passwords of which the device keeps only 17 bytes.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "app/include/TextTable.h"
#include "app/project/ProjectHooks.h"
#include "testing/support/Files.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;
using anvira::connect::kConfigJobNone;

// The requests of a whole settings job on the configuration port: authorization, network, the
// 8 feeds, the 5 mailboxes and the SMTP account, by their codes.
std::vector<uint16_t> JobCodes(uint16_t network, uint16_t feed, uint16_t mailbox, uint16_t smtp) {
    std::vector<uint16_t> codes = {0x2010, network};
    codes.insert(codes.end(), 8, feed);
    codes.insert(codes.end(), 5, mailbox);
    codes.push_back(smtp);
    return codes;
}

Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes Text0(const std::string& text, std::size_t width) {
    Bytes b(text.begin(), text.end());
    b.resize(width, 0);
    return b;
}
template <class R>
Bytes Wire(const R& record) {
    const auto a = record.ToBytes();
    return Bytes(a.begin(), a.end());
}
Bytes First17(const Bytes& encrypted, std::size_t width = 49) {
    Bytes b(encrypted.begin(), encrypted.begin() + std::min<std::ptrdiff_t>(17, std::ssize(encrypted)));
    b.resize(width, 0);
    return b;
}

class ConfigConnection : public ConnectFixture {
protected:
    ConfigConnection() {
        anvira::TProjectData& p = host.project;
        p.SetDeviceIpAddressText("192.168.1.10");
        p.SetNetmaskText("255.255.255.0");
        p.SetGatewayText("192.168.1.1");
        p.SetDNSServerText("192.168.1.2");
        p.SetDevicePortRemoteControl(4001);
        p.SetDevicePortConfiguration(4002);
        p.SetDevicePortFWDownload(4003);
        p.SetDHCPEnabled(false);
        p.SetDeviceName("Wohnzimmer");
        for (int i = 0; i < 8; ++i) {
            p.SetFeedURL("http://feeds.example/" + std::to_string(i), i);
            p.SetFeedActive(i % 2 == 0, i);
            p.SetFeedUpdate(i + 1, i);
        }
        for (int i = 0; i < 5; ++i) {
            p.SetPostfachName("Postfach " + std::to_string(i), i);
            p.SetPostfachUserName("nutzer" + std::to_string(i), i);
            p.SetPostfachServerName("pop.example", i);
            p.SetPostfachPasswort("kennwort" + std::to_string(i), i);
            p.SetPostfachPort(uint16_t(110 + i), i);
            p.SetPostfachUpdate(uint16_t(20 + i), i);
        }
        p.SetSMTPPort(587);
        p.SetSMTPUserName("absender");
        p.SetSMTPServerName("smtp.example");
        p.SetSMTPPasswort("smtpwort");
        p.SetSMTPSender("haus@example");
        p.ClearModified();
        anvira::SetProjectLogHook([this](const std::string& line) { projectLog.push_back(line); });
    }
    ~ConfigConnection() override { anvira::SetProjectLogHook(nullptr); }

    // A job from its start to its end (idle again).
    bool RunToIdle(int timeoutMs = 60000) {
        if (!PassPause(Config().PauseTimer()))
            return false;
        return WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; }, timeoutMs);
    }
    // Runs a job until the device has seen n requests of the code, then lets the time-out pass.
    void TimeOutAfter(uint16_t code, std::size_t n) {
        ASSERT_TRUE(PassPause(Config().PauseTimer()));
        ASSERT_TRUE(WaitUntil([&] {
            std::size_t seen = 0;
            for (uint16_t c : Codes(TChannel::Config))
                seen += c == code;
            return seen >= n && Config().TimeoutTimer().Active();
        }));
        timers.Advance(uint32_t(host.settings.TimeoutConfig));
        ASSERT_TRUE(WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; }));
    }

    // The device's network record: IP, mask, gateway, DNS, three ports, DHCP, name.
    static Bytes NetworkRecord(uint32_t ip, std::array<uint16_t, 3> ports, uint8_t dhcp) {
        return Network(ip, 0xFFFF0000, 0x0A000001, 0x0A000002, ports, dhcp, "Geraet");
    }
    static Bytes Network(uint32_t ip, uint32_t mask, uint32_t gateway, uint32_t dns, std::array<uint16_t, 3> ports,
                         uint8_t dhcp, const std::string& name) {
        Bytes b = Le32(ip) + Le32(mask) + Le32(gateway) + Le32(dns) + Le16(ports[0]) + Le16(ports[1]) + Le16(ports[2]);
        b.push_back(dhcp);
        return b + Text0(name, 16);
    }
    // The project's own record of the device (what the IP dialog shows) as a write sends it.
    static Bytes DeviceSetup(const anvira::TProjectData& project) {
        const auto r = anvira::connect::BuildNetworkTransmit(project);
        return Bytes(r.Bytes.begin(), r.Bytes.end());
    }
    // The address and ports through which the program reaches the device.
    static std::string Connection(const anvira::TProjectData& p) {
        return p.GetIpAddressText() + " " + std::to_string(p.GetPortRemoteControl()) + " " +
               std::to_string(p.GetPortConfiguration()) + " " + std::to_string(p.GetPortFWDownload());
    }

    std::vector<std::string> projectLog;
};

TEST_F(ConfigConnection, TheWriteJobSendsEveryRecordInItsOrderAndSize) {
    Config().StartDownloadConfig();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(121), Text(10)}}));

    const std::vector<uint16_t> codes = JobCodes(0x2050, 0x2040, 0x2060, 0x2070);
    EXPECT_EQ(Codes(TChannel::Config), codes);
    const std::vector<fakedevice::TRequest> requests = Requests(TChannel::Config);
    ASSERT_EQ(requests.size(), codes.size());
    const std::size_t sizes[] = {21, 39, 246, 246, 246, 246, 246, 246, 246, 246, 175, 175, 175, 175, 175, 188};
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].body.size(), sizes[i]) << i;

    // The byte log: each message is code, packet 1 of 1, the record, one after the other.
    Bytes log;
    for (const auto& r : requests) {
        log = log + Le16(r.code) + Le16(1) + Le16(1) + r.body;
        if (r.body.size() > 249)
            FAIL() << "no record of this job spans two packets";
    }
    EXPECT_EQ(device.ReceivedBytes(TChannel::Config), log);

    // The network setup: addresses little-endian (192.168.1.10 as 10, 1, 168, 192), the
    // device-setup ports, DHCP, the device name.
    const Bytes expectedNetwork = Bytes{10, 1, 168, 192} + Bytes{0, 255, 255, 255} + Bytes{1, 1, 168, 192} +
                                  Bytes{2, 1, 168, 192} + Le16(4001) + Le16(4002) + Le16(4003) + Bytes{0} +
                                  Text0("Wohnzimmer", 16);
    EXPECT_EQ(requests[1].body, expectedNetwork);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(device.FeedRecord(i), Wire(host.project.GetFeedTransmit(i))) << i;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(device.MailboxRecord(i), Wire(host.project.GetPostfachTransmit(i))) << i;
        const Bytes kept = device.MailboxRecord(i);
        EXPECT_EQ(Bytes(kept.begin() + 126, kept.end()), First17(EncryptedOracle("kennwort" + std::to_string(i))));
    }
    EXPECT_EQ(device.SmtpRecord(), Wire(host.project.GetSMTPTransmit()));
    EXPECT_EQ(Config().Job(), kConfigJobNone);
    EXPECT_EQ(host.configShown.back(), (std::pair<TConfigState, std::string>{TConfigState::CSC_Idle, ""}));
}

TEST_F(ConfigConnection, TheReadJobTakesWhatTheDeviceHoldsIntoTheProject) {
    // The port of the configuration connection is 0: the project keeps its own.
    device.SetNetworkRecord(NetworkRecord(0xC0A80132, {5001, 0, 5003}, 1));
    for (int i = 0; i < 8; ++i)
        device.SetFeedRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(600 + i)) + Le16(i == 3) +
                                    Text0("http://device.example/" + std::to_string(i), 240));
    for (int i = 0; i < 5; ++i)
        device.SetMailboxRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(30 + i)) + Le16(995) + Le16(1) + Le16(1) +
                                       Text0("Box " + std::to_string(i), 40) + Text0("user", 39) +
                                       Text0("imap.example", 37) + First17(EncryptedOracle("neu" + std::to_string(i))));
    device.SetSmtpRecord(Le16(25) + Le16(1) + Text0("smtpuser", 39) + Text0("mail.example", 37) +
                         First17(EncryptedOracle("post")) + Text0("ich@example", 59));
    const std::string connection = Connection(host.project);

    Config().StartLoadConfig();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
    const std::vector<uint16_t> codes = JobCodes(0x205D, 0x204D, 0x206D, 0x207D);
    EXPECT_EQ(Codes(TChannel::Config), codes);
    for (const auto& r : Requests(TChannel::Config)) {
        if (r.code == 0x204D || r.code == 0x206D) {
            EXPECT_EQ(r.body.size(), 2u);
        }
    }

    // The device's own setup goes into the project's record of the device; the address and
    // ports through which the program reaches the device stay as they were.
    const anvira::TProjectData& p = host.project;
    EXPECT_EQ(Connection(p), connection);
    std::string own;
    ASSERT_TRUE(p.GetDeviceIpAddressText(own));
    EXPECT_EQ(own, "192.168.1.50");
    EXPECT_TRUE(p.GetDHCPEnabled());
    EXPECT_EQ(p.GetDevicePortRemoteControl(), 5001);
    EXPECT_EQ(p.GetDevicePortConfiguration(), 4002);
    EXPECT_EQ(p.GetDevicePortFWDownload(), 5003);
    EXPECT_EQ(p.GetDeviceName(), "Geraet");
    EXPECT_EQ(DeviceSetup(p), NetworkRecord(0xC0A80132, {5001, 4002, 5003}, 1));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Wire(host.project.GetFeedTransmit(i)), device.FeedRecord(i)) << i;
    for (int i = 0; i < 5; ++i) {
        const Bytes mine = Wire(host.project.GetPostfachTransmit(i)), kept = device.MailboxRecord(i);
        for (std::size_t k = 0; k < mine.size(); ++k)
            if (mine[k] != kept[k]) {
                ADD_FAILURE() << "mailbox " << i << " differs at " << k;
                break;
            }
        EXPECT_EQ(host.project.GetPostfachPasswort(i), "neu" + std::to_string(i));
    }
    EXPECT_EQ(Wire(host.project.GetSMTPTransmit()), device.SmtpRecord());
    EXPECT_EQ(host.project.GetSMTPPasswort(), "post");
    EXPECT_TRUE(host.project.GetModified());
    EXPECT_EQ(host.saveEnabled, 1);
}

TEST_F(ConfigConnection, IpAddressZeroKeepsTheAddressesAndEndsWithItsNotice) {
    device.SetNetworkRecord(NetworkRecord(0, {5001, 5002, 5003}, 1));
    Config().StartLoadConfig();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(236), Text(10)}}));
    EXPECT_TRUE(Config().NetworkInfoMissing());
    EXPECT_EQ(host.project.GetIpAddressText(), "127.0.0.1");
    EXPECT_EQ(host.project.GetPortRemoteControl(), 3261);
    EXPECT_TRUE(host.project.GetDHCPEnabled());
    // The device's record keeps address, ports and name; only DHCP is taken.
    EXPECT_EQ(DeviceSetup(host.project),
              Network(0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 0xC0A80102, {4001, 4002, 4003}, 1, "Wohnzimmer"));
}

TEST_F(ConfigConnection, AnAnswerWithAnotherIndexEndsTheJob) {
    host.logging = true;
    const struct {
        const char* name;
        uint16_t request;
        Bytes answer;
        uint16_t job;  // 0xAA write, 0x154 read
    } cases[] = {
        {"feed acknowledged out of order", 0x2040, fakedevice::Message(0x204F, 1, 1, Le16(2), 8), 0xAA},
        {"mailbox acknowledged with another index", 0x2060, fakedevice::Message(0x206F, 1, 1, Le16(3), 8), 0xAA},
        {"feed 9 sent for feed 0 (outside the project's feeds)", 0x204D, fakedevice::Message(0x2040, 1, 1, Le16(9) + Bytes(244, 0x41), 252), 0x154},
        {"mailbox 7 sent for mailbox 0 (outside the project's mailboxes)", 0x206D, fakedevice::Message(0x2060, 1, 1, Le16(7) + Bytes(173, 0x42), 181), 0x154},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        device.Answer(TChannel::Config, c.request, c.answer);
        // The device answers reads with what the write job left: its loopback address.
        device.SetNetworkRecord(NetworkRecord(0x7F000001, {0, 0, 0}, 1));
        const anvira::TProjectData before = host.project;
        if (c.job == 0xAA)
            Config().StartDownloadConfig();
        else
            Config().StartLoadConfig();
        ASSERT_TRUE(RunToIdle()) << ::testing::PrintToString(Boxes());
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].caption, Text(10));
        EXPECT_EQ(boxes.calls[0].text.rfind(Text(182), 0), 0u) << boxes.calls[0].text;
        // Nothing after the wrong answer; nothing of it in the project, a line in the log.
        EXPECT_EQ(Codes(TChannel::Config).back(), c.request);
        EXPECT_NE(std::find_if(host.log.begin(), host.log.end(),
                               [](const std::string& l) { return l.find("mit Nummer") != std::string::npos; }),
                  host.log.end());
        host.log.clear();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Wire(host.project.GetFeedTransmit(i)), Wire(before.GetFeedTransmit(i)));
        anvira::TProjectData copy = before;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Wire(host.project.GetPostfachTransmit(i)), Wire(copy.GetPostfachTransmit(i)));
        // The tunnel is closed at the end of the job.
        ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Config); }));
    }
}

TEST_F(ConfigConnection, EveryWayAJobEndsEarlyIsReported) {
    host.logging = true;
    const struct {
        const char* name;
        std::function<void()> arm;
        uint16_t job;
        bool timeout;
        uint16_t at;
        Box box;
    } cases[] = {
        {"drop while the SMTP record is pending", [&] { device.DropOnRequest(TChannel::Config, 0x2070); }, 0xAA, false, 0,
         {Text(182), Text(41)}},
        {"drop while the network is read", [&] { device.DropOnRequest(TChannel::Config, 0x205D); }, 0x154, false, 0,
         {Text(182), Text(41)}},
        {"drop while feed 3 is read", [&] { device.DropOnRequest(TChannel::Config, 0x204D, 4); }, 0x154, false, 0,
         {Text(182), Text(41)}},
        {"drop while the SMTP account is read", [&] { device.DropOnRequest(TChannel::Config, 0x207D); }, 0x154, false, 0,
         {Text(182), Text(41)}},
        {"drop during the authorization", [&] { device.DropOnRequest(TChannel::Config, 0x2010); }, 0xAA, false, 0,
         {Text(44), Text(41)}},
        {"silence while mailbox 2 is read", [&] { device.SilentFromRequest(TChannel::Config, 0x206D, 3); }, 0x154, true,
         0x206D, {Text(56), Text(10)}},
        {"silence while the SMTP record is pending", [&] { device.SilentFromRequest(TChannel::Config, 0x2070); }, 0xAA,
         true, 0x2070, {Text(56), Text(10)}},
        {"silence after the connection", [&] { device.SilentFromRequest(TChannel::Config, 0x2010); }, 0xAA, true, 0x2010,
         {Text(57), Text(10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        device.ClearLog();
        device.SetNetworkRecord(NetworkRecord(0x7F000001, {0, 0, 0}, 1));
        c.arm();
        if (c.job == 0xAA)
            Config().StartDownloadConfig();
        else
            Config().StartLoadConfig();
        if (c.timeout) {
            TimeOutAfter(c.at, c.at == 0x206D ? 3 : 1);
        } else {
            ASSERT_TRUE(RunToIdle());
        }
        EXPECT_EQ(Boxes(), (std::vector<Box>{c.box}));
        EXPECT_EQ(Config().State(), TConfigState::CSC_Idle);
        ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Config); }));
        Spin();
        EXPECT_EQ(boxes.calls.size(), 1u) << "one message per end";
        device.Accept(TChannel::Config);
    }
}

TEST_F(ConfigConnection, RefusedAuthorizationsCloseTheConnection) {
    const struct {
        uint8_t result;
        int text;
    } cases[] = {{0xE1, 162}, {0xE2, 159}, {0x77, 163}};
    for (const auto& c : cases) {
        boxes.calls.clear();
        device.ClearLog();
        device.ScriptAuthorization(TChannel::Config, {c.result});
        Config().StartDownloadConfig();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(c.text), Text(10)}})) << int(c.result);
        EXPECT_EQ(Codes(TChannel::Config), (std::vector<uint16_t>{0x2010}));
    }
}

TEST_F(ConfigConnection, AuthorizationRecordAndTheSecondAnswerCode) {
    device.Answer(TChannel::Config, 0x2010, fakedevice::Message(0x20EF, 1, 1, {2}, 7));
    device.SetNetworkRecord(NetworkRecord(0x7F000001, {0, 0, 0}, 1));
    Config().StartLoadConfig();
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
    const Bytes request = Requests(TChannel::Config).at(0).body;
    EXPECT_EQ(request, Bytes(4, 0) + First17(EncryptedOracle("Geheim"), 17));
}

// The device keeps only the first 17 bytes of a password's encryption. A long stored password
// stays whatever the device sends back; a short one the device holds is taken.
TEST_F(ConfigConnection, ReadPasswordsNeverReplaceALongerStoredOneWithAWrongDecryption) {
    const std::string longStored = "ein-sehr-langes-kennwort";
    const struct {
        const char* name;
        std::string stored;
        std::string onDevice;
        std::string after;
        bool warned;
    } cases[] = {
        {"long password, same bytes", longStored, longStored, longStored, false},
        {"long password, other long one on the device", longStored, "anderes-langes-kennwort", longStored, true},
        {"short password on the device", longStored, "kurz", "kurz", false},
        {"short stored, short on the device", "alt", "neu", "neu", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        projectLog.clear();
        host.project.SetPostfachPasswort(c.stored, 0);
        host.project.SetSMTPPasswort(c.stored);
        device.SetMailboxRecord(0, Bytes(126, 0) + First17(EncryptedOracle(c.onDevice)));
        device.SetSmtpRecord(Bytes(80, 0) + First17(EncryptedOracle(c.onDevice)) + Bytes(59, 0));
        Config().StartLoadConfig();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(host.project.GetPostfachPasswort(0), c.after);
        EXPECT_EQ(host.project.GetSMTPPasswort(), c.after);
        bool warned = false;
        for (const auto& line : projectLog)
            warned |= line.find("nur teilweise") != std::string::npos &&
                      (line.find("Postfach 1:") != std::string::npos || line.find("SMTP:") != std::string::npos);
        EXPECT_EQ(warned, c.warned);
    }
}

TEST_F(ConfigConnection, TheIndicatorFollowsTheSteps) {
    Config().StartDownloadConfig();
    ASSERT_TRUE(RunToIdle());
    auto shown = [&](TConfigState s, const std::string& text) {
        return std::find(host.configShown.begin(), host.configShown.end(), std::make_pair(s, text)) !=
               host.configShown.end();
    };
    EXPECT_TRUE(shown(TConfigState::CSC_Connecting, Text(177)));
    EXPECT_TRUE(shown(TConfigState::CSC_Authorizing, Text(178)));
    EXPECT_TRUE(shown(TConfigState::CSC_WriteNextFeed, Text(179) + " 8"));
    EXPECT_TRUE(shown(TConfigState::CSC_WriteNextMailbox, Text(180) + " 5"));
    EXPECT_TRUE(shown(TConfigState::CSC_WriteSmtp, Text(181)));
}

// A device that answers a settings read with the echo of the request and with its data, in
// either order, with the data alone or with the echo alone: each item is asked for once, the
// data that come go into the project (the last read's too), the second answer of an item
// moves nothing. Behind the last echo data may follow: with the echo alone the time-out ends
// that wait.
TEST_F(ConfigConnection, AReadAnsweredWithTheEchoAndTheDataTakesEachItemOnce) {
    const struct {
        const char* name;
        fakedevice::TReadEcho mode;
    } cases[] = {{"echo first", fakedevice::TReadEcho::Before},
                 {"data first", fakedevice::TReadEcho::After},
                 {"data alone", fakedevice::TReadEcho::None},
                 {"echo alone", fakedevice::TReadEcho::Alone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        device.SetReadEcho(c.mode);
        const anvira::TProjectData before = host.project;
        const bool data = c.mode != fakedevice::TReadEcho::Alone;
        device.SetNetworkRecord(NetworkRecord(0x7F000001, {5001, 0, 5003}, 1));
        for (int i = 0; i < 8; ++i)
            device.SetFeedRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(700 + i)) + Le16(1) +
                                        Text0(std::string(c.name) + " " + std::to_string(i), 240));
        for (int i = 0; i < 5; ++i)
            device.SetMailboxRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(40 + i)) + Le16(995) + Le16(1) + Le16(1) +
                                           Text0(std::string(c.name) + " " + std::to_string(i), 40) +
                                           Text0("user", 39) + Text0("imap.example", 37) +
                                           First17(EncryptedOracle("x")));
        device.SetSmtpRecord(Le16(465) + Le16(1) + Text0("smtpuser", 39) + Text0(c.name, 37) +
                             First17(EncryptedOracle("post")) + Text0("ich@example", 59));
        const Bytes setupBefore = DeviceSetup(host.project);
        Config().StartLoadConfig();
        if (!data) {
            ASSERT_TRUE(PassPause(Config().PauseTimer()));
            ASSERT_TRUE(WaitUntil([&] {
                return Config().State() == TConfigState::CSC_Finish && Config().TimeoutTimer().Active();
            }));
            EXPECT_TRUE(Boxes().empty());
            timers.Advance(uint32_t(host.settings.TimeoutConfig));
            ASSERT_TRUE(WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; }));
        } else {
            ASSERT_TRUE(RunToIdle());
        }
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
        const std::vector<uint16_t> codes = JobCodes(0x205D, 0x204D, 0x206D, 0x207D);
        EXPECT_EQ(Codes(TChannel::Config), codes);
        if (!data) {
            // Nothing but echoes: the job ends as it does, the project keeps what it held.
            anvira::TProjectData copy = before;
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(Wire(host.project.GetFeedTransmit(i)), Wire(copy.GetFeedTransmit(i))) << i;
            EXPECT_EQ(Wire(host.project.GetSMTPTransmit()), Wire(copy.GetSMTPTransmit()));
            EXPECT_EQ(DeviceSetup(host.project), setupBefore);
            continue;
        }
        EXPECT_EQ(host.project.GetDevicePortRemoteControl(), 5001);
        EXPECT_TRUE(host.project.GetDHCPEnabled());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Wire(host.project.GetFeedTransmit(i)), device.FeedRecord(i)) << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(host.project.GetPostfachName(i), std::string(c.name) + " " + std::to_string(i));
        EXPECT_EQ(host.project.GetSMTPServerName(), c.name);
        EXPECT_EQ(host.project.GetSMTPPort(), 465);
        ASSERT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Config); }));
    }
}

// A read takes the device's own network setup (address, mask, gateway, DNS, ports, DHCP,
// name) into the project's record of the device, which the IP dialog shows and a write sends,
// and leaves the address and ports through which the program reaches the device alone. Saved,
// reopened and written back, the device gets exactly what it reported.
TEST_F(ConfigConnection, AReadTakesTheDevicesOwnSetupAndWritingItBackLeavesTheDeviceAsItWas) {
    const struct {
        const char* name;
        Bytes reported;
    } cases[] = {
        {"loopback 127.0.0.1/8 for a project that gives the device 192.168.1.77",
         Network(0x7F000001, 0xFF000000, 0, 0, {3261, 3262, 3263}, 0, "Demo")},
        {"an address and ports of its own",
         Network(0x0A000028, 0xFFFFFF00, 0x0A000001, 0x0A000002, {5001, 5002, 5003}, 0, "Flur")},
        {"DHCP on, a name of 15 characters",
         Network(0xC0A8B20A, 0xFFFF0000, 0xC0A80001, 0x08080808, {3261, 4002, 3263}, 1, "Treppenhaus Ost")},
    };
    const std::string connection = Connection(host.project);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.ClearLog();
        boxes.calls.clear();
        host.project.SetDeviceIpAddressText("192.168.1.77");
        device.SetNetworkRecord(c.reported);

        Config().StartLoadConfig();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
        EXPECT_EQ(DeviceSetup(host.project), c.reported);
        std::string shown;  // the text the IP dialog shows
        ASSERT_TRUE(host.project.GetDeviceIpAddressText(shown));
        EXPECT_EQ(shown, std::to_string(c.reported[3]) + "." + std::to_string(c.reported[2]) + "." +
                             std::to_string(c.reported[1]) + "." + std::to_string(c.reported[0]));
        EXPECT_EQ(Connection(host.project), connection);

        // Saved and reopened: the same device record, the same connection.
        const std::string path = testsupport::TempPath("read.lomv");
        ASSERT_TRUE(host.project.SaveToFile(path));
        anvira::TProjectData reopened;
        ASSERT_TRUE(reopened.LoadFromFile(path));
        EXPECT_EQ(DeviceSetup(reopened), c.reported);
        EXPECT_EQ(Connection(reopened), connection);
        ASSERT_TRUE(host.project.LoadFromFile(path));
        EXPECT_EQ(DeviceSetup(host.project), c.reported);
        EXPECT_TRUE(boxes.calls.size() == 1u) << ::testing::PrintToString(Boxes());

        // Written back: the device keeps what it had.
        device.SetNetworkRecord(Bytes(39, 0));
        Config().StartDownloadConfig();
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}, {Text(121), Text(10)}}));
        EXPECT_EQ(device.NetworkRecord(), c.reported);
    }
}

// A read takes every item's data whichever order echoes and data arrive in: a device that
// echoes each request at once and sends the data later (later echoes overtake them), a device
// that answers an item it does not hold with the echo alone, and both at once. Each item is
// asked for once, the job ends with its success once every item is answered and the data
// behind the echoes are in, and the project holds all the device sent.
TEST_F(ConfigConnection, AReadTakesEveryItemWhicheverOrderEchoesAndDataArriveIn) {
    using fakedevice::TReadEcho;
    const struct {
        const char* name;
        TReadEcho mode;
        int overtakenBy;                               // Late: echoes that overtake a read's data
        std::vector<std::pair<uint16_t, uint16_t>> notHeld;
        bool lastAnsweredByItsEcho;                    // the wait for its data ends by the time-out
    } cases[] = {
        {"echo at once, the data behind the next echo", TReadEcho::Late, 1, {}, false},
        {"echo at once, every echo before the first data", TReadEcho::Late, 16, {}, false},
        {"feed 5 not held, echo then data for the others", TReadEcho::Before, 1, {{0x204D, 5}}, false},
        {"mailbox 2 and the network not held, data then echo for the others", TReadEcho::After, 1,
         {{0x206D, 2}, {0x205D, 0}}, false},
        {"the SMTP account not held, echo then data for the others", TReadEcho::Before, 1, {{0x207D, 0}}, true},
        {"late data, feed 0 and mailbox 4 not held", TReadEcho::Late, 2, {{0x204D, 0}, {0x206D, 4}}, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedevice::TFakeDevice& d = device;
        d.ClearLog();
        boxes.calls.clear();
        d.SetReadEcho(c.mode);
        d.SetLateReadData(c.overtakenBy);
        d.SetNotHeld(c.notHeld);
        auto held = [&](uint16_t code, int index) {
            const auto item = std::make_pair(code, uint16_t(index));
            return std::find(c.notHeld.begin(), c.notHeld.end(), item) == c.notHeld.end();
        };
        const std::string tag = std::to_string(++round);
        const Bytes network = Network(0x0A000000 + uint32_t(round), 0xFFFFFF00, 0x0A000001, 0x0A000002,
                                      {uint16_t(5000 + round), 5002, 5003}, 0, "Geraet " + tag);
        d.SetNetworkRecord(network);
        for (int i = 0; i < 8; ++i)
            d.SetFeedRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(700 + i)) + Le16(1) +
                                   Text0("http://feed.example/" + tag + "/" + std::to_string(i), 240));
        for (int i = 0; i < 5; ++i)
            d.SetMailboxRecord(i, Le16(uint16_t(i)) + Le16(uint16_t(40 + i)) + Le16(995) + Le16(1) + Le16(1) +
                                      Text0("Box " + tag + "/" + std::to_string(i), 40) + Text0("user", 39) +
                                      Text0("imap.example", 37) + First17(EncryptedOracle("x")));
        d.SetSmtpRecord(Le16(465) + Le16(1) + Text0("smtpuser", 39) + Text0("smtp" + tag + ".example", 37) +
                        First17(EncryptedOracle("post")) + Text0("ich@example", 59));
        const anvira::TProjectData before = host.project;
        const Bytes setupBefore = DeviceSetup(host.project);  // a copy keeps no device record

        // A job that stops on the way is cancelled, so that the next case starts afresh.
        auto stuck = [&](const char* where) {
            ADD_FAILURE() << "the read stopped " << where << ", in " << anvira::connect::StateName(Config().State())
                          << " after " << Codes(TChannel::Config).size() << " requests";
            Config().ButtonCancelClick();
            WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; });
        };
        Config().StartLoadConfig();
        ASSERT_TRUE(PassPause(Config().PauseTimer()));
        if (!WaitUntil([&] { return !Codes(TChannel::Config).empty() && Codes(TChannel::Config).back() == 0x207D; })) {
            stuck("before the SMTP account was asked for");
            continue;
        }
        if (c.mode == TReadEcho::Late)
            d.ReleaseReadData();
        if (c.lastAnsweredByItsEcho) {
            // Nothing tells that no data follow the last echo: the time-out ends the wait.
            if (!WaitUntil([&] {
                    return Config().State() == TConfigState::CSC_Finish && Config().TimeoutTimer().Active();
                })) {
                stuck("instead of waiting for the data behind the last echo");
                continue;
            }
            timers.Advance(uint32_t(host.settings.TimeoutConfig));
        }
        ASSERT_TRUE(WaitUntil([&] { return Config().State() == TConfigState::CSC_Idle; }));
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
        const std::vector<uint16_t> codes = JobCodes(0x205D, 0x204D, 0x206D, 0x207D);
        EXPECT_EQ(Codes(TChannel::Config), codes);

        const anvira::TProjectData& p = host.project;
        EXPECT_EQ(DeviceSetup(p), held(0x205D, 0) ? network : setupBefore);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Wire(p.GetFeedTransmit(i)), held(0x204D, i) ? d.FeedRecord(i) : Wire(before.GetFeedTransmit(i)))
                << "feed " << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(p.GetPostfachName(i),
                      held(0x206D, i) ? "Box " + tag + "/" + std::to_string(i) : before.GetPostfachName(i))
                << "mailbox " << i;
        EXPECT_EQ(p.GetSMTPServerName(), held(0x207D, 0) ? "smtp" + tag + ".example" : before.GetSMTPServerName());
        EXPECT_EQ(d.ReadDataHeld(), 0);
        ASSERT_TRUE(WaitUntil([&] { return !d.Connected(TChannel::Config); }));
        Spin();
        EXPECT_EQ(boxes.calls.size(), 1u);
    }
}

// A job started again while the earlier attempt is connected (its pause runs, or its
// authorization is outstanding): the earlier socket, closed as the tunnel opens again, does
// not end the new attempt, which runs to its end with its one message.
TEST_F(ConfigConnection, StartingAgainWhileTheEarlierAttemptIsConnectedRunsTheNewJob) {
    host.logging = true;
    device.SetNetworkRecord(NetworkRecord(0x7F000001, {0, 0, 0}, 1));
    for (bool authorizing : {false, true}) {
        SCOPED_TRACE(authorizing ? "authorizing" : "in the pause");
        device.ClearLog();
        boxes.calls.clear();
        const int connections = device.Connections(TChannel::Config);
        Config().StartLoadConfig();
        ASSERT_TRUE(WaitUntil([&] { return Config().PauseTimer().Active(); }));
        if (authorizing) {
            device.Answer(TChannel::Config, 0x2010, {});  // the first authorization stays unanswered
            timers.Advance(anvira::connect::kAuthorizePauseMs);
            ASSERT_TRUE(WaitUntil([&] { return !Requests(TChannel::Config).empty(); }));
            ASSERT_EQ(Config().State(), TConfigState::CSC_Authorizing);
        }
        Config().StartLoadConfig();
        EXPECT_EQ(Config().State(), TConfigState::CSC_Connecting);
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(172), Text(10)}}));
        EXPECT_EQ(device.Connections(TChannel::Config), connections + 2);
        EXPECT_EQ(Config().Job(), kConfigJobNone);
        Spin();
        EXPECT_EQ(boxes.calls.size(), 1u);
    }
}

} // namespace
} // namespace connecttest
