// The settings store: which of Global2.ini and Local.ini a read takes, where writes go, the
// folders it needs, and the one-shot flag.
#include <gtest/gtest.h>

#include <filesystem>

#include "devdownload/Exceptions.h"
#include "devdownload/Settings.h"
#include "testing/support/Sandbox.h"

namespace {

using istren::TMyRegistryDyraCl;

class SettingsStore : public testsupport::Sandbox {
protected:
    std::string Global(const std::string& d = "Default") const { return root + "/common/Torvin/Olvane/" + d + "/Global2.ini"; }
    std::string Local(const std::string& d = "Default") const { return root + "/local/Torvin/Olvane/" + d + "/Local.ini"; }
    void WriteGlobal(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(Global()).parent_path());
        WriteFile(Global(), text);
    }
    void WriteLocal(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(Local()).parent_path());
        WriteFile(Local(), text);
    }
    // The message of the EConfigDataDyraCl the constructor throws, or "" when it throws none.
    static std::string ConstructionFailure(const std::string& distributor = "Default") {
        try {
            TMyRegistryDyraCl store(distributor, true);
        } catch (const istren::EConfigDataDyraCl& e) {
            return e.Message();
        }
        return "";
    }
};

TEST_F(SettingsStore, ReadsFollowTheVersionRule) {
    struct Case {
        const char* what;
        const char* global;   // nullptr: no Global2.ini
        const char* local;    // nullptr: no Local.ini
        const char* expected; // [S] K read as text with the default "def"
        bool differs;
    };
    const Case cases[] = {
        {"no [Version] in either file: 1 against 0", "[S]\nK=g\n", "[S]\nK=l\n", "g", true},
        {"no [Version]: a key only in Local.ini is not used", "[S]\n", "[S]\nK=l\n", "def", true},
        {"equal versions: Local.ini overrides", "[Version]\nVersion=4\n[S]\nK=g\n",
         "[Version]\nVersion=4\n[S]\nK=l\n", "l", false},
        {"equal versions: an empty local value counts", "[Version]\nVersion=4\n[S]\nK=g\n",
         "[Version]\nVersion=4\n[S]\nK=\n", "", false},
        {"equal versions: a key absent from Local.ini", "[Version]\nVersion=4\n[S]\nK=g\n",
         "[Version]\nVersion=4\n[S]\nOther=l\n", "g", false},
        {"equal versions: the marker text counts as absent", "[Version]\nVersion=4\n[S]\nK=g\n",
         "[Version]\nVersion=4\n[S]\nK=##kein Eintrag gefunden##\n", "g", false},
        {"different versions: Global2.ini counts", "[Version]\nVersion=5\n[S]\nK=g\n",
         "[Version]\nVersion=4\n[S]\nK=l\n", "g", true},
        {"different versions and the key only local", "[Version]\nVersion=5\n", "[Version]\nVersion=4\n[S]\nK=l\n",
         "def", true},
        {"no Global2.ini: its version is 1", nullptr, "[Version]\nVersion=1\n[S]\nK=l\n", "l", false},
        {"no Local.ini: 0 against the global version", "[Version]\nVersion=2\n[S]\nK=g\n", nullptr, "g", true},
        {"no Local.ini and a global version 0", "[Version]\nVersion=0\n[S]\nK=g\n", nullptr, "g", false},
        {"neither file", nullptr, nullptr, "def", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root + "/common/Torvin");
        std::filesystem::remove_all(root + "/local/Torvin");
        if (c.global) WriteGlobal(c.global);
        if (c.local) WriteLocal(c.local);
        TMyRegistryDyraCl store("Default", true);
        EXPECT_EQ(store.VersionDiffers(), c.differs) << c.what;
        std::string value = "stale";
        store.ReadString("", "S", "K", value, "def");
        EXPECT_EQ(value, c.expected) << c.what;
        // The file name of a call is ignored with use files.
        EXPECT_EQ(store.ReadString("S", "K", "def"), c.expected) << c.what;
    }
}

TEST_F(SettingsStore, TypedReadsAndWrites) {
    WriteGlobal("[Version]\nVersion=2\n[S]\nFlag=2\nZero=0\nNum=-17\n");
    WriteLocal("[Version]\nVersion=2\n[S]\nEmpty=\n");
    TMyRegistryDyraCl store("Default", true);
    EXPECT_TRUE(store.ReadBool("S", "Flag", false));          // any integer other than 0
    EXPECT_FALSE(store.ReadBool("S", "Zero", true));
    EXPECT_TRUE(store.ReadBool("S", "Missing", true));
    EXPECT_EQ(store.ReadInteger("S", "Num", 5), -17);
    EXPECT_EQ(store.ReadInteger("S", "Empty", 5), 0);         // empty local value
    EXPECT_EQ(store.ReadInteger("S", "Missing", 5), 5);

    store.WriteBool("W", "On", true);
    store.WriteBool("W", "Off", false);
    store.WriteInteger("W", "N", -3);
    const std::string local = ReadFile(Local());
    EXPECT_NE(local.find("On=1"), std::string::npos);
    EXPECT_NE(local.find("Off=0"), std::string::npos);
    EXPECT_NE(local.find("N=-3"), std::string::npos);
    EXPECT_EQ(ReadFile(Global()).find("[W]"), std::string::npos);   // writes go to Local.ini only
    EXPECT_EQ(store.ReadInteger("W", "N", 0), -3);
}

TEST_F(SettingsStore, KeyExistsTellsAnEmptyValueFromNone) {
    WriteLocal("[S]\nEmpty=\n");
    TMyRegistryDyraCl store("Default", true);
    EXPECT_TRUE(store.KeyExists("", "S", "Empty"));
    EXPECT_FALSE(store.KeyExists("", "S", "None"));
    EXPECT_FALSE(store.KeyExists(Global(), "S", "Empty"));
}

TEST_F(SettingsStore, FoldersAndFailures) {
    // The local folder is made with its parents, the global one is not.
    {
        TMyRegistryDyraCl store("Firma X", true);
        EXPECT_EQ(store.GlobalFile(), Global("Firma X"));
        EXPECT_EQ(store.LocalFile(), Local("Firma X"));
        EXPECT_TRUE(std::filesystem::is_directory(root + "/local/Torvin/Olvane/Firma X"));
        EXPECT_FALSE(std::filesystem::exists(root + "/common/Torvin"));
    }
    // A distributor name that would lead out of the product folder uses "Default".
    for (const char* bad : {"..", ".", "../../x", "a/b", "a\\b"}) {
        TMyRegistryDyraCl store(bad, true);
        EXPECT_EQ(store.GlobalFile(), Global()) << bad;
        EXPECT_EQ(store.LocalFile(), Local()) << bad;
    }
    // A file where the local folder must be.
    std::filesystem::remove_all(root + "/local/Torvin");
    WriteFile(root + "/local/Torvin", "x");
    EXPECT_EQ(ConstructionFailure(), "Cannot create directory:\n " + root + "/local/Torvin/Olvane/Default/");
    std::filesystem::remove(root + "/local/Torvin");

    Set("ANVIRA_LOCAL_APPDATA", root + "/nolocal");
    EXPECT_EQ(ConstructionFailure(), "Local-Directory not found:\n " + root + "/nolocal");
    Set("ANVIRA_LOCAL_APPDATA", "");
    EXPECT_EQ(ConstructionFailure(), "Local-Directory not found:\n Local AppData: Dir NOT FOUND");
    Set("ANVIRA_COMMON_APPDATA", root + "/nocommon");
    EXPECT_EQ(ConstructionFailure(), "Common-Directory not found:\n " + root + "/nocommon");
    Set("ANVIRA_COMMON_APPDATA", "");
    EXPECT_EQ(ConstructionFailure(), "Common-Directory not found:\n Common AppData: Dir Not FOUND");

    // Without files nothing is looked for: the registry reads still work.
    TMyRegistryDyraCl reader("Default", platform::KEY_READ, false);
    EXPECT_TRUE(reader.LocalFile().empty());
    EXPECT_TRUE(reader.VersionDiffers());
    std::string docs;
    reader.ReadRegString(platform::HKEY_LOCAL_MACHINE, TMyRegistryDyraCl::kShellFoldersKey, "Common Documents", docs,
                         "none");
    EXPECT_EQ(docs, root + "/commondocs");
}

TEST_F(SettingsStore, WithoutFilesTheNamedFileIsUsed) {
    const std::string file = root + "/named.ini";
    WriteFile(file, "[S]\nK=v\n");
    TMyRegistryDyraCl store("Default", false);
    std::string value;
    EXPECT_TRUE(store.ReadString(file, "S", "K", value, "def"));
    EXPECT_EQ(value, "v");
    EXPECT_TRUE(store.WriteBool(file, "S", "B", true));
    bool b = false;
    store.ReadBool(file, "S", "B", b, false);
    EXPECT_TRUE(b);
}

// "Download everything" is a request for one download: once used it must stay used, whether the
// version rule reads Local.ini or Global2.ini, and also after the main program has copied
// Global2.ini's download keys into Local.ini at its next start.
TEST_F(SettingsStore, AConsumedFlagStaysConsumed) {
    struct Case {
        const char* what;
        const char* global;
        const char* local;
    };
    const Case cases[] = {
        {"equal versions, request in both files", "[Version]\nVersion=3\n[Download]\nUserMemAlles=1\n",
         "[Version]\nVersion=3\n[Download]\nUserMemAlles=1\n"},
        {"different versions, request in Global2.ini", "[Version]\nVersion=3\n[Download]\nUserMemAlles=1\n",
         "[Version]\nVersion=2\n"},
        {"no versions at all", "[Download]\nUserMemAlles=1\n", "[Download]\nUserMemAlles=1\n"},
    };
    for (const Case& c : cases) {
        WriteGlobal(c.global);
        WriteLocal(c.local);
        {
            TMyRegistryDyraCl store("Default", true);
            ASSERT_TRUE(store.ReadBool("Download", "UserMemAlles", false)) << c.what;
            store.ConsumeFlag("Download", "UserMemAlles");
        }
        TMyRegistryDyraCl again("Default", true);
        EXPECT_FALSE(again.ReadBool("Download", "UserMemAlles", false)) << c.what;
        // What the main program's start-up copy takes over into Local.ini.
        std::string copied;
        again.anvira::TMyRegistryCl::ReadString(Global(), "Download", "UserMemAlles", copied, "---");
        EXPECT_EQ(copied, "0") << c.what;
    }
    // A Global2.ini without the request is left as it is.
    const std::string global = "[Version]\nVersion=3\n[Download]\nMaxRepeat=3\n";
    WriteGlobal(global);
    WriteLocal("[Version]\nVersion=3\n[Download]\nUserMemAlles=1\n");
    TMyRegistryDyraCl store("Default", true);
    store.ConsumeFlag("Download", "UserMemAlles");
    EXPECT_EQ(ReadFile(Global()), global);
    EXPECT_FALSE(store.ReadBool("Download", "UserMemAlles", true));
}

} // namespace
