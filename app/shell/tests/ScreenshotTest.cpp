// The main window with the example project, rendered offscreen, is pixel for pixel the
// reviewed picture in golden/.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ExampleProject.h"
#include "testing/support/QtTestApp.h"

namespace {

using Screenshot = shelltest::ProgramFixture;

TEST_F(Screenshot, MainWindowWithTheExampleProjectMatchesTheReviewedPicture) {
    Start({shelltest::ExampleProjectPath()});
    ASSERT_TRUE(boxes.calls.empty());
    main->show();
    QApplication::processEvents();
    testsupport::ExpectImageMatchesGolden(main->grab().toImage(), "main_window",
                                          shelltest::TestSourceFolder() + "/golden");
}

} // namespace
