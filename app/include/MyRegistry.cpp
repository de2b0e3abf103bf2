/*
 * Settings-file reads and writes go straight to the platform's private-profile functions, with the
 * file named on each call. Registry string access goes through one owned TRegistry object. Each
 * registry operation sets the root, opens the key, sets keyOpen_ and reads or writes. After its
 * try/catch it always calls CloseKey. CloseKey closes the platform key only while keyOpen_ is set
 * and then clears the flag, so a second call or the destructor's call closes nothing again.
 */
#include "app/include/MyRegistry.h"

#include "platform/profile/PrivateProfile.h"

namespace anvira {

TMyRegistryCl::TMyRegistryCl() : registry_(std::make_unique<platform::TRegistry>()) {}

TMyRegistryCl::TMyRegistryCl(uint32_t access) : registry_(std::make_unique<platform::TRegistry>(access)) {}

TMyRegistryCl::~TMyRegistryCl() { CloseKey(); }

void TMyRegistryCl::CloseKey() {
    if (keyOpen_) registry_->CloseKey();
    keyOpen_ = false;
}

bool TMyRegistryCl::ReadString(const std::string& file, const std::string& section, const std::string& key,
                               std::string& value, const std::string& def) {
    value = platform::GetPrivateProfileString(section, key, def, kBufferSize, file);
    return !value.empty();
}

bool TMyRegistryCl::ReadBool(const std::string& file, const std::string& section, const std::string& key, bool& value,
                             bool def) {
    // def is passed on as 1 or 0, and any non-zero number read back gives true, e.g. 2 or -1.
    value = platform::GetPrivateProfileInt(section, key, def ? 1 : 0, file) != 0;
    return true;
}

bool TMyRegistryCl::ReadInteger(const std::string& file, const std::string& section, const std::string& key,
                                int32_t& value, int32_t def) {
    value = platform::GetPrivateProfileInt(section, key, def, file);
    return true;
}

bool TMyRegistryCl::ReadRegString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                                  std::string& value, const std::string& def) {
    bool ok = true;
    std::string working = def;
    try {
        registry_->SetRootKey(root);
        if (registry_->OpenKey(keyPath, false)) {
            keyOpen_ = true;
            working = registry_->ReadString(name);
            CloseKey();
        }
    } catch (...) {
        ok = false;
    }
    CloseKey();
    // An existing but empty registry value also falls back to def, and value is set even when ok
    // is false after an exception.
    value = working.empty() ? def : working;
    return ok;
}

bool TMyRegistryCl::WriteString(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value) {
    return platform::WritePrivateProfileString(section, key, value, file);
}

bool TMyRegistryCl::WriteInteger(const std::string& file, const std::string& section, const std::string& key,
                                 int32_t value) {
    // The integer is stored as its decimal text, e.g. -42 becomes the text -42 through
    // WriteString.
    return WriteString(file, section, key, std::to_string(value));
}

bool TMyRegistryCl::WriteRegString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                                   const std::string& value) {
    bool ok = true;
    try {
        registry_->SetRootKey(root);
        if (registry_->OpenKey(keyPath, true)) {
            keyOpen_ = true;
            registry_->WriteString(name, value);
        } else {
            ok = false;   // nothing was written
        }
    } catch (...) {
        ok = false;
    }
    CloseKey();
    return ok;
}

} // namespace anvira
