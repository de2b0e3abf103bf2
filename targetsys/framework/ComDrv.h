#pragma once
// The serial port driver of the RS232 medium: one port "COMn" (mapped to a device path, see
// platform/serial), 8N1 without handshake, DTR and RTS raised while open.
#include <cstdint>
#include <string>

#include "platform/serial/SerialPort.h"

namespace holmar {

class TComDrv {
public:
    // Result codes of Open (0 after Close).
    enum : uint16_t {
        ERR_OPEN = 1000,      // the port cannot be opened
        ERR_STATE = 1001,     // the line set-up is refused
        ERR_BAUDRATE = 1002,  // the baud rate is not one of the table
        ERR_MASK = 1003,      // kept for the code table; the termios port has no event mask
    };

    TComDrv(uint16_t wComPort, uint32_t dwBaudRate);
    ~TComDrv();
    TComDrv(const TComDrv&) = delete;
    TComDrv& operator=(const TComDrv&) = delete;

    bool Open();
    void Close();
    void ClearError();
    // Writes the text without a terminator; true when every byte went out.
    bool Write(const char* sText);
    bool Write(const std::string& sText);
    // One byte within the read time-outs (200 ms); true when one was read.
    bool ReadByte(void* pByte);
    // Bytes received and waiting.
    uint32_t RxCount();

    static bool IsTableBaudRate(uint32_t baud);

    bool IsOpen() const { return bOpen; }
    uint16_t Error() const { return wError; }
    uint16_t ComPort() const { return wComPort; }
    uint32_t BaudRate() const { return dwBaudRate; }
    platform::TSerialPort& Port() { return port_; }

private:
    uint16_t wComPort;
    uint32_t dwBaudRate;
    bool bOpen = false;
    uint16_t wError = 0;
    uint32_t cbInQue = 0;
    platform::TSerialPort port_;
};

} // namespace holmar
