// Any file text parses; a value written into it reads back, and every other key keeps its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    platform::ProfileDocument doc(bytes);
    if (doc.Serialize() != bytes) std::abort();   // unchanged text is kept byte for byte
    auto sections = doc.Sections();
    std::string probe = sections.empty() ? "S" : sections.front();
    auto keys = doc.Keys(probe);
    auto before = keys.empty() ? std::nullopt : doc.Find(probe, keys.front());
    if (doc.Set(probe, "fuzzkey", "fuzz value")) {
        platform::ProfileDocument again(doc.Serialize());
        if (again.Find(probe, "FUZZKEY") != std::optional<std::string>("fuzz value")) std::abort();
        if (!keys.empty() && !platform::ProfileNamesEqual(keys.front(), "fuzzkey") &&
            again.Find(probe, keys.front()) != before)
            std::abort();
    }
    return 0;
}
