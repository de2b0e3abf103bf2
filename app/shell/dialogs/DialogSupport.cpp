// Shared pieces of the settings dialogs.
#include "app/shell/dialogs/DialogSupport.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QVariant>

#include <iostream>

#include "app/project/IpAddress.h"
#include "app/project/ProjectData.h"
#include "app/include/TextTable.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace anvira::dialogs {

QString Q(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }
std::string S(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }
QString T(int id) { return Q(TextTable::Text(id)); }

int CharsetOfCodePage(int codePage) {
    switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    default: return 1;
    }
}

QFont CourierNew() {
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

std::optional<int32_t> WholeNumber(const QString& text) {
    QString t = text;
    while (t.startsWith(' ')) t.remove(0, 1);
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || t.isEmpty() || t.contains(' ') || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

int TextNumber(int id, int def) { return WholeNumber(T(id)).value_or(def); }

int UiCharset() { return CharsetOfCodePage(TextNumber(247, 1252)); }

void ApplyCharset(QWidget* widget, int charset) {
    if (widget) widget->setProperty("fontCharset", charset);
}

namespace {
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
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    edit->setText(text);
}

std::string PadAddress(const std::string& dotted) {
    std::string out;
    size_t start = 0;
    for (int group = 0; group < 4; ++group) {
        size_t dot = group < 3 ? dotted.find('.', start) : std::string::npos;
        std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        std::erase(part, ' ');
        if (part.size() > 3) part = part.substr(part.size() - 3);
        out += std::string(3 - part.size(), ' ') + part;
        if (group < 3) out += '.';
        if (dot == std::string::npos) start = dotted.size();
        else start = dot + 1;
    }
    return out;
}

TIpMaskEdit::TIpMaskEdit(QWidget* parent) : TExitLineEdit(parent) {
    // Digits optional in every place, literal dots, blanks for empty places.
    setInputMask("000.000.000.000; ");
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    setFont(f);
}

void TIpMaskEdit::SetAddressText(const std::string& dotted) { setText(QString::fromStdString(PadAddress(dotted))); }

std::string TIpMaskEdit::MaskedText() const { return S(displayText()); }

void TIpMaskEdit::CheckAddress(const TProjectData& project) {
    std::string text = MaskedText();
    std::erase(text, ' ');
    try {
        TIpProperty ip;
        ip.SetAsString(text);
        SetAddressText(ip.AsString());
    } catch (const platform::Exception& e) {
        project.MsgBox(e.Message(), TextTable::Text(11), platform::MB_ICONWARNING);
    } catch (...) {
        project.MsgBox(TextTable::Text(49), TextTable::Text(42), platform::MB_ICONWARNING);
    }
}

void TIpMaskEdit::keyPressEvent(QKeyEvent* event) {
    if (event->text() != ".") {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Right-align the digits of the caret's group, then go to the next group.
    std::string s = MaskedText();
    if (s.size() != 15) s = PadAddress(s);
    const int group = std::min(cursorPosition() / 4, 3);
    std::string part = s.substr(static_cast<size_t>(group) * 4, 3);
    std::erase(part, ' ');
    s.replace(static_cast<size_t>(group) * 4, 3, std::string(3 - part.size(), ' ') + part);
    setText(QString::fromStdString(s));
    setCursorPosition(group < 3 ? (group + 1) * 4 : 15);
    event->accept();
}

void TExitLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control of the dialog counts as leaving the field.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) emit Left();
}

} // namespace anvira::dialogs
