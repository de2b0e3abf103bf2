#pragma once
// Decoding of a Windows message-box style word into the kind of box and its buttons, as the
// program's own message boxes show them: buttons from bits 0..3, kind and further buttons
// from bits 4..7 (a button named twice is shown once), every higher bit ignored.
#include <vector>

#include "platform/MessageBox.h"

namespace platform {

enum class MsgBoxKind { Plain, Error, Information, Warning };

struct MsgBoxLayout {
    MsgBoxKind kind = MsgBoxKind::Plain;
    // Button codes (IDYES ... IDIGNORE) in the order shown: Yes, No, OK, Cancel, Abort, Retry, Ignore.
    std::vector<int> buttons;
};

inline MsgBoxLayout DecodeMsgBoxStyle(unsigned style) {
    enum : unsigned { Yes = 1, No = 2, Ok = 4, Cancel = 8, Abort = 16, Retry = 32, Ignore = 64 };
    unsigned set = 0;
    switch (style & 0x0F) {
    case 0: set = Ok; break;
    case 1: set = Ok | Cancel; break;
    case 2: set = Abort | Retry | Ignore; break;
    case 3: set = Yes | No | Cancel; break;
    case 4: set = Yes | No; break;
    case 5: set = Retry | Cancel; break;
    default: break;
    }
    MsgBoxLayout layout;
    switch (style & 0xF0) {
    case 0x10: layout.kind = MsgBoxKind::Error; set |= Ok; break;
    case 0x20: layout.kind = MsgBoxKind::Information; set |= Yes | No; break;
    case 0x30: layout.kind = MsgBoxKind::Warning; set |= Ok; break;
    case 0x40: layout.kind = MsgBoxKind::Information; set |= Ok; break;
    default: break;
    }
    const struct { unsigned bit; int code; } order[] = {
        {Yes, IDYES}, {No, IDNO}, {Ok, IDOK}, {Cancel, IDCANCEL},
        {Abort, IDABORT}, {Retry, IDRETRY}, {Ignore, IDIGNORE}};
    for (const auto& o : order)
        if (set & o.bit)
            layout.buttons.push_back(o.code);
    return layout;
}

} // namespace platform
