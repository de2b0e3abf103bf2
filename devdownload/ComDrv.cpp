/*
 * Puts the download library's result codes and time-outs on top of platform::TSerialPort. Open
 * maps the platform's errors to those codes and falls back to 9600 baud. Every transfer first
 * refreshes the waiting-byte count through ClearError and bounds itself with TotalMs.
 */
#include "devdownload/ComDrv.h"

#include <cstring>

namespace istren {
namespace {

constexpr int32_t kBaudTable[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                  19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Read: 2 ms between bytes, 100 ms per byte plus 100 ms in all; write: the same totals.
constexpr uint32_t kReadIntervalMs = 2;
// TotalMs gives 100 ms per byte plus 100 ms, e.g. 200 ms for one byte and 1,100 ms for ten; larger
// sums are clamped to the 32-bit maximum.
constexpr uint32_t kPerByteMs = 100;
constexpr uint32_t kConstantMs = 100;

uint32_t TotalMs(size_t n) {
    const uint64_t ms = uint64_t(kPerByteMs) * n + kConstantMs;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

} // namespace

TComDrv::TComDrv(uint16_t port, int32_t baud) : wComPort(port), iBaudRate(baud) {}

TComDrv::~TComDrv() { Close(); }

bool TComDrv::IsTableBaudRate(int32_t baud) {
    for (int32_t b : kBaudTable)
        if (b == baud) return true;
    return false;
}

bool TComDrv::Open() {
    // Close first ends any earlier open and resets the code, so port 0 fails with code 0.
    Close();
    if (wComPort == 0) return false;
    if (!port_.Open(platform::SerialDevicePath(wComPort), IsTableBaudRate(iBaudRate) ? uint32_t(iBaudRate) : 9600u)) {
        switch (port_.LastError()) {
        case platform::TSerialError::NotFound: wError = ERR_NOT_FOUND; break;
        case platform::TSerialError::Busy: wError = ERR_BUSY; break;
        case platform::TSerialError::NotATerminal:
        case platform::TSerialError::BaudRate: wError = ERR_STATE; break;
        default: wError = ERR_OPEN; break;
        }
        return false;
    }
    // Success with code 1002 and iBaudRate rewritten, so a later Open runs at 9600 and leaves code
    // 0.
    if (!IsTableBaudRate(iBaudRate)) {
        // The port runs at 9600; the code tells the caller that its rate was replaced.
        wError = ERR_BAUDRATE;
        iBaudRate = 9600;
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

void TComDrv::Purge() {
    if (!bOpen) return;
    port_.Purge();
    ClearError();
}

void TComDrv::ClearError() {
    if (!bOpen) return;
    cbInQue = uint32_t(port_.RxCount());
}

bool TComDrv::Write(const char* sText) {
    if (!bOpen || !sText) return false;
    ClearError();
    // strlen stops at the first 0 byte; text with embedded zeros needs the std::string overload.
    const size_t n = std::strlen(sText);
    return port_.Write(sText, n, TotalMs(n)) == n;
}

bool TComDrv::Write(const std::string& sText) {
    if (!bOpen) return false;
    ClearError();
    return port_.Write(sText.data(), sText.size(), TotalMs(sText.size())) == sText.size();
}

bool TComDrv::ReadByte(void* pByte) {
    if (!bOpen || !pByte) return false;
    ClearError();
    return port_.Read(pByte, 1, TotalMs(1), kReadIntervalMs) == 1;
}

bool TComDrv::ReadBlock(void* pBuffer, int32_t count) {
    if (!bOpen || !pBuffer || count < 0) return false;
    ClearError();
    const size_t n = size_t(count);
    if (port_.Read(pBuffer, n, TotalMs(n), kReadIntervalMs) != n) return false;
    // The 0 byte is stored at index count, behind the bytes read, only after a full read.
    static_cast<unsigned char*>(pBuffer)[n] = 0;
    return true;
}

// 0 on a closed port; otherwise the count ClearError has just read.
uint32_t TComDrv::RxCount() {
    if (!bOpen) return 0;
    ClearError();
    return cbInQue;
}

// On a closed port the line control fails without effect, as a call with an invalid handle.
void TComDrv::SetDtr(bool on) { port_.SetDtr(on); }
void TComDrv::SetRts(bool on) { port_.SetRts(on); }

} // namespace istren
