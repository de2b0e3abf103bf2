#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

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
    return MessageBoxService().Show(text, caption, style);
}

} // namespace platform
