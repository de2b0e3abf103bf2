/*
 * Moves text between Qt strings and 8-bit code-page bytes through the platform Windows-1252
 * helpers or QStringDecoder, and keeps paths as UTF-8 bytes. It also maps code pages to font
 * character sets and back, and picks the font, dialog owner and desktop viewer the dialogs use.
 */
#include "platform/qt/QtSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStringDecoder>
#include <QUrl>

#include "platform/CodePage.h"

namespace platform::qt {

QString FromCp1252(std::string_view text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

std::string ToCp1252(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }

std::optional<std::string> ToCp1252Exact(const QString& text) {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    // Composing first means a base letter with a combining mark maps to one byte where the code
    // page has that letter.
    std::string bytes = ToCp1252(composed);
    // A character the code page lacks comes back as something else ('?' or U+FFFD).
    if (FromCp1252(bytes) != composed)
        return std::nullopt;
    return bytes;
}

QString FromCodePage(std::string_view text, int codePage) {
    if (codePage != 1252) {
        // A code page with no decoder, 0 say, yields an invalid decoder and falls through to
        // Windows-1252.
        const QByteArray name = "windows-" + QByteArray::number(codePage);
        QStringDecoder decode(name.constData());
        if (decode.isValid())
            return decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    }
    return FromCp1252(text);
}

QString FromPath(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())); }

std::string ToPath(const QString& path) { return path.toStdString(); }

int CharsetOfCodePage(int codePage) {
    switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 1254: return 162;
    // With CodePageOfCharset, 1252 maps to 1 and comes back as the caller's fallback, not 1252.
    default: return 1;
    }
}

int CodePageOfCharset(int charset, int fallback) {
    switch (charset) {
    case 238: return 1250;
    case 204: return 1251;
    case 161: return 1253;
    case 162: return 1254;
    default: return fallback;
    }
}

QFont FixedPitchFont() {
    QFont f("Courier New");
    // The style hint lets Qt choose another typewriter font when "Courier New" is missing.
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

QWidget* DialogOwner(QWidget* fallback) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return fallback;
}

bool OpenDocument(const std::string& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(FromPath(path))); }

} // namespace platform::qt
