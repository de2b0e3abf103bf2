// Over the RS232 medium, against the fake serial device: the tables are read through the
// download command set; reading the device, which needs the run state of EIB, ends at once
// with a clear message.
#include <gtest/gtest.h>

#include "devtarget/tests/NerrinFixture.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/FakeSerial.h"

namespace {

using namespace nerrin;
using faketool::DyraDevice;
using nerrintest::Nerrin;

class Serial : public Nerrin {
protected:
    void SetUp() override {
        Nerrin::SetUp();
        auto c = std::make_unique<fakeserial::TQuor1Commands>(0, 0x40000);
        commands = c.get();
        const auto driver = DyraDevice::ModulTreiberTabelle(2, 2), modules = DyraDevice::ModulTabelle(3, 3);
        std::copy(driver.begin(), driver.end(), commands->memory.begin() + 0x20000);
        std::copy(modules.begin(), modules.end(), commands->memory.begin() + 0x30000);
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::move(c));
        ASSERT_TRUE(platform::SetSerialDevicePath(1, device->SlavePath()));
    }
    void TearDown() override {
        zs.reset();
        device.reset();
        Nerrin::TearDown();
    }
    TDyraZielsystem& MakeSerial() {
        TDyraZielsystem& t = Make(holmar::medRS232);
        t.pZielsystem->SetClientBufferSize(16);
        t.pKonfigTabelle = Record(0xFFFFFFFF, 0x20000, 0x30000);
        return t;
    }

    fakeserial::TQuor1Commands* commands = nullptr;
    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
};

TEST_F(Serial, TheTablesAreReadOverTheSerialLine) {
    TDyraZielsystem& t = MakeSerial();
    ASSERT_TRUE(t.ReadModulTreiberTabelle());
    ASSERT_TRUE(t.ReadModulTabelle());
    EXPECT_EQ(*t.ModulTreiberTabelle, DyraDevice::ModulTreiberTabelle(2, 2));
    EXPECT_EQ(t.GetModulTreiberDescriptorAnzahl(), 2);
    EXPECT_EQ(t.GetModulTreiberDescriptor(1).wWert4, 0x2001);
    EXPECT_EQ(t.GetModulDescriptorAnzahl(), 3);
    EXPECT_EQ(t.GetModulDescriptor(2), 0x3002);
    // Data reads ('G') only; no frame went out over EIB.
    ASSERT_GT(device->FrameCount(), 0u);
    for (const auto& f : device->Frames()) EXPECT_EQ(f.payload.at(0), 'G');
    EXPECT_TRUE(BlocksOf(5305).empty());
}

TEST_F(Serial, ReadingTheDeviceEndsWithAClearMessageAndNoFrame) {
    TDyraZielsystem& t = MakeSerial();
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Auslesen \xFC" "ber RS232 nicht m\xF6glich");
    EXPECT_EQ(boxes[0].details, "Der Run-State der Applikation in der BIM ist nur \xFC" "ber EIB erreichbar");
    EXPECT_EQ(boxes[0].function, "TDyraZielsystem::Auslesen");
    EXPECT_EQ(device->FrameCount(), 0u);
}

} // namespace
