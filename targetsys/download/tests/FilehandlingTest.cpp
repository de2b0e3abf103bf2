// Name and folder of the old-data file: the id's name, the '/'-joined folder below the work
// folder, and the refusal of settings that would leave it.
#include "targetsys/download/Filehandling.h"

#include <gtest/gtest.h>

#include "platform/profile/ShellFolders.h"
#include "targetsys/framework/Exceptions.h"
#include "testing/support/Sandbox.h"

using holmar::OldDataFileName;
using holmar::OldDataFolder;

// The name is 'X', the id as eight upper-case hex digits with leading zeros, then ".epf", so 0 and
// 0xFFFFFFFF still give a nine-character stem.
TEST(OldDataFile, NameOfTheProjectId) {
    EXPECT_EQ(OldDataFileName(0x12AB34CD), "X12AB34CD.epf");
    EXPECT_EQ(OldDataFileName(0x0000ABCD), "X0000ABCD.epf");
    EXPECT_EQ(OldDataFileName(0), "X00000000.epf");
    EXPECT_EQ(OldDataFileName(0xFFFFFFFF), "XFFFFFFFF.epf");
}

TEST(OldDataFile, FolderStaysBelowTheWorkFolder) {
    struct Case {
        const char* setting;
        const char* folder;
    } ok[] = {
        {"", "/w/work"},
        {"Proj", "/w/work/Proj"},
        {"Proj\\Sub", "/w/work/Proj/Sub"},
        {"./Proj//Sub/", "/w/work/Proj/Sub"},
        {"Proj/../Other", "/w/work/Other"},
    };
    // Backslashes become '/', empty and '.' parts drop, and '..' removes the part before it. A
    // trailing '/' on the work folder does not double the separator.
    for (const auto& c : ok) EXPECT_EQ(OldDataFolder("/w/work/", c.setting), c.folder) << c.setting;
    // Settings that climb above the work folder, start at a root or name a drive are refused with
    // EZielsystem rather than resolved.
    for (const char* bad : {"..", "../x", "Proj/../../x", "/etc", "\\x", "C:\\x"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(OldDataFolder("/w/work", bad), holmar::EZielsystem);
    }
}

class OldDataFileSandbox : public testsupport::Sandbox {};

TEST_F(OldDataFileSandbox, EmptyWorkFolderFallsBackToTheTemporaryFolder) {
    const std::string f = OldDataFolder("", "Proj");
    EXPECT_NE(f, "/Proj");
    // The temporary folder may end in '/', so trailing slashes are trimmed (a lone root is kept)
    // before the expected path is built.
    std::string tmp = platform::TempFolder();
    while (tmp.size() > 1 && tmp.back() == '/') tmp.pop_back();
    EXPECT_EQ(f, tmp + "/Proj");
}
