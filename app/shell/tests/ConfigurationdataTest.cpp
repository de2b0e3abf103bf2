/*
 * Tests how TConfigData finds its two ini files and reads and writes them. Global2.ini is
 * machine-wide, below the common folder, and Local.ini is per user, below the local folder; both
 * lie under a distributor folder named in Publisher.ini beside the program. The Settings fixture
 * builds the sandbox paths, points ANVIRA_COMMON_APPDATA and ANVIRA_LOCAL_APPDATA at them where a
 * test needs it, writes ini text and then calls InitFolders, Load or Save with the program path.
 * The checks cover which file each setting comes from and which file wins, what Save writes where,
 * the version check, and the copying of download keys into Local.ini.
 */
#include "app/shell/Configurationdata.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/profile/PrivateProfile.h"
#include "testing/support/Sandbox.h"

namespace {

// The sandbox's shell folders with a program in root/program and the distributor "Default".
class Settings : public testsupport::Sandbox {
protected:
    // The program lies in root/program, so Publisher() at the end of this group is the
    // Publisher.ini beside it.
    std::string Program() const { return root + "/program/anvira"; }
    // Every folder ends in a slash; with an empty distributor the text holds two slashes in a row,
    // and the EXPECT_EQ checks need the class's paths to match that text exactly.
    std::string DataFolder(const std::string& d = "Default") const { return root + "/common/Torvin/Olvane/" + d + "/"; }
    std::string Global(const std::string& d = "Default") const { return DataFolder(d) + "Global2.ini"; }
    std::string LocalFolder(const std::string& d = "Default") const { return root + "/local/Torvin/Olvane/" + d + "/"; }
    std::string Local(const std::string& d = "Default") const { return LocalFolder(d) + "Local.ini"; }
    std::string Publisher() const { return root + "/program/Publisher.ini"; }

    // A key that is missing reads as "(none)", so the tests can tell an absent key from an empty
    // or "---" value.
    static std::string Value(const std::string& file, const char* section, const char* key) {
        return platform::GetPrivateProfileString(section, key, "(none)", 1024, file);
    }

    // The message of the EConfigDataCl that f raises.
    static std::string Raised(const std::function<void()>& f) {
        // Only EConfigDataCl is caught; any other exception leaves the test as an error.
        try {
            f();
        } catch (const EConfigDataCl& e) {
            return e.Message();
        }
        return "(nothing raised)";
    }

    // gtest builds a new fixture for each test, so each TEST_F starts with a fresh TConfigData.
    TConfigData config;
};

// --- folders ------------------------------------------------------------------------------

TEST_F(Settings, WithoutPublisherIniTheFilesLieInTheFolderDefault) {
    std::string g, l;
    // g and l are out parameters that receive the full paths of Global2.ini and Local.ini.
    config.InitFolders(Program(), g, l);
    EXPECT_EQ(g, Global());
    EXPECT_EQ(l, Local());
    EXPECT_EQ(config.GetDataFolder(), DataFolder());
    EXPECT_EQ(config.GetDistributorFolder(), "Default");
    EXPECT_TRUE(std::filesystem::is_directory(LocalFolder()));
    EXPECT_FALSE(Exists(DataFolder())) << "the data folder is never created";
}

// Section and key match regardless of case and the value is trimmed; printf-like text is taken
// literally; a name with a slash or ".." falls back to Default; an empty name gives an empty
// folder name.
TEST_F(Settings, DistributorNameFromPublisherIniNamesTheFolders) {
    const struct {
        const char* publisher;
        const char* folder;
    } cases[] = {
        {"[Distributor]\nName=Acme\n", "Acme"},
        {"[distributor]\nNAME = Acme Corp \n", "Acme Corp"},
        {"[Distributor]\nName=50%s Off\n", "50%s Off"},      // the name is plain text
        {"[Distributor]\nName=%d%n\n", "%d%n"},
        {"[Other]\nName=Acme\n", "Default"},
        {"[Distributor]\nName=../../evil\n", "Default"},     // never leads out of the product folder
        {"[Distributor]\nName=..\n", "Default"},
        {"[Distributor]\nName=a/b\n", "Default"},
        {"[Distributor]\nName=\n", ""},   // an empty name: the files lie in the product folder itself
    };
    // The same config object serves every case, so InitFolders must replace the results of the
    // previous round.
    for (const auto& c : cases) {
        WriteFile(Publisher(), c.publisher);
        std::string g, l;
        config.InitFolders(Program(), g, l);
        EXPECT_EQ(g, Global(c.folder)) << c.publisher;
        EXPECT_EQ(l, Local(c.folder)) << c.publisher;
        EXPECT_EQ(config.GetDataFolder(), DataFolder(c.folder));
        EXPECT_EQ(config.GetDistributorFolder(), c.folder);
    }
}

// InitFolders is never called here, yet the distributor already comes from the Publisher.ini in
// root/program.
TEST_F(Settings, DistributorBeforeAnyLookupIsReadNextToTheRunningProgram) {
    WriteFile(Publisher(), "[Distributor]\nName=Acme\n");
    EXPECT_EQ(config.GetDistributorFolder(), "Acme");   // ANVIRA_PROGRAM_DIR is root/program
}

// Each Set repairs the variable that the previous step broke before breaking the next one. An
// empty variable gives a fixed text, a missing folder names its path, and a file named Torvin
// blocks the creation of the local folder.
TEST_F(Settings, MissingOrUncreatableFoldersRaiseWithTheirTexts) {
    std::string g, l;
    Set("ANVIRA_COMMON_APPDATA", "");
    EXPECT_EQ(Raised([&] { config.InitFolders(Program(), g, l); }),
              "Common-Directory not found:\n Common AppData: Dir Not FOUND");
    Set("ANVIRA_COMMON_APPDATA", root + "/nowhere");
    EXPECT_EQ(Raised([&] { config.Load(Program()); }), "Common-Directory not found:\n " + root + "/nowhere");
    Set("ANVIRA_COMMON_APPDATA", root + "/common");
    Set("ANVIRA_LOCAL_APPDATA", "");
    EXPECT_EQ(Raised([&] { config.Save(Program()); }), "Local-Directory not found:\n Local AppData: Dir NOT FOUND");
    Set("ANVIRA_LOCAL_APPDATA", root + "/nolocal");
    EXPECT_EQ(Raised([&] { config.Load(Program()); }), "Local-Directory not found:\n " + root + "/nolocal");
    Set("ANVIRA_LOCAL_APPDATA", root + "/local");
    // Load and Save both fail here with the same text, and Global2.ini is never created.
    WriteFile(root + "/local/Torvin", "a file in the way");
    EXPECT_EQ(Raised([&] { config.Load(Program()); }), "Cannot create directory:\n " + LocalFolder());
    EXPECT_EQ(Raised([&] { config.Save(Program()); }), "Cannot create directory:\n " + LocalFolder());
    EXPECT_FALSE(Exists(Global()));
}

// After the throw Zoom keeps its default of 1, not the 3 or 2 of the files, and Local.ini keeps
// its text byte for byte.
TEST_F(Settings, FailedLoadLeavesTheSettingsAndFilesAlone) {
    WriteFile(Global(), "[View]\nZoom=3\n");
    WriteFile(Local(), "[View]\nZoom=2\n");
    Set("ANVIRA_COMMON_APPDATA", "");
    EXPECT_THROW(config.Load(Program()), EConfigDataCl);
    EXPECT_EQ(config.GetZoom(), 1);
    EXPECT_EQ(ReadFile(Local()), "[View]\nZoom=2\n");
}

// --- every setting, its default and its file rule -------------------------------------------

enum class Rule { LocalOnly, GlobalOnly, GlobalThenLocal };

// One row per getter: where the key lies, which files it is read from, its default when no file
// has it, and how the test reads it back.
struct Setting {
    const char* section;
    const char* key;
    Rule rule;
    int64_t def;
    std::function<int64_t(const TConfigData&)> get;
};

// TimeoutClient appears three times because the one key feeds the remote, configuration and
// firmware timeouts.
std::vector<Setting> Settings_() {
    return {
        {"Window", "Width", Rule::LocalOnly, 640, [](const TConfigData& c) { return c.GetWidth(); }},
        {"Window", "Height", Rule::LocalOnly, 480, [](const TConfigData& c) { return c.GetHeight(); }},
        {"Options", "sCBPwd", Rule::GlobalThenLocal, 0, [](const TConfigData& c) { return c.GetCBPwd(); }},
        {"Options", "sShowLog", Rule::GlobalThenLocal, 0, [](const TConfigData& c) { return c.GetShowLog(); }},
        {"Options", "ShwTiming", Rule::GlobalThenLocal, 0, [](const TConfigData& c) { return c.GetShwTiming(); }},
        {"Options", "ShowDLAddr", Rule::GlobalThenLocal, 0, [](const TConfigData& c) { return c.GetShowDLAddr(); }},
        {"Options", "UseRemoteBusyFlag", Rule::GlobalThenLocal, 0,
         [](const TConfigData& c) { return c.GetUseRemoteBusyFlag(); }},
        {"Options", "ShowExceptionXPortTunnel", Rule::GlobalThenLocal, 0,
         [](const TConfigData& c) { return c.GetShowExceptionXPortTunnel(); }},
        {"Options", "ShowExceptionXPortProtocol", Rule::GlobalThenLocal, 0,
         [](const TConfigData& c) { return c.GetShowExceptionXPortProtocol(); }},
        {"Options", "ShowExceptionXPortHexData", Rule::GlobalThenLocal, 0,
         [](const TConfigData& c) { return c.GetShowExceptionXPortHexData(); }},
        {"View", "Zoom", Rule::LocalOnly, 1, [](const TConfigData& c) { return c.GetZoom(); }},
        {"IP", "TimeoutClient", Rule::GlobalThenLocal, 10000, [](const TConfigData& c) { return c.GetTimeoutRemote(); }},
        {"IP", "TimeoutClient", Rule::GlobalThenLocal, 10000, [](const TConfigData& c) { return c.GetTimeoutConfig(); }},
        {"IP", "TimeoutClient", Rule::GlobalThenLocal, 10000,
         [](const TConfigData& c) { return c.GetTimeoutFirmware(); }},
        {"IP", "WaitRemoteTouchTime", Rule::GlobalThenLocal, 100,
         [](const TConfigData& c) { return c.GetWaitRemoteTouchTime(); }},
        {"Sprache", "Count", Rule::GlobalOnly, 0, [](const TConfigData& c) { return c.GetLanguageCount(); }},
        {"Download", "HardwareId1", Rule::GlobalOnly, 1, [](const TConfigData& c) { return c.GetHardwareId1(); }},
        {"Download", "HardwareId2", Rule::GlobalOnly, 1, [](const TConfigData& c) { return c.GetHardwareId2(); }},
        {"Download", "HardwareId3", Rule::GlobalOnly, 1, [](const TConfigData& c) { return c.GetHardwareId3(); }},
    };
}

// Values that differ from every default: flags read 1 for "2", 0 for "0".
int64_t Read(const char* text, int64_t def) {
    // Turns the text written into a file into the value the getter should give. Read("2", 0) gives
    // 1, Read("0", 0) gives 0, and Read("9", 640) gives 9.
    std::string t = text;
    if (def == 0 && t == "2") return 1;   // a flag, or Count
    return std::stoll(t);
}

// Each setting is loaded four times by fresh objects: with no files, with Global2.ini only, with
// Local.ini only, and with both.
TEST_F(Settings, EverySettingHasItsDefaultAndItsFileRule) {
    for (const Setting& s : Settings_()) {
        // Count has a default of 0 but is a number, so it gets 7 and 9 like the other numbers and
        // not the flag texts.
        const bool flag = s.def == 0 && std::string(s.key) != "Count";
        const char* g = flag ? "2" : "7";
        // For a flag, Local's "0" in the both-files case makes a local override visible as 0
        // against Global's 1.
        const char* l = flag ? "0" : "9";
        // When Local.ini is alone, a flag gets "2" so that the value it reads differs from the
        // default 0.
        const char* lAlone = flag ? "2" : "9";
        const std::string what = std::string(s.section) + "/" + s.key;
        const bool readsGlobal = s.rule != Rule::LocalOnly;
        const bool readsLocal = s.rule != Rule::GlobalOnly;

        // Removing the Torvin folders deletes both files left over from the previous setting.
        std::filesystem::remove_all(root + "/common/Torvin");
        std::filesystem::remove_all(root + "/local/Torvin");
        TConfigData none;
        none.Load(Program());
        EXPECT_EQ(s.get(none), s.def) << what << ": no files";

        WriteFile(Global(), "[" + std::string(s.section) + "]\n" + s.key + "=" + g + "\n");
        TConfigData globalOnly;
        globalOnly.Load(Program());
        EXPECT_EQ(s.get(globalOnly), readsGlobal ? Read(g, s.def) : s.def) << what << ": Global2.ini only";

        std::filesystem::remove(Global());
        WriteFile(Local(), "[" + std::string(s.section) + "]\n" + s.key + "=" + lAlone + "\n");
        TConfigData localOnly;
        localOnly.Load(Program());
        EXPECT_EQ(s.get(localOnly), readsLocal ? Read(lAlone, s.def) : s.def) << what << ": Local.ini only";

        WriteFile(Global(), "[" + std::string(s.section) + "]\n" + s.key + "=" + g + "\n");
        WriteFile(Local(), "[" + std::string(s.section) + "]\n" + s.key + "=" + l + "\n");
        TConfigData both;
        both.Load(Program());
        // Wherever Local.ini is read, it wins. Zoom (local only) gives 9, HardwareId1 (global
        // only) gives 7, and sShowLog gives Read("0", 0) = 0.
        EXPECT_EQ(s.get(both), readsLocal ? Read(l, s.def) : Read(g, s.def)) << what << ": both files";
    }
}

TEST_F(Settings, TextSettingsComeFromGlobal2IniOnly) {
    const struct {
        const char* section;
        const char* key;
        std::function<std::string(const TConfigData&)> get;
    } texts[] = {
        {"Version", "Title", [](const TConfigData& c) { return c.GetTitle(); }},
        {"Version", "Copyright", [](const TConfigData& c) { return c.GetCopyright(); }},
        {"Version", "PatchText", [](const TConfigData& c) { return c.GetPatchText(); }},
    };
    for (const auto& t : texts) {
        std::filesystem::remove(Global());
        WriteFile(Local(), "[" + std::string(t.section) + "]\n" + t.key + "=local\n");
        TConfigData c;
        c.Load(Program());
        EXPECT_EQ(t.get(c), "") << t.key;
        WriteFile(Global(), "[" + std::string(t.section) + "]\n" + t.key + "=Anvira \xA9 Torvin\n");
        c.Load(Program());
        EXPECT_EQ(t.get(c), "Anvira \xA9 Torvin") << t.key;
    }
}

// One TimeoutClient value sets all three timeouts. After sShowLog is removed from Local.ini, the
// reload shows Global's 1 again, so Load does not keep a value read earlier.
TEST_F(Settings, SpecialCasesOfTheRules) {
    WriteFile(Global(), "[View]\nZoom=3\n[Options]\nsShowLog=1\n[IP]\nTimeoutClient=5000\n");
    WriteFile(Local(), "[View]\nZoom=2\n[Options]\nsShowLog=0\n");
    config.Load(Program());
    EXPECT_EQ(config.GetZoom(), 2);
    EXPECT_FALSE(config.GetShowLog());
    EXPECT_EQ(config.GetTimeoutRemote(), 5000);
    EXPECT_EQ(config.GetTimeoutConfig(), 5000);
    EXPECT_EQ(config.GetTimeoutFirmware(), 5000);
    WriteFile(Local(), "[View]\nZoom=2\n");
    config.Load(Program());
    EXPECT_TRUE(config.GetShowLog());
}

// PathImages defaults to Images below the data folder. A Global2.ini value is joined below the
// same folder with a trailing slash, and Local.ini's value is ignored.
TEST_F(Settings, ImageFolderLiesBelowTheDataFolder) {
    config.Load(Program());
    EXPECT_EQ(config.GetPathImages(), DataFolder() + "Images/");
    WriteFile(Global(), "[Display]\nPathImages=Bilder\n");
    WriteFile(Local(), "[Display]\nPathImages=Ignored\n");
    config.Load(Program());
    EXPECT_EQ(config.GetPathImages(), DataFolder() + "Bilder/");
}

TEST_F(Settings, LanguageListsHoldExactlyCountEntries) {
    // Count 3 covers indices 0 to 2. Index 2 has no entry, so it reads "---", and Sprache3 lies
    // beyond the count, so it is never read.
    WriteFile(Global(), "[Sprache]\nCount=3\nSprache0=Deutsch\nSprachExt0=DEU\nSprache1=English\nSprachExt1=ENU\n"
                        "Sprache3=Beyond\n");
    config.Load(Program());
    EXPECT_EQ(config.GetLanguageCount(), 3);
    const char* names[] = {"Deutsch", "English", "---", "---"};
    const char* exts[] = {"DEU", "ENU", "---", "---"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(config.GetLanguageName(i), names[i]) << i;
        EXPECT_EQ(config.GetLanguageExt(i), exts[i]) << i;
    }
    // Negative indices give "---" like those past the end.
    EXPECT_EQ(config.GetLanguageName(-1), "---");
    EXPECT_EQ(config.GetLanguageExt(-1), "---");

    // A reload refills the lists; a negative count gives none but is delivered as stored.
    WriteFile(Global(), "[Sprache]\nCount=-2\nSprache0=Deutsch\n");
    // Load refills the lists rather than appending to them. The count is returned unchanged even
    // when it is negative.
    config.Load(Program());
    EXPECT_EQ(config.GetLanguageCount(), -2);
    EXPECT_EQ(config.GetLanguageName(0), "---");

    // An absurd count does not make the start read for ever.
    WriteFile(Global(), "[Sprache]\nCount=2147483647\nSprache0=Deutsch\n");
    // Reading stops at kMaxLanguages entries, so index 0 is still filled and the last allowed
    // index is "---".
    config.Load(Program());
    EXPECT_EQ(config.GetLanguageCount(), 2147483647);
    EXPECT_EQ(config.GetLanguageName(0), "Deutsch");
    EXPECT_EQ(config.GetLanguageName(TConfigData::kMaxLanguages - 1), "---");
}

TEST_F(Settings, AesKeyAndVectorComeFromGlobal2IniWithTheBuiltInDefault) {
    config.Load(Program());
    EXPECT_EQ(config.GetAesKey(), TConfigData::kDefaultAesKey);
    EXPECT_EQ(config.GetAesIV(), TConfigData::kDefaultAesIV);
    EXPECT_EQ(config.GetAesKey().size(), 32u);
    EXPECT_EQ(config.GetAesIV().size(), 16u);

    const std::string key = "0123456789abcdef0123456789ABCDEF", iv = "fedcba9876543210";
    WriteFile(Global(), "[Encryption]\nAesKey=" + key + "\nAesIV=" + iv + "\n");
    WriteFile(Local(), "[Encryption]\nAesKey=" + std::string(32, 'L') + "\nAesIV=" + std::string(16, 'L') + "\n");
    config.Load(Program());
    EXPECT_EQ(config.GetAesKey(), key);
    EXPECT_EQ(config.GetAesIV(), iv);
    EXPECT_EQ(config.EncryptionProblem(), "");

    // Wrong lengths cannot be used and are reported, naming the setting and the file; the
    // program refuses to start with them (StartUp tests).
    const struct { std::string ini; std::string named; } wrong[] = {
        {"[Encryption]\nAesKey=short\nAesIV=" + iv + "\n", "AesKey im Abschnitt [Encryption]"},
        {"[Encryption]\nAesKey=" + key + "\nAesIV=" + iv + "x\n", "AesIV im Abschnitt [Encryption]"},
        {"[Encryption]\nAesKey=" + key + "\nAesIV=\n", "muss genau 16 Zeichen lang sein, sie hat 0."}};
    // Each wrong case reports the setting or the lengths it found, together with the path of
    // Global2.ini.
    for (const auto& w : wrong) {
        WriteFile(Global(), w.ini);
        config.Load(Program());
        EXPECT_NE(config.EncryptionProblem().find(w.named), std::string::npos) << config.EncryptionProblem();
        EXPECT_NE(config.EncryptionProblem().find(Global()), std::string::npos) << config.EncryptionProblem();
    }
    // With both values of the wrong length the built-in defaults stay in force. SetAesKey returns
    // false and keeps the key when the length is wrong.
    WriteFile(Global(), "[Encryption]\nAesKey=short\nAesIV=" + iv + "x\n");
    config.Load(Program());
    EXPECT_EQ(config.GetAesKey(), TConfigData::kDefaultAesKey);
    EXPECT_EQ(config.GetAesIV(), TConfigData::kDefaultAesIV);
    EXPECT_FALSE(config.SetAesKey("short"));
    EXPECT_TRUE(config.SetAesKey(key));
    EXPECT_EQ(config.GetAesKey(), key);
}

// --- saving -------------------------------------------------------------------------------

TEST_F(Settings, SaveWritesWindowAndZoomPerUserAndTouchTimeMachineWide) {
    // The comment line in Global2.ini shows that Save changes only the key and keeps the rest of
    // the text. Width, Height and Zoom go to Local.ini, and the touch time goes to Global2.ini
    // only; the negative height is stored as given.
    WriteFile(Global(), "; installed\n[IP]\nWaitRemoteTouchTime=100\n");
    config.Load(Program());
    config.SetWidth(1024);
    config.SetHeight(-7);
    config.SetZoom(3);
    config.SetWaitRemoteTouchTime(250);
    config.Save(Program());
    EXPECT_EQ(Value(Local(), "Window", "Width"), "1024");
    EXPECT_EQ(Value(Local(), "Window", "Height"), "-7");
    EXPECT_EQ(Value(Local(), "View", "Zoom"), "3");
    EXPECT_EQ(Value(Local(), "IP", "WaitRemoteTouchTime"), "(none)");
    EXPECT_EQ(ReadFile(Global()), "; installed\n[IP]\nWaitRemoteTouchTime=250\n");
    TConfigData again;
    again.Load(Program());
    EXPECT_EQ(again.GetWidth(), 1024);
    EXPECT_EQ(again.GetZoom(), 3);
    EXPECT_EQ(again.GetWaitRemoteTouchTime(), 250);
}

TEST_F(Settings, LocalTouchTimeKeepsOverridingTheSavedOne) {
    // Save writes the touch time only into Global2.ini, and Load prefers Local.ini, so the 40
    // still wins over the saved 300.
    WriteFile(Global(), "");
    WriteFile(Local(), "[IP]\nWaitRemoteTouchTime=40\n");
    config.Load(Program());
    config.SetWaitRemoteTouchTime(300);
    config.Save(Program());
    EXPECT_EQ(Value(Global(), "IP", "WaitRemoteTouchTime"), "300");
    TConfigData again;
    again.Load(Program());
    EXPECT_EQ(again.GetWaitRemoteTouchTime(), 40);
}

TEST_F(Settings, SaveIgnoresAMachineWideFileItCannotWrite) {
    // No data folder: Global2.ini cannot be written, the per-user settings still are.
    config.SetWidth(800);
    EXPECT_NO_THROW(config.Save(Program()));
    EXPECT_FALSE(Exists(Global()));
    EXPECT_EQ(Value(Local(), "Window", "Width"), "800");
}

// --- version check and the download library's keys ------------------------------------------

TEST_F(Settings, VersionCheckReadsBothWithDefaultOne) {
    // VersionChanged compares [Version] Version in the two files, and a missing key counts as 1.
    // For example, "2" with no local key is a change, "1" with no local key is not, and "1"
    // against "0" is a change.
    const struct {
        const char* global;   // nullptr: no key
        const char* local;
        bool changed;
    } cases[] = {
        {nullptr, nullptr, false}, {"1", nullptr, false}, {nullptr, "1", false}, {"2", nullptr, true},
        {"2", "2", false}, {"1", "0", true}, {"3", "2", true},
    };
    for (const auto& c : cases) {
        WriteFile(Global(), c.global ? std::string("[Version]\nVersion=") + c.global + "\n" : "");
        WriteFile(Local(), c.local ? std::string("[Version]\nVersion=") + c.local + "\n" : "");
        EXPECT_EQ(config.VersionChanged(Global(), Local()), c.changed)
            << (c.global ? c.global : "-") << "/" << (c.local ? c.local : "-");
    }
}

// The keys that Load copies from Global2.ini into Local.ini.
const std::pair<const char*, const char*> kDownloadKeys[] = {
    {"Download", "MaxRepeat"}, {"Download", "FlashTimeout"}, {"Download", "ErrorStop"},
    {"Download", "DelayShow"}, {"Download", "DelayAfterFirmwareDownload"}, {"Download", "InitValue"},
    {"Download", "UserMemAlles"}, {"Download", "AskBeforeFirmwareDL"}, {"Download", "FlashFile"},
    {"Download", "BootFile"}, {"Download", "ProgressByAdress"}, {"Setup RS232 ComX", "Min"},
    {"Setup RS232 ComX", "Max"}, {"Setup RS232 Default", "ComX"}, {"Setup RS232 Default", "Baud"},
    {"Setup RS232 Default", "ManualConfiguration"}, {"Setup RS232 Default", "Vid"}, {"Setup RS232 Default", "Pid"},
    {"Setup RS232 Default", "DelayAfterDTR"}, {"CDI", "EtsWorkDir"}, {"DownloadRS232", "DelayAfterError"},
    {"DownloadRS232", "RxTimeout"}, {"DownloadLog", "Datei"}, {"DownloadLog", "Protokoll"},
    {"Zielsystem", "HardwareId1"}, {"Zielsystem", "HardwareId2"}, {"Zielsystem", "System.Soll.wFirmware"},
    {"Compiler", "PathCompilerOutput"},
};

TEST_F(Settings, LoadCopiesEveryDownloadKeyIntoLocalIni) {
    // In both rounds, whether the versions agree or not, Load copies every key.
    for (const char* localVersion : {"1", "2"}) {   // versions agreeing, then differing
        std::filesystem::remove(Global());
        std::filesystem::create_directories(DataFolder());
        ASSERT_TRUE(platform::WritePrivateProfileString("Version", "Version", "1", Global()));
        for (const auto& [section, key] : kDownloadKeys) {
            // Baud is left out of Global2.ini to show what happens to a key the machine-wide file
            // lacks.
            if (std::string(key) == "Baud") continue;
            platform::WritePrivateProfileString(section, key, std::string("G ") + section + "/" + key, Global());
        }
        WriteFile(Local(), std::string("[Version]\nVersion=") + localVersion +
                               "\n[Download]\nMaxRepeat=99\n[Setup RS232 Default]\nBaud=9600\n[Own]\nKeep=1\n");
        TConfigData c;
        c.Load(Program());
        for (const auto& [section, key] : kDownloadKeys) {
            // Global's values replace the local ones, so MaxRepeat=99 is gone; Baud, missing in
            // Global2.ini, is written as "---" over Local's 9600. The [Own] section and Local's
            // version stay untouched.
            const std::string expected =
                std::string(key) == "Baud" ? "---" : std::string("G ") + section + "/" + key;
            EXPECT_EQ(Value(Local(), section, key), expected) << section << "/" << key << " v" << localVersion;
        }
        EXPECT_EQ(Value(Local(), "Own", "Keep"), "1");
        EXPECT_EQ(Value(Local(), "Version", "Version"), localVersion);
    }
}

// The first Load copies Baud into Local.ini. The inode check then shows that a second Load with
// nothing changed does not replace the file with a new one.
TEST_F(Settings, StartWithoutChangesDoesNotRewriteLocalIni) {
    WriteFile(Global(), "[Setup RS232 Default]\nBaud=115200\n");
    config.Load(Program());
    struct stat before {};
    ASSERT_EQ(::stat(Local().c_str(), &before), 0);
    TConfigData again;
    again.Load(Program());
    struct stat after {};
    ASSERT_EQ(::stat(Local().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(Value(Local(), "Setup RS232 Default", "Baud"), "115200");
}

// --- setters ------------------------------------------------------------------------------

TEST(ConfigDataSetters, StoreTheirValues) {
    // The setters work without any Load. AddLanguageName and AddLanguageExt fill the lists but
    // leave the count at 0, and clearing the lists makes index 0 read "---" again.
    TConfigData c;
    c.SetTitle("Anvira");
    c.SetHardwareId2(5);
    c.SetShowDLAddr(true);
    c.AddLanguageName("Deutsch");
    c.AddLanguageExt("DEU");
    EXPECT_EQ(c.GetTitle(), "Anvira");
    EXPECT_EQ(c.GetHardwareId2(), 5);
    EXPECT_TRUE(c.GetShowDLAddr());
    EXPECT_EQ(c.GetLanguageName(0), "Deutsch");
    EXPECT_EQ(c.GetLanguageExt(0), "DEU");
    EXPECT_EQ(c.GetLanguageCount(), 0);
    c.ClearLanguageNames();
    c.ClearLanguageExts();
    EXPECT_EQ(c.GetLanguageName(0), "---");
    EXPECT_EQ(c.GetLanguageExt(0), "---");
}

} // namespace
