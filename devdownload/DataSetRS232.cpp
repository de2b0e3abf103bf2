/*
 * Drives one request and answer with the display device over the serial driver. SetFunktion starts
 * a request with its command code, PutByte and Put3Byte append parameters, and Senden encodes and
 * writes the frame. Empfang collects characters from STX to CR, and RxAuswertung decodes the hex
 * pairs, checks the checksum and the echoed code, and leaves the read position just after the
 * code. The getters then walk the payload in order; the next Empfang resets that position, so an
 * answer must be read before the next receive.
 */
#include "devdownload/DataSetRS232.h"

#include <cstdio>
#include <cstring>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/ComDrv.h"
#include "platform/Tick.h"

namespace istren {
namespace {

constexpr const char* kEmpfang = "TDyraDataSetRS232::Empfang()";
constexpr uint32_t kRxWaitSliceMs = 10;   // the deadline is checked at least this often
constexpr const char* kAuswertung = "TDyraDataSetRS232::RxAuswertung()";
constexpr const char* kNibble = "TDyraDataSetRS232::Nibble()";
constexpr const char* kGet = "TDyraDataSetRS232::GetByte()";

// Codes 0x44, 0x45 and 0x46 get the flash time-out added to the answer wait; all other codes wait
// only for the receive time-out.
bool UsesFlashTimeout(uint8_t code) { return code == 0x44 || code == 0x45 || code == 0x46; }

} // namespace

TDyraDataSetRS232::TDyraDataSetRS232(TComDrv* pComDrv, int32_t iRxTimeout, int32_t iFlashTimeout,
                                     anvira::TProtokollDatei* pLog)
    : port_(pComDrv), rxTimeout_(iRxTimeout), flashTimeout_(iFlashTimeout), log_(pLog) {}

// Every receive fault goes through here; __FILE_NAME__ puts only the base name of the source file
// into the message.
void TDyraDataSetRS232::Fail(const char* operation, const std::string& fault, int line) {
    throw anvira::E_ErrorStr(std::string(operation) + "\n" + fault + "\nFile: " + __FILE_NAME__ +
                             "\nLine: " + std::to_string(line) + "\n");
}

void TDyraDataSetRS232::SetFunktion(uint8_t bFunktion) {
    tx_.clear();
    tx_.push_back(bFunktion);
}

void TDyraDataSetRS232::PutByte(uint8_t b) {
    if (tx_.size() < kMaxRequest) tx_.push_back(b);
}

// Big-endian, 24 bits: 0x012345 goes out as 01 23 45, and the top byte of dw is dropped.
void TDyraDataSetRS232::Put3Byte(uint32_t dw) {
    PutByte(uint8_t(dw >> 16));
    PutByte(uint8_t(dw >> 8));
    PutByte(uint8_t(dw));
}

std::string TDyraDataSetRS232::BuildFrame(const std::vector<uint8_t>& bytes) {
    std::string text(1, char(STX));
    // The checksum starts at 0xFF and subtracts each byte modulo 256: code 0x10 with parameter
    // 0x20 gives 0xCF, so the frame is STX "1020CF" CR LF.
    uint8_t sum = 0xFF;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
        sum = uint8_t(sum - b);
    }
    std::snprintf(pair, sizeof pair, "%02X", sum);
    text += pair;
    text += "\r\n";
    return text;
}

void TDyraDataSetRS232::Senden() {
    txText_ = BuildFrame(tx_);
    if (port_) port_->Write(txText_);
}

void TDyraDataSetRS232::Empfang(uint8_t bFunktion, uint8_t bExpectData) {
    rx_.clear();
    rxLength_ = readPos_ = 0;
    rxBuffer_.clear();
    // A negative receive time-out counts as zero, and a flash time-out of zero or less adds
    // nothing.
    uint32_t timeout = uint32_t(rxTimeout_ > 0 ? rxTimeout_ : 0);
    if (UsesFlashTimeout(bFunktion) && flashTimeout_ > 0) timeout += uint32_t(flashTimeout_);
    const platform::Deadline deadline(timeout);
    for (;;) {
        if (deadline.Expired()) break;
        if (!port_ || port_->RxCount() == 0) {
            // Wait for the next byte without spinning: on an open port the wait ends as soon as
            // one arrives, so an answer is taken when it comes, not at the next poll. (Under a
            // test's manual time the sleep moves the deadline on.)
            if (platform::RealTime() && port_ && port_->IsOpen() && port_->Port().IsOpen())
                port_->Port().WaitReadable(kRxWaitSliceMs);
            else
                platform::Sleep(1);
            continue;
        }
        uint8_t b = 0;
        if (!port_->ReadByte(&b)) continue;
        switch (b) {
        case STX:
            // Each STX restarts the buffer, so anything received before the frame starts is
            // dropped.
            rxBuffer_.assign(1, char(STX));
            break;
        // A lone ACK ends the wait with no answer; rxLength_ stays 0, so any getter called
        // afterwards throws.
        case ACK:
            if (bExpectData) Fail(kEmpfang, "<ACK>", __LINE__);
            rxLength_ = 0;
            return;
        case LF: break;
        case CR:
            rxBuffer_ += char(CR);
            RxAuswertung(bFunktion);
            return;
        case NAK: Fail(kEmpfang, "<NAK>", __LINE__);
        default:
            // Characters that arrive before any STX are still collected; RxAuswertung then rejects
            // the buffer because it does not start with STX.
            rxBuffer_ += char(b);
            if (rxBuffer_.size() >= kRxBufferSize) Fail(kEmpfang, "RxBuffer overrun", __LINE__);
            break;
        }
    }
    if (log_) {
        char line[96];
        std::snprintf(line, sizeof line, "%s: Timeout > %ld", anvira::CurrentTimeOfDay().c_str(), long(rxTimeout_));
        log_->WriteLine(line);
    }
    Fail(kEmpfang, "Timeout", __LINE__);
}

uint8_t TDyraDataSetRS232::Nibble(char cData) {
    // The signed comparison makes bytes above 0x7F negative, so they fail the '0' test; lower-case
    // hex letters fail the 'F' test.
    const signed char c = static_cast<signed char>(cData);
    if (c < '0') Fail(kNibble, "cData < '0'!", __LINE__);
    if (c > 'F') Fail(kNibble, "cData > 'F'!", __LINE__);
    if (c > '9' && c < 'A') Fail(kNibble, "cData:  (> '9') && (< 'A') !", __LINE__);
    return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10);
}

void TDyraDataSetRS232::RxAuswertung(uint8_t bFunktion) {
    if (rxBuffer_.empty() || uint8_t(rxBuffer_[0]) != STX) Fail(kAuswertung, "<STX> erwartet", __LINE__);
    rx_.clear();
    rxLength_ = readPos_ = 0;
    uint8_t sum = 0xFF;
    // The buffer ends with CR; an odd digit count pairs the last digit with CR, which Nibble refuses.
    for (size_t i = 1; i < rxBuffer_.size() && uint8_t(rxBuffer_[i]) != CR; i += 2) {
        const uint8_t hi = Nibble(rxBuffer_[i]);
        const uint8_t lo = Nibble(rxBuffer_[i + 1]);
        // Up to 256 decoded bytes are accepted; a 257th one throws.
        if (rx_.size() >= kMaxAnswer) Fail(kAuswertung, "RxBuffer overrun", __LINE__);
        const uint8_t b = uint8_t(hi << 4 | lo);
        rx_.push_back(b);
        sum = uint8_t(sum - b);
    }
    rxLength_ = rx_.size();
    // Adding the received checksum into the sum gives zero for a good frame: 0xFF − 0x10 − 0x20 −
    // 0xCF = 0.
    if (sum != 0) Fail(kAuswertung, "Checksummen", __LINE__);
    // A frame needs at least the code and the checksum.
    if (rxLength_ < 2 || rx_[0] != uint8_t(bFunktion | 0x80)) Fail(kAuswertung, "<Funktion> erwartet", __LINE__);
    readPos_ = 1;
}

// Example: a code, two payload bytes and a checksum give rxLength_ 4. Starting from readPos_ 1, a
// GetWord passes (1+2 ≤ 3), and a GetByte after it throws (3+1 > 3).
void TDyraDataSetRS232::CheckAvailable(size_t count, int line) const {
    // The last decoded byte is the checksum, not payload.
    if (rxLength_ < 2 || readPos_ + count > rxLength_ - 1) Fail(kGet, "Antwort zu kurz", line);
}

uint8_t TDyraDataSetRS232::GetByte() {
    CheckAvailable(1, __LINE__);
    return rx_[readPos_++];
}

uint16_t TDyraDataSetRS232::GetWord() {
    CheckAvailable(2, __LINE__);
    const uint16_t w = uint16_t(rx_[readPos_] << 8 | rx_[readPos_ + 1]);
    readPos_ += 2;
    return w;
}

uint32_t TDyraDataSetRS232::Get3Byte() {
    CheckAvailable(3, __LINE__);
    const uint32_t dw = uint32_t(rx_[readPos_]) << 16 | uint32_t(rx_[readPos_ + 1]) << 8 | rx_[readPos_ + 2];
    readPos_ += 3;
    return dw;
}

void TDyraDataSetRS232::GetBytes(void* pBuffer, uint8_t count) {
    // A count of zero still throws when no frame was decoded; memcpy is skipped for zero.
    CheckAvailable(count, __LINE__);
    if (count) std::memcpy(pBuffer, rx_.data() + readPos_, count);
    readPos_ += count;
}

} // namespace istren
