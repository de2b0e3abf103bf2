#pragma once
// What the settings dialogs share: text-table texts at the Qt boundary, the character set of
// the UI code page, whole-number input, the help handler, and the masked IP address edit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QFont>
#include <QLineEdit>
#include <QString>

class QWidget;

namespace anvira {

class TProjectData;

namespace dialogs {

// Windows-1252 text to QString and back.
QString Q(const std::string& text);
std::string S(const QString& text);
// Text of the text table as QString.
QString T(int id);

// Font character set of a code page: 1250 -> 238, 1251 -> 204, 1253 -> 161, 1254 -> 162,
// anything else (1252 included) -> 1.
int CharsetOfCodePage(int codePage);
// Text id read as a decimal number, def when it is none.
int TextNumber(int id, int def);
// The character set of the UI code page (text 247, 1252 when it is no number).
int UiCharset();
// Qt has no font character sets: the value is kept as the widget property "fontCharset".
void ApplyCharset(QWidget* widget, int charset);

// Gives a control its object name (the name tests and the layout refer to) and returns it.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}
// The fixed-pitch font of the address and password edits.
QFont CourierNew();

// A whole decimal number (leading blanks and a sign allowed) that fits 32 bits, else nullopt.
std::optional<int32_t> WholeNumber(const QString& text);

// The help buttons call the installed handler; the main window installs its help launcher.
// Without one a help request only writes a log line.
using THelpHandler = std::function<void()>;
void SetHelpHandler(THelpHandler handler);
void ShowHelp();

// An edit that reports when the user leaves it for another control of the dialog.
class TExitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void Left();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Shows text in an edit limited to limit characters; a longer stored text widens the limit to
// its own length, so that showing never cuts what the record holds.
void SetLimitedText(QLineEdit* edit, const QString& text, int limit);

// Masked IPv4 edit: four right-aligned groups of up to three digits with fixed dots, always
// 15 characters as shown (" 10.  1.  1. 12"). The '.' key right-aligns the digits of the
// current group and moves the caret to the next group. Leaving the edit runs the address
// check (CheckAddress) through the exit handler.
class TIpMaskEdit : public TExitLineEdit {
    Q_OBJECT
public:
    explicit TIpMaskEdit(QWidget* parent = nullptr);

    // Shows a dotted address text in the padded form (groups right-aligned).
    void SetAddressText(const std::string& dotted);
    // The shown text, blanks included.
    std::string MaskedText() const;

    // Address check on leaving: the text without blanks converted by TIpProperty; valid text
    // is shown normalised, invalid text is kept and reported (caption text 11, style 0x30).
    void CheckAddress(const TProjectData& project);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Pads each dotted group to three characters, right-aligned ("10.1.1.12" -> " 10.  1.  1. 12").
std::string PadAddress(const std::string& dotted);

} // namespace dialogs
} // namespace anvira
