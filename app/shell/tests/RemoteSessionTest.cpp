// The end of remote operation in the started program, against the emulated device: however it
// ends (the stop action, the device dropping the connection, the watchdog finding it silent),
// the device's busy notice goes with it, a later local preview takes input again, the
// watchdog is off, and a drop is told once, at the drop.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

#include <functional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/RemoteWatchdog.h"
#include "app/include/TextTable.h"
#include "platform/qt/QtSupport.h"
#include "testing/fakedevice/FakeDevice.h"

namespace remotesession {
namespace {

using anvira::TextTable::Text;
using anvira::connect::TRemoteState;
using fakedevice::TChannel;
using fakedevice::WaitUntil;

void Spin(int ms = 30) { WaitUntil([] { return false; }, ms); }

class RemoteSession : public shelltest::ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        anvira::SetConnectTimerService(&timers);
        device.EmulateDevice();
        Start({WriteProject("geraet.lomv", "Geraet")});
        anvira::TProjectData& p = *main->ProjectData;
        p.SetIpAddressText("127.0.0.1");
        p.SetPortRemoteControl(uint16_t(device.Port(TChannel::Remote)));
        p.SetPortFWDownload(uint16_t(device.Port(TChannel::Firmware)));
        p.SetPortConfiguration(uint16_t(device.Port(TChannel::Config)));
        p.SetAuthStr("Geheim");
        main->ConfigData->SetUseRemoteBusyFlag(true);
    }
    void TearDown() override {
        device.StopHeartbeats();
        ProgramFixture::TearDown();
        anvira::SetConnectTimerService(nullptr);
    }

    anvira::connect::TRemoteConnection& Remote() { return main->Connections->Remote(); }
    bool NoticeShown() const { return !main->PanelBusy->isHidden() || !main->ScrollBox->isEnabled(); }

    // Remote operation with the device busy loading RSS feeds: the notice covers the display.
    void StartBusy() {
        dm->ARemoteStart->trigger();
        ASSERT_TRUE(WaitUntil([&] { return Remote().PauseTimer().Active(); }));
        timers.Advance(anvira::connect::kAuthorizePauseMs);
        ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
        device.SetBusy(1);
        device.StartHeartbeats(5);
        ASSERT_TRUE(WaitUntil([&] { return NoticeShown(); }));
        device.StopHeartbeats();
        Spin();
        EXPECT_EQ(platform::qt::ToCp1252(main->LabelBusy->text()), Text(229));
        EXPECT_FALSE(main->ScrollBox->isEnabled());
    }

    struct AppFirst {
        AppFirst() { shelltest::App(); }
    } appFirst;
    anvira::connect::TManualTimerService timers;
    fakedevice::TFakeDevice device;
};

TEST_F(RemoteSession, TheBusyNoticeEndsWithRemoteOperationHoweverItEnds) {
    struct Case {
        const char* name;
        std::function<void()> end;
        std::vector<std::string> boxes;  // texts shown
    };
    const std::vector<Case> cases = {
        {"stop action", [&] { dm->ARemoteStop->trigger(); }, {}},
        {"device drops the connection", [&] { device.Drop(TChannel::Remote); }, {Text(235)}},
        {"watchdog finds the device silent",
         [&] { timers.Advance(2 * anvira::connect::kRemoteWatchdogMs); },
         {Text(235)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        StartBusy();
        c.end();
        ASSERT_TRUE(WaitUntil([&] { return main->GetRemoteState() == 0x80; }));
        Spin();
        EXPECT_FALSE(NoticeShown());
        EXPECT_FALSE(main->RemoteWatchdog->Running());
        EXPECT_TRUE(dm->ARemoteStart->isEnabled());
        // Nothing more is said later, and a local preview takes input.
        timers.Advance(3 * anvira::connect::kRemoteWatchdogMs);
        Spin();
        std::vector<std::string> shown;
        for (const auto& b : boxes.calls) {
            shown.push_back(b.text);
            EXPECT_EQ(b.caption, Text(157));
        }
        EXPECT_EQ(shown, c.boxes);
        dm->AStartPreview->trigger();
        ASSERT_NE(main->PreviewManager, nullptr);
        EXPECT_TRUE(main->ScrollBox->isEnabled());
        EXPECT_TRUE(main->PanelBusy->isHidden());
        main->StopPreview();
    }
}

} // namespace
} // namespace remotesession
