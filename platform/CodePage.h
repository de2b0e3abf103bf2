#pragma once
// Conversion between the 8-bit UI code page (Windows-1252 by default) and UTF-8,
// used only where text crosses into Qt or the terminal.
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 bytes to UTF-8; the five undefined bytes map to U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);
// UTF-8 to Windows-1252; characters the code page lacks become '?'.
std::string Utf8ToCp1252(std::string_view text);
// A path (the file system's UTF-8 bytes) as it is shown inside a Windows-1252 message text.
// For display only: the result is never used to reach the file.
inline std::string PathForMessage(std::string_view path) { return Utf8ToCp1252(path); }

} // namespace platform
