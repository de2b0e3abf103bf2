#pragma once
// Checks the project file reader makes before a file replaces the record: whether the file was
// cut short, and the errors of the hex image kept while the flash application is read, so that
// the open reports them once, naming the file's line, instead of the image's own box.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/include/HexFileData.h"

namespace anvira::projectfile {

// What a file that was cut short lacks. Files the program writes always hold the line
// "</Config>" and keep their device data whole; a device-data document (device data beginning
// with "<") closes its flash application block with a tag line and ends with a closing tag line.
struct TMissing {
    bool configEnd = false;   // no line "</Config>"
    bool flashEnd = false;    // the flash application block runs to the end of the file
    std::string cutLine;      // the document's last line when it is no whole closing tag line
    explicit operator bool() const { return configEnd || flashEnd || !cutLine.empty(); }
};
TMissing MissingEnds(bool configEndFound, std::string_view device);

// The one warning of a file that was cut short: lead names the file ("Die Projektdatei "…" ist
// unvollständig:"), then each missing part on a line of its own; noFlash adds the notice that
// the project holds no device data.
std::string MissingWarning(const TMissing& missing, const std::string& lead, bool noFlash);

// Device data of a cut file without their last, unfinished line: a record cut in the middle is
// no faulty record of the file.
std::string_view WithoutCutLine(std::string_view device);

// Keeps the first error of a hex image instead of showing it, and raises as the image expects.
class TKeptHexErrors : public THexErrorPolicy {
public:
    explicit TKeptHexErrors(const THexErrorPolicy& usual) : usual_(usual) {}

    std::string_view EvaluatorClass() const override { return usual_.EvaluatorClass(); }
    [[noreturn]] void Raise(const THexFileData& image, std::string_view method, std::string_view core,
                            int line) const override;
    void ShowReadException(const std::string& message) const override;

    bool Raised() const { return raised_; }
    const std::string& Method() const { return method_; }
    const std::string& Core() const { return core_; }
    // Stream position of the line the image was reading when the error was found.
    uint32_t LinePos() const { return linePos_; }

private:
    void Keep(std::string_view method, std::string_view core, uint32_t linePos) const;

    const THexErrorPolicy& usual_;
    mutable bool raised_ = false;
    mutable std::string method_;
    mutable std::string core_;
    mutable uint32_t linePos_ = 0;
};

// Reads the records of a text into an image (behind the tag line of section, or from the start
// when section is empty) with the image's errors kept instead of shown. On a fault: false, the
// offset of the line at fault (npos where the image named none: a missing tag line, or a text
// without records) and the German reason (empty where the image gave none).
bool ReadHexKept(THexFileData& image, std::string_view bytes, const std::string& section, size_t& faultAt,
                 std::string& reason);

// German reason of a kept error, from the image's method and core text.
std::string HexFaultReason(std::string_view method, std::string_view core);

// Line number (from 1) of a byte offset, lines ended by LF.
int LineAt(std::string_view bytes, size_t offset);
// The line holding the offset, without CR, at most 80 characters ("..." marks a longer one).
std::string LineTextAt(std::string_view bytes, size_t offset);

} // namespace anvira::projectfile
