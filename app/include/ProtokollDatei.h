#pragma once
// Append-only text log file: Reset starts a new file with one line, WriteLine appends one
// time-stamped line. Nothing is written while the owner has not set `enabled`. The file is
// opened and closed for every line, so each line is on disk when the call returns.
#include <string>

namespace anvira {

class TProtokollDatei {
public:
    explicit TProtokollDatei(std::string fileName) : fileName_(std::move(fileName)) {}

    // Creates the file or empties it and writes text + CR LF. False when disabled or when
    // an exception occurred; a file that cannot be created is skipped and still gives true.
    bool Reset(const std::string& text);
    // Appends "<time> <text>" + CR LF to the existing file; same results as Reset.
    bool WriteLine(const std::string& text);

    const std::string& FileName() const { return fileName_; }

    // The owner switches writing on and off directly.
    bool enabled = false;

private:
    std::string fileName_;
};

// One log line as WriteLine writes it: time of day (hh:mm:ss), a blank, the text, CR LF.
std::string FormatLogLine(const std::string& timeOfDay, const std::string& text);

// The current local time of day as hh:mm:ss.
std::string CurrentTimeOfDay();

} // namespace anvira
