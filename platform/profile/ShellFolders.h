#pragma once
// The Windows shell folders the programs use, mapped to XDG folders. Each can be relocated by an
// environment variable (a set but empty variable means the folder is not configured at all):
//
//   folder             variable                  default
//   Common AppData     ANVIRA_COMMON_APPDATA     $XDG_DATA_HOME/anvira-common       (created when missing)
//   Common Documents   ANVIRA_COMMON_DOCUMENTS   $XDG_DATA_HOME/anvira-common-documents (created when missing)
//   Local AppData      ANVIRA_LOCAL_APPDATA      $XDG_CONFIG_HOME                   (created when missing)
//   Personal           ANVIRA_PERSONAL           XDG documents folder: $XDG_DOCUMENTS_DIR, else the entry of
//                                                $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents
//   temporary folder   TMPDIR                    /tmp
//
// XDG_DATA_HOME defaults to $HOME/.local/share, XDG_CONFIG_HOME to $HOME/.config.
// The machine-wide folders of Windows lie in the user's data folder here, because the programs
// write into them (the installation's settings, the download library's files) with user rights.
// A folder given by a variable is taken as it is and never created: a missing one is reported
// by the callers as on Windows.
//
// The program folder (where Publisher.ini and the help file lie) is the folder of the running
// executable, or ANVIRA_PROGRAM_DIR when that is set.
#include <string>

namespace platform {

enum class ShellFolder { CommonAppData, CommonDocuments, LocalAppData, Personal };

// The folder without a trailing slash; empty when the folder is not configured.
std::string ShellFolderPath(ShellFolder folder);

// The temporary folder with a trailing slash.
std::string TempFolder();

// Full path of the running program (in ANVIRA_PROGRAM_DIR when that is set).
std::string ProgramFile();
// The program's folder with a trailing slash.
std::string ProgramFolder();

std::string HomeFolder();
std::string XdgConfigHome();
std::string XdgDataHome();

// File-name helpers in the manner of the class library.
bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);
// Creates the folder with every missing level; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Creates the last level only; true on success.
bool CreateDir(const std::string& path);
// The folder part of a path, with its trailing slash ("" when there is none).
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

} // namespace platform
