// The e-mail settings dialog.
#include "app/shell/dialogs/DlgEMailSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/project/DeviceRecords.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;
using platform::qt::ToCp1252;

namespace {

// Edit limits: the field widths of the records, never more than a record field carries.
constexpr int kNameMax = static_cast<int>(EMAIL_Postfach_Transmit::NameSize);
constexpr int kServerMax = static_cast<int>(EMAIL_Postfach_Transmit::ServerNameSize);
// Fixed limits of the user and password edits; ShowAll and ShowPostfach also cut stored passwords
// to these lengths through SetLimitedText.
constexpr int kUserMax = 39;
constexpr int kPasswordMax = 39;
constexpr int kSmtpServerMax = static_cast<int>(EMAIL_Smtp_Transmit::ServerNameSize);
constexpr int kSmtpUserMax = 39;
constexpr int kSmtpPasswordMax = 40;
constexpr int kSenderMax = static_cast<int>(EMAIL_Smtp_Transmit::SenderSize);
// The range text starts with ": "; ControlsFit uses it whole after a label, or from kPortRange + 1
// to drop the colon after the mailbox port label.
const char* const kPortRange = ": Der g\xFCltige Wertebereich liegt zwischen 0 ... 65535";

// A text WholeNumber gives no value for stores 0. The cast would wrap an out-of-range number
// (70000 becomes 4464), so each caller of StorePostfach and StoreSmtp runs Refused first, which
// rejects such numbers.
uint16_t Number16(const QLineEdit* edit) {
    const int32_t v = WholeNumber(edit->text()).value_or(0);
    return static_cast<uint16_t>(v);   // ControlsFit has refused what does not fit
}

// Only a number outside 0..65535 fails: "-1" or "70000" fail, while a text WholeNumber gives no
// value for passes here and Number16 stores it as 0.
bool Fits16(const QLineEdit* edit) {
    const std::optional<int32_t> v = WholeNumber(edit->text());
    return !v || (*v >= 0 && *v <= 65535);
}

} // namespace

TFormEMailSettings::TFormEMailSettings(QWidget* owner, TProjectData* project, bool showPwdOption)
    : QDialog(owner), Project(project), ShowPwdOption(showPwdOption) {
    setObjectName("FormEMailSettings");
    setFixedSize(539, 618);

    TabControl = Named(new QTabBar, "TabControl");
    // Five tabs, mailboxes 0 to 4, over one shared page; TabControlChange swaps its contents with
    // StorePostfach and ShowPostfach.
    for (int i = 0; i < 5; ++i) TabControl->addTab(QString());
    TabControl->setStyleSheet("QTabBar::tab { width: 95px; }");
    TabControl->setExpanding(false);

    auto* boxPage = new QWidget;
    boxPage->setObjectName("TabPage");
    CheckBoxAktiv = Named(new QCheckBox, "CheckBoxAktiv");
    LabelServerTyp = Named(new QLabel, "LabelServerTyp");
    RadioButtonPOP3 = Named(new QRadioButton, "RadioButtonPOP3");
    RadioButtonIMAP = Named(new QRadioButton, "RadioButtonIMAP");
    // Only a start state; ShowPostfach sets the protocol from the record.
    RadioButtonPOP3->setChecked(true);
    auto* form = new QFormLayout;
    // Creates the edit as whatever type the member points to and sets both members in place.
    auto row = [&](QLabel*& label, auto*& edit, const char* labelName, const char* editName) {
        label = Named(new QLabel, labelName);
        using E = std::remove_pointer_t<std::remove_reference_t<decltype(edit)>>;
        edit = Named(new E, editName);
        form->addRow(label, edit);
    };
    row(LabelPostfacheName, EditPostfachName, "LabelPostfacheName", "EditPostfachName");
    row(LabelPopServer, EditPopServer, "LabelPopServer", "EditPopServer");
    row(LabelPort, EditPort, "LabelPort", "EditPort");
    row(LabelUser, EditUser, "LabelUser", "EditUser");
    row(LabelPasswort, EditPasswort, "LabelPasswort", "EditPasswort");
    LabelAktualisierung = Named(new QLabel, "LabelAktualisierung");
    // A TExitLineEdit for its Left signal, connected below to EditAktualisierungExit.
    EditAktualisierung = Named(new TExitLineEdit, "EditAktualisierung");
    LabelMinuten = Named(new QLabel, "LabelMinuten");
    auto* interval = new QHBoxLayout;
    interval->addWidget(EditAktualisierung);
    interval->addWidget(LabelMinuten);
    form->addRow(LabelAktualisierung, interval);
    auto* protocol = new QHBoxLayout;
    protocol->addWidget(LabelServerTyp);
    protocol->addWidget(RadioButtonPOP3);
    protocol->addWidget(RadioButtonIMAP);
    protocol->addStretch();
    auto* page = new QVBoxLayout(boxPage);
    page->addWidget(CheckBoxAktiv);
    page->addLayout(protocol);
    page->addLayout(form);
    boxPage->setAutoFillBackground(true);

    GroupBoxSMTP = Named(new QGroupBox, "GroupBoxSMTP");
    auto* smtp = new QFormLayout(GroupBoxSMTP);
    auto smtpRow = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName) {
        label = Named(new QLabel, labelName);
        edit = Named(new QLineEdit, editName);
        smtp->addRow(label, edit);
    };
    smtpRow(LabelSMTPServer, EditSmtpServer, "LabelSMTPServer", "EditSmtpServer");
    smtpRow(LabelSMTPPort, EditSmtpPort, "LabelSMTPPort", "EditSmtpPort");
    smtpRow(LabelSMTPUser, EditSmtpUser, "LabelSMTPUser", "EditSmtpUser");
    smtpRow(LabelSMTPPasswort, EditSmtpPasswort, "LabelSMTPPasswort", "EditSmtpPasswort");
    smtpRow(LabelSMTPEMail, EditSmtpEmail, "LabelSMTPEMail", "EditSmtpEmail");
    CBSMTPAfterPop = Named(new QCheckBox, "CBSMTPAfterPop");
    smtp->addRow(CBSMTPAfterPop);

    EditPasswort->setEchoMode(QLineEdit::Password);
    EditSmtpPasswort->setEchoMode(QLineEdit::Password);
    EditPostfachName->setMaxLength(kNameMax);
    EditPopServer->setMaxLength(kServerMax);
    EditUser->setMaxLength(kUserMax);
    EditPasswort->setMaxLength(kPasswordMax);
    EditSmtpServer->setMaxLength(kSmtpServerMax);
    EditSmtpUser->setMaxLength(kSmtpUserMax);
    EditSmtpPasswort->setMaxLength(kSmtpPasswordMax);
    EditSmtpEmail->setMaxLength(kSenderMax);

    CBShowPwd = Named(new QCheckBox, "CBShowPwd");
    BtnOk = Named(new QPushButton, "BtnOk");
    BtnOk->setDefault(true);
    BtnTakeOver = Named(new QPushButton, "BtnTakeOver");
    BtnCancel = Named(new QPushButton, "BtnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CBShowPwd);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnTakeOver);
    buttons->addWidget(BtnCancel);

    auto* top = new QVBoxLayout(this);
    top->setSpacing(0);
    top->addWidget(TabControl);
    top->addWidget(boxPage);
    top->addSpacing(8);
    top->addWidget(GroupBoxSMTP);
    top->addStretch();
    top->addLayout(buttons);

    ApplyCharset(this, UiCharset());
    // WorkCopy must hold the whole project before ShowAll, which fills the controls from it; the
    // handlers are connected only after that.
    WorkCopy = *Project;
    SetTexts();
    ShowAll();

    connect(TabControl, &QTabBar::currentChanged, this, &TFormEMailSettings::TabControlChange);
    connect(RadioButtonPOP3, &QRadioButton::clicked, this, &TFormEMailSettings::RadioButtonPOP3Click);
    connect(RadioButtonIMAP, &QRadioButton::clicked, this, &TFormEMailSettings::RadioButtonIMAPClick);
    connect(CBShowPwd, &QCheckBox::clicked, this, &TFormEMailSettings::CBShowPwdClick);
    connect(EditAktualisierung, &TExitLineEdit::Left, this, &TFormEMailSettings::EditAktualisierungExit);
    connect(BtnOk, &QPushButton::clicked, this, &TFormEMailSettings::BtnOkClick);
    connect(BtnTakeOver, &QPushButton::clicked, this, &TFormEMailSettings::BtnTakeOverClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormEMailSettings::BtnCancelClick);
}

void TFormEMailSettings::SetTexts() {
    setWindowTitle(FromCp1252("E-Mail-Einstellungen"));
    // Each tab reads text 133 followed by the mailbox number, 1 to 5.
    for (int i = 0; i < 5; ++i) TabControl->setTabText(i, T(133) + " " + QString::number(i + 1));
    CheckBoxAktiv->setText(T(134));
    LabelServerTyp->setText(T(139));
    RadioButtonPOP3->setText(T(130));
    RadioButtonIMAP->setText(T(89));
    LabelPostfacheName->setText(T(135));
    LabelPopServer->setText(T(131));
    LabelPort->setText(T(132));
    LabelUser->setText(T(149));
    LabelPasswort->setText(T(150));
    LabelAktualisierung->setText(T(151));
    LabelMinuten->setText(T(152));
    GroupBoxSMTP->setTitle(T(140));
    LabelSMTPServer->setText(T(153));
    LabelSMTPPort->setText(T(154));
    LabelSMTPUser->setText(T(155));
    LabelSMTPPasswort->setText(T(150));
    LabelSMTPEMail->setText(T(156));
    CBSMTPAfterPop->setText(T(147));
    CBShowPwd->setText(T(207));
    BtnOk->setText(T(8));
    BtnTakeOver->setText(T(148));
    BtnCancel->setText(T(2));
}

// Fills mailbox 0 and the SMTP fields from WorkCopy; the password box shows only when
// ShowPwdOption is set.
void TFormEMailSettings::ShowAll() {
    CBShowPwd->setVisible(ShowPwdOption);
    ShowPostfach(0);
    EditSmtpServer->setText(FromCp1252(WorkCopy.GetSMTPServerName()));
    EditSmtpPort->setText(QString::number(WorkCopy.GetSMTPPort()));
    EditSmtpUser->setText(FromCp1252(WorkCopy.GetSMTPUserName()));
    SetLimitedText(EditSmtpPasswort, FromCp1252(WorkCopy.GetSMTPPasswort()), kSmtpPasswordMax);
    EditSmtpEmail->setText(FromCp1252(WorkCopy.GetSMTPSender()));
    CBSMTPAfterPop->setChecked(WorkCopy.GetSMTPAfterPOP() != 0);
}

// j is a mailbox index 0..4; a protocol value of 1 means POP3, any other value IMAP.
void TFormEMailSettings::ShowPostfach(int j) {
    // The protocol first: its click writes the standard port, which the stored port replaces.
    if (WorkCopy.GetPostfachPopServer(j) == 1) RadioButtonPOP3Click();
    else RadioButtonIMAPClick();
    EditPostfachName->setText(FromCp1252(WorkCopy.GetPostfachName(j)));
    EditPopServer->setText(FromCp1252(WorkCopy.GetPostfachServerName(j)));
    EditPort->setText(QString::number(WorkCopy.GetPostfachPort(j)));
    EditUser->setText(FromCp1252(WorkCopy.GetPostfachUserName(j)));
    SetLimitedText(EditPasswort, FromCp1252(WorkCopy.GetPostfachPasswort(j)), kPasswordMax);
    EditAktualisierung->setText(QString::number(WorkCopy.GetPostfachUpdate(j)));
    CheckBoxAktiv->setChecked(WorkCopy.GetPostfachAktiv(j) != 0);
}

// Writes the shared page into mailbox j of target; called for both WorkCopy and the project.
void TFormEMailSettings::StorePostfach(TProjectData& target, int j) {
    target.SetPostfachName(ToCp1252(EditPostfachName->text()), j);
    target.SetPostfachServerName(ToCp1252(EditPopServer->text()), j);
    target.SetPostfachPort(Number16(EditPort), j);
    target.SetPostfachUserName(ToCp1252(EditUser->text()), j);
    target.SetPostfachPasswort(ToCp1252(EditPasswort->text()), j);
    target.SetPostfachUpdate(Number16(EditAktualisierung), j);
    target.SetPostfachPopServer(RadioButtonPOP3->isChecked() ? 1 : 0, j);
    target.SetPostfachAktiv(CheckBoxAktiv->isChecked() ? 1 : 0, j);
}

void TFormEMailSettings::StoreSmtp(TProjectData& target) {
    target.SetSMTPServerName(ToCp1252(EditSmtpServer->text()));
    target.SetSMTPUserName(ToCp1252(EditSmtpUser->text()));
    target.SetSMTPPort(Number16(EditSmtpPort));
    target.SetSMTPSender(ToCp1252(EditSmtpEmail->text()));
    target.SetSMTPPasswort(ToCp1252(EditSmtpPasswort->text()));
    target.SetSMTPAfterPOP(CBSMTPAfterPop->isChecked() ? 1 : 0);
}

// Checks the three number edits and appends one line per failure; the mailbox ones name the shown
// tab, as text 133 then "2, " for index 1. With all fitting, message is left as it was.
bool TFormEMailSettings::ControlsFit(std::string& message) const {
    const std::string box = TextTable::Text(133) + " " + std::to_string(current_ + 1) + ", ";
    bool fit = true;
    if (!Fits16(EditPort)) {
        message += "\n" + box + TextTable::Text(132) + (kPortRange + 1);
        fit = false;
    }
    if (!Fits16(EditAktualisierung)) {
        message += "\n" + box + TextTable::Text(151) + kPortRange;
        fit = false;
    }
    if (!Fits16(EditSmtpPort)) {
        message += "\n" + TextTable::Text(140) + ", " + TextTable::Text(154) + kPortRange;
        fit = false;
    }
    return fit;
}

// True when a value does not fit, after showing the collected message; the caller then stops.
bool TFormEMailSettings::Refused() {
    std::string message = TextTable::Text(27);
    if (ControlsFit(message)) return false;
    Project->MsgBox(message, TextTable::Text(42), 0);
    return true;
}

// Stores the shown mailbox into WorkCopy before showing the new one; an index already shown or
// outside 0..4 does nothing.
void TFormEMailSettings::TabControlChange(int index) {
    if (index == current_ || index < 0 || index >= 5) return;
    if (Refused()) {
        // The values that do not fit stay on their tab.
        QSignalBlocker block(TabControl);
        TabControl->setCurrentIndex(current_);
        return;
    }
    StorePostfach(WorkCopy, current_);
    current_ = index;
    ShowPostfach(index);
}

// Goes through currentChanged, so the switch takes the same checks as a click on the tab.
void TFormEMailSettings::PanelTabClick(int box) { TabControl->setCurrentIndex(box); }

void TFormEMailSettings::RadioButtonPOP3Click() {
    // The standard port of the protocol; ShowPostfach then replaces it with the stored one.
    EditPort->setText("110");
    RadioButtonPOP3->setChecked(true);
}

void TFormEMailSettings::RadioButtonIMAPClick() {
    EditPort->setText("143");
    RadioButtonIMAP->setChecked(true);
}

void TFormEMailSettings::CBShowPwdClick() {
    const auto mode = CBShowPwd->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    EditPasswort->setEchoMode(mode);
    EditSmtpPasswort->setEchoMode(mode);
}

// No number or a value below 10 becomes 10; a value above 65535 is left for ControlsFit to refuse.
void TFormEMailSettings::EditAktualisierungExit() {
    const std::optional<int32_t> v = WholeNumber(EditAktualisierung->text());
    if (!v || *v < 10) EditAktualisierung->setText("10");
}

// Assigns the whole WorkCopy, including mailboxes stored on earlier tab changes.
void TFormEMailSettings::BtnOkClick() {
    if (Refused()) return;
    StoreSmtp(WorkCopy);
    StorePostfach(WorkCopy, current_);
    *Project = WorkCopy;
    done(1);
}

// Writes the shown mailbox and SMTP into both WorkCopy and the project; mailboxes edited on other
// tabs reach the project only through OK. TakenOver makes a later Cancel end with 1.
void TFormEMailSettings::BtnTakeOverClick() {
    if (Refused()) return;
    StorePostfach(WorkCopy, current_);
    StorePostfach(*Project, current_);
    StoreSmtp(WorkCopy);
    StoreSmtp(*Project);
    TakenOver = true;
}

// After a take-over the project already changed, so Cancel reports 1.
void TFormEMailSettings::BtnCancelClick() { done(TakenOver ? 1 : 2); }

// Any exec result other than 1 is reported as 2.
int RunEMailSettingsDialog(QWidget* owner, TProjectData& project, bool showPwdOption) {
    TFormEMailSettings dlg(owner, &project, showPwdOption);
    return dlg.exec() == 1 ? 1 : 2;
}

} // namespace anvira::dialogs
