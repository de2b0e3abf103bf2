/*
 * Thin forwarders from the shell to the platform's folder and file functions; an empty path counts
 * as not existing without asking the platform.
 */
#include "app/shell/ShellPlatform.h"

#include "platform/profile/ShellFolders.h"

namespace anvira {

std::string ShellTempFolder() { return platform::TempFolder(); }
std::string ShellProgramFile() { return platform::ProgramFile(); }
std::string ShellProgramFolder() { return platform::ProgramFolder(); }
bool ShellFileExists(const std::string& path) { return !path.empty() && platform::FileExists(path); }

} // namespace anvira
