#pragma once
// The download library's serial port driver: one port "COMn" (mapped to a device path, see
// platform/serial), 8N1 without handshake, DTR and RTS raised while open. A baud rate outside
// the table opens the port at 9600 and leaves the result code 1002.
#include <cstdint>
#include <string>

#include "platform/serial/SerialPort.h"

namespace istren {

class TComDrv {
public:
    // Result codes of Open (0 after Close).
    enum : uint16_t {
        ERR_OPEN = 1000,       // the port cannot be opened for another reason
        ERR_STATE = 1001,      // the line set-up is refused
        ERR_BAUDRATE = 1002,   // the baud rate is not one of the table (opened at 9600)
        ERR_MASK = 1003,       // kept for the code table; the termios port has no event mask
        ERR_NOT_FOUND = 1010,  // the port does not exist
        ERR_BUSY = 1011,       // the port is in use or access is denied
    };

    TComDrv(uint16_t wComPort, int32_t iBaudRate);
    ~TComDrv();
    TComDrv(const TComDrv&) = delete;
    TComDrv& operator=(const TComDrv&) = delete;

    bool Open();
    void Close();
    // Discards both queues.
    void Purge();
    void ClearError();
    // Writes the text without a terminator; true when every byte went out.
    bool Write(const char* sText);
    bool Write(const std::string& sText);
    // One byte within 200 ms; true when one was read.
    bool ReadByte(void* pByte);
    // Exactly count bytes within 100 ms per byte plus 100 ms (at most 2 ms between bytes);
    // on success a 0 byte is stored behind them (the buffer holds count + 1 bytes).
    bool ReadBlock(void* pBuffer, int32_t count);
    // Bytes received and waiting.
    uint32_t RxCount();
    void SetDtr(bool on);
    void SetRts(bool on);

    static bool IsTableBaudRate(int32_t baud);

    // The callers set the port and the rate directly before they open again.
    uint16_t wComPort;
    int32_t iBaudRate;

    bool IsOpen() const { return bOpen; }
    uint16_t Error() const { return wError; }
    platform::TSerialPort& Port() { return port_; }

private:
    bool bOpen = false;
    uint16_t wError = 0;
    uint32_t cbInQue = 0;
    platform::TSerialPort port_;
};

} // namespace istren
