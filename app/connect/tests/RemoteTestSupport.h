#pragma once
// The remote display without a window: builders of the device's records in their wire
// layout, a synthetic flash image, a view that records the
// busy notice, and Cendra started on the simulator as the preview starts it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Cendra.h"
#include "CendraPaint.h"
#include "CendraSim.h"
#include "app/connect/ClientDisplay.h"
#include "app/connect/ConnectHost.h"
#include "app/connect/ConnectTimers.h"
#include "app/project/ProjectData.h"
#include "platform/Stream.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/RemoteStore.h"
#include "testing/fakedevice/DeviceScreen.h"

namespace remotetest {

using Bytes = std::vector<uint8_t>;
using anvira::connect::TWireBytes;

using fakedevice::Direct;
using fakedevice::PutElement;
using fakedevice::PutF32;
using fakedevice::PutText;
using fakedevice::PutU16;
using fakedevice::PutU32;
using fakedevice::TWireElement;

// A record of the code's full size as the device sends it, packet 1 of 1.
inline Bytes Record(uint16_t code) { return fakedevice::DisplayRecord(code); }

// A flash image at 0x200000 with texts and pictures put where a test wants them.
class TFlash {
public:
    static constexpr uint32_t kBase = 0x200000;
    explicit TFlash(std::size_t size = 0x60000) : image(Bytes(size, 0xFF)) {}
    void Text(uint32_t address, const std::string& t) { Raw(address, fakedevice::FlashText(t)); }
    // A picture record with pixels p(x, y) in the graphics memory's 16-bit format.
    template <typename F>
    void Image(uint32_t address, uint16_t id, uint16_t width, uint16_t height, F pixel) {
        Raw(address, fakedevice::FlashImage(id, width, height, pixel));
    }
    void Raw(uint32_t address, const Bytes& b) {
        Bytes& bytes = image.Bytes();
        const std::size_t at = address - kBase;
        if (bytes.size() < at + b.size())
            bytes.resize(at + b.size(), 0xFF);
        std::copy(b.begin(), b.end(), bytes.begin() + std::ptrdiff_t(at));
    }
    anvira::connect::TFlashBytes image;
};

class TView : public anvira::connect::IRemoteView {
public:
    anvira::connect::TClientDisplayInterface* ClientDisplay() override { return display; }
    bool DisplayHostEnabled() const override { return enabled; }
    void ShowBusyNotice(const std::string& text) override {
        enabled = false;
        notice = text;
        shown.push_back(text);
    }
    void HideBusyNotice() override {
        enabled = true;
        notice.clear();
        ++hides;
    }
    anvira::connect::TClientDisplayInterface* display = nullptr;
    bool enabled = true;
    std::string notice;
    std::vector<std::string> shown;
    int hides = 0;
};

// A host of the connections that records what the remote display shows and logs.
class TStubHost : public anvira::connect::IConnectHost {
public:
    struct TBox {
        std::string text, caption;
    };
    int ShowMessage(const std::string& text, const std::string& caption, unsigned) override {
        boxes.push_back({text, caption});
        return 1;
    }
    bool LogActive() const override { return logging; }
    void Log(const std::string& line) override { log.push_back(line); }
    void ShowRemoteState(anvira::connect::TRemoteState, const std::string&) override {}
    void ShowFirmwareState(anvira::connect::TFirmwareState, const std::string&) override {}
    void ShowConfigState(anvira::connect::TConfigState, const std::string&) override {}
    void ShowFirmwareProgress(const std::string&) override {}
    void ShowBusy(bool) override {}
    void SetRemoteActions(bool) override {}
    void StartPreview() override {}
    void StopPreview() override {}
    void StartRemoteWatchdog() override {}
    void RetriggerRemoteWatchdog() override { ++retriggers; }
    void StopRemoteWatchdog() override {}
    void EnableSave() override {}
    anvira::connect::TConnectSettings Settings() const override { return settings; }
    std::string DeviceAddress() const override { return "127.0.0.1"; }
    uint16_t RemotePort() const override { return 0; }
    uint16_t FirmwarePort() const override { return 0; }
    uint16_t ConfigPort() const override { return 0; }
    uint32_t ProjectId() const override { return 0; }
    std::unique_ptr<platform::TMemoryStream> EncryptedPassword() const override {
        return std::make_unique<platform::TMemoryStream>();
    }
    anvira::TProjectData& Project() override { return project; }

    anvira::TProjectData project;
    anvira::connect::TConnectSettings settings;
    bool logging = false;
    std::vector<std::string> log;
    std::vector<TBox> boxes;
    int retriggers = 0;
};

// The picture the simulator paints, top-down RGB.
struct TShot {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
};
inline TShot& Shot() {
    static TShot s;
    return s;
}
inline void CaptureShot(SimHostDC, int32_t, int32_t, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    TShot& s = Shot();
    s.width = width;
    s.height = height;
    s.rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + std::size_t(height - 1 - y) * std::size_t(stride) + std::size_t(x) * 3;
            uint8_t* o = s.rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
        }
}
inline void OnSimTransfer(SimTransferInfo* info) {
    SimRebuildRect(info, 0);
    SimRebuildIfNecessary(0);
}

// Cendra on the simulator, started in landscape as the preview starts it before the device's
// records come.
class TCendraHost {
public:
    TCendraHost() {
        SimDone();
        SimInit();
        SimInstallGraphicsAcceleratorCallback(OnSimTransfer);
        SimPaintHooks hooks{CaptureShot, nullptr, nullptr};
        CendraPaintInstall(&hooks);
        SimSetBitmapSize(320, 240);
        SDyraDisplay d{};
        d.StatusbarHeight = 20;
        d.ScrollbarWidth = 30;
        d.KeyAreaHeight = 40;
        d.FontSet = 2;
        d.Clock24h = 1;
        DispInitDisplay(&d, nullptr, labels, 1);
        DispInitWindows();
    }
    ~TCendraHost() {
        DispDone();
        CendraPaintInstall(nullptr);
        SimInstallGraphicsAcceleratorCallback(nullptr);
        SimDone();
    }
    TCendraHost(const TCendraHost&) = delete;
    TCendraHost& operator=(const TCendraHost&) = delete;
    const TShot& Paint() {
        SimDrawBitmap(nullptr, 0, 0);
        return Shot();
    }
    const char* labels[CENDRA_KEY_LABELS] = {};
};

} // namespace remotetest
