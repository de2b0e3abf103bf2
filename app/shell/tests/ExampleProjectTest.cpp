// The example files in examples/ are what the program's writers make of the example record;
// ANVIRA_UPDATE_EXAMPLES=1 writes them anew. The preview started on the example project with
// the committed start pictures opens no box and runs on the example's display settings.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "ExampleProject.h"
#include "app/connect/SimControl.h"
#include "app/include/HexFileData.h"
#include "app/shell/Configurationdata.h"
#include "testing/support/Oracles.h"

namespace {

using Example = shelltest::ProgramFixture;

bool Updating() {
    const char* u = std::getenv("ANVIRA_UPDATE_EXAMPLES");
    return u && std::string(u) == "1";
}

// Renews the committed file from what the writer made when asked to, then compares them.
void ExpectCommitted(const std::string& committed, const std::string& made) {
    if (Updating()) {
        std::filesystem::create_directories(std::filesystem::path(committed).parent_path());
        shelltest::WriteFile(committed, made);
    }
    EXPECT_EQ(shelltest::ReadFile(committed), made)
        << committed << " differs from the writer's output; ANVIRA_UPDATE_EXAMPLES=1 renews it";
}

TEST_F(Example, TheCommittedExampleIsTheWritersOutput) {
    // The secrets are protected with the program's default key, as Anvira writes them.
    ASSERT_TRUE(anvira::TProjectData::SetCipherSecrets(TConfigData::kDefaultAesKey, TConfigData::kDefaultAesIV));
    anvira::TProjectData p;
    shelltest::FillExampleProject(p);
    const std::string made = Work("Example.lomv");
    ASSERT_TRUE(p.SaveToFile(made));
    const std::string example = shelltest::ExampleProjectPath();
    ExpectCommitted(example, shelltest::ReadFile(made));

    anvira::TProjectData back;
    ASSERT_TRUE(back.LoadFromFile(example));
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(back.GetDeviceName(), "Beispiel");
    EXPECT_EQ(back.GetAuthStr(), "anvira");
    EXPECT_EQ(back.GetIpAddressText(), "127.0.0.1");
    // Written into a device, the settings give it an address of the office network, not loopback.
    std::string deviceIp;
    ASSERT_TRUE(back.GetDeviceIpAddressText(deviceIp));
    EXPECT_EQ(deviceIp, "192.168.1.50");
    EXPECT_EQ(back.GetProjectId(), shelltest::TExampleDisplay::kProjectId);
    EXPECT_EQ(back.GetSMTPPasswort(), "versand");
    // The device data are the device-data file beside it.
    EXPECT_EQ(back.GetDeviceData().ToString(), shelltest::ExampleDeviceData());
    for (const auto& [address, bytes] : shelltest::ExampleFlash())
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(back.GetFlashWord(address + uint32_t(i)) & 0xFF, bytes[i]) << std::hex << address + i;
}

// The download files: a device-data file with the example's flash application and a firmware
// file, both Intel-HEX as Garvo writes it; objcopy reads the same bytes from them.
TEST_F(Example, TheDownloadFilesAreTheWritersOutputAndReadAsTheirActionsReadThem) {
    ExpectCommitted(shelltest::ExampleDeviceDataPath(), shelltest::ExampleDeviceData());
    ExpectCommitted(shelltest::ExampleFirmwarePath(), shelltest::ExampleFirmware());

    struct Case {
        const char* name;
        std::string path;
        std::string section;
        uint32_t start, end;
        fakedevice::TFlashPieces bytes;
    } cases[] = {
        {"device data", shelltest::ExampleDeviceDataPath(), std::string(anvira::TProjectData::FlashBlockName), 0x200000, 0x7FFEFF,
         shelltest::ExampleFlash()},
        {"firmware", shelltest::ExampleFirmwarePath(), "", 0, 0x23EDFF, {{0, shelltest::ExampleFirmwareBytes()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TMemoryStream file(shelltest::ReadFile(c.path));
        anvira::THexFileData image(c.start, c.end, 0, 0);
        ASSERT_TRUE(image.Read(file, c.section));
        std::size_t given = 0;
        for (const auto& [address, bytes] : c.bytes) {
            given += bytes.size();
            for (std::size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(image.GetData(address + uint32_t(i)), bytes[i]) << std::hex << address + i;
        }
        EXPECT_EQ(image.PatchAnzahl(), given) << "no byte besides the example's";
    }
    EXPECT_TRUE(boxes.calls.empty());

    if (!testsupport::HaveTool("objcopy"))
        GTEST_SKIP() << "objcopy is missing";
    const std::string bin = Work("firmware.bin");
    ASSERT_EQ(testsupport::RunCommand("objcopy -I ihex -O binary " + testsupport::ShellQuote(shelltest::ExampleFirmwarePath()) +
                                      " " + testsupport::ShellQuote(bin)),
              0);
    const fakedevice::Bytes expected = shelltest::ExampleFirmwareBytes();
    EXPECT_EQ(shelltest::ReadFile(bin), std::string(expected.begin(), expected.end()));
}

// The preview on the example project with the committed start pictures in the program's image
// folder, where scripts/run puts them: no box at all, the example's display settings, and the
// landscape start picture on the screen in the display's 12-bit colours.
TEST_F(Example, ThePreviewStartsOnTheExampleWithoutABox) {
    Start({shelltest::ExampleProjectPath()});
    const std::string images = main->ConfigData->GetPathImages();
    for (const char* name : {"Landscape.bmp", "Portrait.bmp"})
        std::filesystem::copy_file(shelltest::ExampleImagesFolder() + name, images + name,
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(boxes.calls.empty());
    main->show();
    dm->AStartPreview->trigger();
    ASSERT_NE(main->PreviewManager, nullptr);
    EXPECT_TRUE(boxes.calls.empty()) << boxes.calls[0].text;

    using D = shelltest::TExampleDisplay;
    const anvira::connect::TPreviewSettings& s = main->PreviewManager->Settings();
    EXPECT_EQ(s.Orientation, D::kOrientation);
    EXPECT_EQ(s.ScrollbarMode, D::kScrollbarMode);
    EXPECT_EQ(s.Charset, D::kCharset);
    EXPECT_EQ(s.KeyboardSet, D::kKeyboardSet);
    EXPECT_EQ(s.DefaultColorScheme, D::kDefaultScheme);
    EXPECT_EQ(s.StatusbarHeight, D::kStatusbarHeight);
    EXPECT_EQ(s.ScrollbarWidth, D::kScrollbarWidth);
    EXPECT_EQ(s.KeyAreaHeight, D::kKeyAreaHeight);

    auto* control = main->PreviewManager->SimulatorControl();
    ASSERT_NE(control, nullptr);
    QApplication::processEvents();
    const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(320, 240));
    const QImage picture(QString::fromStdString(shelltest::ExampleImagesFolder() + "Landscape.bmp"));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    // The pictures use 4-bit channels (a channel value times 17), so the display shows them as
    // they are.
    int differing = 0;
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3)
            differing += (shot.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    const QImage portrait(QString::fromStdString(shelltest::ExampleImagesFolder() + "Portrait.bmp"));
    EXPECT_EQ(portrait.size(), QSize(240, 320));
}

} // namespace
