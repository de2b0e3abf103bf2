/*
 * Turns a Windows style word into a modal Qt message dialog and returns the Windows button code of
 * the button the user chose. BuildMessageBox decodes the style through the platform layer and
 * picks the icon. It then adds one button per decoded code: the caption goes from the platform
 * caption through the text-table translation, and each button stores its code in the "modalResult"
 * property. TQtMessageBox::Show builds the box over Owner(), runs it modally and reads that
 * property back from the clicked button. The code-page helpers are separate look-ups built on text
 * 247.
 */
#include "app/shell/ProgramMessageBox.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/include/TextTable.h"
#include "platform/qt/QtSupport.h"

namespace anvira {

namespace {

QString Q(const std::string& cp1252) { return platform::qt::FromCp1252(cp1252); }

// Maps a button code to its Qt role: OK and Yes accept, No gets the no role, Cancel and Abort
// reject, and Retry, Ignore and any other code fall to ActionRole.
QMessageBox::ButtonRole RoleOf(int code) {
    switch (code) {
    case platform::IDOK:
    case platform::IDYES: return QMessageBox::AcceptRole;
    case platform::IDNO: return QMessageBox::NoRole;
    case platform::IDCANCEL:
    case platform::IDABORT: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

// An unknown code gives an empty caption, which TranslatedButtonCaption then returns unchanged.
std::string PlatformButtonCaption(int buttonCode) {
    switch (buttonCode) {
    case platform::IDYES: return "&Yes";
    case platform::IDNO: return "&No";
    case platform::IDOK: return "OK";
    case platform::IDCANCEL: return "Cancel";
    case platform::IDABORT: return "&Abort";
    case platform::IDRETRY: return "&Retry";
    case platform::IDIGNORE: return "&Ignore";
    default: return {};
    }
}

std::string TranslatedButtonCaption(const std::string& platformCaption) {
    std::string key = platformCaption;
    // Only the first ampersand is removed, so "&Retry" becomes "RETRY" for the comparison;
    // upper-casing makes "Ok" and "OK" match alike.
    if (size_t amp = key.find('&'); amp != std::string::npos)
        key.erase(amp, 1);
    // The cast to unsigned char keeps Windows-1252 bytes above 127 from reaching toupper as
    // negative values.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (key == "YES") return TextTable::Text(249);
    if (key == "NO") return TextTable::Text(250);
    if (key == "OK") return TextTable::Text(8);
    if (key == "CANCEL") return TextTable::Text(2);
    if (key == "RETRY") return TextTable::Text(251);
    // Abort, Ignore and empty captions have no table text and are shown as the platform gave them,
    // ampersand included.
    return platformCaption;
}

int CharsetOfCodePage(int codePage) { return platform::qt::CharsetOfCodePage(codePage); }

int TextTableCodePage() {
    const std::string& t = TextTable::Text(247);
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // Empty text, text not starting with a number, or trailing characters such as "1250x" all give
    // the default 1252, while "1251" gives 1251.
    if (t.empty() || end == t.c_str() || *end != '\0')
        return 1252;
    return static_cast<int>(v);
}

std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             unsigned style, QWidget* parent) {
    const platform::MsgBoxLayout plan = platform::DecodeMsgBoxStyle(style);
    auto box = std::make_unique<QMessageBox>(parent);
    switch (plan.kind) {
    case platform::MsgBoxKind::Error: box->setIcon(QMessageBox::Critical); break;
    case platform::MsgBoxKind::Information: box->setIcon(QMessageBox::Information); break;
    case platform::MsgBoxKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case platform::MsgBoxKind::Plain: box->setIcon(QMessageBox::NoIcon); break;
    }
    box->setText(Q(text));
    box->setWindowTitle(Q(caption));
    QAbstractButton* escape = nullptr;
    for (int code : plan.buttons) {
        QPushButton* b = box->addButton(Q(TranslatedButtonCaption(PlatformButtonCaption(code))),
                                        RoleOf(code));
        // Show reads the result from this property of the clicked button, not from the return
        // value of exec().
        b->setProperty("modalResult", code);
        // Cancel always becomes the escape button, even after No, while No takes it only when none
        // is set yet. So Escape gives Cancel in a Yes/No/Cancel box and No in a Yes/No box.
        if (code == platform::IDCANCEL || (!escape && code == platform::IDNO))
            escape = b;
    }
    if (escape)
        box->setEscapeButton(escape);
    return box;
}

QWidget* TQtMessageBox::Owner() const { return platform::qt::DialogOwner(parent_); }

int TQtMessageBox::Show(const std::string& text, const std::string& caption, unsigned style) {
    auto box = BuildMessageBox(text, caption, style, Owner());
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // When no button was clicked, or the property does not convert to an integer, the result is
    // Cancel.
    if (!clicked)
        return platform::IDCANCEL;
    bool ok = false;
    int code = clicked->property("modalResult").toInt(&ok);
    return ok ? code : platform::IDCANCEL;
}

} // namespace anvira
