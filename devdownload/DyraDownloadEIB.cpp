/*
 * Exported entry point for one EIB download. It builds the log folder from the common documents
 * folder, the distributor folder and a cleaned folder part of the settings name. It then opens the
 * settings store and the download log and runs a TDownloadEIB job. User aborts and protocol errors
 * are shown in an error box and empty the old data; configuration errors are shown by the export
 * function; any other exception just gives false.
 */
#include "devdownload/DyraDownloadEIB.h"

#include <memory>
#include <string>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/DateiName.h"
#include "devdownload/DownloadEIB.h"
#include "devdownload/Exceptions.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "platform/profile/ShellFolders.h"

namespace istren {
namespace {

constexpr const char* kDefaultLog = "ProtokollDatei.log";
constexpr unsigned kErrorBox = platform::MB_SETFOREGROUND | platform::MB_ICONERROR;  // 0x10010
enum : int { TXT_DOWNLOAD_DYRA = 22070, TXT_ABBRUCH = 22071 };

// A plain file name: no path separator, not "." or "..", not empty.
bool PlainName(const std::string& name) {
    // The explicit length 3 keeps the NUL in the search set; a C-string literal would end before
    // it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The folder part of the settings name below the installation's folder: only plain names, so
// that it cannot lead out of the documents folder.
std::string SafeFolderPart(const std::string& dir) {
    // Example: "a/../b\\c" splits into "a", "..", "b" and "c"; ".." is dropped, giving "/a/b/c".
    // Empty parts from doubled, leading or trailing separators are dropped as well, and an empty
    // dir gives "".
    std::string out, part;
    auto flush = [&] {
        if (PlainName(part)) out += "/" + part;
        part.clear();
    };
    for (char c : dir) {
        if (c == '/' || c == '\\') flush();
        else part += c;
    }
    flush();
    return out;
}

// The window argument is ignored, so the box has no owner.
void Box(void*, const std::string& text) { platform::ShowMessageBox(text, Text(TXT_DOWNLOAD_DYRA), kErrorBox); }

bool Run(esmund::TEts2Cdi* ets2, platform::TMemoryStream* oldData, platform::TMemoryStream* newData,
         void* ownerWindow, int32_t deviceId, uint16_t newPhysAddr, uint16_t oldPhysAddr,
         esmund::tagEIB_BASE_PROGRAMMING prog, uint16_t mode, uint32_t reserved, const std::string& name) {
    const std::string folderPart = SafeFolderPart(TDateiName(name.c_str()).Dir);
    std::string docs;
    {
        TMyRegistryDyraCl reader(name, platform::KEY_READ, false);
        reader.ReadRegString(platform::HKEY_LOCAL_MACHINE, TMyRegistryDyraCl::kShellFoldersKey, "Common Documents",
                             docs, "Common Documents: Dir Not FOUND");
    }
    // The check runs after the reader is released; a missing folder throws to DyraDownloadEIB,
    // which shows the text.
    if (!platform::DirectoryExists(docs)) throw EConfigDataDyraCl("Common-Directory not found:\n " + docs);
    const std::string logFolder =
        docs + "/Torvin/Olvane/" + TMyRegistryDyraCl::DistributorFolder(name) + folderPart;

    TMyRegistryDyraCl settings(name, true);
    std::string file = settings.ReadString("DownloadLog", "Datei", kDefaultLog);
    // A stored name with a separator or dot name falls back to the default, so the log stays
    // inside logFolder.
    if (!PlainName(file)) file = kDefaultLog;
    anvira::TProtokollDatei log(logFolder + "/" + file);
    log.enabled = settings.ReadBool("DownloadLog", "Protokoll", false);
    log.Reset("DyraDownloadEIB()");

    bool result = false;
    try {
        TDownloadEIB job(nullptr, &settings, &log, ets2, oldData, newData, ownerWindow, deviceId, newPhysAddr,
                         oldPhysAddr, prog, mode, reserved);
        result = job.Execute();
    } catch (const E_UserAbbruch&) {
        Box(ownerWindow, Text(TXT_ABBRUCH));
        // The old data is emptied only for these two kinds of exception; any other exception
        // leaves Run and ends as false in the export without clearing it.
        if (oldData) oldData->Clear();
    } catch (const anvira::E_ErrorStr& e) {
        Box(ownerWindow, e.ErrorText);
        if (oldData) oldData->Clear();
    }
    return result;
}

} // namespace
} // namespace istren

bool DyraDownloadEIB(esmund::TEts2Cdi* ets2, platform::TMemoryStream* oldData, platform::TMemoryStream* newData,
                     void* ownerWindow, int32_t deviceId, uint16_t newPhysAddr, uint16_t oldPhysAddr,
                     esmund::tagEIB_BASE_PROGRAMMING prog, uint16_t mode, uint32_t reserved, const char* settingsName) {
    // Every failure ends here: the host cannot catch this library's exceptions.
    try {
        // A null settingsName becomes "", so Run always gets a valid string.
        return istren::Run(ets2, oldData, newData, ownerWindow, deviceId, newPhysAddr, oldPhysAddr, prog, mode,
                           reserved, settingsName ? settingsName : "");
    } catch (const istren::EConfigDataDyraCl& e) {
        // This catches the missing-folder error from Run, which has no box of its own.
        istren::Box(ownerWindow, e.what());
    } catch (...) {
        // already reported where it arose
    }
    return false;
}
