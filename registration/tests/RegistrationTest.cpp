/*
 * Tests the registration exports against a registry store file in a sandbox and a plug-in file
 * that the test writes itself. Before each test the fixture installs an environment with
 * SetEnvironment. Its module path points into the sandbox's program folder, its version reader is
 * the PE reader, and its logging object is a recording log. TearDown puts the default back. Each
 * test parses the keys below the class id key back out of the store and compares them, in order,
 * with a layout built from the version and the code base. A counting classes root makes each write
 * step fail in turn, and the tests check that the step leaves no registration behind.
 */
#include "registration/Registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/profile/Registry.h"
#include "registration/Ostrel.h"
#include "testing/support/Sandbox.h"

using namespace ostrel;

namespace {

const std::string kClassKey = "HKEY_CLASSES_ROOT\\CLSID\\{000B8A16-FD82-4319-88A9-29EBBAF186DE}";
// These are HResultFromWin32 of ERROR_FILE_NOT_FOUND and of ERROR_ACCESS_DENIED, as the first test
// checks for 2.
constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

// A plug-in file whose version resource holds the fixed file-version block of v.
std::string PlugInBytes(TFileVersion v) {
    // The header is 64 bytes: "MZ", one byte, then 61 zeros. It is followed by the resource name
    // text, the block's four signature bytes and the block's structure version, written as two
    // halves 0 and 1.
    std::string b = "MZ\x90";
    b += std::string(61, '\0');
    b += "VS_VERSION_INFO";
    auto u16 = [&](uint16_t x) {
        b += static_cast<char>(x & 0xFF);
        b += static_cast<char>(x >> 8);
    };
    b += "\xBD\x04\xEF\xFE";
    u16(0);
    u16(1);
    // Each 32-bit version half holds the higher part in its high word, and little-endian order
    // puts the low word first. So {1,2,3,4} becomes the bytes 02 00 01 00 04 00 03 00.
    u16(v.minor);
    u16(v.major);
    u16(v.build);
    u16(v.release);
    u16(9); u16(9); u16(9); u16(9);   // product version, which is not used
    b += std::string(32, '\0');
    return b;
}

using Values = std::vector<std::pair<std::string, std::string>>;
using Layout = std::vector<std::pair<std::string, Values>>;

// The registration of a plug-in file of the given version at the given path.
Layout ExpectedLayout(const std::string& version, const std::string& codeBase) {
    // This mirrors AssemblyText: plug-in name, the version, neutral culture and the fixed public
    // key token.
    const std::string assembly = "Tamsin, Version=" + version + ", Culture=neutral, PublicKeyToken=8f3c21d07a6e4b95";
    const std::string cls = "Tamsin.EtsInterface.ZembraPlugInAdapter";
    const Values common = {{"Assembly", assembly}, {"Class", cls}, {"Codebase", codeBase}, {"RuntimeVersion", "v2.0.50727"}};
    // InprocServer32 holds the runtime server as its default value, the threading model, and the
    // four common values. The version subkey holds only the common four.
    Values server = {{"", "mscoree.dll"}, {"ThreadingModel", "Both"}};
    server.insert(server.end(), common.begin(), common.end());
    return {
        {kClassKey, {{"", cls}}},
        {kClassKey + "\\Implemented Categories", {}},
        {kClassKey + "\\Implemented Categories\\{62C8FE65-4EBB-45e7-B440-6E39B2CDBF29}", {}},
        {kClassKey + "\\InprocServer32", server},
        {kClassKey + "\\InprocServer32\\" + version, common},
    };
}

// Fails the n-th key creation or value write (counted from 1); 0 fails none.
class FailingClassesRoot : public IClassesRoot {
public:
    explicit FailingClassesRoot(int failAt) : failAt_(failAt) {}
    bool KeyExists(const std::string& path) override { return store_.KeyExists(path); }
    // Key creations and value writes share one counter, while KeyExists and DeleteTree pass
    // through uncounted. A delete therefore never fails here.
    uint32_t CreateKey(const std::string& path) override { return Fails() ? ERROR_ACCESS_DENIED : store_.CreateKey(path); }
    uint32_t SetValue(const std::string& path, const std::string& name, const std::string& data) override {
        return Fails() ? ERROR_ACCESS_DENIED : store_.SetValue(path, name, data);
    }
    uint32_t DeleteTree(const std::string& path) override { return store_.DeleteTree(path); }
    int writes = 0;

private:
    // With failAt 0 the incremented counter never matches, so nothing fails, and writes ends as
    // the total number of steps.
    bool Fails() { return ++writes == failAt_; }
    int failAt_;
    TStoreClassesRoot store_;
};

class Registration : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        // The module path lambda reads folder through this. A test that reassigns folder therefore
        // moves both the library's own path and PlugIn() along with it.
        folder = root + "/program";
        env.modulePath = [this](uint32_t& err) -> std::optional<std::string> {
            // A nonzero moduleError makes the module path fail with that code as last error.
            if (moduleError) {
                err = moduleError;
                return std::nullopt;
            }
            return folder + "/libOstrel.so";
        };
        env.versionReader = &reader;
        // When haveLog is false, createLog returns nullptr and the exports report nothing.
        env.createLog = [this]() -> ILogObject* { return haveLog ? &log : nullptr; };
        env.classesRoot = &classesRoot;
        // From here on the exports use env. TearDown resets to the default so that no later test
        // reaches this fixture after it is gone.
        SetEnvironment(&env);
    }
    void TearDown() override {
        SetEnvironment(nullptr);
        // A test may leave the store read-only, so write access is given back before the sandbox
        // is torn down.
        if (std::filesystem::exists(Store())) ::chmod(Store().c_str(), 0644);
        Sandbox::TearDown();
    }

    std::string Store() const { return root + "/registry.reg"; }
    std::string PlugIn() const { return folder + "/Tamsin.dll"; }
    void PutPlugIn(TFileVersion v) { WriteFile(PlugIn(), PlugInBytes(v)); }

    // The keys below the class id key, in store order.
    Layout Registered() const {
        Layout out;
        for (const auto& k : platform::ParseRegistryStore(ReadFile(Store()))) {
            // rfind at position 0 is a prefix test. It keeps the class key and every key below it,
            // and drops the other class id key that WriteOtherKey writes.
            if (k.path.rfind(kClassKey, 0) == 0) out.emplace_back(k.path, k.values);
        }
        return out;
    }
    // This key is a sibling below CLSID. Tests use it to check that deleting our tree leaves other
    // classes alone, and it creates the store file that MakeStoreReadOnly needs.
    void WriteOtherKey() {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey("CLSID\\{11111111-2222-3333-4444-555555555555}", true));
        reg.WriteString("", "Other");
    }
    bool OtherKeyThere() const {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
        return reg.OpenKey("CLSID\\{11111111-2222-3333-4444-555555555555}", false) && reg.ReadString("") == "Other";
    }
    // Mode 0444 takes write access from everyone, so the exports' key creations and deletes fail
    // with access denied.
    void MakeStoreReadOnly() { ASSERT_EQ(::chmod(Store().c_str(), 0444), 0); }

    std::string folder;
    uint32_t moduleError = 0;
    bool haveLog = true;
    TPeVersionReader reader;
    TRecordingLog log;
    TStoreClassesRoot classesRoot;
    TEnvironment env;
};

TEST(RegistrationTexts, ResultsCodeBaseAndVersion) {
    EXPECT_EQ(HResultFromWin32(0), S_OK);
    EXPECT_EQ(HResultFromWin32(2), kFileNotFound);
    // Only the low 16 bits of the code are kept: 0x12345 gives 0x80070000 | 0x2345.
    EXPECT_EQ(HResultFromWin32(0x12345), static_cast<HRESULT>(0x80072345u));
    EXPECT_EQ(HResultFromWin32(-5), -5);
    EXPECT_EQ(HResultOfLastError(0, E_FAIL), E_FAIL);

    EXPECT_EQ(CodeBase("C:\\Programme\\X\\Tamsin.dll"), "file:///C:/Programme/X/Tamsin.dll");
    EXPECT_EQ(CodeBase("/opt/anvira/Tamsin.dll"), "file:///opt/anvira/Tamsin.dll");
    EXPECT_EQ(VersionText({1, 2, 3, 4}), "1.2.3.4");
    EXPECT_EQ(VersionText({65535, 0, 10, 65535}), "65535.0.10.65535");
    EXPECT_EQ(AssemblyText({1, 2, 3, 4}), "Tamsin, Version=1.2.3.4, Culture=neutral, PublicKeyToken=8f3c21d07a6e4b95");

    EXPECT_EQ(WideLength("abc"), 3u);
    // Five UTF-8 bytes make four UTF-16 units, because the two-byte sequence is one character.
    EXPECT_EQ(WideLength("M\xC3\xBC\x6C\x6C"), 4u);        // Müll
    // A four-byte sequence becomes a surrogate pair, which is two units.
    EXPECT_EQ(WideLength("\xF0\x9F\x98\x80"), 2u);          // one character beyond the basic plane
}

TEST_F(Registration, VersionReaderFindsTheFixedFileVersion) {
    uint32_t err = 0;
    WriteFile(root + "/a.dll", PlugInBytes({7, 8, 9, 10}));
    std::optional<TFileVersion> v = reader.ReadFileVersion(root + "/a.dll", err);
    ASSERT_TRUE(v);
    EXPECT_EQ(VersionText(*v), "7.8.9.10");

    // A signature without the block's structure version is not the block.
    std::string fake = "xx\xBD\x04\xEF\xFE\x05\x00\x00\x00" + PlugInBytes({1, 0, 0, 2});
    WriteFile(root + "/b.dll", fake);
    v = reader.ReadFileVersion(root + "/b.dll", err);
    ASSERT_TRUE(v);
    EXPECT_EQ(VersionText(*v), "1.0.0.2");

    // The 17 bytes end after three of the four signature bytes, so there is no complete signature
    // to find.
    WriteFile(root + "/c.dll", std::string("MZ no resource\xBD\x04\xEF", 17));
    EXPECT_FALSE(reader.ReadFileVersion(root + "/c.dll", err));
    EXPECT_EQ(err, ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_FALSE(reader.ReadFileVersion(root + "/missing.dll", err));
    EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registration, RegisterWritesEveryKeyAndValueAndUnregisterRemovesThem) {
    PutPlugIn({1, 2, 3, 4});
    WriteOtherKey();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The sandbox path is absolute, so its leading slash becomes the third slash after "file:".
    EXPECT_EQ(Registered(), ExpectedLayout("1.2.3.4", "file://" + PlugIn()));
    EXPECT_TRUE(log.entries.empty());

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_TRUE(Registered().empty());
    EXPECT_TRUE(OtherKeyThere());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Registration, RegisteringTwiceLeavesOneRegistrationOfTheNewVersion) {
    PutPlugIn({1, 2, 3, 4});
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(Registered(), ExpectedLayout("1.2.3.4", "file://" + PlugIn()));
    PutPlugIn({2, 0, 0, 17});
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Only one version subkey remains after the new version is registered, so the old tree is
    // removed before the new one is written.
    EXPECT_EQ(Registered(), ExpectedLayout("2.0.0.17", "file://" + PlugIn()));
}

TEST_F(Registration, UnregisteringWhatIsNotThereSucceeds) {
    PutPlugIn({1, 2, 3, 4});
    // With no store at all, the delete finds nothing, and that counts as success.
    EXPECT_EQ(DllUnregisterServer(), S_OK);        // no store at all
    WriteOtherKey();
    EXPECT_EQ(DllUnregisterServer(), S_OK);        // a class key, but not ours
    EXPECT_TRUE(OtherKeyThere());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Registration, MissingPlugInFailsBothExportsWithItsReport) {
    WriteOtherKey();
    for (auto call : {&DllRegisterServer, &DllUnregisterServer}) {
        log.entries.clear();
        EXPECT_EQ(call(), kFileNotFound);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].module, "Ostrel");
        EXPECT_EQ(log.entries[0].kind, 2);
        // The number in brackets is the last error as eight hex digits.
        EXPECT_EQ(log.entries[0].text, "PathFileExists(Tamsin.dll) failed [$00000002]");
    }
    EXPECT_TRUE(Registered().empty());
    EXPECT_TRUE(OtherKeyThere());

    // Without the logging object nothing is reported, and the result is the same.
    haveLog = false;
    log.entries.clear();
    EXPECT_EQ(DllRegisterServer(), kFileNotFound);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Registration, OwnPathUnknownIsReported) {
    moduleError = 126;
    // Error 126 is 0x7E, so the result is 0x8007007E.
    EXPECT_EQ(DllRegisterServer(), static_cast<HRESULT>(0x8007007Eu));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, "GetModuleFileName failed [$0000007E]");
}

TEST_F(Registration, PlugInWithoutVersionResourceIsNotRegistered) {
    WriteFile(PlugIn(), "MZ without a version resource");
    // 0x715 is ERROR_RESOURCE_TYPE_NOT_FOUND (1813). Unlike a missing file, this failure writes no
    // log entry.
    EXPECT_EQ(DllRegisterServer(), static_cast<HRESULT>(0x80070715u));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(Registered().empty());
}

TEST_F(Registration, OverLongPlugInPathIsRefusedNotCut) {
    // The code base "file:///" + path must fit 257 characters.
    const std::string base = root + "/program/";
    const size_t pathLength = 249;   // "file://" + an absolute POSIX path of 250 characters
    ASSERT_LT(base.size() + 20, pathLength);
    std::string dirs = base;
    // The padding brings PlugIn() to exactly 250 characters. That is the base, then padding, then
    // "/Tamsin.dll" with its 11 characters.
    const size_t padding = pathLength + 1 - dirs.size() - std::string("/Tamsin.dll").size();
    std::string name(padding, 'd');
    // A slash every 100 characters keeps each directory name under the usual limit on file name
    // length.
    for (size_t i = 100; i < name.size(); i += 100) name[i] = '/';
    folder = base + name;
    ASSERT_EQ(PlugIn().size(), pathLength + 1);
    ASSERT_EQ(CodeBase(PlugIn()).size(), 257u);
    PutPlugIn({1, 2, 3, 4});
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(Registered(), ExpectedLayout("1.2.3.4", CodeBase(PlugIn())));
    ASSERT_EQ(DllUnregisterServer(), S_OK);

    // One more character makes the code base 258 long. Both exports refuse it with
    // ERROR_FILENAME_EXCED_RANGE (206 = 0xCE) rather than shortening it.
    folder += "e";
    PutPlugIn({1, 2, 3, 4});
    for (auto call : {&DllRegisterServer, &DllUnregisterServer}) {
        log.entries.clear();
        EXPECT_EQ(call(), static_cast<HRESULT>(0x800700CEu));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, "Path of Tamsin.dll too long [$000000CE]");
    }
    EXPECT_TRUE(Registered().empty());
}

TEST_F(Registration, StoreNotWritable) {
    PutPlugIn({1, 2, 3, 4});
    // Nothing registered yet: the write fails on its first key, and only the result tells.
    WriteOtherKey();
    MakeStoreReadOnly();
    const std::string before = ReadFile(Store());
    EXPECT_EQ(DllRegisterServer(), kAccessDenied);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(ReadFile(Store()), before);

    // Registered: the delete fails first, in both exports, and is reported.
    ASSERT_EQ(::chmod(Store().c_str(), 0644), 0);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    MakeStoreReadOnly();
    // When a registration exists, both exports start with the delete. That delete fails and is
    // logged, and the old registration stays complete.
    for (auto call : {&DllRegisterServer, &DllUnregisterServer}) {
        log.entries.clear();
        EXPECT_EQ(call(), kAccessDenied);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].module, "Ostrel");
        EXPECT_EQ(log.entries[0].text, "SHDeleteKey failed [$00000005]");
    }
    EXPECT_EQ(Registered(), ExpectedLayout("1.2.3.4", "file://" + PlugIn()));
}

TEST_F(Registration, WriteFailingHalfwayLeavesNoHalfRegistration) {
    PutPlugIn({1, 2, 3, 4});
    WriteOtherKey();
    FailingClassesRoot counting(0);
    env.classesRoot = &counting;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const int writes = counting.writes;
    // There are 16 steps: 5 key creations plus 11 values (1 on the class key, 6 on InprocServer32
    // and 4 on the version key).
    ASSERT_EQ(writes, 16);
    for (int failAt = 1; failAt <= writes; ++failAt) {
        SCOPED_TRACE(failAt);
        // Each failAt from 1 to 16 stops the registration at a different step. Every time, nothing
        // may remain below the class key, and nothing may be logged.
        FailingClassesRoot failing(failAt);
        env.classesRoot = &failing;
        EXPECT_EQ(DllRegisterServer(), kAccessDenied);
        EXPECT_TRUE(Registered().empty());
        EXPECT_TRUE(OtherKeyThere());
        EXPECT_TRUE(log.entries.empty());
    }
}

} // namespace

namespace {

// The exports as the registration tool calls them: the library's own file, no logging object.
class DefaultRegistration : public testsupport::Sandbox {};

TEST_F(DefaultRegistration, FindsItsOwnFileAndLooksForThePlugInBesideIt) {
    TEnvironment env = DefaultEnvironment();
    uint32_t err = 0;
    // The default environment returns this library's own absolute file path, named libOstrel.so.
    std::optional<std::string> own = env.modulePath(err);
    ASSERT_TRUE(own);
    EXPECT_EQ(std::filesystem::path(*own).filename(), "libOstrel.so");
    EXPECT_TRUE(std::filesystem::path(*own).is_absolute());
    // The check needs the plug-in to be missing, so the test skips if a Tamsin.dll happens to lie
    // beside the library.
    if (std::filesystem::exists(std::filesystem::path(*own).parent_path() / "Tamsin.dll")) GTEST_SKIP();
    EXPECT_EQ(DllRegisterServer(), kFileNotFound);
    EXPECT_EQ(DllUnregisterServer(), kFileNotFound);
    // A failed lookup of the plug-in must not create the store file in the sandbox.
    EXPECT_FALSE(std::filesystem::exists(root + "/registry.reg"));
}

} // namespace
