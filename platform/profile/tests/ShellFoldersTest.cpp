/*
 * Tests how each shell folder path is found. A relocating variable is taken as given, minus
 * trailing slashes, and is never created; an empty variable means the folder is not configured.
 * Otherwise the XDG defaults below HOME apply, and the three data and config folders are created.
 * The temporary folder, the program folder and the path helpers are checked as well.
 */
#include "platform/profile/ShellFolders.h"

#include <gtest/gtest.h>

#include "testing/support/Sandbox.h"

using namespace platform;

namespace {

class ShellFolders : public testsupport::Sandbox {};

TEST_F(ShellFolders, VariablesRelocateEachFolderAsGiven) {
    const struct {
        ShellFolder folder;
        const char* variable;
    } cases[] = {
        {ShellFolder::CommonAppData, "ANVIRA_COMMON_APPDATA"},
        {ShellFolder::CommonDocuments, "ANVIRA_COMMON_DOCUMENTS"},
        {ShellFolder::LocalAppData, "ANVIRA_LOCAL_APPDATA"},
        {ShellFolder::Personal, "ANVIRA_PERSONAL"},
    };
    for (const auto& c : cases) {
        // Both trailing slashes are dropped from the given path; after that an empty variable must
        // give "" for the same folder.
        Set(c.variable, root + "/moved//");
        EXPECT_EQ(ShellFolderPath(c.folder), root + "/moved") << c.variable;
        EXPECT_FALSE(Exists(root + "/moved")) << "a given folder is never created";
        Set(c.variable, "");
        EXPECT_EQ(ShellFolderPath(c.folder), "") << c.variable;
    }
}

TEST_F(ShellFolders, DefaultsLieBelowTheXdgFoldersAndAreCreated) {
    // All relocating variables and XDG_DOCUMENTS_DIR are unset, so the defaults below the test's
    // HOME, data and config folders apply.
    for (const char* v : {"ANVIRA_COMMON_APPDATA", "ANVIRA_COMMON_DOCUMENTS", "ANVIRA_LOCAL_APPDATA", "ANVIRA_PERSONAL",
                          "XDG_DOCUMENTS_DIR"})
        Set(v, std::nullopt);
    Set("HOME", root + "/home");
    Set("XDG_DATA_HOME", root + "/data");
    Set("XDG_CONFIG_HOME", root + "/config");
    EXPECT_EQ(ShellFolderPath(ShellFolder::CommonAppData), root + "/data/anvira-common");
    EXPECT_TRUE(DirectoryExists(root + "/data/anvira-common"));
    EXPECT_EQ(ShellFolderPath(ShellFolder::CommonDocuments), root + "/data/anvira-common-documents");
    EXPECT_TRUE(DirectoryExists(root + "/data/anvira-common-documents"));
    EXPECT_EQ(ShellFolderPath(ShellFolder::LocalAppData), root + "/config");
    EXPECT_TRUE(DirectoryExists(root + "/config"));
    // With no user-dirs.dirs yet, Personal falls back to HOME/Documents.
    EXPECT_EQ(ShellFolderPath(ShellFolder::Personal), root + "/home/Documents");

    // $HOME in the file's entry is expanded from HOME, and the other entries are ignored. An
    // XDG_DOCUMENTS_DIR variable then takes precedence over the file.
    WriteFile(root + "/config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(ShellFolderPath(ShellFolder::Personal), root + "/home/Dokumente");
    Set("XDG_DOCUMENTS_DIR", root + "/docs");
    EXPECT_EQ(ShellFolderPath(ShellFolder::Personal), root + "/docs");

    // With the XDG variables unset, both folders are derived from HOME.
    Set("XDG_DATA_HOME", std::nullopt);
    Set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgDataHome(), root + "/home/.local/share");
    EXPECT_EQ(XdgConfigHome(), root + "/home/.config");
}

TEST_F(ShellFolders, TempFolderEndsWithASlash) {
    // A TMPDIR that already ends in a slash gets no second one, and an unset TMPDIR gives "/tmp/".
    Set("TMPDIR", root + "/t/");
    EXPECT_EQ(TempFolder(), root + "/t/");
    Set("TMPDIR", std::nullopt);
    EXPECT_EQ(TempFolder(), "/tmp/");
}

TEST_F(ShellFolders, ProgramFolderFollowsTheVariable) {
    // With ANVIRA_PROGRAM_DIR set, the program file is placed in that folder and keeps a non-empty
    // name. With the variable unset, it is the running executable, which exists.
    EXPECT_EQ(ProgramFolder(), root + "/program/");
    EXPECT_EQ(ExtractFilePath(ProgramFile()), root + "/program/");
    EXPECT_FALSE(ExtractFileName(ProgramFile()).empty());
    Set("ANVIRA_PROGRAM_DIR", std::nullopt);
    EXPECT_TRUE(FileExists(ProgramFile()));
}

TEST_F(ShellFolders, FolderHelpers) {
    // ForceDirectories accepts a trailing slash and succeeds again on a folder that already
    // exists. CreateDir makes one level only, so x/y fails while x is missing. A regular file in
    // the path makes ForceDirectories fail, and DirectoryExists is false for a file.
    EXPECT_TRUE(ForceDirectories(root + "/a/b/c/"));
    EXPECT_TRUE(DirectoryExists(root + "/a/b/c"));
    EXPECT_TRUE(ForceDirectories(root + "/a/b/c"));
    EXPECT_FALSE(CreateDir(root + "/x/y"));
    EXPECT_TRUE(CreateDir(root + "/x"));
    WriteFile(root + "/file", "");
    EXPECT_FALSE(ForceDirectories(root + "/file/sub"));
    EXPECT_FALSE(DirectoryExists(root + "/file"));
    EXPECT_TRUE(FileExists(root + "/file"));
    // The folder part keeps its trailing slash, and a bare file name has an empty folder part.
    EXPECT_EQ(ExtractFilePath("/a/b/c.ini"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.ini"), "");
    EXPECT_EQ(ExtractFileName("/a/b/c.ini"), "c.ini");
}

} // namespace
