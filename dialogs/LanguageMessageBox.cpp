// The language message box and Belkor's language texts.
#include "dialogs/LanguageMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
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
    const unsigned s = static_cast<unsigned>(style);
    enum Button { Yes, No, Ok, Cancel, Abort, Retry, Ignore, ButtonCount };
    bool wanted[ButtonCount] = {};
    switch (s & 0x0Fu) {
    case platform::MB_OK: wanted[Ok] = true; break;
    case platform::MB_OKCANCEL: wanted[Ok] = wanted[Cancel] = true; break;
    case platform::MB_ABORTRETRYIGNORE: wanted[Abort] = wanted[Retry] = wanted[Ignore] = true; break;
    case platform::MB_YESNOCANCEL: wanted[Yes] = wanted[No] = wanted[Cancel] = true; break;
    case platform::MB_YESNO: wanted[Yes] = wanted[No] = true; break;
    case platform::MB_RETRYCANCEL: wanted[Retry] = wanted[Cancel] = true; break;
    default: break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (s & 0xF0u) {
    case platform::MB_ICONERROR: icon = QMessageBox::Critical; break;
    case platform::MB_ICONQUESTION: icon = QMessageBox::Information; wanted[Yes] = wanted[No] = true; break;
    case platform::MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case platform::MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    if (icon != QMessageBox::NoIcon && !wanted[Yes]) wanted[Ok] = true;
    // A box without any button could only be closed by its close box: it gets OK.
    if (std::none_of(std::begin(wanted), std::end(wanted), [](bool b) { return b; })) wanted[Ok] = true;

    const int codePage = LanguageCodePage();
    const bool asciiTitle = codePage == 1251 || codePage == 1253;
    const std::string shown = asciiTitle ? caption + "\n\n" + text : text;
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QMessageBox box(icon, FromCp1252(asciiTitle ? asciiCaption : caption), FromCp1252(shown), QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("LanguageMessageBox"));
    box.setTextFormat(Qt::PlainText);
    // Qt has no font character sets: the value is kept as the widget property "fontCharset".
    box.setProperty("fontCharset", platform::qt::CharsetOfCodePage(codePage));

    struct Kind {
        QString label;
        QMessageBox::ButtonRole role;
        int result;
    };
    const Kind kinds[ButtonCount] = {
        {FromCp1252(LanguageText(TextYes)), QMessageBox::YesRole, platform::IDYES},
        {FromCp1252(LanguageText(TextNo)), QMessageBox::NoRole, platform::IDNO},
        {FromCp1252(LanguageText(TextOk)), QMessageBox::AcceptRole, platform::IDOK},
        {FromCp1252(LanguageText(TextCancel)), QMessageBox::RejectRole, platform::IDCANCEL},
        {FromCp1252(kAbortLabel), QMessageBox::RejectRole, platform::IDABORT},
        {FromCp1252(LanguageText(TextRetry)), QMessageBox::AcceptRole, platform::IDRETRY},
        {FromCp1252(kIgnoreLabel), QMessageBox::AcceptRole, platform::IDIGNORE},
    };
    std::vector<std::pair<QAbstractButton*, int>> results;
    for (int b = 0; b < ButtonCount; ++b)
        if (wanted[b]) results.emplace_back(box.addButton(kinds[b].label, kinds[b].role), kinds[b].result);

    int result = platform::IDCANCEL;   // the close box
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&](QAbstractButton* clicked) {
        for (const auto& [button, code] : results)
            if (button == clicked) result = code;
    });
    box.exec();
    return result;
}

} // namespace belkor
