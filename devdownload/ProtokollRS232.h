#pragma once
// The display device's download command set over the serial line (codes 0x40 to 0x48). Each
// command builds one frame per attempt and retries a failed attempt up to wMaxRepeat times,
// with the pause DelayAfterError behind each failure. When every attempt failed: with
// [Download] ErrorStop (the default) the detail box is shown and dorvel::E_DetailMsgBox is
// thrown, otherwise the command returns false. DownloadStop passes its first failure on at
// once as anvira::E_ErrorStr.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace anvira {
class TProtokollDatei;
}

namespace istren {

class IDyraSettings;
class TComDrv;
class TDyraDataSetRS232;

// Shows the detail box of a command that failed every attempt: message, caption, condition,
// source file, line, qualified operation, icon. The default asks the GUI thread.
using TDetailBoxFn = std::function<void(const std::string& message, const std::string& caption,
                                        const std::string& details, const std::string& file,
                                        const std::string& line, const std::string& function, int icon)>;
// Runs ShowDetailMessageBox on the GUI thread and waits for it (directly when called there,
// or when no application runs).
void ShowDetailBoxOnGuiThread(const std::string& message, const std::string& caption, const std::string& details,
                              const std::string& file, const std::string& line, const std::string& function,
                              int icon);

class TDyraProtokollRS232 {
public:
    TDyraProtokollRS232(IDyraSettings* pSettings, std::string sDocumentsFolder, TComDrv* pComDrv);
    ~TDyraProtokollRS232();
    TDyraProtokollRS232(const TDyraProtokollRS232&) = delete;
    TDyraProtokollRS232& operator=(const TDyraProtokollRS232&) = delete;

    void SetMaxRepeat(uint16_t count) { wMaxRepeat = count; }
    void SetDetailBox(TDetailBoxFn fn) { detailBox_ = std::move(fn); }

    bool SystemAbfrage();                                   // 0x40
    bool ApplikationStop();                                 // 0x41
    bool ApplikationStart();                                // 0x42
    bool WatchdogRetrigger(uint8_t bTime);                  // 0x43
    bool ChecksummeAbfrage(uint32_t dwStart, uint32_t dwSize, uint16_t* pwChecksum);  // 0x44
    bool DownloadStart(uint32_t dwStart, uint32_t dwSize, uint8_t bMode, uint8_t bInit);  // 0x45
    bool DownloadStop();                                    // 0x46
    bool DataRead(uint32_t dwAddr, uint8_t count, uint8_t* pBuffer);        // 0x47
    // 0x48; at most kMaxWrite bytes (a longer write returns false and sends nothing).
    bool DataWrite(uint32_t dwAddr, uint8_t count, const uint8_t* pData);
    static constexpr uint8_t kMaxWrite = 251;

    // Values of the last successful SystemAbfrage.
    uint16_t wHardwareId = 0;
    uint16_t wFirmwareVersion = 0;
    uint16_t wMaxRepeat = 0;

    int32_t RxTimeout() const { return rxTimeout_; }
    int32_t FlashTimeout() const { return flashTimeout_; }
    int32_t DelayAfterError() const { return delayAfterError_; }
    bool ErrorStop() const { return errorStop_; }
    anvira::TProtokollDatei* Log() const { return log_.get(); }

private:
    // One command: fill builds the request, read takes the payload (both may throw).
    bool Run(const char* operation, uint8_t code, bool expectData, const std::function<void(TDyraDataSetRS232&)>& fill,
             const std::function<void(TDyraDataSetRS232&)>& read, bool passFirstFailure = false);
    void Pause() const;

    IDyraSettings* settings_;
    std::string documents_;
    TComDrv* port_;
    int32_t rxTimeout_ = 1000;
    int32_t flashTimeout_ = 10000;
    bool errorStop_ = true;
    int32_t delayAfterError_ = 1000;
    std::unique_ptr<anvira::TProtokollDatei> log_;
    TDetailBoxFn detailBox_;
};

} // namespace istren
