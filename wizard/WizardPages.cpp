#include "wizard/WizardPages.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <optional>

#include "app/project/IpAddress.h"
#include "platform/MessageBox.h"
#include "platform/qt/IpMaskEdit.h"
#include "platform/qt/QtSupport.h"
#include "wizard/WizardSupport.h"

namespace jorvel {

using platform::qt::FromCp1252;
using platform::qt::IpMaskEdit;
using platform::qt::ToCp1252;
using platform::qt::ToCp1252Exact;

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

// Composes what is typed or pasted (NFC), so that a letter typed as base letter and combining
// mark is one character, and keeps at most `max` characters counted so. What goes beyond the
// limit is cut from the end of what was just put in (it ends at the cursor), as the edit's own
// length limit would cut it.
class TComposedText : public QValidator {
public:
    TComposedText(int max, QObject* parent) : QValidator(parent), max_(max) {}

    State validate(QString& input, int& pos) const override {
        QString out = input.normalized(QString::NormalizationForm_C);
        qsizetype cursor = pos >= input.size()
                               ? out.size()
                               : std::min(input.left(pos).normalized(QString::NormalizationForm_C).size(), out.size());
        if (out.size() > max_) {
            qsizetype count = out.size() - max_;
            qsizetype from = std::max<qsizetype>(0, cursor - count);
            if (from > 0 && out.at(from).isLowSurrogate()) {   // never half a surrogate pair
                --from;
                ++count;
            }
            if (from + count < out.size() && out.at(from + count).isLowSurrogate())
                ++count;
            out.remove(from, count);
            cursor = from;
        }
        if (out != input) {
            input = out;
            pos = static_cast<int>(cursor);
        }
        return Acceptable;
    }

private:
    qsizetype max_;
};

QLineEdit* MakeTextEdit(QWidget* parent, const char* name, int maxLength) {
    QLineEdit* e = MakeEdit(parent, name, kNoLimit);
    e->setValidator(new TComposedText(maxLength, e));
    return e;
}

// Checks a text field and gives its text in Windows-1252; on a character outside the code page
// shows the message of the field checks (text 27, then the field's line), gives the field the
// focus again and gives nothing.
std::optional<std::string> CheckTextField(const TTextField& field, bool& refocusing) {
    if (std::optional<std::string> bytes = ToCp1252Exact(field.edit->text()))
        return bytes;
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
    return std::nullopt;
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
    editDevDescr_ = MakeTextEdit(this, "EditDevDescr", kNoLimit);
    Place(editDevDescr_, 24, 118, 417, 21);
    Place(MakeLabel(this, "LabelDevName", 26), 24, 152, 300, 16);
    editDevName_ = MakeTextEdit(this, "EditDevName", static_cast<int>(anvira::TProjectData::DeviceNameMax));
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

    connect(btnNext_, &QPushButton::clicked, this, [this] { BtnNextClick(); });
    connect(btnBack_, &QPushButton::clicked, this, [this] { BtnBackClick(); });
}

void TFDlgWizNeu1::BtnNextClick() {
    // Checked in tab order; the first field at fault is reported.
    bool refocusing = false;
    const std::optional<std::string> descr = CheckTextField(fields_[0], refocusing);
    if (!descr)
        return;
    const std::optional<std::string> name = CheckTextField(fields_[1], refocusing);
    if (!name)
        return;
    data_->SetDeviceName(*name);
    data_->SetDescription(*descr);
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

    editPW_ = MakeTextEdit(this, "EditPW", 16);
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
    btnNext_->installEventFilter(this);
    btnBack_->installEventFilter(this);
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
    btnNext_->removeEventFilter(this);
    btnBack_->removeEventFilter(this);
    maskEditIp_->disconnect(this);
}

bool TFDlgWizNeu3::eventFilter(QObject* watched, QEvent* event) {
    if (LeavesField(this, event, refocusing_)) {
        // The control that takes the focus, before a refused check takes it back.
        QWidget* to = QApplication::focusWidget();
        const bool byMouse = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        dropPress_ = nullptr;
        for (const Port& p : ports_)
            if (watched == p.edit && !PortExit(p) && byMouse && (to == btnNext_ || to == btnBack_))
                dropPress_ = to;
    } else if ((watched == btnNext_ || watched == btnBack_) &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // Next and Back would refuse the same port again: the user has seen its message.
        const bool drop = watched == dropPress_;
        dropPress_ = nullptr;
        if (drop)
            return true;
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
    const std::optional<std::string> password = CheckTextField(password_, refocusing_);
    if (!password)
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
    data_->SetAuthStr(*password);
    return true;
}

bool TFDlgWizNeu3::PortExit(const Port& port) {
    long long v = -1;
    if (!ParseDecimal(ToCp1252(port.edit->text()), v))
        v = -1;
    if (v >= 0 && v <= 65535) {
        StorePort(port, static_cast<uint16_t>(v));
        return true;
    }
    ShowPortError(port);
    return false;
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
