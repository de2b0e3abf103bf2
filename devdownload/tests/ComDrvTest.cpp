/*
 * Tests the serial driver TComDrv: the error codes of a failed open, a port held by another
 * opener, the fallback for an unknown rate, the DTR and RTS pattern of open and close, and the
 * reading calls. The DeviceFixture tests start with the driver already open on port 1, against the
 * fake device's pseudo-terminal, and with every line change recorded in lines.log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devdownload/tests/Fixture.h"
#include "testing/fakeserial/OtherProgram.h"

namespace {

using istren::TComDrv;
using istrentest::DeviceFixture;

// A sandbox without a fake device, for drivers whose port cannot be opened.
class ComDrvClosed : public testsupport::Sandbox {};

TEST_F(ComDrvClosed, OpenFailuresGiveTheirCodesAndStayClosed) {
    // Port 0 has no device path, so the open fails and leaves the error code at 0.
    TComDrv none(0, 115200);
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.Error(), 0);

    ASSERT_TRUE(platform::SetSerialDevicePath(2, root + "/no-such-port"));
    TComDrv missing(2, 115200);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.Error(), TComDrv::ERR_NOT_FOUND);
    EXPECT_FALSE(missing.IsOpen());

    // Every transfer on a closed driver does nothing.
    char b[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(missing.Write("40BF"));
    EXPECT_FALSE(missing.ReadByte(b));
    EXPECT_FALSE(missing.ReadBlock(b, 2));
    EXPECT_EQ(missing.RxCount(), 0u);
    missing.Purge();
    missing.ClearError();
    // Neither read wrote into the buffer, so it still holds its four x characters.
    EXPECT_EQ(std::string(b, 4), "xxxx");
}

TEST_F(DeviceFixture, PortHeldByAnotherOpenIsBusy) {
    // The fixture's driver already holds port 1, so a second driver on it gets ERR_BUSY.
    TComDrv second(1, 115200);
    EXPECT_FALSE(second.Open());
    EXPECT_EQ(second.Error(), TComDrv::ERR_BUSY);
}

// Another program that has the port open without the exclusive flag or a lock (cat, a terminal
// program) would take the device's answers: the port is busy (1011) until that program closes it.
TEST_F(DeviceFixture, PortThatAnotherProgramHasOpenIsBusy) {
    port->Close();
    fakeserial::TOtherProgram cat(device->SlavePath());
    ASSERT_TRUE(cat.Holds());
    EXPECT_FALSE(port->Open());
    EXPECT_EQ(port->Error(), TComDrv::ERR_BUSY);
    EXPECT_FALSE(port->IsOpen());
    cat.End();
    EXPECT_TRUE(port->Open());
    EXPECT_EQ(port->Error(), 0);
}

TEST_F(DeviceFixture, RateOutsideTheTableOpensAt9600) {
    // 28800 is not in the driver's rate table: Open still succeeds, but at 9600, and it reports
    // ERR_BAUDRATE.
    port->iBaudRate = 28800;
    ASSERT_TRUE(port->Open());
    EXPECT_EQ(port->iBaudRate, 9600);
    EXPECT_EQ(port->Error(), TComDrv::ERR_BAUDRATE);
    EXPECT_EQ(port->Port().Baud(), 9600u);
    port->iBaudRate = 250000;  // Holmar's table only
    ASSERT_TRUE(port->Open());
    EXPECT_EQ(port->iBaudRate, 9600);
}

TEST_F(DeviceFixture, OpenOnAnOpenDriverDropsAndRaisesTheLines) {
    EXPECT_EQ(lines.log, "D+R+");
    ASSERT_TRUE(port->Open());
    // A second Open first drops RTS and DTR, then raises DTR and RTS again.
    EXPECT_EQ(lines.log, "D+R+R-D-D+R+");
    port->SetDtr(false);
    port->SetRts(false);
    port->Close();
    // Close drops RTS and DTR itself, even though both are already low.
    EXPECT_EQ(lines.log, "D+R+R-D-D+R+D-R-R-D-");
    EXPECT_EQ(port->Error(), 0);
}

TEST_F(DeviceFixture, ReadBlockTerminatesOnlyACompleteBlock) {
    device->SendRaw("ABC");
    ASSERT_TRUE(WaitQueued(3));
    char buf[5];
    std::memset(buf, '#', sizeof buf);
    ASSERT_TRUE(port->ReadBlock(buf, 3));
    // A complete block gets a terminating zero behind its three bytes, and the byte after that
    // stays untouched.
    EXPECT_EQ(std::string(buf, 4), std::string("ABC\0", 4));
    EXPECT_EQ(buf[4], '#');

    std::memset(buf, '#', sizeof buf);
    device->SendRaw("XY");
    ASSERT_TRUE(WaitQueued(2));
    // Only two of the three bytes arrived: the read fails, the two bytes are copied, and no
    // terminator is written.
    EXPECT_FALSE(port->ReadBlock(buf, 3));
    EXPECT_EQ(std::string(buf, 4), "XY##");
}

TEST_F(DeviceFixture, PurgeDiscardsWhatWaits) {
    device->SendRaw("noise");
    ASSERT_TRUE(WaitQueued(5));
    EXPECT_EQ(port->RxCount(), 5u);
    port->Purge();
    EXPECT_EQ(port->RxCount(), 0u);
}

} // namespace
