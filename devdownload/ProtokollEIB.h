#pragma once
// The display device's download command set over the EIB bus. Every access is a user-memory
// request of the engineering tool's client: a command frame (0xAA, code, parameters, 24-bit
// values high byte first) goes to the request area at 0xFFB00, the device answers in the
// answer area at 0xFFD00. Each bus request is tried wMaxRepeat times with the error recovery
// (a pause of AfterEibErrorWait ms and a restart of the bus communication) after each failed
// try. A command returns false on any failure; no exception leaves it.
//
// Before a request that has an answer, a marker of that request (0xAA, the code and a count of
// the requests) is written into the answer area; the answer is taken only once the area shows
// neither the marker nor the request (which a busy device may show there), polled
// MaxAnswerPolls times DelayAnswerPoll ms apart in each round, and once more behind the
// marker's complement and, twice as long, behind a third marker for an answer that equals a
// marker; an answer that an earlier request may still get is not taken for this one
// (holmar::TMailboxAnswer). So a device that never answers (whatever its answer area held) fails
// the command; a checksum request that the device keeps showing in its answer area hands on its
// own bytes.
#include <cstdint>
#include <functional>
#include <string>

#include "targetsys/framework/MailboxAnswer.h"

namespace anvira {
class TProtokollDatei;
}
namespace esmund {
class TEts2Cdi;
}
namespace holmar {
class IEtsProgressDialog;
}

namespace istren {

class IDyraSettings;

// Shows Dorvel's detail box: message, caption, details, source file, line, qualified
// function, icon. The EIB side shows its boxes through the installed one.
using TEibDetailBoxFn = std::function<void(const std::string& message, const std::string& caption,
                                           const std::string& details, const std::string& file,
                                           const std::string& line, const std::string& function, int icon)>;
void ShowEibDetailBox(const std::string& message, const std::string& caption, const std::string& details,
                      const std::string& file, int line, const std::string& function);
// Installs the detail box of the EIB side (tests record it); an empty one restores Dorvel's.
void SetEibDetailBox(TEibDetailBoxFn fn);

// What the command set uses of its download job.
struct TEibJobContext {
    IDyraSettings* settings = nullptr;            // read at construction
    anvira::TProtokollDatei* log = nullptr;       // the download log; may be null
    esmund::TEts2Cdi* ets2 = nullptr;             // the engineering tool's client
    holmar::IEtsProgressDialog* progress = nullptr;  // may be null
    uint16_t newPhysAddr = 0;
    std::string trace;                            // the job's trace buffer
    // Writes a line to the download log (when it is enabled).
    void Trace(const std::string& line) const;
    bool AbortFlag() const;
};

class TDyraProtokollEIB {
public:
    static constexpr uint32_t kRequestArea = 0xFFB00;
    static constexpr uint32_t kVerifyArea = 0xFFC00;
    static constexpr uint32_t kAnswerArea = 0xFFD00;
    static constexpr uint8_t kMarker = 0xAA;

    explicit TDyraProtokollEIB(TEibJobContext* job);
    ~TDyraProtokollEIB();
    TDyraProtokollEIB(const TDyraProtokollEIB&) = delete;
    TDyraProtokollEIB& operator=(const TDyraProtokollEIB&) = delete;

    void SetMaxRepeat(uint16_t count);

    bool StartComm();
    bool StopComm();
    bool SystemAbfrage();                                                               // 0x40
    bool ApplikationStop();                                                             // 0x41
    bool ApplikationStart();                                                            // 0x42
    bool WatchdogRetrigger(uint8_t bTime);                                              // 0x43
    bool ChecksummeAbfrage(uint32_t dwStart, uint32_t dwSize, uint16_t* pwChecksum);    // 0x44
    bool DownloadStart(uint32_t dwStart, uint32_t dwSize, uint8_t bMode, uint8_t bInit);  // 0x45
    bool DownloadStop();                                                                // 0x46
    bool AddrAccessOffset(uint32_t dwOffset);                                           // 0x51
    // Reads count bytes of user memory at the address directly (no mailbox).
    bool DataRead(uint32_t dwAddr, uint8_t count, uint8_t* pBuffer);

    // The pause and restart after a failed try; throws anvira::E_ErrorStr on a user abort.
    void AfterEibErrorProcedure();

    uint32_t AfterEibErrorWait = 10000;
    uint16_t wMaxRepeat = 1;
    uint16_t MaxAnswerPolls = 20;
    uint32_t DelayAnswerPoll = 50;
    std::string sTrace;
    uint16_t wHardwareId = 0;
    uint16_t wFirmwareVersion = 0;

private:
    // One bus request with its tries; throws anvira::E_ErrorStr when every try failed.
    void Request(const char* method, const std::function<int()>& call, const std::string& attemptTrace = {});
    void WriteFrame(const char* method, const uint8_t* frame, uint32_t length, bool traceAttempts = false);
    // Marks the answer area, writes the frame and reads the answer once the device has placed it
    // (marker and reads cover the frame's length too).
    void Exchange(const char* method, const uint8_t* frame, uint32_t length, uint8_t* answer,
                  uint32_t answerLength, bool traceAttempts = false);
    // Waits ms in short sleeps; a user abort ends the wait with the method's failure.
    void Pause(const char* method, uint32_t ms);
    // Runs a command body; false when it threw.
    bool Command(const char* method, const std::function<void()>& body, bool traceName = true);
    [[noreturn]] void Fail(const char* method, const std::string& reason, int line) const;
    void Trace(const std::string& line) const;

    TEibJobContext* job_;
    uint8_t markerCount_ = 0;
    // What the answer area may still get from earlier requests.
    holmar::TMailboxAnswer answers_;
};

} // namespace istren
