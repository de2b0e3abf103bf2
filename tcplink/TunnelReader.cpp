#include "tcplink/TunnelReader.h"

#include <cstdio>
#include <cstring>

#include "tcplink/XPortCodes.h"

namespace lumard {

const char* const kBufferOverflowText = "Buffer Overflow: nActBufferSize > FUNCTIONDATA_BUFFERSIZE";

std::string UnknownCodeText(uint16_t code, uint16_t previous) {
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "ERROR:\r\nunknown Function-DataType: 0x%0x\r\nprevious Function-DataType: 0x%0x\r\n",
                  unsigned(code), unsigned(previous));
    return std::string("\r\n\r\nFile: ") + "XPortTunnel" + "\r\nFunction: " + "TXPortTunnel::SocketClientRead" +
           "\r\nLine: " + std::to_string(582) + "\r\n" + detail + "\r\n";
}

std::string LostPacketText(int packet, int oldCountPacket) {
    char text[160];
    std::snprintf(text, sizeof text, "\r\nCountPacket (%d)!= (OldCountPacket (%d) + 1)\r\n%d Packet(s) lost", packet,
                  oldCountPacket, packet - (oldCountPacket + 1));
    return text;
}

TTunnelReader::TTunnelReader() : record_(FUNCTIONDATA_BUFFERSIZE) {}

void TTunnelReader::Reset() {
    pending_.clear();
    pos_ = 0;
    recordSize_ = 0;
    oldCountPacket_ = 0;
    previousCode_ = 0;
}

void TTunnelReader::Feed(const uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    // Drop what the outermost call already parsed before growing the buffer.
    if (depth_ == 0 && pos_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    pending_.insert(pending_.end(), data, data + size);
    ++depth_;
    try {
        Parse();
    } catch (...) {
        --depth_;
        throw;
    }
    --depth_;
    if (depth_ == 0) {
        if (pos_ == pending_.size()) {
            pending_.clear();
            pos_ = 0;
        }
    }
}

void TTunnelReader::Fault(const std::string& text) {
    if (OnFault)
        OnFault(text);
}

// Every step re-reads the members: a callback may have fed more bytes or reset the stream.
void TTunnelReader::Parse() {
    while (pending_.size() - pos_ >= 2) {
        const uint16_t code = uint16_t(pending_[pos_] | pending_[pos_ + 1] << 8);
        const int length = MessageLength(code);
        if (length == 0) {
            // Without a length the stream cannot be cut any further: the buffered bytes go.
            const uint16_t previous = previousCode_;
            pending_.clear();
            pos_ = 0;
            previousCode_ = code;
            Fault(UnknownCodeText(code, previous));
            return;
        }
        if (pending_.size() - pos_ < static_cast<std::size_t>(length))
            return;  // the rest of the message is still on its way
        const std::size_t at = pos_;
        pos_ += static_cast<std::size_t>(length);
        previousCode_ = code;
        if (IsSetupAnswer(code))
            TakeSetupAnswer(at, static_cast<std::size_t>(length), code);
        else
            TakePacket(at, static_cast<std::size_t>(length), code);
    }
}

void TTunnelReader::TakeSetupAnswer(std::size_t at, std::size_t length, uint16_t code) {
    // Code and record, no packet header: delivered as it is, the reassembly is not touched.
    uint8_t copy[64];
    const std::size_t size = length - 2;
    if (size > sizeof copy)
        return;  // cannot happen with the table; keeps the copy in bounds
    std::memcpy(copy, pending_.data() + at + 2, size);
    if (OnRecord)
        OnRecord(code, copy, size);
}

void TTunnelReader::TakePacket(std::size_t at, std::size_t length, uint16_t code) {
    const uint8_t* msg = pending_.data() + at;
    const int packet = msg[2] | msg[3] << 8;
    const int count = msg[4] | msg[5] << 8;
    const std::size_t dataLength = length - MESSAGE_HEADER_SIZE;
    const bool ack = IsDisplayRecord(code);

    if (packet == 1) {
        oldCountPacket_ = 0;
        record_[2] = uint8_t(count);
        record_[3] = uint8_t(count >> 8);
        recordSize_ = 4;
    }
    bool complete = false;
    std::string fault;
    if (packet != oldCountPacket_ + 1) {
        fault = LostPacketText(packet, oldCountPacket_);
    } else if (recordSize_ + dataLength >= static_cast<std::size_t>(FUNCTIONDATA_BUFFERSIZE)) {
        fault = kBufferOverflowText;
        recordSize_ = 0;  // the record is given up; its later packets count as lost
        oldCountPacket_ = 0;
    } else {
        std::memcpy(record_.data() + recordSize_, msg + MESSAGE_HEADER_SIZE, dataLength);
        recordSize_ += dataLength;
        oldCountPacket_ = packet;
        if (packet == count) {
            record_[0] = uint8_t(packet);
            record_[1] = uint8_t(packet >> 8);
            complete = true;
        }
    }
    // From here on msg may dangle: callbacks can feed more bytes.
    if (!fault.empty()) {
        Fault(fault);
    } else if (complete) {
        const std::size_t size = recordSize_;
        recordSize_ = 0;
        oldCountPacket_ = 0;
        if (OnRecord)
            OnRecord(code, record_.data(), size);
    }
    if (ack && OnAcknowledge)
        OnAcknowledge(code);
}

} // namespace lumard
