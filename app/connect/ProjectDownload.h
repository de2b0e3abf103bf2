#pragma once
// The project download job of the firmware connection: checks the device's hardware and
// firmware, stops its application, writes the download image into the project area
// 0x200000 to 0x7FFEFF in pages of 64 KiB sent as blocks of 240 bytes (blocks of only 0xFF
// are left out), compares each page's checksum with the image, sends a page once more when
// they differ, and starts the application again. Every page of the area is announced and
// checked, so that the device holds nothing else; the progress figure is the share of the
// requests of all pages that have gone out (announcement, blocks with data, stop and checksum
// of each), so that it moves while the empty pages are checked and reaches 100 % only when the
// last page has been checked.
#include <cstdint>
#include <functional>
#include <string>

namespace anvira::connect {

class TFirmwareConnection;
struct TExpectedAnswer;

enum class TProjectDownloadStep : uint16_t {
    AT_DLProjNone = 0x001,           // resets the job, asks for the system information
    AT_DLProjSystemAbfrage = 0x002,  // checks hardware and firmware, reads the download information
    AT_DLProjProjectAbfrage = 0x004, // stops the device's application
    AT_DLProjApplStop = 0x008,       // retriggers the watchdog before a page
    AT_DLWatchdogRetrigger = 0x010,  // announces the page
    AT_DLProjDownload = 0x020,       // sends the next block with data, or ends the page
    AT_DLProjBlockende = 0x040,      // asks for the page checksum
    AT_DLProjChecksumme = 0x080,     // compares it: next page, the page again, or the end
    AT_DLProjApplStart = 0x100,      // starts the device's application
    AT_DLProjReady = 0x200,          // ends the job successfully
    AT_DLProjError = 0x400,          // ends the job as failed
    AT_DLProjUserAbort = 0x800,      // ends the job as cancelled
};
const char* StepName(TProjectDownloadStep step);

class TProjectDownload {
public:
    static constexpr uint32_t kAreaStart = 0x200000;
    static constexpr uint32_t kAreaEnd = 0x7FFEFF;
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr uint32_t kBlockSize = 240;
    static constexpr uint32_t kFirmwareIdAddress = 0x20056E;
    static constexpr uint32_t kDownloadInfoAddress = 0x200036;
    static constexpr uint8_t kDownloadInfoSize = 12;

    explicit TProjectDownload(TFirmwareConnection& connection) : c_(connection) {}

    // One run: performs steps until one has sent a request (true) or the job has ended.
    bool Execute();
    // The cancel button: the abort step, unless the application start has gone out.
    void Cancel();
    // A wrong answer: the job ends as failed with the detail behind text 205.
    void Fail(const std::string& detail);
    // Back to the first step for the next job.
    void Reset();

    TProjectDownloadStep Step() const { return step_; }
    bool FinalCommandSent() const { return finalSent_; }

private:
    void SetStep(TProjectDownloadStep step);
    // The requests one page takes: watchdog retrigger, announcement, its blocks with data,
    // stop and checksum.
    uint32_t PageRequests(uint32_t start, uint32_t size) const;
    // Sends a request of the pages and counts it for the figure.
    bool PageRequest(const TExpectedAnswer& expected, const std::function<void()>& send);
    // Shows the figure: always at a page's start, else only when it changed and the blocks
    // do not show their addresses instead.
    void ShowFigure(bool pageStart);

    TFirmwareConnection& c_;
    TProjectDownloadStep step_ = TProjectDownloadStep::AT_DLProjNone;
    bool finalSent_ = false;
    uint32_t requestsTotal_ = 0;  // of all pages, a page sent again included
    uint32_t requestsSent_ = 0;
    uint32_t figure_ = 0;         // shown last; it never goes back
};

} // namespace anvira::connect
