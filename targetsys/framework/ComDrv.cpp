/*
 * Drives one serial port for the RS232 medium through platform::TSerialPort: Open checks the port
 * number and baud rate, opens the device and raises DTR and RTS, and Close lowers them and closes
 * it. Every I/O call first refreshes the count of waiting bytes via ClearError and fails while the
 * port is closed. Error keeps Open's result code only until the next Close or Open, since both
 * reset it.
 */
#include "targetsys/framework/ComDrv.h"

#include <cstring>

namespace holmar {
namespace {

constexpr uint32_t kBaudTable[] = {110,   300,   600,   1200,  2400,   4800,   9600,   14400,  19200,
                                   28800, 38400, 56000, 57600, 115200, 128000, 250000, 256000};
// Read: 2 ms between bytes, 100 ms per byte plus 100 ms in all; write: 100 ms per byte plus 100.
constexpr uint32_t kReadIntervalMs = 2;
constexpr uint32_t kPerByteMs = 100;
constexpr uint32_t kConstantMs = 100;

} // namespace

TComDrv::TComDrv(uint16_t port, uint32_t baud) : wComPort(port), dwBaudRate(baud) {}

TComDrv::~TComDrv() { Close(); }

bool TComDrv::IsTableBaudRate(uint32_t baud) {
    for (uint32_t b : kBaudTable)
        if (b == baud) return true;
    return false;
}

bool TComDrv::Open() {
    Close();
    // Port 0 is refused with Error() still 0, because the Close above has just cleared it.
    if (wComPort == 0) return false;
    // A rate outside the table is refused: the port is not opened at another rate than asked.
    if (!IsTableBaudRate(dwBaudRate)) {
        wError = ERR_BAUDRATE;
        return false;
    }
    if (!port_.Open(platform::SerialDevicePath(wComPort), dwBaudRate)) {
        // A non-terminal device and a rate the line refuses both map to ERR_STATE; any other open
        // failure gives ERR_OPEN.
        switch (port_.LastError()) {
        case platform::TSerialError::NotATerminal: wError = ERR_STATE; break;
        case platform::TSerialError::BaudRate: wError = ERR_STATE; break;
        default: wError = ERR_OPEN; break;
        }
        return false;
    }
    port_.SetDtr(true);
    port_.SetRts(true);
    bOpen = true;
    return true;
}

void TComDrv::Close() {
    if (bOpen) {
        bOpen = false;
        ClearError();
        port_.SetRts(false);
        port_.SetDtr(false);
        port_.Close();
    }
    wError = 0;
}

void TComDrv::ClearError() {
    if (!bOpen) return;
    cbInQue = uint32_t(port_.RxCount());
}

bool TComDrv::Write(const char* sText) {
    if (!bOpen || !sText) return false;
    ClearError();
    const size_t n = std::strlen(sText);
    // The write time-out grows with the length, so 10 bytes give 100 * 10 + 100 = 1100 ms.
    return port_.Write(sText, n, uint32_t(kPerByteMs * n + kConstantMs)) == n;
}

bool TComDrv::Write(const std::string& sText) {
    if (!bOpen) return false;
    ClearError();
    return port_.Write(sText.data(), sText.size(), uint32_t(kPerByteMs * sText.size() + kConstantMs)) == sText.size();
}

bool TComDrv::ReadByte(void* pByte) {
    if (!bOpen || !pByte) return false;
    ClearError();
    return port_.Read(pByte, 1, kPerByteMs + kConstantMs, kReadIntervalMs) == 1;
}

uint32_t TComDrv::RxCount() {
    if (!bOpen) return 0;
    ClearError();
    return cbInQue;
}

} // namespace holmar
