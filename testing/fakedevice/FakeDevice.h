#pragma once
// A fake display device on loopback for tests: it listens for the three connections of the
// network module on ephemeral ports of 127.0.0.1, takes the PC's numbered blocks apart into
// requests, answers them from a script, and sends its messages split at scripted points.
// It can also stay silent, drop a connection or refuse one. It needs a QCoreApplication and
// does its work while the test runs the event loop (WaitUntil).
//
//   fakedevice::TFakeDevice device;                       // after the QCoreApplication
//   device.Answer(TChannel::Remote, 0x5010,               // AUTHORIZE_REQ draws AUTHORIZE_ACK 1
//                 fakedevice::Message(0x5011, 1, 1, {1}, 7));
//   tunnel.Open(device.Host(), device.Port(TChannel::Remote));
//   ... send the request ...
//   ASSERT_TRUE(fakedevice::WaitUntil([&] { return gotAck; }));
//   device.Requests(TChannel::Remote)[0].body            // the request's record bytes
//
// Display records: device.Send(TChannel::Remote, fakedevice::Record(0x5021, data, 2174));
// device.Acknowledgements(...) counts the PC's 0x503F answers. SetSplits cuts what is sent;
// SetSilent, Drop, DropAfterRequests and Refuse/Accept play a device that fails.
//
// The remote display: SendDisplayRecord sends a display record as the device does (one
// message of the record's length; DisplayPacketsSent counts what needs an acknowledgement),
// ScriptDisplay queues records that go out right after the next remote authorization answer,
// StartHeartbeats sends DISP_HEARTBEAT with the busy state every interval, and SetTouchEcho
// answers the PC's touches (0x50B0) with the echo DISP_TOUCH at once, when the test releases
// them (Late) or never (the default: touches are only recorded).
//
// EmulateDevice() makes it answer as the display device itself does, from a memory image of
// its own: authorization with scripted results, system information, the project transfer
// (download start fills a page with its init value, data writes, data reads, page checksums),
// the firmware transfer (start, data, check, install, discard) and the configuration port
// (settings written and read, data-logger channels). A scripted Answer still
// comes first. Faults: ScriptAuthorization (refusals), CorruptChecksums (a wrong checksum once
// or twice), DropOnRequest (disconnect in mid-job), SilentFromRequest (silence),
// HoldConnections (a connection that never completes), SetReadEcho (a settings read answered
// with the request's echo and its data, or with its data behind later echoes) and SetNotHeld
// (an item answered with its echo alone).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fakedevice {

using Bytes = std::vector<uint8_t>;

enum class TChannel { Remote = 0, Config = 1, Firmware = 2 };

// A request of the PC, its blocks joined.
struct TRequest {
    TChannel channel;
    uint16_t code;
    Bytes body;
    int blocks;
    uint32_t atMs = 0;  // Clock() when the request was complete
};

// What the emulated device reports in its system information.
struct TSystemInfo {
    uint16_t hardwareId = 1;
    uint16_t firmwareId = 0;
    // End of the project data it holds, reported until a project download writes into the
    // project area; from then on the end of what the download left there (DataEnd).
    uint32_t dataEnd = 0x200000;
};

// One device message: code, packet number, packet count, data; the data are zero-padded to
// messageLength - 6 bytes when messageLength is given.
Bytes Message(uint16_t code, uint16_t packet, uint16_t count, const Bytes& data, std::size_t messageLength = 0);
// A record sent as packets of one message length each (the code's length on the wire): the
// data are cut into pieces of messageLength - 6 bytes, the last one zero-padded.
Bytes Record(uint16_t code, const Bytes& data, std::size_t messageLength);
// An answer of the network module itself: code and record, no packet header.
Bytes SetupAnswer(uint16_t code, const Bytes& record);
Bytes operator+(Bytes a, const Bytes& b);

// A display record as the device sends it: the record (with its 4-byte packet header, whose
// bytes are replaced by packet 1 of 1) as one message of the record's size plus 2.
Bytes DisplayMessage(uint16_t code, const Bytes& record);

enum class TTouchEcho { AtOnce, Late, Never };

// How the configuration port answers a read request: with the data alone, with the echo of
// the request (0x205D, 0x204D, 0x206D, 0x207D) before or after the data, with the echo alone,
// or with the echo at once and the data later (Late: the echoes of later reads overtake them,
// see SetLateReadData).
enum class TReadEcho { None, Before, After, Alone, Late };

// Runs the event loop until cond holds or timeoutMs passed; returns cond's last value.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 30000);

class TFakeDevice {
public:
    TFakeDevice();
    // Listens on these ports of 127.0.0.1 (remote, configuration, firmware); 0: an ephemeral one.
    explicit TFakeDevice(std::array<uint16_t, 3> ports);
    ~TFakeDevice();
    TFakeDevice(const TFakeDevice&) = delete;
    TFakeDevice& operator=(const TFakeDevice&) = delete;

    static const char* Host() { return "127.0.0.1"; }
    int Port(TChannel channel) const;

    // Connection state.
    bool Connected(TChannel channel) const;
    int Connections(TChannel channel) const;  // accepted so far

    // Answers: the next request with this code on this channel draws answer (queued, once each);
    // AnswerAlways serves every request of the code once its queue is empty.
    void Answer(TChannel channel, uint16_t requestCode, const Bytes& answer);
    void AnswerAlways(TChannel channel, uint16_t requestCode, const Bytes& answer);
    // Called for every request after it was recorded (before the scripted answer goes out).
    std::function<void(const TRequest&)> OnRequest;

    // Sends bytes to the PC now, cut at the channel's split points.
    void Send(TChannel channel, const Bytes& bytes);
    // Offsets inside each Send at which the bytes are cut into separate writes, sent delayMs apart.
    void SetSplits(TChannel channel, std::vector<std::size_t> offsets, int delayMs = 5);

    // Silent: requests are recorded but never answered.
    void SetSilent(TChannel channel, bool silent);
    // Closes the channel's connection now.
    void Drop(TChannel channel);
    // Closes the connection right after the n-th request (counted from now) arrived.
    void DropAfterRequests(TChannel channel, int n);
    // Refuse: stops listening (connections are refused) and drops the current one; Accept listens again.
    void Refuse(TChannel channel);
    bool Accept(TChannel channel);

    // Body size of a request code whose size the code does not tell (FW_DATAWRITE and the like).
    // Without it such a request's last block takes what has arrived, at most 255 bytes.
    void SetRequestBodySize(uint16_t code, std::size_t bytes);

    // What arrived.
    std::vector<TRequest> Requests(TChannel channel) const;
    std::vector<Bytes> RawMessages(TChannel channel) const;  // every message as it came, 0x503F included
    // Every byte that arrived on the channel, in order, before any framing: what the PC really
    // sent, also where the body sizes of the framing above would cut it wrongly.
    Bytes ReceivedBytes(TChannel channel) const;
    int Acknowledgements(TChannel channel) const;           // 0x503F display acknowledgements
    std::vector<uint16_t> UnknownCodes(TChannel channel) const;
    void ClearLog();

    // ---- the remote display ----
    void SendDisplayRecord(uint16_t code, const Bytes& record);
    // Records sent one after another right after the next answer to a remote authorization;
    // everyAuthorization: after every such answer, as a device shows its screen to each PC.
    void ScriptDisplay(std::vector<std::pair<uint16_t, Bytes>> records, bool everyAuthorization = false);
    // Display messages sent so far (heartbeats not counted: the PC does not acknowledge them).
    int DisplayPacketsSent() const;
    // Heartbeats every intervalMs while connected; the busy state they carry.
    void StartHeartbeats(int intervalMs);
    void StopHeartbeats();
    void SetBusy(uint16_t state);
    int HeartbeatsSent() const;
    // How the PC's touches are echoed; Late holds them until ReleaseTouchEchoes.
    void SetTouchEcho(TTouchEcho mode);
    void ReleaseTouchEchoes();
    int TouchEchoesSent() const;
    int TouchEchoesHeld() const;

    // ---- the emulated device ----
    void EmulateDevice(bool on = true);
    void SetSystemInfo(const TSystemInfo& info);
    // The end address of the project data that the system information reports now.
    uint32_t DataEnd() const;
    // The emulated device accepted the authorization of the channel's current connection.
    bool Authorized(TChannel channel) const;
    // Results of the next authorization requests of the channel, one each; then 1 (accepted).
    void ScriptAuthorization(TChannel channel, std::vector<uint8_t> results);
    // The next count checksum answers, of pages and of the firmware, are wrong (one too high).
    void CorruptChecksums(int count);
    // Drops the connection when the nth request of the code (counted from now) arrives,
    // before it is answered.
    void DropOnRequest(TChannel channel, uint16_t code, int nth = 1);
    // Answers nothing more from the nth request of the code (counted from now) on.
    void SilentFromRequest(TChannel channel, uint16_t code, int nth = 1);
    // Answers of the emulated device go out this long after their request (0: at once).
    void SetAnswerDelay(int ms);
    // How reads of the configuration port are answered (default: the echo, then the data).
    void SetReadEcho(TReadEcho mode);
    // Late: the data of a read are held back and go out behind the echo of the read that
    // follows it by overtakenBy reads (default 1: the next echo overtakes them); what is still
    // held goes out with ReleaseReadData, in the order of the reads. A new connection
    // forgets what is held.
    void SetLateReadData(int overtakenBy);
    void ReleaseReadData();
    int ReadDataHeld() const;
    // The items the device does not hold (read request code and index, 0 for the network setup
    // and the SMTP account; replaces the earlier list): their reads are answered with the echo
    // alone, whatever SetReadEcho says.
    void SetNotHeld(std::vector<std::pair<uint16_t, uint16_t>> items);
    // FW_DATAREAD_Ack bytes 4-6: on, the address that was read; off (the default), other bytes,
    // as those bytes carry nothing the PC may rely on.
    void SetDataReadAddress(bool on);
    // Connections to the channel stay in their handshake (its listen queue is full) until
    // Accept; a connection already there is dropped.
    void HoldConnections(TChannel channel);

    // Project memory 0..0x7FFFFF and firmware memory 0..0xFFFFF, 0xFF at the start.
    Bytes ProjectMemory(uint32_t address, uint32_t count) const;
    void SetProjectMemory(uint32_t address, const Bytes& bytes);
    Bytes FirmwareMemory(uint32_t address, uint32_t count) const;
    // The checksum the device answers for a range: 0xFFFF minus the byte sum, 16 bits.
    uint16_t ProjectChecksum(uint32_t address, uint32_t count) const;
    uint16_t FirmwareChecksum() const;  // over 0..0xEFFFF
    int Installs() const;               // firmware installs commanded
    int Discards() const;
    bool ApplicationRunning() const;    // stopped by FW_ApplicationStop, started by FW_ApplicationStart
    // Requests the emulation could not carry out (an address outside its memory and the like).
    std::vector<std::string> Faults() const;

    // The configuration port. Every record as it travels without its packet header: the
    // network setup (39 bytes), feed i (246), mailbox i (175), SMTP account (188). A write of
    // the PC replaces the kept record and is acknowledged with its index; a read is answered
    // from the kept record (so a network record with IP address 0 plays a device whose network
    // module is still starting). Feeds and mailboxes start zero with their index.
    void SetNetworkRecord(const Bytes& data);
    Bytes NetworkRecord() const;
    void SetFeedRecord(int index, const Bytes& data);
    Bytes FeedRecord(int index) const;
    void SetMailboxRecord(int index, const Bytes& data);
    Bytes MailboxRecord(int index) const;
    void SetSmtpRecord(const Bytes& data);
    Bytes SmtpRecord() const;
    // The datapoints of a data-logger channel 0..19, each the 38 bytes from record offset 8
    // on (date, time, values, valid flag); index and count are added when it is sent. A
    // channel without datapoints answers with the count 0.
    void SetDataloggerChannel(int channel, std::vector<Bytes> datapoints);

    // Time stamps of connections and requests; the steady clock unless set.
    std::function<uint32_t()> Clock;
    // Clock() when the channel's last connection was accepted.
    uint32_t ConnectedAt(TChannel channel) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace fakedevice
