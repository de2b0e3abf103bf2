#pragma once
// What the settings dialogs share: text-table texts, the character set of the UI code page,
// whole-number input, the help handler, and the checks of the masked IP address edits
// (platform/qt/IpMaskEdit.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QLineEdit>
#include <QString>

class QWidget;

namespace platform::qt {
class IpMaskEdit;
}

namespace anvira {

class TProjectData;

namespace dialogs {

// Text of the text table as QString (Windows-1252 converted at the Qt boundary).
QString T(int id);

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

// Address check on leaving a masked IP edit: the text without blanks converted by
// TIpProperty; valid text is shown normalised, invalid text is kept and reported (caption
// text 11, style 0x30) through the project's message box. Nothing is stored.
void CheckAddressOnExit(platform::qt::IpMaskEdit* edit, const TProjectData& project);

// The normalised dotted text of what a masked IP edit shows; nullopt when it is no address,
// with error set to the conversion's message naming the shown text. The check does not depend
// on what the record holds, so text refused once is refused again.
std::optional<std::string> AddressToStore(const platform::qt::IpMaskEdit* edit, std::string& error);

// True when two address texts name the same address (compared by value; texts that are no
// address compare as texts).
bool SameAddress(const std::string& a, const std::string& b);

} // namespace dialogs
} // namespace anvira
