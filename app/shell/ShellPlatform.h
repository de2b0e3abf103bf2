#pragma once
// The few folder look-ups the shell needs from the platform layer.
#include <string>

namespace anvira {

// The per-user temporary folder, with a trailing slash.
std::string ShellTempFolder();
// Full path of the running program and its folder (with a trailing slash).
std::string ShellProgramFile();
std::string ShellProgramFolder();
bool ShellFileExists(const std::string& path);

} // namespace anvira
