#include "testing/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFont>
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

} // namespace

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
    static QApplication* app = new QApplication(argc, argv);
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

} // namespace testsupport
