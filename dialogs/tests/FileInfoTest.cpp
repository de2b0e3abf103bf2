// The version reader: the version record built into this test program, absent files and indexes.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/FileInfo.h"
#include "dialogs/VersionRecord.h"

using belkor::TFileInfo;

TEST(FileInfo, OwnProgramGivesItsBuiltInRecord) {
    TFileInfo info("");
    EXPECT_EQ(info.Get(TFileInfo::FileName), belkor::ProgramFilePath());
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

TEST(FileInfo, MissingFileAndFileWithoutRecordLeaveEveryValueEmpty) {
    const std::string missing = "/nonexistent/folder/belkor_tests";   // a known name, but no file
    TFileInfo none(missing);
    const std::string plain = std::filesystem::temp_directory_path().string() + "/plain-file.txt";
    { FILE* f = std::fopen(plain.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    TFileInfo noRecord(plain);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(none.Get(i), "") << i;
        EXPECT_EQ(noRecord.Get(i), "") << i;
    }
    EXPECT_EQ(none.Get(TFileInfo::FileName), "");
    EXPECT_EQ(noRecord.Get(TFileInfo::FileName), plain);
    std::filesystem::remove(plain);
}

TEST(FileInfo, LibraryCarriesItsOwnRecord) {
    auto rec = belkor::FindVersionRecord("/any/folder/libBelkor.so");
    ASSERT_TRUE(rec);
    EXPECT_STREQ(rec->values[2], "1.0.0.0");
    EXPECT_STREQ(rec->values[1], "Gemeinsame Dialoge");
}
