/*
 * Checks that TDateiName splits a path into folder, name and extension. The folder ends at the
 * last slash or backslash, and the extension starts at the last dot of the name. Overlong parts
 * are cut to 255 characters.
 */
#include <gtest/gtest.h>

#include "devdownload/DateiName.h"

namespace {

TEST(DateiName, SplitsAPath) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // Drive stays empty in every case; a drive letter stays part of Dir.
    const Case cases[] = {
        {"/opt/anvira/bin/anvira", "/opt/anvira/bin/", "anvira", ""},
        {"/opt/anvira/Publisher.ini", "/opt/anvira/", "Publisher", ".ini"},
        {"archiv.tar.gz", "", "archiv.tar", ".gz"},
        {"/a.b/datei", "/a.b/", "datei", ""},       // a dot in the folder is no extension
        {"/ordner/", "/ordner/", "", ""},
        {"C:\\Programme\\Anvira.exe", "C:\\Programme\\", "Anvira", ".exe"},
        {"/x/.profil", "/x/", "", ".profil"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        istren::TDateiName n(c.path);
        EXPECT_EQ(n.Path, c.path);
        EXPECT_EQ(n.Drive, "") << c.path;
        EXPECT_EQ(n.Dir, c.dir) << c.path;
        EXPECT_EQ(n.Name, c.name) << c.path;
        EXPECT_EQ(n.Ext, c.ext) << c.path;
    }
    // A null pointer gives an empty path.
    EXPECT_EQ(istren::TDateiName(nullptr).Path, "");
}

TEST(DateiName, CutsLongParts) {
    const std::string longName(300, 'n');
    const std::string longDir = "/" + std::string(300, 'd') + "/";
    istren::TDateiName n((longDir + longName + ".hex").c_str());
    // The 302-character folder is cut to its first 255 characters and so loses its closing slash,
    // while the extension stays whole.
    EXPECT_EQ(n.Dir, longDir.substr(0, 255));
    EXPECT_EQ(n.Name, longName.substr(0, 255));
    EXPECT_EQ(n.Ext, ".hex");
}

} // namespace
