/*
 * Keeps a QLineEdit under a fixed 15-place dotted mask and handles the typed dot itself. Digits go
 * through QLineEdit, and keyPressEvent records in groupJustFilled_ whether a digit carried the
 * caret over a group's dot, so that a dot typed next is swallowed. Any other dot right-aligns the
 * caret's group and moves the caret to the next group. SetAddressText, focus-out and mouse release
 * clear that flag, since each can move the caret or replace the text.
 */
#include "platform/qt/IpMaskEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace platform::qt {

namespace {
constexpr int kPlaces = 15;
constexpr int kGroupWidth = 4;   // three digits and the dot
} // namespace

// Each missing dot sets start to one past the end, so every later group reads as empty: "1.2.3"
// ends in a blank fourth group.
std::string PadAddress(const std::string& dotted) {
    std::string out;
    size_t start = 0;
    for (int group = 0; group < 4; ++group) {
        const size_t dot = group < 3 ? dotted.find('.', start) : std::string::npos;
        std::string part = start <= dotted.size()
                               ? dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start)
                               : std::string();
        std::erase(part, ' ');
        // "1234" keeps "234".
        if (part.size() > 3) part = part.substr(part.size() - 3);
        out += std::string(3 - part.size(), ' ') + part;
        if (group < 3) out += '.';
        start = dot == std::string::npos ? dotted.size() + 1 : dot + 1;
    }
    return out;
}

bool IsLeavingFocus(const QFocusEvent& event) {
    switch (event.reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    default:
        return true;
    }
}

IpMaskEdit::IpMaskEdit(QWidget* parent) : QLineEdit(parent) {
    // Digits optional in every place, literal dots, blanks for empty places.
    setInputMask(QStringLiteral("000.000.000.000; "));
}

void IpMaskEdit::SetAddressText(const std::string& dotted) {
    setText(QString::fromLatin1(PadAddress(dotted)));
    // Text set from outside must not let the next typed dot be swallowed.
    groupJustFilled_ = false;
}

std::string IpMaskEdit::MaskedText() const { return displayText().toStdString(); }

std::string IpMaskEdit::BlankFreeText() const {
    std::string s = MaskedText();
    std::erase(s, ' ');
    return s;
}

void IpMaskEdit::keyPressEvent(QKeyEvent* event) {
    if (event->text() != QStringLiteral(".")) {
        const int before = cursorPosition();
        // A digit typed over a selection replaces it and moves the caret differently, so it never
        // counts as filling a group.
        const bool digit = event->text().size() == 1 && event->text()[0].isDigit() && !hasSelectedText();
        QLineEdit::keyPressEvent(event);
        // The mask carries the caret over the dot after a group's third place.
        const int after = cursorPosition();
        // Caret at 2, third digit typed: the caret jumps to 4, past the dot, and 4 % 4 == 0 sets
        // the flag. In the last group the caret stops at 15, which is not below kPlaces, so the
        // flag stays clear.
        groupJustFilled_ = digit && after == before + 2 && after % kGroupWidth == 0 && after < kPlaces;
        return;
    }
    event->accept();
    if (hasSelectedText()) {   // typing over a selection clears it first
        del();
        groupJustFilled_ = false;
    }
    // The caret already left the group, so this dot only confirms it.
    if (groupJustFilled_) {
        groupJustFilled_ = false;
        return;
    }
    std::string s = MaskedText();
    if (static_cast<int>(s.size()) != kPlaces) s = PadAddress(s);
    // Caret 5 gives group 1 at place 4; caret 15 is capped to group 3.
    const int group = std::min(cursorPosition() / kGroupWidth, 3);
    const size_t at = static_cast<size_t>(group * kGroupWidth);
    std::string part = s.substr(at, 3);
    std::erase(part, ' ');
    // A group shown as "5  " becomes "  5".
    s.replace(at, 3, std::string(3 - part.size(), ' ') + part);
    setText(QString::fromLatin1(s));
    setCursorPosition(group < 3 ? (group + 1) * kGroupWidth : kPlaces);
}

void IpMaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    groupJustFilled_ = false;
    if (IsLeavingFocus(*event))
        emit Left();
}

void IpMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    groupJustFilled_ = false;
    emit Clicked();
}

} // namespace platform::qt
