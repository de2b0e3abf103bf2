#pragma once
// Test support of the shell: one application object for the test program, a sandbox with
// every folder of the settings, the registry, the temporary files and the program folder,
// and a started program (data module and main window) with recorded message boxes and
// scripted file dialogs and wizard.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <tuple>

#include "testing/support/Files.h"
#include "testing/support/HexText.h"
#include "testing/support/QtTestApp.h"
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
        testsupport::PinFontconfig();
        auto* a = new anvira::TAnviraApplication(argc, argv);
        testsupport::RegisterTestFonts();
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

// Flash addresses of the display settings of the preview (orientation, scroll-bar mode,
// character set, keyboard set, default colour scheme, status-bar height, scroll-bar width,
// key-area height): device data written for a preview hold them as 0, so that the preview
// starts without a message and the start picture fills the screen.
inline constexpr uint32_t kPreviewSettings[] = {0x2000E2, 0x2000B6, 0x200530, 0x200532,
                                                0x20052A, 0x200534, 0x200536, 0x200538};
inline void PutPreviewSettings(std::map<uint32_t, uint8_t>& bytes) {
    for (uint32_t a : kPreviewSettings) {
        bytes[a] = 0;
        bytes[a + 1] = 0;
    }
}

// Device data with the project id and valid display settings.
inline std::string DeviceDataForPreview(uint32_t id) {
    std::map<uint32_t, uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes[0x200036 + uint32_t(i)] = static_cast<uint8_t>(id >> (8 * i));
    PutPreviewSettings(bytes);
    const std::string block(anvira::TProjectData::FlashBlockName);
    return "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" + testsupport::IntelHex(bytes) +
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
        WriteStartPictures();
    }

    // The start pictures of the preview in the program's image folder: left half red, right
    // half blue.
    void WriteStartPictures() {
        const std::string folder = main->ConfigData->GetPathImages();
        std::error_code ec;
        if (folder.empty() || (!std::filesystem::create_directories(folder, ec) && ec))
            return;  // no settings folder: the preview reports the missing picture
        for (auto [name, w, h] : {std::tuple{"Landscape.bmp", 320, 240}, std::tuple{"Portrait.bmp", 240, 320}}) {
            QImage picture(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) picture.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
            picture.save(QString::fromStdString(folder + name), "BMP");
        }
    }

    void Stop() {
        main.reset();
        dm.reset();
    }

    // A project file with device data, written by the program's own writer.
    std::string WriteProject(const std::string& name, const std::string& deviceName) {
        anvira::TProjectData p;
        platform::TMemoryStream data(DeviceDataForPreview(0x0A0B0C0D));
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
