// Device data of the project and the flash application image read from them.
#include <cstring>

#include "app/project/ProjectData.h"
#include "app/project/ProjectFileAccess.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace anvira {

namespace {
// Last addresses at which a word, a double word and a byte run still end inside the readable
// window (the last byte of the image is never delivered).
constexpr uint32_t kLastReadable = TProjectData::FlashEnd - 1;
} // namespace

// Searches only up to the first zero byte, so a block name that appears only behind a zero is not
// found; for example "ab\0" followed by the name gives npos. Empty data also gives npos.
size_t TProjectData::FlashBlockAt(std::string_view deviceData) {
    if (deviceData.empty())
        return std::string_view::npos;
    return deviceData.substr(0, strnlen(deviceData.data(), deviceData.size())).find(FlashBlockName);
}

// Reads the image only when the block name is present. On success the project id comes from the
// image's double word at ProjectIdAddress and also becomes the image's Name as decimal text. With
// no image object, no data, no block or a failed read, it returns false and leaves projectId_
// unchanged.
bool TProjectData::ReadFlashApplikation() {
    if (!flash_ || deviceData_->Size() == 0)
        return false;
    const std::string_view data(reinterpret_cast<const char*>(deviceData_->Memory()),
                                static_cast<size_t>(deviceData_->Size()));
    if (FlashBlockAt(data) == std::string_view::npos)
        return false;
    bool ok = false;
    try {
        ok = flash_->Read(*deviceData_, std::string(FlashBlockName));
    } catch (...) {
        // The image has shown its error box already.
        ok = false;
    }
    // Rewinds on both outcomes, so later reads of the device data start at its beginning.
    deviceData_->SetPosition(0);
    if (ok) {
        projectId_ = GetFlashDWord(ProjectIdAddress);
        flash_->Name = std::to_string(projectId_);
    }
    return ok;
}

// Reads little-endian: the byte at address is the low byte. Bytes 0x34, 0x12 give 0x1234.
// Addresses below FlashStart or above FlashEnd - 2 give 0 without reading.
uint16_t TProjectData::GetFlashWord(uint32_t address) const {
    if (!flash_ || address < FlashStart || address > kLastReadable - 1)
        return 0;
    return static_cast<uint16_t>(flash_->GetData(address) | (flash_->GetData(address + 1) << 8));
}

// Builds the value by shifting in bytes from the highest address down. Bytes 0x78 0x56 0x34 0x12
// at address..address+3 give 0x12345678. Out of range or with no image it gives 0, which cannot be
// told from a stored zero.
uint32_t TProjectData::GetFlashDWord(uint32_t address) const {
    if (!flash_ || address < FlashStart || address > kLastReadable - 3)
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | flash_->GetData(address + static_cast<uint32_t>(i));
    return v;
}

// With stopAtZero the copy ends after the first zero byte, and that byte is counted in the result.
// A range starting below FlashStart or running past FlashEnd zeroes the whole buffer and returns
// 0; the sum is taken in 64 bits so it cannot wrap.
int32_t TProjectData::GetFlashBuffer(uint32_t address, int32_t count, uint8_t* buffer, bool stopAtZero) const {
    if (count <= 0 || buffer == nullptr)
        return 0;
    if (!flash_ || address < FlashStart || static_cast<uint64_t>(address) + static_cast<uint64_t>(count) > FlashEnd) {
        std::memset(buffer, 0, static_cast<size_t>(count));
        return 0;
    }
    int32_t copied = 0;
    while (copied < count) {
        const uint8_t b = flash_->GetData(address + static_cast<uint32_t>(copied));
        buffer[copied++] = b;
        if (stopAtZero && b == 0)
            break;
    }
    return copied;
}

// Clears the device data first, so a failed read shows the error box and leaves the data empty.
// modified_ is set only when the file holds a readable flash image.
bool TProjectData::SetCompilerData(const std::string& fileName) {
    deviceData_->Clear();
    std::string bytes;
    int err = 0;
    if (fileaccess::ReadWholeFile(fileName, bytes, err) != fileaccess::TReadResult::Ok) {
        MsgBox("TProjectData::SetCompilerData:\r\nDatei konnte nicht gelesen werden:\r\n\r\n" +
                   platform::PathForMessage(fileName),
               "Fehler", platform::kStyleErrorOk);
        return false;
    }
    deviceData_->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    deviceData_->SetPosition(0);
    if (!ReadFlashApplikation())
        return false;
    modified_ = true;
    return true;
}

bool TProjectData::SetDeviceData(platform::TStream* stream) {
    if (stream == nullptr)
        return false;
    // Skips the copy when passed deviceData_ itself, since clearing first would destroy the
    // source.
    if (stream != deviceData_.get()) {
        deviceData_->Clear();
        deviceData_->CopyFrom(*stream, 0);
        deviceData_->SetPosition(0);
    }
    // Marks the project modified even when no image is found; in that case the project id is reset
    // to 0.
    modified_ = true;
    if (!ReadFlashApplikation()) {
        projectId_ = 0;
        return false;
    }
    return true;
}

} // namespace anvira
