/*
 * Tests the registry emulation against a store file in the test folder. Values written through
 * TRegistry read back under other case. Keys open relative to the open key and are created only
 * when asked and allowed. The two roots are kept apart, and the shell-folder key reports the
 * mapped folders rather than stored values. The last two tests run the store text through
 * SerializeRegistryStore and ParseRegistryStore without any file.
 */
#include "platform/profile/Registry.h"

#include <gtest/gtest.h>

#include "platform/profile/ShellFolders.h"
#include "testing/support/Sandbox.h"

using namespace platform;

namespace {

const std::string kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class RegistryStore : public testsupport::Sandbox {
protected:
    // The path the first test expects StoreFile to give while ANVIRA_REGISTRY_FILE is set.
    std::string Store() const { return root + "/registry.reg"; }
};

TEST_F(RegistryStore, StoreFileFollowsTheVariableOrDefaultsBelowTheConfigFolder) {
    EXPECT_EQ(TRegistry::StoreFile(), Store());
    // With the variable unset, the store falls back to anvira/registry.reg below XDG_CONFIG_HOME.
    Set("ANVIRA_REGISTRY_FILE", std::nullopt);
    Set("XDG_CONFIG_HOME", root + "/cfg");
    EXPECT_EQ(TRegistry::StoreFile(), root + "/cfg/anvira/registry.reg");
}

// The first TRegistry is closed and destroyed before the second one opens the key, so the reads
// come from the saved store. The leading backslash and the other case in the path still find the
// key. KeyExists matches whole key names only, so "Bor" is no prefix hit.
TEST_F(RegistryStore, WrittenValuesReadBackWithoutRegardToCase) {
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Borland\\Locales", true));
        reg.WriteString("/opt/anvira/anvira", "ENU");
        reg.WriteString("", "unnamed");
        reg.CloseKey();
    }
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\borland\\LOCALES", false));
    EXPECT_EQ(reg.ReadString("/OPT/anvira/anvira"), "ENU");
    EXPECT_EQ(reg.ReadString(""), "unnamed");
    EXPECT_TRUE(reg.ValueExists("/opt/anvira/anvira"));
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_FALSE(reg.ValueExists("missing"));
    EXPECT_TRUE(reg.KeyExists("\\Software"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Bor"));
    // The store is REGEDIT4 text that keeps the spelling of the first write, and the empty value
    // name is written as @.
    EXPECT_EQ(ReadFile(Store()),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Borland\\Locales]\n\"/opt/anvira/anvira\"=\"ENU\"\n@=\"unnamed\"\n");
}

// Changing the root closes the open key, and a key made under HKEY_LOCAL_MACHINE is not found
// under HKEY_CURRENT_USER.
TEST_F(RegistryStore, RootsAreSeparate) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\X", true));
    reg.WriteString("v", "machine");
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_FALSE(reg.OpenKey("Software\\X", false));
}

TEST_F(RegistryStore, MissingKeyIsCreatedOnlyWhenAskedAndAllowed) {
    TRegistry reader(KEY_READ);
    EXPECT_FALSE(reader.OpenKey("Software\\New", true));   // no create right
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\New", false));
    // A failed open without create leaves no store file behind. A later KEY_READ registry sees the
    // subkey that the registry with full rights created.
    EXPECT_FALSE(Exists(Store()));
    EXPECT_TRUE(reg.OpenKey("Software\\New", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\New");
    EXPECT_TRUE(reg.OpenKey("Sub", true));   // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\New\\Sub");
    EXPECT_TRUE(reader.OpenKey("Software\\New\\Sub", false));
}

// Writes without an open key, or through a KEY_READ registry, raise ERegistryException rather than
// returning false. An unknown root value makes OpenKey fail even when create is allowed.
TEST_F(RegistryStore, WritesFailWithoutOpenKeyOrSetRight) {
    TRegistry reg;
    EXPECT_THROW(reg.WriteString("v", "x"), ERegistryException);
    ASSERT_TRUE(reg.OpenKey("Software\\W", true));
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey("Software\\W", false));
    EXPECT_THROW(reader.WriteString("v", "x"), ERegistryException);
    TRegistry bad;
    bad.SetRootKey(0x1234);
    EXPECT_FALSE(bad.OpenKey("Software", true));
}

// Each write saves the store, so a directory at its path makes the write raise, and the directory
// is left as it is.
TEST_F(RegistryStore, StoreThatCannotBeSavedRaises) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\W", true));
    std::filesystem::remove(Store());
    std::filesystem::create_directories(Store());   // a folder in place of the store
    EXPECT_THROW(reg.WriteString("v", "x"), ERegistryException);
    EXPECT_TRUE(std::filesystem::is_directory(Store()));
}

// DeleteValue finds the name under any case. DeleteKey removes the key together with its subkey
// and returns false once the key is gone.
TEST_F(RegistryStore, DeleteValueAndKey) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\D\\Sub", true));
    reg.WriteString("a", "1");
    reg.WriteString("b", "2");
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_EQ(reg.ReadString("b"), "2");
    reg.CloseKey();
    EXPECT_TRUE(reg.DeleteKey("Software\\D"));
    EXPECT_FALSE(reg.KeyExists("Software\\D\\Sub"));
    EXPECT_FALSE(reg.DeleteKey("Software\\D"));
}

// The shell folder values are the mapped folders, not stored values.
TEST_F(RegistryStore, ShellFolderValuesAreTheMappedFolders) {
    // Common folders are answered only under HKEY_LOCAL_MACHINE, and per-user folders only under
    // HKEY_CURRENT_USER. Each read follows the variable's current value with the trailing slash
    // removed, and an empty variable means no value at all.
    TRegistry lm(KEY_READ);
    lm.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(lm.OpenKey(kShellFolders, false));
    EXPECT_EQ(lm.ReadString("Common AppData"), root + "/common");
    EXPECT_EQ(lm.ReadString("common documents"), root + "/commondocs");
    EXPECT_EQ(lm.ReadString("Local AppData"), "");   // a per-user value
    TRegistry cu(KEY_READ);
    cu.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(cu.OpenKey(kShellFolders, false));
    EXPECT_EQ(cu.ReadString("Local AppData"), root + "/local");
    EXPECT_EQ(cu.ReadString("Personal"), root + "/documents");
    Set("ANVIRA_LOCAL_APPDATA", root + "/elsewhere/");
    EXPECT_EQ(cu.ReadString("Local AppData"), root + "/elsewhere");
    Set("ANVIRA_LOCAL_APPDATA", "");
    EXPECT_EQ(cu.ReadString("Local AppData"), "");
    EXPECT_FALSE(cu.ValueExists("Local AppData"));
    // The mapped key opens for writing, but a write to it raises and no store file is made.
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(kShellFolders, false));
    EXPECT_THROW(writer.WriteString("Personal", "/x"), ERegistryException);
    EXPECT_FALSE(Exists(Store()));
}

// --- the store text -----------------------------------------------------------------------

TEST(RegistryStoreText, EscapesRoundTrip) {
    // The value holds a quote, a backslash, control bytes and a high byte. The text escapes the
    // first ones as \n, \r, \t and \xNN, keeps the high byte raw, and parses back to the same
    // pairs. A key without values survives the round trip as well.
    std::vector<RegistryStoreKey> keys = {
        {"HKEY_CURRENT_USER\\A", {{"quote\"back\\slash", "line\nfeed\rtab\t\x01\x7F\xE4"}, {"", "unnamed"}}},
        {"HKEY_LOCAL_MACHINE\\B", {}},
    };
    std::string text = SerializeRegistryStore(keys);
    EXPECT_NE(text.find("\"quote\\\"back\\\\slash\"=\"line\\nfeed\\rtab\\t\\x01\\x7F\xE4\""), std::string::npos);
    std::vector<RegistryStoreKey> back = ParseRegistryStore(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, keys[0].path);
    EXPECT_EQ(back[0].values, keys[0].values);
    EXPECT_EQ(back[1].path, keys[1].path);
}

TEST(RegistryStoreText, MalformedLinesAreSkipped) {
    // Only "name"="value" lines under a named key survive. The orphan before any key is dropped,
    // as are the lines with an unterminated value, a bad escape, a missing '=', trailing text or a
    // one-digit \x. The empty [] header starts no key, and g does not join K either.
    auto keys = ParseRegistryStore(
        "REGEDIT4\r\n\"orphan\"=\"1\"\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"1\"\r\n\"b\"=\"unterminated\r\n"
        "\"c\"=\"bad\\q\"\r\n\"d\"\"x\"\r\n\"e\"=\"2\" trailing\r\n\"f\"=\"\\x4\"\r\n\"A\"=\"3\"\r\n[]\r\n\"g\"=\"1\"\r\n");
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].values.size(), 1u);
    EXPECT_EQ(keys[0].values[0].second, "3");   // the later a replaces the first
}

} // namespace
