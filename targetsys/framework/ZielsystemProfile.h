#pragma once
// Typed access to the module settings file: numbers as decimal text, flags as "0" or "1".
// ProfileRW reads with write-back, so every key used once is present in the file.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace holmar {

class IEtsClient;

// A text that is not a number.
class EConvertError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The class library's string-to-integer conversion: optional blanks before, a sign, decimal
// digits or a hex number after "$" or "0x"; anything else raises EConvertError. Values up to
// 4294967295 are taken, so that every written 32-bit value reads back.
int64_t StrToInt(const std::string& text);

class TZielsystemProfile {
public:
    explicit TZielsystemProfile(IEtsClient* pEts2Cdi) : client_(pEts2Cdi) {}

    // The value of the key, or Default when the file has none or the tool cannot be asked; read,
    // when given, tells whether the file could be read.
    bool ProfileRead(const std::string& sSection, const std::string& sKey, bool Default, bool* read = nullptr);
    uint8_t ProfileRead(const std::string& sSection, const std::string& sKey, uint8_t Default, bool* read = nullptr);
    uint16_t ProfileRead(const std::string& sSection, const std::string& sKey, uint16_t Default,
                         bool* read = nullptr);
    uint32_t ProfileRead(const std::string& sSection, const std::string& sKey, uint32_t Default,
                         bool* read = nullptr);
    std::string ProfileRead(const std::string& sSection, const std::string& sKey, const std::string& Default,
                            bool* read = nullptr);

    void ProfileWrite(const std::string& sSection, const std::string& sKey, bool Value);
    void ProfileWrite(const std::string& sSection, const std::string& sKey, uint8_t Value);
    void ProfileWrite(const std::string& sSection, const std::string& sKey, uint16_t Value);
    void ProfileWrite(const std::string& sSection, const std::string& sKey, uint32_t Value);
    void ProfileWrite(const std::string& sSection, const std::string& sKey, const std::string& Value);

    // A read that could not read gives the default and writes nothing back: the stored value stays.
    template <class T>
    T ProfileRW(const std::string& sSection, const std::string& sKey, T Default) {
        bool read = false;
        T v = ProfileRead(sSection, sKey, Default, &read);
        if (read) ProfileWrite(sSection, sKey, v);
        return v;
    }
    std::string ProfileRW(const std::string& sSection, const std::string& sKey, const char* Default) {
        return ProfileRW<std::string>(sSection, sKey, std::string(Default));
    }

private:
    int64_t ReadNumber(const std::string& sSection, const std::string& sKey, uint32_t Default, bool* read);
    IEtsClient* client_;
};

} // namespace holmar
