#pragma once
// The RS232 medium: a serial port (TComDrv) turned into two text operations, sending a frame
// and receiving one answer line, for the serial download command protocol.
#include <cstdint>
#include <memory>
#include <string>

#include "targetsys/framework/ComDrv.h"
#include "targetsys/framework/Zielsystem.h"
#include "targetsys/framework/ZielsystemBasis.h"

namespace holmar {

class TZielsystemRS232Basis : public TZielsystemBasis {
public:
    // Results of the two data operations.
    enum : int { RS232_OK = 0, RS232_FAILED = 512 };

    explicit TZielsystemRS232Basis(TZielsystem* owner) : TZielsystemBasis(owner) {}

    void Init() {}
    bool Connect();
    void Disconnect();
    void SetBaudRate(uint32_t baud) { dwBaudRate = baud; }
    void SetComPort(uint16_t port) { wComPort = port; }
    void SetMaxRepeat(uint16_t n) { wMaxRepeat = n; }
    // Sends the text; bytes still waiting from an earlier answer are dropped first.
    int SendData(const std::string& sTx);
    // One answer line: the text after the last STX up to CR (LF skipped), or a lone ACK.
    // dwTimeoutMs 0 waits without limit.
    int ReceiveData(std::string& sRx, uint32_t dwTimeoutMs);

    TComDrv* ComDrv() const { return pComDrv.get(); }
    uint16_t ComPort() const { return wComPort; }
    uint32_t BaudRate() const { return dwBaudRate; }

    // The longest answer line taken; a line that never ends fails there.
    static constexpr size_t kMaxLine = 64 * 1024;

protected:
    // The next received byte: from what an earlier read took in, else from the port.
    bool NextByte(uint8_t& b);

    std::unique_ptr<TComDrv> pComDrv;
    std::string pending_;
    size_t pendingAt_ = 0;
    uint16_t wComPort = 1;
    uint32_t dwBaudRate = 9600;
    uint16_t wMaxRepeat = 0;
};

class TZielsystemRS232 : public TZielsystemRS232Basis {
public:
    explicit TZielsystemRS232(TZielsystem* owner);

    bool Connect();
    void Disconnect();
    bool ProgPhysAddress() override;
    bool ProgApplication() override;
    void Auslesen() override;

    void SystemInfo(const std::string& sInfo);
    void ApplicationStop(const std::string& sInfo);
    void ApplicationStart(const std::string& sInfo);
    void WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo);
    void ChecksummeGet(uint16_t* pwChecksumme, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DownloadStart(uint32_t dwAddr, uint32_t dwSize, TEnumDownloadInit eInit, uint8_t bInit,
                       const std::string& sInfo);
    void DownloadStop(const std::string& sInfo);
    void DataRead(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DataWrite(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void SelectDevice(uint16_t wDevice, const std::string& sInfo);
    void SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo);
    void Restart(const std::string& sInfo);
    void ProjectIdRead(const std::string& sInfo);
    void ProjectIdWrite(uint32_t dwProjektId, const std::string& sInfo);

private:
    // Traces the call and opens the port when needed; false without a protocol.
    bool Prepare(const char* func);
};

} // namespace holmar
