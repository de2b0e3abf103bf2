#pragma once
// Test support for widget tests: one QApplication for the whole test program, with the fixed
// font "DejaVu Sans" 9 pt so that reference pictures render alike everywhere, and the picture
// comparison against reference PNGs of the test folder (ImageMagick compare -metric AE).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qt_testing {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
        QFont font("DejaVu Sans");
        font.setPointSize(9);
        font.setHintingPreference(QFont::PreferFullHinting);
        QApplication::setFont(font);
        QApplication::setStyle("Fusion");
        QApplication::setCursorFlashTime(0);   // a steady caret: pictures do not depend on timing
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

inline const bool kEnvironmentAdded = (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

// Grabs the widget and compares it pixel for pixel with <goldenDir>/<name>.png (the test
// target defines ANVIRA_TEST_GOLDEN_DIR). The grabbed picture is written to
// $TMPDIR/screens/<name>.png for review.
inline void ExpectLooksLike(QWidget* w, const std::string& name, const std::string& goldenDir = ANVIRA_TEST_GOLDEN_DIR) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string outDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/screens";
    std::filesystem::create_directories(outDir);
    const std::string actual = outDir + "/" + name + ".png";
    const std::string golden = goldenDir + "/" + name + ".png";
    w->show();
    QApplication::processEvents();
    ASSERT_TRUE(w->grab().toImage().convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(actual)));
    ASSERT_TRUE(std::filesystem::exists(golden)) << "no reference picture " << golden << "; grabbed: " << actual;
    const std::string cmd = "compare -metric AE '" + golden + "' '" + actual + "' null: 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(buf, n), "0") << "picture differs from " << golden << "; grabbed: " << actual;
}

} // namespace qt_testing
