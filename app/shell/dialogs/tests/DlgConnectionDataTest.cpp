// The connection data dialog: connection values (not the device setup), password limit, the
// folder chooser and the folder check on leaving, the checks on OK, touch delay and timer page.
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <filesystem>

#include "app/shell/dialogs/DlgConnectionData.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using anvira::dialogs::TFormConnectionData;

namespace {

// Fixture that fills the shared project with known connection values and opens the dialog with the
// timer page shown, so each test starts from the values checked below.
class ConnectionDataDialog : public dialog_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        project.SetDeviceName("Display");
        project.SetIpAddressText("10.1.1.12");
        project.SetPortRemoteControl(4001);
        project.SetAuthStr("geheim");
        project.SetFolderDatalogger(root + "/logger");
        project.SetDataloggerPrefix("DL_");
        // Runs after all the setters, so any modified flag a test sees later comes from the dialog
        // and not from this setup.
        project.ClearModified();
        Open(true);
    }
    void TearDown() override {
        // Puts back an empty folder chooser, so a chooser installed by one test does not reach the
        // next.
        anvira::dialogs::SetFolderChooser({});
        DialogTest::TearDown();
    }
    void Open(bool showTiming) {
        // The dialog gets the project and the address of touchWait; tests read touchWait
        // afterwards to see whether OK wrote the delay back.
        dlg = std::make_unique<TFormConnectionData>(nullptr, &project, &touchWait, showTiming);
        dlg->show();
        dlg->activateWindow();
        // Waits until the window is active so key clicks reach it; a failed ASSERT here only
        // leaves Open, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Touch delay handed to the dialog by pointer; 100 lies inside the spin box range of 25 to 500
    // checked below.
    int32_t touchWait = 100;
    std::unique_ptr<TFormConnectionData> dlg;
};

} // namespace

TEST_F(ConnectionDataDialog, ShowsTheConnectionValues) {
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Geräte-Verbindungsdaten einstellen"));
    EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheetIP);
    EXPECT_EQ(dlg->PageControl1->tabText(2), "Datenlogger");
    EXPECT_EQ(dlg->PageControl1->tabText(3), "Zeiteinstellungen");
    EXPECT_EQ(dlg->MaskEditIp->MaskedText(), " 10.  1.  1. 12");
    EXPECT_EQ(dlg->EditPortRemoteControl->text(), "4001");
    EXPECT_EQ(dlg->EditPW->text(), "geheim");
    EXPECT_EQ(dlg->EditPW->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg->EditDataloggerPrefix->text(), "DL_");
    EXPECT_EQ(dlg->EditRemoteTouchWaitTime->value(), 100);
    EXPECT_EQ(dlg->EditRemoteTouchWaitTime->minimum(), 25);
    EXPECT_EQ(dlg->EditRemoteTouchWaitTime->maximum(), 500);
}

// Twenty typed characters leave 15 in the name and 17 in the password, the lengths the record
// keeps.
TEST_F(ConnectionDataDialog, EditsTakeNoMoreThanTheRecordKeeps) {
    Type(dlg->EditName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(dlg->EditName->text().size(), 15);
    Type(dlg->EditPW, "12345678901234567890");
    EXPECT_EQ(dlg->EditPW->text(), "12345678901234567");
}

TEST_F(ConnectionDataDialog, OkStoresConnectionValuesAndTouchDelay) {
    Type(dlg->MaskEditIp, "192168000005");
    // 65535 is the largest port that passes the check.
    Type(dlg->EditPortConfiguration, "65535");
    Type(dlg->EditPW, "neu");
    dlg->EditRemoteTouchWaitTime->setValue(250);
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_EQ(project.GetIpAddressText(), "192.168.0.5");
    EXPECT_EQ(project.GetPortConfiguration(), 65535);
    EXPECT_EQ(project.GetAuthStr(), "neu");
    EXPECT_EQ(touchWait, 250);
    std::string deviceIp;
    project.GetDeviceIpAddressText(deviceIp);
    EXPECT_NE(deviceIp, "192.168.0.5");   // the device setup is another dialog's
}

TEST_F(ConnectionDataDialog, InvalidEntriesKeepTheDialogAndTheTouchDelay) {
    // 65536 is one past the largest 16-bit port, so the OK check fails.
    Type(dlg->EditPortFWDownload, "65536");
    Type(dlg->EditDataloggerPrefix, "X_");
    dlg->EditRemoteTouchWaitTime->setValue(300);
    // Drops message boxes recorded during setup, so only those raised by this OK are counted.
    boxes.calls.clear();
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    // Only one line follows the heading, so the prefix "X_" passed and only the port failed.
    EXPECT_EQ(boxes.calls[0].text, Text(27) + "\n" + Text(45));
    EXPECT_EQ(boxes.calls[0].caption, Text(42));
    // The delay is written only on a passing OK, so it stays 100 although 300 was set.
    EXPECT_EQ(touchWait, 100);
    EXPECT_EQ(dlg->WorkCopy.GetDataloggerPrefix(), "X_");   // what passed is kept in the working copy
    EXPECT_EQ(project.GetDataloggerPrefix(), "DL_");        // the project waits for an OK that passes
}

// Edits on the common and IP pages must still be dropped by Cancel after a refused OK, and the
// project must stay unmodified.
TEST_F(ConnectionDataDialog, CancelAfterAFailedOkLeavesTheProjectAsItWas) {
    dlg->PanelTabSheetCommonClick();
    Type(dlg->EditName, "Umbenannt");
    dlg->PanelTabSheetIPClick();
    // 99999 does not fit 16 bits, so the OK below is refused and the dialog stays open.
    Type(dlg->EditPortRemoteControl, "99999");
    Type(dlg->EditPW, "anders");
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    dlg->BtnCancel->click();
    // Cancel gives result 2, where OK gives 1.
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(project.GetDeviceName(), "Display");
    EXPECT_EQ(project.GetAuthStr(), "geheim");
    EXPECT_EQ(project.GetPortRemoteControl(), 4001);
    EXPECT_FALSE(project.GetModified());
}

TEST_F(ConnectionDataDialog, OkWithoutAnyChangeLeavesTheProjectUnmodified) {
    EXPECT_EQ(dlg->MaskEditIp->MaskedText(), " 10.  1.  1. 12");   // padded, unlike the stored text
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_FALSE(project.GetModified());
    EXPECT_EQ(project.GetIpAddressText(), "10.1.1.12");
}

TEST_F(ConnectionDataDialog, AddressTypedAsUsersTypeIt) {
    // Dotted input typed key by key, short octets included, must come back as the same text with
    // no message box.
    for (const char* typed : {"192.168.1.50", "10.1.1.12", "1.2.3.4"}) {
        dlg->MaskEditIp->setFocus();
        // Selecting all first makes each round replace the address of the round before.
        dlg->MaskEditIp->selectAll();
        QTest::keyClicks(dlg->MaskEditIp, typed);
        dlg->BtnOk->click();
        EXPECT_EQ(dlg->result(), 1) << typed;
        EXPECT_EQ(project.GetIpAddressText(), typed);
        EXPECT_TRUE(boxes.calls.empty()) << typed;
    }
}

// Folder paths travel as UTF-8 bytes between the file system and the edit, in both directions.
TEST_F(ConnectionDataDialog, FolderPathsAreTheFileSystemsBytes) {
    // A stored folder with an umlaut shows as such.
    const std::string juergen = root + "/J\xC3\xBCrgen";
    std::filesystem::create_directories(juergen);
    project.SetFolderDatalogger(juergen);
    project.ClearModified();
    // The dialog is made anew so it reads the folder just stored.
    dlg.reset();
    Open(true);
    EXPECT_EQ(dlg->EditDataloggerPath->text(), QString::fromStdString(root) + QString::fromUtf8("/Jürgen"));
    // A folder typed with an umlaut is made with the UTF-8 bytes of its name.
    dlg->PanelTabSheetDataloggerClick();
    // Queued answer for the create-folder question that leaving the edit raises.
    boxes.answers = {platform::IDYES};
    Type(dlg->EditDataloggerPath, QString::fromStdString(root) + QString::fromUtf8("/Küche"));
    // Tab moves the focus out of the edit, which runs the folder check.
    QTest::keyClick(dlg->EditDataloggerPath, Qt::Key_Tab);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/K\xC3\xBC" "che"));
    // No folder is made under the single-byte spelling of the name.
    EXPECT_FALSE(std::filesystem::exists(root + "/K\xFC" "che"));
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_EQ(project.GetFolderDatalogger(), root + "/K\xC3\xBC" "che");
}

// When a folder cannot be made, the second box names it in single-byte form, not in the UTF-8
// bytes of the path.
TEST_F(ConnectionDataDialog, FolderThatCannotBeMadeIsNamedInTheMessageCodePage) {
    WriteFile(root + "/Datei", "x");
    // A directory cannot be created below a regular file, so creation fails after the yes.
    const std::string bad = root + "/Datei/Gr\xC3\xBC" "n";   // below a file: cannot be made
    boxes.answers = {platform::IDYES};
    dlg->EditDataloggerPath->setText(QString::fromStdString(bad));
    // Calls the leave handler directly; the first box is the create question, the second the
    // failure.
    dlg->EditDataloggerPathExit();
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].text, Text(202) + root + "/Datei/Gr\xFCn");
}

// With the timer page hidden, OK still writes the delay back, here the unchanged 40.
TEST_F(ConnectionDataDialog, WithoutTimingTheTimerPageIsHiddenButOkWritesTheDelay) {
    dlg.reset();
    touchWait = 40;
    Open(false);
    // Tab 3 is the timer page, as its tab text in the first test shows.
    EXPECT_FALSE(dlg->PageControl1->isTabVisible(3));
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_EQ(touchWait, 40);
}

TEST_F(ConnectionDataDialog, FolderButtonTakesTheChosenFolder) {
    QString seenCaption, seenStart;
    // The chooser is replaced by a lambda that records its caption and start folder and answers
    // "/chosen".
    anvira::dialogs::SetFolderChooser([&](QWidget*, const QString& caption, QString& folder) {
        seenCaption = caption;
        seenStart = folder;
        folder = "/chosen";
        return true;
    });
    dlg->BtnDataloggerpfad->click();
    EXPECT_EQ(seenCaption, QString::fromUtf8("Zielordner für Datenloggerdateien auswählen"));
    // The chooser starts from the folder currently in the edit.
    EXPECT_EQ(seenStart, QString::fromStdString(root + "/logger"));
    EXPECT_EQ(dlg->EditDataloggerPath->text(), "/chosen");
    // The choice only fills the edit; the project changes only on OK.
    EXPECT_EQ(project.GetFolderDatalogger(), root + "/logger");   // the record is not touched

    // A chooser that returns false counts as cancelled and leaves the edit as it was.
    anvira::dialogs::SetFolderChooser([](QWidget*, const QString&, QString&) { return false; });
    dlg->BtnDataloggerpfad->click();
    EXPECT_EQ(dlg->EditDataloggerPath->text(), "/chosen");
}

// Leaving the edit with a missing nested folder asks once and, on yes, makes every level of the
// path.
TEST_F(ConnectionDataDialog, MissingFolderIsCreatedOnYesAndRestoredOnNo) {
    const std::string deep = root + "/a/b";
    dlg->PanelTabSheetDataloggerClick();
    boxes.answers = {platform::IDYES};
    Type(dlg->EditDataloggerPath, QString::fromStdString(deep));
    dlg->EditDataloggerPathExit();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Text(200));
    EXPECT_EQ(boxes.calls[0].caption, Text(201));
    EXPECT_EQ(boxes.calls[0].style, 4u);
    // Both levels, a and b, now exist.
    EXPECT_TRUE(std::filesystem::is_directory(deep));

    boxes.calls.clear();
    boxes.answers = {platform::IDNO};
    // An empty path with the answer no puts the project's folder back into the edit.
    Type(dlg->EditDataloggerPath, "");
    dlg->EditDataloggerPathExit();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(dlg->EditDataloggerPath->text(), QString::fromStdString(root + "/logger"));
}

TEST_F(ConnectionDataDialog, FolderThatCannotBeMadeIsReported) {
    WriteFile(root + "/file", "x");
    const std::string bad = root + "/file/sub";
    boxes.answers = {platform::IDYES};
    dlg->EditDataloggerPath->setText(QString::fromStdString(bad));
    dlg->EditDataloggerPathExit();
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].text, Text(202) + bad);   // no umlaut: the path's bytes as they are
    EXPECT_EQ(boxes.calls[1].caption, Text(201));
    // The failure box has another style value than the create question before it.
    EXPECT_EQ(boxes.calls[1].style, 0u);
    // After the failure the edit shows the project's folder again.
    EXPECT_EQ(dlg->EditDataloggerPath->text(), QString::fromStdString(root + "/logger"));
}

// Edits on several pages, including the IP page shown again, are all dropped by Cancel, and the
// delay stays 100.
TEST_F(ConnectionDataDialog, CancelLeavesTheProjectUntouched) {
    Type(dlg->EditPW, "anders");
    dlg->PanelTabSheetCommonClick();
    Type(dlg->EditName, "Anders");
    dlg->PanelTabSheetIPClick();
    // Switching pages keeps the typed password in its edit.
    EXPECT_EQ(dlg->EditPW->text(), "anders");
    dlg->BtnCancel->click();
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(project.GetAuthStr(), "geheim");
    EXPECT_FALSE(project.GetModified());
    EXPECT_EQ(touchWait, 100);
}

TEST_F(ConnectionDataDialog, LooksLikeItsReference) {
    // Compares the dialog's look with the stored reference "connection_data".
    ExpectLooksLike(dlg.get(), "connection_data");
}
