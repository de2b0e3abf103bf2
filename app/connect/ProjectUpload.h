#pragma once
// The project upload job of the firmware connection: checks the device's hardware, reads the
// project data the device holds from 0x200000 up to the end address it reports (bounded to
// the project window) in reads of at most 240 bytes, and turns them into a device-data
// document with Garvo's Intel-HEX text, which replaces the project's device data only when
// the whole upload has succeeded. A failed or cancelled upload leaves the project as it was.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class TMemoryStream;
}

namespace anvira::connect {

class TFirmwareConnection;

enum class TProjectUploadStep : uint16_t {
    AT_ULProjNone = 0x001,           // resets the job, asks for the system information
    AT_ULProjSystemAbfrage = 0x002,  // checks the hardware, reads the download information
    AT_ULProjProjectAbfrage = 0x004, // starts the reading at 0x200000
    AT_ULProjUpload = 0x010,         // takes the answer, requests the next piece or finishes
    AT_ULProjReady = 0x040,          // builds the device-data document, ends the job
    AT_ULProjError = 0x080,          // ends the job as failed
    AT_ULProjUserAbort = 0x100,      // ends the job as cancelled
};
const char* StepName(TProjectUploadStep step);

// The device-data document of uploaded bytes that lie at 0x200000 up to end: the "<Device>"
// lines, the flash section with the Intel-HEX text, every line ended by CR LF. False with the
// assembler's message when it refuses the bytes.
bool MakeDeviceDataDocument(const uint8_t* data, std::size_t size, uint32_t end, platform::TMemoryStream& document,
                            std::string& error);

class TProjectUpload {
public:
    static constexpr uint32_t kAreaStart = 0x200000;
    static constexpr uint32_t kAreaLimit = 0x7FFF00;  // one past the project window
    static constexpr uint32_t kReadSize = 240;
    static constexpr uint32_t kDownloadInfoAddress = 0x200036;
    static constexpr uint8_t kDownloadInfoSize = 12;
    static constexpr int kDataOffset = 7;  // of the data in a read answer

    explicit TProjectUpload(TFirmwareConnection& connection) : c_(connection) {}

    bool Execute();
    void Cancel();
    void Fail(const std::string& detail);
    void Reset();

    TProjectUploadStep Step() const { return step_; }
    uint32_t ReadCount() const { return readCount_; }
    uint32_t Reads() const { return reads_; }
    uint32_t End() const { return end_; }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    void SetStep(TProjectUploadStep step) { step_ = step; }
    // Takes the bytes of the read answer just received; false (the job failing) when short.
    bool TakeAnswer();
    bool HandOver();

    TFirmwareConnection& c_;
    TProjectUploadStep step_ = TProjectUploadStep::AT_ULProjNone;
    uint32_t end_ = 0;
    uint32_t readCount_ = 0;  // bytes asked for by the outstanding read; 0: none outstanding
    uint32_t reads_ = 0;
    std::vector<uint8_t> data_;
};

} // namespace anvira::connect
