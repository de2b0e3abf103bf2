// Remote operation end to end, offscreen: the emulated device authorizes the PC, sends its
// start-up page and then a page of 16 elements; the preview's simulator control shows them at
// zoom 1 and 2 as the reviewed reference pictures; one element's value changes and the control
// shows it; every display packet was acknowledged once; a press on the picture at zoom 2
// reaches the device as a touch in display pixels. The project's flash holds no display
// settings, so the preview starts on a set-up other than the device's.
#include "ConnectTestSupport.h"

#include <QScrollArea>

#include <filesystem>

#include "app/connect/PreviewManager.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/SimControl.h"
#include "app/connect/tests/RemoteScreen.h"
#include "app/connect/tests/RemoteTestSupport.h"
#include "testing/support/Files.h"
#include "testing/support/QtTestApp.h"

namespace connecttest {
namespace {

using namespace anvira::connect;

class TPreviewRecorder : public IPreviewHost {
public:
    int ShowMessage(const std::string& text, const std::string& caption, unsigned) override {
        boxes.push_back({text, caption});
        return 1;
    }
    bool LogActive() const override { return false; }
    void Log(const std::string&) override {}
    void ShowLogWindow() override {}
    void PreviewException(const std::exception& e) override { exceptions.emplace_back(e.what()); }
    std::vector<Box> boxes;
    std::vector<std::string> exceptions;
};

// The main window's side of the remote display: the preview's display interface while a
// preview runs.
class TPreviewView : public remotetest::TView {
public:
    TClientDisplayInterface* ClientDisplay() override { return manager ? &manager->ClientDisplay() : nullptr; }
    TPreviewManagerDyra* manager = nullptr;
};

class RemoteEndToEnd : public ConnectFixture {
protected:
    void SetUp() override {
        // The project's device data: the device's texts and pictures in its flash image.
        remotetest::TFlash flash;
        remotetest::TDeviceScreen::FillFlash(flash);
        std::map<uint32_t, uint8_t> bytes;
        const std::vector<uint8_t>& image = flash.image.Bytes();
        for (std::size_t i = 0; i < image.size(); ++i)
            if (image[i] != 0xFF)
                bytes[uint32_t(remotetest::TFlash::kBase + i)] = image[i];
        for (int i = 0; i < 4; ++i)
            bytes[0x200036 + uint32_t(i)] = uint8_t(kProjectId >> (8 * i));
        folder = testsupport::TempPath("remote_e2e");
        std::filesystem::create_directories(folder + "/images");
        const std::string block(anvira::TProjectData::FlashBlockName);
        testsupport::WriteFile(folder + "/device.rixe", "<Device>\r\n<Device/0/Application/0>\r\n<" + block + ">\r\n" +
                                                            testsupport::IntelHex(bytes) + "</" + block +
                                                            ">\r\n</Device>\r\n");
        ASSERT_TRUE(host.project.SetCompilerData(folder + "/device.rixe"));
        QImage start(320, 240, QImage::Format_RGB32);
        start.fill(qRgb(0, 0, 0x80));
        ASSERT_TRUE(start.save(QString::fromStdString(folder + "/images/Landscape.bmp"), "BMP"));

        scroll = std::make_unique<QScrollArea>();
        manager = std::make_unique<TPreviewManagerDyra>(previewHost, nullptr, 0, host.project, folder + "/images/", 1,
                                                        scroll.get(), false, 0, &protocol);
        manager->Start(0, true);
        view.manager = manager.get();
        remote.Attach(protocol, connections.Queue(), &connections.Remote());
    }
    void TearDown() override {
        view.manager = nullptr;
        manager.reset();
        scroll.reset();
        std::filesystem::remove_all(folder);
    }

    bool AllAcknowledged() const { return device.Acknowledgements(TChannel::Remote) == device.DisplayPacketsSent(); }
    void ExpectControl(int zoom, const std::string& name) {
        manager->SetZoom(zoom);
        TDisplaySimulatorControl* control = manager->SimulatorControl();
        ASSERT_NE(control, nullptr);
        const QImage shot = control->grab().toImage().convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(shot.size(), QSize(320 * zoom, 240 * zoom));
        testsupport::ExpectImageMatchesGolden(shot, name, testsupport::SourceFolder() + "/golden");
    }

    std::string folder;
    TPreviewRecorder previewHost;
    std::unique_ptr<QScrollArea> scroll;
    std::unique_ptr<TPreviewManagerDyra> manager;
    TPreviewView view;
    TProjectFlash flash{[this]() -> const anvira::TProjectData& { return host.project; }};
    TRemoteDisplay remote{host, view, flash};
};

TEST_F(RemoteEndToEnd, DeviceScreenAtZoomOneAndTwoWithAnElementUpdate) {
    device.ScriptDisplay(remotetest::TDeviceScreen::Script());
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const int packets = int(remotetest::TDeviceScreen::Script().size());
    ASSERT_TRUE(WaitUntil([&] { return device.DisplayPacketsSent() == packets && AllAcknowledged(); }));
    ExpectControl(1, "remote_page16");   // the picture of Cendra's own start on the device's set-up
    ExpectControl(2, "remote_e2e_zoom2");

    // One element's value changes: its bar fills further on the control.
    const QImage before = manager->SimulatorControl()->grab().toImage();
    device.SendDisplayRecord(kDispSetAnzeigeelementFuncPositionValue,
                             remotetest::TDeviceScreen::PositionValue(3, 90));
    ASSERT_TRUE(WaitUntil([&] { return device.DisplayPacketsSent() == packets + 1 && AllAcknowledged(); }));
    Spin();
    EXPECT_NE(manager->SimulatorControl()->grab().toImage(), before);
    ExpectControl(1, "remote_page16_update");
    EXPECT_EQ(device.Acknowledgements(TChannel::Remote), packets + 1) << "every display packet once";
    EXPECT_TRUE(previewHost.exceptions.empty());
}

TEST_F(RemoteEndToEnd, PressAtZoomTwoSendsTheDisplayPixels) {
    device.SetTouchEcho(fakedevice::TTouchEcho::Never);
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    manager->SetZoom(2);
    TDisplaySimulatorControl* control = manager->SimulatorControl();
    ASSERT_NE(control, nullptr);
    control->OnMouseDown(*control, Qt::LeftButton, Qt::NoModifier, 201, 151);
    ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Remote).size() == 2; }));
    const fakedevice::TRequest touch = Requests(TChannel::Remote)[1];
    EXPECT_EQ(touch.code, 0x50B0);
    EXPECT_EQ(touch.body, (Bytes{100, 0, 75, 0, DISP_TOUCH_DOWN, 0}));
    EXPECT_TRUE(previewHost.exceptions.empty());
}

} // namespace
} // namespace connecttest
