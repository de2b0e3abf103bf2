#pragma once
// The firmware download job of the firmware connection: checks the device's hardware, starts
// its firmware transfer, sends the image from 0 to 0xEFFFF as blocks of 240 bytes behind a
// 3-byte address (blocks of only 0xFF are left out), asks for the checksum of what the device
// received, and has the device install the firmware when it matches the image and discard it
// when it does not. The progress figure is the share of the blocks with data that have gone
// out: the empty blocks take no time.
#include <cstdint>
#include <string>

namespace anvira {
class THexFileData;
}

namespace anvira::connect {

class TFirmwareConnection;

enum class TFirmwareDownloadStep : uint8_t {
    AT_DLFWNone = 0x01,          // resets the job, asks for the system information
    AT_DLFWSystemAbfrage = 0x02, // checks the hardware, starts the firmware transfer
    AT_DLFWStart = 0x04,         // goes on to the blocks
    AT_DLFWDownload = 0x08,      // sends the next block with data, or asks for the check
    AT_DLFWCheck = 0x10,         // compares the checksum: install or discard
    AT_DLFWReady = 0x20,         // ends the job successfully
    AT_DLFWError = 0x40,         // ends the job as failed
    AT_DLFWUserAbort = 0x80,     // ends the job as cancelled
};
const char* StepName(TFirmwareDownloadStep step);

class TFirmwareDownload {
public:
    // The range the job sends and checksums, 4096 blocks of 240 bytes: a firmware file must hold
    // data in it, or the job would have the device install the erased range.
    static constexpr uint32_t kRangeStart = 0;
    static constexpr uint32_t kRangeEnd = 0xEFFFF;
    static constexpr uint32_t kBlockSize = 240;
    // Whether the image holds a byte the job sends, one other than 0xFF in its range: without
    // one no block goes out and the device's erased range passes the checksum.
    static bool SendsData(const THexFileData* image);

    explicit TFirmwareDownload(TFirmwareConnection& connection) : c_(connection) {}

    bool Execute();
    // The cancel button: the abort step, unless the install or the discard has gone out.
    void Cancel();
    // A wrong answer: the job ends as failed with the detail behind text 203.
    void Fail(const std::string& detail);
    void Reset();

    TFirmwareDownloadStep Step() const { return step_; }
    bool FinalCommandSent() const { return finalSent_; }

private:
    void SetStep(TFirmwareDownloadStep step);

    TFirmwareConnection& c_;
    TFirmwareDownloadStep step_ = TFirmwareDownloadStep::AT_DLFWNone;
    bool finalSent_ = false;
    uint32_t dataBlocks_ = 0;  // blocks of the range with data
    uint32_t blocksSent_ = 0;
    int figure_ = -1;          // shown last
};

} // namespace anvira::connect
