/*
 * Tests a hex image that is read from text into an address window, and then sent to a loopback
 * fake device by the protocol's block upload. The first test checks reads inside and outside the
 * window and how failures show: a bad record makes Read return false, while a range error or a
 * missing tag throws EXPortHexFileData with help context 3. The second test uploads the two runs
 * and checks each block body at the device. The acknowledgement for each block comes from the wait
 * event.
 */
#include "tcplink/XPortHexFileData.h"
#include "tcplink/XPortProtocol.h"

#include <gtest/gtest.h>

#include "Loopback.h"
#include "platform/MessageBox.h"

using namespace lumard;
using namespace lumardtest;
using fakedevice::Bytes;

namespace {

// Two runs: 4 bytes at 0x10 and 2 bytes at 0x20.
const char* const kHex = ":0400100001020304E2\r\n:02002000AABB79\r\n:00000001FF\r\n";

class HexImageUpload : public LoopbackTest {
protected:
    TXPortProtocol protocol{&access};
};

} // namespace

TEST(XPortHexFileData, ErrorsAreRaisedAsTheLinksHexException) {
    TXPortHexFileData image(0, 0xFF, 0, 0);
    platform::TMemoryStream text(kHex);
    ASSERT_TRUE(image.Read(text, ""));
    // 0x12 is the third byte of the run at 0x10, which holds 01 02 03 04.
    EXPECT_EQ(image.GetData(0x12), 0x03);
    // 0x30 is inside the window, but no record covers it, so it reads 0xFF.
    EXPECT_EQ(image.GetData(0x30), 0xFF);
    try {
        image.GetData(0x100);
        ADD_FAILURE() << "no exception outside the window";
    } catch (const EXPortHexFileData& e) {
        EXPECT_EQ(e.HelpContext(), 3);
        EXPECT_EQ(e.Message().rfind("THexFileData::GetPointer(): * dwAddr > dwAddrEnd *", 0), 0u) << e.Message();
    }
    // A faulty record ends the read with false; a missing tag line is raised.
    platform::RecordingMessageBox boxes;
    TXPortHexFileData bad(0, 0xFF, 0, 0);
    // This is the first record of kHex with only its last byte changed.
    platform::TMemoryStream wrong(":0400100001020304E3\r\n");
    EXPECT_FALSE(bad.Read(wrong, ""));
    platform::TMemoryStream untagged(kHex);
    try {
        bad.Read(untagged, "Flash");
        ADD_FAILURE() << "a missing tag was not raised";
    } catch (const EXPortHexFileData& e) {
        EXPECT_EQ(e.HelpContext(), 3);
    }
}

TEST_F(HexImageUpload, PresentBytesGoOutAsRunsAtTheirAddresses) {
    Connect(TChannel::Firmware);
    platform::TMemoryStream text(kHex);
    TXPortHexFileData low(0, 0xFF, 0, 0);
    ASSERT_TRUE(low.Read(text, ""));
    std::size_t sent = 0;
    // Each block announced through OnUploadData is counted, so the wait event knows how many
    // requests the device must have seen.
    protocol.OnUploadData = [&](unsigned long, unsigned long) { ++sent; };
    protocol.OnUploadWait = [&](bool*) {
        WaitUntil([&] { return device.Requests(TChannel::Firmware).size() >= sent; });
        protocol.bUploadAck = true;
    };
    bool done = false;
    protocol.OnUploadDone = [&] { done = true; };
    ASSERT_TRUE(protocol.FIRMWARE_UploadData(&low));
    EXPECT_TRUE(done);
    auto requests = device.Requests(TChannel::Firmware);
    ASSERT_EQ(requests.size(), 2u);
    // Each body is the run's address as four bytes, low byte first, followed by the run's bytes.
    EXPECT_EQ(requests[0].body, (Bytes{0x10, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(requests[1].body, (Bytes{0x20, 0, 0, 0, 0xAA, 0xBB}));
}
