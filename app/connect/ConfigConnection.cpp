#include "app/connect/ConfigConnection.h"

#include <algorithm>
#include <memory>

#include "app/connect/ConnectTexts.h"
#include "app/connect/RemoteConnection.h"
#include "app/project/ProjectData.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace anvira::connect {

using S = TConfigState;

const char* StateName(TConfigState state) {
    switch (state) {
    case S::CSC_Unknown: return "CSC_Unknown";
    case S::CSC_Error: return "CSC_Error";
    case S::CSC_Connecting: return "CSC_Connecting";
    case S::CSC_Connected: return "CSC_Connected";
    case S::CSC_Authorizing: return "CSC_Authorizing";
    case S::CSC_Authorized: return "CSC_Authorized";
    case S::CSC_Idle: return "CSC_Idle";
    case S::CSC_WriteFeeds: return "CSC_WriteFeeds";
    case S::CSC_WriteNextFeed: return "CSC_WriteNextFeed";
    case S::CSC_WriteMailboxes: return "CSC_WriteMailboxes";
    case S::CSC_WriteNextMailbox: return "CSC_WriteNextMailbox";
    case S::CSC_WriteSmtp: return "CSC_WriteSmtp";
    case S::CSC_ReadNetwork: return "CSC_ReadNetwork";
    case S::CSC_ReadFeeds: return "CSC_ReadFeeds";
    case S::CSC_ReadNextFeed: return "CSC_ReadNextFeed";
    case S::CSC_ReadMailboxes: return "CSC_ReadMailboxes";
    case S::CSC_ReadNextMailbox: return "CSC_ReadNextMailbox";
    case S::CSC_ReadSmtp: return "CSC_ReadSmtp";
    case S::CSC_ReadChannel: return "CSC_ReadChannel";
    case S::CSC_ReadNextDatapoint: return "CSC_ReadNextDatapoint";
    case S::CSC_Finish: return "CSC_Finish";
    }
    return "CSC_?";
}

namespace {

constexpr const char* kCaptionMachine = "TMain::DoConfigAuthorize";
constexpr int kCaption = 10;          // "Konfigurationsdatenübertragung"
constexpr int kCaptionError = 41;     // "Fehler"
constexpr int kFeeds = 8;
constexpr int kMailboxes = 5;

// The records that carry settings of the device (the others are acknowledgements and echoes).
bool IsDataCode(uint16_t code) {
    return code == kKonfigNetwork || code == kRssFeedUrl || code == kEmailPostfach || code == kEmailSmtp;
}

// The read item that a record of the device answers: 0 the network setup, 1 to 8 the feeds,
// 9 to 13 the mailboxes, 14 the SMTP account; none for other records and for indexes outside
// the project's tables.
std::optional<int> ReadItem(uint16_t code, std::optional<uint16_t> index) {
    switch (code) {
    case kKonfigNetwork:
    case kKonfigNetworkRequest: return 0;
    case kRssFeedUrl:
    case kRssFeedUrlRequest:
        if (index && *index < kFeeds)
            return 1 + *index;
        return std::nullopt;
    case kEmailPostfach:
    case kEmailPostfachRequest:
        if (index && *index < kMailboxes)
            return 1 + kFeeds + *index;
        return std::nullopt;
    case kEmailSmtp:
    case kEmailSmtpRequest: return 1 + kFeeds + kMailboxes;
    default: return std::nullopt;
    }
}

// The device name of a network record: up to its first zero byte, at most its 16 bytes (the
// project keeps 15 of them).
std::string DeviceNameOf(const lumard::KONFIG_NETWORK& r) {
    std::string name;
    for (std::size_t i = 27; i < 27 + 16 && r.U8(i) != 0; ++i)
        name.push_back(static_cast<char>(r.U8(i)));
    return name;
}

std::string FeedText(int n) { return Format("%s %d", Text(179).c_str(), n); }
std::string MailboxText(int n) { return Format("%s %d", Text(180).c_str(), n); }
std::string ChannelText(int channel, int n) { return Format("Ch. %02d - %02d", channel, n); }

template <class R>
lumard::TXPortRecord<2> IndexRecord(uint16_t index) {
    R r;
    r.SetU16(0, index);
    return r;
}

} // namespace

lumard::KONFIG_NETWORK_Transmit BuildNetworkTransmit(const TProjectData& project) {
    lumard::KONFIG_NETWORK_Transmit r;
    uint32_t v = 0;
    // A value that does not convert goes as 0, as the project holds nothing better.
    r.SetU32(0, project.GetDeviceIpAddressValue(v) ? v : 0);
    v = 0;
    r.SetU32(4, project.GetNetmaskValue(v) ? v : 0);
    v = 0;
    r.SetU32(8, project.GetGatewayValue(v) ? v : 0);
    v = 0;
    r.SetU32(12, project.GetDNSServerValue(v) ? v : 0);
    r.SetU16(16, project.GetDevicePortRemoteControl());
    r.SetU16(18, project.GetDevicePortConfiguration());
    r.SetU16(20, project.GetDevicePortFWDownload());
    r.SetU8(22, project.GetDHCPEnabled() ? 1 : 0);
    const std::string& name = project.GetDeviceName();
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), r.Bytes.begin() + 23);
    return r;
}

TConfigConnection::TConfigConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers,
                                     lumard::AUTHORIZE_REQ& request)
    : host_(host), queue_(queue), request_(request),
      timeout_(timers, "TimerConfigConnectionTimeout", queue, [this] { TimedOut(); }),
      pause_(timers, "TimerConfigAuthorizePause", queue, [this] { PauseOver(); }) {
    timeout_.SetInterval(host_.Settings().TimeoutConfig);
    pause_.SetInterval(kAuthorizePauseMs);
}

TConfigConnection::~TConfigConnection() = default;

void TConfigConnection::Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol) {
    tunnel_ = &tunnel;
    protocol_ = &protocol;
}

// ---- public entries: each one delivery ----

void TConfigConnection::StartDownloadConfig() {
    queue_.Deliver([this] { Start(kConfigJobWrite); });
}

void TConfigConnection::StartLoadConfig() {
    queue_.Deliver([this] {
        networkInfoMissing_ = false;
        Start(kConfigJobRead);
    });
}

void TConfigConnection::StartLoadDatalogger() {
    queue_.Deliver([this] {
        const std::string prefix = host_.Project().GetDataloggerPrefix();
        if (!DataloggerPrefixAllowed(prefix)) {
            // The prefix is part of every file name: with a separator or ".." in it the files
            // would land outside the chosen folder.
            Log("Datenlogger: Pr\xE4" "fix \"" + prefix + "\" abgelehnt");
            Message("Das Pr\xE4" "fix der Datenloggerdateien \"" + prefix +
                        "\" enth\xE4lt ein Pfad-Trennzeichen oder \"..\".\nBitte w\xE4hlen Sie ein Pr\xE4" "fix ohne diese Zeichen.",
                    Text(199));
            return;
        }
        channel_ = 0;
        channelFile_.Text.clear();
        files_.clear();
        summary_ = Text(186) + "\r\n\r\n";
        Start(kConfigJobDatalogger);
    });
}

void TConfigConnection::DoConfigAuthorize(uint16_t answer) {
    queue_.Deliver([this, answer] { Pass(answer); });
}

void TConfigConnection::DeliverEvent(const char* what, std::function<void()> entry) {
    // The event belongs to the tunnel's socket of the moment it fired; an open since then
    // makes it the event of an attempt given up.
    queue_.Deliver([this, what, socket = opened_, entry = std::move(entry)] {
        if (socket != opened_) {
            Log(std::string("Konfigurations-Verbindung: ") + what + " eines aufgegebenen Versuchs ignoriert");
            return;
        }
        entry();
    });
}

void TConfigConnection::TunnelConnect() {
    DeliverEvent("Verbindung", [this] { Connected(); });
}

void TConfigConnection::TunnelDisconnect() {
    DeliverEvent("Verbindungsende", [this] { Disconnected(); });
}

void TConfigConnection::TunnelError(int errorCode) {
    DeliverEvent("Socket-Fehler", [this, errorCode] { Failed(errorCode); });
}

void TConfigConnection::ButtonCancelClick() {
    queue_.Deliver([this] {
        if (state_ == S::CSC_Idle)
            return;
        Log(std::string("Konfigurations-Verbindung: Abbruch in ") + StateName(state_));
        GiveUp();
        Message(Text(209), Text(210));
    });
}

void TConfigConnection::ConfigAuthorizeAck(const lumard::AUTHORIZE_ACK& record) {
    DeliverEvent("Anmeldeantwort", [this, result = record.U8(4)] {
        if (state_ != S::CSC_Authorizing) {
            Log(Format("Konfigurations-Verbindung: Anmeldeantwort %u in %s ignoriert", unsigned(result), StateName(state_)));
            return;
        }
        expected_.reset();
        Pass(result);
    });
}

// What the device sends of its settings is collected and goes into the project only when the
// job has finished (Finish): a read that fails, times out or is cancelled leaves the project
// as it was.
void TConfigConnection::Receive(std::function<void(TProjectData&)> apply) { received_.push_back(std::move(apply)); }

void TConfigConnection::KonfigNetworkReceived(const lumard::KONFIG_NETWORK& r) {
    DeliverEvent("KONFIG_NETWORK", [this, r] {
        const TAnswer answer = Accept(kKonfigNetwork, std::nullopt);
        if (answer == TAnswer::Ignore)
            return;
        const uint32_t ip = r.U32(4);
        // The device's network module has not finished starting.
        if (ip == 0)
            networkInfoMissing_ = true;
        // What the device reports is its own setup: it goes into the project's record of the
        // device (what the IP dialog shows and a write sends back). The address and ports
        // through which the program reaches the device stay the user's: behind a router or on
        // loopback they are not the device's own.
        Receive([this, r, ip](TProjectData& project) {
            project.SetDHCPEnabled(r.U8(26) == 1);
            if (ip == 0)
                return;
            TIpAddress address;
            address.SetValue(ip);
            project.SetDeviceIpAddressText(address.Text());
            if (!project.SetNetmaskValue(r.U32(8)))
                Log("Konfigurations-Verbindung: Netzmaske: " + project.GetErrorText());
            project.SetGatewayValue(r.U32(12));
            project.SetDNSServerValue(r.U32(16));
            if (const uint16_t port = r.U16(20))
                project.SetDevicePortRemoteControl(port);
            if (const uint16_t port = r.U16(22))
                project.SetDevicePortConfiguration(port);
            if (const uint16_t port = r.U16(24))
                project.SetDevicePortFWDownload(port);
            project.SetDeviceName(DeviceNameOf(r));
        });
        Advance(answer, 0);
    });
}

void TConfigConnection::KonfigNetworkRequestReceived(const lumard::KONFIG_NETWORK_Request&) {
    DeliverEvent("KONFIG_NETWORK_Request", [this] {
        if (Accept(kKonfigNetworkRequest, std::nullopt) == TAnswer::Take)
            Pass(0);
    });
}

void TConfigConnection::KonfigNetworkAckReceived(const lumard::KONFIG_NETWORK_Ack& r) {
    DeliverEvent("KONFIG_NETWORK_Ack", [this, value = r.U16(4)] {
        if (Accept(kKonfigNetworkAck, std::nullopt) == TAnswer::Take)
            Pass(value & 0xFF);
    });
}

void TConfigConnection::RssFeedUrlReceived(const lumard::RSS_Feed_Url& r) {
    DeliverEvent("RSS_Feed_Url", [this, r] {
        const uint16_t index = r.Data.Index;
        const TAnswer answer = Accept(kRssFeedUrl, index);
        if (answer == TAnswer::Ignore)
            return;
        Receive([r](TProjectData& project) { project.SetFeedTransmit(r); });
        Advance(answer, index & 0xFF);
    });
}

void TConfigConnection::RssFeedUrlRequestReceived(const lumard::RSS_FEED_Url_Request& r) {
    DeliverEvent("RSS_FEED_Url_Request", [this, index = r.U16(4)] {
        if (Accept(kRssFeedUrlRequest, index) == TAnswer::Take)
            Pass(index & 0xFF);
    });
}

void TConfigConnection::RssFeedUrlAckReceived(const lumard::RSSFEED_Url_Ack& r) {
    DeliverEvent("RSSFEED_Url_Ack", [this, index = r.U16(4)] {
        if (Accept(kRssFeedUrlAck, index) == TAnswer::Take)
            Pass(index & 0xFF);
    });
}

void TConfigConnection::EmailPostfachReceived(const lumard::EMAIL_Postfach& r) {
    DeliverEvent("EMAIL_Postfach", [this, r] {
        const uint16_t index = r.Data.Index;
        const TAnswer answer = Accept(kEmailPostfach, index);
        if (answer == TAnswer::Ignore)
            return;
        Receive([r](TProjectData& project) { project.SetPostfachTransmit(r); });
        Advance(answer, index & 0xFF);
    });
}

void TConfigConnection::EmailPostfachRequestReceived(const lumard::EMAIL_Postfach_Request& r) {
    DeliverEvent("EMAIL_Postfach_Request", [this, index = r.U16(4)] {
        if (Accept(kEmailPostfachRequest, index) == TAnswer::Take)
            Pass(index & 0xFF);
    });
}

void TConfigConnection::EmailPostfachAckReceived(const lumard::EMAIL_Postfach_Ack& r) {
    DeliverEvent("EMAIL_Postfach_Ack", [this, index = r.U16(4)] {
        if (Accept(kEmailPostfachAck, index) == TAnswer::Take)
            Pass(index & 0xFF);
    });
}

void TConfigConnection::EmailSmtpReceived(const lumard::EMAIL_Smtp& r) {
    DeliverEvent("EMAIL_Smtp", [this, r] {
        const TAnswer answer = Accept(kEmailSmtp, std::nullopt);
        if (answer == TAnswer::Ignore)
            return;
        Receive([r](TProjectData& project) { project.SetSMTPTransmit(r); });
        Advance(answer, 0);
    });
}

void TConfigConnection::EmailSmtpRequestReceived(const lumard::EMAIL_Smtp_Request&) {
    DeliverEvent("EMAIL_Smtp_Request", [this] {
        if (Accept(kEmailSmtpRequest, std::nullopt) == TAnswer::Take)
            Pass(0);
    });
}

void TConfigConnection::EmailSmtpAckReceived(const lumard::EMAIL_Smtp_Ack& r) {
    DeliverEvent("EMAIL_Smtp_Ack", [this, value = r.U16(4)] {
        if (Accept(kEmailSmtpAck, std::nullopt) == TAnswer::Take)
            Pass(value & 0xFF);
    });
}

void TConfigConnection::DataloggerDatapointReceived(const lumard::DATALOGGER_Datapoint& r) {
    DeliverEvent("DATALOGGER_Datapoint", [this, r] { Datapoint(r); });
}

// ---- state ----

void TConfigConnection::SetState(TConfigState state, const std::string& text) {
    if (host_.LogActive() && state != state_)
        host_.Log(std::string("Konfigurations-Verbindung: ") + StateName(state_) + " -> " + StateName(state));
    state_ = state;
    host_.ShowConfigState(state, text);
}

bool TConfigConnection::TunnelActive() const { return tunnel_ && tunnel_->Active(); }

// The close waits until no handler runs (see TDeliveryQueue::Defer); a tunnel opened again
// in the meantime stays open.
void TConfigConnection::CloseTunnel() {
    queue_.Defer([this, opened = opened_] {
        if (tunnel_ && opened == opened_)
            tunnel_->Close();
    });
}

void TConfigConnection::StartTimeout() { timeout_.Start(); }
void TConfigConnection::StopTimeout() { timeout_.Stop(); }

void TConfigConnection::Message(const std::string& text, const std::string& caption) {
    host_.ShowMessage(text, caption, platform::kStylePlain);
}

void TConfigConnection::Log(const std::string& line) {
    if (host_.LogActive())
        host_.Log(line);
}

// ---- the state machine ----

void TConfigConnection::Start(uint16_t job) {
    if (state_ != S::CSC_Idle) {
        // An earlier attempt that has not come up yet (closing all connections leaves a tunnel
        // that is still connecting alone): it is given up, the new job takes the connection.
        Log(std::string("Konfigurations-Verbindung: Versuch in ") + StateName(state_) + " aufgegeben");
        GiveUp();
    }
    job_ = job;
    received_.clear();
    items_ = {};
    lastData_ = -1;
    awaitingData_ = false;
    Pass(0);
}

// Back to idle with the tunnel closed; the caller reports.
void TConfigConnection::GiveUp() {
    StopTimeout();
    pause_.Stop();
    expected_.reset();
    awaitingData_ = false;
    received_.clear();
    SetState(S::CSC_Idle, "");
    CloseTunnel();
}

bool TConfigConnection::Request(TExpected expected, const std::function<void()>& send) {
    try {
        send();
    } catch (const platform::Exception& e) {
        // The request did not go out: the connection is gone, as a drop during the job.
        Log(std::string("Konfigurations-Verbindung: ") + expected.request + ": " + e.Message());
        GiveUp();
        Message(Text(182), Text(kCaptionError));
        return false;
    }
    if (expected.item)
        items_[std::size_t(*expected.item)].asked = true;
    expected_ = std::move(expected);
    StartTimeout();
    return true;
}

void TConfigConnection::Pass(uint16_t answer) {
    TProjectData& project = host_.Project();
    lumard::TXPortProtocol& p = *protocol_;
    for (;;) {
        switch (state_) {
        case S::CSC_Idle:
            timeout_.SetInterval(host_.Settings().TimeoutConfig);
            StopTimeout();
            // The earlier attempt's socket may still be open: it is closed before the open is
            // counted, so that what it reports as it goes belongs to that attempt.
            if (tunnel_)
                tunnel_->Close();
            ++opened_;
            if (tunnel_)
                tunnel_->Open(host_.DeviceAddress(), host_.ConfigPort());
            SetState(S::CSC_Connecting, Text(177));
            StartTimeout();
            return;

        case S::CSC_Connecting:
            return;  // under way; the connect event goes on in Connected

        case S::CSC_Authorizing: {
            if (answer == 0) {
                Message("bQuittung not passed", kCaptionMachine);
                return;
            }
            StopTimeout();
            int refusal = 0;
            switch (answer) {
            case kAuthorizeAccepted:
            case kAuthorizeBusyRss:
            case kAuthorizeBusyEMail: break;
            case kAuthorizeWrongProjectId: refusal = 162; break;
            case kAuthorizeWrongPassword: refusal = 159; break;
            default: refusal = 163; break;
            }
            if (refusal) {
                GiveUp();
                Message(Text(refusal), Text(kCaption));
                return;
            }
            SetState(S::CSC_Authorized, "");
            SetState(S::CSC_WriteFeeds, "");
            if (job_ & kConfigWriteNetwork) {
                const lumard::KONFIG_NETWORK_Transmit record = BuildNetworkTransmit(project);
                Request({{kKonfigNetworkAck}, "KONFIG_NETWORK_Transmit", std::nullopt, std::nullopt},
                        [&] { p.Network_Transmit(&record); });
                return;
            }
            answer = 0;
            continue;
        }

        case S::CSC_Authorized:
            return;

        case S::CSC_WriteFeeds:
        case S::CSC_WriteNextFeed: {
            StopTimeout();
            const int next = state_ == S::CSC_WriteFeeds ? 0 : (answer & 0xFF) + 1;
            if ((job_ & kConfigWriteFeeds) && next < kFeeds) {
                SetState(S::CSC_WriteNextFeed, FeedText(next + 1));
                const lumard::RSS_FEED_Url_Transmit record = project.GetFeedTransmit(next);
                Request({{kRssFeedUrlAck}, "RSS_FEED_Url_Transmit", uint16_t(next), std::nullopt},
                        [&] { p.RSS_Transmit(&record); });
                return;
            }
            SetState(S::CSC_WriteMailboxes, "");
            answer = 0;
            continue;
        }

        case S::CSC_WriteMailboxes:
        case S::CSC_WriteNextMailbox: {
            StopTimeout();
            const int next = state_ == S::CSC_WriteMailboxes ? 0 : (answer & 0xFF) + 1;
            if ((job_ & kConfigWriteMailboxes) && next < kMailboxes) {
                SetState(S::CSC_WriteNextMailbox, MailboxText(next + 1));
                const lumard::EMAIL_Postfach_Transmit record = project.GetPostfachTransmit(next);
                Request({{kEmailPostfachAck}, "EMAIL_Postfach_Transmit", uint16_t(next), std::nullopt},
                        [&] { p.POP_Transmit(&record); });
                return;
            }
            SetState(S::CSC_WriteSmtp, state_ == S::CSC_WriteNextMailbox ? Text(181) : std::string());
            answer = 0;
            continue;
        }

        case S::CSC_WriteSmtp:
            StopTimeout();
            SetState(S::CSC_ReadNetwork, "");
            if (job_ & kConfigWriteSmtp) {
                const lumard::EMAIL_Smtp_Transmit record = project.GetSMTPTransmit();
                Request({{kEmailSmtpAck}, "EMAIL_Smtp_Transmit", std::nullopt, std::nullopt},
                        [&] { p.SMTP_Transmit(&record); });
                return;
            }
            continue;

        case S::CSC_ReadNetwork:
            StopTimeout();
            if (job_ & kConfigReadNetwork) {
                SetState(S::CSC_ReadFeeds, FeedText(1));
                Request({{kKonfigNetwork, kKonfigNetworkRequest}, "KONFIG_NETWORK_Request", std::nullopt, 0},
                        [&] { p.Network_Request(); });
                return;
            }
            SetState(S::CSC_ReadFeeds, "");
            continue;

        case S::CSC_ReadFeeds:
        case S::CSC_ReadNextFeed: {
            StopTimeout();
            const int next = state_ == S::CSC_ReadFeeds ? 0 : (answer & 0xFF) + 1;
            if ((job_ & kConfigReadFeeds) && next < kFeeds) {
                SetState(S::CSC_ReadNextFeed, FeedText(next + 1));
                const auto record = IndexRecord<lumard::RSS_FEED_Url_Request_Transmit>(uint16_t(next));
                Request({{kRssFeedUrl, kRssFeedUrlRequest}, "RSS_FEED_Url_Request_Transmit", uint16_t(next),
                         ReadItem(kRssFeedUrl, uint16_t(next))},
                        [&] { p.RSS_Request(&record); });
                return;
            }
            SetState(S::CSC_ReadMailboxes, "");
            answer = 0;
            continue;
        }

        case S::CSC_ReadMailboxes:
        case S::CSC_ReadNextMailbox: {
            StopTimeout();
            const int next = state_ == S::CSC_ReadMailboxes ? 0 : (answer & 0xFF) + 1;
            if ((job_ & kConfigReadMailboxes) && next < kMailboxes) {
                SetState(S::CSC_ReadNextMailbox, MailboxText(next + 1));
                const auto record = IndexRecord<lumard::EMAIL_Postfach_Request_Transmit>(uint16_t(next));
                Request({{kEmailPostfach, kEmailPostfachRequest}, "EMAIL_Postfach_Request_Transmit", uint16_t(next),
                         ReadItem(kEmailPostfach, uint16_t(next))},
                        [&] { p.POP_Request(&record); });
                return;
            }
            SetState(S::CSC_ReadSmtp, "");
            answer = 0;
            continue;
        }

        case S::CSC_ReadSmtp:
            StopTimeout();
            SetState(S::CSC_ReadChannel, "");
            if (job_ & kConfigReadSmtp) {
                Request({{kEmailSmtp, kEmailSmtpRequest}, "EMAIL_Smtp_Request", std::nullopt,
                         ReadItem(kEmailSmtp, std::nullopt)},
                        [&] { p.SMTP_Request(); });
                return;
            }
            continue;

        case S::CSC_ReadChannel:
        case S::CSC_ReadNextDatapoint: {
            StopTimeout();
            if (!(job_ & kConfigReadDatalogger)) {
                SetState(S::CSC_Finish, "");
                continue;
            }
            const bool first = state_ == S::CSC_ReadChannel;
            const uint16_t next = first ? 0 : uint16_t(answer + 1);
            SetState(S::CSC_ReadNextDatapoint, ChannelText(channel_ + 1, first ? 1 : answer));
            lumard::DATALOGGER_Request_Transmit record;
            record.SetU16(0, uint16_t(channel_));
            record.SetU16(2, next);
            Request({{kDataloggerDatapoint}, "DATALOGGER_Request_Transmit", next, std::nullopt},
                    [&] { p.Datapoint_Request(&record); });
            return;
        }

        case S::CSC_Finish:
            if (DataAwaited()) {
                // Every item is answered, some by their echo alone with no data of a later
                // item behind: their data may still be on the way. They are awaited as an
                // answer is; the time-out ends the wait.
                if (!awaitingData_)
                    Log("Konfigurations-Verbindung: alle Elemente beantwortet, Daten hinter den Echos erwartet");
                awaitingData_ = true;
                StartTimeout();
                return;
            }
            Finish();
            return;

        case S::CSC_Unknown:
        case S::CSC_Error:
        case S::CSC_Connected:
            Message(std::string("Fehler: Nicht unterst\xFCtzter Status ") + StateName(state_), kCaptionMachine);
            return;
        default:
            Message("Fehler: unbekannter Status", kCaptionMachine);
            return;
        }
    }
}

void TConfigConnection::Finish() {
    const uint16_t job = job_;
    StopTimeout();
    expected_.reset();
    awaitingData_ = false;
    CloseTunnel();
    SetState(S::CSC_Idle, "");
    // The job has finished: what the device sent goes into the project now, in its order.
    std::vector<std::function<void(TProjectData&)>> received = std::move(received_);
    received_.clear();
    for (const auto& apply : received)
        apply(host_.Project());
    if (!received.empty())
        host_.ProjectRead();
    if (job & (kConfigWriteNetwork | kConfigWriteFeeds | kConfigWriteMailboxes | kConfigWriteSmtp))
        Message(Text(121), Text(kCaption));
    if (job & (kConfigReadNetwork | kConfigReadFeeds | kConfigReadMailboxes | kConfigReadSmtp))
        Message(Text(networkInfoMissing_ ? 236 : 172), Text(kCaption));
    if (job & kConfigReadDatalogger)
        Message(summary_, Text(185));
    if (host_.Project().GetModified())
        host_.EnableSave();
    job_ = kConfigJobNone;
}

TConfigConnection::TAnswer TConfigConnection::Accept(uint16_t code, std::optional<uint16_t> index) {
    const std::optional<int> item = state_ == S::CSC_Idle ? std::nullopt : ReadItem(code, index);
    if (item && items_[std::size_t(*item)].asked) {
        // A read is answered by its data, by the echo of its request, or by both, in either
        // order; the second one, or data behind echoes that overtook them, may come while later
        // items are asked for. The first answer of the item asked for moves the job on; data
        // count whenever they come, once; an echo of an item answered changes nothing.
        TReadItem& it = items_[std::size_t(*item)];
        const bool data = IsDataCode(code) && !it.data;
        if (data) {
            it.data = true;
            lastData_ = std::max(lastData_, *item);
        }
        if (expected_ && expected_->item == item) {
            it.answered = true;
            expected_.reset();
            return TAnswer::Take;
        }
        Log(Format("Konfigurations-Verbindung: Antwort 0x%04X f\xFCr Nummer %u nachtr\xE4glich %s", unsigned(code),
                   unsigned(index.value_or(0)), data ? "\xFC" "bernommen" : "ignoriert"));
        return data ? TAnswer::Late : TAnswer::Ignore;
    }
    const bool waiting = expected_ && std::find(expected_->codes.begin(), expected_->codes.end(), code) !=
                                          expected_->codes.end();
    if (!waiting) {
        // Nobody asked for it: it changes nothing (a late answer after a time-out, an answer
        // of another job).
        Log(Format("Konfigurations-Verbindung: Antwort 0x%04X in %s ignoriert", unsigned(code), StateName(state_)));
        return TAnswer::Ignore;
    }
    if (expected_->index && index != expected_->index) {
        FailJob(Format("Das Ger\xE4t hat auf %s f\xFCr Nummer %u mit Nummer %u geantwortet.", expected_->request,
                       unsigned(*expected_->index), unsigned(index.value_or(0))));
        return TAnswer::Ignore;
    }
    expected_.reset();
    return TAnswer::Take;
}

void TConfigConnection::Advance(TAnswer answer, uint16_t value) {
    if (answer == TAnswer::Take)
        Pass(value);
    else if (answer == TAnswer::Late && awaitingData_)
        Pass(0);  // the end of the read looks again at what it awaits
}

bool TConfigConnection::DataAwaited() const {
    for (int i = lastData_ + 1; i < kReadItems; ++i)
        if (items_[std::size_t(i)].answered && !items_[std::size_t(i)].data)
            return true;
    return false;
}

void TConfigConnection::FailJob(const std::string& detail) {
    if (host_.LogActive())
        host_.Log("Konfigurations-Verbindung: " + detail);
    GiveUp();
    Message(Text(182) + "\r\n\r\n" + detail, Text(kCaption));
}

void TConfigConnection::Connected() {
    if (state_ != S::CSC_Connecting)
        return;
    StopTimeout();
    pause_.Start();
}

void TConfigConnection::PauseOver() {
    if (state_ != S::CSC_Connecting || !TunnelActive())
        return;
    {
        // The project id stays 0 on this connection; only the password authorizes.
        std::unique_ptr<platform::TMemoryStream> secret = host_.EncryptedPassword();
        BuildAuthorizeRequest(request_, 0, secret.get());
    }
    SetState(S::CSC_Authorizing, Text(178));
    Request({{kConfigAuthorizeAck, kConfigAuthorizeAck2}, "AUTHORIZE_REQ", std::nullopt, std::nullopt},
            [&] { protocol_->CONFIG_Authorize(&request_); });
}

void TConfigConnection::Disconnected() {
    StopTimeout();
    pause_.Stop();
    const TConfigState was = state_;
    if (was == S::CSC_Idle)
        return;
    GiveUp();
    // Every job that has not ended is reported, whatever step it was in.
    if (was == S::CSC_Connecting || was == S::CSC_Authorizing)
        Message(Text(44), Text(kCaptionError));
    else
        Message(Text(182), Text(kCaptionError));
}

void TConfigConnection::Failed(int errorCode) {
    GiveUp();
    Message(GetSystemErrorText(errorCode) + "\n(" + std::to_string(errorCode) + ")", Text(232));
}

void TConfigConnection::TimedOut() {
    StopTimeout();
    if (state_ == S::CSC_Idle)
        return;
    if (awaitingData_ && state_ == S::CSC_Finish) {
        // No data came behind the last echoes: the echo alone answered those items (the
        // device holds nothing for them); the read has ended with all that came.
        Log("Konfigurations-Verbindung: keine Daten hinter den letzten Echos");
        Finish();
        return;
    }
    const std::string text = Text(state_ == S::CSC_Connecting    ? 58
                                  : state_ == S::CSC_Authorizing ? 57
                                                                 : 56);
    GiveUp();
    Message(text, Text(kCaption));
}

// ---- the data-logger channels ----

void TConfigConnection::NextChannel() {
    ++channel_;
    SetState(channel_ < kDataloggerChannels ? S::CSC_ReadChannel : S::CSC_Finish, "");
}

void TConfigConnection::Datapoint(const lumard::DATALOGGER_Datapoint& record) {
    const TDatapoint point = ParseDatapoint(record);
    // An empty channel answers its first request with the count 0.
    if (Accept(kDataloggerDatapoint, point.Count == 0 ? uint16_t(0) : point.Index) != TAnswer::Take)
        return;
    if (point.Count == 0) {
        NextChannel();
        Pass(0);
        return;
    }
    if (point.Index >= point.Count) {
        FailJob(Format("Das Ger\xE4t hat den Datenpunkt %u von nur %u Datenpunkten gesendet.", unsigned(point.Index),
                       unsigned(point.Count)));
        return;
    }
    if (point.Index == 0)
        channelFile_.Text = DataloggerHeaderLine();
    channelFile_.Text += DataloggerLine(point);
    if (point.Index == point.Count - 1) {
        const TProjectData& project = host_.Project();
        std::string path, error;
        if (!WriteDataloggerFile(project.GetFolderDatalogger(), project.GetDataloggerPrefix(),
                                 DataloggerFileName(channel_ + 1, point), channelFile_.Text, path, error)) {
            Log("Datenlogger: " + error);
            GiveUp();
            Message(error, Text(199));
            return;
        }
        files_.push_back(path);
        summary_ += Text(193) + Format(" %02d", channel_ + 1) + ": \t" + platform::PathForMessage(path) + "\r\n";
        NextChannel();
    }
    Pass(point.Index);
}

} // namespace anvira::connect
