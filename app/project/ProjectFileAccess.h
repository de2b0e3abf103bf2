#pragma once
// Whole-file reads and replacing writes of the project model, with the system's reason of a
// failure kept for a German message (the platform streams only raise English texts).
#include <cstddef>
#include <string>

namespace anvira::fileaccess {

// Largest file that is read whole (project files and device data are a few MB).
inline constexpr size_t kMaxFileSize = 256u << 20;

enum class TReadResult { Ok, Failed, TooLarge };

// Reads a regular file whole into bytes. Failed sets err (errno; EISDIR for a folder, EINVAL
// for another non-file such as a pipe or device, which is never opened for reading).
TReadResult ReadWholeFile(const std::string& path, std::string& bytes, int& err);

// Replaces the content of path: written to a temporary file in its folder, flushed and renamed
// over it, so that the old file stays whole on any failure. A symbolic link is followed: its
// target gets the new content. An existing file that the user may not write, or whose
// permission bits give nobody write access (the read-only attribute: refused also for the
// superuser), is left alone: false with readOnly set. False with err (errno) on any other
// failure; no temporary file stays behind.
bool ReplaceFile(const std::string& path, const void* data, size_t size, int& err, bool& readOnly);

// The German reason of a failed read or write (Windows-1252), one sentence.
std::string ReasonText(int err, bool writing);

// The complete messages of a project file that could not be read or written, naming the file
// (converted for display) and the reason.
std::string ReadFailureMessage(const std::string& path, int err);
std::string WriteFailureMessage(const std::string& path, int err, bool readOnly);

} // namespace anvira::fileaccess
