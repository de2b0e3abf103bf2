#pragma once
// A sandbox with the fake display device on COM1 and an open port driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devdownload/ComDrv.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/DyraCommands.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/support/Sandbox.h"
#include "testing/support/WaitUntil.h"

namespace istrentest {

// Records the DTR and RTS changes of a port.
struct RecordingLines : platform::ILineControl {
    bool SetDtr(int, bool on) override {
        log += on ? "D+" : "D-";
        return true;
    }
    bool SetRts(int, bool on) override {
        log += on ? "R+" : "R-";
        return true;
    }
    std::string log;
};

class DeviceFixture : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::make_unique<fakeserial::TDyraCommands>());
        commands = device->LockedCommands<fakeserial::TDyraCommands>();
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
        port = std::make_unique<istren::TComDrv>(1, 115200);
        port->Port().SetLineControl(&lines);
        ASSERT_TRUE(port->Open());
    }
    void TearDown() override {
        port.reset();
        device.reset();
        Sandbox::TearDown();
    }
    std::vector<fakeserial::Bytes> Payloads() const {
        std::vector<fakeserial::Bytes> out;
        for (const auto& f : device->Frames()) out.push_back(f.payload);
        return out;
    }
    // Waits until the port has n bytes queued (what the fake sent raw); false when they never come.
    bool WaitQueued(uint32_t n) {
        return testsupport::WaitUntil([&] { return port->RxCount() >= n; });
    }

    RecordingLines lines;
    // The device's command set, each use under the device's lock (its thread uses it meanwhile).
    fakeserial::TFakeSerialDevice::Locked<fakeserial::TDyraCommands> commands;
    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
    std::unique_ptr<istren::TComDrv> port;
};

} // namespace istrentest
