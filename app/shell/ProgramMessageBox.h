#pragma once
// The program's message box: a Windows style word in, the Windows button code out, shown as a
// Qt message dialog with button captions from the text table. The decoding and the captions
// are plain functions so that they can be checked without a window.
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/MessageBoxStyle.h"

class QMessageBox;
class QWidget;

namespace anvira {

// The style word is decoded by platform::DecodeMsgBoxStyle (platform/MessageBoxStyle.h).

// The class library's own caption of a button ("&Yes", "&No", "OK", "Cancel", "&Abort",
// "&Retry", "&Ignore").
std::string PlatformButtonCaption(int buttonCode);

// The caption shown for a platform caption: its first "&" removed and compared in upper case,
// "YES", "NO", "OK", "CANCEL" and "RETRY" become texts 249, 250, 8, 2 and 251; any other
// caption stays as it is.
std::string TranslatedButtonCaption(const std::string& platformCaption);

// Character set of a code page as the forms use it (1250 -> 238, 1251 -> 204, 1252 -> 1,
// 1253 -> 161, 1254 -> 162, other -> 1), and the code page of the text table (text 247, 1252
// when it is no number). Qt fonts cover every code page, so the set is informational.
int CharsetOfCodePage(int codePage);
int TextTableCodePage();

// Builds the dialog for one box without showing it. Each button carries its code in the
// property "modalResult".
std::unique_ptr<QMessageBox> BuildMessageBox(const std::string& text, const std::string& caption,
                                             unsigned style, QWidget* parent);

// The Qt implementation of the platform's message box service; main() installs it.
class TQtMessageBox : public platform::IMessageBox {
public:
    // parent: window the boxes are centred on (may be null; may change later).
    explicit TQtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    int Show(const std::string& text, const std::string& caption, unsigned style) override;
    // The window a box is shown over (see Show).
    QWidget* Owner() const;

private:
    QWidget* parent_;
};

} // namespace anvira
