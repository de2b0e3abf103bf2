#pragma once
// The EIB download job of the display device, run for the engineering tool on its caller's
// thread: optionally programs the physical address, reaches the bus coupler, checks its mask
// version, identifies the device, chooses a Fast or Normal download against the image of the
// previous download, stops the application, writes the new image into the device's user
// memory page by page and block by block, and starts the application again.
//
// TDownloadEibTreiber and TDownloadEibBcu reach the bus coupler; TDownloadEibUser writes the
// user memory. Every failure leaves Execute as an exception (E_UserAbbruch, anvira::E_ErrorStr,
// dorvel::E_DetailMsgBox or E_DoExit), mostly after a box that reported it.
#include <cstdint>
#include <memory>
#include <string>

#include "devdownload/ProtokollEIB.h"
#include "etsclient/Ets2Cdi.h"

class QWidget;

namespace anvira {
class THexFileData;
class TProtokollDatei;
}
namespace holmar {
class TEibResult;
}
namespace platform {
class TMemoryStream;
}

namespace istren {

class IDyraSettings;
class TDownloadEIB;

// Ends a job whose failure was already reported.
class E_DoExit {};

// The 12 bytes of download information at 0x200036 of the device and of an image.
struct TEibDownloadInfo {
    uint8_t bytes[12] = {};
    uint32_t Id() const;
    // "<name>: 0x%08X %02d.%02d.%04d %02d:%02d:%02d/%d": identifier, day, month, year, time, last byte.
    std::string Format(const char* name) const;
};

class TDownloadEibTreiber {
public:
    explicit TDownloadEibTreiber(TDownloadEIB* job) : job_(job) {}
    // True when the coupler answered; false after a detail box.
    bool TestBcuVerbindung();
    // True when the coupler answered within the time; false after it.
    bool WarteAufBcu(uint32_t timeoutMs);

private:
    TDownloadEIB* job_;
};

class TDownloadEibBcu {
public:
    // The coupler's own memory is not written by this library.
    bool Programmierung() { return true; }
    std::string sTrace;
};

class TDownloadEibUser {
public:
    explicit TDownloadEibUser(TDownloadEIB* job) : job_(job) {}
    ~TDownloadEibUser();

    bool Programmierung();
    bool SoftwareDownload();
    bool DoDownload(anvira::THexFileData* image);
    bool DoDownload64kBlock(anvira::THexFileData* image, uint32_t start, uint32_t size);
    void Uebertragung0x100(anvira::THexFileData* image, uint32_t start, uint32_t size, uint32_t offset);
    void Anzeige();
    void Delay(uint32_t ms);

    // The check byte of a block of 256 bytes: 0xFF minus their sum, in 8 bits.
    static uint8_t BlockCheck(const anvira::THexFileData& image, uint32_t blockStart);
    // The PC's checksum of a page: 0xFFFF minus the sum of its bytes, in 16 bits.
    static uint16_t PageChecksum(const anvira::THexFileData& image, uint32_t start, uint32_t size);

    uint32_t dwBytesToProg = 0;
    uint32_t dwBytesProged = 0;
    uint32_t dwCurrentAddr = 0;
    uint32_t DelayAfter0x100Block = 100;
    bool ProgressByAdress = false;
    // The pause before the tool's bus communication is started again after a refused block.
    uint32_t dwRestartPause = 5000;
    // The download log for the destructor's line, which runs after the job's members are gone.
    anvira::TProtokollDatei* traceLog = nullptr;

private:
    [[noreturn]] void DetailError(const std::string& details, const char* method, int line);
    void CheckAbort(const char* method);
    // Runs one block's procedure; true done, false a failed run the caller may repeat.
    bool Ausfuehrung(const uint8_t* steps, const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* segments);

    TDownloadEIB* job_;
};

class TDownloadEIB : public TDownloadEibTreiber, public TDownloadEibBcu, public TDownloadEibUser {
public:
    enum class TMode { None, Fast, Normal };

    // Throws dorvel::E_DetailMsgBox (after its box) when the application is to be downloaded
    // and the new data is empty.
    TDownloadEIB(QWidget* owner, IDyraSettings* settings, anvira::TProtokollDatei* log, esmund::TEts2Cdi* ets2,
                 platform::TMemoryStream* oldData, platform::TMemoryStream* newData, void* ownerWindow,
                 int32_t deviceId, uint16_t newPhysAddr, uint16_t oldPhysAddr,
                 esmund::tagEIB_BASE_PROGRAMMING prog, uint16_t mode, uint32_t reserved);
    ~TDownloadEIB();
    TDownloadEIB(const TDownloadEIB&) = delete;
    TDownloadEIB& operator=(const TDownloadEIB&) = delete;

    bool Execute();
    void FileEinlesen();
    void DyraEinlesen();
    void Auswertung();
    void DebugProtokollEib();

    bool ProgPhysAddress();
    void CheckHerstellerCodeAndWriteSysdefConfigsys();

    // Mode word bits.
    static constexpr uint16_t kProgPhysAddr = 0x0001;
    static constexpr uint16_t kProgApplication = 0x0002;
    static constexpr uint16_t kRefuse = 0x0008;
    static constexpr uint32_t kWindowStart = 0x200000;
    static constexpr uint32_t kWindowEnd = 0x7FFEFF;
    // The byte DownloadStart fills a page with: in a Normal download only bytes equal to it may
    // stay unwritten.
    static constexpr uint8_t kPageInit = 0xFF;
    static constexpr const char* kFlashBlock = "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";

    QWidget* owner;
    uint32_t WaitBcuTimeout = 30000;
    bool bDebugProtokollEib = false;
    std::unique_ptr<TDyraProtokollEIB> Protokoll;
    TEibJobContext ctx;  // settings, log, client, progress dialog and address for the command set
    platform::TMemoryStream* OldData;
    platform::TMemoryStream* NewData;
    void* OwnerWindow;
    int32_t DeviceId;
    uint16_t NewPhysAddr, OldPhysAddr;
    esmund::tagEIB_BASE_PROGRAMMING Prog;
    uint16_t Mode;
    uint32_t Reserved;
    std::unique_ptr<holmar::TEibResult> EibResult;
    std::unique_ptr<holmar::IEtsProgressDialog> Progress;
    uint16_t HardwareId1 = 0, HardwareId2 = 0;
    uint16_t SollFirmware = 0;
    uint16_t MaxRepeat = 3;
    uint8_t DownloadNormaInit = 254;  // read and traced; the pages are opened with kPageInit
    bool UserMemAlles = false;
    TEibDownloadInfo ZielDownloadInfo, NewDownloadInfo, OldDownloadInfo;
    std::string sTrace;
    std::string ManufacturerNotice;  // the notice of a differing manufacturer; empty without one
    std::unique_ptr<anvira::THexFileData> NewBcuware, OldBcuware, NewSoftware, OldSoftware;
    TMode DownloadMode = TMode::None;

    // Shared helpers of the job and its bases.
    void Trace(const std::string& line) const { ctx.Trace(line); }
    // Text line 1; once the tool reported a differing manufacturer, line 1 keeps showing that
    // notice until the job ends.
    void MeterText1(const std::string& text);
    void MeterText2(const std::string& text);
    bool AbortFlag() const { return ctx.AbortFlag(); }
    platform::HWND Hwnd() const;
    // The detail box of the EIB download (message 22085, caption 22081) and its exception.
    [[noreturn]] void DetailThrow(const std::string& details, const char* file, int line, const char* method);
    void DetailBox(const std::string& message, const std::string& caption, const std::string& details,
                   const char* file, int line, const char* method);
    // A notice box: foreground, information icon.
    void Notice(const std::string& text, const std::string& caption);
    // The job's failure with a reason: E_ErrorStr "TDownloadEIB::Execute()\n<reason>\nFile: ...".
    [[noreturn]] void Fail(const std::string& reason, int line);

private:
    std::unique_ptr<anvira::THexFileData> ReadImage(const char* name, uint32_t start, uint32_t end,
                                                    platform::TMemoryStream* data, const char* block,
                                                    const char* failure, bool required);
};

} // namespace istren
