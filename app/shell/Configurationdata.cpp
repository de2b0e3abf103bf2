/*
 * Reads and writes the program settings kept in Global2.ini and Local.ini through the registry
 * class, which here reads ini files and the registry alike. InitFolders turns the shell folders
 * and the distributor name into both files' paths and the data folder; Load and Save call it
 * first, so every other read and write depends on it. Load reads each setting with its own
 * default: ReadFlag and ReadInt look at Global2.ini first and let a value in Local.ini replace it,
 * while other settings come from one file only. The [Encryption] values are checked for length,
 * and Load ends by mirroring the download library's keys into Local.ini.
 */
#include "app/shell/Configurationdata.h"

#include "app/include/MyRegistry.h"
#include "platform/CodePage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ShellFolders.h"

namespace {

const char* const kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Maker folder and program folder below the shell folders; %s is the distributor name.
const char* const kFolderPattern = "/Torvin/Olvane/%s/";
// Placeholder for a language entry that is missing, an index outside a list, and a download key
// missing from Global2.ini.
const char* const kMissing = "---";

// The download library's keys, copied from Global2.ini into Local.ini at every start.
struct DownloadKey {
    const char* section;
    const char* key;
};
const DownloadKey kDownloadKeys[] = {
    {"Download", "MaxRepeat"},
    {"Download", "FlashTimeout"},
    {"Download", "ErrorStop"},
    {"Download", "DelayShow"},
    {"Download", "DelayAfterFirmwareDownload"},
    {"Download", "InitValue"},
    {"Download", "UserMemAlles"},
    {"Download", "AskBeforeFirmwareDL"},
    {"Download", "FlashFile"},
    {"Download", "BootFile"},
    {"Download", "ProgressByAdress"},
    {"Setup RS232 ComX", "Min"},
    {"Setup RS232 ComX", "Max"},
    {"Setup RS232 Default", "ComX"},
    {"Setup RS232 Default", "Baud"},
    {"Setup RS232 Default", "ManualConfiguration"},
    {"Setup RS232 Default", "Vid"},
    {"Setup RS232 Default", "Pid"},
    {"Setup RS232 Default", "DelayAfterDTR"},
    {"CDI", "EtsWorkDir"},
    {"DownloadRS232", "DelayAfterError"},
    {"DownloadRS232", "RxTimeout"},
    {"DownloadLog", "Datei"},
    {"DownloadLog", "Protokoll"},
    {"Zielsystem", "HardwareId1"},
    {"Zielsystem", "HardwareId2"},
    {"Zielsystem", "System.Soll.wFirmware"},
    {"Compiler", "PathCompilerOutput"},
};

// Puts the distributor name in place of %s, as plain text.
std::string WithDistributor(const std::string& pattern, const std::string& name) {
    std::string out = pattern;
    size_t at = out.find("%s");
    // Only the first "%s" is replaced; a pattern without one comes back unchanged. For example,
    // with the name "Default", "/a/%s/" becomes "/a/Default/".
    if (at != std::string::npos) out.replace(at, 2, name);
    return out;
}

// A name that would lead out of the product folder (a path separator, "." or "..") is no
// distributor folder.
bool UsableFolderName(const std::string& name) {
    // The set is built with length 2 so that it holds both '/' and the NUL character; a plain
    // literal would end at the NUL.
    return name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool ReadFlag(anvira::TMyRegistryCl& reg, const std::string& global, const std::string& local, const char* section,
              const char* key, bool def) {
    bool v = def;
    // The global read falls back to def, and the local read falls back to the global result. So a
    // key missing from Local.ini keeps Global2.ini's value, e.g. global true with no local entry
    // gives true.
    reg.ReadBool(global, section, key, v, def);
    reg.ReadBool(local, section, key, v, v);
    return v;
}

int32_t ReadInt(anvira::TMyRegistryCl& reg, const std::string& global, const std::string& local, const char* section,
                const char* key, int32_t def) {
    int32_t v = def;
    // Same order as ReadFlag: TimeoutClient=5000 in Global2.ini with no entry in Local.ini gives
    // 5000; an entry of 2000 in Local.ini gives 2000.
    reg.ReadInteger(global, section, key, v, def);
    reg.ReadInteger(local, section, key, v, v);
    return v;
}

} // namespace

// Both patterns keep their "%s"; InitFolders puts the distributor in only on the paths it builds,
// so repeated calls start from the same patterns.
TConfigData::TConfigData() : commonFolderPattern_(kFolderPattern), localFolderPattern_(kFolderPattern) {}

std::string TConfigData::At(const std::vector<std::string>& list, int index) {
    // A negative or too large index gives "---" instead of raising.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return kMissing;
    return list[static_cast<size_t>(index)];
}

bool TConfigData::SetAesKey(const std::string& v) {
    // The value is stored only after the length check, so a refused value never replaces the key
    // held.
    if (v.size() != kAesKeyLength) return false;
    Store(aesKey_, v);
    return true;
}

bool TConfigData::SetAesIV(const std::string& v) {
    if (v.size() != kAesIVLength) return false;
    Store(aesIV_, v);
    return true;
}

std::string TConfigData::ReadDistributor(const std::string& programFile) {
    anvira::TMyRegistryCl reg(platform::KEY_READ);
    std::string name;
    // A missing Publisher.ini or a missing key gives "Default".
    reg.ReadString(platform::ExtractFilePath(programFile) + "Publisher.ini", "Distributor", "Name", name, "Default");
    // A name that UsableFolderName refuses also falls back to "Default", so the distributor can
    // never step out of the product folder.
    return UsableFolderName(name) ? name : "Default";
}

void TConfigData::InitFolders(const std::string& programFile, std::string& global2Ini, std::string& localIni) {
    anvira::TMyRegistryCl reg(platform::KEY_READ);

    std::string common;
    // When the value is missing, the default text is what DirectoryExists checks and what the
    // exception names.
    reg.ReadRegString(platform::HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common AppData", common,
                      "Common AppData: Dir Not FOUND");
    if (!platform::DirectoryExists(common)) throw EConfigDataCl("Common-Directory not found:\n " + common);
    std::string global = common + commonFolderPattern_ + "Global2.ini";

    std::string localBase;
    reg.ReadRegString(platform::HKEY_CURRENT_USER, kShellFoldersKey, "Local AppData", localBase,
                      "Local AppData: Dir NOT FOUND");
    if (!platform::DirectoryExists(localBase)) throw EConfigDataCl("Local-Directory not found:\n " + localBase);
    std::string local = localBase + localFolderPattern_ + "Local.ini";

    std::string distributor = ReadDistributor(programFile);
    // The data folder is the common pattern without the file name, e.g. "<Common
    // AppData>/…/Default/", so it ends with a separator.
    std::string dataFolder = WithDistributor(common + commonFolderPattern_, distributor);
    global = WithDistributor(global, distributor);
    local = WithDistributor(local, distributor);

    const std::string localFolder = platform::ExtractFilePath(local);
    // CreateDir is tried only when ForceDirectories fails; the exception is raised only when both
    // fail.
    if (!platform::ForceDirectories(localFolder) && !platform::CreateDir(localFolder))
        throw EConfigDataCl("Cannot create directory:\n " + localFolder);

    // Members are set only after every point that can throw, so a failed InitFolders leaves the
    // earlier distributor and data folder in place.
    distributor_ = distributor;
    distributorKnown_ = true;
    dataFolder_ = dataFolder;
    global2Ini = global;
    localIni = local;
}

std::string TConfigData::GetDistributorFolder() {
    // Before the first InitFolders nothing is cached: each call reads Publisher.ini again.
    if (!distributorKnown_) return ReadDistributor(platform::ProgramFile());
    return distributor_;
}

void TConfigData::Load(const std::string& programFile) {
    std::string global, local;
    InitFolders(programFile, global, local);
    anvira::TMyRegistryCl reg(platform::KEY_READ);

    // v is reused for each integer; every read gives its own default, so no value is carried over
    // from the read before.
    int32_t v = 0;
    // Window size and zoom are read only from Local.ini, so Global2.ini cannot preset them.
    reg.ReadInteger(local, "Window", "Width", v, 640);
    SetWidth(v);
    reg.ReadInteger(local, "Window", "Height", v, 480);
    SetHeight(v);
    SetCBPwd(ReadFlag(reg, global, local, "Options", "sCBPwd", false));
    SetShowLog(ReadFlag(reg, global, local, "Options", "sShowLog", false));
    SetShwTiming(ReadFlag(reg, global, local, "Options", "ShwTiming", false));
    SetShowDLAddr(ReadFlag(reg, global, local, "Options", "ShowDLAddr", false));
    SetUseRemoteBusyFlag(ReadFlag(reg, global, local, "Options", "UseRemoteBusyFlag", false));
    SetShowExceptionXPortTunnel(ReadFlag(reg, global, local, "Options", "ShowExceptionXPortTunnel", false));
    SetShowExceptionXPortProtocol(ReadFlag(reg, global, local, "Options", "ShowExceptionXPortProtocol", false));
    SetShowExceptionXPortHexData(ReadFlag(reg, global, local, "Options", "ShowExceptionXPortHexData", false));
    reg.ReadInteger(local, "View", "Zoom", v, 1);
    SetZoom(v);
    // One TimeoutClient value feeds all three timeouts.
    const int32_t timeout = ReadInt(reg, global, local, "IP", "TimeoutClient", 10000);
    SetTimeoutRemote(timeout);
    SetTimeoutConfig(timeout);
    SetTimeoutFirmware(timeout);
    SetWaitRemoteTouchTime(ReadInt(reg, global, local, "IP", "WaitRemoteTouchTime", 100));

    // Count is stored as read, but the loop is capped: Count 1500 reads 1000 entries, and a
    // negative Count reads none while the stored count stays negative.
    reg.ReadInteger(global, "Sprache", "Count", v, 0);
    SetLanguageCount(v);
    ClearLanguageNames();
    ClearLanguageExts();
    const int32_t listed = v < kMaxLanguages ? v : kMaxLanguages;
    std::string s;
    for (int32_t i = 0; i < listed; ++i) {
        reg.ReadString(global, "Sprache", "Sprache" + std::to_string(i), s, kMissing);
        AddLanguageName(s);
        reg.ReadString(global, "Sprache", "SprachExt" + std::to_string(i), s, kMissing);
        AddLanguageExt(s);
    }

    reg.ReadString(global, "Version", "Title", s, "");
    SetTitle(s);
    reg.ReadString(global, "Version", "Copyright", s, "");
    SetCopyright(s);
    reg.ReadString(global, "Version", "PatchText", s, "");
    SetPatchText(s);
    reg.ReadString(global, "Display", "PathImages", s, "Images");
    // PathImages is taken as relative to the data folder: the default "Images" gives "<data
    // folder>Images/".
    SetPathImages(dataFolder_ + s + "/");
    reg.ReadInteger(global, "Download", "HardwareId1", v, 1);
    SetHardwareId1(v);
    reg.ReadInteger(global, "Download", "HardwareId2", v, 1);
    SetHardwareId2(v);
    reg.ReadInteger(global, "Download", "HardwareId3", v, 1);
    SetHardwareId3(v);

    // A key or vector of the wrong length cannot be used, and the built-in pair would decrypt
    // the secrets wrongly: the value is refused and the problem kept for the program to report.
    encryptionProblem_.clear();
    // A table of defaults, lengths and member-function setters lets key and vector share one
    // check.
    const struct { const char* key; const char* def; size_t length; bool (TConfigData::*set)(const std::string&); } pair[] = {
        {"AesKey", kDefaultAesKey, kAesKeyLength, &TConfigData::SetAesKey},
        {"AesIV", kDefaultAesIV, kAesIVLength, &TConfigData::SetAesIV}};
    for (const auto& p : pair) {
        reg.ReadString(global, "Encryption", p.key, s, p.def);
        // A setter refuses a value of the wrong length by returning false; the built-in value is
        // then stored in its place.
        if ((this->*p.set)(s))
            continue;
        (this->*p.set)(p.def);
        // Only the first problem is kept, so a bad key hides a bad vector. A 30-character key
        // gives "... muss genau 32 Zeichen lang sein, sie hat 30."
        if (encryptionProblem_.empty())
            encryptionProblem_ = std::string("Die Einstellung ") + p.key + " im Abschnitt [Encryption] der Datei\n" +
                                 platform::PathForMessage(global) + "\nmuss genau " + std::to_string(p.length) +
                                 " Zeichen lang sein, sie hat " + std::to_string(s.size()) + ".";
    }

    // Runs last, after InitFolders has made sure that Local.ini's folder exists.
    CopyDownloadKeys(VersionChanged(global, local), global, local);
}

void TConfigData::Save(const std::string& programFile) {
    std::string global, local;
    InitFolders(programFile, global, local);
    // Opened with full access for writing; WaitRemoteTouchTime goes into the machine-wide
    // Global2.ini, unlike window size and zoom.
    anvira::TMyRegistryCl reg(platform::KEY_ALL_ACCESS);
    reg.WriteInteger(local, "Window", "Width", GetWidth());
    reg.WriteInteger(local, "Window", "Height", GetHeight());
    reg.WriteInteger(local, "View", "Zoom", GetZoom());
    reg.WriteInteger(global, "IP", "WaitRemoteTouchTime", GetWaitRemoteTouchTime());
}

bool TConfigData::VersionChanged(const std::string& global2Ini, const std::string& localIni) {
    anvira::TMyRegistryCl globalReader(platform::KEY_READ);
    anvira::TMyRegistryCl localReader;
    int32_t globalVersion = 1, localVersion = 1;
    globalReader.ReadInteger(global2Ini, "Version", "Version", globalVersion, 1);
    localReader.ReadInteger(localIni, "Version", "Version", localVersion, 1);
    // A missing Version counts as 1, so two files without it count as unchanged.
    return globalVersion != localVersion;
}

void TConfigData::CopyDownloadKeys(bool /*versionChanged*/, const std::string& global2Ini,
                                   const std::string& localIni) {
    // Local.ini receives Global2.ini's value whether or not the versions agree: with agreeing
    // versions the download library then reads the installation's value from Local.ini, with
    // differing versions it reads Global2.ini anyway. A key that already holds the value is
    // not written again, so a start without changes does not rewrite the file.
    anvira::TMyRegistryCl reader(platform::KEY_READ);
    anvira::TMyRegistryCl writer;
    platform::ProfileDocument local;
    // Local.ini is parsed once, so each key's present value can be compared without another file
    // read.
    local.Load(localIni);
    for (const DownloadKey& k : kDownloadKeys) {
        std::string value;
        reader.ReadString(global2Ini, k.section, k.key, value, kMissing);
        // Only differing keys are written; a key missing from Global2.ini arrives in Local.ini as
        // "---".
        if (local.Find(k.section, k.key) != value) writer.WriteString(localIni, k.section, k.key, value);
    }
}
