/*
 * Converts the device's datapoint records into CSV text and writes one channel's text to a file.
 * ParseDatapoint reads fields at fixed offsets of the record. DataloggerLine uses DataloggerValue
 * to format a parsed point as one line, and DataloggerFileName names the file after the channel's
 * last point. WriteDataloggerFile makes sure the folder exists and then hands the bytes to an
 * atomic write.
 */
#include "app/connect/DataloggerExport.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/connect/ConnectTexts.h"
#include "platform/CodePage.h"
#include "platform/Stream.h"

namespace anvira::connect {

namespace {

float F32(const lumard::DATALOGGER_Datapoint& r, std::size_t at) {
    // memcpy reinterprets the four bytes bit for bit, which keeps the conversion defined where a
    // pointer cast would not be.
    const uint32_t bits = r.U32(at);
    float f;
    static_assert(sizeof f == sizeof bits);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

TDatapoint ParseDatapoint(const lumard::DATALOGGER_Datapoint& r) {
    TDatapoint p;
    p.Index = r.U16(4);
    p.Count = r.U16(6);
    p.Year = r.U8(8);
    // Month is the low four bits of byte 10. Day is bits 1 to 7 of byte 12, so a byte of 0x1F
    // gives day 15.
    p.Month = r.U8(10) & 0x0F;
    p.Hour = r.U8(11);
    p.Day = (r.U8(12) >> 1) & 0x7F;
    p.Minute = r.U8(13);
    p.Mean = F32(r, 16);
    p.Min = F32(r, 28);
    p.Max = F32(r, 40);
    p.Valid = r.U16(44) != 0;
    return p;
}

// Independent of the process's locale: to_chars always writes a point.
std::string DataloggerValue(float value) {
    // The buffer is large enough for any float in fixed notation: the largest has 39 integer
    // digits, plus a sign, the point and six decimals.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                         std::chars_format::fixed, 6);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0.000000");
    // Only the point is replaced, so 21.5 becomes "21,500000". NaN and infinity are written
    // without a point (for example "nan") and stay as they are.
    if (const auto dot = text.find('.'); dot != std::string::npos)
        text[dot] = ',';
    return text;
}

std::string DataloggerHeaderLine() {
    return Text(187) + ";" + Text(188) + ";" + Text(189) + ";" + Text(190) + ";" + Text(191) + ";" + Text(222) + "\r\n";
}

std::string DataloggerLine(const TDatapoint& p) {
    return Format("%02d.%02d.20%02d;%02d:%02d;", p.Day, p.Month, p.Year, p.Hour, p.Minute) + DataloggerValue(p.Mean) +
           ";" + DataloggerValue(p.Min) + ";" + DataloggerValue(p.Max) + ";" + Text(p.Valid ? 221 : 223) + "\r\n";
}

std::string DataloggerFileName(int channelNumber, const TDatapoint& last) {
    return Format("Ch%02d_20%02d%02d%02d_%02d%02d.csv", channelNumber, last.Year, last.Month, last.Day, last.Hour,
                  last.Minute);
}

bool DataloggerPrefixAllowed(const std::string& prefix) {
    // Any ".." is refused, even inside a name, so "a..b_" is rejected just as "../" is.
    return prefix.find('/') == std::string::npos && prefix.find('\\') == std::string::npos &&
           prefix.find("..") == std::string::npos;
}

bool WriteDataloggerFile(const std::string& folder, const std::string& prefix, const std::string& fileName,
                         const std::string& text, std::string& path, std::string& errorText) {
    namespace fs = std::filesystem;
    const std::string shown = platform::PathForMessage(folder);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec)) {
        std::string failure;
        if (folder.empty()) {
            failure = "Cannot create directory:\n ";
        } else {
            // A missing folder is created along with its parents. The check is repeated after
            // creation, so a folder that still is not a directory fails even when no error was
            // reported.
            fs::create_directories(fs::path(folder), ec);
            if (ec || !fs::is_directory(fs::path(folder)))
                failure = "Cannot create directory:\n " + shown + (ec ? "\n" + ec.message() : std::string());
        }
        if (!failure.empty()) {
            errorText = Text(198) + "\n" + shown + "\n\n" + failure;
            return false;
        }
    }
    // The empty-folder case has already returned, so the folder is known to be non-empty here,
    // which the call to back() depends on.
    path = folder;
    if (path.back() != '/')
        path += '/';
    path += prefix + fileName;
    int err = 0;
    const platform::TWriteResult result = platform::TryWriteFileAtomically(path, text.data(), text.size(), err);
    if (result == platform::TWriteResult::Ok)
        return true;
    // The strerror text is converted from UTF-8 to Windows-1252 to match the rest of the message.
    const std::string reason = result == platform::TWriteResult::ReadOnly ? std::string("Die Datei ist schreibgesch\xFCtzt.")
                                                                          : platform::Utf8ToCp1252(std::strerror(err));
    errorText = "Die Datenloggerdatei \"" + platform::PathForMessage(path) + "\" konnte nicht geschrieben werden.\n" + reason;
    return false;
}

} // namespace anvira::connect
