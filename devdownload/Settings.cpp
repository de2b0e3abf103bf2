/*
 * Implements both IDyraSettings stores. TMapDyraSettings keeps texts in a map keyed by section and
 * key, and parses them when they are read. TMyRegistryDyraCl, built with use files, finds
 * Global2.ini and Local.ini through the registry's shell-folder values and compares their
 * [Version] entries once, in FindFiles. After that, every typed read takes its file from
 * ReadFileFor and every write goes to Local.ini. The IDyraSettings overloads pass an empty file
 * name into the overloads that take a file. Without use files, each file name given by the caller
 * is passed on unchanged.
 */
#include "devdownload/Settings.h"

#include <cerrno>
#include <cstdlib>

#include "devdownload/Exceptions.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ShellFolders.h"

namespace istren {

// ---- TMapDyraSettings --------------------------------------------------------------------------

const std::string* TMapDyraSettings::Get(const std::string& section, const std::string& key) const {
    // The lookup is exact on both section and key, with no case folding.
    auto it = values_.find({section, key});
    return it == values_.end() ? nullptr : &it->second;
}

std::string TMapDyraSettings::ReadString(const std::string& section, const std::string& key, const std::string& def) {
    const std::string* v = Get(section, key);
    return v ? *v : def;
}

bool TMapDyraSettings::ReadBool(const std::string& section, const std::string& key, bool def) {
    // A stored "2" reads true, "0" reads false, and text that is not a number gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// strtol with base 0 reads "0x1F" as 31 and "010" as 8. Trailing text such as "12abc", an
// out-of-range value (errno set), or a value outside int32 gives def, and so does an empty text.
int32_t TMapDyraSettings::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
    const std::string* v = Get(section, key);
    if (!v || v->empty()) return def;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(v->c_str(), &end, 0);
    if (errno || *end || n < INT32_MIN || n > INT32_MAX) return def;
    return int32_t(n);
}

void TMapDyraSettings::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    Set(section, key, std::to_string(value));
}

void TMapDyraSettings::WriteBool(const std::string& section, const std::string& key, bool value) {
    Set(section, key, value ? "1" : "0");
}

// Stores "0", the same as WriteBool with false, so a later read gives false whatever the default.
void TMapDyraSettings::ConsumeFlag(const std::string& section, const std::string& key) { WriteBool(section, key, false); }

// ---- TMyRegistryDyraCl -------------------------------------------------------------------------

namespace {

constexpr const char* kProductFolder = "/Torvin/Olvane/";

} // namespace

// FindFiles runs only with use files; without them both file names stay empty.
TMyRegistryDyraCl::TMyRegistryDyraCl(const std::string& distributor, bool useFiles)
    : anvira::TMyRegistryCl(), useFiles_(useFiles) {
    if (useFiles_) FindFiles(distributor);
}

TMyRegistryDyraCl::TMyRegistryDyraCl(const std::string& distributor, uint32_t access, bool useFiles)
    : anvira::TMyRegistryCl(access), useFiles_(useFiles) {
    if (useFiles_) FindFiles(distributor);
}

// The three-character string puts NUL into the separator set. "a/b", "x\\y", "." and ".." all give
// "Default", while an empty name passes through unchanged.
std::string TMyRegistryDyraCl::DistributorFolder(const std::string& distributor) {
    if (distributor == "." || distributor == ".." ||
        distributor.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return "Default";
    return distributor;
}

void TMyRegistryDyraCl::FindFiles(const std::string& distributor) {
    const std::string folder = kProductFolder + DistributorFolder(distributor) + "/";

    std::string common;
    ReadRegString(platform::HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common AppData", common,
                  "Common AppData: Dir Not FOUND");
    // The common folder must exist; its text, as read, goes into the exception message.
    if (!platform::DirectoryExists(common)) throw EConfigDataDyraCl("Common-Directory not found:\n " + common);
    const std::string global = common + folder + "Global2.ini";

    std::string localBase;
    ReadRegString(platform::HKEY_CURRENT_USER, kShellFoldersKey, "Local AppData", localBase,
                  "Local AppData: Dir NOT FOUND");
    if (!platform::DirectoryExists(localBase)) throw EConfigDataDyraCl("Local-Directory not found:\n " + localBase);
    const std::string local = localBase + folder + "Local.ini";

    const std::string localFolder = platform::ExtractFilePath(local);
    // ForceDirectories creates the missing levels, and CreateDir is tried if it fails. Only
    // Local.ini's folder is created; Global2.ini's folder is not.
    if (!platform::ForceDirectories(localFolder) && !platform::CreateDir(localFolder))
        throw EConfigDataDyraCl("Cannot create directory:\n " + localFolder);

    globalFile_ = global;
    localFile_ = local;
    // The defaults make a missing entry count as a difference. With no Version in either file the
    // values are 1 and 0, so every read comes from Global2.ini.
    int32_t globalVersion = 1, localVersion = 0;
    anvira::TMyRegistryCl::ReadInteger(globalFile_, "Version", "Version", globalVersion, 1);
    anvira::TMyRegistryCl::ReadInteger(localFile_, "Version", "Version", localVersion, 0);
    versionDiffers_ = globalVersion != localVersion;
}

bool TMyRegistryDyraCl::KeyExists(const std::string& file, const std::string& section, const std::string& key) {
    // With use files an empty name means Local.ini; the reference binds either to the member or to
    // the argument, and both outlive the call.
    const std::string& name = (useFiles_ && file.empty()) ? localFile_ : file;
    std::string value;
    anvira::TMyRegistryCl::ReadString(name, section, key, value, kNoEntry);
    // A key with an empty value reads as empty text, which is not kNoEntry, so it counts as
    // present.
    return value != kNoEntry;
}

std::string TMyRegistryDyraCl::ReadFileFor(const std::string& file, const std::string& section,
                                           const std::string& key) {
    // Without use files the caller's file name is used as given.
    if (!useFiles_) return file;
    // With different versions Local.ini is written by another installation: Global2.ini counts.
    if (versionDiffers_) return globalFile_;
    // With equal versions Local.ini wins key by key; a key missing there is read from Global2.ini.
    return KeyExists(localFile_, section, key) ? localFile_ : globalFile_;
}

bool TMyRegistryDyraCl::ReadString(const std::string& file, const std::string& section, const std::string& key,
                                   std::string& value, const std::string& def) {
    return anvira::TMyRegistryCl::ReadString(ReadFileFor(file, section, key), section, key, value, def);
}

bool TMyRegistryDyraCl::ReadInteger(const std::string& file, const std::string& section, const std::string& key,
                                    int32_t& value, int32_t def) {
    return anvira::TMyRegistryCl::ReadInteger(ReadFileFor(file, section, key), section, key, value, def);
}

bool TMyRegistryDyraCl::ReadBool(const std::string& file, const std::string& section, const std::string& key,
                                 bool& value, bool def) {
    return anvira::TMyRegistryCl::ReadBool(ReadFileFor(file, section, key), section, key, value, def);
}

bool TMyRegistryDyraCl::WriteInteger(const std::string& file, const std::string& section, const std::string& key,
                                     int32_t value) {
    // With use files the file argument is ignored and Local.ini is written.
    return anvira::TMyRegistryCl::WriteInteger(useFiles_ ? localFile_ : file, section, key, value);
}

bool TMyRegistryDyraCl::WriteBool(const std::string& file, const std::string& section, const std::string& key,
                                  bool value) {
    return anvira::TMyRegistryCl::WriteString(useFiles_ ? localFile_ : file, section, key, value ? "1" : "0");
}

std::string TMyRegistryDyraCl::ReadString(const std::string& section, const std::string& key, const std::string& def) {
    std::string value;
    // The empty file name selects the file rule when use files is on.
    ReadString(std::string(), section, key, value, def);
    return value;
}

bool TMyRegistryDyraCl::ReadBool(const std::string& section, const std::string& key, bool def) {
    bool value = def;
    ReadBool(std::string(), section, key, value, def);
    return value;
}

int32_t TMyRegistryDyraCl::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
    int32_t value = def;
    ReadInteger(std::string(), section, key, value, def);
    return value;
}

void TMyRegistryDyraCl::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteInteger(std::string(), section, key, value);
}

void TMyRegistryDyraCl::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteBool(std::string(), section, key, value);
}

void TMyRegistryDyraCl::ConsumeFlag(const std::string& section, const std::string& key) {
    WriteBool(std::string(), section, key, false);
    // A request left standing in Global2.ini would come back: through the version rule at once,
    // and through the main program's copy into Local.ini at its next start.
    if (useFiles_ && KeyExists(globalFile_, section, key)) {
        // Global2.ini is rewritten only when the key reads true there, so a false value there
        // leaves that file as it is.
        bool global = false;
        anvira::TMyRegistryCl::ReadBool(globalFile_, section, key, global, false);
        if (global) anvira::TMyRegistryCl::WriteString(globalFile_, section, key, "0");
    }
}

} // namespace istren
