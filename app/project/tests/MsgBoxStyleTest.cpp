/*
 * Checks DecodeMsgBoxStyle, which turns a message box style word into one icon kind and an ordered
 * list of buttons.
 */
#include <gtest/gtest.h>

#include "platform/MessageBoxStyle.h"

using namespace platform;

TEST(MsgBoxStyle, DecodesButtonsAndKindAsOneSet) {
    struct Case {
        unsigned style;
        MsgBoxKind kind;
        std::vector<int> buttons;
    } cases[] = {
        {0x00, MsgBoxKind::Plain, {IDOK}},
        {0x01, MsgBoxKind::Plain, {IDOK, IDCANCEL}},
        {0x02, MsgBoxKind::Plain, {IDABORT, IDRETRY, IDIGNORE}},
        {0x03, MsgBoxKind::Plain, {IDYES, IDNO, IDCANCEL}},
        {0x04, MsgBoxKind::Plain, {IDYES, IDNO}},
        {0x05, MsgBoxKind::Plain, {IDCANCEL, IDRETRY}},
        {0x06, MsgBoxKind::Plain, {}},
        {0x24, MsgBoxKind::Information, {IDYES, IDNO}},
        {0x33, MsgBoxKind::Warning, {IDYES, IDNO, IDOK, IDCANCEL}},
        {0x10010, MsgBoxKind::Error, {IDOK}},
        {0x40, MsgBoxKind::Information, {IDOK}},
        {0x52, MsgBoxKind::Plain, {IDABORT, IDRETRY, IDIGNORE}},
        {0x1F, MsgBoxKind::Error, {IDOK}},
    };
    // Each row fixes kind and buttons together, e.g. 0x06 yields Plain with no buttons and 0x1F
    // yields Error with only IDOK; on failure the style is printed in hex.
    for (const auto& c : cases) {
        const MsgBoxLayout l = DecodeMsgBoxStyle(c.style);
        EXPECT_EQ(l.kind, c.kind) << std::hex << c.style;
        EXPECT_EQ(l.buttons, c.buttons) << std::hex << c.style;
    }
}
