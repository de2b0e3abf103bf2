#pragma once
// The remote display without a window: builders of the device's records in their wire
// layout, a synthetic flash image, a manual clock for touch pacing, a view that records the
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
#include "app/project/ProjectData.h"
#include "platform/Stream.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/RemoteStore.h"

namespace remotetest {

using Bytes = std::vector<uint8_t>;
using anvira::connect::TWireBytes;

inline void PutU16(Bytes& b, std::size_t off, uint16_t v) {
    b.at(off) = uint8_t(v);
    b.at(off + 1) = uint8_t(v >> 8);
}
inline void PutU32(Bytes& b, std::size_t off, uint32_t v) {
    PutU16(b, off, uint16_t(v));
    PutU16(b, off + 2, uint16_t(v >> 16));
}
inline void PutF32(Bytes& b, std::size_t off, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, off, v);
}
inline void PutText(Bytes& b, std::size_t off, const std::string& t) {
    for (std::size_t i = 0; i < t.size(); ++i)
        b.at(off + i) = uint8_t(t[i]);
}

// A record of the code's full size, packet 1 of 1.
inline Bytes Record(uint16_t code) {
    const anvira::connect::TRecordKind* k = anvira::connect::FindRecordKind(code);
    Bytes b(k ? k->size : 4, 0);
    PutU16(b, 0, 1);
    PutU16(b, 2, 1);
    return b;
}

// An element in wire layout at offset e of b.
struct TWireElement {
    uint16_t index = 0, used = 1;
    int16_t top = 0, left = 0;
    uint16_t width = 100, height = 20, funcKind = 1;
    uint32_t label = 0, symbol = 0, diagram = 0, background = 0;
    uint32_t line1[4] = {}, line2[4] = {};
    uint16_t value = 0, min = 0, max = 100;
};
inline void PutElement(Bytes& b, std::size_t e, const TWireElement& w) {
    PutU16(b, e + 0, w.index);
    PutU16(b, e + 2, w.used);
    PutU16(b, e + 4, uint16_t(w.top));
    PutU16(b, e + 6, uint16_t(w.left));
    PutU16(b, e + 8, w.width);
    PutU16(b, e + 10, w.height);
    PutU16(b, e + 12, 60);  // function offset
    PutU16(b, e + 14, 2);   // indent
    PutU16(b, e + 16, 1);   // raised
    PutU32(b, e + 20, w.label);
    PutU16(b, e + 24, w.value);
    PutU16(b, e + 26, w.min);
    PutU16(b, e + 28, w.max);
    PutU32(b, e + 30, 0xDEADBEEF);  // never a reference: replaced by the function-text slot
    PutU32(b, e + 34, w.symbol);
    for (int k = 0; k < 4; ++k) {
        PutU32(b, e + 38 + 16 * k, w.line1[k]);
        PutU32(b, e + 42 + 16 * k, w.line2[k]);
    }
    PutU16(b, e + 108, w.funcKind);
    PutU32(b, e + 118, w.diagram);
    PutU32(b, e + 122, w.background);
}

// A flash image at 0x200000 with texts and pictures put where a test wants them.
class TFlash {
public:
    static constexpr uint32_t kBase = 0x200000;
    explicit TFlash(std::size_t size = 0x60000) : image(Bytes(size, 0xFF)) {}
    void Text(uint32_t address, const std::string& t) {
        for (std::size_t i = 0; i <= t.size(); ++i)
            image.Bytes().at(address - kBase + i) = i < t.size() ? uint8_t(t[i]) : 0;
    }
    // A picture record with pixels p(x, y) in the graphics memory's 16-bit format.
    template <typename F>
    void Image(uint32_t address, uint16_t id, uint16_t width, uint16_t height, F pixel) {
        Bytes b(12 + 2 * std::size_t(width) * height);
        PutU16(b, 0, id);
        PutU16(b, 2, height);
        PutU16(b, 4, width);
        PutU16(b, 6, 0);
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t x = 0; x < width; ++x)
                PutU16(b, 12 + 2 * (std::size_t(y) * width + x), pixel(x, y));
        Raw(address, b);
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

// A direct colour of 4 bits a channel in the graphics memory's 16-bit format.
inline uint16_t Direct(int r, int g, int b) { return uint16_t(0x8000 | r << 8 | g << 4 | b); }

// Manual pacing clock: a sleep moves the time on by its length.
class TManualClock final : public anvira::connect::TTouchClock {
public:
    explicit TManualClock(uint32_t start = 1000) : now(start) {}
    uint32_t Ticks() override { return now; }
    void Sleep(uint32_t ms) override {
        ++sleeps;
        slept += ms;
        now += ms == 0 ? 1 : ms;
    }
    uint32_t now;
    int sleeps = 0;
    uint64_t slept = 0;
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
