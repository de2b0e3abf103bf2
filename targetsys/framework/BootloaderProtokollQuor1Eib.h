#pragma once
// The devices' download command protocol over EIB: each command a short request written into
// the device's user memory at the command mailbox (0xFFB00); the commands that answer leave it
// in the answer area (0xFFD00). Data move by plain user-memory reads and writes, the run state
// through the KNX property interface. Every bus request is tried MaxRepeat times with a restart
// of the tool's bus communication between tries.
#include <cstdint>
#include <string>

#include "targetsys/framework/MailboxAnswer.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TBootloaderProtokollQuor1Eib {
public:
    explicit TBootloaderProtokollQuor1Eib(TZielsystem* owner);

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
    uint8_t RunStateGet(const std::string& sInfo);
    bool RunStateSet(uint8_t bRunState, uint8_t bExpected, const std::string& sInfo);

    static constexpr uint8_t kMarker = 0xAA;
    static constexpr uint32_t kCommandMailbox = 0xFFB00;
    static constexpr uint32_t kAnswerArea = 0xFFD00;
    static constexpr uint32_t kChecksumArea = 0xFFC00;
    // The largest direct read of one bus request.
    static constexpr uint32_t kReadBlock = 11;

    const std::string sSection = "ProtokollQuor1";
    uint32_t DelayAfterEibError;
    uint16_t MaxRepeat;
    // Reads of the answer area in each round of a request that answers, twice as many in the
    // last (while it still shows the mark or the request, the loader has not answered yet), and
    // the pause between them.
    uint16_t MaxAnswerPolls;
    uint32_t DelayAnswerPoll;

private:
    void Begin(const char* func, const std::string& sInfo, const std::string& params);
    // A request write of the command, under the retry rule.
    void WriteRequest(const char* func, const uint8_t* req, uint32_t len);
    // A user-memory write of len bytes at addr, under the retry rule.
    void WriteBlock(const char* func, uint32_t addr, const uint8_t* data, uint32_t len);
    // One user-memory read under the retry rule.
    void ReadBlock(const char* func, uint8_t* buf, uint32_t addr, uint32_t len);
    // A request that answers: marks the answer area, writes the request and reads the len bytes
    // of its answer once the area shows neither the mark nor the request, nor an earlier
    // request's answer; throws "Keine Antwort" when no round brought it.
    void Exchange(const char* func, const uint8_t* req, uint32_t reqLen, uint8_t* answer, uint32_t len);
    // Throws for a mask version that knows no such command.
    void CheckMask(const char* func, bool runState);
    [[noreturn]] void Fail(const char* func, const std::string& what, int result);

    TZielsystem* pZielsystem;
    // What the answer area may still get from earlier requests.
    TMailboxAnswer answers_;
};

} // namespace holmar
