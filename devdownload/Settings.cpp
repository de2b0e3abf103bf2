#include "devdownload/Settings.h"

#include <cerrno>
#include <cstdlib>

namespace istren {

std::string TMapDyraSettings::ReadString(const std::string& section, const std::string& key, const std::string& def) {
    auto it = values_.find({section, key});
    return it == values_.end() ? def : it->second;
}

bool TMapDyraSettings::ReadBool(const std::string& section, const std::string& key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

int32_t TMapDyraSettings::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
    auto it = values_.find({section, key});
    if (it == values_.end() || it->second.empty()) return def;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 0);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return def;
    return int32_t(v);
}

} // namespace istren
