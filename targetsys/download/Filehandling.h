#pragma once
// TFilehandling: the old-data file "X%08X.epf" of a project id, which records what the last
// download sent so that the next one can send only the changes.
//
// The file lives in the tool's work folder, below the relative folder of the setting
// [Zielsystem] ProjektPfad. Paths are joined with '/'; a setting that is absolute or climbs
// out of the work folder is refused. Without a work folder the temporary folder is used (as
// for the trace file), never the root.
#include <cstdint>
#include <string>

#include "platform/Stream.h"

namespace holmar {

class TZielsystem;

// "X" + the id in eight upper-case hex digits + ".epf".
std::string OldDataFileName(uint32_t dwProjektId);
// The folder of the old-data files: work folder + the relative setting, '/'-joined. Throws
// EZielsystem for a setting that is absolute or leaves the work folder.
std::string OldDataFolder(const std::string& sWorkPath, const std::string& sProjektPfad);

class TFilehandling {
public:
    explicit TFilehandling(TZielsystem* pZs) : pZs(pZs) {}

    std::string ProjektPfad();
    static std::string MakeFileName(uint32_t dwProjektId) { return OldDataFileName(dwProjektId); }
    std::string FullName(uint32_t dwProjektId);
    // The old-data file of the id in a folder that ProjektPfad gave.
    static std::string FullName(std::string folder, uint32_t dwProjektId);
    // Saves the stream under the new project id, through a temporary file renamed over the
    // target, so that a failed save leaves no half file.
    void WriteNewDataToFile(platform::TMemoryStream* pStream);
    void DeleteOldDataFile();
    bool ReadOldDataFromFile(platform::TMemoryStream* pStream);

private:
    TZielsystem* pZs;
};

} // namespace holmar
