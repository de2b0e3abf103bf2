// DthConvertBitmap: quantisation to 16 levels with the serpentine error rule.
#include <gtest/gtest.h>

#include <vector>

#include "CendraSim.h"

namespace {

// Runs one channel's values (a grey picture: all three bytes alike) and returns channel 0.
std::vector<int> Grey(const std::vector<int>& values, int32_t width, int32_t height) {
    std::vector<uint8_t> buf;
    for (int v : values)
        for (int c = 0; c < 3; ++c) buf.push_back(uint8_t(v));
    // A return of 0 means the picture was converted; the refused-argument cases in the last test
    // expect 1 instead.
    EXPECT_EQ(DthConvertBitmap(buf.data(), width, height), 0);
    std::vector<int> out;
    // Each step reads back one three-byte pixel: the bytes must still agree, since every channel
    // got the same input, and only the first is kept.
    for (size_t i = 0; i < buf.size(); i += 3) {
        EXPECT_EQ(buf[i], buf[i + 1]);
        EXPECT_EQ(buf[i], buf[i + 2]);
        out.push_back(buf[i]);
    }
    return out;
}

}  // namespace

// Each case gives a one- or two-row grey picture and the exact levels expected, all multiples of
// 17 from 0 to 255; for example 19 becomes 17 and its error of 2 lifts the following 15 to 17 as
// well.
TEST(DthConvertBitmap, SmallPicturesWorkedByHand) {
    struct Case {
        const char* what;
        int32_t width, height;
        std::vector<int> in, want;
    } cases[] = {
        {"levels stay and pass no error", 4, 1, {0, 17, 238, 255}, {0, 17, 238, 255}},
        {"error of 2 passes whole", 2, 1, {19, 15}, {17, 17}},
        {"error of -2 passes whole", 2, 1, {32, 33}, {34, 17}},
        {"error of 3 spreads: 1 ahead", 2, 1, {20, 16}, {17, 17}},
        {"error of 3 spreads: not 3 ahead", 2, 1, {20, 13}, {17, 0}},
        {"error of -3 spreads, truncated toward zero", 2, 1, {48, 48}, {51, 34}},
        {"error from the input byte after clamping", 3, 1, {239, 250, 17}, {238, 255, 0}},
        {"slot below feeds the next row", 1, 2, {15, 13}, {0, 17}},
        {"second row runs right to left", 2, 2, {0, 15, 15, 13}, {0, 0, 17, 17}},
    };
    // SCOPED_TRACE adds the case label to any failure inside the loop, so a mismatch names the
    // rule that broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Grey(c.in, c.width, c.height), c.want);
    }
}

// Channels are quantised separately: 8 drops to 0, 40 to 34 and 200 to 204, the levels nearest
// each byte, with nothing carried between the bytes of one pixel.
TEST(DthConvertBitmap, SinglePixelIsQuantisedPerChannel) {
    uint8_t px[3] = {8, 40, 200};
    ASSERT_EQ(DthConvertBitmap(px, 1, 1), 0);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 34);
    EXPECT_EQ(px[2], 204);
}

TEST(DthConvertBitmap, FlatAreasFollowTheirMeanLevel) {
    const int32_t w = 32, h = 12;
    {
        // A flat 8 lies between the levels 0 and 17; the first two rows must come out all 0, and
        // every later pixel must be 0 or 17.
        const std::vector<int> out = Grey(std::vector<int>(size_t(w * h), 8), w, h);
        for (int i = 0; i < 2 * w; ++i) EXPECT_EQ(out[size_t(i)], 0) << i;
        int high = 0;
        for (int i = 2 * w; i < w * h; ++i) {
            ASSERT_TRUE(out[size_t(i)] == 0 || out[size_t(i)] == 17);
            high += out[size_t(i)] == 17;
        }
        // n counts the pixels after the two dark rows, 32*10 = 320, so the number of 17s must lie
        // strictly between 128 and 192.
        const int n = w * (h - 2);
        EXPECT_GT(high, n * 4 / 10);
        EXPECT_LT(high, n * 6 / 10);
    }
    {
        // 128 lies between 119 and 136, which are 7*17 and 8*17; only the first row is checked,
        // and it must hold both levels in roughly equal numbers.
        const std::vector<int> out = Grey(std::vector<int>(size_t(w * h), 128), w, h);
        int high = 0;
        for (int i = 0; i < w; ++i) {
            ASSERT_TRUE(out[size_t(i)] == 119 || out[size_t(i)] == 136) << out[size_t(i)];
            high += out[size_t(i)] == 136;
        }
        EXPECT_GT(high, w * 4 / 10);
        EXPECT_LT(high, w * 6 / 10);
    }
}

TEST(DthConvertBitmap, EveryByteBecomesALevel) {
    const int32_t w = 37, h = 23;  // odd sizes: both edge slots and both directions in use
    std::vector<uint8_t> buf(size_t(w * h * 3));
    // Multiplying the index by a fixed factor modulo 256 spreads many different byte values across
    // positions and channels.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 7919 % 256);
    ASSERT_EQ(DthConvertBitmap(buf.data(), w, h), 0);
    // Whatever the input byte and its place, the output must be a multiple of 17.
    for (uint8_t v : buf) EXPECT_EQ(v % 17, 0);
}

TEST(DthConvertBitmap, EmptyPicturesAndRefusedArgumentsLeaveTheBufferAlone) {
    struct Case {
        const char* what;
        bool null;
        int32_t width, height;
        int32_t want;
    } cases[] = {
        {"zero width: an empty picture is converted", false, 0, 2, 0},
        {"zero height: an empty picture is converted", false, 2, 0, 0},
        {"zero width and height", false, 0, 0, 0},
        {"null pixels", true, 2, 2, 1},
        {"null pixels of an empty picture", true, 0, 0, 1},
        {"negative width", false, -1, 2, 1},
        {"negative height", false, 2, -5, 1},
        {"negative width of an empty picture", false, -3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer starts as 8s, which converting turns into 0 (see the single-pixel test), so
        // any write in these cases shows up in the check below.
        uint8_t buf[12] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
        // Zero width or height returns 0 and writes nothing; a null buffer or a negative size
        // returns 1, and null still returns 1 when the picture would be empty.
        EXPECT_EQ(DthConvertBitmap(c.null ? nullptr : buf, c.width, c.height), c.want);
        for (uint8_t v : buf) EXPECT_EQ(v, 8);
    }
}
