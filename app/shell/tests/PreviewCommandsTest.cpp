// Preview start and stop in the main window: one preview manager at a time, the zoom commands
// sizing the display area and the simulator control, the full view left on stop, and the
// picture of the start page in the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QScrollArea>

#include "ShellTestSupport.h"
#include "app/connect/SimControl.h"

namespace {

using PreviewCommands = shelltest::ProgramFixture;

QImage Shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

TEST_F(PreviewCommands, StartingTwiceKeepsTheOnePreviewAndItsZoom) {
    Start({WriteProject("p.lomv", "P")});
    main->show();
    dm->AStartPreview->trigger();
    auto* first = main->PreviewManager;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(main->ScrollBox->widget(), first->SimulatorControl());
    main->ConfigData->SetZoom(3);  // a second start would apply it
    dm->AStartPreview->trigger();
    EXPECT_EQ(main->PreviewManager, first);
    EXPECT_EQ(first->Zoom(), 1);
    EXPECT_TRUE(boxes.calls.empty()) << "the start picture was found";
}

TEST_F(PreviewCommands, ZoomCommandsSizeTheDisplayAndThePicture) {
    Start({WriteProject("p.lomv", "P")});
    main->show();
    dm->AStartPreview->trigger();
    ASSERT_NE(main->PreviewManager, nullptr);
    for (auto [action, zoom] : {std::pair{dm->A200, 2}, std::pair{dm->A300, 3}, std::pair{dm->A100, 1}}) {
        SCOPED_TRACE(zoom);
        action->trigger();
        QApplication::processEvents();
        EXPECT_EQ(main->PreviewManager->Zoom(), zoom);
        EXPECT_EQ(main->ScrollBox->size(), QSize(320 * zoom, 240 * zoom));
        auto* control = main->PreviewManager->SimulatorControl();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->size(), QSize(320 * zoom, 240 * zoom));
        const QImage shot = Shot(control);
        // The start picture: left half red, right half blue.
        EXPECT_EQ(shot.pixel(5 * zoom, 120 * zoom), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(315 * zoom, 120 * zoom), qRgb(0, 0, 255));
    }
}

TEST_F(PreviewCommands, AZoomOutOfRangeInTheSettingsIsClamped) {
    Start({WriteProject("p.lomv", "P")});
    main->ConfigData->SetZoom(0);
    dm->AStartPreview->trigger();
    ASSERT_NE(main->PreviewManager, nullptr);
    EXPECT_EQ(main->PreviewManager->Zoom(), 1);
    EXPECT_EQ(main->ConfigData->GetZoom(), 1);
    main->ApplyZoom(7);
    EXPECT_EQ(main->ConfigData->GetZoom(), 3);
    EXPECT_EQ(main->PreviewManager->Zoom(), 3);
}

TEST_F(PreviewCommands, StopEndsTheFullViewOnlyWhenAPreviewRan) {
    Start({WriteProject("p.lomv", "P")});
    main->show();
    dm->AFullView->trigger();
    ASSERT_TRUE(dm->AFullView->isChecked());
    dm->AStopPreview->trigger();  // no preview: the full view stays
    EXPECT_TRUE(dm->AFullView->isChecked());
    dm->AStartPreview->trigger();
    ASSERT_NE(main->PreviewManager, nullptr);
    dm->AStopPreview->trigger();
    EXPECT_EQ(main->PreviewManager, nullptr);
    EXPECT_EQ(main->ScrollBox->widget(), nullptr);
    EXPECT_FALSE(dm->AFullView->isChecked());
    EXPECT_FALSE(main->menuBar()->isHidden());
}

TEST_F(PreviewCommands, ClosingTheWindowWithARunningPreview) {
    Start({WriteProject("p.lomv", "P")});
    dm->AStartPreview->trigger();
    ASSERT_NE(main->PreviewManager, nullptr);
    Stop();  // the window's end deletes the preview with the simulator
    EXPECT_EQ(anvira::connect::TDisplaySimulatorControl::Instance(), nullptr);
}
