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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// Runs the event loop until cond holds or timeoutMs passed; returns cond's last value.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

class TFakeDevice {
public:
    TFakeDevice();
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

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace fakedevice
