// Any text either converts to a value whose dotted text converts back to the same value,
// or fails with the converter's message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/project/IpAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    anvira::TIpAddress a;
    if (a.SetText(text)) {
        anvira::TIpAddress b;
        if (!b.SetText(a.Text()) || b.Value() != a.Value()) std::abort();
    } else if (a.GetErrorText() != anvira::TIpProperty::InvalidTextMessage(text) || a.Text() != text) {
        std::abort();
    }
    return 0;
}
