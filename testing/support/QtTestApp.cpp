#include "testing/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QProcess>
#include <QWidget>

#include "testing/support/Golden.h"

namespace testsupport {

namespace {

// The application goes before the test program ends, so that what Qt and its font database
// hold is freed and the leak check of the sanitizer build sees nothing left.
class EndQtApplication : public ::testing::Environment {
public:
    void TearDown() override {
        // Objects handed to deleteLater go first; the application would drop them unfreed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete QCoreApplication::instance();
    }
};
const bool kEndQtApplicationAdded = (::testing::AddGlobalTestEnvironment(new EndQtApplication), true);

// The families the test fonts give, and the generic ones Qt's fontconfig database adds itself.
const QStringList kTestFamilies = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                                   "Sans Serif", "Serif", "Monospace"};

// Pinned already as the program loads, before any thread runs: the environment is changed only
// here, and QtApp finds it set.
const bool kFontconfigPinned = (PinFontconfig(), true);

} // namespace

void PinFontconfig() {
    const char* file = std::getenv("FONTCONFIG_FILE");
    if (!file || std::strcmp(file, ANVIRA_TEST_FONTCONFIG) != 0)
        ::setenv("FONTCONFIG_FILE", ANVIRA_TEST_FONTCONFIG, 1);
    if (std::getenv("FONTCONFIG_SYSROOT"))
        ::unsetenv("FONTCONFIG_SYSROOT");   // would move the configuration's paths
}

void RegisterTestFonts() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    const QDir dir(QStringLiteral(ANVIRA_TEST_FONT_FILES));
    // Links whose font is missing are listed too (System), so that they fail loudly below.
    const QStringList files = dir.entryList({"*.ttf"}, QDir::Files | QDir::System, QDir::Name);
    if (files.isEmpty())
        qFatal("no test fonts in %s: run cmake again", ANVIRA_TEST_FONT_FILES);
    for (const QString& file : files)
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
            qFatal("cannot load the test font %s: install fonts-dejavu-core (scripts/deps does)",
                   qPrintable(dir.filePath(file)));
    for (const QString& family : QFontDatabase::families())
        if (!kTestFamilies.contains(family))
            qFatal("font \"%s\" is visible besides the test fonts: the application was made before "
                   "PinFontconfig, or FONTCONFIG_FILE is not %s", qPrintable(family), ANVIRA_TEST_FONTCONFIG);
    for (const char* name : {"Courier New", "Courier", "monospace"})
        QFont::insertSubstitution(name, "DejaVu Sans Mono");
}

void ApplyTestLook(QApplication& app) {
    QFont font("DejaVu Sans");
    font.setPointSize(9);
    font.setHintingPreference(QFont::PreferFullHinting);
    app.setFont(font);
    app.setStyle("Fusion");
    app.setCursorFlashTime(0);   // a steady caret: pictures do not depend on timing
}

QApplication& QtApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        PinFontconfig();
        auto* made = new QApplication(argc, argv);
        RegisterTestFonts();
        return made;
    }();
    ApplyTestLook(*app);
    return *app;
}

void ExpectImageMatchesGolden(const QImage& image, const std::string& name, const std::string& goldenDir) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ExpectMatchesGolden(goldenDir, name, rgb.constBits(), rgb.width(), rgb.height(),
                        static_cast<size_t>(rgb.bytesPerLine()));
}

void ExpectLooksLike(QWidget* widget, const std::string& name, const std::string& goldenDir) {
    widget->show();
    QApplication::processEvents();
    ExpectImageMatchesGolden(widget->grab().toImage(), name, goldenDir);
}

TProgramRun RunProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.start(program, args);
    TProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace testsupport
