// Feeds arbitrary bytes to the project file reader, then writes the record and reads it again:
// the texts that the reader took must survive the second pass.
#include <cstdint>
#include <string>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace {

class SilentBox : public platform::IMessageBox {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentBox box;
    static const bool once = [] {
        platform::SetMessageBoxService(&box);
        anvira::SetProjectLogHook([](const std::string&) {});
        anvira::SetDocumentsFolderHook([] { return std::string("/docs"); });
        return true;
    }();
    (void)once;
    // The records are kept: each holds a flash image of several megabytes.
    static anvira::TProjectData first;
    static anvira::TProjectData second;
    platform::TMemoryStream in(std::string_view(reinterpret_cast<const char*>(data), size));
    first.LoadFromStream(in);
    platform::TMemoryStream out;
    first.SaveToStream(out);
    second.LoadFromStream(out);
    if (second.GetDeviceName() != first.GetDeviceName() || second.GetDescription() != first.GetDescription() ||
        second.GetFeedURL(0) != first.GetFeedURL(0))
        __builtin_trap();
    return 0;
}
