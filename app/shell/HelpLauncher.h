#pragma once
// Opens the program's help file (text 248 in the program folder) with the desktop's viewer.
#include <functional>
#include <string>

namespace anvira {

// Opens a file with the desktop's viewer; true when the viewer was started.
using THelpOpener = std::function<bool(const std::string& path)>;
// Replaces the opener (tests); an empty function restores QDesktopServices.
void SetHelpOpener(THelpOpener opener);

// Full path of the help file: the program folder followed by text 248.
std::string HelpFilePath();

// Opens the help file when it exists; otherwise, or when no viewer starts, tells the user in
// the program message box. Returns true when the viewer was started.
bool ShowHelpFile();

} // namespace anvira
