/*
 * Locates, writes, reads and deletes the old-data file of a project id. ProjektPfad reads the
 * tool's setting, OldDataFolder turns it into a folder below the work folder, and FullName adds
 * the file name; all three file operations go through FullName. Deleting and reading use the
 * current id dwProjektIdIst, while writing uses the new id dwProjektId. Each step is written to
 * the trace log, with details indented one level.
 */
#include "targetsys/download/Filehandling.h"

#include <filesystem>
#include <vector>

#include "platform/profile/ShellFolders.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

// For example 0x1A2B gives "X00001A2B.epf".
std::string OldDataFileName(uint32_t dwProjektId) { return Format("X%08X.epf", dwProjektId); }

std::string OldDataFolder(const std::string& sWorkPath, const std::string& sProjektPfad) {
    // Trailing slashes are stripped, but a folder of just "/" keeps its slash.
    std::string folder = sWorkPath.empty() ? platform::TempFolder() : sWorkPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The setting may be written with either separator; it must stay below the work folder.
    const bool absolute = !sProjektPfad.empty() &&
                          (sProjektPfad[0] == '/' || sProjektPfad[0] == '\\' ||
                           (sProjektPfad.size() > 1 && sProjektPfad[1] == ':'));
    // The setting is split at either separator. Empty and "." parts vanish, and ".." drops the
    // last kept part; a ".." with nothing left to drop marks the path as climbing. For example
    // "a\b/../c" keeps a and c.
    std::vector<std::string> parts;
    std::string part;
    bool climbs = false;
    auto take = [&] {
        if (part == "..") {
            if (parts.empty()) climbs = true;
            else parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : sProjektPfad) {
        if (c == '/' || c == '\\') take();
        else part += c;
    }
    take();
    // Both tests cover the whole setting, so "a/../../b" is refused just like "/b" or "C:b".
    if (absolute || climbs)
        ZS_THROW(Text(TXT_EIB_ZIELSYSTEM), "ProjektPfad=\"" + sProjektPfad + "\"",
                 "ProjektPfad must be a folder below the work folder", "TFilehandling::ProjektPfad");
    // The separator is left out when the folder already ends in '/', so a root work folder gives
    // "/a/c", not "//a/c".
    for (const auto& p : parts) folder += (folder.empty() || folder.back() == '/' ? "" : "/") + p;
    return folder;
}

std::string TFilehandling::ProjektPfad() {
    // Without the tool's answer the folder is unknown: the work folder in its place would put the
    // old-data files where the next download does not look for them.
    bool read = false;
    const std::string setting = pZs->pProfile->ProfileRead("Zielsystem", "ProjektPfad", std::string(), &read);
    if (!read)
        ZS_THROW(Text(TXT_EIB_ZIELSYSTEM), "ProjektPfad", "the setting could not be read from the tool",
                 "TFilehandling::ProjektPfad");
    return OldDataFolder(pZs->sWorkPath, setting);
}

std::string TFilehandling::FullName(uint32_t dwProjektId) { return FullName(ProjektPfad(), dwProjektId); }

std::string TFilehandling::FullName(std::string folder, uint32_t dwProjektId) {
    // An empty folder yields "/" followed by the name.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + MakeFileName(dwProjektId);
}

namespace {
// One indented trace line.
void Indented(TZielsystem* pZs, const std::string& s) {
    TLogIndent indent(pZs->pLog);
    pZs->pLog->Write(s);
}
} // namespace

void TFilehandling::DeleteOldDataFile() {
    pZs->pLog->Write("*** TFilehandling::DeleteOldDataFile");
    const uint32_t id = pZs->dwProjektIdIst;
    // A zero id is only logged; the name is still built and the file still tried.
    if (id == 0) Indented(pZs, "-->!? dwProjektId == NULL");
    const std::string name = FullName(id);
    std::error_code ec;
    // With the error_code overload, a failing check counts as a missing file instead of throwing.
    if (std::filesystem::exists(name, ec)) {
        const bool ok = std::filesystem::remove(name, ec);
        Indented(pZs, Format("DeleteFile(): \"%s\" => %s", name.c_str(), ok ? "deleted" : "ERROR"));
    } else {
        Indented(pZs, Format("DeleteFile(): \"%s\" => NICHT vorhanden!", name.c_str()));
    }
}

void TFilehandling::WriteNewDataToFile(platform::TMemoryStream* pStream) {
    pZs->pLog->Write("*** TFilehandling::WriteNewDataToFile");
    const uint32_t id = pZs->dwProjektId;
    // Deleting and reading use dwProjektIdIst; the save needs the new id and refuses zero.
    if (id == 0)
        ZS_THROW(Text(TXT_EIB_ZIELSYSTEM), "dwProjektId == NULL", "dwProjektId == NULL",
                 "TFilehandling::WriteNewDataToFile");
    const std::string name = FullName(id);
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) pZs->pLog->Write(Format("FileExists(): \"%s\"", name.c_str()));
    // Written beside the target and renamed over it: the file is replaced whole or not at all.
    pStream->SaveToFile(name);
    pZs->pLog->Write(Format("SaveToFile(): \"%s\"", name.c_str()));
    Indented(pZs, pStream->Size() ? Format("Size[Byte]=%lu", static_cast<unsigned long>(pStream->Size()))
                                  : std::string("Size=\"keine Daten\""));
}

bool TFilehandling::ReadOldDataFromFile(platform::TMemoryStream* pStream) {
    pZs->pLog->Write("*** TFilehandling::ReadOldDataFromFile");
    const std::string name = FullName(pZs->dwProjektIdIst);
    // A missing file returns false and leaves the stream as it was. A file that fails to load
    // empties the stream and also returns false.
    bool ok = false;
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) {
        pZs->pLog->Write(Format("OldDataFile exists: \"%s\"", name.c_str()));
        try {
            pStream->LoadFromFile(name);
            ok = true;
        } catch (...) {
            pStream->Clear();
        }
    }
    // The size logged is that of the stream after the attempt, whether or not a file was loaded.
    Indented(pZs, pStream->Size() ? Format("Size[Byte]=%lu", static_cast<unsigned long>(pStream->Size()))
                                  : std::string("Size=\"no data\""));
    return ok;
}

} // namespace holmar
