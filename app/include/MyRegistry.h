#pragma once
// Settings-file and registry access by file, section, key and default. Every call names the full
// path of its settings file; nothing is kept between calls, so one object serves any file.
// Reads never fail (a missing file, section or key gives the default); the registry operations
// catch every registry error and report it through their result.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/profile/Registry.h"

namespace anvira {

class TMyRegistryCl {
public:
    // Registry access with the default rights (all access).
    TMyRegistryCl();
    // Registry access with the given rights (KEY_READ for readers, KEY_ALL_ACCESS for writers).
    explicit TMyRegistryCl(uint32_t access);
    ~TMyRegistryCl();
    TMyRegistryCl(const TMyRegistryCl&) = delete;
    TMyRegistryCl& operator=(const TMyRegistryCl&) = delete;

    // The file's value (at most 1023 bytes) or def; true when the delivered text is not empty.
    bool ReadString(const std::string& file, const std::string& section, const std::string& key, std::string& value,
                    const std::string& def);
    // True for any non-zero integer; def when the key is missing. Always true.
    bool ReadBool(const std::string& file, const std::string& section, const std::string& key, bool& value, bool def);
    // The value's leading decimal integer, def when the key is missing. Always true.
    bool ReadInteger(const std::string& file, const std::string& section, const std::string& key, int32_t& value,
                     int32_t def);
    // A string value of the registry, def when the key or value is missing or the value empty.
    // False only when the registry reported an error.
    bool ReadRegString(platform::HKEY root, const std::string& keyPath, const std::string& name, std::string& value,
                       const std::string& def);

    // Writes the value text, creating file, section and key as needed; false when it failed.
    bool WriteString(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value);
    // Writes the integer as signed decimal text.
    bool WriteInteger(const std::string& file, const std::string& section, const std::string& key, int32_t value);
    // Writes a string value, creating the key when missing; false when the registry reported an
    // error or the key could not be opened.
    bool WriteRegString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                        const std::string& value);

    // Size of the read buffer of ReadString.
    static constexpr size_t kBufferSize = 1024;

protected:
    void CloseKey();

    std::unique_ptr<platform::TRegistry> registry_;
    bool keyOpen_ = false;
};

} // namespace anvira
