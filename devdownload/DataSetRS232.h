#pragma once
// One request and its answer on the serial line to the display device. The request goes out
// as a hex-text frame (STX, two upper-case hex digits per byte, the checksum 0xFF minus the
// byte sum, CR LF); the answer is a lone ACK, a lone NAK or a frame of the same kind whose
// first byte is the command code OR 0x80. Every fault of the receive throws anvira::E_ErrorStr
// with four lines: operation, fault, "File: ...", "Line: ...".
//
// The getters hand out the answer's payload only: reading past it (into the checksum or
// beyond) throws, so a short answer is a failure and never yields bytes of an earlier one.
#include <cstdint>
#include <string>
#include <vector>

namespace anvira {
class TProtokollDatei;
}

namespace istren {

class TComDrv;

class TDyraDataSetRS232 {
public:
    static constexpr uint8_t STX = 0x02, ACK = 0x06, LF = 0x0A, CR = 0x0D, NAK = 0x15;
    static constexpr size_t kMaxRequest = 255;   // bytes, command code included
    static constexpr size_t kRxBufferSize = 1024;
    static constexpr size_t kMaxAnswer = 256;    // decoded bytes: code, payload, checksum

    TDyraDataSetRS232(TComDrv* pComDrv, int32_t iRxTimeout, int32_t iFlashTimeout, anvira::TProtokollDatei* pLog);

    void SetFunktion(uint8_t bFunktion);
    // Appends request bytes; bytes past the 255-byte limit are dropped.
    void PutByte(uint8_t b);
    void Put3Byte(uint32_t dw);
    // Writes the request frame (its result shows as a time-out of the answer).
    void Senden();
    // Waits for and checks the answer; bExpectData: a lone ACK is then a fault.
    void Empfang(uint8_t bFunktion, uint8_t bExpectData);

    uint8_t GetByte();
    uint16_t GetWord();
    uint32_t Get3Byte();
    void GetBytes(void* pBuffer, uint8_t count);

    // The request frame as built by the last Senden.
    const std::string& RequestText() const { return txText_; }
    // Payload bytes of the answer (without code and checksum).
    size_t PayloadSize() const { return rxLength_ >= 2 ? rxLength_ - 2 : 0; }

    // The request frame of a command code and its parameters.
    static std::string BuildFrame(const std::vector<uint8_t>& bytes);

private:
    void RxAuswertung(uint8_t bFunktion);
    static uint8_t Nibble(char cData);
    [[noreturn]] static void Fail(const char* operation, const std::string& fault, int line);
    void CheckAvailable(size_t count, int line) const;

    TComDrv* port_;
    int32_t rxTimeout_;
    int32_t flashTimeout_;
    anvira::TProtokollDatei* log_;
    std::vector<uint8_t> rx_;      // decoded answer: code, payload, checksum
    std::string rxBuffer_;         // characters as received, from the last STX to CR
    size_t rxLength_ = 0;
    size_t readPos_ = 0;
    std::vector<uint8_t> tx_;
    std::string txText_;
};

} // namespace istren
