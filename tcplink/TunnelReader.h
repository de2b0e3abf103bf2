#pragma once
// Receive side of a tunnel, without a socket: cuts the device's byte stream into messages by
// the length table, joins the numbered packets of a record and reports complete records,
// the acknowledgements display packets need, and faults. TCP may split or join messages
// anywhere, so a message cut at the end of one Feed continues with the next.
// Feed may be called again from inside a callback (a handler that runs the event loop):
// the state lives in the members, so the nested call simply continues the same stream.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumard {

class TTunnelReader {
public:
    // A complete record: packet header (last packet, count) and the joined data. The bytes
    // are valid during the call only.
    using TRecordEvent = std::function<void(uint16_t code, const uint8_t* record, std::size_t size)>;
    using TAckEvent = std::function<void(uint16_t code)>;
    using TFaultEvent = std::function<void(const std::string& text)>;

    TTunnelReader();

    // Takes the next bytes of the stream and processes every message they complete.
    void Feed(const uint8_t* data, std::size_t size);
    // Forgets buffered bytes and the partial record (a new connection starts a new stream).
    void Reset();

    // Bytes waiting for the rest of their message.
    std::size_t Pending() const { return pending_.size() - pos_; }

    TRecordEvent OnRecord;
    TAckEvent OnAcknowledge;  // a display packet was taken (fired after OnRecord)
    TFaultEvent OnFault;      // a bad message; processing goes on behind it

private:
    void Parse();
    void TakePacket(std::size_t at, std::size_t length, uint16_t code);
    void TakeSetupAnswer(std::size_t at, std::size_t length, uint16_t code);
    void Fault(const std::string& text);

    std::vector<uint8_t> pending_;  // stream bytes not yet parsed start at pos_
    std::size_t pos_ = 0;
    int depth_ = 0;                 // nesting of Feed

    std::vector<uint8_t> record_;   // FUNCTIONDATA_BUFFERSIZE bytes
    std::size_t recordSize_ = 0;    // header included; 0 when no record is being joined
    int oldCountPacket_ = 0;
    uint16_t previousCode_ = 0;
};

// The texts of the receive faults.
std::string UnknownCodeText(uint16_t code, uint16_t previous);
std::string LostPacketText(int packet, int oldCountPacket);
extern const char* const kBufferOverflowText;

} // namespace lumard
