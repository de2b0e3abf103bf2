// The check-box message dialog.
#include "dialogs/CheckMessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/DialogText.h"
#include "dialogs/LanguageMessageBox.h"
#include "dialogs/MessageDialog.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

using platform::qt::FromCp1252;

// One kind of button: its bit in the button set, the modal result stored on the created button,
// its Qt role, and the source of its label.
struct TButtonKind {
    uint16_t bit;
    int result;
    QMessageBox::ButtonRole role;
    int textId;           // a language text of the library, or 0
    const char* label;    // the built-in label of a button without one
};

// In the order the class library shows them.
const TButtonKind kButtons[] = {
    {mbYes, mrYes, QMessageBox::YesRole, TextYes, nullptr},
    {mbNo, mrNo, QMessageBox::NoRole, TextNo, nullptr},
    {mbOK, mrOk, QMessageBox::AcceptRole, TextOk, nullptr},
    {mbCancel, mrCancel, QMessageBox::RejectRole, TextCancel, nullptr},
    {mbAbort, mrAbort, QMessageBox::RejectRole, 0, "Abbruch"},
    {mbRetry, mrRetry, QMessageBox::AcceptRole, TextRetry, nullptr},
    {mbIgnore, mrIgnore, QMessageBox::AcceptRole, 0, "Ignorieren"},
    {mbAll, mrAll, QMessageBox::AcceptRole, 0, "Alle"},
    {mbNoToAll, mrNoToAll, QMessageBox::NoRole, 0, "Alle nein"},
    {mbYesToAll, mrYesToAll, QMessageBox::YesRole, 0, "Alle ja"},
    {mbHelp, mrNone, QMessageBox::HelpRole, 0, "Hilfe"},
};

// mtCustom and any value outside the four known types give no icon.
QMessageBox::Icon IconOf(uint8_t type) {
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

// The dialog starts without buttons, and one button is added per set bit, in kButtons order; for
// example, buttons = mbYes | mbNo (3) gives Yes, then No, carrying results 6 and 7.
TDlgCheckMessageBox::TDlgCheckMessageBox(bool* flag, const std::string& text, uint8_t type, uint16_t buttons,
                                         const std::string& checkText)
    : flag_(flag) {
    // The local keeps the TMessageDialog type for the KeepWithoutButtons call below, while dialog_
    // holds the same object as a QMessageBox.
    auto* dialog = new TMessageDialog(IconOf(type), QString(), UiText(text), QMessageBox::NoButton,
                                      platform::qt::DialogOwner());
    dialog_ = dialog;
    dialog_->setObjectName("CheckMessageBox");
    // With plain text, markup in the message is shown as written.
    dialog_->setTextFormat(Qt::PlainText);
    for (const TButtonKind& k : kButtons) {
        if (!(buttons & k.bit)) continue;
        // A library text id takes precedence; otherwise the built-in label is converted from
        // Windows-1252.
        const QString label = k.textId ? UiText(LanguageText(k.textId)) : FromCp1252(k.label);
        // The modal result rides on the button as a property, and Execute reads it back from
        // there.
        dialog_->addButton(label, k.role)->setProperty("modalResult", k.result);
    }
    dialog->KeepWithoutButtons();
    // The check box lies between the text and the buttons, at the text's left edge.
    check_ = new QCheckBox(UiText(checkText));
    check_->setObjectName("CheckBox");
    // A null flag starts the box unchecked instead of being dereferenced.
    check_->setChecked(flag_ && *flag_);
    dialog_->setCheckBox(check_);
}

TDlgCheckMessageBox::~TDlgCheckMessageBox() {
    // The flag is written here in the destructor, so it gets the state however the dialog ended,
    // and only when both the check box and the flag exist.
    if (check_ && flag_) *flag_ = check_->isChecked();
    // Deleting the check box first removes it from the dialog's children (setCheckBox gave it to
    // the dialog), so deleting the dialog does not delete it a second time.
    delete check_;
    delete dialog_;
}

int TDlgCheckMessageBox::Execute() {
    int result = mrCancel;   // the close box
    // A button click replaces the default with that button's stored result; the lambda writes into
    // the local only while exec below is running.
    QObject::connect(dialog_, &QMessageBox::buttonClicked, dialog_, [&result](QAbstractButton* clicked) {
        result = clicked->property("modalResult").toInt();
    });
    dialog_->exec();
    return result;
}

int CheckMessageBox(const char* text, uint8_t type, uint16_t buttons, const char* checkText, bool* flag,
                    int /*reserved*/) {
    // A null flag is refused before any dialog is built.
    if (!flag) return -1;
    try {
        // Null texts become empty strings. The box is destroyed on leaving the scope, after
        // Execute has produced the result, so the flag is written before the caller gets that
        // value.
        TDlgCheckMessageBox box(flag, text ? text : "", type, buttons, checkText ? checkText : "");
        return box.Execute();
    } catch (...) {
        return -1;
    }
}

} // namespace belkor
