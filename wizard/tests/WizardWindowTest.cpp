// The wizard as one modal window: its pages change inside it, it stays over the caller's
// window, message boxes belong to it; and the library's hex images report through Belkor's
// language box.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMessageBox>

#include <set>

#include "app/project/tests/ProjectTestSupport.h"
#include "platform/MessageBox.h"
#include "wizard/tests/WizardDriver.h"

using namespace wiztest;

namespace {

// Records, for every box, which window was the active modal one while it showed.
class OwnerRecordingBox : public platform::RecordingMessageBox {
public:
    // Takes the active modal widget at the moment the box is asked for, before the recording base
    // class handles the call, so owners gets one entry per box shown.
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        owners.push_back(QApplication::activeModalWidget());
        return RecordingMessageBox::Show(text, caption, style);
    }
    std::vector<QWidget*> owners;
};

// The visible top-level windows.
std::set<QWidget*> Windows() {
    // Only visible top-level widgets count, so pages or dialogs that exist but are hidden do not
    // change the set comparisons below.
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

// The wizard is built from the caller's project data with each fixture, so every test drives a
// fresh one; steps are queued into script and run against it by Script::Run, which returns the
// wizard's result.
class WizardWindow : public WizardTest {
protected:
    anvira::TProjectData caller;
    jorvel::TWizardNewProject wizard{caller};
    Script script;
};

} // namespace

TEST_F(WizardWindow, PagesChangeInsideOneModalWindow) {
    // The caller's window is shown and made active first; each page then expects the wizard dialog
    // to have it as parent.
    QMainWindow main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QWidget* first = nullptr;
    auto onePage = [&first, &main](const char* name) {
        EXPECT_EQ(PageName(), name);
        QDialog* w = Window();
        ASSERT_NE(w, nullptr);
        // The dialog met on the first page is remembered, and every later page must report that
        // same dialog.
        if (!first) first = w;
        EXPECT_EQ(w, first) << "the same window on every page";
        EXPECT_TRUE(w->isModal());
        EXPECT_EQ(w->parentWidget(), &main) << "it stays over the caller's window";
        EXPECT_FALSE(Page()->isWindow());
        EXPECT_EQ(Windows(), (std::set<QWidget*>{&main, w})) << "no page opens a window of its own";
        int visiblePages = 0;
        // Pages are direct children named FDlgWizNeu…; exactly one visible means moving on hides
        // the page left behind.
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->objectName().startsWith(QStringLiteral("FDlgWizNeu")) && c->isVisible()) ++visiblePages;
        EXPECT_EQ(visiblePages, 1) << "the earlier pages are hidden";
    };
    // Next, Next, Back, Next, Next: no FDlgWizNeu2 appears between FDlgWizNeu1 and FDlgWizNeu3,
    // Back returns to FDlgWizNeu1, and the last Next on FDlgWizNeu3 finishes.
    script << [&] { onePage("FDlgWizNeu0"); Click("BtnNext"); }
           << [&] { onePage("FDlgWizNeu1"); Click("BtnNext"); }
           << [&] { onePage("FDlgWizNeu3"); Click("BtnBack"); }
           << [&] { onePage("FDlgWizNeu1"); Click("BtnNext"); }
           << [&] { onePage("FDlgWizNeu3"); Click("BtnNext"); };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardFinished);
    // Once finished, the wizard window is gone and only the caller's window is visible.
    EXPECT_EQ(Windows(), (std::set<QWidget*>{&main}));
}

TEST_F(WizardWindow, MessageBoxesBelongToTheWizardWindow) {
    OwnerRecordingBox boxes;
    QWidget* window = nullptr;
    script << [] { Click("BtnNext"); } << [] { Click("BtnNext"); }
           << [&window] {
                  window = Window();
                  Type("MaskEditIp", "1.2");
                  Click("BtnNext");               // leaving the field, then the check on Finish
                  Type("EditRemote", "70000");
                  Tab();                          // the port's box
                  // A programmatic click does not take the focus from the port field, so the count
                  // stays at three boxes.
                  Child<QPushButton>("BtnCancel")->click();
              };
    EXPECT_EQ(script.Run(wizard), jorvel::WizardCancelled);
    // Two boxes come from the partial IP, on leaving it and on Finish, and one from the port on
    // Tab; each must have shown while the wizard window was the active modal one.
    ASSERT_EQ(boxes.calls.size(), 3u);
    for (QWidget* owner : boxes.owners) EXPECT_EQ(owner, window);
}

TEST_F(WizardWindow, HexImagesOfTheLibrarysRecordsReportThroughTheLanguageBox) {
    platform::RecordingMessageBox programBoxes;
    anvira::TProjectData record = wizard.GetProjectData();   // built by the library
    std::string title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int boxes = 0;
    // The language box is modal and blocks inside SetDeviceData, so it is inspected and closed
    // from a zero-delay timer that runs in the box's event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ++boxes;
        title = Cp(box->windowTitle());
        text = Cp(box->text());
        icon = box->icon();
        EXPECT_EQ(box->buttons().size(), 1);
        box->buttons().front()->click();
    });
    // The stream holds a Device opening tag and then a closing tag named by
    // projecttest::kFlashBlock, with nothing between; SetDeviceData returns false on it.
    platform::TMemoryStream s(std::string("<Device>\r\n</") + projecttest::kFlashBlock + ">\r\n");
    EXPECT_FALSE(record.SetDeviceData(&s));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(title.starts_with("THexFileData::") && title.ends_with("-Error")) << title;
    EXPECT_NE(text.find("THexFileData::Name"), std::string::npos) << text;
    EXPECT_TRUE(programBoxes.calls.empty()) << "not the program's box";

    // A record of the program itself keeps the program's box.
    anvira::TProjectData own;
    platform::TMemoryStream again(std::string("<Device>\r\n</") + projecttest::kFlashBlock + ">\r\n");
    EXPECT_FALSE(own.SetDeviceData(&again));
    // One call here against none for the library's record shows which reporting path each record
    // takes.
    EXPECT_EQ(programBoxes.calls.size(), 1u);
}
