// Reader of the project file: key lines of the configuration part, then the device data.
// Tolerant of what it does not know: unusable lines are skipped, fields keep their defaults.
#include <cstring>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"

namespace anvira {

namespace {

constexpr std::string_view kDeviceTag = "<Device>";
// A key line, its value and its CR LF must fit in this many bytes.
constexpr size_t kWindow = 498;
// Numbers and addresses count only with their first 100 characters.
constexpr size_t kNumberValueMax = 100;

constexpr unsigned kStylePlain = 0x00;
constexpr unsigned kStyleWarning = 0x30;
constexpr unsigned kStyleInformation = 0x40;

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

// The value of a key window: behind the first "=", up to the first CR or LF; usable only
// when a CR and a LF both follow the "=" inside the window and the value is not empty.
bool ValueOf(std::string_view w, std::string_view& value) {
    const size_t eq = w.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view rest = w.substr(eq + 1);
    if (rest.find('\r') == std::string_view::npos || rest.find('\n') == std::string_view::npos)
        return false;
    value = rest.substr(0, rest.find_first_of("\r\n"));
    return !value.empty();
}

// The index behind a family name: up to the first "=", which must come before the first LF.
bool IndexOf(std::string_view w, size_t nameLength, uint32_t limit, int& index) {
    const size_t eq = w.find('=', nameLength);
    const size_t lf = w.find('\n', nameLength);
    if (eq == std::string_view::npos || eq == nameLength || (lf != std::string_view::npos && lf < eq))
        return false;
    int32_t n = 0;
    if (!ParseInt(w.substr(nameLength, eq - nameLength), n))
        return false;
    const uint32_t m = Magnitude(n);
    if (m >= limit)
        return false;
    index = static_cast<int>(m);
    return true;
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

    bool Feed(std::string_view w, std::string_view value) {
        static constexpr std::string_view names[] = {"FeedURL", "FeedUpdate", "FeedActive"};
        for (size_t k = 0; k < 3; ++k) {
            if (!StartsWith(w, names[k]))
                continue;
            int i = 0;
            if (!IndexOf(w, names[k].size(), FeedCount, i))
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

    bool Postfach(std::string_view w, std::string_view value) {
        using namespace ProjectKey;
        static constexpr std::string_view names[] = {PostfachAktiv, PostfachPopServer, PostfachUpdate,
                                                     PostfachPort, PostfachName, PostfachUserName,
                                                     PostfachServerName, PostfachPasswort};
        for (size_t k = 0; k < 8; ++k) {
            if (!StartsWith(w, names[k]))
                continue;
            int j = 0;
            if (!IndexOf(w, names[k].size(), PostfachCount, j))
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

    bool Smtp(std::string_view w, std::string_view value) {
        using namespace ProjectKey;
        auto& s = d.smtp_.Data;
        if (StartsWith(w, SMTPPort))
            s.Port = Low16Magnitude(value);
        else if (StartsWith(w, SMTPAfterPOP))
            s.AfterPop = Low16Magnitude(value);
        else if (StartsWith(w, SMTPUserName))
            FixedTextSet(s.UserName, value);
        else if (StartsWith(w, SMTPServerName))
            FixedTextSet(s.ServerName, value);
        else if (StartsWith(w, SMTPSender))
            FixedTextSet(s.Sender, value);
        else if (StartsWith(w, SMTPPasswort)) {
            std::string plain;
            if (!Secret(value, plain))
                d.MsgBox(ProjectText(175), ProjectText(41), kStylePlain);
            FixedTextSet(s.Password, plain);
        } else
            return false;
        return true;
    }

    // Applies the key line that starts the window, when it is one and its value is usable.
    void Apply(std::string_view w) {
        std::string_view value;
        if (!ValueOf(w, value))
            return;
        if (StartsWith(w, "AuthStr=")) {
            if (!Secret(value, d.authStr_))
                d.MsgBox(ProjectText(173), ProjectText(41), kStylePlain);
        } else if (StartsWith(w, "DeviceName=")) {
            d.deviceName_ = value;
        } else if (StartsWith(w, "Description=")) {
            d.description_ = value;
        } else if (StartsWith(w, "IpAddress=")) {
            Ip(d.ipAddress_, value, 52);
        } else if (StartsWith(w, "Gateway=")) {
            Ip(d.gateway_, value, 51);
        } else if (StartsWith(w, "DNSServer=")) {
            Ip(d.dnsServer_, value, 50);
        } else if (StartsWith(w, "Netmask=")) {
            Ip(d.netmask_, value, 53);
        } else if (StartsWith(w, "fDHCPEnabled=")) {
            const int32_t n = StrToIntDef(value, 1);
            if (n == 0 || n == 1)
                d.dhcpEnabled_ = static_cast<uint8_t>(n);
        } else if (StartsWith(w, "PortRemoteControl=")) {
            d.portRemoteControl_ = Low16Magnitude(value);
        } else if (StartsWith(w, "PortConfiguration=")) {
            d.portConfiguration_ = Low16Magnitude(value);
        } else if (StartsWith(w, "PortFWDownload=")) {
            d.portFWDownload_ = Low16Magnitude(value);
        } else if (StartsWith(w, "ProjectId=")) {
            d.projectId_ = Magnitude(StrToIntDef(value, 0));
        } else if (StartsWith(w, "FolderDatalogger=")) {
            d.folderDatalogger_ = value;
        } else if (StartsWith(w, "DataloggerPrefix=")) {
            d.dataloggerPrefix_ = value;
        } else if (!Feed(w, value) && !Postfach(w, value)) {
            Smtp(w, value);
        }
    }
};

bool TProjectData::LoadFromFile(std::string fileName) {
    ClearDeviceData();
    SetDefaults();
    modified_ = false;
    fileName_ = fileName;

    platform::TMemoryStream file;
    file.LoadFromFile(fileName);
    return ReadProjectBytes(
        std::string_view(reinterpret_cast<const char*>(file.Memory()), static_cast<size_t>(file.Size())));
}

bool TProjectData::LoadFromStream(platform::TStream& in) {
    const std::string name = fileName_;
    ClearDeviceData();
    SetDefaults();
    modified_ = false;
    fileName_ = name;
    platform::TMemoryStream file;
    file.LoadFromStream(in);
    return ReadProjectBytes(
        std::string_view(reinterpret_cast<const char*>(file.Memory()), static_cast<size_t>(file.Size())));
}

bool TProjectData::ReadProjectBytes(std::string_view bytes) {
    if (bytes.empty())
        return false;

    // The first "<Device>" ends the configuration part; at offset 0 there is no device part.
    size_t split = bytes.find(kDeviceTag);
    if (split == 0)
        split = std::string_view::npos;
    const std::string_view config = bytes.substr(0, split);

    // Keys count only at the start of a line, so a value cannot hold a key of its own.
    TFileAccess access{*this};
    for (size_t q = 0; q < config.size(); ++q) {
        if (q == 0 || config[q - 1] == '\n' || config[q - 1] == '\r')
            access.Apply(config.substr(q, kWindow));
    }

    devicePortRemoteControl_ = portRemoteControl_;
    devicePortConfiguration_ = portConfiguration_;
    devicePortFWDownload_ = portFWDownload_;
    deviceIpAddress_ = ipAddress_;

    if (split != std::string_view::npos) {
        const std::string_view device = bytes.substr(split);
        deviceData_->WriteBuffer(device.data(), static_cast<int64_t>(device.size()));
        deviceData_->SetPosition(0);
    }
    if (!ReadFlashApplikation())
        MsgBox(ProjectText(55), ProjectText(46), kStyleInformation);
    return true;
}

} // namespace anvira
