#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/Tick.h"

namespace platform {

namespace {

class StderrMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, const std::string& caption, unsigned style) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return DefaultButton(style);
    }
};

StderrMessageBox g_stderrBox;
std::atomic<IMessageBox*> g_service{nullptr};

// The boxes open now, since when one has been open, and the time boxes were open before that.
struct OpenBoxes {
    std::mutex mutex;
    int open = 0;
    std::uint32_t since = 0;
    std::uint32_t total = 0;
};
OpenBoxes& Boxes() {
    static OpenBoxes b;
    return b;
}

// Counts a box as open while it lives; the clock is read under the lock, so that
// TicksOutsideBoxes never goes back.
class BoxOpen {
public:
    BoxOpen() {
        OpenBoxes& b = Boxes();
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.open++ == 0)
            b.since = GetTickCount();
    }
    ~BoxOpen() {
        OpenBoxes& b = Boxes();
        std::lock_guard<std::mutex> lock(b.mutex);
        if (--b.open == 0)
            b.total += TicksSince(b.since, GetTickCount());
    }
    BoxOpen(const BoxOpen&) = delete;
    BoxOpen& operator=(const BoxOpen&) = delete;
};

} // namespace

int DefaultButton(unsigned style) {
    switch (style & 0xF) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

IMessageBox& MessageBoxService() {
    IMessageBox* s = g_service.load();
    return s ? *s : g_stderrBox;
}

void SetMessageBoxService(IMessageBox* service) {
    g_service.store(service == &g_stderrBox ? nullptr : service);
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    const BoxOpen open;
    return MessageBoxService().Show(text, caption, style);
}

std::uint32_t TicksOutsideBoxes() {
    OpenBoxes& b = Boxes();
    std::lock_guard<std::mutex> lock(b.mutex);
    const std::uint32_t now = GetTickCount();
    return now - b.total - (b.open > 0 ? TicksSince(b.since, now) : 0);
}

} // namespace platform
