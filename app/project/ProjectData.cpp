// The project record: construction, defaults, assignment and the accessors of its fields.
#include "app/project/ProjectData.h"

#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"

namespace anvira {

namespace {
// Read only in the constructor. Changing it affects records built afterwards, not existing ones.
const THexErrorPolicy* g_flashPolicy = nullptr;
} // namespace

void TProjectData::SetFlashErrorPolicy(const THexErrorPolicy* policy) { g_flashPolicy = policy; }

// The flash image covers FlashStart..FlashEnd. Both members are created before SetDefaults runs,
// because SetDefaults clears the device data and the image name through them.
TProjectData::TProjectData()
    : flash_(std::make_unique<THexFileData>(FlashStart, FlashEnd, 0, 0,
                                            g_flashPolicy ? *g_flashPolicy : AnviraHexErrors())),
      deviceData_(std::make_unique<platform::TMemoryStream>()) {
    SetDefaults();
}

// Delegating to the default constructor first means flash_ and deviceData_ exist before the
// assignment uses them.
TProjectData::TProjectData(const TProjectData& src) : TProjectData() {
    *this = src;
}

TProjectData::~TProjectData() = default;

TProjectData& TProjectData::operator=(const TProjectData& src) {
    // Without this check, clearing deviceData_ below would wipe the source's device data before it
    // is copied.
    if (this == &src)
        return *this;
    fileName_ = src.fileName_;
    authStr_ = src.authStr_;
    deviceName_ = src.deviceName_;
    description_ = src.description_;
    // The IP objects are copied as they stand: text, value and error text, no conversion.
    ipAddress_ = src.ipAddress_;
    gateway_ = src.gateway_;
    dnsServer_ = src.dnsServer_;
    netmask_ = src.netmask_;
    dhcpEnabled_ = src.dhcpEnabled_;
    portRemoteControl_ = src.portRemoteControl_;
    portConfiguration_ = src.portConfiguration_;
    portFWDownload_ = src.portFWDownload_;
    projectId_ = src.projectId_;
    errorText_ = src.errorText_;
    modified_ = src.modified_;
    // Entries are copied field by field; the packet headers stay the target's own.
    for (int i = 0; i < FeedCount; ++i) {
        // Only the data fields are copied, and the fixed texts go through Get and Set.
        auto& d = feeds_[i].Data;
        const auto& s = src.feeds_[i].Data;
        d.Index = s.Index;
        d.UpdateInterval = s.UpdateInterval;
        d.Active = s.Active;
        FixedTextSet(d.Url, FixedTextGet(s.Url));
    }
    for (int j = 0; j < PostfachCount; ++j) {
        auto& d = postfach_[j].Data;
        const auto& s = src.postfach_[j].Data;
        d.Index = s.Index;
        d.UpdateInterval = s.UpdateInterval;
        d.Port = s.Port;
        d.Active = s.Active;
        d.PopServer = s.PopServer;
        FixedTextSet(d.Name, FixedTextGet(s.Name));
        FixedTextSet(d.UserName, FixedTextGet(s.UserName));
        FixedTextSet(d.ServerName, FixedTextGet(s.ServerName));
        FixedTextSet(d.Password, FixedTextGet(s.Password));
    }
    // The SMTP account is copied in the same way, field by field, with the header left alone.
    smtp_.Data.Port = src.smtp_.Data.Port;
    smtp_.Data.AfterPop = src.smtp_.Data.AfterPop;
    FixedTextSet(smtp_.Data.UserName, FixedTextGet(src.smtp_.Data.UserName));
    FixedTextSet(smtp_.Data.ServerName, FixedTextGet(src.smtp_.Data.ServerName));
    FixedTextSet(smtp_.Data.Password, FixedTextGet(src.smtp_.Data.Password));
    FixedTextSet(smtp_.Data.Sender, FixedTextGet(src.smtp_.Data.Sender));
    // The device data come over whole and the flash image is read from them again.
    deviceData_->Clear();
    // An empty source is not written, so the target ends up with empty device data.
    if (src.deviceData_->Size() > 0)
        deviceData_->WriteBuffer(src.deviceData_->Memory(), src.deviceData_->Size());
    // Rewound so that the image is read again from the start of the copied bytes.
    deviceData_->SetPosition(0);
    ReadFlashApplikation();
    return *this;
}

void TProjectData::SetDefaults() {
    // Clears the device data and the image name, so a reset record holds no flash application.
    ClearDeviceData();
    modified_ = false;
    projectId_ = 0;
    fileName_.clear();
    authStr_.clear();
    deviceName_.clear();
    description_.clear();
    dhcpEnabled_ = 1;
    // The project ports and the device ports start from the same values.
    portRemoteControl_ = devicePortRemoteControl_ = 3261;
    portConfiguration_ = devicePortConfiguration_ = 3262;
    portFWDownload_ = devicePortFWDownload_ = 3263;
    ipAddress_.SetValue(0);
    deviceIpAddress_.SetValue(0);
    gateway_.SetValue(0);
    dnsServer_.SetValue(0);
    netmask_.SetValue(0);
    for (int i = 0; i < FeedCount; ++i) {
        auto& f = feeds_[i].Data;
        // Each entry's index is its position in the array.
        f.Index = static_cast<uint16_t>(i);
        f.UpdateInterval = 600;
        f.Active = 0;
        f.Url.fill('\0');
    }
    for (int j = 0; j < PostfachCount; ++j) {
        auto& p = postfach_[j].Data;
        p.Index = static_cast<uint16_t>(j);
        p.UpdateInterval = 60;
        p.Port = 110;
        p.Active = 0;
        p.PopServer = 1;
        p.Name.fill('\0');
        p.UserName.fill('\0');
        p.ServerName.fill('\0');
        p.Password.fill('\0');
    }
    auto& s = smtp_.Data;
    s.Port = 25;
    s.AfterPop = 0;
    s.UserName.fill('\0');
    s.ServerName.fill('\0');
    s.Password.fill('\0');
    s.Sender.fill('\0');
    // The data-logger folder defaults to the documents folder, while the prefix is left as it was.
    folderDatalogger_ = DocumentsFolder();
}

void TProjectData::ClearDeviceData() {
    // Only the image's name is cleared here; its contents are left as they are.
    if (flash_)
        flash_->Name.clear();
    deviceData_->Clear();
}

// ---- device identity ----

void TProjectData::SetAuthStr(const std::string& text) {
    // Compared before the cut: a longer text with the same start still marks the record.
    if (text != authStr_) {
        // With AuthStrMax 17, a 20-character text is stored as its first 17 characters. Setting
        // the same 20 characters again still differs from the stored 17, so the record is marked
        // modified again.
        authStr_ = text.substr(0, AuthStrMax);
        modified_ = true;
    }
}

void TProjectData::SetDeviceName(const std::string& text) {
    if (text != deviceName_) {
        // Cut to DeviceNameMax, which is 15, after the same compare-first rule.
        deviceName_ = text.substr(0, DeviceNameMax);
        modified_ = true;
    }
}

// Marks the record modified only when the text differs.
void TProjectData::SetDescription(const std::string& text) { SetChanged(description_, text); }

// ---- IP values ----

bool TProjectData::SetIpText(TIpAddressBase& ip, const std::string& text) {
    // An unchanged text returns true without converting and without marking the record.
    std::string current;
    ip.GetText(current);
    if (current == text)
        return true;
    modified_ = true; // also when the conversion then fails
    if (!ip.SetText(text)) {
        // The address's message is copied to the record's error text. A later success clears
        // neither of them.
        errorText_ = ip.GetErrorText();
        return false;
    }
    return true;
}

// Same rule as SetIpText, compared on the value. An unchanged value returns true without marking
// the record.
bool TProjectData::SetIpValue(TIpAddressBase& ip, uint32_t value) {
    uint32_t current = 0;
    ip.GetValue(current);
    if (current == value)
        return true;
    modified_ = true;
    if (!ip.SetValue(value)) {
        errorText_ = ip.GetErrorText();
        return false;
    }
    return true;
}

bool TProjectData::SetIpAddressText(const std::string& text) { return SetIpText(ipAddress_, text); }
bool TProjectData::SetIpAddressValue(uint32_t value) { return SetIpValue(ipAddress_, value); }
// These getters always succeed and return true.
bool TProjectData::GetIpAddressText(std::string& text) const {
    ipAddress_.GetText(text);
    return true;
}

// Copy-out form of the getter above, for callers that want the text returned.
std::string TProjectData::GetIpAddressText() const {
    std::string text;
    ipAddress_.GetText(text);
    return text;
}

// The device address has a text setter only. It follows the same change and error rule as the
// project's addresses.
bool TProjectData::SetDeviceIpAddressText(const std::string& text) { return SetIpText(deviceIpAddress_, text); }
bool TProjectData::GetDeviceIpAddressText(std::string& text) const {
    deviceIpAddress_.GetText(text);
    return true;
}
bool TProjectData::GetDeviceIpAddressValue(uint32_t& value) const {
    deviceIpAddress_.GetValue(value);
    return true;
}
bool TProjectData::SetNetmaskText(const std::string& text) { return SetIpText(netmask_, text); }
bool TProjectData::SetNetmaskValue(uint32_t value) { return SetIpValue(netmask_, value); }
bool TProjectData::GetNetmaskText(std::string& text) const {
    netmask_.GetText(text);
    return true;
}
bool TProjectData::GetNetmaskValue(uint32_t& value) const {
    netmask_.GetValue(value);
    return true;
}
bool TProjectData::SetGatewayText(const std::string& text) { return SetIpText(gateway_, text); }
bool TProjectData::SetGatewayValue(uint32_t value) { return SetIpValue(gateway_, value); }
bool TProjectData::GetGatewayText(std::string& text) const {
    gateway_.GetText(text);
    return true;
}
bool TProjectData::GetGatewayValue(uint32_t& value) const {
    gateway_.GetValue(value);
    return true;
}
bool TProjectData::SetDNSServerText(const std::string& text) { return SetIpText(dnsServer_, text); }
bool TProjectData::SetDNSServerValue(uint32_t value) { return SetIpValue(dnsServer_, value); }
bool TProjectData::GetDNSServerText(std::string& text) const {
    dnsServer_.GetText(text);
    return true;
}
bool TProjectData::GetDNSServerValue(uint32_t& value) const {
    dnsServer_.GetValue(value);
    return true;
}

// Stored as the byte 1 or 0, and marked modified only on a change.
void TProjectData::SetDHCPEnabled(bool on) { SetChanged(dhcpEnabled_, static_cast<uint8_t>(on ? 1 : 0)); }

// ---- message box ----

int TProjectData::MsgBox(const std::string& text, const std::string& caption, unsigned style) const {
    // The service shows the buttons and kind that the style word decodes to (platform/MessageBoxStyle.h).
    return platform::ShowMessageBox(text, caption, style);
}

} // namespace anvira
