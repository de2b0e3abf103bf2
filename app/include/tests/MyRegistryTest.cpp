/*
 * Checks TMyRegistryCl in two parts: keys in a settings file under the sandbox root, and registry
 * values through the platform layer. Each test runs inside testsupport::Sandbox, whose root,
 * WriteFile, ReadFile and Set prepare files and settings. Readers are built with KEY_READ and
 * writers with the default constructor. Failed writes are checked as a false result, not as an
 * exception.
 */
#include "app/include/MyRegistry.h"

#include <gtest/gtest.h>

#include "testing/support/Sandbox.h"

using namespace platform;

namespace {

class SettingsFile : public testsupport::Sandbox {
protected:
    std::string Ini() const { return root + "/settings.ini"; }
    // Read rights are enough here; the write tests build their own default writer.
    anvira::TMyRegistryCl reg{KEY_READ};
};

// The result is false exactly when the delivered text is empty, whether the value is stored empty
// or comes from an empty default. out is overwritten in every case, and a missing file gives the
// default.
TEST_F(SettingsFile, ReadStringResultTellsWhetherTheTextIsEmpty) {
    WriteFile(Ini(), "[S]\nvalue=abc\nempty=\n");
    const struct {
        const char* key;
        const char* def;
        const char* expected;
        bool result;
    } cases[] = {
        {"value", "d", "abc", true},
        {"empty", "d", "", false},     // present and empty: not the default
        {"missing", "d", "d", true},
        {"missing", "", "", false},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        EXPECT_EQ(reg.ReadString(Ini(), "S", c.key, out, c.def), c.result) << c.key;
        EXPECT_EQ(out, c.expected) << c.key;
    }
    std::string out;
    EXPECT_TRUE(reg.ReadString(root + "/none.ini", "S", "value", out, "d"));
    EXPECT_EQ(out, "d");
}

// A 1500-character value comes back cut to 1023 characters.
TEST_F(SettingsFile, ReadStringDeliversAtMost1023Characters) {
    WriteFile(Ini(), "[S]\nk=" + std::string(1500, 'x') + "\n");
    std::string out;
    EXPECT_TRUE(reg.ReadString(Ini(), "S", "k", out, ""));
    EXPECT_EQ(out, std::string(1023, 'x'));
}

// Any nonzero integer reads as true, -5 included. "abc" reads as false rather than the default,
// and a missing key gives the default. ReadBool returns true in each case.
TEST_F(SettingsFile, ReadBoolAndReadInteger) {
    WriteFile(Ini(), "[S]\ntwo=2\nzero=0\nminus=-5\ntext=abc\n");
    const struct {
        const char* key;
        bool def;
        bool expected;
    } flags[] = {
        {"missing", true, true}, {"missing", false, false}, {"two", false, true},
        {"zero", true, false}, {"minus", false, true}, {"text", true, false},
    };
    for (const auto& c : flags) {
        bool out = !c.expected;
        EXPECT_TRUE(reg.ReadBool(Ini(), "S", c.key, out, c.def));
        EXPECT_EQ(out, c.expected) << c.key << " " << c.def;
    }
    // ReadInteger parses negatives and gives the default for a missing key or file.
    int32_t n = 0;
    EXPECT_TRUE(reg.ReadInteger(Ini(), "S", "minus", n, 7));
    EXPECT_EQ(n, -5);
    EXPECT_TRUE(reg.ReadInteger(Ini(), "S", "missing", n, 7));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(reg.ReadInteger(root + "/none.ini", "S", "minus", n, 8));
    EXPECT_EQ(n, 8);
}

// The file is created with CR LF lines. Section and key names match ignoring case, so "s"/"N"
// replace n=-5 with 12 under the stored names. An existing LF file keeps its LF, and a missing
// folder gives false.
TEST_F(SettingsFile, WritesCreateTheFileAndReplaceInPlace) {
    anvira::TMyRegistryCl writer;
    EXPECT_TRUE(writer.WriteInteger(Ini(), "S", "n", -5));
    EXPECT_TRUE(writer.WriteString(Ini(), "S", "t", "text"));
    EXPECT_TRUE(writer.WriteInteger(Ini(), "s", "N", 12));
    EXPECT_EQ(ReadFile(Ini()), "[S]\r\nn=12\r\nt=text\r\n");
    WriteFile(Ini(), "[S]\nn=1\n");
    EXPECT_TRUE(writer.WriteInteger(Ini(), "S", "n", -5));
    EXPECT_EQ(ReadFile(Ini()), "[S]\nn=-5\n");
    EXPECT_FALSE(writer.WriteInteger(root + "/no/folder/x.ini", "S", "n", 1));
}

// --- registry values ----------------------------------------------------------------------

class RegistryValue : public testsupport::Sandbox {};

// Value names ignore case. An empty value, a missing value and a missing key all give the default,
// each with a true result.
TEST_F(RegistryValue, MissingKeyValueOrEmptyValueGivesTheDefault) {
    anvira::TMyRegistryCl writer;
    ASSERT_TRUE(writer.WriteRegString(HKEY_CURRENT_USER, "Software\\Test", "set", "value"));
    ASSERT_TRUE(writer.WriteRegString(HKEY_CURRENT_USER, "Software\\Test", "empty", ""));
    anvira::TMyRegistryCl reader(KEY_READ);
    const struct {
        const char* key;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Software\\Test", "set", "value"},
        {"Software\\Test", "SET", "value"},
        {"Software\\Test", "empty", "def"},
        {"Software\\Test", "missing", "def"},
        {"Software\\Missing", "set", "def"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_TRUE(reader.ReadRegString(HKEY_CURRENT_USER, c.key, c.name, out, "def")) << c.name;
        EXPECT_EQ(out, c.expected) << c.key << " " << c.name;
    }
}

// The two shell-folder values resolve to folders under root. Once ANVIRA_COMMON_APPDATA is set
// empty, the default comes back.
TEST_F(RegistryValue, ShellFoldersComeFromTheMapping) {
    anvira::TMyRegistryCl reader(KEY_READ);
    std::string out;
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    EXPECT_TRUE(reader.ReadRegString(HKEY_LOCAL_MACHINE, key, "Common AppData", out, "x"));
    EXPECT_EQ(out, root + "/common");
    EXPECT_TRUE(reader.ReadRegString(HKEY_CURRENT_USER, key, "Local AppData", out, "x"));
    EXPECT_EQ(out, root + "/local");
    Set("ANVIRA_COMMON_APPDATA", "");
    EXPECT_TRUE(reader.ReadRegString(HKEY_LOCAL_MACHINE, key, "Common AppData", out, "Common AppData: Dir Not FOUND"));
    EXPECT_EQ(out, "Common AppData: Dir Not FOUND");
}

// Each write gives false rather than throwing: an unknown root 0x1234, a KEY_READ instance, and a
// store path taken by a folder. The read afterwards shows that none of them stored v.
TEST_F(RegistryValue, WriteFailuresAreReportedNotRaised) {
    anvira::TMyRegistryCl writer;
    EXPECT_FALSE(writer.WriteRegString(0x1234, "Software\\Test", "v", "x"));   // no such root
    anvira::TMyRegistryCl reader(KEY_READ);
    EXPECT_FALSE(reader.WriteRegString(HKEY_CURRENT_USER, "Software\\Test", "v", "x"));   // read rights only
    std::filesystem::create_directories(root + "/registry.reg");   // the store cannot be saved
    EXPECT_FALSE(writer.WriteRegString(HKEY_CURRENT_USER, "Software\\Test", "v", "x"));
    std::string out;
    EXPECT_TRUE(reader.ReadRegString(HKEY_CURRENT_USER, "Software\\Test", "v", out, "def"));
    EXPECT_EQ(out, "def");
}

// A second write replaces the first, and a value name may contain slashes.
TEST_F(RegistryValue, LanguageValueRoundTrip) {
    anvira::TMyRegistryCl writer;
    EXPECT_TRUE(writer.WriteRegString(HKEY_CURRENT_USER, "Software\\Borland\\Locales", "/opt/anvira/bin/anvira", "ENU"));
    EXPECT_TRUE(writer.WriteRegString(HKEY_CURRENT_USER, "Software\\Borland\\Locales", "/opt/anvira/bin/anvira", "DEU"));
    anvira::TMyRegistryCl reader(KEY_READ);
    std::string out;
    EXPECT_TRUE(reader.ReadRegString(HKEY_CURRENT_USER, "Software\\Borland\\Locales", "/opt/anvira/bin/anvira", out, ""));
    EXPECT_EQ(out, "DEU");
}

} // namespace
