#pragma once
// The message dialog with a check box: shows the text with the icon of a dialog type, the
// buttons of a button set and a check box whose state reaches the caller's flag whichever
// way the dialog is closed. Texts are Windows-1252. GUI thread only.
#include <cstdint>
#include <string>

class QCheckBox;
class QMessageBox;

namespace belkor {

// Dialog types (TMsgDlgType).
enum : uint8_t { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };
// Button set (one bit per TMsgDlgBtn).
enum : uint16_t {
    mbYes = 1 << 0, mbNo = 1 << 1, mbOK = 1 << 2, mbCancel = 1 << 3, mbAbort = 1 << 4, mbRetry = 1 << 5,
    mbIgnore = 1 << 6, mbAll = 1 << 7, mbNoToAll = 1 << 8, mbYesToAll = 1 << 9, mbHelp = 1 << 10,
};
// Modal results.
enum : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8,
    mrNoToAll = 9, mrYesToAll = 10,
};

// Builds the dialog with its check box; writes the check state into the flag when destroyed.
class TDlgCheckMessageBox {
public:
    TDlgCheckMessageBox(bool* flag, const std::string& text, uint8_t type, uint16_t buttons,
                        const std::string& checkText);
    ~TDlgCheckMessageBox();
    TDlgCheckMessageBox(const TDlgCheckMessageBox&) = delete;
    TDlgCheckMessageBox& operator=(const TDlgCheckMessageBox&) = delete;

    // Shows the dialog modally; the modal result (the close box gives mrCancel).
    int Execute();

    QMessageBox* Dialog() const { return dialog_; }
    QCheckBox* CheckBox() const { return check_; }

private:
    bool* flag_;
    QMessageBox* dialog_ = nullptr;
    QCheckBox* check_ = nullptr;
};

// The modal result, or -1 when flag is null or the dialog could not be built or shown.
int CheckMessageBox(const char* text, uint8_t type, uint16_t buttons, const char* checkText, bool* flag,
                    int reserved);

} // namespace belkor
