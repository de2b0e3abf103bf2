// Writer of the project file: the "<Config>" block of key lines, then the device data.
#include "app/project/ProjectData.h"
#include "app/project/ProjectFileAccess.h"
#include "platform/CodePage.h"

namespace anvira {

namespace {

class TConfigWriter {
public:
    explicit TConfigWriter(platform::TMemoryStream& out) : out_(out) {}

    void Line(std::string_view text) {
        out_.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        out_.WriteBuffer("\r\n", 2);
    }
    // A CR or LF inside a value would end its line early; both become a blank.
    void Value(std::string_view key, std::string_view value) {
        std::string line;
        line.reserve(key.size() + value.size() + 1);
        line.append(key);
        line.push_back('=');
        for (char c : value)
            line.push_back(c == '\r' || c == '\n' ? ' ' : c);
        Line(line);
    }
    void Value(std::string_view key, int index, std::string_view value) {
        Value(std::string(key) + std::to_string(index), value);
    }
    void Number(std::string_view key, unsigned long n) { Value(key, std::to_string(n)); }
    void Number(std::string_view key, int index, unsigned long n) { Value(key, index, std::to_string(n)); }
    void Secret(std::string_view key, std::unique_ptr<platform::TMemoryStream> encrypted) {
        std::string hex;
        TProjectData::StreamToHexText(*encrypted, hex);
        Value(key, hex);
    }
    void Secret(std::string_view key, int index, std::unique_ptr<platform::TMemoryStream> encrypted) {
        Secret(std::string(key) + std::to_string(index), std::move(encrypted));
    }

private:
    platform::TMemoryStream& out_;
};

} // namespace

void TProjectData::SaveToStream(platform::TMemoryStream& file) {
    TConfigWriter w(file);
    w.Line("<Config>");
    w.Secret("AuthStr", GetAuthStrEncrypted());
    w.Value("DeviceName", deviceName_);
    w.Value("Description", description_);
    std::string ip;
    ipAddress_.GetText(ip);
    w.Value("IpAddress", ip);
    gateway_.GetText(ip);
    w.Value("Gateway", ip);
    dnsServer_.GetText(ip);
    w.Value("DNSServer", ip);
    netmask_.GetText(ip);
    w.Value("Netmask", ip);
    w.Number("fDHCPEnabled", dhcpEnabled_);
    w.Number("PortRemoteControl", portRemoteControl_);
    w.Number("PortConfiguration", portConfiguration_);
    w.Number("PortFWDownload", portFWDownload_);
    // The id is written signed: ids from 2^31 on come out negative.
    w.Value("ProjectId", std::to_string(static_cast<int32_t>(projectId_)));
    for (int i = 0; i < FeedCount; ++i) {
        const auto& f = feeds_[i].Data;
        w.Value("FeedURL", i, FixedTextGet(f.Url));
        w.Number("FeedUpdate", i, f.UpdateInterval);
        w.Number("FeedActive", i, f.Active);
    }
    for (int j = 0; j < PostfachCount; ++j) {
        const auto& p = postfach_[j].Data;
        w.Number(ProjectKey::PostfachAktiv, j, p.Active);
        w.Number(ProjectKey::PostfachPopServer, j, p.PopServer);
        w.Value(ProjectKey::PostfachName, j, FixedTextGet(p.Name));
        w.Value(ProjectKey::PostfachUserName, j, FixedTextGet(p.UserName));
        w.Value(ProjectKey::PostfachServerName, j, FixedTextGet(p.ServerName));
        w.Secret(ProjectKey::PostfachPasswort, j, GetPostfachPasswortEncrypted(j));
        w.Number(ProjectKey::PostfachPort, j, p.Port);
        w.Number(ProjectKey::PostfachUpdate, j, p.UpdateInterval);
    }
    const auto& s = smtp_.Data;
    w.Number(ProjectKey::SMTPPort, s.Port);
    w.Value(ProjectKey::SMTPUserName, FixedTextGet(s.UserName));
    w.Value(ProjectKey::SMTPServerName, FixedTextGet(s.ServerName));
    w.Secret(ProjectKey::SMTPPasswort, GetSMTPPasswortEncrypted());
    w.Value(ProjectKey::SMTPSender, FixedTextGet(s.Sender));
    w.Number(ProjectKey::SMTPAfterPOP, s.AfterPop);
    w.Value("FolderDatalogger", folderDatalogger_);
    w.Value("DataloggerPrefix", dataloggerPrefix_);
    // The device's own network setup, where it differs from the connection values the reader
    // would give it (so files of a device reached at its own address stay as they were); a
    // device address 0.0.0.0 is no address of its own. The key names hold no key of the lines
    // above, not even inside a line, so that readers that look for keys anywhere skip them.
    if (deviceIpAddress_.Value() != 0 && deviceIpAddress_.Value() != ipAddress_.Value()) {
        TIpAddress dotted;  // the address as dotted text, whatever text the object holds
        dotted.SetValue(deviceIpAddress_.Value());
        w.Value("DeviceIp", dotted.Text());
    }
    if (devicePortRemoteControl_ != portRemoteControl_)
        w.Number("DeviceRemotePort", devicePortRemoteControl_);
    if (devicePortConfiguration_ != portConfiguration_)
        w.Number("DeviceConfigPort", devicePortConfiguration_);
    if (devicePortFWDownload_ != portFWDownload_)
        w.Number("DeviceFirmwarePort", devicePortFWDownload_);
    w.Line("</Config>");
    if (deviceData_->Size() > 0) {
        file.WriteBuffer(deviceData_->Memory(), deviceData_->Size());
        deviceData_->SetPosition(0);
    }
}

bool TProjectData::SaveToFile(std::string fileName, TProjectFileError* error) {
    fileName_ = fileName;
    platform::TMemoryStream file;
    SaveToStream(file);
    int err = 0;
    bool readOnly = false;
    if (!fileaccess::ReplaceFile(fileName, file.Memory(), static_cast<size_t>(file.Size()), err, readOnly)) {
        if (error)
            *error = TProjectFileError{TProjectFileError::TKind::Unwritable, fileName, err,
                                       fileaccess::WriteFailureMessage(fileName, err, readOnly), 0};
        return false;
    }
    if (error)
        *error = TProjectFileError{};
    ClearModified();
    return true;
}

} // namespace anvira
