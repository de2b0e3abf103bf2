#pragma once
// TFormEMailSettings: the five mailboxes the device polls and the SMTP account, edited on a
// working copy of the project record that OK assigns back; take-over writes the shown mailbox
// and the SMTP account into the project at once.
#include <string>

#include <QDialog>

#include "app/project/ProjectData.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace anvira::dialogs {

class TExitLineEdit;

class TFormEMailSettings : public QDialog {
    Q_OBJECT
public:
    TFormEMailSettings(QWidget* owner, TProjectData* project, bool showPwdOption);

    // Tab change: the shown mailbox goes into the working copy, the new one is shown.
    void TabControlChange(int index);
    void PanelTabClick(int box);
    void BtnOkClick();
    void BtnTakeOverClick();
    void BtnCancelClick();
    void RadioButtonPOP3Click();
    void RadioButtonIMAPClick();
    void CBShowPwdClick();
    void EditAktualisierungExit();
    void reject() override { done(2); }

    void ShowAll();
    void ShowPostfach(int j);
    void StorePostfach(TProjectData& target, int j);
    void StoreSmtp(TProjectData& target);
    // True when port and interval fields fit their 16-bit record fields; else appends a line
    // per field to message.
    bool ControlsFit(std::string& message) const;

    int CurrentPostfach() const { return current_; }

    TProjectData* Project;
    TProjectData WorkCopy;
    bool ShowPwdOption;
    bool TakenOver = false;

    QTabBar* TabControl;
    QCheckBox* CheckBoxAktiv;
    QLabel* LabelServerTyp;
    QRadioButton* RadioButtonPOP3;
    QRadioButton* RadioButtonIMAP;
    QLabel* LabelPostfacheName;
    QLineEdit* EditPostfachName;
    QLabel* LabelPopServer;
    QLineEdit* EditPopServer;
    QLabel* LabelPort;
    QLineEdit* EditPort;
    QLabel* LabelUser;
    QLineEdit* EditUser;
    QLabel* LabelPasswort;
    QLineEdit* EditPasswort;
    QLabel* LabelAktualisierung;
    TExitLineEdit* EditAktualisierung;
    QLabel* LabelMinuten;
    QGroupBox* GroupBoxSMTP;
    QLabel* LabelSMTPServer;
    QLineEdit* EditSmtpServer;
    QLabel* LabelSMTPPort;
    QLineEdit* EditSmtpPort;
    QLabel* LabelSMTPUser;
    QLineEdit* EditSmtpUser;
    QLabel* LabelSMTPPasswort;
    QLineEdit* EditSmtpPasswort;
    QLabel* LabelSMTPEMail;
    QLineEdit* EditSmtpEmail;
    QCheckBox* CBSMTPAfterPop;
    QCheckBox* CBShowPwd;
    QPushButton* BtnOk;
    QPushButton* BtnTakeOver;
    QPushButton* BtnCancel;

private:
    void SetTexts();
    bool Refused();
    int current_ = 0;
};

// Runs the dialog modally; 1 after OK or after a take-over, else 2.
int RunEMailSettingsDialog(QWidget* owner, TProjectData& project, bool showPwdOption);

} // namespace anvira::dialogs
