// The connection data dialog.
#include "app/shell/dialogs/DlgConnectionData.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "app/shell/dialogs/DlgConfigIp.h"
#include "platform/Exception.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/qt/IpMaskEdit.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;
using platform::qt::FromPath;
using platform::qt::ToCp1252;
using platform::qt::ToPath;

namespace {

// A function-local static, so the chooser exists on first use; SetFolderChooser writes this one
// instance and ChooseFolder reads it.
TFolderChooser& Chooser() {
    static TFolderChooser chooser;
    return chooser;
}

// Asks the installed chooser when one is set, else the Qt directory dialog starting at folder.
// From the Qt dialog an empty result counts as cancel: folder keeps its start value and the result
// is false.
bool ChooseFolder(QWidget* parent, const QString& caption, QString& folder) {
    if (Chooser()) return Chooser()(parent, caption, folder);
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
    if (chosen.isEmpty()) return false;
    folder = chosen;
    return true;
}

// Limit of the password edit, the project's AuthStrMax as an int for setMaxLength and
// SetLimitedText.
constexpr int kMaxDevicePassword = static_cast<int>(TProjectData::AuthStrMax);

// Copies the values the dialog edits; setters mark the target modified only where a value
// changes, the address compared by value.
void CopyConnection(const TProjectData& from, TProjectData& to) {
    to.SetDescription(from.GetDescription());
    to.SetDeviceName(from.GetDeviceName());
    // When SameAddress finds the texts equal, the setter is skipped, so the target keeps the
    // address text it already had.
    if (!SameAddress(to.GetIpAddressText(), from.GetIpAddressText())) to.SetIpAddressText(from.GetIpAddressText());
    to.SetPortRemoteControl(from.GetPortRemoteControl());
    to.SetPortConfiguration(from.GetPortConfiguration());
    to.SetPortFWDownload(from.GetPortFWDownload());
    to.SetAuthStr(from.GetAuthStr());
    to.SetFolderDatalogger(from.GetFolderDatalogger());
    to.SetDataloggerPrefix(from.GetDataloggerPrefix());
}

} // namespace

// An empty function makes Chooser() test false in ChooseFolder, which brings the Qt dialog back.
void SetFolderChooser(TFolderChooser chooser) { Chooser() = std::move(chooser); }

TFormConnectionData::TFormConnectionData(QWidget* owner, TProjectData* project, int32_t* remoteTouchWaitTime,
                                         bool showTiming)
    : QDialog(owner), Project(project), RemoteTouchWaitTime(remoteTouchWaitTime), ShowTiming(showTiming) {
    setObjectName("FormConnectionData");
    // Only the fields CopyConnection knows are taken into WorkCopy; BtnOkClick overwrites these
    // fields from the edits and copies them back with the same function.
    CopyConnection(*Project, WorkCopy);
    setFixedSize(431, 489);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    TabSheetCommon = Named(new QWidget, "TabSheetCommon");
    TabSheetIP = Named(new QWidget, "TabSheetIP");
    TabSheetDatalogger = Named(new QWidget, "TabSheetDatalogger");
    TabSheetTiming = Named(new QWidget, "TabSheetTiming");
    // The tabs get indexes 0 to 3 in this order; SetTexts relies on it, naming them by index and
    // hiding index 3, the timing page.
    for (QWidget* page : {TabSheetCommon, TabSheetIP, TabSheetDatalogger, TabSheetTiming})
        PageControl1->addTab(page, QString());

    // Common page.
    LabelDlgConnection = Named(new QLabel, "LabelDlgConnection");
    LabelDlgConnection->setWordWrap(true);
    LabelDlgConnection->setFixedSize(353, 81);
    LabelDlgConnection->setAutoFillBackground(true);
    LabelDlgConnection->setStyleSheet("background: white;");
    GroupBoxNames = Named(new QGroupBox, "GroupBoxNames");
    LabelName = Named(new QLabel, "LabelName");
    EditName = Named(new QLineEdit, "EditName");
    // The name edit takes no more characters than DeviceNameMax.
    EditName->setMaxLength(static_cast<int>(TProjectData::DeviceNameMax));
    LabelDescription = Named(new QLabel, "LabelDescription");
    EditDescription = Named(new QLineEdit, "EditDescription");
    auto* names = new QVBoxLayout(GroupBoxNames);
    for (QWidget* w : std::initializer_list<QWidget*>{LabelName, EditName, LabelDescription, EditDescription})
        names->addWidget(w);
    auto* common = new QVBoxLayout(TabSheetCommon);
    common->addWidget(LabelDlgConnection, 0, Qt::AlignHCenter);
    common->addWidget(GroupBoxNames);
    common->addStretch();

    // IP page: address, password, ports.
    GroupBoxAddresses = Named(new QGroupBox, "GroupBoxAddresses");
    LabelIPAdress = Named(new QLabel, "LabelIPAdress");
    MaskEditIp = Named(new IpMaskEdit, "MaskEditIp");
    MaskEditIp->setFont(platform::qt::FixedPitchFont());
    auto* addr = new QFormLayout(GroupBoxAddresses);
    addr->addRow(LabelIPAdress, MaskEditIp);
    // Leaving the address edit runs MaskEditIpExit, which checks the text against the project, not
    // against WorkCopy.
    connect(MaskEditIp, &IpMaskEdit::Left, this, &TFormConnectionData::MaskEditIpExit);
    GroupBoxPW = Named(new QGroupBox, "GroupBoxPW");
    LabelPW = Named(new QLabel, "LabelPW");
    EditPW = Named(new QLineEdit, "EditPW");
    EditPW->setEchoMode(QLineEdit::Password);
    EditPW->setFont(platform::qt::FixedPitchFont());
    EditPW->setMaxLength(kMaxDevicePassword);
    auto* pw = new QFormLayout(GroupBoxPW);
    pw->addRow(LabelPW, EditPW);
    GroupBoxPorts = Named(new QGroupBox, "GroupBoxPorts");
    auto* ports = new QFormLayout(GroupBoxPorts);
    // Takes the member pointers by reference, so each call sets both members in place; the rows
    // appear in call order.
    auto addPort = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName) {
        label = Named(new QLabel, labelName);
        edit = Named(new QLineEdit, editName);
        ports->addRow(label, edit);
    };
    addPort(LabelPortRemoteControl, EditPortRemoteControl, "LabelPortRemoteControl", "EditPortRemoteControl");
    addPort(LabelPortConfiguration, EditPortConfiguration, "LabelPortConfiguration", "EditPortConfiguration");
    addPort(LabelPortFWDownload, EditPortFWDownload, "LabelPortFWDownload", "EditPortFWDownload");
    auto* ip = new QVBoxLayout(TabSheetIP);
    ip->addWidget(GroupBoxAddresses);
    ip->addWidget(GroupBoxPW);
    ip->addWidget(GroupBoxPorts);
    ip->addStretch();

    // Data-logger page.
    LabelFolderDatalogger = Named(new QLabel, "LabelFolderDatalogger");
    // A TExitLineEdit for its Left signal, connected below to EditDataloggerPathExit.
    EditDataloggerPath = Named(new TExitLineEdit, "EditDataloggerPath");
    BtnDataloggerpfad = Named(new QPushButton("..."), "BtnDataloggerpfad");
    BtnDataloggerpfad->setFixedWidth(25);
    LabelPrefixDatalogger = Named(new QLabel, "LabelPrefixDatalogger");
    EditDataloggerPrefix = Named(new QLineEdit, "EditDataloggerPrefix");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(EditDataloggerPath);
    folderRow->addWidget(BtnDataloggerpfad);
    auto* dl = new QVBoxLayout(TabSheetDatalogger);
    dl->addWidget(LabelFolderDatalogger);
    dl->addLayout(folderRow);
    dl->addWidget(LabelPrefixDatalogger);
    dl->addWidget(EditDataloggerPrefix);
    dl->addStretch();
    connect(EditDataloggerPath, &TExitLineEdit::Left, this, &TFormConnectionData::EditDataloggerPathExit);
    connect(BtnDataloggerpfad, &QPushButton::clicked, this, &TFormConnectionData::BtnDataloggerpfadClick);

    // Timing page.
    LabelRemoteTouchWaitTime = Named(new QLabel, "LabelRemoteTouchWaitTime");
    EditRemoteTouchWaitTime = Named(new QSpinBox, "EditRemoteTouchWaitTime");
    // setValue clamps into 25..500, so FormShow's 0 for a null delay pointer shows as 25, and a
    // stored 600 shows as 500.
    EditRemoteTouchWaitTime->setRange(25, 500);
    auto* timing = new QHBoxLayout(TabSheetTiming);
    timing->addWidget(LabelRemoteTouchWaitTime);
    timing->addWidget(EditRemoteTouchWaitTime);
    timing->addStretch();
    timing->setAlignment(Qt::AlignTop);

    BtnOk = Named(new QPushButton, "BtnOk");
    BtnCancel = Named(new QPushButton, "BtnCancel");
    BtnHelp = Named(new QPushButton, "BtnHelp");
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnHelp);
    auto* top = new QVBoxLayout(this);
    top->addWidget(PageControl1);
    top->addLayout(buttons);

    // The IP page is the one shown when the dialog opens.
    PageControl1->setCurrentWidget(TabSheetIP);
    ApplyCharset(this, UiCharset());
    SetTexts();

    connect(BtnOk, &QPushButton::clicked, this, &TFormConnectionData::BtnOkClick);
    // Cancel goes through the reject override and ends with 2, like the close box.
    connect(BtnCancel, &QPushButton::clicked, this, &TFormConnectionData::reject);
    connect(BtnHelp, &QPushButton::clicked, this, &TFormConnectionData::BtnHelpClick);
}

void TFormConnectionData::SetTexts() {
    setWindowTitle(T(16));
    PageControl1->setTabText(0, T(128));
    PageControl1->setTabText(1, T(129));
    PageControl1->setTabText(2, T(194));
    PageControl1->setTabText(3, T(228));
    // A hidden timing page still counts on OK: BtnOkClick writes the spin box whenever the delay
    // pointer is set, so a stored 600, shown clamped as 500, comes back as 500.
    PageControl1->setTabVisible(3, ShowTiming);
    LabelDlgConnection->setText(T(17));
    GroupBoxNames->setTitle(T(14));
    LabelName->setText(T(26));
    LabelDescription->setText(T(25));
    GroupBoxAddresses->setTitle(T(90));
    LabelIPAdress->setText(T(32));
    GroupBoxPW->setTitle(T(183));
    LabelPW->setText(T(184));
    GroupBoxPorts->setTitle(T(91));
    LabelPortRemoteControl->setText(T(39));
    LabelPortConfiguration->setText(T(37));
    LabelPortFWDownload->setText(T(38));
    LabelFolderDatalogger->setText(T(195));
    LabelPrefixDatalogger->setText(T(196));
    LabelRemoteTouchWaitTime->setText(T(227));
    BtnOk->setText(T(8));
    BtnCancel->setText(T(2));
    BtnHelp->setText(T(6));
}

// shown_ makes FormShow run on the first show only; a later show of the same dialog keeps what the
// user typed.
void TFormConnectionData::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

// Fills the edits from the project; WorkCopy holds the same values here, since only BtnOkClick
// changes it.
void TFormConnectionData::FormShow() {
    EditName->setText(FromCp1252(Project->GetDeviceName()));
    EditDescription->setText(FromCp1252(Project->GetDescription()));
    EnableAddressField(true);
    EditPortRemoteControl->setText(QString::number(Project->GetPortRemoteControl()));
    EditPortConfiguration->setText(QString::number(Project->GetPortConfiguration()));
    EditPortFWDownload->setText(QString::number(Project->GetPortFWDownload()));
    MaskEditIp->SetAddressText(Project->GetIpAddressText());
    // A password read from a project file may be longer than the setter keeps: shown whole.
    SetLimitedText(EditPW, FromCp1252(Project->GetAuthStr()), kMaxDevicePassword);
    EditDataloggerPath->setText(FromPath(Project->GetFolderDatalogger()));
    EditDataloggerPrefix->setText(FromCp1252(Project->GetDataloggerPrefix()));
    // A null pointer shows 0, which the spin box range turns into 25; the stored value goes
    // through int16_t first.
    EditRemoteTouchWaitTime->setValue(RemoteTouchWaitTime ? static_cast<int16_t>(*RemoteTouchWaitTime) : 0);
}

void TFormConnectionData::EnableAddressField(bool on) {
    LabelIPAdress->setEnabled(on);
    MaskEditIp->setEnabled(on);
}

// Checks the address against *Project, not the working copy.
void TFormConnectionData::MaskEditIpExit() { CheckAddressOnExit(MaskEditIp, *Project); }

void TFormConnectionData::BtnDataloggerpfadClick() {
    QString folder = EditDataloggerPath->text();
    // The chooser starts at the edit's text; on cancel the edit keeps it.
    if (ChooseFolder(this, T(197), folder)) EditDataloggerPath->setText(folder);
}

// An existing directory passes without a word. Otherwise the user is asked whether to create it:
// No puts the project's folder back into the edit; Yes tries to create it, and a failure shows
// text 202 with the path and also puts the project's folder back. An empty edit is never taken as
// a folder: it asks, and Yes ends in the failure message.
void TFormConnectionData::EditDataloggerPathExit() {
    const std::string path = ToPath(EditDataloggerPath->text());
    std::error_code ec;
    // The error_code overload gives false for a missing or unreadable path instead of throwing.
    if (!path.empty() && std::filesystem::is_directory(path, ec)) return;
    if (Project->MsgBox(TextTable::Text(200), TextTable::Text(201), platform::MB_YESNO) != platform::IDYES) {
        EditDataloggerPath->setText(FromPath(Project->GetFolderDatalogger()));
        return;
    }
    // The whole path first; when that fails once more the folder itself.
    bool made = !path.empty() && std::filesystem::create_directories(path, ec) && !ec;
    // A second try only when the first made nothing and there is a path to try.
    if (!made && !path.empty()) {
        ec.clear();
        made = std::filesystem::create_directory(path, ec) && !ec;
    }
    if (!made) {
        // Text 202 followed by the path, then the edit falls back to the project's folder.
        Project->MsgBox(TextTable::Text(202) + platform::PathForMessage(path), TextTable::Text(201), 0);
        EditDataloggerPath->setText(FromPath(Project->GetFolderDatalogger()));
    }
}

// Every edit is written to WorkCopy and every check runs, so the message lists all failures under
// text 27, not just the first. With any failure a message box shows and the dialog stays open; the
// values that passed stay in WorkCopy but reach the project only through a later OK that finds all
// fields valid.
void TFormConnectionData::BtnOkClick() {
    std::string message = TextTable::Text(27);
    bool valid = true;
    TProjectData& w = WorkCopy;
    w.SetDescription(ToCp1252(EditDescription->text()));
    w.SetDeviceName(ToCp1252(EditName->text()));
    std::string addressError;
    // AddressToStore gives the text to store, or nullopt with the reason in addressError, which is
    // shown after the label text 32.
    if (const auto text = AddressToStore(MaskEditIp, addressError)) {
        w.SetIpAddressText(*text);
    } else {
        message += "\n" + TextTable::Text(32) + " " + addressError;
        valid = false;
    }
    // Text ids 54, 43 and 45 are the range texts CheckedPort appends on failure, one per port.
    if (auto p = CheckedPort(EditPortRemoteControl, 54, message)) w.SetPortRemoteControl(*p);
    else valid = false;
    if (auto p = CheckedPort(EditPortConfiguration, 43, message)) w.SetPortConfiguration(*p);
    else valid = false;
    if (auto p = CheckedPort(EditPortFWDownload, 45, message)) w.SetPortFWDownload(*p);
    else valid = false;
    w.SetAuthStr(ToCp1252(EditPW->text()));
    // The folder is stored as typed; only leaving its edit checks that it exists.
    w.SetFolderDatalogger(ToPath(EditDataloggerPath->text()));
    w.SetDataloggerPrefix(ToCp1252(EditDataloggerPrefix->text()));
    if (!valid) {
        Project->MsgBox(message, TextTable::Text(42), 0);
        return;
    }
    // Only the fields CopyConnection knows reach the project; the touch delay is written
    // separately below.
    CopyConnection(WorkCopy, *Project);
    // Narrowed to int16_t, as when shown; the spin box range keeps it within 25..500.
    if (RemoteTouchWaitTime) *RemoteTouchWaitTime = static_cast<int16_t>(EditRemoteTouchWaitTime->value());
    done(1);
}

void TFormConnectionData::BtnHelpClick() { ShowHelp(); }
// The tab selectors switch PageControl1 to their page.
void TFormConnectionData::PanelTabSheetCommonClick() { PageControl1->setCurrentWidget(TabSheetCommon); }
void TFormConnectionData::PanelTabSheetIPClick() { PageControl1->setCurrentWidget(TabSheetIP); }
void TFormConnectionData::PanelTabSheetDataloggerClick() { PageControl1->setCurrentWidget(TabSheetDatalogger); }
void TFormConnectionData::PanelTabSheetTimingClick() { PageControl1->setCurrentWidget(TabSheetTiming); }

// Any exec result other than 1 is reported as 2.
int RunConnectionDataDialog(QWidget* owner, TProjectData& project, int32_t& remoteTouchWaitTime, bool showTiming) {
    TFormConnectionData dlg(owner, &project, &remoteTouchWaitTime, showTiming);
    return dlg.exec() == 1 ? 1 : 2;
}

} // namespace anvira::dialogs
