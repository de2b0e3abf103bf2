// The version reader: the records of the loaded modules, found by the file's identity (links
// find them, copies and files of the same name do not), absent files and indexes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "dialogs/FileInfo.h"
#include "dialogs/LanguageMessageBox.h"
#include "dialogs/VersionRecord.h"
#include "platform/profile/ShellFolders.h"
#include "testing/support/Sandbox.h"

using belkor::TFileInfo;

namespace {

std::string RunningProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The file of the loaded Belkor library.
std::string BelkorLibrary() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(&belkor::LanguageText), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

void ExpectAllEmpty(const TFileInfo& info, const std::string& what) {
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(info.Get(i), "") << what << ", value " << i;
}

using FileInfoFiles = testsupport::Sandbox;

} // namespace

TEST(FileInfo, OwnProgramGivesItsBuiltInRecord) {
    TFileInfo info("");
    EXPECT_EQ(info.Get(TFileInfo::FileName), platform::ProgramFile());
    EXPECT_EQ(info.Get(TFileInfo::FileVersion), "1.0.0.0");
    EXPECT_EQ(info.Get(TFileInfo::ProductVersion), "1.0.0.0");
    EXPECT_EQ(info.Get(TFileInfo::CompanyName), "Torvin");
    EXPECT_EQ(info.Get(TFileInfo::ProductName), "Olvane");
    EXPECT_EQ(info.Get(TFileInfo::LegalCopyright), "Copyright (C) 2026 Torvin");
    EXPECT_EQ(info.Get(TFileInfo::FileDescription), "Belkor-Tests");
    EXPECT_EQ(info.Get(TFileInfo::OriginalFilename), "belkor_tests");
    EXPECT_EQ(info.Get(TFileInfo::Comments), "Testprogramm");
    EXPECT_EQ(info.Get(TFileInfo::LegalTrademarks), "");
}

TEST(FileInfo, IndexesOutsideTheValuesGiveEmptyText) {
    TFileInfo info("");
    for (int index : {-1, 11, 1000}) EXPECT_EQ(info.Get(index), "") << index;
}

TEST(FileInfo, LibraryCarriesItsOwnRecord) {
    const std::string lib = BelkorLibrary();
    ASSERT_FALSE(lib.empty());
    TFileInfo info(lib);
    EXPECT_EQ(info.Get(TFileInfo::FileDescription), "Gemeinsame Dialoge");
    EXPECT_EQ(info.Get(TFileInfo::FileVersion), "1.0.0.0");
    EXPECT_EQ(belkor::ModuleFileOf(reinterpret_cast<const void*>(&belkor::LanguageText)),
              std::filesystem::canonical(lib).string());
}

TEST_F(FileInfoFiles, FilesOfTheSameNameThatAreNoLoadedModuleHaveNoRecord) {
    // Copies of the program and of the library under their own names, and a plain file named
    // like the program: none of them is a module of this process.
    const std::string copies = root + "/copies";
    std::filesystem::create_directories(copies);
    const std::string programCopy = copies + "/belkor_tests";
    const std::string libraryCopy = copies + "/" + std::filesystem::path(BelkorLibrary()).filename().string();
    std::filesystem::copy_file(RunningProgram(), programCopy);
    std::filesystem::copy_file(BelkorLibrary(), libraryCopy);
    WriteFile(root + "/anvira", "kein Programm");
    for (const std::string& file : {programCopy, libraryCopy, root + "/anvira"}) {
        TFileInfo info(file);
        EXPECT_EQ(info.Get(TFileInfo::FileName), file);
        ExpectAllEmpty(info, file);
    }
}

TEST_F(FileInfoFiles, TheProgramFileOfTheProgramFolderIsFoundThroughALink) {
    // The sandbox puts the program folder elsewhere: a link there names the running program.
    const std::string linked = root + "/program/belkor_tests";
    std::filesystem::create_symlink(RunningProgram(), linked);
    ASSERT_EQ(platform::ProgramFile(), linked);
    TFileInfo info("");
    EXPECT_EQ(info.Get(TFileInfo::FileName), linked);
    EXPECT_EQ(info.Get(TFileInfo::FileDescription), "Belkor-Tests");
    std::filesystem::remove(linked);
    TFileInfo none("");   // no program file in the program folder
    EXPECT_EQ(none.Get(TFileInfo::FileName), "");
    ExpectAllEmpty(none, "no program file");
}

TEST(FileInfo, MissingFileLeavesEveryValueEmpty) {
    TFileInfo none("/nonexistent/folder/belkor_tests");   // a known name, but no file
    ExpectAllEmpty(none, "missing");
    EXPECT_EQ(none.Get(TFileInfo::FileName), "");
    EXPECT_FALSE(belkor::FindVersionRecord("/any/folder/libBelkor.so"));
}
