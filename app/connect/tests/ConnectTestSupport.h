/*
 * Runs the connection classes without a window, against an emulated device on loopback. TTestHost
 * stands in for the main window: it keeps every state, progress, busy and watchdog call in public
 * vectors and counters, and it answers settings, address and ports from its own project and the
 * fake device. BindDriver routes the driver's tunnel and protocol events into the three
 * connections and then attaches them. ConnectFixture builds its members in declaration order, with
 * the Qt app first, then the recorder, the manual clock, the device and the host, and the
 * connections and driver last. Tests then move time only through the manual timer service and poll
 * with WaitUntil.
 */
#pragma once
// The connections without a window: a host that records what the connections show, the
// driver bound as the main window binds it, the emulated device on loopback, the manual clock
// and the program's recording message box.
#include <gtest/gtest.h>

#include <mbedtls/aes.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/connect/Connections.h"
#include "app/include/HexFileData.h"
#include "app/project/ProjectData.h"
#include "app/project/SecretDefaults.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "tcplink/XPortException.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"

namespace connecttest {

using anvira::connect::TConfigState;
using anvira::connect::TFirmwareState;
using anvira::connect::TRemoteState;
using fakedevice::Bytes;
using fakedevice::TChannel;
using fakedevice::WaitUntil;
using fakedevice::operator+;

// The id that DeviceData puts into the host's project, so tests can compare what the device
// reports against it.
inline constexpr uint32_t kProjectId = 0x0A0B0C0D;

// A device-data document whose flash application carries the project id.
inline std::string DeviceData(uint32_t id) {
    // The id is written low byte first, so 0x0A0B0C0D becomes the bytes 0D 0C 0B 0A.
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(id >> (8 * i));
    // The Intel-hex record sits inside an element named after the project's flash block, which is
    // where the project reads its id from.
    const std::string block(anvira::TProjectData::FlashBlockName);
    return "<Device>\r\n<" + block + ">\r\n" + testsupport::IntelHex(0x200036, bytes) + "</" + block + ">\r\n</Device>\r\n";
}

// AES-256-CBC of the text and its zero, zero-padded to whole blocks, with the key and vector
// the program shares with the device: built here with mbed TLS, independent of the project.
inline Bytes EncryptedOracle(const std::string& text) {
    Bytes plain(text.begin(), text.end());
    // Room for the terminating zero, rounded up to 16: "Geheim" is 6 + 1 = 7 bytes and gives 16,
    // while a 16-character text is 17 bytes and gives 32.
    plain.resize((text.size() + 1 + 15) / 16 * 16, 0);
    Bytes out(plain.size());
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, reinterpret_cast<const unsigned char*>(anvira::kDefaultSecretKey), 256);
    unsigned char iv[16];
    // mbedtls_aes_crypt_cbc updates the vector in place, so it gets a local copy and the shared
    // constant stays as it is.
    std::copy(anvira::kDefaultSecretIv, anvira::kDefaultSecretIv + 16, iv);
    mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_ENCRYPT, plain.size(), iv, plain.data(), out.data());
    mbedtls_aes_free(&aes);
    return out;
}

// Records what the connections show and answers from a project and settings of its own.
class TTestHost : public anvira::connect::IConnectHost {
public:
    // The project is filled from a memory document and then marked unmodified, so any later
    // modification comes from the code under test.
    explicit TTestHost(fakedevice::TFakeDevice& device) : device_(device) {
        platform::TMemoryStream data(DeviceData(kProjectId));
        project.SetDeviceData(&data);
        project.SetAuthStr("Geheim");
        project.SetIpAddressText("127.0.0.1");
        // All three timeouts are kept short so that timeout paths finish quickly in tests.
        settings.TimeoutRemote = 50;  // a short "TimeoutClient"
        settings.TimeoutFirmware = 50;
        settings.TimeoutConfig = 50;
        project.ClearModified();
    }

    // DuringBox runs before the box is shown, which lets a test act or assert at the moment the
    // connection has put up a message.
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override {
        if (DuringBox)
            DuringBox(text);
        return platform::ShowMessageBox(text, caption, style);
    }
    bool LogActive() const override { return logging; }
    void Log(const std::string& line) override { log.push_back(line); }
    void ShowRemoteState(TRemoteState state, const std::string& text) override { remoteShown.push_back({state, text}); }
    // Mirrors the busy indicator to the firmware state: authorized turns it on and idle turns it
    // off, both through ShowBusy.
    void ShowFirmwareState(TFirmwareState state, const std::string& text) override {
        firmwareShown.push_back({state, text});
        if (state == TFirmwareState::CSF_Authorized)
            ShowBusy(true);
        if (state == TFirmwareState::CSF_Idle)
            ShowBusy(false);
    }
    void ShowConfigState(TConfigState state, const std::string& text) override { configShown.push_back({state, text}); }
    void ShowFirmwareProgress(const std::string& text) override {
        progress.push_back(text);
        if (OnProgress)
            OnProgress(text);
    }
    // Only changes are recorded, so repeated calls collapse: true, true, false is stored as {true,
    // false}.
    void ShowBusy(bool on) override {
        if (busy.empty() || busy.back() != on)
            busy.push_back(on);
    }
    // Stays empty until the first call, so a test can tell "never set" from "set to false".
    void SetRemoteActions(bool running) override { remoteRunning = running; }
    void StartPreview() override { ++previewStarts; }
    void StopPreview() override { ++previewStops; }
    void StartRemoteWatchdog() override {
        ++watchdogStarts;
        if (OnWatchdog)
            OnWatchdog('s');
    }
    void RetriggerRemoteWatchdog() override {
        ++watchdogRetriggers;
        if (OnWatchdog)
            OnWatchdog('r');
    }
    void StopRemoteWatchdog() override {
        ++watchdogStops;
        if (OnWatchdog)
            OnWatchdog('x');
    }
    void EnableSave() override { ++saveEnabled; }
    anvira::connect::TConnectSettings Settings() const override { return settings; }
    std::string DeviceAddress() const override { return project.GetIpAddressText(); }
    // The fake device listens on its own port per channel; the host hands that port on, narrowed
    // to 16 bits.
    uint16_t RemotePort() const override { return uint16_t(device_.Port(TChannel::Remote)); }
    uint16_t FirmwarePort() const override { return uint16_t(device_.Port(TChannel::Firmware)); }
    uint16_t ConfigPort() const override { return uint16_t(device_.Port(TChannel::Config)); }
    anvira::TProjectData& Project() override { return project; }
    uint32_t ProjectId() const override { return project.GetProjectId(); }
    std::unique_ptr<platform::TMemoryStream> EncryptedPassword() const override {
        // When a test sets secret, its stream replaces the project's encrypted password.
        return secret ? secret() : project.GetAuthStrEncrypted();
    }

    anvira::TProjectData project;
    anvira::connect::TConnectSettings settings;
    std::function<std::unique_ptr<platform::TMemoryStream>()> secret;  // replaces the project's
    std::function<void(const std::string& text)> DuringBox;            // runs as a box opens
    std::function<void(const std::string& text)> OnProgress;           // runs as progress is shown
    std::function<void(char call)> OnWatchdog;  // 's'tart, 'r'etrigger, 'x' stop: a real watchdog behind
    bool logging = false;
    std::vector<std::string> log;
    std::vector<std::pair<TRemoteState, std::string>> remoteShown;
    std::vector<std::pair<TFirmwareState, std::string>> firmwareShown;
    std::vector<std::pair<TConfigState, std::string>> configShown;
    int saveEnabled = 0;
    std::vector<std::string> progress;
    std::vector<bool> busy;
    // An optional, so that no call at all stays distinguishable from a call with false.
    std::optional<bool> remoteRunning;
    int previewStarts = 0, previewStops = 0;
    int watchdogStarts = 0, watchdogRetriggers = 0, watchdogStops = 0;

private:
    fakedevice::TFakeDevice& device_;
};

// Binds the driver's events to the connections exactly as the main window does.
inline void BindDriver(anvira::connect::TConnections& c, lumard::TXPortAccess& access, lumard::TXPortProtocol& protocol) {
    auto& remote = c.Remote();
    auto& firmware = c.Firmware();
    auto& config = c.Config();
    // Each handler captures the connection by reference, so the TConnections object must outlive
    // the driver's use of these events.
    access.ConfigTunnel->OnConnect = [&config](lumard::TXPortTunnel&) { config.TunnelConnect(); };
    access.ConfigTunnel->OnDisconnect = [&config](lumard::TXPortTunnel&) { config.TunnelDisconnect(); };
    access.ConfigTunnel->OnError = [&config](lumard::TXPortTunnel&, platform::TErrorEvent, int& code) {
        config.TunnelError(code);
    };
    // Both authorize answers on the configuration channel go to the same handler.
    protocol.OnConfigAuthorize = [&config](const lumard::AUTHORIZE_ACK& r) { config.ConfigAuthorizeAck(r); };
    protocol.OnConfigAuthorize2 = [&config](const lumard::AUTHORIZE_ACK& r) { config.ConfigAuthorizeAck(r); };
    protocol.OnKonfigNetwork = [&config](const lumard::KONFIG_NETWORK& r) { config.KonfigNetworkReceived(r); };
    protocol.OnKonfigNetworkRequest = [&config](const lumard::KONFIG_NETWORK_Request& r) {
        config.KonfigNetworkRequestReceived(r);
    };
    protocol.OnKonfigNetworkAck = [&config](const lumard::KONFIG_NETWORK_Ack& r) { config.KonfigNetworkAckReceived(r); };
    protocol.OnRssFeedUrl = [&config](const lumard::RSS_Feed_Url& r) { config.RssFeedUrlReceived(r); };
    protocol.OnRssFeedUrlRequest = [&config](const lumard::RSS_FEED_Url_Request& r) { config.RssFeedUrlRequestReceived(r); };
    protocol.OnRssFeedUrlAck = [&config](const lumard::RSSFEED_Url_Ack& r) { config.RssFeedUrlAckReceived(r); };
    protocol.OnEmailPostfach = [&config](const lumard::EMAIL_Postfach& r) { config.EmailPostfachReceived(r); };
    protocol.OnEmailPostfachRequest = [&config](const lumard::EMAIL_Postfach_Request& r) {
        config.EmailPostfachRequestReceived(r);
    };
    protocol.OnEmailPostfachAck = [&config](const lumard::EMAIL_Postfach_Ack& r) { config.EmailPostfachAckReceived(r); };
    protocol.OnEmailSmtp = [&config](const lumard::EMAIL_Smtp& r) { config.EmailSmtpReceived(r); };
    protocol.OnEmailSmtpRequest = [&config](const lumard::EMAIL_Smtp_Request& r) { config.EmailSmtpRequestReceived(r); };
    protocol.OnEmailSmtpAck = [&config](const lumard::EMAIL_Smtp_Ack& r) { config.EmailSmtpAckReceived(r); };
    protocol.OnDataloggerDatapoint = [&config](const lumard::DATALOGGER_Datapoint& r) {
        config.DataloggerDatapointReceived(r);
    };
    access.RemoteTunnel->OnConnect = [&remote](lumard::TXPortTunnel&) { remote.TunnelConnect(); };
    access.RemoteTunnel->OnDisconnect = [&remote](lumard::TXPortTunnel&) { remote.TunnelDisconnect(); };
    access.RemoteTunnel->OnError = [&remote](lumard::TXPortTunnel&, platform::TErrorEvent, int& code) {
        remote.TunnelError(code);
    };
    access.FirmwareTunnel->OnConnect = [&firmware](lumard::TXPortTunnel&) { firmware.TunnelConnect(); };
    access.FirmwareTunnel->OnDisconnect = [&firmware](lumard::TXPortTunnel&) { firmware.TunnelDisconnect(); };
    access.FirmwareTunnel->OnError = [&firmware](lumard::TXPortTunnel&, platform::TErrorEvent, int& code) {
        firmware.TunnelError(code);
    };
    protocol.OnRemoteAuthorize = [&remote](const lumard::AUTHORIZE_ACK& r) { remote.AuthorizeAck(r); };
    protocol.OnFirmwareAuthorize = [&firmware](const lumard::AUTHORIZE_ACK& r) { firmware.FirmwareAuthorizeAck(r); };
    protocol.OnFwStdAck = [&firmware](const lumard::FW_STD_Ack& r) { firmware.FwStdAck(r); };
    protocol.OnFwSystemInfoAck = [&firmware](const lumard::FW_SYSTEMINFO_Ack& r) { firmware.FwSystemInfoAck(r); };
    protocol.OnFwChecksummeGetAck = [&firmware](const lumard::FW_CHECKSUMMEGET_Ack& r) { firmware.FwChecksummeGetAck(r); };
    protocol.OnFwDataReadAck = [&firmware](const lumard::FW_DATAREAD_Ack& r) { firmware.FwDataReadAck(r); };
    protocol.OnFwProjectIdReadAck = [&firmware](const lumard::FW_PROJECTIDREAD_Ack& r) { firmware.FwProjectIdReadAck(r); };
    protocol.OnFwSystemSubVersionIdAck = [&firmware](const lumard::FW_SYSTEMSUBVERSIONID_Ack& r) {
        firmware.FwSystemSubVersionIdAck(r);
    };
    lumard::TXPortTunnel& tunnel = *access.FirmwareTunnel;
    // Wraps the decoder that the tunnel holds at this moment, so the protocol has to be built and
    // hooked to the access object before this runs.
    tunnel.OnReceive = [&firmware, decode = tunnel.OnReceive](int code, const uint8_t* data, int size) {
        try {
            // The arrival is recorded before decoding, so the connection sees every answer,
            // including the ones the protocol then rejects.
            firmware.RecordArriving(code, size);
            decode(code, data, size);
        } catch (const lumard::EXPortProtocol&) {
            // A refused answer is reported to the connection and the exception is rethrown, so the
            // tunnel's own handling still sees it.
            firmware.AnswerRefused(code, size);
            throw;
        }
    };
    // Attach comes last, after every event is wired.
    c.Attach(access, protocol);
}

// A download image of a window with the given runs of bytes.
inline std::unique_ptr<anvira::THexFileData> Image(uint32_t first, uint32_t last, const std::map<uint32_t, Bytes>& runs) {
    // The window runs from first to last; only the addresses given in runs are inserted, one byte
    // at a time.
    auto image = std::make_unique<anvira::THexFileData>(first, last, 0, 0);
    for (const auto& [address, bytes] : runs)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            image->Insert(address + static_cast<uint32_t>(i), bytes[i]);
    return image;
}

// count bytes of a pattern that has no block of only 0xFF.
inline Bytes Pattern(std::size_t count, uint8_t seed = 0) {
    Bytes b(count);
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + seed) % 251);
    return b;
}

// 0xFFFF minus the sum of count bytes from the address, 0xFF where the image has none.
inline uint16_t ChecksumOf(const anvira::THexFileData& image, uint32_t address, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = address + i;
        // Addresses outside the image's inclusive window count as 0xFF; inside it they index the
        // data from dwAddrStart.
        sum += a >= image.dwAddrStart && a <= image.dwAddrEnd ? image.Data()[a - image.dwAddrStart] : 0xFF;
    }
    // Wraps to 16 bits: the bytes 0x01 and 0x02 sum to 3 and give 0xFFFC.
    return static_cast<uint16_t>(0xFFFF - sum);
}

// Three bytes, most significant first: {0x12, 0x34, 0x56} gives 0x123456. at() throws if the
// vector is too short.
inline uint32_t U24(const Bytes& b, std::size_t at) { return uint32_t(b.at(at)) << 16 | uint32_t(b.at(at + 1)) << 8 | b.at(at + 2); }

struct Box {
    std::string text;
    std::string caption;
    // Defaulted equality lets whole box lists be compared with EXPECT_EQ, and operator<< prints
    // them readably when they differ.
    bool operator==(const Box&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Box& b) { return o << "{" << b.caption << ": " << b.text << "}"; }

class ConnectFixture : public ::testing::Test {
protected:
    // Declared before every other member, so the Qt application exists before the timers, device
    // and connections are built.
    struct AppFirst {
        AppFirst() { testsupport::QtApp(); }
    } appFirst;

    ConnectFixture() {
        device.EmulateDevice();
        // The device's time comes from the manual timers, so device-side timeouts move only when a
        // test advances the clock.
        device.Clock = [this] { return timers.NowMs(); };
        BindDriver(connections, access, protocol);
    }

    anvira::connect::TRemoteConnection& Remote() { return connections.Remote(); }
    anvira::connect::TFirmwareConnection& Firmware() { return connections.Firmware(); }
    anvira::connect::TConfigConnection& Config() { return connections.Config(); }

    // Drops the style and keeps only the text and caption of each recorded box, in the order they
    // were shown.
    std::vector<Box> Boxes() const {
        std::vector<Box> out;
        for (const auto& c : boxes.calls)
            out.push_back({c.text, c.caption});
        return out;
    }

    std::vector<fakedevice::TRequest> Requests(TChannel c) const { return device.Requests(c); }
    // The request codes of one channel, in the order the device received them.
    std::vector<uint16_t> Codes(TChannel c) const {
        std::vector<uint16_t> codes;
        for (const auto& r : device.Requests(c))
            codes.push_back(r.code);
        return codes;
    }

    // Waits until the connection's pause after connecting runs, then lets it pass.
    bool PassPause(anvira::connect::TConnectTimer& pause) {
        // Fails when the pause never starts within WaitUntil's limit; otherwise the clock jumps by
        // exactly the pause so the connection goes on.
        if (!WaitUntil([&] { return pause.Active(); }))
            return false;
        timers.Advance(anvira::connect::kAuthorizePauseMs);
        return true;
    }

    // Runs the event loop for a while (for things that must not happen).
    static void Spin(int ms = 30) {
        // The condition is never true, so this always runs the full time.
        WaitUntil([] { return false; }, ms);
    }

    // Remote operation up to the authorization answer of the device.
    void AuthorizeRemote() {
        Remote().DoRemoteAuthorize(0);
        // An ASSERT failure here only leaves this helper; the calling test keeps running unless it
        // checks for a fatal failure.
        ASSERT_TRUE(PassPause(Remote().PauseTimer()));
        ASSERT_TRUE(WaitUntil([&] { return Remote().State() != TRemoteState::CSR_Connecting; }));
    }

    // A firmware-connection job from its start to its end (idle again).
    bool RunToIdle(int timeoutMs = 60000) {
        // The default of 60 s leaves room for long firmware jobs that run in real time once the
        // pause has passed.
        if (!PassPause(Firmware().PauseTimer()))
            return false;
        return WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }, timeoutMs);
    }

    // The recorder is built before the host, which goes on to show boxes through the platform's
    // message box.
    platform::RecordingMessageBox boxes;
    anvira::connect::TManualTimerService timers;
    fakedevice::TFakeDevice device;
    TTestHost host{device};
    // Needs host and timers, which are declared above and therefore already built.
    anvira::connect::TConnections connections{host, timers};
    lumard::TXPortAccess access;
    // Built after access, which it receives by pointer.
    lumard::TXPortProtocol protocol{&access};
};

} // namespace connecttest
