// Painting the simulator's display bitmap with QPainter: placement, nearest-neighbour stretching
// and reading a QImage as video background.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "app/connect/SimPainter.h"

namespace {

using anvira::connect::HostBitmap;
using anvira::connect::HostDC;

// Stores w little-endian, byte i taking bits 8i to 8i+7, so 0x0000F000 lands as 00 F0 00 00.
void PutWord(std::vector<uint8_t>& mem, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) mem[at + size_t(i)] = uint8_t(w >> (8 * i));
}

// A bound simulator with an 8 x 4 display whose 16-bit main layer lies at 0x100.
class SimPainting : public ::testing::Test {
protected:
    // Offset of the command words in mem. The bitmap at 0x100 takes 8 * 4 * 2 = 64 bytes, up to
    // 0x13F, so the two never overlap.
    static constexpr size_t kProgram = 0x1000;
    void SetUp() override {
        mem.assign(0x2000, 0);
        ASSERT_EQ(SimInit(), 0);
        anvira::connect::InstallSimPainting();
        // Both units get the same buffer, so they read the layer written into mem below.
        ASSERT_EQ(SimCreateGraphicsAccelerator(mem.data(), uint32_t(mem.size())), 0);
        ASSERT_EQ(SimCreateScreenRefreshUnit(mem.data(), uint32_t(mem.size()), pos, 2), 0);
        SimSetBitmapSize(8, 4);
        // Left half red, right half green, the top-left pixel white.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // Pixel (x, y) is one 16-bit value at 0x100 + 2 * (y * 8 + x); for example, (5, 2)
                // sits at 0x12A.
                const uint16_t v = (x == 0 && y == 0) ? 0x8FFF : x < 4 ? 0x8F00 : 0x80F0;
                // The low byte goes first, then the high byte.
                mem[0x100 + size_t(2 * (y * 8 + x))] = uint8_t(v);
                mem[0x101 + size_t(2 * (y * 8 + x))] = uint8_t(v >> 8);
            }
    }
    void TearDown() override {
        // The painting hook is removed before the units and the simulator are torn down, the
        // reverse of SetUp.
        CendraPaintInstall(nullptr);
        SimDestroyGraphicsAccelerator();
        SimDestroyScreenRefreshUnit();
        SimDone();
    }
    void Program(std::initializer_list<uint32_t> words) {
        size_t at = kProgram;
        // (at += 4) - 4 yields the offset before the step, so the first word lands exactly at
        // kProgram and each next one 4 bytes on.
        for (uint32_t w : words) PutWord(mem, (at += 4) - 4, w);
        ASSERT_EQ(SimProcessSequence(mem.data() + kProgram, uint16_t(words.size())), 0);
        ASSERT_EQ(SimRebuildIfNecessary(0), 0);
    }
    // The painting cases call this first; without it they would have no layer to compare against.
    void ShowMainLayer() { Program({0x01008000, 0x00089004, 0x0000F000}); }

    std::vector<uint8_t> mem;
    int16_t pos[2] = {0, 0};
};

}  // namespace

// Drawn at (2, 3), the 8 x 4 bitmap covers x 2..9 and y 3..6: (2, 3) is the white pixel, columns
// 2..5 are red, 6..9 green, and x = 10 or y = 7 keeps the blue fill.
TEST_F(SimPainting, DrawPlacesTheBitmapUnscaled) {
    ShowMainLayer();
    QImage target(20, 10, QImage::Format_RGB32);
    target.fill(Qt::blue);
    {
        QPainter p(&target);
        SimDrawBitmap(HostDC(&p), 2, 3);
    }
    EXPECT_EQ(target.pixel(1, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(2, 3), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 6), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(6, 6), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(9, 6), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(10, 6), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(9, 7), qRgb(0, 0, 255));
}

// 24 x 12 is a threefold stretch each way, so each source pixel becomes a 3 x 3 block: white for
// x, y < 3, and red and green split at x = 4 * 3 = 12. Any blended colour fails the exact check.
TEST_F(SimPainting, StretchIsNearestNeighbour) {
    ShowMainLayer();
    QImage target(24, 12, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);  // the hook must switch it off
        SimStretchBitmap(HostDC(&p), 0, 0, 24, 12);
    }
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            const QRgb want = (x < 3 && y < 3) ? qRgb(255, 255, 255) : x < 12 ? qRgb(255, 0, 0) : qRgb(0, 255, 0);
            ASSERT_EQ(target.pixel(x, y), want) << x << "," << y;
        }
}

// The expected video value packs red in the low byte, then green, then blue: pixel (7, 3) is
// qRgb(210, 180, 200).
TEST_F(SimPainting, ImportedQImageBecomesTheVideoBackground) {
    QImage picture(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) picture.setPixel(x, y, qRgb(x * 30, y * 60, 200));
    SimImportBackground(nullptr, HostBitmap(&picture), 8, 4);
    Program({0x2000F003});  // no layers, background attribute 2: the video shows everywhere
    QImage target(8, 4, QImage::Format_RGB32);
    {
        QPainter p(&target);
        SimDrawBitmap(HostDC(&p), 0, 0);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(target.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    XColorInfo info{};
    SimGetColorInfo(&info, 7, 3);
    EXPECT_EQ(info.videoKind, 4);
    EXPECT_EQ(info.videoValue, 210 + 180 * 256 + 200 * 65536);
}

TEST_F(SimPainting, NullHandlesPaintNothing) {
    ShowMainLayer();
    SimDrawBitmap(nullptr, 0, 0);
    SimStretchBitmap(nullptr, 0, 0, 10, 10);
    // The error count is static because the lambda has no capture and must convert to a plain
    // function pointer.
    static int errors;
    errors = 0;  // counted afresh on each run of the case
    SimInstallErrorCallback([](const char*) { ++errors; });
    SimImportBackground(nullptr, nullptr, 8, 4);
    // The callback is removed before the check, so it counts nothing beyond this import.
    SimInstallErrorCallback(nullptr);
    EXPECT_EQ(errors, 1);
}
