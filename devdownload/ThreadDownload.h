#pragma once
// The serial download worker: reads the new and the old application image from the device-data
// documents, identifies the device, loads firmware through the bootstrap loader when asked,
// stops the device application, downloads the image (TDownloadTransfer), restarts the
// application and reports its result. It runs on a thread of its own; everything it shows goes
// through the progress window's messages or through boxes run on the GUI thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "devdownload/DownloadRS232.h"
#include "devdownload/Fortschritt.h"
#include "devdownload/ProtokollRS232.h"
#include "devdownload/Transfer.h"

namespace anvira {
class THexErrorPolicy;
class THexFileData;
class TProtokollDatei;
}
namespace platform {
class TMemoryStream;
}

namespace istren {

class IDyraSettings;
class TComDrv;

// A message box run on the GUI thread (directly when called there); the button code.
int ShowBoxOnGuiThread(const std::string& text, const std::string& caption, unsigned style);

// The 12 bytes of download information at 0x200036: an identifier, a 16-bit value and six bytes.
struct TDownloadInfo {
    uint8_t bytes[12] = {};
    static constexpr uint32_t kAddress = 0x200036;
    // "<name>: 0x%08X %02d.%02d.%04d %02d:%02d:%02d/%d", the fields in their order, low byte first.
    std::string Format(const char* name) const;
};

// How a run of the bootstrap loader ended.
enum class TLoaderResult { Done, Failed, Aborted };
// Runs the bootstrap loader over the port with the firmware, bootstrap and flash-driver files.
using TLoaderFn = std::function<TLoaderResult(TComDrv& port, const std::string& firmware, const std::string& boot,
                                              const std::string& flash)>;

class TThreadDownload : private IDownloadView {
public:
    TThreadDownload(IDyraSettings* settings, std::string documentsFolder, std::string programFolder,
                    platform::HWND progressWindow, TComDrv* port, platform::TMemoryStream* oldData,
                    platform::TMemoryStream* newData, bool software, bool firmware, bool firmwareFromFile,
                    std::string firmwareFile);
    ~TThreadDownload();
    TThreadDownload(const TThreadDownload&) = delete;
    TThreadDownload& operator=(const TThreadDownload&) = delete;

    // Runs Execute on the worker's thread.
    void Start();
    // True once the thread's body has finished (or never started).
    bool Finished() const { return finished_; }
    // Joins the thread; call after Finished() (the job keeps its event loop running until then).
    void Join();

    // The thread body; ends with the done message to the progress window.
    void Execute();
    bool Einlesen();
    bool FirmwareDownload();
    bool FirmwareDownload(const std::string& firmwareFile);

    void SetLoader(TLoaderFn fn) { loader_ = std::move(fn); }
    // The progress window's abort flag, read directly by the worker (see TWmFortschritt).
    void SetAbortFlag(const std::atomic<bool>* flag) { fortschritt_.SetAbortFlag(flag); }
    void SetDetailBox(TDetailBoxFn fn);
    void SetMessageBox(std::function<int(const std::string&, const std::string&, unsigned)> fn) {
        box_ = std::move(fn);
    }

    bool bResult = false;
    bool UserMemAlles = false;
    uint32_t DelayShow = 1000;
    uint32_t DelayAfterFirmwareDownload = 2500;
    uint8_t InitValue = 255;
    bool ProgressByAdress = false;
    TDownloadInfo ZielDownloadInfo, NewDownloadInfo, OldDownloadInfo;

    TDyraProtokollRS232& Protokoll() { return *protokoll_; }
    TDownloadTransfer& Transfer() { return *transfer_; }
    anvira::THexFileData* NewSoftware() const { return newImage_.get(); }
    anvira::THexFileData* OldSoftware() const { return oldImage_.get(); }

    // The block of the device-data document that holds the flash image.
    static constexpr const char* kFlashBlock = "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";
    // The address of the firmware version the image needs.
    static constexpr uint32_t kFirmwareVersionAddress = 0x20056E;
    // The addresses of the device's firmware: a firmware file must hold data there.
    static constexpr uint32_t kFirmwareFirst = TDownloadRS232::kFirmwareFirst;
    static constexpr uint32_t kFirmwareLast = TDownloadRS232::kFirmwareLast;

private:
    // IDownloadView for the transfer.
    void Percent(int percent) override { fortschritt_.SetProzent(percent); }
    void Bar(bool on) override { fortschritt_.ShowBalken(on); }
    void Line(int line, const std::string& text) override;
    bool AbortRequested() override { return fortschritt_.Abbruch(); }
    void Done(bool result) override { fortschritt_.Fertig(result); }
    bool AskRetry(const std::string& caption, const std::string& text) override;

    void ReadDownloadSettings();
    void WriteLog(const std::string& text);
    void Delay(uint32_t ms);
    [[noreturn]] void DetailError(const std::string& message, const std::string& detail, const char* function,
                                  int line);
    // A file name from the settings inside the folder; throws the detail error for a name that
    // would leave it.
    std::string FileIn(const std::string& folder, const std::string& name, const char* what);
    bool RunLoader(const std::string& firmware, const std::string& boot, const std::string& flash);
    // Whether a file the loader sends line by line is whole (see anvira::CheckHexWhole, strict
    // rule): false after one box naming the file and what is wrong. A file that cannot be read
    // is the loader's to report. what names the content ("die Firmware").
    bool LoaderFileWhole(const std::string& path, bool firmware, const char* what);
    // Ends the run (with the result as it stands) when the user has pressed "Abbrechen".
    void EndOnAbort();
    int Box(const std::string& text, const std::string& caption, unsigned style);

    IDyraSettings* settings_;
    std::string documents_;
    std::string program_;
    TComDrv* port_;
    platform::TMemoryStream* oldData_;
    platform::TMemoryStream* newData_;
    bool software_, firmware_, firmwareFromFile_;
    std::string firmwareFile_;
    TWmFortschritt fortschritt_;
    std::unique_ptr<TDyraProtokollRS232> protokoll_;
    std::unique_ptr<anvira::TProtokollDatei> log_;
    std::unique_ptr<TDownloadTransfer> transfer_;
    // The images' errors are shown through Box (on the GUI thread); it outlives the images.
    std::unique_ptr<anvira::THexErrorPolicy> hexErrors_;
    std::unique_ptr<anvira::THexFileData> newImage_;
    std::unique_ptr<anvira::THexFileData> oldImage_;
    TDetailBoxFn detailBox_;
    std::function<int(const std::string&, const std::string&, unsigned)> box_;
    TLoaderFn loader_;
    std::thread thread_;
    std::atomic<bool> finished_{true};
};

} // namespace istren
