// The device IP configuration dialog.
#include "app/shell/dialogs/DlgConfigIp.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "app/shell/dialogs/DialogSupport.h"
#include "platform/qt/IpMaskEdit.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

using platform::qt::FromCp1252;
using platform::qt::ToCp1252;

namespace {

// The address fields: edit, getter and setter of the record, label text.
struct TAddressField {
    // A pointer to a member of the dialog, so that one table names each of the four edits;
    // BtnOkClick applies it with this->*edit.
    IpMaskEdit* TFormConfigIp::*edit;
    bool (TProjectData::*get)(std::string&) const;
    bool (TProjectData::*set)(const std::string&);
    int label;
};
// One row per address. BtnOkClick reports errors in this order, and label is the text id that
// names the field in those messages.
const TAddressField kAddresses[] = {
    {&TFormConfigIp::MaskEditIp, &TProjectData::GetDeviceIpAddressText, &TProjectData::SetDeviceIpAddressText, 32},
    {&TFormConfigIp::MaskEditNetmask, &TProjectData::GetNetmaskText, &TProjectData::SetNetmaskText, 35},
    {&TFormConfigIp::MaskEditGateway, &TProjectData::GetGatewayText, &TProjectData::SetGatewayText, 31},
    {&TFormConfigIp::MaskEditDNS, &TProjectData::GetDNSServerText, &TProjectData::SetDNSServerText, 29},
};

// The getter's bool result is ignored and whatever text it leaves is returned, empty when it
// writes nothing.
std::string Get(const TProjectData& p, bool (TProjectData::*get)(std::string&) const) {
    std::string text;
    (p.*get)(text);
    return text;
}

// Copies the values the dialog edits; setters mark the target modified only where a value
// changes, addresses compared by value.
void CopyDeviceSetup(const TProjectData& from, TProjectData& to) {
    // Name and description go through their setters every time, without a comparison here.
    to.SetDescription(from.GetDescription());
    to.SetDeviceName(from.GetDeviceName());
    for (const TAddressField& a : kAddresses) {
        const std::string text = Get(from, a.get);
        // The target's current address is compared by value first, so another spelling of the same
        // address does not call the setter, and that setter never marks the record modified.
        if (!SameAddress(Get(to, a.get), text)) (to.*a.set)(text);
    }
    // DHCP and the three ports are passed unconditionally, relying on the setters to ignore
    // unchanged values.
    to.SetDHCPEnabled(from.GetDHCPEnabled());
    to.SetDevicePortRemoteControl(from.GetDevicePortRemoteControl());
    to.SetDevicePortConfiguration(from.GetDevicePortConfiguration());
    to.SetDevicePortFWDownload(from.GetDevicePortFWDownload());
}

} // namespace

std::optional<uint16_t> CheckedPort(const QLineEdit* edit, int rangeTextId, std::string& message) {
    // Blank text, non-numbers and numbers beyond 32 bits all read as -1 and fail the range test.
    // For example "70000" and "abc" fail, while "0" and " 80" pass.
    const int32_t v = WholeNumber(edit->text()).value_or(-1);
    if (v < 0 || v > 65535) {
        // Each failure appends a line to the shared message, so several bad ports are reported in
        // one box.
        message += "\n" + TextTable::Text(rangeTextId);
        return std::nullopt;
    }
    return static_cast<uint16_t>(v);
}

TFormConfigIp::TFormConfigIp(QWidget* owner, TProjectData* project) : QDialog(owner), Project(project) {
    setObjectName("FormConfigIp");
    // WorkCopy receives only the fields CopyDeviceSetup handles. AssignWorkCopy copies the same
    // set back, so no other project data is changed by this dialog.
    CopyDeviceSetup(*Project, WorkCopy);
    setFixedSize(431, 478);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    TabSheetCommon = Named(new QWidget, "TabSheetCommon");
    TabSheetIP = Named(new QWidget, "TabSheetIP");
    PageControl1->addTab(TabSheetCommon, QString());
    PageControl1->addTab(TabSheetIP, QString());
    // A fixed tab width keeps both page tabs the same size whatever their texts.
    PageControl1->setStyleSheet("QTabBar::tab { width: 120px; }");

    // Common page: name and description.
    GroupBoxNames = Named(new QGroupBox(TabSheetCommon), "GroupBoxNames");
    LabelName = Named(new QLabel, "LabelName");
    EditName = Named(new QLineEdit, "EditName");
    // The record keeps at most 15 characters of the name: the edit takes no more.
    EditName->setMaxLength(static_cast<int>(TProjectData::DeviceNameMax));
    LabelDescription = Named(new QLabel, "LabelDescription");
    EditDescription = Named(new QLineEdit, "EditDescription");
    auto* names = new QVBoxLayout(GroupBoxNames);
    names->addWidget(LabelName);
    names->addWidget(EditName);
    names->addWidget(LabelDescription);
    names->addWidget(EditDescription);
    auto* common = new QVBoxLayout(TabSheetCommon);
    common->addWidget(GroupBoxNames);
    common->addStretch();

    // IP page: DHCP choice, the four addresses, the three ports.
    RadioButtonDHCPYes = Named(new QRadioButton, "RadioButtonDHCPYes");
    RadioButtonDHCPNo = Named(new QRadioButton, "RadioButtonDHCPNo");
    GroupBoxAdresses = Named(new QGroupBox, "GroupBoxAdresses");
    auto* addresses = new QFormLayout(GroupBoxAdresses);
    auto addAddress = [&](QLabel*& label, IpMaskEdit*& edit, const char* labelName, const char* editName) {
        label = Named(new QLabel, labelName);
        edit = Named(new IpMaskEdit, editName);
        // Address and port edits use a fixed-pitch font so that the digit groups line up.
        edit->setFont(platform::qt::FixedPitchFont());
        addresses->addRow(label, edit);
        // Leaving an address field checks and normalises it at once, with any warning shown
        // through the project's message box. Nothing reaches WorkCopy before OK.
        connect(edit, &IpMaskEdit::Left, this, [this, e = edit] { CheckAddressOnExit(e, *Project); });
    };
    addAddress(LabelIPAdress, MaskEditIp, "LabelIPAdress", "MaskEditIp");
    addAddress(LabelNetMask, MaskEditNetmask, "LabelNetMask", "MaskEditNetmask");
    addAddress(LabelGateway, MaskEditGateway, "LabelGateway", "MaskEditGateway");
    addAddress(LabelDNSServer, MaskEditDNS, "LabelDNSServer", "MaskEditDNS");

    GroupBoxPorts = Named(new QGroupBox, "GroupBoxPorts");
    auto* ports = new QFormLayout(GroupBoxPorts);
    // Port edits are plain line edits with no check on leaving; CheckedPort examines them only
    // when OK is pressed.
    auto addPort = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName) {
        label = Named(new QLabel, labelName);
        edit = Named(new QLineEdit, editName);
        edit->setFont(platform::qt::FixedPitchFont());
        ports->addRow(label, edit);
    };
    addPort(LabelPortRemoteControl, EditPortRemoteControl, "LabelPortRemoteControl", "EditPortRemoteControl");
    addPort(LabelPortConfiguration, EditPortConfiguration, "LabelPortConfiguration", "EditPortConfiguration");
    addPort(LabelPortFWDownload, EditPortFWDownload, "LabelPortFWDownload", "EditPortFWDownload");

    auto* ip = new QVBoxLayout(TabSheetIP);
    ip->addWidget(RadioButtonDHCPYes);
    ip->addWidget(RadioButtonDHCPNo);
    ip->addWidget(GroupBoxAdresses);
    ip->addWidget(GroupBoxPorts);
    ip->addStretch();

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

    // The dialog opens on the IP page.
    PageControl1->setCurrentWidget(TabSheetIP);

    // The charset property is set from text 246 before the texts and replaced by UiCharset
    // afterwards, so only the later value remains.
    ApplyCharset(this, TextNumber(246, 1));
    SetTexts();
    ApplyCharset(this, UiCharset());

    connect(RadioButtonDHCPYes, &QRadioButton::clicked, this, &TFormConfigIp::RadioButtonDHCPClick);
    connect(RadioButtonDHCPNo, &QRadioButton::clicked, this, &TFormConfigIp::RadioButtonDHCPClick);
    connect(BtnOk, &QPushButton::clicked, this, &TFormConfigIp::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormConfigIp::reject);
    connect(BtnHelp, &QPushButton::clicked, this, &TFormConfigIp::BtnHelpClick);
}

// The address labels use the same text ids as the label column of kAddresses, so an error message
// names each field as the dialog shows it.
void TFormConfigIp::SetTexts() {
    setWindowTitle(T(15));
    PageControl1->setTabText(0, T(128));
    PageControl1->setTabText(1, T(129));
    GroupBoxNames->setTitle(T(14));
    LabelName->setText(T(26));
    LabelDescription->setText(T(25));
    RadioButtonDHCPYes->setText(T(33));
    RadioButtonDHCPNo->setText(T(34));
    LabelIPAdress->setText(T(32));
    LabelNetMask->setText(T(35));
    LabelGateway->setText(T(31));
    LabelDNSServer->setText(T(29));
    GroupBoxPorts->setTitle(T(91));
    LabelPortRemoteControl->setText(T(39));
    LabelPortConfiguration->setText(T(37));
    LabelPortFWDownload->setText(T(38));
    BtnOk->setText(T(8));
    BtnCancel->setText(T(2));
    BtnHelp->setText(T(6));
}

// FormShow fills the edits from the project only on the first show, so hiding and showing the
// dialog again keeps what the user typed.
void TFormConfigIp::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

// Reads from Project rather than WorkCopy; the constructor copied the same values into both.
void TFormConfigIp::FormShow() {
    EditName->setText(FromCp1252(Project->GetDeviceName()));
    EditDescription->setText(FromCp1252(Project->GetDescription()));
    const bool dhcp = Project->GetDHCPEnabled();
    RadioButtonDHCPYes->setChecked(dhcp);
    RadioButtonDHCPNo->setChecked(!dhcp);
    // The address fields can be edited only while DHCP is off.
    EnableAddressFields(!dhcp);
    EditPortRemoteControl->setText(QString::number(Project->GetDevicePortRemoteControl()));
    EditPortConfiguration->setText(QString::number(Project->GetDevicePortConfiguration()));
    EditPortFWDownload->setText(QString::number(Project->GetDevicePortFWDownload()));
    std::string text;
    Project->GetDeviceIpAddressText(text);
    // Each address text goes through SetAddressText of its masked edit.
    MaskEditIp->SetAddressText(text);
    Project->GetNetmaskText(text);
    MaskEditNetmask->SetAddressText(text);
    Project->GetGatewayText(text);
    MaskEditGateway->SetAddressText(text);
    Project->GetDNSServerText(text);
    MaskEditDNS->SetAddressText(text);
}

// Both radio buttons call this, and the state of the No button decides, so clicking Yes disables
// the address fields.
void TFormConfigIp::RadioButtonDHCPClick() { EnableAddressFields(RadioButtonDHCPNo->isChecked()); }

void TFormConfigIp::EnableAddressFields(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{LabelIPAdress, LabelNetMask, LabelGateway, LabelDNSServer,
                                                      MaskEditIp, MaskEditNetmask, MaskEditGateway, MaskEditDNS})
        w->setEnabled(on);
}

void TFormConfigIp::BtnOkClick() {
    // Text 27 heads the error message, and each refused field adds a line below it.
    std::string message = TextTable::Text(27);
    bool valid = true;
    TProjectData& w = WorkCopy;
    w.SetDescription(ToCp1252(EditDescription->text()));
    w.SetDeviceName(ToCp1252(EditName->text()));
    // The address fields are validated and stored also while DHCP is selected.
    for (const TAddressField& a : kAddresses) {
        std::string error;
        if (const auto text = AddressToStore(this->*a.edit, error)) {
            (w.*a.set)(*text);
        } else {
            // For a bad netmask the added line is text 35, a blank, then the conversion's message
            // naming the shown text.
            message += "\n" + TextTable::Text(a.label) + " " + error;
            valid = false;
        }
    }
    // Values that passed are already written to WorkCopy, even when another field fails. The
    // dialog then stays open with Project untouched, and the next OK writes every field again.
    w.SetDHCPEnabled(RadioButtonDHCPYes->isChecked());
    if (auto p = CheckedPort(EditPortRemoteControl, 54, message)) w.SetDevicePortRemoteControl(*p);
    else valid = false;
    if (auto p = CheckedPort(EditPortConfiguration, 43, message)) w.SetDevicePortConfiguration(*p);
    else valid = false;
    if (auto p = CheckedPort(EditPortFWDownload, 45, message)) w.SetDevicePortFWDownload(*p);
    else valid = false;
    // Every field is checked before this decision, so one box lists all the errors.
    if (!valid) {
        Project->MsgBox(message, TextTable::Text(42), 0);
        return;
    }
    // Only a fully valid dialog reaches the project, through the comparing copy that leaves
    // unchanged addresses alone.
    AssignWorkCopy();
    done(1);
}

void TFormConfigIp::AssignWorkCopy() { CopyDeviceSetup(WorkCopy, *Project); }

void TFormConfigIp::BtnHelpClick() { ShowHelp(); }
// Select the common or the IP page.
void TFormConfigIp::PanelTabSheetCommonClick() { PageControl1->setCurrentWidget(TabSheetCommon); }
void TFormConfigIp::PanelTabSheetIPClick() { PageControl1->setCurrentWidget(TabSheetIP); }

int RunConfigIpDialog(QWidget* owner, TProjectData& project) {
    TFormConfigIp dlg(owner, &project);
    // Only OK's done(1) gives 1; any other way of closing the dialog gives 2.
    return dlg.exec() == 1 ? 1 : 2;
}

} // namespace anvira::dialogs
