#pragma once
// Test support of the shell: one application object for the test program, a sandbox with
// every folder of the settings, the registry, the temporary files and the program folder,
// and a started program (data module and main window) with recorded message boxes and
// scripted file dialogs and wizard.
#include <gtest/gtest.h>

#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/Sandbox.h"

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

using testsupport::ReadFile;
using testsupport::WriteFile;

// A device-data document whose flash application carries the project id.
inline std::string DeviceDataWithProjectId(uint32_t id) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(id >> (8 * i));
    const std::string block(anvira::TProjectData::FlashBlockName);
    return "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" + testsupport::IntelHex(0x200036, bytes) +
           "</" + block + ">\r\n</Device>\r\n";
}

// A fresh folder below TMPDIR holding every folder the program looks up, with a temporary
// folder and a work folder of its own; the variables are restored afterwards.
class Sandbox : public testsupport::Sandbox {
protected:
    void SetUp() override {
        App();
        testsupport::Sandbox::SetUp();
        for (const char* d : {"tmp", "work"})
            std::filesystem::create_directories(root + "/" + d);
        Set("TMPDIR", root + "/tmp/");
    }

    std::string Global2Ini() const { return root + "/common/Torvin/Olvane/Default/Global2.ini"; }
    std::string LocalIni() const { return root + "/local/Torvin/Olvane/Default/Local.ini"; }
    std::string Work(const std::string& name) const { return root + "/work/" + name; }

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
