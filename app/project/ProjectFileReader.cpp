// Reader of the project file: key lines of the configuration part, then the device data.
// Tolerant of what it does not know: unusable lines are skipped, fields keep their defaults.
// Every line is taken whole, however long, so every value the writer wrote reads back.
// A file that holds neither the "<Config>" line nor a single key line is no project file, and
// one whose flash application does not read is damaged: both are refused before the record is
// touched. A file that was cut short is read with one warning that names what is missing.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "app/include/HexFileCheck.h"
#include "app/project/ProjectData.h"
#include "app/project/ProjectFileAccess.h"
#include "app/project/ProjectFileCheck.h"
#include "app/project/ProjectHooks.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace anvira {

namespace {

constexpr std::string_view kDeviceTag = "<Device>";
constexpr std::string_view kConfigBegin = "<Config>";
constexpr std::string_view kConfigEnd = "</Config>";
// Numbers and addresses count only with their first 100 characters.
constexpr size_t kNumberValueMax = 100;

using platform::kStyleInformation;
using platform::kStylePlain;
using platform::kStyleWarning;

// Decimal integer with optional leading blanks and sign; anything else fails.
bool ParseInt(std::string_view s, int32_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v = 0;
    return ParseInt(s.substr(0, kNumberValueMax), v) ? v : def;
}

uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

uint16_t Low16Magnitude(std::string_view value) {
    return static_cast<uint16_t>(Magnitude(StrToIntDef(value, 0)));
}

bool StartsWith(std::string_view w, std::string_view key) {
    return w.size() >= key.size() && std::memcmp(w.data(), key.data(), key.size()) == 0;
}

// Where the CR and LF that a value needs can be found: the last of each in the configuration
// part. A value is usable only when a CR and a LF both follow its "=" somewhere behind it
// (lines ended by LF alone count only where a CR follows later).
struct TLineEnds {
    size_t lastCr;
    size_t lastLf;
};

// The value of a key line: behind its first "=", the whole rest of the line; usable only when it
// is not empty and a CR and a LF follow the "=" (at offset lineStart of the configuration part).
bool ValueOf(std::string_view line, size_t lineStart, const TLineEnds& ends, std::string_view& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    const size_t at = lineStart + eq;
    if (ends.lastCr == std::string_view::npos || ends.lastCr < at || ends.lastLf == std::string_view::npos ||
        ends.lastLf < at)
        return false;
    value = line.substr(eq + 1);
    return !value.empty();
}

// The index behind a family name: the text up to the line's first "=".
bool IndexOf(std::string_view line, size_t nameLength, uint32_t limit, int& index) {
    const size_t eq = line.find('=', nameLength);
    if (eq == std::string_view::npos || eq == nameLength)
        return false;
    int32_t n = 0;
    if (!ParseInt(line.substr(nameLength, eq - nameLength), n))
        return false;
    const uint32_t m = Magnitude(n);
    if (m >= limit)
        return false;
    index = static_cast<int>(m);
    return true;
}

// The keys without index, each with its "=".
enum class TPlainKey {
    AuthStr, DeviceName, Description, IpAddress, Gateway, DNSServer, Netmask, DHCPEnabled,
    PortRemoteControl, PortConfiguration, PortFWDownload, ProjectId, FolderDatalogger, DataloggerPrefix,
    DeviceIp, DeviceRemotePort, DeviceConfigPort, DeviceFirmwarePort,
};
struct TPlainKeyName {
    std::string_view text;
    TPlainKey key;
};
constexpr TPlainKeyName kPlainKeys[] = {
    {"AuthStr=", TPlainKey::AuthStr},
    {"DeviceName=", TPlainKey::DeviceName},
    {"Description=", TPlainKey::Description},
    {"IpAddress=", TPlainKey::IpAddress},
    {"Gateway=", TPlainKey::Gateway},
    {"DNSServer=", TPlainKey::DNSServer},
    {"Netmask=", TPlainKey::Netmask},
    {"fDHCPEnabled=", TPlainKey::DHCPEnabled},
    {"PortRemoteControl=", TPlainKey::PortRemoteControl},
    {"PortConfiguration=", TPlainKey::PortConfiguration},
    {"PortFWDownload=", TPlainKey::PortFWDownload},
    {"ProjectId=", TPlainKey::ProjectId},
    {"FolderDatalogger=", TPlainKey::FolderDatalogger},
    {"DataloggerPrefix=", TPlainKey::DataloggerPrefix},
    {"DeviceIp=", TPlainKey::DeviceIp},
    {"DeviceRemotePort=", TPlainKey::DeviceRemotePort},
    {"DeviceConfigPort=", TPlainKey::DeviceConfigPort},
    {"DeviceFirmwarePort=", TPlainKey::DeviceFirmwarePort},
};

// The feed family, then the mailbox family, then the SMTP keys: names without "=".
constexpr std::string_view kFeedNames[] = {"FeedURL", "FeedUpdate", "FeedActive"};
constexpr std::string_view kPostfachNames[] = {
    ProjectKey::PostfachAktiv, ProjectKey::PostfachPopServer, ProjectKey::PostfachUpdate,
    ProjectKey::PostfachPort,  ProjectKey::PostfachName,      ProjectKey::PostfachUserName,
    ProjectKey::PostfachServerName, ProjectKey::PostfachPasswort};
constexpr std::string_view kSmtpNames[] = {ProjectKey::SMTPPort,       ProjectKey::SMTPAfterPOP,
                                           ProjectKey::SMTPUserName,   ProjectKey::SMTPServerName,
                                           ProjectKey::SMTPSender,     ProjectKey::SMTPPasswort};

// True when the line begins with a key of the format: a plain key, or a family or SMTP name
// with a "=" further on in the line.
bool IsKeyLine(std::string_view line) {
    for (const auto& k : kPlainKeys)
        if (StartsWith(line, k.text))
            return true;
    if (line.find('=') == std::string_view::npos)
        return false;
    for (std::string_view n : kFeedNames)
        if (StartsWith(line, n))
            return true;
    for (std::string_view n : kPostfachNames)
        if (StartsWith(line, n))
            return true;
    for (std::string_view n : kSmtpNames)
        if (StartsWith(line, n))
            return true;
    return false;
}

// Calls f(line, offset) for every line of text: a line starts at offset 0 and behind every CR
// and every LF, and runs up to the next CR or LF.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
    size_t q = 0;
    while (q < text.size()) {
        size_t end = text.find_first_of("\r\n", q);
        if (end == std::string_view::npos)
            end = text.size();
        f(text.substr(q, end - q), q);
        q = end + 1;
    }
}

// A project file cut into its configuration part and its device part.
struct TParts {
    std::string_view config;
    std::string_view device;  // empty: no device data
    bool configEnd = false;   // the line "</Config>" was found
};

// Behind the line "</Config>" (at a line start, ended by CR LF, LF, CR or the end of the file)
// follow the device data, whatever they begin with; that line cannot be part of a value, since
// every value stands behind its key. A file without that line is cut at its first "<Device>"
// (not at offset 0), as files of hand or other tools may be.
TParts Split(std::string_view bytes) {
    for (size_t p = bytes.find(kConfigEnd); p != std::string_view::npos; p = bytes.find(kConfigEnd, p + 1)) {
        if (p > 0 && bytes[p - 1] != '\n' && bytes[p - 1] != '\r')
            continue;
        size_t e = p + kConfigEnd.size();
        if (e < bytes.size()) {
            if (bytes[e] == '\r') {
                ++e;
                if (e < bytes.size() && bytes[e] == '\n')
                    ++e;
            } else if (bytes[e] == '\n') {
                ++e;
            } else {
                continue;  // "</Config>x" is no line of its own
            }
        }
        return {bytes.substr(0, p), bytes.substr(e), true};
    }
    const size_t split = bytes.find(kDeviceTag);
    if (split == 0 || split == std::string_view::npos)
        return {bytes, {}, false};
    return {bytes.substr(0, split), bytes.substr(split), false};
}

// A project file begins with the line "<Config>" or holds at least one key line.
bool IsProjectFile(std::string_view config) {
    if (StartsWith(config, kConfigBegin) &&
        (config.size() == kConfigBegin.size() || config[kConfigBegin.size()] == '\r' ||
         config[kConfigBegin.size()] == '\n'))
        return true;
    bool found = false;
    ForEachLine(config, [&](std::string_view line, size_t) { found = found || IsKeyLine(line); });
    return found;
}

std::string ReplaceFirst(std::string text, std::string_view what, std::string_view with) {
    const size_t p = text.find(what);
    if (p != std::string::npos)
        text.replace(p, what.size(), with);
    return text;
}

} // namespace

struct TProjectData::TFileAccess {
    TProjectData& d;
    // The device's own setup, applied after the reader has set it from the connection values.
    std::string deviceIp;
    std::optional<uint16_t> devicePorts[3];

    // A secret in hex text; on a bad digit the message is shown and the secret emptied.
    bool Secret(std::string_view value, std::string& plain) {
        platform::TMemoryStream bytes;
        if (!TProjectData::HexTextToStream(std::string(value), bytes)) {
            plain.clear();
            return false;
        }
        plain = TProjectData::DecryptString(bytes);
        return true;
    }

    void Ip(TIpAddressBase& ip, std::string_view value, int textId) {
        if (!ip.SetText(std::string(value.substr(0, kNumberValueMax)))) {
            d.MsgBox(ProjectText(textId) + "\n" + ip.GetErrorText(), ProjectText(11), kStyleWarning);
            ip.SetValue(0);
        }
    }

    bool Feed(std::string_view line, std::string_view value) {
        for (size_t k = 0; k < std::size(kFeedNames); ++k) {
            if (!StartsWith(line, kFeedNames[k]))
                continue;
            int i = 0;
            if (!IndexOf(line, kFeedNames[k].size(), FeedCount, i))
                return true;
            auto& f = d.feeds_[i].Data;
            if (k == 0)
                FixedTextSet(f.Url, value);
            else if (k == 1)
                f.UpdateInterval = Low16Magnitude(value);
            else
                f.Active = Low16Magnitude(value);
            return true;
        }
        return false;
    }

    bool Postfach(std::string_view line, std::string_view value) {
        for (size_t k = 0; k < std::size(kPostfachNames); ++k) {
            if (!StartsWith(line, kPostfachNames[k]))
                continue;
            int j = 0;
            if (!IndexOf(line, kPostfachNames[k].size(), PostfachCount, j))
                return true;
            auto& p = d.postfach_[j].Data;
            switch (k) {
            case 0: p.Active = Low16Magnitude(value); break;
            case 1: p.PopServer = Low16Magnitude(value); break;
            case 2: p.UpdateInterval = Low16Magnitude(value); break;
            case 3: p.Port = Low16Magnitude(value); break;
            case 4: FixedTextSet(p.Name, value); break;
            case 5: FixedTextSet(p.UserName, value); break;
            case 6: FixedTextSet(p.ServerName, value); break;
            default: {
                std::string plain;
                if (!Secret(value, plain))
                    d.MsgBox(ReplaceFirst(ProjectText(174), "%ld", std::to_string(j + 1)), ProjectText(41),
                             kStylePlain);
                FixedTextSet(p.Password, plain);
                break;
            }
            }
            return true;
        }
        return false;
    }

    void Smtp(std::string_view line, std::string_view value) {
        auto& s = d.smtp_.Data;
        for (size_t k = 0; k < std::size(kSmtpNames); ++k) {
            if (!StartsWith(line, kSmtpNames[k]))
                continue;
            switch (k) {
            case 0: s.Port = Low16Magnitude(value); break;
            case 1: s.AfterPop = Low16Magnitude(value); break;
            case 2: FixedTextSet(s.UserName, value); break;
            case 3: FixedTextSet(s.ServerName, value); break;
            case 4: FixedTextSet(s.Sender, value); break;
            default: {
                std::string plain;
                if (!Secret(value, plain))
                    d.MsgBox(ProjectText(175), ProjectText(41), kStylePlain);
                FixedTextSet(s.Password, plain);
                break;
            }
            }
            return;
        }
    }

    void Plain(TPlainKey key, std::string_view value) {
        switch (key) {
        case TPlainKey::AuthStr:
            if (!Secret(value, d.authStr_))
                d.MsgBox(ProjectText(173), ProjectText(41), kStylePlain);
            break;
        case TPlainKey::DeviceName: d.deviceName_ = value; break;
        case TPlainKey::Description: d.description_ = value; break;
        case TPlainKey::IpAddress: Ip(d.ipAddress_, value, 52); break;
        case TPlainKey::Gateway: Ip(d.gateway_, value, 51); break;
        case TPlainKey::DNSServer: Ip(d.dnsServer_, value, 50); break;
        case TPlainKey::Netmask: Ip(d.netmask_, value, 53); break;
        case TPlainKey::DHCPEnabled: {
            const int32_t n = StrToIntDef(value, 1);
            if (n == 0 || n == 1)
                d.dhcpEnabled_ = static_cast<uint8_t>(n);
            break;
        }
        case TPlainKey::PortRemoteControl: d.portRemoteControl_ = Low16Magnitude(value); break;
        case TPlainKey::PortConfiguration: d.portConfiguration_ = Low16Magnitude(value); break;
        case TPlainKey::PortFWDownload: d.portFWDownload_ = Low16Magnitude(value); break;
        case TPlainKey::ProjectId: d.projectId_ = Magnitude(StrToIntDef(value, 0)); break;
        case TPlainKey::FolderDatalogger: d.folderDatalogger_ = value; break;
        case TPlainKey::DataloggerPrefix: d.dataloggerPrefix_ = value; break;
        case TPlainKey::DeviceIp: deviceIp = value.substr(0, kNumberValueMax); break;
        case TPlainKey::DeviceRemotePort: devicePorts[0] = Port(value); break;
        case TPlainKey::DeviceConfigPort: devicePorts[1] = Port(value); break;
        case TPlainKey::DeviceFirmwarePort: devicePorts[2] = Port(value); break;
        }
    }

    // A port of the device's own setup: 0..65535, anything else is not taken.
    static std::optional<uint16_t> Port(std::string_view value) {
        int32_t n = -1;
        if (!ParseInt(value.substr(0, kNumberValueMax), n) || n < 0 || n > 65535)
            return std::nullopt;
        return static_cast<uint16_t>(n);
    }

    // The device's setup follows the connection values unless the file holds its own (the
    // writer writes those lines only where the device differs).
    void DeviceSetup() {
        d.devicePortRemoteControl_ = devicePorts[0].value_or(d.portRemoteControl_);
        d.devicePortConfiguration_ = devicePorts[1].value_or(d.portConfiguration_);
        d.devicePortFWDownload_ = devicePorts[2].value_or(d.portFWDownload_);
        d.deviceIpAddress_ = d.ipAddress_;
        if (!deviceIp.empty()) {
            TIpAddress own;
            if (own.SetText(deviceIp))
                d.deviceIpAddress_ = own;
            else
                d.MsgBox(ProjectText(52) + "\n" + own.GetErrorText(), ProjectText(11), kStyleWarning);
        }
    }

    // Applies a key line (at offset lineStart of the configuration part) when its value is usable.
    void Apply(std::string_view line, size_t lineStart, const TLineEnds& ends) {
        std::string_view value;
        if (!ValueOf(line, lineStart, ends, value))
            return;
        for (const auto& k : kPlainKeys) {
            if (StartsWith(line, k.text)) {
                Plain(k.key, value);
                return;
            }
        }
        if (!Feed(line, value) && !Postfach(line, value))
            Smtp(line, value);
    }
};

// Why a project file did not replace the record.
struct TProjectData::TReadFault {
    TProjectFileError::TKind kind = TProjectFileError::TKind::NotAProject;
    int line = 0;             // Damaged: the file's line at fault
    std::string reason;       // Damaged: what is wrong with it
    std::string lineText;     // Damaged: the line as the file holds it
};

namespace {

void SetFileError(TProjectFileError* error, TProjectFileError::TKind kind, const std::string& path, int err,
                  const std::string& message, int line = 0) {
    if (error)
        *error = TProjectFileError{kind, path, err, message, line};
}

std::string Quoted(const std::string& path) { return "\"" + platform::PathForMessage(path) + "\""; }

// The second part of the message of a damaged file.
std::string DamageText(int line, const std::string& reason, const std::string& lineText) {
    return "\nIhre Ger\xE4tedaten sind in Zeile " + std::to_string(line) + " fehlerhaft (" + reason + "):\n" + lineText;
}

// How the messages name what was read: the file, or project data from a stream.
std::string Subject(const std::string& path) { return "Die Projektdatei " + Quoted(path); }

} // namespace

bool TProjectData::LoadFromFile(std::string fileName, TProjectFileError* error) {
    using TKind = TProjectFileError::TKind;
    std::string bytes;
    int err = 0;
    switch (fileaccess::ReadWholeFile(fileName, bytes, err)) {
    case fileaccess::TReadResult::Failed:
        SetFileError(error, TKind::Unreadable, fileName, err, fileaccess::ReadFailureMessage(fileName, err));
        return false;
    case fileaccess::TReadResult::TooLarge:
        SetFileError(error, TKind::NotAProject, fileName, 0,
                     "Die Datei " + Quoted(fileName) + " ist keine Projektdatei.\nSie ist zu gro\xDF.");
        return false;
    case fileaccess::TReadResult::Ok:
        break;
    }
    TReadFault fault;
    if (!ReadProjectBytes(bytes, fileName, fault)) {
        if (fault.kind == TKind::Damaged)
            SetFileError(error, TKind::Damaged, fileName, 0,
                         Subject(fileName) + " konnte nicht ge\xF6" "ffnet werden." + DamageText(fault.line, fault.reason, fault.lineText), fault.line);
        else
            SetFileError(error, TKind::NotAProject, fileName, 0,
                         "Die Datei " + Quoted(fileName) + " ist keine Projektdatei." +
                             (bytes.empty() ? "\nSie ist leer." : ""));
        return false;
    }
    if (error)
        *error = {};
    return true;
}

bool TProjectData::LoadFromStream(platform::TStream& in, TProjectFileError* error) {
    using TKind = TProjectFileError::TKind;
    std::string bytes;
    try {
        platform::TMemoryStream file;
        file.LoadFromStream(in);
        bytes.assign(reinterpret_cast<const char*>(file.Memory()), static_cast<size_t>(file.Size()));
    } catch (const platform::Exception&) {
        SetFileError(error, TKind::Unreadable, "", EIO, "Die Projektdaten konnten nicht gelesen werden.");
        return false;
    }
    const std::string name = fileName_;  // a copy: the reset empties the member
    TReadFault fault;
    if (!ReadProjectBytes(bytes, name, fault)) {
        if (fault.kind == TKind::Damaged)
            SetFileError(error, TKind::Damaged, "", 0, "Die Projektdaten konnten nicht gelesen werden." + DamageText(fault.line, fault.reason, fault.lineText),
                         fault.line);
        else
            SetFileError(error, TKind::NotAProject, "", 0, "Die Daten sind keine Projektdaten.");
        return false;
    }
    if (error)
        *error = {};
    return true;
}

std::unique_ptr<THexFileData> TProjectData::ReadFlashKept(std::string_view deviceBytes, size_t& faultAt,
                                                          std::string& reason) const {
    auto image = std::make_unique<THexFileData>(FlashStart, FlashEnd, 0, 0, flash_->Policy());
    if (projectfile::ReadHexKept(*image, deviceBytes, std::string(FlashBlockName), faultAt, reason))
        return image;
    // A missing tag line is shown at the line that names the block.
    if (faultAt == std::string_view::npos)
        faultAt = FlashBlockAt(deviceBytes);
    if (faultAt == std::string_view::npos)
        faultAt = 0;
    return nullptr;
}

bool TProjectData::ReadProjectBytes(std::string_view bytes, const std::string& fileName, TReadFault& fault) {
    const TParts parts = Split(bytes);
    if (!IsProjectFile(parts.config)) {
        fault = {};
        return false;
    }
    const projectfile::TMissing missing = projectfile::MissingEnds(parts.configEnd, parts.device);

    // Of a device-data document cut short only the lines that end are taken: a record cut in the
    // middle is no faulty record, and the record's device data read as they were read here.
    const std::string_view deviceBytes =
        missing.flashEnd || !missing.cutLine.empty() ? projectfile::WithoutCutLine(parts.device) : parts.device;

    // The flash application is read into an image of its own first, with the image's errors kept
    // for one message: a file whose flash application does not read leaves the record as it was.
    std::unique_ptr<THexFileData> image;
    if (FlashBlockAt(deviceBytes) != std::string_view::npos) {
        size_t faultAt = 0;
        std::string reason;
        image = ReadFlashKept(deviceBytes, faultAt, reason);
        if (!image) {
            const size_t at = static_cast<size_t>(parts.device.data() - bytes.data()) + faultAt;
            fault.kind = TProjectFileError::TKind::Damaged;
            fault.line = projectfile::LineAt(bytes, at);
            fault.reason = reason;
            fault.lineText = projectfile::LineTextAt(bytes, at);
            return false;
        }
    }

    // Only a project file replaces the record.
    ClearDeviceData();
    SetDefaults();
    modified_ = false;
    fileName_ = fileName;
    if (missing)
        MsgBox(projectfile::MissingWarning(missing, (fileName.empty() ? std::string("Die Projektdaten sind")
                                                                      : Subject(fileName) + " ist") +
                                                        " unvollst\xE4ndig:",
                                           !image),
               ProjectText(11), kStyleWarning);

    // Keys count only at the start of a line, so a value cannot hold a key of its own.
    TFileAccess access{*this, {}, {}};
    const TLineEnds ends{parts.config.rfind('\r'), parts.config.rfind('\n')};
    ForEachLine(parts.config, [&](std::string_view line, size_t at) { access.Apply(line, at, ends); });
    access.DeviceSetup();

    if (!deviceBytes.empty()) {
        deviceData_->WriteBuffer(deviceBytes.data(), static_cast<int64_t>(deviceBytes.size()));
        deviceData_->SetPosition(0);
    }
    if (image) {
        flash_.swap(image);
        projectId_ = GetFlashDWord(ProjectIdAddress);
        flash_->Name = std::to_string(projectId_);
    } else if (!missing) {
        MsgBox(ProjectText(55), ProjectText(46), kStyleInformation);
    }
    return true;
}

bool TProjectData::LoadDeviceDataFile(const std::string& fileName, TProjectFileError* error) {
    using TKind = TProjectFileError::TKind;
    // Every message names the file behind the text of a failed device-data load.
    const std::string lead = ProjectText(47) + ":\n" + platform::PathForMessage(fileName) + "\n";
    std::string bytes;
    int err = 0;
    switch (fileaccess::ReadWholeFile(fileName, bytes, err)) {
    case fileaccess::TReadResult::Failed:
        SetFileError(error, TKind::Unreadable, fileName, err, lead + fileaccess::ReasonText(err, false));
        return false;
    case fileaccess::TReadResult::TooLarge:
        SetFileError(error, TKind::NotAProject, fileName, 0, lead + "Die Datei ist zu gro\xDF.");
        return false;
    case fileaccess::TReadResult::Ok:
        break;
    }
    if (FlashBlockAt(bytes) == std::string_view::npos) {
        SetFileError(error, TKind::NotAProject, fileName, 0, lead + "Die Datei enth\xE4lt keine Flash-Applikation.");
        return false;
    }
    size_t faultAt = 0;
    std::string reason;
    std::unique_ptr<THexFileData> image = ReadFlashKept(bytes, faultAt, reason);
    if (!image) {
        const int line = projectfile::LineAt(bytes, faultAt);
        SetFileError(error, TKind::Damaged, fileName, 0,
                     lead + "Die Datei ist in Zeile " + std::to_string(line) + " fehlerhaft (" + reason + "):\n" +
                         projectfile::LineTextAt(bytes, faultAt),
                     line);
        return false;
    }
    // The image takes a flash application that stops at the end of the file as read: a file cut
    // at a line end, or one whose block holds no data, is no device data for the project.
    const THexWhole whole = CheckHexWhole(bytes, FlashBlockName, {FlashStart, FlashEnd, false});
    if (!whole) {
        SetFileError(error, whole.gap == THexGap::NoData ? TKind::NotAProject : TKind::Damaged, fileName, 0,
                     lead + HexGapText(whole, FlashBlockName, "die Flash-Applikation"), whole.line);
        return false;
    }
    // Only device data whose flash application reads replace the project's.
    deviceData_->Clear();
    deviceData_->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    deviceData_->SetPosition(0);
    flash_.swap(image);
    projectId_ = GetFlashDWord(ProjectIdAddress);
    flash_->Name = std::to_string(projectId_);
    modified_ = true;
    if (error)
        *error = {};
    return true;
}

} // namespace anvira
