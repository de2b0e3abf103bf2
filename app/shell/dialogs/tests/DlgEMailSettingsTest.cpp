// The e-mail settings dialog: the working copy across tab changes, protocol port defaults,
// take-over, OK and Cancel, the edit limits of the record fields, the 16-bit checks.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "app/shell/dialogs/DlgEMailSettings.h"
#include "app/shell/dialogs/tests/DialogTesting.h"

using anvira::dialogs::TFormEMailSettings;

namespace {

// Fixture that gives mailboxes 0 to 4 the names Box0 to Box4, server value 1, port 110 and
// interval 15, then makes mailbox 3 differ, so tab switches show changed values.
class EMailDialog : public dialog_testing::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (int j = 0; j < 5; ++j) {
            project.SetPostfachName("Box" + std::to_string(j), j);
            project.SetPostfachPopServer(1, j);
            project.SetPostfachPort(110, j);
            project.SetPostfachUpdate(15, j);
        }
        // Mailbox 3 gets server value 0, which the dialog shows as IMAP, where 1 shows as POP3.
        project.SetPostfachPopServer(0, 3);
        project.SetPostfachPort(993, 3);
        project.SetSMTPServerName("smtp.example");
        project.SetSMTPPort(25);
        project.ClearModified();
        Open(false);
    }
    void Open(bool showPwd) {
        // showPwd decides whether the show-passwords box is visible.
        dlg = std::make_unique<TFormEMailSettings>(nullptr, &project, showPwd);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    std::unique_ptr<TFormEMailSettings> dlg;
};

} // namespace

TEST_F(EMailDialog, ShowsMailboxOneAndTheSmtpAccountWithTheTexts) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dlg->TabControl->tabText(i), "Postfach " + QString::number(i + 1));
    EXPECT_EQ(dlg->CheckBoxAktiv->text(), "Postfach ist aktiv");
    EXPECT_EQ(dlg->CBSMTPAfterPop->text(), "Vor dem Senden beim Server anmelden");
    EXPECT_EQ(dlg->CBShowPwd->text(), QString::fromUtf8("Passwörter anzeigen"));
    EXPECT_EQ(dlg->BtnTakeOver->text(), QString::fromUtf8("Ü&bernehmen"));
    EXPECT_EQ(dlg->GroupBoxSMTP->title(), "SMTP");
    EXPECT_EQ(dlg->EditPostfachName->text(), "Box0");
    EXPECT_TRUE(dlg->RadioButtonPOP3->isChecked());
    EXPECT_EQ(dlg->EditAktualisierung->text(), "15");
    EXPECT_EQ(dlg->EditSmtpServer->text(), "smtp.example");
    EXPECT_EQ(dlg->EditSmtpPort->text(), "25");
    EXPECT_FALSE(dlg->CBShowPwd->isVisible());
    EXPECT_EQ(dlg->EditPasswort->echoMode(), QLineEdit::Password);
}

// Each protocol click overwrites the port with that protocol's standard port, 143 or 110, even
// when the radio button was already checked.
TEST_F(EMailDialog, ProtocolClicksSetTheStandardPorts) {
    Type(dlg->EditPort, "4711");
    dlg->RadioButtonIMAP->click();
    EXPECT_EQ(dlg->EditPort->text(), "143");
    dlg->RadioButtonPOP3->click();
    EXPECT_EQ(dlg->EditPort->text(), "110");
    Type(dlg->EditPort, "995");
    dlg->RadioButtonPOP3->click();   // also when already selected
    EXPECT_EQ(dlg->EditPort->text(), "110");
}

// Tab 3 shows 993, not the IMAP default 143, so the stored port is applied after the protocol sets
// its default.
TEST_F(EMailDialog, StoredPortShowsAfterTheProtocolDefault) {
    dlg->TabControl->setCurrentIndex(3);
    EXPECT_TRUE(dlg->RadioButtonIMAP->isChecked());
    EXPECT_EQ(dlg->EditPort->text(), "993");
}

// A tab change saves the shown page into the working copy and loads the other mailbox; Cancel
// drops all of it.
TEST_F(EMailDialog, TabChangesKeepEditsInTheWorkingCopyAndCancelDropsThem) {
    dlg->TabControl->setCurrentIndex(1);
    Type(dlg->EditPostfachName, "Bearbeitet");
    dlg->CheckBoxAktiv->click();
    dlg->PanelTabClick(3);
    EXPECT_EQ(dlg->EditPostfachName->text(), "Box3");
    dlg->PanelTabClick(1);
    EXPECT_EQ(dlg->EditPostfachName->text(), "Bearbeitet");
    EXPECT_TRUE(dlg->CheckBoxAktiv->isChecked());
    dlg->BtnCancel->click();
    EXPECT_EQ(dlg->result(), 2);
    EXPECT_EQ(project.GetPostfachName(1), "Box1");
    EXPECT_FALSE(project.GetModified());
}

// Take-over writes the shown mailbox and SMTP into the project at once, so a later Cancel keeps
// them, while edits made after it are lost.
TEST_F(EMailDialog, TakeOverWritesTheShownMailboxAndSmtpAtOnce) {
    dlg->TabControl->setCurrentIndex(2);
    Type(dlg->EditPostfachName, "Neu2");
    Type(dlg->EditSmtpServer, "mail.example");
    dlg->BtnTakeOver->click();
    dlg->TabControl->setCurrentIndex(0);
    Type(dlg->EditPostfachName, "Verworfen");
    dlg->BtnCancel->click();
    // Result is 1 despite Cancel because take-over already changed the project.
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_EQ(project.GetPostfachName(2), "Neu2");
    EXPECT_EQ(project.GetSMTPServerName(), "mail.example");
    EXPECT_EQ(project.GetPostfachName(0), "Box0");
}

TEST_F(EMailDialog, OkAssignsTheWorkingCopy) {
    // The project is marked modified beforehand and the dialog reopened with the password option.
    project.SetModified();
    dlg.reset();
    Open(true);
    dlg->TabControl->setCurrentIndex(4);
    dlg->RadioButtonIMAP->click();
    Type(dlg->EditUser, "anna");
    Type(dlg->EditPasswort, "pw");
    dlg->TabControl->setCurrentIndex(0);
    Type(dlg->EditAktualisierung, "abc");
    Type(dlg->EditSmtpPort, "587");
    dlg->CBSMTPAfterPop->click();
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    // IMAP is stored as server value 0, with its port 143.
    EXPECT_EQ(project.GetPostfachPopServer(4), 0);
    EXPECT_EQ(project.GetPostfachPort(4), 143);
    EXPECT_EQ(project.GetPostfachUserName(4), "anna");
    EXPECT_EQ(project.GetPostfachPasswort(4), "pw");
    EXPECT_EQ(project.GetPostfachUpdate(0), 10);   // "abc" left the field as 10
    EXPECT_EQ(project.GetSMTPPort(), 587);
    EXPECT_EQ(project.GetSMTPAfterPOP(), 1);
    EXPECT_TRUE(project.GetModified());
}

// Leaving the interval field raises values below ten and non-numbers to 10; 10 and above stay as
// typed.
TEST_F(EMailDialog, PollIntervalBelowTenBecomesTen) {
    const std::pair<const char*, const char*> cases[] = {{"5", "10"}, {"x", "10"}, {"10", "10"}, {"60", "60"}};
    for (auto [typed, shown] : cases) {
        Type(dlg->EditAktualisierung, typed);
        QTest::keyClick(dlg->EditAktualisierung, Qt::Key_Tab);
        EXPECT_EQ(dlg->EditAktualisierung->text(), shown) << typed;
    }
}

// The one checkbox switches both password edits between hidden and plain text.
TEST_F(EMailDialog, ShowPasswordsOptionRevealsBothPasswords) {
    dlg.reset();
    Open(true);
    EXPECT_TRUE(dlg->CBShowPwd->isVisible());
    dlg->CBShowPwd->click();
    EXPECT_EQ(dlg->EditPasswort->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg->EditSmtpPasswort->echoMode(), QLineEdit::Normal);
    dlg->CBShowPwd->click();
    EXPECT_EQ(dlg->EditSmtpPasswort->echoMode(), QLineEdit::Password);
}

// Each edit's maximum length is its record field's width; 60 typed characters keep only that many,
// and OK stores the cut text.
TEST_F(EMailDialog, EditsTakeNoMoreThanTheirFieldsCarry) {
    const std::string long60(60, 'z');
    struct Case {
        QLineEdit* edit;
        int width;
    };
    const Case cases[] = {{dlg->EditPostfachName, 40}, {dlg->EditPopServer, 37}, {dlg->EditUser, 39},
                          {dlg->EditPasswort, 39},     {dlg->EditSmtpServer, 37}, {dlg->EditSmtpUser, 39},
                          {dlg->EditSmtpPasswort, 40}, {dlg->EditSmtpEmail, 59}};
    for (const Case& c : cases) {
        Type(c.edit, QString::fromStdString(long60));
        EXPECT_EQ(c.edit->text().size(), c.width) << c.edit->objectName().toStdString();
    }
    dlg->BtnOk->click();
    EXPECT_EQ(project.GetSMTPServerName(), std::string(37, 'z'));
    EXPECT_EQ(project.GetPostfachName(0), std::string(40, 'z'));
}

// Values above 65535 are refused on OK with one box naming each field, and tab changes are refused
// as well.
TEST_F(EMailDialog, NumbersThatDoNotFitSixteenBitsAreRefused) {
    Type(dlg->EditAktualisierung, "70000");
    Type(dlg->EditSmtpPort, "65536");
    boxes.calls.clear();
    dlg->BtnOkClick();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              Text(27) + "\nPostfach 1, Postfachabfrage alle: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535"
                         "\nSMTP, Port: Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535");
    EXPECT_EQ(boxes.calls[0].caption, Text(42));
    EXPECT_EQ(project.GetSMTPPort(), 25);

    // A tab change is refused as well and the tab stays.
    dlg->TabControl->setCurrentIndex(2);
    // The refused tab change keeps both the tab index and the current mailbox at 0, and the typed
    // value stays.
    EXPECT_EQ(dlg->TabControl->currentIndex(), 0);
    EXPECT_EQ(dlg->CurrentPostfach(), 0);
    EXPECT_EQ(dlg->EditAktualisierung->text(), "70000");
}

// Visiting tab 3 and back before OK must not count as a change, and mailbox 3 keeps its port 993.
TEST_F(EMailDialog, OkWithoutAnyChangeLeavesTheProjectUnmodified) {
    dlg->TabControl->setCurrentIndex(3);
    dlg->TabControl->setCurrentIndex(0);
    dlg->BtnOk->click();
    EXPECT_EQ(dlg->result(), 1);
    EXPECT_FALSE(project.GetModified());
    EXPECT_EQ(project.GetPostfachPort(3), 993);
}

TEST_F(EMailDialog, LooksLikeItsReference) {
    // Compares the dialog's look with the stored reference "email_settings".
    ExpectLooksLike(dlg.get(), "email_settings");
}
