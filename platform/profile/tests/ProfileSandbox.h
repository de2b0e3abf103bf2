/*
 * Gives each test a unique folder made by mkdtemp, creates the subfolders that the relocating
 * variables point at, and points each variable there through Set. Set records a variable's first
 * value before it changes it. TearDown puts every recorded variable back, unsetting those that
 * were unset before, then removes the folder tree and ignores any error. The static helpers write
 * and read bytes unchanged in binary mode, and WriteFile creates missing parent folders first.
 */
#pragma once
// Test fixture: a fresh folder below TMPDIR, with every variable that relocates a settings file,
// the registry store or a shell folder pointing into it; the variables are restored afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace profile_testing {

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the trailing XXXXXX in place, so tmpl
        // holds the real folder name afterwards.
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/anvira-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root + "/common");
        std::filesystem::create_directories(root + "/local");
        std::filesystem::create_directories(root + "/documents");
        std::filesystem::create_directories(root + "/commondocs");
        std::filesystem::create_directories(root + "/program");
        Set("ANVIRA_REGISTRY_FILE", root + "/registry.reg");
        Set("ANVIRA_COMMON_APPDATA", root + "/common");
        Set("ANVIRA_LOCAL_APPDATA", root + "/local");
        Set("ANVIRA_PERSONAL", root + "/documents");
        Set("ANVIRA_COMMON_DOCUMENTS", root + "/commondocs");
        Set("ANVIRA_PROGRAM_DIR", root + "/program");
    }

    void TearDown() override {
        // Restoring happens before the folder is removed, and runs for every name ever passed to
        // Set.
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Sets a variable for this test; nullopt unsets it.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves its old value, so several Sets in one test still
        // restore what was there before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file gives an empty string, since the stream yields no
        // characters.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    std::string root;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace profile_testing
