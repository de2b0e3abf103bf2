#pragma once
// Test support of the shell: one application object for the test program, a sandbox with
// every folder of the settings, the registry, the temporary files and the program folder,
// and a started program (data module and main window) with recorded message boxes and
// scripted file dialogs and wizard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "app/project/ProjectData.h"
#include "app/shell/Application.h"
#include "app/shell/Datamodul.h"
#include "app/shell/FileDialog.h"
#include "app/shell/MainForm.h"
#include "platform/MessageBox.h"

namespace shelltest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "anvira_shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new anvira::TAnviraApplication(argc, argv);
        anvira::ApplyProgramLook(*a);
        return a;
    }();
    return *app;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Intel-HEX of bytes at consecutive addresses from start (one extended-address record).
inline std::string IntelHex(uint32_t start, const std::string& bytes) {
    auto rec = [](int type, uint16_t addr, const std::string& data) {
        static const char* hex = "0123456789ABCDEF";
        std::string raw;
        raw += static_cast<char>(data.size());
        raw += static_cast<char>(addr >> 8);
        raw += static_cast<char>(addr & 0xFF);
        raw += static_cast<char>(type);
        raw += data;
        unsigned sum = 0;
        for (unsigned char c : raw)
            sum += c;
        raw += static_cast<char>((0x100 - (sum & 0xFF)) & 0xFF);
        std::string out = ":";
        for (unsigned char c : raw) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return out + "\r\n";
    };
    std::string out = rec(4, 0, std::string{static_cast<char>(start >> 24), static_cast<char>((start >> 16) & 0xFF)});
    out += rec(0, static_cast<uint16_t>(start & 0xFFFF), bytes);
    return out + ":00000001FF\r\n";
}

// A device-data document whose flash application carries the project id.
inline std::string DeviceDataWithProjectId(uint32_t id) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(id >> (8 * i));
    const std::string block(anvira::TProjectData::FlashBlockName);
    return "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" + IntelHex(0x200036, bytes) +
           "</" + block + ">\r\n</Device>\r\n";
}

// A fresh folder below TMPDIR holding every folder the program looks up; the variables are
// restored afterwards.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/anvira-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        for (const char* d : {"common", "local", "documents", "commondocs", "program", "tmp", "work"})
            std::filesystem::create_directories(root + "/" + d);
        Set("ANVIRA_REGISTRY_FILE", root + "/registry.reg");
        Set("ANVIRA_COMMON_APPDATA", root + "/common");
        Set("ANVIRA_LOCAL_APPDATA", root + "/local");
        Set("ANVIRA_PERSONAL", root + "/documents");
        Set("ANVIRA_COMMON_DOCUMENTS", root + "/commondocs");
        Set("ANVIRA_PROGRAM_DIR", root + "/program");
        Set("TMPDIR", root + "/tmp/");
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::string Global2Ini() const { return root + "/common/Torvin/Olvane/Default/Global2.ini"; }
    std::string LocalIni() const { return root + "/local/Torvin/Olvane/Default/Local.ini"; }
    std::string Work(const std::string& name) const { return root + "/work/" + name; }

    std::string root;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The program as main() starts it, with the title "Anvira" in Global2.ini.
class ProgramFixture : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        WriteFile(Global2Ini(), "[Version]\r\nTitle=Anvira\r\n");
        anvira::SetFileChooser([this](const anvira::TFileDialog& d, std::string& path) {
            dialogs.push_back(d.Name());
            if (chosen.empty() || !chosen.front()) {
                if (!chosen.empty())
                    chosen.pop_front();
                return false;
            }
            path = *chosen.front();
            chosen.pop_front();
            return true;
        });
        anvira::SetNewProjectWizard([this](anvira::TProjectData& p) {
            ++wizardRuns;
            if (wizardDeviceName.empty())
                return 2;
            p.SetDeviceName(wizardDeviceName);
            return 1;
        });
    }

    void TearDown() override {
        Stop();
        anvira::SetFileChooser(nullptr);
        anvira::SetNewProjectWizard(nullptr);
        Sandbox::TearDown();
    }

    // Creates the data module and the main window with these arguments and runs the window's
    // creation step.
    void Start(const std::vector<std::string>& args = {}) {
        dm = std::make_unique<anvira::TDM>();
        main = std::make_unique<anvira::TMain>(args);
        main->FormCreate();
    }

    void Stop() {
        main.reset();
        dm.reset();
    }

    // A project file with device data, written by the program's own writer.
    std::string WriteProject(const std::string& name, const std::string& deviceName) {
        anvira::TProjectData p;
        platform::TMemoryStream data(DeviceDataWithProjectId(0x0A0B0C0D));
        EXPECT_TRUE(p.SetDeviceData(&data));
        p.SetDeviceName(deviceName);
        p.SetDescription("Beschreibung " + deviceName);
        const std::string path = Work(name);
        EXPECT_TRUE(p.SaveToFile(path));
        return path;
    }

    // Marks the open project as changed, as the dialogs do.
    void Modify(const std::string& description = "changed") {
        main->ProjectData->SetDescription(description);
        ASSERT_TRUE(main->ProjectData->GetModified());
    }

    std::string Caption() const { return main->Caption(); }

    platform::RecordingMessageBox boxes;
    std::deque<std::optional<std::string>> chosen;   // file dialog answers; nullopt cancels
    std::vector<std::string> dialogs;                // names of the dialogs shown
    std::string wizardDeviceName;                    // empty: the wizard is cancelled
    int wizardRuns = 0;
    std::unique_ptr<anvira::TDM> dm;
    std::unique_ptr<anvira::TMain> main;
};

} // namespace shelltest
