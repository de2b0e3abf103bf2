#include "wizard/WizardPages.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <limits>

#include "app/project/IpAddress.h"
#include "platform/MessageBox.h"
#include "platform/qt/IpMaskEdit.h"
#include "platform/qt/QtSupport.h"
#include "wizard/WizardSupport.h"

namespace jorvel {

using platform::qt::FromCp1252;
using platform::qt::IpMaskEdit;
using platform::qt::ToCp1252;

namespace {

// Shows the password edit's characters as "*".
class TStarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

QLabel* MakeLabel(QWidget* parent, const char* name, int textId) {
    auto* l = new QLabel(FromCp1252(WizText(textId)), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

constexpr int kNoLimit = std::numeric_limits<int>::max();

// Whether Windows-1252 holds every character of the text, so that it is stored as typed.
bool FitsCp1252(const QString& text) { return FromCp1252(ToCp1252(text)) == text; }

// Checks a text field; on a character outside Windows-1252 shows the message of the field
// checks (text 27, then the field's line) and gives the field the focus again.
bool CheckTextField(const TTextField& field, bool& refocusing) {
    if (FitsCp1252(field.edit->text()))
        return true;
    std::string label = WizText(field.labelText);
    if (!label.empty() && label.back() == ':')
        label.pop_back();
    platform::ShowMessageBox(WizText(27) + "\n" + label +
                                 ": Zul\xE4ssig sind nur Zeichen des Zeichensatzes Windows-1252.",
                             WizText(42), platform::MB_OK);
    // The control that was about to take the focus loses it again without its own exit check.
    refocusing = true;
    field.edit->setFocus(Qt::OtherFocusReason);
    refocusing = false;
    return false;
}

// Whether the event is a field of the page losing the focus to another control of the page
// (not the page losing the activation: a message box, the next page, closing).
bool LeavesField(const QWidget* page, QEvent* event, bool refocusing) {
    return event->type() == QEvent::FocusOut && !refocusing && page->isVisible() &&
           platform::qt::IsLeavingFocus(*static_cast<QFocusEvent*>(event));
}

} // namespace

// ---- introduction ----

TFDlgWizNeu0::TFDlgWizNeu0(TWizardWindow* window) : TWizardPage(window, Frame{468, 381, true, 22, false, 7}) {
    setObjectName(QStringLiteral("FDlgWizNeu0"));
    labelHint1_ = MakeLabel(this, "LabelHint1", 23);
    labelHint1_->setWordWrap(true);
    labelHint1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(labelHint1_, 8, 96, 453, 229);
    connect(btnNext_, &QPushButton::clicked, this, [this] { BtnNextClick(); });
}

void TFDlgWizNeu0::BtnNextClick() { OpenNext<TFDlgWizNeu1>(); }

// ---- device name and description ----

TFDlgWizNeu1::TFDlgWizNeu1(TWizardWindow* window) : TWizardPage(window, Frame{466, 379, true, 24, true, 7}) {
    setObjectName(QStringLiteral("FDlgWizNeu1"));
    Place(MakeLabel(this, "LabelDevDescr", 25), 24, 100, 300, 16);
    editDevDescr_ = MakeEdit(this, "EditDevDescr", kNoLimit);
    Place(editDevDescr_, 24, 118, 417, 21);
    Place(MakeLabel(this, "LabelDevName", 26), 24, 152, 300, 16);
    editDevName_ = MakeEdit(this, "EditDevName", static_cast<int>(anvira::TProjectData::DeviceNameMax));
    Place(editDevName_, 24, 170, 200, 21);

    editDevName_->setText(FromCp1252(data_->GetDeviceName()));
    editDevDescr_->setText(FromCp1252(data_->GetDescription()));

    setTabOrder(editDevDescr_, editDevName_);
    setTabOrder(editDevName_, btnBack_);
    setTabOrder(btnBack_, btnNext_);
    setTabOrder(btnNext_, btnCancel_);
    setTabOrder(btnCancel_, btnHelp_);
    SetFirstFocus(editDevDescr_);

    fields_[0] = {editDevDescr_, 25};
    fields_[1] = {editDevName_, 26};
    for (const TTextField& f : fields_)
        f.edit->installEventFilter(this);

    connect(btnNext_, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(btnBack_, &QPushButton::clicked, this, [this] { BtnBackClick(); });
}

TFDlgWizNeu1::~TFDlgWizNeu1() {
    for (const TTextField& f : fields_)
        f.edit->removeEventFilter(this);
}

bool TFDlgWizNeu1::eventFilter(QObject* watched, QEvent* event) {
    if (LeavesField(this, event, refocusing_))
        for (const TTextField& f : fields_)
            if (watched == f.edit)
                CheckTextField(f, refocusing_);
    return TWizardPage::eventFilter(watched, event);
}

void TFDlgWizNeu1::BtnNextClick() {
    for (const TTextField& f : fields_)
        if (!CheckTextField(f, refocusing_))
            return;
    data_->SetDeviceName(ToCp1252(editDevName_->text()));
    data_->SetDescription(ToCp1252(editDevDescr_->text()));
    OpenNext<TFDlgWizNeu3>();
}

void TFDlgWizNeu1::BtnBackClick() { EndPage(PageBack); }

// ---- IP address, ports and password ----

TFDlgWizNeu3::TFDlgWizNeu3(TWizardWindow* window) : TWizardPage(window, Frame{468, 381, false, 36, true, 3}) {
    setObjectName(QStringLiteral("FDlgWizNeu3"));
    constexpr int xLabel = 24, xEdit = 160, wEdit = 120, hEdit = 21;
    int y = 100;
    auto row = [&](const char* label, int textId, QWidget* field, int width) {
        Place(MakeLabel(this, label, textId), xLabel, y + 3, xEdit - xLabel - 8, 16);
        Place(field, xEdit, y, width, hEdit);
        y += 34;
    };
    ports_[0] = {MakeEdit(this, "EditRemote", kNoLimit), 54, 3261};
    ports_[1] = {MakeEdit(this, "EditProject", kNoLimit), 43, 3262};
    ports_[2] = {MakeEdit(this, "EditFW", 15), 45, 3263};
    row("LabelRemote", 39, ports_[0].edit, wEdit);
    row("LabelProject", 37, ports_[1].edit, wEdit);
    row("LabelFW", 38, ports_[2].edit, wEdit);

    // The address field sits on a panel of its own.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelIp"));
    maskEditIp_ = new IpMaskEdit(panel);
    maskEditIp_->setObjectName(QStringLiteral("MaskEditIp"));
    maskEditIp_->setGeometry(0, 0, wEdit, hEdit);
    row("LabelIp", 32, panel, wEdit);

    editPW_ = MakeEdit(this, "EditPW", 16);
    editPW_->setEchoMode(QLineEdit::Password);
    auto* star = new TStarPasswordStyle;
    star->setParent(editPW_);
    editPW_->setStyle(star);
    row("LabelPW", 184, editPW_, wEdit);

    ports_[0].edit->setText(QString::number(data_->GetPortRemoteControl()));
    ports_[1].edit->setText(QString::number(data_->GetPortConfiguration()));
    ports_[2].edit->setText(QString::number(data_->GetPortFWDownload()));
    maskEditIp_->SetAddressText(data_->GetIpAddressText());
    editPW_->setText(FromCp1252(data_->GetAuthStr()));

    setTabOrder(ports_[0].edit, ports_[1].edit);
    setTabOrder(ports_[1].edit, ports_[2].edit);
    setTabOrder(ports_[2].edit, maskEditIp_);
    setTabOrder(maskEditIp_, editPW_);
    setTabOrder(editPW_, btnBack_);
    setTabOrder(btnBack_, btnNext_);
    setTabOrder(btnNext_, btnCancel_);
    setTabOrder(btnCancel_, btnHelp_);
    SetFirstFocus(ports_[0].edit);

    for (const Port& p : ports_)
        p.edit->installEventFilter(this);
    password_ = {editPW_, 184};
    editPW_->installEventFilter(this);
    connect(maskEditIp_, &IpMaskEdit::Clicked, this, [this] { MaskEditIpClick(); });
    connect(maskEditIp_, &IpMaskEdit::Left, this, [this] {
        if (isVisible() && !refocusing_)
            MaskEditIpExit();
    });

    connect(btnNext_, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(btnBack_, &QPushButton::clicked, this, [this] { BtnBackClick(); });
}

TFDlgWizNeu3::~TFDlgWizNeu3() {
    // No exit checks while the children go.
    for (const Port& p : ports_)
        p.edit->removeEventFilter(this);
    editPW_->removeEventFilter(this);
    maskEditIp_->disconnect(this);
}

bool TFDlgWizNeu3::eventFilter(QObject* watched, QEvent* event) {
    if (LeavesField(this, event, refocusing_)) {
        for (const Port& p : ports_)
            if (watched == p.edit)
                PortExit(p);
        if (watched == editPW_)
            CheckTextField(password_, refocusing_);
    }
    return TWizardPage::eventFilter(watched, event);
}

void TFDlgWizNeu3::BtnNextClick() {
    if (CheckIpAddress() && StoreValues())
        EndPage(PageFinish);
}

void TFDlgWizNeu3::BtnBackClick() {
    if (CheckIpAddress() && StoreValues())
        EndPage(PageBack);
}

bool TFDlgWizNeu3::CheckIpAddress() {
    std::string error = WizText(27);
    const std::string text = maskEditIp_->BlankFreeText();
    anvira::TIpProperty ip;
    try {
        ip.SetAsString(text);
    } catch (const platform::Exception& e) {
        error += "\n" + WizText(32) + e.Message();
        platform::ShowMessageBox(error, WizText(42), platform::MB_OK);
        return false;
    }
    maskEditIp_->SetAddressText(ip.AsString());
    data_->SetIpAddressText(ip.AsString());
    return true;
}

bool TFDlgWizNeu3::StoreValues() {
    if (!CheckTextField(password_, refocusing_))
        return false;
    uint16_t values[3];
    for (int i = 0; i < 3; ++i) {
        long long v = 0;
        if (!ParseDecimal(ToCp1252(ports_[i].edit->text()), v)) {
            values[i] = ports_[i].defaultValue;
        } else if (v < 0 || v > 65535) {
            // Reached without leaving the edit (a button's accelerator): refused like the exit check.
            ShowPortError(ports_[i]);
            return false;
        } else {
            values[i] = static_cast<uint16_t>(v);
        }
    }
    for (int i = 0; i < 3; ++i)
        StorePort(ports_[i], values[i]);
    data_->SetAuthStr(ToCp1252(editPW_->text()));
    return true;
}

void TFDlgWizNeu3::PortExit(const Port& port) {
    long long v = -1;
    if (!ParseDecimal(ToCp1252(port.edit->text()), v))
        v = -1;
    if (v >= 0 && v <= 65535) {
        StorePort(port, static_cast<uint16_t>(v));
        return;
    }
    ShowPortError(port);
}

void TFDlgWizNeu3::StorePort(const Port& port, uint16_t value) {
    if (&port == &ports_[0])
        data_->SetPortRemoteControl(value);
    else if (&port == &ports_[1])
        data_->SetPortConfiguration(value);
    else
        data_->SetPortFWDownload(value);
}

void TFDlgWizNeu3::ShowPortError(const Port& port) {
    platform::ShowMessageBox(WizText(27) + "\n" + WizText(port.messageText), WizText(42), platform::MB_OK);
    Refocus(port.edit);
}

void TFDlgWizNeu3::Refocus(QLineEdit* edit) {
    // The control that was about to take the focus loses it again without its own exit check.
    refocusing_ = true;
    edit->setFocus(Qt::OtherFocusReason);
    refocusing_ = false;
}

void TFDlgWizNeu3::MaskEditIpClick() {
    anvira::TIpProperty ip;
    bool select = false;
    try {
        ip.SetAsString(maskEditIp_->BlankFreeText());
        select = ip.AsDWord() == 0;
    } catch (const std::exception&) {
        select = true;
    }
    if (select)
        maskEditIp_->selectAll();
}

void TFDlgWizNeu3::MaskEditIpExit() {
    const std::string text = maskEditIp_->BlankFreeText();
    try {
        anvira::TIpProperty ip;
        ip.SetAsString(text);
        maskEditIp_->SetAddressText(ip.AsString());
    } catch (const anvira::EIpPropertyError& e) {
        platform::ShowMessageBox(e.Message(), WizText(11), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    } catch (const std::exception&) {
        platform::ShowMessageBox(WizText(49), WizText(42), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    }
}

} // namespace jorvel
