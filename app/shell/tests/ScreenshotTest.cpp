// The main window with the example project, rendered offscreen, is pixel for pixel the
// reviewed picture in golden/. ANVIRA_UPDATE_GOLDEN=1 writes the picture anew.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include <QImage>
#include <QPixmap>

#include "ExampleProject.h"

namespace {

// Runs a command and returns its exit code and what it wrote to standard error.
int RunCommand(const std::string& command, std::string& errors) {
    const std::string withErrors = command + " 2>&1";
    FILE* pipe = ::popen(withErrors.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe))
        errors += buf.data();
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Screenshot = shelltest::ProgramFixture;

TEST_F(Screenshot, MainWindowWithTheExampleProjectMatchesTheReviewedPicture) {
    Start({shelltest::ExampleProjectPath()});
    ASSERT_TRUE(boxes.calls.empty());
    main->show();
    QApplication::processEvents();
    const QImage shot = main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());

    const std::string actual = std::string(ANVIRA_SHELL_TEST_OUTPUT_DIR) + "/main_window.png";
    const std::string diff = std::string(ANVIRA_SHELL_TEST_OUTPUT_DIR) + "/main_window_diff.png";
    const std::string golden = shelltest::TestSourceFolder() + "/golden/main_window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(actual), "PNG"));
    if (const char* u = std::getenv("ANVIRA_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        ASSERT_TRUE(shot.save(QString::fromStdString(golden), "PNG"));
    }

    std::string out;
    const int rc = RunCommand("compare -metric AE '" + golden + "' '" + actual + "' '" + diff + "'", out);
    EXPECT_EQ(rc, 0) << "compare: " << out << " (picture: " << actual << ", differences: " << diff << ")";
    EXPECT_EQ(out, "0") << "differing pixels";
}

} // namespace
