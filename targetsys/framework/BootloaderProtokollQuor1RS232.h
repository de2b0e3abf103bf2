#pragma once
// The devices' download command protocol over a serial line: each command one frame of
// hexadecimal text (STX, hex pairs, checksum 0xFF minus the byte sum, CR LF); the device
// answers with a lone ACK or an answer frame whose code is the command letter + 0x80.
#include <cstdint>
#include <string>

#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TBootloaderProtokollQuor1RS232 {
public:
    TBootloaderProtokollQuor1RS232(TZielsystem* owner, uint32_t dwBufferSize);

    void SystemInfo(const std::string& sInfo);
    void ApplicationStop(const std::string& sInfo);
    void ApplicationStart(const std::string& sInfo);
    void WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo);
    void ChecksummeGet(uint16_t* pwChecksumme, uint32_t dwAddr, uint32_t Size, const std::string& sInfo);
    void DownloadStart(uint32_t dwAddr, uint32_t Size, TEnumDownloadInit eInit, uint8_t bInit, const std::string& sInfo);
    void DownloadStop(const std::string& sInfo);
    void DataRead(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo);
    void DataWrite(uint8_t* pDaten, uint32_t dwAddr, uint32_t Size, const std::string& sInfo);
    void SelectDevice(uint16_t wDevice, const std::string& sInfo);
    void SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo);
    void Restart(const std::string& sInfo);
    void ProjectIdRead(const std::string& sInfo);
    void ProjectIdWrite(uint32_t dwProjektId, const std::string& sInfo);

    // One command exchange with retries; rxLen holds the capacity of rx on entry.
    bool TransferData(const uint8_t* tx, uint32_t txLen, uint8_t* rx, uint32_t& rxLen);

    static bool MakeSendData(const uint8_t* data, uint32_t len, std::string& out, bool lf);
    static uint8_t Checksumme8Bit(const uint8_t* data, uint32_t len, uint8_t start);
    static bool TestChecksumme(const uint8_t* data, uint32_t len, uint8_t& rest);
    static bool ToNibble(uint8_t& out, char c);
    static bool AsciiToBin(const std::string& text, uint8_t* out, uint32_t& count);
    static bool GetBinDataFromRxData(uint8_t* out, uint32_t& count, const uint8_t* rx, uint32_t rxLen);

    // The smallest buffer size that leaves a data byte per frame.
    static constexpr uint32_t kMinBufferSize = 6;

    uint32_t DelayAfterRS232Error;
    uint32_t RS232ReceiveTimeout;
    uint16_t MaxRepeat;
    uint32_t BufferSize() const { return dwBufferSize; }

private:
    // The frame of a command: trace, progress line, parameter line.
    void Begin(const char* func, const std::string& sInfo, const std::string& params);
    // A command answered by ACK.
    void AckCommand(const char* func, const uint8_t* tx, uint32_t txLen);
    // A command answered with cbData data bytes; they land in data.
    void AnswerCommand(const char* func, const uint8_t* tx, uint32_t txLen, uint8_t* data, uint32_t cbData);
    void CheckBufferSize(const char* func) const;

    const std::string sSection = "ProtokollQuor1";
    TZielsystem* pZielsystem;
    uint32_t dwBufferSize;
};

// The display name of a memory type in trace lines.
std::string MemoryTypName(uint8_t type);

} // namespace holmar
