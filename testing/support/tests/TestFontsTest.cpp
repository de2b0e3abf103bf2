// The fonts the tests draw with are the same on every machine: fontconfig reads only the test
// tree's configuration and finds only the files of fonts-dejavu-core, Qt offers only their faces,
// and the names the program asks for resolve to them. A test program started with another
// configuration (by hand, from a desktop session) is pinned just the same.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "platform/qt/QtSupport.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"
#include "testing/support/QtTestApp.h"

// Fontconfig keeps its caches until the process ends; the leak checker need not report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;

// The files of Debian 12's fonts-dejavu-core, and none of fonts-dejavu-extra.
const std::set<std::string> kDejaVuCore = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"};

std::vector<std::string> Strings(FcStrList* list) {
    std::vector<std::string> out;
    while (FcChar8* s = FcStrListNext(list))
        out.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
    return out;
}

// The files of the fonts in one of fontconfig's font sets, with links resolved.
std::set<std::string> FilesOf(FcSetName set) {
    std::set<std::string> files;
    if (FcFontSet* fonts = FcConfigGetFonts(nullptr, set))
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files.insert(fs::canonical(reinterpret_cast<const char*>(file)).string());
        }
    return files;
}

class TestFonts : public ::testing::Test {
protected:
    void SetUp() override { testsupport::QtApp(); }
};

TEST_F(TestFonts, FontconfigReadsOnlyTheTestConfigurationAndFindsOnlyTheDejaVuCoreFiles) {
    const std::vector<std::string> configs = Strings(FcConfigGetConfigFiles(nullptr));
    EXPECT_EQ(configs, std::vector<std::string>{ANVIRA_TEST_FONTCONFIG});
    const std::vector<std::string> dirs = Strings(FcConfigGetFontDirs(nullptr));
    EXPECT_EQ(dirs, std::vector<std::string>{ANVIRA_TEST_FONT_FILES});
    EXPECT_EQ(FilesOf(FcSetSystem), kDejaVuCore);
    // What Qt registered as application fonts are the same files.
    EXPECT_EQ(FilesOf(FcSetApplication), kDejaVuCore);
}

TEST_F(TestFonts, QtOffersOnlyTheFacesOfTheDejaVuCoreFiles) {
    const QStringList generic = {"Monospace", "Sans Serif", "Serif"};   // Qt's own names, served by fontconfig
    QStringList families;
    for (const QString& family : QFontDatabase::families())
        if (!generic.contains(family)) families << family;
    EXPECT_EQ(families, QStringList({"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    for (const QString& family : families) {
        QStringList styles = QFontDatabase::styles(family);
        styles.sort();
        EXPECT_EQ(styles, QStringList({"Bold", "Book"})) << family.toStdString();
    }
}

TEST_F(TestFonts, TheNamesAskedForResolveToTheTestFonts) {
    QFont bold("DejaVu Sans", 8);
    bold.setBold(true);
    QFont plainCourier("Courier New");
    QFont typewriter("Liberation Mono");
    typewriter.setStyleHint(QFont::TypeWriter);
    struct Case {
        const char* what;
        QFont font;
        const char* family;
        const char* style;
    };
    const Case cases[] = {
        {"the fixed-pitch font of the dialogs", platform::qt::FixedPitchFont(), "DejaVu Sans Mono", "Book"},
        {"Courier New without a style hint", plainCourier, "DejaVu Sans Mono", "Book"},
        {"monospace", QFont("monospace"), "DejaVu Sans Mono", "Book"},
        {"a font the machine may have, with the typewriter hint", typewriter, "DejaVu Sans Mono", "Book"},
        {"the fixed font of the platform", QFontDatabase::systemFont(QFontDatabase::FixedFont), "DejaVu Sans Mono", "Book"},
        {"the program's font", QFont("DejaVu Sans", 8), "DejaVu Sans", "Book"},
        {"the program's bold font", bold, "DejaVu Sans", "Bold"},
        {"the test application's font", QApplication::font(), "DejaVu Sans", "Book"},
        {"the default font of the platform", QFontDatabase::systemFont(QFontDatabase::GeneralFont), "DejaVu Sans", "Book"},
        {"a font the machine may have", QFont("Noto Sans Mono"), "DejaVu Sans", "Book"},
    };
    for (const Case& c : cases) {
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family().toStdString(), c.family) << c.what;
        EXPECT_EQ(info.styleName().toStdString(), c.style) << c.what;
    }
    EXPECT_TRUE(QFontInfo(platform::qt::FixedPitchFont()).fixedPitch());
}

// The cases above once more, in a test program started with another fontconfig configuration:
// one that shows the system's fonts and a font folder of the user's, with its cache beside it
// (so that nothing is written to the system's cache).
TEST_F(TestFonts, AProgramStartedWithAnotherConfigurationIsPinnedToo) {
    const std::string home = testsupport::TempPath("fonts_home");
    fs::create_directories(home + "/fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", home + "/fonts/UserFont.ttf",
                  fs::copy_options::overwrite_existing);
    testsupport::WriteFile(home + "/fonts.conf",
                           "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts</dir>\n<dir>" + home +
                               "/fonts</dir>\n<cachedir>" + home + "/cache</cachedir>\n</fontconfig>\n");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string out;
    const int rc = testsupport::RunCommand(
        "env FONTCONFIG_FILE=" + testsupport::ShellQuote(home + "/fonts.conf") + " " + testsupport::ShellQuote(self) +
            " --gtest_filter=TestFonts.*-TestFonts.AProgramStartedWithAnotherConfigurationIsPinnedToo",
        &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 3 tests."), std::string::npos) << out;
    fs::remove_all(home);
}

} // namespace
