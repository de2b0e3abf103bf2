// The language message box and Belkor's language texts.
#include "dialogs/LanguageMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/LibraryLanguage.h"
#include "dialogs/MessageDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxStyle.h"
#include "platform/qt/QtSupport.h"

namespace belkor {
namespace {

const std::map<int, std::string>& BaseTexts() {
    static const std::map<int, std::string> texts{{TextCancel, "Abbrechen"}, {TextNo, "Nein"},  {TextOk, "&OK"},
                                                  {TextRetry, "Wiederholen"}, {TextYes, "Ja"}, {TextCodePage, "1252"}};
    return texts;
}

std::map<int, std::string>& Texts() {
    static std::map<int, std::string> texts = BaseTexts();
    return texts;
}

// The library holds no texts of its own for these two; they show these built-in labels.
const char* const kAbortLabel = "Abbruch";
const char* const kIgnoreLabel = "Ignorieren";

} // namespace

// At load: the texts of the language chosen for the program, when the library's language
// module for it is there.
const bool kLanguageLoaded = [] {
    std::map<int, std::string> table;
    if (!dialogs::ReadLibraryLanguage(reinterpret_cast<const void*>(&LanguageText), table)) return false;
    LoadLanguageTexts(table);
    return true;
}();

const std::string& LanguageText(int id) {
    static const std::string none;
    const auto& t = Texts();
    auto it = t.find(id);
    return it == t.end() ? none : it->second;
}

void LoadLanguageTexts(const std::map<int, std::string>& table) {
    auto& t = Texts();
    for (auto& [id, text] : t) {
        auto it = table.find(id);
        text = it == table.end() ? std::string() : it->second;
    }
}

void LoadBaseLanguageTexts() { Texts() = BaseTexts(); }

int LanguageCodePage() {
    const std::string& s = LanguageText(TextCodePage);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? value : 1252;
}

namespace {

// The buttons of a style word: those of bits 0..3, and those that the icon of bits 4..7 adds.
// The error, warning and information icons add OK unless Yes is among the buttons; the
// question adds Yes and No. Shown in the class library's order (Yes, No, OK, Cancel, Abort,
// Retry, Ignore); values 6 to 15 of bits 0..3 have no buttons.
std::vector<int> ButtonsOfStyle(unsigned style) {
    std::vector<int> buttons = platform::DecodeMsgBoxStyle(style & 0x0F).buttons;
    auto has = [&buttons](int code) { return std::find(buttons.begin(), buttons.end(), code) != buttons.end(); };
    switch (style & 0xF0) {
    case 0x10:
    case 0x30:
    case 0x40:
        if (!has(platform::IDYES) && !has(platform::IDOK)) buttons.push_back(platform::IDOK);
        break;
    case 0x20:
        if (!has(platform::IDYES)) buttons.push_back(platform::IDYES);
        if (!has(platform::IDNO)) buttons.push_back(platform::IDNO);
        break;
    default: break;
    }
    static const int kOrder[] = {platform::IDYES,   platform::IDNO,    platform::IDOK,    platform::IDCANCEL,
                                 platform::IDABORT, platform::IDRETRY, platform::IDIGNORE};
    std::vector<int> ordered;
    for (int code : kOrder)
        if (has(code)) ordered.push_back(code);
    return ordered;
}

} // namespace

int LanguageMessageBox(const std::string& asciiCaption, const std::string& text, const std::string& caption,
                       int style) {
    const int codePage = LanguageCodePage();
    auto decode = [codePage](std::string_view t) { return platform::qt::FromCodePage(t, codePage); };
    platform::MsgBoxLayout layout = platform::DecodeMsgBoxStyle(static_cast<unsigned>(style));
    const std::vector<int> buttons = ButtonsOfStyle(static_cast<unsigned>(style));

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (layout.kind) {
    case platform::MsgBoxKind::Error: icon = QMessageBox::Critical; break;
    case platform::MsgBoxKind::Information: icon = QMessageBox::Information; break;
    case platform::MsgBoxKind::Warning: icon = QMessageBox::Warning; break;
    case platform::MsgBoxKind::Plain: break;
    }

    const bool asciiTitle = codePage == 1251 || codePage == 1253;
    const std::string shown = asciiTitle ? caption + "\n\n" + text : text;
    TMessageDialog box(icon, decode(asciiTitle ? asciiCaption : caption), decode(shown), QMessageBox::NoButton,
                       platform::qt::DialogOwner());
    box.setObjectName(QStringLiteral("LanguageMessageBox"));
    box.setTextFormat(Qt::PlainText);
    // Qt has no font character sets: the value is kept as the widget property "fontCharset".
    box.setProperty("fontCharset", platform::qt::CharsetOfCodePage(codePage));

    auto labelAndRole = [&decode](int code) -> std::pair<QString, QMessageBox::ButtonRole> {
        switch (code) {
        case platform::IDYES: return {decode(LanguageText(TextYes)), QMessageBox::YesRole};
        case platform::IDNO: return {decode(LanguageText(TextNo)), QMessageBox::NoRole};
        case platform::IDCANCEL: return {decode(LanguageText(TextCancel)), QMessageBox::RejectRole};
        case platform::IDABORT: return {platform::qt::FromCp1252(kAbortLabel), QMessageBox::RejectRole};
        case platform::IDRETRY: return {decode(LanguageText(TextRetry)), QMessageBox::AcceptRole};
        case platform::IDIGNORE: return {platform::qt::FromCp1252(kIgnoreLabel), QMessageBox::AcceptRole};
        default: return {decode(LanguageText(TextOk)), QMessageBox::AcceptRole};
        }
    };
    for (int code : buttons) {
        const auto [label, role] = labelAndRole(code);
        box.addButton(label, role)->setProperty("modalResult", code);
    }
    box.KeepWithoutButtons();
    // Only a pressed button gives its code; the close box gives Cancel.
    int result = platform::IDCANCEL;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                     [&result](QAbstractButton* clicked) { result = clicked->property("modalResult").toInt(); });
    box.exec();
    return result;
}

} // namespace belkor
