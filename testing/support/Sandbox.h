/*
 * A gtest fixture that gives each test a fresh folder made by mkdtemp and points the relocating
 * variables at subfolders of it. Set saves each variable's first value before changing it.
 * TearDown restores every saved variable, then deletes the folder.
 */
#pragma once
// Test fixture: a fresh folder below TMPDIR, with every variable that relocates a settings file,
// the registry store or a shell folder pointing into it; the variables are restored afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "testing/support/Files.h"

namespace testsupport {

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TempFolder() + "/anvira-sandbox-XXXXXX";
        // mkdtemp replaces the XXXXXX in the string's own buffer, so tmpl then holds the path it
        // created.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        for (const char* d : {"common", "local", "documents", "commondocs", "program"})
            std::filesystem::create_directories(root + "/" + d);
        Set("ANVIRA_REGISTRY_FILE", root + "/registry.reg");
        Set("ANVIRA_COMMON_APPDATA", root + "/common");
        Set("ANVIRA_LOCAL_APPDATA", root + "/local");
        Set("ANVIRA_PERSONAL", root + "/documents");
        Set("ANVIRA_COMMON_DOCUMENTS", root + "/commondocs");
        Set("ANVIRA_PROGRAM_DIR", root + "/program");
    }

    void TearDown() override {
        // Variables that had no value before the test are unset again, not set to empty.
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        saved_.clear();
        std::error_code ec;
        // Owner rights are given back to the root first, so a test that took them away does not
        // stop the removal; the error_code forms keep TearDown from throwing.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    // Sets a variable for this test; nullopt unsets it.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves its value, so repeated Sets still restore what the
        // variable held before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

    static void WriteFile(const std::string& path, const std::string& bytes) { testsupport::WriteFile(path, bytes); }
    static std::string ReadFile(const std::string& path) { return testsupport::ReadFile(path); }
    static bool Exists(const std::string& path) { return testsupport::Exists(path); }

    std::string root;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace testsupport
