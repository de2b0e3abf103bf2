#pragma once
// What the download library's parts read from its settings store: one key of a section with
// a default. The settings store over Global2.ini and Local.ini implements it; tests use a map.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace istren {

class IDyraSettings {
public:
    virtual ~IDyraSettings() = default;
    virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def) = 0;
    virtual bool ReadBool(const std::string& section, const std::string& key, bool def) = 0;
    virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) = 0;
};

// Settings held in memory: a key that was not set gives its default.
class TMapDyraSettings : public IDyraSettings {
public:
    void Set(const std::string& section, const std::string& key, std::string value) {
        values_[{section, key}] = std::move(value);
    }
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) override;
    bool ReadBool(const std::string& section, const std::string& key, bool def) override;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) override;

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
};

} // namespace istren
