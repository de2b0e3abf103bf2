#pragma once
// The one place where text crosses into Qt.
// - Texts of files, device records and the text tables are 8-bit Windows-1252: FromCp1252 and
//   ToCp1252 (characters the code page lacks become '?'). A language module of another
//   Windows code page is decoded by that one: FromCodePage.
// - Paths are the file system's own bytes (UTF-8) and are never converted to Windows-1252:
//   FromPath and ToPath. A path shown inside a Windows-1252 message goes through
//   platform::PathForMessage (CodePage.h).
#include <optional>
#include <string>
#include <string_view>

#include <QFont>
#include <QString>

class QWidget;

namespace platform::qt {

QString FromCp1252(std::string_view text);
std::string ToCp1252(const QString& text);
// A text typed by the user, to be kept in Windows-1252 as typed: composed first (NFC), so that
// a letter typed as base letter and combining mark is the code page's letter; nullopt when a
// character has no place in the code page even so. Compatibility forms are not folded.
std::optional<std::string> ToCp1252Exact(const QString& text);

// 8-bit text of another Windows code page (a language module's texts in 1250, 1251, 1253 or
// 1254, say). 1252, and a code page that cannot be decoded, decode as Windows-1252.
QString FromCodePage(std::string_view text, int codePage);

QString FromPath(const std::string& path);
std::string ToPath(const QString& path);

// Font character set of a code page as the forms record it: 1250 -> 238, 1251 -> 204,
// 1253 -> 161, 1254 -> 162, anything else (1252 included) -> 1.
int CharsetOfCodePage(int codePage);
// The code page of one of those character sets; fallback for any other (1 included).
int CodePageOfCharset(int charset, int fallback);

// The fixed-pitch font of address, password and log texts ("Courier New", or whatever
// typewriter font the system has).
QFont FixedPitchFont();

// The window a message box or file dialog belongs to: the modal dialog or wizard the user
// works in, else the active window, else fallback. A box over it stays above it.
QWidget* DialogOwner(QWidget* fallback = nullptr);

// Opens a file in the desktop's viewer for its type; false when none could be started.
bool OpenDocument(const std::string& path);

} // namespace platform::qt
