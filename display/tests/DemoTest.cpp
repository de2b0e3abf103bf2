// The demonstration entries: the library started on its own memory area with a grey 640 x 480
// root picture on a black screen, stopped again, and the entries that do nothing.
#include <gtest/gtest.h>

#include <vector>

#include "Cendra.h"
#include "CendraPaint.h"
#include "SimTestRig.h"
#include "base/DispLog.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiMem.h"
#include "ui/DispState.h"

namespace {

constexpr int32_t kShotWidth = 704, kShotHeight = 512;   // the root picture and a margin around it
constexpr uint8_t kGrey = 3 * 17;

// The display bitmap as SimDrawBitmap paints it: rows bottom to top, blue, green, red.
struct Shot {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, stride = 0;
    const uint8_t* At(int32_t x, int32_t y) const { return pixels.data() + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3; }
};
Shot g_shot;
void CaptureDraw(SimHostDC, int32_t, int32_t, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    g_shot.pixels.assign(pixels, pixels + size_t(height) * size_t(stride));
    g_shot.width = width;
    g_shot.height = height;
    g_shot.stride = stride;
}

// A host as Anvira's simulator control is one: simulator initialised, callbacks installed, each
// written rectangle recomposed from the transfer callback.
class DemoHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSimHost(rec, CaptureDraw));
        SimSetBitmapSize(kShotWidth, kShotHeight);
    }
    void TearDown() override {
        DemoDone();
        StopSimHost();
        DispSetLastResult(RET_OK);
    }
    // Paints the display and checks every pixel: grey inside the root picture, black around it.
    void ExpectGreyPictureOnBlack() {
        g_shot = Shot{};
        SimDrawBitmap(nullptr, 0, 0);
        ASSERT_EQ(g_shot.width, kShotWidth);
        ASSERT_EQ(g_shot.height, kShotHeight);
        int wrong = 0;
        for (int32_t y = 0; y < kShotHeight; ++y)
            for (int32_t x = 0; x < kShotWidth; ++x) {
                const uint8_t want = (x < 640 && y < 480) ? kGrey : 0;
                const uint8_t* p = g_shot.At(x, y);
                if ((p[0] != want || p[1] != want || p[2] != want) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[2]) << ", " << int(p[1]) << ", "
                                  << int(p[0]) << "; want " << int(want);
            }
        EXPECT_EQ(wrong, 0);
    }
    static uint32_t HeapUsed() {
        uint32_t used = 0;
        GdiMemGetUsage(&used, nullptr);
        return used;
    }
    SimRecorder rec;
};

}  // namespace

TEST_F(DemoHost, InitShowsTheGreyRootPictureOnABlackScreen) {
    ASSERT_EQ(DemoInit(), RET_OK);
    EXPECT_EQ(DispLastResult(), RET_OK);
    ASSERT_TRUE(rec.errors.empty()) << rec.errors[0];
    ExpectGreyPictureOnBlack();
    XColorInfo info{};
    SimGetColorInfo(&info, 639, 479);
    EXPECT_EQ(info.mainKind, 2) << "a 16-bit main layer";
    EXPECT_EQ(info.mainValue, kGrey + kGrey * 256 + kGrey * 65536) << "opaque grey";
    EXPECT_EQ(info.background, 0) << "opaque black";
    SimGetColorInfo(&info, 640, 0);
    EXPECT_EQ(info.mainKind, 5) << "the main layer ends at 640";
    // The library runs on the first 1,000,000 bytes of the display library's memory area.
    uint8_t* start = nullptr;
    uint32_t size = 0;
    GdiMemGetArea(&start, &size);
    EXPECT_EQ(start, DispMemoryArea());
    EXPECT_EQ(size, 1000000u);
}

TEST_F(DemoHost, InitAgainStartsAFreshLibrary) {
    ASSERT_EQ(DemoInit(), RET_OK);
    const uint32_t used = HeapUsed();
    ASSERT_EQ(DemoInit(), RET_OK);
    EXPECT_EQ(HeapUsed(), used) << "one root picture, not two";
    ASSERT_TRUE(rec.errors.empty()) << rec.errors[0];
    ExpectGreyPictureOnBlack();
}

TEST_F(DemoHost, DoneFillsOnceMoreStopsTheLibraryAndUnbindsTheUnits) {
    ASSERT_EQ(DemoInit(), RET_OK);
    rec.transfers.clear();
    ASSERT_EQ(DemoDone(), RET_OK);
    EXPECT_EQ(DispLastResult(), RET_OK);
    ASSERT_EQ(rec.transfers.size(), 1u);
    EXPECT_EQ(rec.transfers[0].kind, 1);
    EXPECT_EQ(rec.transfers[0].width, 640);
    EXPECT_EQ(rec.transfers[0].height, 480);
    EXPECT_EQ(rec.transfers[0].step, 0);
    EXPECT_FALSE(GdiIsRunning());
    uint8_t* start = nullptr;
    GdiMemGetArea(&start, nullptr);
    EXPECT_EQ(start, nullptr);
    uint8_t word[4] = {0x00, 0xE0, 0, 0};   // a no-operation
    EXPECT_EQ(SimProcessSequence(word, 1), SIM_REFUSED);
    // The last composed picture stays on the display.
    ExpectGreyPictureOnBlack();
    // Done again: nothing left to fill or stop.
    rec.transfers.clear();
    EXPECT_EQ(DemoDone(), RET_OK);
    EXPECT_TRUE(rec.transfers.empty());
}

TEST_F(DemoHost, DoneWithoutInitLeavesTheHostsOwnBinding) {
    std::vector<uint8_t> memory(4096);
    ASSERT_EQ(SimCreateGraphicsAccelerator(memory.data(), uint32_t(memory.size())), SIM_OK);
    EXPECT_EQ(DemoDone(), RET_OK);
    ga::WriteWord(memory.data(), ga::EncodeNop());
    EXPECT_EQ(SimProcessSequence(memory.data(), 1), SIM_OK);
    EXPECT_TRUE(rec.transfers.empty());
}

TEST_F(DemoHost, WithoutTheSimulatorTheLibraryRunsAndNothingIsDrawn) {
    ASSERT_EQ(SimDone(), SIM_OK);
    ASSERT_EQ(DemoInit(), RET_OK);
    EXPECT_TRUE(GdiIsRunning());
    EXPECT_TRUE(rec.transfers.empty());
    EXPECT_TRUE(rec.rects.empty());
    EXPECT_EQ(DemoDone(), RET_OK);
    EXPECT_FALSE(GdiIsRunning());
}

TEST(DemoEntries, ThoseWithoutWorkLeaveTheLastResult) {
    SDyraDisplayColor colors{};
    ASSERT_EQ(DispInitDisplayColors(colors, 8), ERR_OUT_OF_RANGE);
    EXPECT_EQ(DemoText(1, 2, 3), RET_OK);
    EXPECT_EQ(DemoBitmap(1, 2), RET_OK);
    EXPECT_EQ(DemoButton(1, 2, 3, 4), RET_OK);
    // Releasing an element button answers with the last result code.
    EXPECT_EQ(DispButtonReleased(0), ERR_OUT_OF_RANGE);
    DispSetLastResult(RET_OK);
}
