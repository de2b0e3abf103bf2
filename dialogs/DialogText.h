#pragma once
// How Belkor's and Dorvel's dialogs decode the 8-bit texts they show (their own language
// texts and their callers'): by the code page of the user-interface language, which the
// library's language texts carry (text 3005), or, in a dialog given a font character set of
// another code page (238, 204, 161, 162), by that one.
#include <string_view>

#include <QString>
#include <QVariant>
#include <QWidget>

#include "dialogs/LanguageMessageBox.h"
#include "platform/qt/QtSupport.h"

namespace belkor {

inline QString UiText(std::string_view text) { return platform::qt::FromCodePage(text, LanguageCodePage()); }

// In the dialog of widget, whose property "fontCharset" holds the character set it was given.
inline QString UiText(const QWidget* widget, std::string_view text) {
    const int charset = widget->window()->property("fontCharset").toInt();
    return platform::qt::FromCodePage(text, platform::qt::CodePageOfCharset(charset, LanguageCodePage()));
}

} // namespace belkor
