#pragma once
// The masked IPv4 edit of the settings dialogs and the new-project wizard: four groups of up to
// three digits with fixed dots, always 15 places as shown (" 10.  1.  1. 12" for 10.1.1.12).
//
// Typing: digits fill the current group; the caret moves on by itself after a third digit. A
// typed "." ends the current group, whatever its length: its digits move to the right of the
// group and the caret goes to the start of the next one. A "." right after a third digit only
// confirms the end of that group (the caret already went on), so "192.168.1.50" typed as
// written fills the four groups.
//
// The edit knows nothing of the project: its users check the address when the user leaves it
// (Left) and react to clicks (Clicked).
#include <string>

#include <QLineEdit>

class QFocusEvent;

namespace platform::qt {

// Lays a dotted text into the 15 places: each group right-aligned in three places, blanks
// inside a group dropped ("10.1.1.12" gives " 10.  1.  1. 12"; "" gives "   .   .   .   ").
// A group longer than three characters keeps its last three.
std::string PadAddress(const std::string& dotted);

// True when a focus change takes the user to another control of the same window, not to
// another window, a pop-up or the menu bar.
bool IsLeavingFocus(const QFocusEvent& event);

class IpMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit IpMaskEdit(QWidget* parent = nullptr);

    // Shows a dotted address in the padded form.
    void SetAddressText(const std::string& dotted);
    // The shown text, blanks included (15 places).
    std::string MaskedText() const;
    // The shown text without its blanks ("10.1.1.12"; "..." for an empty field).
    std::string BlankFreeText() const;

signals:
    // The focus went to another control of the same window (not to another window, a popup
    // or a menu).
    void Left();
    // A mouse click into the edit ended.
    void Clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Set when a digit filled the third place of a group and the caret went on by itself.
    bool groupJustFilled_ = false;
};

} // namespace platform::qt
