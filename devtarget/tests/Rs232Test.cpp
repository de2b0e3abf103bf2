// Over the RS232 medium, against the fake serial device: the tables are read through the
// download command set; reading the device, which needs the run state of EIB, ends at once
// with a clear message.
#include <gtest/gtest.h>

#include <map>

#include "devtarget/tests/NerrinFixture.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/FakeSerial.h"
#include "testing/support/HexText.h"

namespace {

using namespace nerrin;
using faketool::DyraDevice;
using nerrintest::Nerrin;

class Serial : public Nerrin {
protected:
    void SetUp() override {
        Nerrin::SetUp();
        auto c = std::make_unique<fakeserial::TQuor1Commands>(0, 0x40000);
        const auto driver = DyraDevice::ModulTreiberTabelle(2, 2), modules = DyraDevice::ModulTabelle(3, 3);
        std::copy(driver.begin(), driver.end(), c->memory.begin() + 0x20000);
        std::copy(modules.begin(), modules.end(), c->memory.begin() + 0x30000);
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

// The framework's client buffer size is 1 until a host raises it, too small for any data frame:
// Nerrin lets the host set it, and a download without it ends before the first frame with a
// message that says so.
TEST_F(Serial, TheClientBufferSizeIsSetThroughNerrin) {
    const std::map<uint32_t, uint8_t> firmware = {{0x10, 0x42}, {0x11, 0x43}};
    {
        TDyraZielsystem& t = Make(holmar::medRS232, true);
        EXPECT_EQ(t.GetClientBufferSize(), 1u);
        platform::TMemoryStream fw(testsupport::IntelHex(firmware));
        t.DownloadFirmware(&fw, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "Die Puffergr\xF6\xDF" "e des Ger\xE4ts ist f\xFCr den Download zu klein!");
        EXPECT_EQ(boxes[0].details, "ClientBufferSize = 1 < 6");
        EXPECT_EQ(device->FrameCount(), 0u) << "not even the selection";
        zs.reset();
    }
    boxes.clear();
    TDyraZielsystem& t = Make(holmar::medRS232, true);
    t.SetClientBufferSize(64);
    EXPECT_EQ(t.GetClientBufferSize(), 64u);
    EXPECT_EQ(t.pZielsystem->GetClientBufferSize(), 64u);
    platform::TMemoryStream fw(testsupport::IntelHex(firmware));
    t.DownloadFirmware(&fw, nullptr);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].message + " " + boxes[0].details);
    // The device's memory, read under its lock (its thread uses it meanwhile).
    const auto memory = device->WithQuor1([](fakeserial::TQuor1Commands& c) { return c.memory; });
    EXPECT_EQ(memory[0x10], 0x42);
    EXPECT_EQ(memory[0x11], 0x43);
}

// A reading cancelled over EIB does not reach a later job of the object over the serial line,
// where no dialog of the tool takes part.
TEST_F(Serial, ACancelOverEibDoesNotCancelTheNextJobOnTheSerialLine) {
    abortAfter = 0;
    TDyraZielsystem& t = Make(holmar::medEib);
    EXPECT_FALSE(t.Auslesen());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Benutzer-Abbruch");
    const int made = user.made;
    t.SetMedium(holmar::medRS232);
    t.SetClientBufferSize(16);
    t.pKonfigTabelle = Record(0xFFFFFFFF, 0x20000, 0x30000);
    ASSERT_NO_THROW(t.ReadModulTreiberTabelle());
    EXPECT_EQ(*t.ModulTreiberTabelle, DyraDevice::ModulTreiberTabelle(2, 2));
    EXPECT_EQ(user.open, 0);
    EXPECT_EQ(user.made, made) << "no dialog of the tool over the serial line";
}

} // namespace
