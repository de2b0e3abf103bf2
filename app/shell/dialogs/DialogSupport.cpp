// Shared pieces of the settings dialogs.
#include "app/shell/dialogs/DialogSupport.h"

#include <QFocusEvent>
#include <QVariant>

#include <iostream>

#include "app/include/TextTable.h"
#include "app/project/IpAddress.h"
#include "app/project/ProjectData.h"
#include "platform/MessageBox.h"
#include "platform/qt/IpMaskEdit.h"
#include "platform/qt/QtSupport.h"

namespace anvira::dialogs {

QString T(int id) { return platform::qt::FromCp1252(TextTable::Text(id)); }

std::optional<int32_t> WholeNumber(const QString& text) {
    QString t = text;
    while (t.startsWith(' ')) t.remove(0, 1);
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    // The 64-bit read lets a value just outside 32 bits fail the range test: "2147483648" parses,
    // but it is still refused.
    if (!ok || t.isEmpty() || t.contains(' ') || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

int TextNumber(int id, int def) { return WholeNumber(T(id)).value_or(def); }

// Text 247 holds the UI code page; when it is no number, 1252 is used.
int UiCharset() { return platform::qt::CharsetOfCodePage(TextNumber(247, 1252)); }

void ApplyCharset(QWidget* widget, int charset) {
    if (widget) widget->setProperty("fontCharset", charset);
}

namespace {
// As a function-local static, the handler exists on first use whatever the static initialisation
// order; SetHelpHandler replaces it.
THelpHandler& HelpHandler() {
    static THelpHandler handler;
    return handler;
}
} // namespace

void SetHelpHandler(THelpHandler handler) { HelpHandler() = std::move(handler); }

void ShowHelp() {
    if (HelpHandler()) HelpHandler()();
    else std::clog << "Hilfe angefordert, keine Hilfe installiert (" << TextTable::Text(248) << ")\n";
}

void SetLimitedText(QLineEdit* edit, const QString& text, int limit) {
    // The maximum length is set before the text because QLineEdit cuts text longer than its
    // current maximum.
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    edit->setText(text);
}

void CheckAddressOnExit(platform::qt::IpMaskEdit* edit, const TProjectData& project) {
    try {
        TIpProperty ip;
        // The blanks the mask leaves are dropped before conversion. A throw skips SetAddressText,
        // so invalid text stays in the field as typed.
        ip.SetAsString(edit->BlankFreeText());
        edit->SetAddressText(ip.AsString());
    } catch (const platform::Exception& e) {
        project.MsgBox(e.Message(), TextTable::Text(11), platform::MB_ICONWARNING);
    } catch (...) {
        // Any exception not from the platform gets the generic text 49 under caption 42.
        project.MsgBox(TextTable::Text(49), TextTable::Text(42), platform::MB_ICONWARNING);
    }
}

std::optional<std::string> AddressToStore(const platform::qt::IpMaskEdit* edit, std::string& error) {
    TIpAddress probe;
    // The masked text goes to TIpAddress blanks included; on refusal only error is set.
    if (probe.SetText(edit->MaskedText()))
        return probe.Text();
    error = probe.GetErrorText();
    return std::nullopt;
}

bool SameAddress(const std::string& a, const std::string& b) {
    try {
        TIpProperty pa, pb;
        pa.SetAsString(a);
        pb.SetAsString(b);
        // Comparison is by converted value, so two spellings that convert to the same value count
        // as the same address.
        return pa.AsDWord() == pb.AsDWord();
    } catch (...) {
        // When either text fails to convert, plain text equality decides.
        return a == b;
    }
}

void TExitLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the dialog counts as leaving the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit Left();
}

} // namespace anvira::dialogs
