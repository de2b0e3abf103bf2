#pragma once
// The transfer half of the serial download: the download mode, the preparation of the new
// image for it, and the block-by-block write of the image into the device, each 64 KB block
// framed by a download start and stop and checked by the device's checksum.
//
//   mode        start byte  preparation                              block without marked bytes
//   1 Alles     0           none                                     started, stopped, checked
//   2 Fast      1           marks matched against the old image      only the watchdog retrigger
//   3 Normal    0           bytes equal to the init byte unmarked    started, stopped, checked
//
// A failed Fast pass is followed by a Normal pass on the new image's marks as read (the Fast
// preparation unmarked bytes that the device held already, which a Normal start erases). An
// abort ends the transfer at once.
#include <cstdint>
#include <string>
#include <vector>

#include "devdownload/DownloadRS232.h"
#include "devdownload/ProtokollRS232.h"

namespace anvira {
class THexFileData;
class TProtokollDatei;
}

namespace istren {

// What the transfer tells the progress window and asks of the user.
class IDownloadView {
public:
    virtual ~IDownloadView() = default;
    virtual void Percent(int percent) = 0;
    virtual void Bar(bool on) = 0;
    // Text line 1, 2 or 3 of the window.
    virtual void Line(int line, const std::string& text) = 0;
    virtual bool AbortRequested() = 0;
    // The download ended with this result (closes the window).
    virtual void Done(bool result) = 0;
    // A question with Retry and Cancel; true for Retry.
    virtual bool AskRetry(const std::string& caption, const std::string& text) = 0;
};

enum TDownloadMode : uint8_t { dlmAlles = 1, dlmFast = 2, dlmNormal = 3 };

class TDownloadTransfer {
public:
    // The command set and the view are borrowed; log may be null.
    TDownloadTransfer(TDyraProtokollRS232& protokoll, IDownloadView& view, anvira::TProtokollDatei* log);

    void SetDetailBox(TDetailBoxFn fn) { detailBox_ = std::move(fn); }

    // Mode 1 with userMemAlles; mode 2 when the old image marks bytes and the device reports the
    // old image's identifier (the first four bytes of the download information); else mode 3.
    static uint8_t ChooseMode(bool userMemAlles, const anvira::THexFileData* oldImage, const uint8_t zielInfo[12],
                              const uint8_t oldInfo[12]);
    // Chooses the mode and downloads the window 0x200000..0x7FFEFF.
    bool SoftwareDownload(bool userMemAlles, anvira::THexFileData& newImage, const anvira::THexFileData* oldImage,
                          const uint8_t zielInfo[12], const uint8_t oldInfo[12]);
    // True when every block was written and checked.
    bool DoDownload(const std::string& title, anvira::THexFileData& newImage, const anvira::THexFileData* oldImage,
                    uint8_t init, uint32_t start, uint32_t end, uint8_t mode);
    bool BlockUebertragung(uint8_t mode, uint8_t init, anvira::THexFileData& image, uint32_t start, uint32_t end);
    // Percentage and line 3 for the address about to be written (at most every 250 ms).
    void Anzeige(uint32_t address, uint8_t length);

    // 0xFFFF minus the 16-bit sum of what the device holds from start to end after the block:
    // the image's data where the image holds the byte (it is marked, or was marked as read:
    // `held`, the marks before the preparation, indexed from the image's start), and elsewhere
    // the init byte, which the download start filled the block with (or, in Fast mode, which
    // the download that erased the block last filled it with).
    static uint16_t ExpectedChecksum(const anvira::THexFileData& image, uint32_t start, uint32_t end, uint8_t init,
                                     const std::vector<uint8_t>* held = nullptr);

    static constexpr uint32_t kWindowStart = TDownloadRS232::kSoftwareFirst;
    static constexpr uint32_t kWindowEnd = TDownloadRS232::kSoftwareLast;
    static constexpr uint8_t kRunLength = 16;

    // Settings of the worker.
    uint32_t DelayShow = 1000;
    uint8_t InitValue = 255;
    bool ProgressByAdress = false;

    // The worker's result; an abort sets it to false.
    bool bResult = false;
    // The last DoDownload ended by the user's abort.
    bool Aborted() const { return aborted_; }
    // The last DoDownload sent a download start (which may have changed the device's memory).
    bool MemoryTouched() const { return touched_; }

    // Transfer state.
    uint8_t DownloadMode = 0;
    uint32_t dwBytesToProg = 0;
    uint32_t dwBytesProged = 0;
    uint32_t dwBytesToProgRest = 0;
    uint32_t dwProgStartTime = 0;
    uint32_t dwAddrStart = 0;
    uint32_t dwAddrEnde = 0;

private:
    void WriteLog(const std::string& text);
    // Waits until ms have passed since the mark, or until an abort is requested.
    void WaitSinceMark(uint32_t mark, uint32_t ms);
    [[noreturn]] void UnknownMode(const char* function);

    TDyraProtokollRS232& protokoll_;
    IDownloadView& view_;
    anvira::TProtokollDatei* log_;
    TDetailBoxFn detailBox_;
    // Ends the block as the user's abort does: the result false, the window closed.
    bool EndOnAbort();

    // The image's marks as read, during a DoDownload that changes them (Fast).
    const std::vector<uint8_t>* held_ = nullptr;
    bool aborted_ = false;
    bool touched_ = false;
    bool haveNextUpdate_ = false;
    uint32_t nextUpdate_ = 0;
};

} // namespace istren
