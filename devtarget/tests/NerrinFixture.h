#pragma once
// The common set-up of Nerrin's tests: a sandbox with the module settings file, the fake
// engineering tool with the display device's model, the ETS2 client on the bus, the manual
// tick source, a recording progress dialog and message box, and the detail boxes recorded.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devtarget/DyraZielsystem.h"
#include "etsclient/Ets2Cdi.h"
#include "platform/MessageBox.h"
#include "platform/Tick.h"
#include "platform/profile/PrivateProfile.h"
#include "targetsys/framework/EtsClientCdi.h"
#include "targetsys/framework/Pelvane.h"
#include "testing/faketool/DyraTables.h"
#include "testing/faketool/FakeTool.h"
#include "testing/support/HexText.h"
#include "testing/support/Sandbox.h"

namespace nerrintest {

// The user at the tool's progress dialogs, and what the dialogs showed. Kept by the fixture, so
// that it outlives the dialogs (the framework makes one for each job). The user presses
// "Abbrechen" once: after abortAfter abort queries answered "no", or once the lines shown so far
// satisfy abortWhen. The dialog open at that moment keeps its flag for good, as the tool's
// dialog does; a dialog made later starts without it.
struct ProgressUser {
    std::vector<std::string> lines;  // of all dialogs, in order
    int abortAfter = -1;  // -1 never
    int queries = 0;
    std::function<bool(const std::vector<std::string>&)> abortWhen;
    bool pressed = false;
    int made = 0, open = 0;  // dialogs made so far, and open now
};

struct Progress : holmar::IEtsProgressDialog {
    explicit Progress(ProgressUser& u) : user(u) {
        ++user.made;
        ++user.open;
    }
    ~Progress() override { --user.open; }
    void EtsMeterSetText1(const std::string& s) override { user.lines.push_back("1:" + s); }
    void EtsMeterSetText2(const std::string& s) override { user.lines.push_back("2:" + s); }
    bool EtsGetAbortFlag() override {
        if (aborted || user.pressed) return aborted;
        ++user.queries;
        if ((user.abortWhen && user.abortWhen(user.lines)) || (user.abortAfter >= 0 && user.queries > user.abortAfter))
            aborted = user.pressed = true;
        return aborted;
    }
    ProgressUser& user;
    bool aborted = false;
};

// The tool's client with the module settings kept in memory after their first read: the
// framework reads and writes back two settings for each page of a download, which over the
// 8192 pages of the firmware window would cost seconds of file writes. Bus requests go to
// the tool unchanged.
class CachedSettingsClient : public holmar::TEtsClientCdi {
public:
    using holmar::TEtsClientCdi::TEtsClientCdi;
    bool ProfileRead(const std::string& section, const std::string& key, const std::string& def,
                     std::string& value) override {
        auto it = cache_.find({section, key});
        if (it == cache_.end()) {
            std::string v;
            if (!holmar::TEtsClientCdi::ProfileRead(section, key, def, v)) return false;
            it = cache_.emplace(std::make_pair(section, key), v).first;
        }
        value = it->second;
        return true;
    }
    bool ProfileWrite(const std::string& section, const std::string& key, const std::string& value) override {
        cache_[{section, key}] = value;
        return true;
    }

private:
    std::map<std::pair<std::string, std::string>, std::string> cache_;
};

struct Box {
    std::string message, caption, details, file, line, function;
    int icon = -1;
};

class Nerrin : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        ticks = std::make_unique<platform::ManualTickSource>();
        holmar::SetEtsProgressDialogFactory([this](holmar::IEtsClient*, void*) {
            progress = &user;
            user.abortAfter = abortAfter;
            user.abortWhen = abortWhen;
            return std::make_unique<Progress>(user);
        });
        tool = std::make_unique<faketool::FakeTool>();
        dyra = std::make_unique<faketool::DyraDevice>(*tool);
        cdi = std::make_unique<esmund::TEts2Cdi_Extended1>(nullptr, "083Dyra", false);
        ASSERT_EQ(tool->Discover("083Dyra"), cdi->GethWndClient());
        tool->WithDevice([this](faketool::DeviceModel& d) {
            d.workFolder = root;
            d.settingsFolder = root + "/";
            return 0;
        });
        ini = root + "/083Dyra.ini";
        // Quick retries: the waits run on the manual tick source anyway.
        Ini("ProtokollEIB", "DelayAfterEibError", "1");
        Ini("ProtokollEIB", "DelayAnswerPoll", "1");
        Ini("Zielsystem", "DelayAfterRunStateSet", "0");
        Ini("ProtokollProperty", "DelayAfterEibError", "1");
        Ini("ZielsystemEIB", "BCU.Soll.wMaskversion", "1793");  // 0x0701, the BIM112
        // What the host's settings give for the application program object.
        Ini("Applikationsdaten", "AppNr", "4660");
        Ini("Applikationsdaten", "DBVersion", "2");
    }
    void TearDown() override {
        zs.reset();
        cached.reset();
        cdi.reset();
        dyra.reset();
        tool.reset();
        holmar::SetEtsProgressDialogFactory({});
        ticks.reset();
        Sandbox::TearDown();
    }
    nerrin::TDyraZielsystem& Make(holmar::TEnumMedium medium = holmar::medEib, bool cachedSettings = false) {
        zs.reset();
        if (cachedSettings) {
            cached = std::make_unique<CachedSettingsClient>(cdi.get());
            zs = std::make_unique<nerrin::TDyraZielsystem>(cached.get(), nullptr);
        } else {
            zs = std::make_unique<nerrin::TDyraZielsystem>(cdi.get(), nullptr);
        }
        zs->SetMedium(medium);
        zs->SetNewPhysAddr(0x1105);
        zs->DetailBox = [this](const std::string& m, const std::string& c, const std::string& d, const std::string& f,
                               const std::string& l, const std::string& fn, int icon) {
            boxes.push_back({m, c, d, f, l, fn, icon});
        };
        return *zs;
    }
    void Ini(const std::string& section, const std::string& key, const std::string& value) {
        platform::WritePrivateProfileString(section, key, value, ini);
    }
    // The wanted firmware 258 in the settings, and a device that holds it and the project id.
    void WantedFirmwareOnTheDevice(uint32_t projectId) {
        Ini("Zielsystem", "System.Soll.wFirmware", "258");
        dyra->With([projectId](faketool::DyraDeviceState& s) {
            s.firmware = 258;
            s.projectId = projectId;
            return 0;
        });
    }
    std::string Get(const std::string& section, const std::string& key, const std::string& def = "<absent>") {
        return platform::GetPrivateProfileString(section, key, def, 256, ini);
    }
    std::string Trace() const { return testsupport::ReadFile(root + "/Zielsystem.log"); }
    // The trace lines after the time stamp, in order.
    std::vector<std::string> TraceLines() const;
    bool Traced(const std::string& text) const { return Trace().find(text) != std::string::npos; }
    // The flash addresses written, each byte once per write.
    std::map<uint32_t, uint8_t> Written() {
        return dyra->With([](faketool::DyraDeviceState& s) {
            std::map<uint32_t, uint8_t> out;
            for (const auto& w : s.writes)
                for (size_t i = 0; i < w.bytes.size(); ++i) out[w.addr + uint32_t(i)] = w.bytes[i];
            return out;
        });
    }
    // The target-system exception that f raises (a failure when it raises none).
    template <class F>
    holmar::EZielsystem Raises(F f) {
        try {
            f();
        } catch (const holmar::EZielsystem& e) {
            return e;
        }
        ADD_FAILURE() << "no EZielsystem";
        return holmar::EZielsystem("", "", "", "", "", "");
    }
    // The configuration-table record with the three addresses.
    static std::unique_ptr<std::vector<uint8_t>> Record(uint32_t uidAddr, uint32_t driverAddr, uint32_t moduleAddr);
    std::vector<faketool::Block> BlocksOf(uint16_t code) const {
        std::vector<faketool::Block> out;
        for (const auto& b : tool->Blocks())
            if (b.code == code) out.push_back(b);
        return out;
    }

    std::unique_ptr<platform::ManualTickSource> ticks;
    platform::RecordingMessageBox messageBoxes;
    std::unique_ptr<faketool::FakeTool> tool;
    std::unique_ptr<faketool::DyraDevice> dyra;
    std::unique_ptr<esmund::TEts2Cdi_Extended1> cdi;
    std::unique_ptr<CachedSettingsClient> cached;
    std::unique_ptr<nerrin::TDyraZielsystem> zs;
    std::string ini;
    ProgressUser user;
    ProgressUser* progress = nullptr;  // &user once a dialog was made
    int abortAfter = -1;
    std::function<bool(const std::vector<std::string>&)> abortWhen;
    std::vector<Box> boxes;
};

inline std::vector<std::string> Nerrin::TraceLines() const {
    std::vector<std::string> out;
    const std::string t = Trace();
    size_t at = 0;
    while (at < t.size()) {
        size_t end = t.find('\n', at);
        if (end == std::string::npos) end = t.size();
        std::string line = t.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(": ");
        out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
        at = end + 1;
    }
    return out;
}

inline std::unique_ptr<std::vector<uint8_t>> Nerrin::Record(uint32_t uidAddr, uint32_t driverAddr, uint32_t moduleAddr) {
    auto r = std::make_unique<std::vector<uint8_t>>(40, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) (*r)[at + i] = uint8_t(v >> (8 * i));
    };
    put(4, uidAddr);
    put(28, driverAddr);
    put(32, moduleAddr);
    return r;
}

// The compiler output of device 0: its application (0x10000..0x101FF) and, unless firmware is
// empty, its firmware (0x0000..0x01FF) in flash, one page of 256 bytes per cluster.
inline std::string DeviceData(const std::map<uint32_t, uint8_t>& firmware, const std::map<uint32_t, uint8_t>& application) {
    auto section = [](const std::string& name, const std::string& body) {
        return "<" + name + ">\r\n" + body + "</" + name + ">\r\n";
    };
    const std::string fw = "Device/0/Firmware/0/Flash/0", app = "Device/0/Application/0/Flash/0";
    std::string text = section("Device", "Device/0\r\n");
    if (firmware.empty()) {
        text += section("Device/0", "Device/0/Application\r\n");
    } else {
        text += section("Device/0", "Device/0/Firmware\r\nDevice/0/Application\r\n") +
                section("Device/0/Firmware", "Device/0/Firmware/0\r\n") +
                section("Device/0/Firmware/0", "Device/0/Firmware/0/Flash\r\n") +
                section("Device/0/Firmware/0/Flash", fw + "\r\n") +
                section(fw, "Data:  00000 001FF 00000 01 FF 0001 0100\r\n" + fw + "/Code\r\n") +
                section(fw + "/Code", testsupport::IntelHex(firmware));
    }
    return text + section("Device/0/Application", "Device/0/Application/0\r\n") +
           section("Device/0/Application/0", "Device/0/Application/0/Flash\r\n") +
           section("Device/0/Application/0/Flash", app + "\r\n") +
           section(app, "Data:  10000 101FF 00000 01 FF 0001 0100\r\n" + app + "/Code\r\n") +
           section(app + "/Code", testsupport::IntelHex(application));
}

} // namespace nerrintest
