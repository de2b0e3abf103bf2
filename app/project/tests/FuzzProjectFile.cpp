// Feeds arbitrary bytes to the project file reader, then saves and reads the result again.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace {

class SilentBox : public platform::IMessageBox {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
};

std::string Path(const char* what) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t ? t : "/tmp") + "/fuzz_projectfile_" + std::to_string(::getpid()) + what;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentBox box;
    static bool once = [] {
        platform::SetMessageBoxService(&box);
        anvira::SetProjectLogHook([](const std::string&) {});
        anvira::SetDocumentsFolderHook([] { return std::string("/docs"); });
        return true;
    }();
    (void)once;
    static const std::string in = Path(".in"), out = Path(".out");
    platform::WriteFileAtomically(in, data, size);
    static anvira::TProjectData d;
    d.LoadFromFile(in);
    if (d.SaveToFile(out)) {
        anvira::TProjectData again;
        again.LoadFromFile(out);
        if (again.GetDeviceName() != d.GetDeviceName() || again.GetDescription() != d.GetDescription())
            __builtin_trap();
    }
    return 0;
}
