// The DLL list: the walk over a fixture tree (two libraries, a nested folder, a link loop,
// names that are no libraries, a depth bound), versions read from library files with bounded
// and malformed records, sorting by each column, the saved aligned text file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <set>

#include "dialogs/DlgDllInfo.h"
#include "dialogs/VersionRecord.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtSupport.h"
#include "testing/support/QtTestApp.h"
#include "testing/support/Sandbox.h"

using namespace belkor;
namespace fs = std::filesystem;

namespace {

std::string Image(const std::array<const char*, 10>& values) {
    const TVersionImage image = MakeVersionImage(values);
    const size_t total = image.bytes[8] | image.bytes[9] << 8;
    return std::string(reinterpret_cast<const char*>(image.bytes), total ? total : kVersionImageHeader);
}

// Ten values in record order. Index 2 is the version read back by the tests, and the last two are
// empty.
const std::array<const char*, 10> kValues{"Torvin", "Bibliothek", "3.1.1.7", "intern", "(C)", "lib.so", "Olvane",
                                          "3.1.1.7", "", ""};

RecDlgInfoEx Texts() {
    RecDlgInfoEx r;
    r.OkText = "&OK";
    r.DllCaption = "Installierte Bibliotheken";
    r.DllColName = "Name";
    r.DllColVersion = "Version";
    r.DllColSize = "Gr\xF6\xDF" "e";
    r.DllColDate = "Datum";
    r.DllColTime = "Zeit";
    r.DllSaveAs = "Speichern unter ...";
    r.DllFilterAll = "Alle Dateien";
    r.DllFilterText = "Textdateien";
    return r;
}

// The program folder of the sandbox with the fixture tree:
//   liba.so (fixture A), sub/nested/libb.so (fixture B), C.SO and libc.so.1 (no libraries by
//   name), norecord.so (no record), loop -> . (a link loop), linked.so -> liba.so.
class DllList : public testsupport::Sandbox {
protected:
    // Sandbox::SetUp runs before program is derived from root, so the fixture tree is built inside
    // the sandbox.
    void SetUp() override {
        testsupport::QtApp();
        Sandbox::SetUp();
        program = root + "/program";
        fs::copy_file(DLL_FIXTURE_A, program + "/liba.so");
        fs::create_directories(program + "/sub/nested");
        fs::copy_file(DLL_FIXTURE_B, program + "/sub/nested/libb.so");
        fs::copy_file(DLL_FIXTURE_A, program + "/C.SO");
        fs::copy_file(DLL_FIXTURE_A, program + "/libc.so.1");
        // These 3000 bytes hold no record, so the walk reports an empty version and a size of 3000
        // / 1024 KB.
        WriteFile(program + "/norecord.so", std::string(3000, 'x'));
        // loop points back at the program folder itself. A walk that followed links into folders
        // would meet the same files again and again.
        fs::create_directory_symlink(program, program + "/loop");
        fs::create_symlink(program + "/liba.so", program + "/linked.so");
        // Fixed modification times, so dates and times are known.
        for (const char* f : {"/liba.so", "/sub/nested/libb.so", "/norecord.so"})
            fs::last_write_time(program + f, fs::last_write_time(program + "/liba.so"));
    }
    // Only forwards to the sandbox, which removes the tree.
    void TearDown() override { Sandbox::TearDown(); }

    static std::set<std::string> Names(const std::vector<std::unique_ptr<RFileInfo>>& list) {
        std::set<std::string> names;
        for (const auto& e : list) names.insert(e->FileName);
        return names;
    }
    static std::vector<std::string> Column(const TFDlgDllInfo& dlg, int column) {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.lvDllInfo->topLevelItemCount(); ++i)
            out.push_back(platform::qt::ToPath(dlg.lvDllInfo->topLevelItem(i)->text(column)));
        return out;
    }

    std::string program;
};

} // namespace

TEST(VersionImage, WellFormedImagesAreReadAndEveryMalformedOneIsNone) {
    const std::string good = Image(kValues);
    // The record is found between surrounding bytes, so the parser searches for it rather than
    // expecting it at offset 0.
    auto values = ParseVersionImage("Vorspann" + good + "Nachspann");
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[2], "3.1.1.7");
    EXPECT_EQ((*values)[1], "Bibliothek");
    EXPECT_EQ((*values)[9], "");

    // tampered returns a copy of the good image with one byte replaced.
    auto tampered = [&](size_t at, unsigned char byte) {
        std::string s = good;
        s[at] = static_cast<char>(byte);
        return s;
    };
    const size_t versionLength = 12 + 2 * 2;
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"cut short", good.substr(0, good.size() - 1)},
        {"header only", good.substr(0, kVersionImageHeader)},
        {"magic alone", std::string("BelkorVR")},
        {"total past the bytes", tampered(8, static_cast<unsigned char>(good.size() + 1))},
        {"total above the capacity", tampered(9, 0x10)},
        {"total below the header", tampered(8, 4)},
        {"count not ten", tampered(10, 9)},
        {"length past the total", tampered(versionLength, 0xF0)},
        {"length too short: no zero byte there", tampered(versionLength, 3)},
        {"zero byte missing", tampered(kVersionImageHeader + 6, 'x')},
        {"nothing", std::string()},
    };
    // Every malformed case must give none, and the message names the failing case.
    for (const auto& b : bad) EXPECT_FALSE(ParseVersionImage(b.bytes)) << b.what;
    // The last value's length reaching into the bytes behind the record, where a zero byte
    // follows: the value is not read from outside the record.
    std::string behind = good;
    // The last value is empty, so the last byte is its zero byte. That byte becomes 'w', and value
    // 9's length is set to 4. The value would then run past the record into "xyz" and the zero
    // behind it, and this must not count.
    behind.back() = 'w';
    behind[12 + 2 * 9] = 4;
    EXPECT_FALSE(ParseVersionImage(behind + "xyz" + std::string(1, '\0') + "more")) << "read behind the record";
    // A malformed image before a good one does not hide it.
    EXPECT_TRUE(ParseVersionImage(bad[7].bytes + good));
    // Strings too long for the image give an image of total size 0: none.
    const std::string huge(kVersionImageCapacity, 'v');
    std::array<const char*, 10> big = kValues;
    big[2] = huge.c_str();
    EXPECT_FALSE(ParseVersionImage(Image(big)));
}

TEST_F(DllList, WalkListsTheLibrariesOnceWithoutFollowingLinksIntoFolders) {
    // Four entries are expected. C.SO and libc.so.1 are left out by their names, and the loop link
    // is not entered. linked.so, a link to a file, is listed under its own path.
    const auto list = ListLibraries(program);
    EXPECT_EQ(Names(list), (std::set<std::string>{program + "/liba.so", program + "/sub/nested/libb.so",
                                                  program + "/norecord.so", program + "/linked.so"}));
    EXPECT_EQ(list.size(), 4u);
    for (const auto& e : list) {
        // linked.so is read through the link, so it shows liba.so's version.
        if (e->FileName.ends_with("/liba.so") || e->FileName.ends_with("/linked.so")) {
            EXPECT_EQ(e->Version, "2.10.0.0");
        }
        if (e->FileName.ends_with("/libb.so")) {
            EXPECT_EQ(e->Version, "2.9.1.0");
        }
        if (e->FileName.ends_with("/norecord.so")) {
            EXPECT_EQ(e->Version, "");
            EXPECT_DOUBLE_EQ(e->SizeKB, 3000 / 1024.0);
        }
        // These are fixed-width texts such as "01.02.2026" and "10:11:12": a dot at index 2 and a
        // colon at index 5.
        EXPECT_EQ(e->Date.size(), 10u);
        EXPECT_EQ(e->Date[2], '.');
        EXPECT_EQ(e->Time.size(), 8u);
        EXPECT_EQ(e->Time[5], ':');
    }
}

// The chain root/deep/d/d/... has one library per level, kMaxDllListDepth + 1 levels deep. Only
// the first kMaxDllListDepth levels are listed, and the deepest library never is.
TEST_F(DllList, WalkIsBoundedInDepth) {
    std::string deep = root + "/deep";
    for (int level = 1; level <= kMaxDllListDepth + 1; ++level) {
        deep += "/d";
        fs::create_directories(deep);
        WriteFile(deep + "/lib" + std::to_string(level) + ".so", "x");
    }
    const auto list = ListLibraries(root + "/deep");
    EXPECT_EQ(list.size(), static_cast<size_t>(kMaxDllListDepth));
    for (const auto& e : list) EXPECT_FALSE(e->FileName.ends_with("/lib" + std::to_string(kMaxDllListDepth + 1) + ".so"));
}

// Each file starts with "ELF" before the record, so the version is searched for inside the file.
// In bad.so, 600 trailing bytes keep the overlong length inside the file, so the record's own
// total must be the bound. A file that does not exist also gives "".
TEST_F(DllList, MalformedRecordInALibraryFileShowsAsMissing) {
    std::string good = Image(kValues);
    WriteFile(program + "/good.so", "ELF" + good);
    std::string bad = good;
    bad[12 + 2 * 2] = static_cast<char>(0xF0);   // the version's length points past the record
    WriteFile(program + "/bad.so", "ELF" + bad + std::string(600, 'y'));
    EXPECT_EQ(LibraryVersion(program + "/good.so"), "3.1.1.7");
    EXPECT_EQ(LibraryVersion(program + "/bad.so"), "");
    EXPECT_EQ(LibraryVersion(program + "/gone.so"), "");
}

TEST_F(DllList, DialogShowsTheRowsAndSortsByEachColumn) {
    // The rows are the four libraries of the fixture's program folder, and the first row starts as
    // the current one.
    TFDlgDllInfo dlg(nullptr, 1, Texts());
    EXPECT_EQ(dlg.windowTitle(), "Installierte Bibliotheken");
    EXPECT_EQ(dlg.BtnOk->text(), "&OK");
    EXPECT_EQ(dlg.BtnSaveAs->text(), "Speichern unter ...");
    EXPECT_TRUE(dlg.BtnSaveAs->isEnabled());
    ASSERT_EQ(dlg.lvDllInfo->topLevelItemCount(), 4);
    EXPECT_EQ(dlg.lvDllInfo->currentItem(), dlg.lvDllInfo->topLevelItem(0));
    EXPECT_EQ(dlg.lvDllInfo->headerItem()->text(2), QString::fromUtf8("Größe"));

    // The list starts sorted by name, ascending. A click on that column flips it to descending,
    // and the sorted column's header gains " *".
    dlg.lvDllInfoColumnClick(0);   // the current column: now descending
    EXPECT_FALSE(dlg.Ascending());
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"norecord.so", "linked.so", "libb.so", "liba.so"}));
    EXPECT_EQ(dlg.lvDllInfo->headerItem()->text(0), "Name *");
    dlg.lvDllInfoColumnClick(0);
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"liba.so", "libb.so", "linked.so", "norecord.so"}));

    dlg.lvDllInfoColumnClick(1);   // versions as text: "" < "2.10.0.0" < "2.9.1.0"
    EXPECT_TRUE(dlg.Ascending());
    const auto versions = Column(dlg, 1);
    EXPECT_EQ(versions.front(), "");
    EXPECT_EQ(versions.back(), "2.9.1.0");
    EXPECT_EQ(dlg.lvDllInfo->headerItem()->text(1), "Version *");
    EXPECT_EQ(dlg.lvDllInfo->headerItem()->text(0), "Name");

    // Sizes compare as numbers in Rows() order. A second click reverses them, keeping the " *" on
    // the size header.
    dlg.lvDllInfoColumnClick(2);   // sizes as numbers
    std::vector<double> sizes;
    for (const RFileInfo* r : dlg.Rows()) sizes.push_back(r->SizeKB);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
    EXPECT_EQ(Column(dlg, 0).front(), "norecord.so");   // 3000 bytes, smaller than a library
    dlg.lvDllInfoColumnClick(2);
    sizes.clear();
    for (const RFileInfo* r : dlg.Rows()) sizes.push_back(r->SizeKB);
    EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend()));
    EXPECT_EQ(dlg.lvDllInfo->headerItem()->text(2), QString::fromUtf8("Größe *"));

    // Dates and times compare as their texts. Each column sorts ascending on the first click and
    // descending on the second.
    for (int column : {3, 4}) {
        dlg.lvDllInfoColumnClick(column);
        const auto texts = Column(dlg, column);
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end())) << column;
        dlg.lvDllInfoColumnClick(column);
        const auto back = Column(dlg, column);
        EXPECT_TRUE(std::is_sorted(back.rbegin(), back.rend())) << column;
    }
    // A null item compares as equal to any row.
    EXPECT_EQ(dlg.lvDllInfoCompare(nullptr, dlg.Rows().front()), 0);
}

TEST(DllListText, FieldsAreAlignedAndAnEmptyVersionTakesNoRoom) {
    RFileInfo a{"/p/liba.so", "2.10.0.0", 1.5, "01.02.2026", "10:11:12"};
    RFileInfo b{"/p/sub/libbb.so", "", 1234.567, "03.04.2025", "08:09:10"};
    RFileInfo c{"/p/c.so", "1.0", 0, "30.12.1899", "00:00:00"};
    EXPECT_EQ(DllListText({&a, &b, &c}),
              "/p/liba.so       2.10.0.0     1.50 KB  01.02.2026  10:11:12\r\n"
              "/p/sub/libbb.so  1234.57 KB  03.04.2025  08:09:10\r\n"
              "/p/c.so          1.0          0.00 KB  30.12.1899  00:00:00\r\n");
    EXPECT_EQ(DllListText({}), "");
}

// ".txt" is added unless the name already ends in .txt in any case; such an ending is then written
// in lower case. ".log" is kept with .txt added after it, and a dot in a folder name does not
// count.
TEST(DllListText, ReportNameEndsInTxt) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/d/report", "/d/report.txt"},
        {"/d/report.log", "/d/report.log.txt"},
        {"/d/REPORT.TXT", "/d/REPORT.txt"},
        {"/d/report.txt", "/d/report.txt"},
        {"/d.x/report", "/d.x/report.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReportFileName(c.chosen), c.written) << c.chosen;
}

// The list starts ascending, so two clicks on the name column restore ascending. The chooser gets
// the program folder with a trailing slash and the suggested name. It returns a path without an
// extension, so the file lands in bericht.txt.
TEST_F(DllList, SaveWritesTheListInDisplayOrder) {
    TFDlgDllInfo dlg(nullptr, 1, Texts());
    dlg.lvDllInfoColumnClick(0);
    dlg.lvDllInfoColumnClick(0);   // ascending by name
    std::string folder, name;
    dlg.SetFileChooser([&](const std::string& f, const std::string& n) {
        folder = f;
        name = n;
        return root + "/bericht";
    });
    dlg.BtnSaveAs->click();
    EXPECT_EQ(folder, program + "/");
    EXPECT_EQ(name, "LogInstalledDll.txt");
    const std::string text = ReadFile(root + "/bericht.txt");
    // The file holds exactly the rows in the order shown, one CRLF line for each of the four.
    EXPECT_EQ(text, DllListText(dlg.Rows()));
    EXPECT_TRUE(text.starts_with(program + "/liba.so  "));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

    // Boxes are recorded in calls. An empty name and a path into a missing folder each fail with
    // one error box whose text is "Error".
    platform::RecordingMessageBox boxes;
    EXPECT_FALSE(dlg.SaveList(""));   // no name: nothing written, a box
    EXPECT_FALSE(dlg.SaveList(root + "/fehlt/bericht"));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "Error");
    EXPECT_EQ(boxes.calls[0].style, platform::MB_ICONERROR);
}

TEST_F(DllList, EmptyFolderGivesAnEmptyListAndNoSave) {
    // ANVIRA_PROGRAM_DIR points the dialog at a folder with no libraries. It shows no rows and
    // Save is disabled.
    Set("ANVIRA_PROGRAM_DIR", root + "/documents");
    TFDlgDllInfo dlg(nullptr, 1, Texts());
    EXPECT_EQ(dlg.lvDllInfo->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg.BtnSaveAs->isEnabled());
}

TEST_F(DllList, LooksLikeItsReference) {
    // Rows with fixed texts: sizes, dates and times of the fixture vary from build to build.
    TFDlgDllInfo dlg(nullptr, 1, Texts());
    // Every row's texts are overwritten, so the picture does not depend on the fixture files.
    for (int i = 0; i < dlg.lvDllInfo->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = dlg.lvDllInfo->topLevelItem(i);
        item->setText(0, QString("lib%1.so").arg(i));
        item->setText(1, i % 2 ? "2.9.1.0" : "");
        item->setText(2, QString("%1.00 KB").arg(10 * i + 3));
        item->setText(3, "01.02.2026");
        item->setText(4, "10:11:12");
    }
    testsupport::ExpectLooksLike(&dlg, "dll_list_dialog", testsupport::SourceFolder() + "/golden");
}
