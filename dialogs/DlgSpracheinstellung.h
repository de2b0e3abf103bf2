#pragma once
// The language dialog: lists the languages its caller offers and writes the chosen language's
// extension into the per-user registry value that the text table reads at the next start
// (HKEY_CURRENT_USER\Software\Borland\Locales, value named by the program's full path; see
// TextTable::ChosenLanguage). All texts come from the caller, in the code page of the character
// set the dialog is given (DialogText.h).
//
// Besides the caller's languages the list always offers the program's built-in language
// (German): its extension is empty, and choosing it writes the empty value, with which the
// next start keeps the built-in texts; it stands in front of the caller's languages and is
// never selected by an index of the caller's list. OK is enabled only while an entry is selected.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace belkor {

struct RecDlgDprache {
    std::string Caption;       // window caption
    std::string OkText;        // OK button
    std::string CancelText;    // Cancel button
    std::string LabelText;     // prompt above the list
    std::map<std::string, std::string> Languages;   // extension -> language name, in key order
    std::string RestartText;   // success notice
    std::string ChangedCaption;
    std::string FailureText;   // first part of a failure notice
    std::string FailureCaption;
    std::string WriteFailureText;
    std::string OpenFailureText;   // carried, not shown
    int32_t Index = 1;         // selected at start: 1-based position among the caller's languages
    int32_t Reserved = 0;
    int32_t Charset = 1;       // font character set of the dialog
};

// Registry key of the language choice.
inline constexpr const char* kLocalesKey = "Software\\Borland\\Locales";
// The built-in language as the list offers it: no extension, the language's own name.
inline constexpr const char* kBaseLanguageExt = "";
inline constexpr const char* kBaseLanguageName = "Deutsch";

class TDlgSpracheinstellung : public QDialog {
    Q_OBJECT
public:
    // Results of the registry write.
    enum : int { WriteOk = 1, WriteFailed = 2, WriteKeyError = 5 };

    TDlgSpracheinstellung(QWidget* owner, int32_t charset, const RecDlgDprache& rec);

    // Writes the selected extension and shows the notice; modal result 1 on success, else 2.
    // Without a selection (OK is then disabled) nothing is written and nothing shown.
    void BtnOkClick();
    // The registry write alone (1, 2 or 5); the key error notice is shown by it.
    int WriteLanguage();

    const std::string& ProgramPath() const { return programPath_; }
    const std::vector<std::string>& Extensions() const { return extensions_; }
    int32_t Charset() const { return charset_; }
    // Shows a notice (text, caption). Anvira's build shows the program's message box with the
    // style 0x30; the export StartDlgSpracheinstellung shows the language message box.
    using TNoticeBox = std::function<void(const std::string& text, const std::string& caption)>;
    void SetNoticeBox(TNoticeBox box) { notice_ = std::move(box); }

    // The close box ends with modal result 2 as Cancel does.
    void reject() override { done(2); }

    QLabel* LabelText;
    QComboBox* ComboBox;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

private:
    std::vector<std::string> extensions_;
    int initialIndex_ = 0;
    std::string programPath_;
    RecDlgDprache texts_;
    int32_t charset_;
    TNoticeBox notice_;
};

// Shows the dialog modally without owner; true when it closed with modal result 1. Any
// exception while it is built or shown gives false.
bool StartDlgSpracheinstellung(RecDlgDprache rec);

} // namespace belkor
