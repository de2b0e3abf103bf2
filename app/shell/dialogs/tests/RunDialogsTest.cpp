// The entry points of the main window: each runs its dialog modally and reports 1 or 2.
#include <QPushButton>
#include <QTimer>

#include "app/shell/dialogs/DlgChoice.h"
#include "app/shell/dialogs/DlgConfigIp.h"
#include "app/shell/dialogs/DlgConnectionData.h"
#include "app/shell/dialogs/DlgEMailSettings.h"
#include "app/shell/dialogs/DlgRssFeed.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using namespace anvira::dialogs;

namespace {

// Clicks the named button of the modal dialog once it runs.
void ClickWhenShown(const char* button) {
    // A zero-delay single shot runs once the event loop turns, which happens inside the modal run
    // started next, so the active modal widget is that dialog.
    QTimer::singleShot(0, [button] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_TRUE(dlg);
        // The button is found by its object name in the running dialog.
        dlg->findChild<QPushButton*>(button)->click();
    });
}

using RunDialogs = dialog_testing::DialogTest;

} // namespace

// Each entry point returns 1 for OK and 2 for Cancel; the load-device dialog returns 1 for its
// device button and then sets fromFile to false.
TEST_F(RunDialogs, OkGivesOneAndCancelTwo) {
    int32_t touch = 100;
    bool fromFile = true;
    const std::pair<const char*, int> buttons[] = {{"BtnOk", 1}, {"BtnCancel", 2}};
    for (auto [button, expected] : buttons) {
        ClickWhenShown(button);
        EXPECT_EQ(RunConfigIpDialog(nullptr, project), expected) << button;
        ClickWhenShown(button);
        EXPECT_EQ(RunConnectionDataDialog(nullptr, project, touch, true), expected) << button;
        ClickWhenShown(button);
        EXPECT_EQ(RunRssFeedDialog(nullptr, project), expected) << button;
        ClickWhenShown(button);
        EXPECT_EQ(RunEMailSettingsDialog(nullptr, project, false), expected) << button;
    }
    ClickWhenShown("BtnFromDevice");
    EXPECT_EQ(RunLoadDeviceDataDialog(nullptr, fromFile), 1);
    EXPECT_FALSE(fromFile);
    ClickWhenShown("BtnCancel");
    EXPECT_EQ(RunLoadDeviceDataDialog(nullptr, fromFile), 2);
    // None of the runs raised a message box.
    EXPECT_TRUE(boxes.calls.empty());
}
