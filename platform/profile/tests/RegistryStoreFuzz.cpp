// Any store text parses, and what it parses to survives a save and a reparse unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto keys = platform::ParseRegistryStore(std::string_view(reinterpret_cast<const char*>(data), size));
    auto again = platform::ParseRegistryStore(platform::SerializeRegistryStore(keys));
    if (again.size() != keys.size()) std::abort();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (again[i].path != keys[i].path || again[i].values != keys[i].values) std::abort();
    }
    return 0;
}
