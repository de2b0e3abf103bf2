/*
 * Turns socket and device details into user text: it looks up texts in the table, maps socket
 * error codes to system texts, formats printf-style into a std::string in two passes, and lays out
 * the authorization request each connection sends.
 */
#include "app/connect/ConnectTexts.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/include/TextTable.h"
#include "platform/Stream.h"
#include "platform/net/ClientSocket.h"

namespace anvira::connect {

const std::string& Text(int id) { return TextTable::Text(id); }

std::string GetSystemErrorText(int errorCode) {
    // The German system texts of the socket errors the client socket reports (Windows-1252).
    struct Entry {
        int code;
        const char* text;
    };
    static const Entry kTexts[] = {
        {platform::WSAEGENERAL,
         "Ein blockierender Vorgang wurde durch einen Aufruf von WSACancelBlockingCall unterbrochen."},
        {platform::WSAECONNABORTED,
         "Eine bestehende Verbindung wurde softwaregesteuert durch den Hostcomputer abgebrochen."},
        {platform::WSAECONNRESET, "Eine vorhandene Verbindung wurde vom Remotehost geschlossen."},
        {platform::WSAENOTCONN,
         "Eine Anforderung zum Senden oder Empfangen von Daten wurde verhindert, da der Socket nicht verbunden ist und "
         "(beim Senden \xFC" "ber einen Datagrammsocket mit einem sendto-Aufruf) keine Adresse angegeben wurde."},
        {platform::WSAETIMEDOUT,
         "Ein Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer bestimmten Zeitspanne nicht richtig "
         "reagiert hat, oder die hergestellte Verbindung war fehlerhaft, da der verbundene Host nicht reagiert hat."},
        {platform::WSAECONNREFUSED,
         "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung verweigerte."},
        {platform::WSAEHOSTUNREACH, "Es wurde versucht, einen Socketvorgang f\xFCr einen nicht erreichbaren Host durchzuf\xFChren."},
        {platform::WSAHOST_NOT_FOUND, "Der angegebene Host ist unbekannt."},
    };
    // A linear search of the table; the first entry with the code gives its text, with CR LF
    // appended to match the ending that system texts carry.
    for (const Entry& e : kTexts)
        if (e.code == errorCode)
            return std::string(e.text) + "\r\n";
    // The fallback comes straight from the text table, and no CR LF is appended here.
    return Text(59);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring vsnprintf uses up the argument list, so a copy is kept for the pass that
    // writes.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    // n is the length without the terminating null. Zero (an empty result) or a negative value (an
    // encoding error) gives an empty string. For example, "%02d" with 7 measures 2, the buffer
    // holds 3, and the string keeps "07".
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        out.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

void BuildAuthorizeRequest(lumard::AUTHORIZE_REQ& request, uint32_t projectId, platform::TStream* encryptedPassword) {
    // Zeroing first means that a stream giving fewer than 17 bytes, or a null stream, leaves the
    // rest of the request at the zero written here.
    request.Bytes.fill(0);
    request.SetU32(0, projectId);
    if (encryptedPassword)
        encryptedPassword->Read(request.Data() + 4, 17);
}

} // namespace anvira::connect
