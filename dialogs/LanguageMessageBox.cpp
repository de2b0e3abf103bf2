// The language message box and Belkor's language texts.
#include "dialogs/LanguageMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <utility>

#include "dialogs/LibraryLanguage.h"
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

int LanguageMessageBox(const std::string& asciiCaption, const std::string& text, const std::string& caption,
                       int style) {
    using platform::qt::FromCp1252;
    platform::MsgBoxLayout layout = platform::DecodeMsgBoxStyle(static_cast<unsigned>(style));
    // Unlike the program's box, an icon adds no OK to a box that asks Yes or No; a box without
    // any button could only be closed by its close box: it gets OK.
    auto& buttons = layout.buttons;
    if (std::find(buttons.begin(), buttons.end(), platform::IDYES) != buttons.end())
        std::erase(buttons, platform::IDOK);
    if (buttons.empty())
        buttons.push_back(platform::IDOK);

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (layout.kind) {
    case platform::MsgBoxKind::Error: icon = QMessageBox::Critical; break;
    case platform::MsgBoxKind::Information: icon = QMessageBox::Information; break;
    case platform::MsgBoxKind::Warning: icon = QMessageBox::Warning; break;
    case platform::MsgBoxKind::Plain: break;
    }

    const int codePage = LanguageCodePage();
    const bool asciiTitle = codePage == 1251 || codePage == 1253;
    const std::string shown = asciiTitle ? caption + "\n\n" + text : text;
    QMessageBox box(icon, FromCp1252(asciiTitle ? asciiCaption : caption), FromCp1252(shown), QMessageBox::NoButton,
                    platform::qt::DialogOwner());
    box.setObjectName(QStringLiteral("LanguageMessageBox"));
    box.setTextFormat(Qt::PlainText);
    // Qt has no font character sets: the value is kept as the widget property "fontCharset".
    box.setProperty("fontCharset", platform::qt::CharsetOfCodePage(codePage));

    auto labelAndRole = [](int code) -> std::pair<QString, QMessageBox::ButtonRole> {
        switch (code) {
        case platform::IDYES: return {FromCp1252(LanguageText(TextYes)), QMessageBox::YesRole};
        case platform::IDNO: return {FromCp1252(LanguageText(TextNo)), QMessageBox::NoRole};
        case platform::IDCANCEL: return {FromCp1252(LanguageText(TextCancel)), QMessageBox::RejectRole};
        case platform::IDABORT: return {FromCp1252(kAbortLabel), QMessageBox::RejectRole};
        case platform::IDRETRY: return {FromCp1252(LanguageText(TextRetry)), QMessageBox::AcceptRole};
        case platform::IDIGNORE: return {FromCp1252(kIgnoreLabel), QMessageBox::AcceptRole};
        default: return {FromCp1252(LanguageText(TextOk)), QMessageBox::AcceptRole};
        }
    };
    for (int code : buttons) {
        const auto [label, role] = labelAndRole(code);
        box.addButton(label, role)->setProperty("modalResult", code);
    }
    // Only a pressed button gives its code; the close box gives Cancel.
    int result = platform::IDCANCEL;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box,
                     [&result](QAbstractButton* clicked) { result = clicked->property("modalResult").toInt(); });
    box.exec();
    return result;
}

} // namespace belkor
