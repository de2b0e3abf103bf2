#pragma once
// The program-wide message box service: Windows style word in, Windows button code out.
// Libraries report through it; the program installs a Qt implementation, tests a recording double.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// Style word: buttons in bits 0..3, icon in bits 4..7, higher bits are modifiers.
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
    MB_SETFOREGROUND = 0x10000,
};

// The styles of the program's own boxes: a plain notice, the save question, an error, a
// warning, an information.
inline constexpr unsigned kStylePlain = MB_OK;                                   // 0
inline constexpr unsigned kStyleYesNoCancel = MB_YESNOCANCEL;                    // 3
inline constexpr unsigned kStyleErrorOk = MB_ICONERROR | MB_SETFOREGROUND;       // 0x10010
inline constexpr unsigned kStyleWarning = MB_ICONWARNING;                        // 0x30
inline constexpr unsigned kStyleInformation = MB_ICONINFORMATION;                // 0x40

// Button codes returned by a message box.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // text and caption are 8-bit text in the UI code page.
    virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// The button a box with this style returns when nobody can answer it (its first button).
int DefaultButton(unsigned style);

// The installed service; without one, boxes go to standard error and return DefaultButton.
IMessageBox& MessageBoxService();
// Installs a service (not owned); nullptr restores the standard-error default.
void SetMessageBoxService(IMessageBox* service);

// Shortcut for MessageBoxService().Show(...).
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);

// The tick count less the time during which a box shown by ShowMessageBox was open, on any thread
// (boxes open at once count once). A wait that gives up by this clock does not give up while the
// user reads a box.
std::uint32_t TicksOutsideBoxes();

// Test double: records every box and answers from a queue (then DefaultButton).
class RecordingMessageBox : public IMessageBox {
public:
    struct Call {
        std::string text;
        std::string caption;
        unsigned style;
    };

    RecordingMessageBox() : previous_(&MessageBoxService()) { SetMessageBoxService(this); }
    ~RecordingMessageBox() override { SetMessageBoxService(previous_ == this ? nullptr : previous_); }
    RecordingMessageBox(const RecordingMessageBox&) = delete;
    RecordingMessageBox& operator=(const RecordingMessageBox&) = delete;

    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        calls.push_back({text, caption, style});
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        return DefaultButton(style);
    }

    std::vector<Call> calls;
    std::deque<int> answers;

private:
    IMessageBox* previous_;
};

} // namespace platform
