#pragma once
// The configuration connection (tunnel 1). Three jobs use it: writing the project's network,
// RSS-feed, mailbox and SMTP settings into the device, reading them back into the project,
// and reading the data-logger channels into one CSV file per channel. A job opens the
// connection, authorizes itself after a pause, and walks through its steps one request at a
// time; every answer is checked against the request it answers (its code and its index)
// before it moves the job on. A settings read is answered by the echo of its request, by its
// data or by both, in any order: the first of them moves the job on, data that come behind
// later echoes still count, and the job ends once the data behind its last echoes are in (or
// the time-out says that none follow). A wrong answer, a dropped connection, a socket error or
// a time-out ends the job with its message. Every public entry runs through the program's
// delivery queue.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/connect/ConnectHost.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/DataloggerExport.h"
#include "app/connect/DeliveryQueue.h"
#include "tcplink/XPortProtocol.h"

namespace anvira {
class TProjectData;
}

namespace anvira::connect {

// States of the configuration connection (bit codes). CSC_Unknown, CSC_Error and
// CSC_Connected are never entered; the other names say which step runs in the state.
enum class TConfigState : uint32_t {
    CSC_Unknown = 0x1,
    CSC_Error = 0x2,
    CSC_Connecting = 0x4,
    CSC_Connected = 0x8,
    CSC_Authorizing = 0x10,
    CSC_Authorized = 0x20,
    CSC_Idle = 0x40,
    CSC_WriteFeeds = 0x80,
    CSC_WriteNextFeed = 0x100,
    CSC_WriteMailboxes = 0x200,
    CSC_WriteNextMailbox = 0x400,
    CSC_WriteSmtp = 0x800,
    CSC_ReadNetwork = 0x1000,
    CSC_ReadFeeds = 0x2000,
    CSC_ReadNextFeed = 0x4000,
    CSC_ReadMailboxes = 0x8000,
    CSC_ReadNextMailbox = 0x10000,
    CSC_ReadSmtp = 0x20000,
    CSC_ReadChannel = 0x40000,
    CSC_ReadNextDatapoint = 0x80000,
    CSC_Finish = 0x100000,
};
const char* StateName(TConfigState state);

// Bits of the job word.
enum : uint16_t {
    kConfigJobNone = 0x0001,
    kConfigWriteNetwork = 0x0002,
    kConfigReadNetwork = 0x0004,
    kConfigWriteFeeds = 0x0008,
    kConfigReadFeeds = 0x0010,
    kConfigWriteMailboxes = 0x0020,
    kConfigReadMailboxes = 0x0040,
    kConfigWriteSmtp = 0x0080,
    kConfigReadSmtp = 0x0100,
    kConfigReadDatalogger = 0x0200,
    kConfigJobWrite = 0x00AA,
    kConfigJobRead = 0x0154,
    kConfigJobDatalogger = 0x0200,
};

// Answer codes of the configuration connection.
constexpr uint16_t kConfigAuthorizeAck = 0x2011;
constexpr uint16_t kConfigAuthorizeAck2 = 0x20EF;
constexpr uint16_t kRssFeedUrl = 0x2040;
constexpr uint16_t kRssFeedUrlRequest = 0x204D;
constexpr uint16_t kRssFeedUrlAck = 0x204F;
constexpr uint16_t kKonfigNetwork = 0x2050;
constexpr uint16_t kKonfigNetworkRequest = 0x205D;
constexpr uint16_t kKonfigNetworkAck = 0x205F;
constexpr uint16_t kEmailPostfach = 0x2060;
constexpr uint16_t kEmailPostfachRequest = 0x206D;
constexpr uint16_t kEmailPostfachAck = 0x206F;
constexpr uint16_t kEmailSmtp = 0x2070;
constexpr uint16_t kEmailSmtpRequest = 0x207D;
constexpr uint16_t kEmailSmtpAck = 0x207F;
constexpr uint16_t kDataloggerDatapoint = 0x2080;

// The network setup record sent to the device, from the project.
lumard::KONFIG_NETWORK_Transmit BuildNetworkTransmit(const TProjectData& project);

class TConfigConnection {
public:
    TConfigConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers, lumard::AUTHORIZE_REQ& request);
    ~TConfigConnection();
    TConfigConnection(const TConfigConnection&) = delete;
    TConfigConnection& operator=(const TConfigConnection&) = delete;

    void Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol);

    // ---- the job starters (the actions close all connections first) ----
    void StartDownloadConfig();
    void StartLoadConfig();
    void StartLoadDatalogger();
    // One pass of the state machine for a caller.
    void DoConfigAuthorize(uint16_t answer);
    // The cancel button of the busy display: a running job ends now, as cancelled; a read
    // leaves the project as it was.
    void ButtonCancelClick();

    // ---- events ----
    void TunnelConnect();
    void TunnelDisconnect();
    void TunnelError(int errorCode);
    void ConfigAuthorizeAck(const lumard::AUTHORIZE_ACK& record);
    void KonfigNetworkReceived(const lumard::KONFIG_NETWORK& record);
    void KonfigNetworkRequestReceived(const lumard::KONFIG_NETWORK_Request& record);
    void KonfigNetworkAckReceived(const lumard::KONFIG_NETWORK_Ack& record);
    void RssFeedUrlReceived(const lumard::RSS_Feed_Url& record);
    void RssFeedUrlRequestReceived(const lumard::RSS_FEED_Url_Request& record);
    void RssFeedUrlAckReceived(const lumard::RSSFEED_Url_Ack& record);
    void EmailPostfachReceived(const lumard::EMAIL_Postfach& record);
    void EmailPostfachRequestReceived(const lumard::EMAIL_Postfach_Request& record);
    void EmailPostfachAckReceived(const lumard::EMAIL_Postfach_Ack& record);
    void EmailSmtpReceived(const lumard::EMAIL_Smtp& record);
    void EmailSmtpRequestReceived(const lumard::EMAIL_Smtp_Request& record);
    void EmailSmtpAckReceived(const lumard::EMAIL_Smtp_Ack& record);
    void DataloggerDatapointReceived(const lumard::DATALOGGER_Datapoint& record);

    // ---- state ----
    // The one place that changes the state: stores it, logs the change, shows it.
    void SetState(TConfigState state, const std::string& text);
    TConfigState State() const { return state_; }
    uint16_t Job() const { return job_; }
    bool NetworkInfoMissing() const { return networkInfoMissing_; }
    int DataloggerChannel() const { return channel_; }
    const std::string& DataloggerSummary() const { return summary_; }
    // The files the last data-logger job wrote.
    const std::vector<std::string>& DataloggerFiles() const { return files_; }
    TConnectTimer& TimeoutTimer() { return timeout_.Timer(); }
    TConnectTimer& PauseTimer() { return pause_.Timer(); }
    bool TunnelActive() const;
    void CloseTunnel();

private:
    // What the answer to the outstanding request must be: one of the codes, and for a feed,
    // a mailbox or a datapoint the index asked for.
    struct TExpected {
        std::vector<uint16_t> codes;
        const char* request = "";
        std::optional<uint16_t> index;
        std::optional<int> item;  // the read item it asks for
    };
    // The items of a settings read in the order they are asked for: the network setup, the 8
    // feeds, the 5 mailboxes, the SMTP account.
    static constexpr int kReadItems = 15;
    struct TReadItem {
        bool asked = false;     // its request went out in this job
        bool answered = false;  // its echo or its data came, the job moved on
        bool data = false;      // its data came (and are kept for the project)
    };

    void Start(uint16_t job);
    void Pass(uint16_t answer);
    void Connected();
    void PauseOver();
    void Disconnected();
    void Failed(int errorCode);
    void TimedOut();
    void Finish();
    // An answer arrived. Take: it is the one asked for, the job moves on. Late: the data of a
    // read answered before (by its echo), kept without moving the job. Ignore: otherwise; the
    // job has then ended (a wrong index) or, for an answer nobody waits for, it is only logged.
    enum class TAnswer { Take, Late, Ignore };
    TAnswer Accept(uint16_t code, std::optional<uint16_t> index);
    // Moves the job on after an answer the handler has kept: the next request for Take, and a
    // new look at the end of a read for late data.
    void Advance(TAnswer answer, uint16_t value);
    // Items answered by their echo alone whose data may still come: the device sends the data
    // of its reads in their order, so data of a later item tell that none of an earlier one follow.
    bool DataAwaited() const;
    // Keeps a received record for the project until the job has finished.
    void Receive(std::function<void(TProjectData&)> apply);
    // Runs a tunnel event or a record of the device through the queue, unless it belongs to a
    // socket of an attempt given up since it fired (see opened_).
    void DeliverEvent(const char* what, std::function<void()> entry);
    void FailJob(const std::string& detail);
    bool Request(TExpected expected, const std::function<void()>& send);
    void GiveUp();
    void StartTimeout();
    void StopTimeout();
    void Message(const std::string& text, const std::string& caption);
    void Log(const std::string& line);
    void Datapoint(const lumard::DATALOGGER_Datapoint& record);
    void NextChannel();

    IConnectHost& host_;
    TDeliveryQueue& queue_;
    lumard::AUTHORIZE_REQ& request_;
    lumard::TXPortTunnel* tunnel_ = nullptr;
    lumard::TXPortProtocol* protocol_ = nullptr;
    TQueuedTimer timeout_;
    TQueuedTimer pause_;
    uint64_t opened_ = 0;  // counts the opens of the tunnel

    TConfigState state_ = TConfigState::CSC_Idle;
    uint16_t job_ = kConfigJobNone;
    std::optional<TExpected> expected_;
    // The read items of this job.
    std::array<TReadItem, kReadItems> items_{};
    int lastData_ = -1;          // the latest item whose data came
    bool awaitingData_ = false;  // every item is answered; data behind their echoes are awaited
    // The settings the device sent in this job, applied to the project when it finishes.
    std::vector<std::function<void(TProjectData&)>> received_;
    bool networkInfoMissing_ = false;
    int channel_ = 0;
    TDataloggerChannelFile channelFile_;
    std::string summary_;
    std::vector<std::string> files_;
};

} // namespace anvira::connect
