// Conversion of PC pictures into the display's 12-bit images: pixel words, key colour, ids,
// sizes, and the dithering against a reference worked out by hand from the error rule.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "app/connect/BitmapData.h"

namespace {

using anvira::connect::TBitmapData;
using anvira::connect::TBitmapKeyColor;

constexpr TBitmapKeyColor kMagenta{15, 0, 15, 0};

QImage Picture(int w, int h, const std::vector<QRgb>& pixels) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, pixels[size_t(y * w + x)]);
    return img;
}

std::vector<uint16_t> Words(const TBitmapData& d) {
    const SDyraImage& i = d.Image();
    return std::vector<uint16_t>(i.Pixels, i.Pixels + size_t(i.Width) * i.Height);
}

class BitmapDataTest : public ::testing::Test {
protected:
    void SetUp() override { TBitmapData::NextImageId = TBitmapData::kFixedImageId; }
};

}  // namespace

TEST_F(BitmapDataTest, PixelWordsAndKeyColour) {
    struct Case {
        QRgb in;
        uint16_t word;
        bool key;
    } cases[] = {
        {qRgb(255, 0, 255), 0xCF0F, true},   // magenta, the start picture's key
        {qRgb(250, 10, 245), 0xCF0F, true},  // only the top four bits count
        {qRgb(255, 255, 255), 0x8FFF, false},
        {qRgb(0, 0, 0), 0x8000, false},
        {qRgb(0x12, 0x34, 0x56), 0x8135, false},
        {qRgb(255, 16, 255), 0x8F1F, false},  // green 1: not the key
    };
    for (const Case& c : cases) {
        QImage img = Picture(1, 1, {c.in});
        TBitmapData data("Startbild", 1, &img, false, kMagenta, false);
        ASSERT_EQ(Words(data).size(), 1u);
        EXPECT_EQ(Words(data)[0], c.word) << std::hex << c.in;
        EXPECT_EQ(data.Image().FillFirst, c.key ? 1 : 0) << std::hex << c.in;
    }
}

TEST_F(BitmapDataTest, RowsTopDownAndSizes) {
    QImage img = Picture(3, 2, {qRgb(0x10, 0, 0), qRgb(0x20, 0, 0), qRgb(0x30, 0, 0),
                                qRgb(0, 0x10, 0), qRgb(0, 0x20, 0), qRgb(0, 0, 0x30)});
    TBitmapData data("x", 7, &img, false, kMagenta, false);
    EXPECT_EQ(data.Name(), "x");
    EXPECT_EQ(data.Kind(), 7);
    EXPECT_EQ(data.Image().Width, 3);
    EXPECT_EQ(data.Image().Height, 2);
    EXPECT_EQ(data.GetImageSize(), 12u + 12u);
    EXPECT_EQ(Words(data), (std::vector<uint16_t>{0x8100, 0x8200, 0x8300, 0x8010, 0x8020, 0x8003}));

    QImage empty(0, 0, QImage::Format_RGB32);
    TBitmapData none("leer", 1, &empty, false, kMagenta, false);
    EXPECT_EQ(none.GetImageSize(), 12u);
    EXPECT_EQ(none.Image().Width, 0);
    EXPECT_NE(none.Image().Id, TBitmapData::kNoImageId) << "an empty picture still counts as converted";
}

TEST_F(BitmapDataTest, IdsRunFromTheFixedIdThroughZero) {
    QImage img = Picture(1, 1, {qRgb(1, 2, 3)});
    TBitmapData first("a", 1, &img, false, kMagenta, false);
    TBitmapData second("b", 1, &img, false, kMagenta, false);
    TBitmapData third("c", 1, &img, false, kMagenta, false);
    TBitmapData fixed("d", 1, &img, false, kMagenta, true);
    TBitmapData after("e", 1, &img, false, kMagenta, false);
    EXPECT_EQ(first.Image().Id, 0xFFFE);
    EXPECT_EQ(second.Image().Id, 0);
    EXPECT_EQ(third.Image().Id, 1);
    EXPECT_EQ(fixed.Image().Id, 0xFFFE);
    EXPECT_EQ(after.Image().Id, 0);
}

TEST_F(BitmapDataTest, NullSourceLeavesAnEmptyImage) {
    TBitmapData data("x", 1, nullptr, false, kMagenta, false);
    EXPECT_EQ(data.Image().Id, TBitmapData::kNoImageId);
    EXPECT_EQ(data.Image().Pixels, nullptr);
    EXPECT_EQ(data.Image().FillFirst, 1);
    EXPECT_EQ(data.Name(), "");
    EXPECT_FALSE(data.Create("y", 1, nullptr, false));
    EXPECT_EQ(TBitmapData::NextImageId, TBitmapData::kFixedImageId) << "no id was used";
}

// Grey picture, 3 x 2. Worked through the error rule (error = input byte minus level, passed
// whole within +-2, else spread 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below,
// shares truncated toward zero; rows alternate direction; slots are never reset):
//   row 0 left to right: 10 -> 0 (err 10), 40+4 -> 34 (err 6), 200+2 -> 204 (err -4)
//   row 1 right to left: 250-1 -> 255 (err -5), 128+7 -> 119 (err 9), 100+7 -> 102 (err -2)
// Without dithering 128 becomes level 8; with it level 7.
TEST_F(BitmapDataTest, DitheringSpreadsTheErrorBeforeTheCut) {
    auto grey = [](int v) { return qRgb(v, v, v); };
    const std::vector<QRgb> input{grey(10), grey(40), grey(200), grey(100), grey(128), grey(250)};
    QImage plain = Picture(3, 2, input);
    QImage dithered = Picture(3, 2, input);
    TBitmapData cut("p", 1, &plain, false, kMagenta, false);
    TBitmapData spread("d", 1, &dithered, true, kMagenta, false);
    EXPECT_EQ(Words(cut), (std::vector<uint16_t>{0x8000, 0x8222, 0x8CCC, 0x8666, 0x8888, 0x8FFF}));
    EXPECT_EQ(Words(spread), (std::vector<uint16_t>{0x8000, 0x8222, 0x8CCC, 0x8666, 0x8777, 0x8FFF}));
    // The source itself now holds the dithered levels.
    EXPECT_EQ(QColor(dithered.pixel(1, 1)).red(), 119);
    EXPECT_EQ(QColor(dithered.pixel(0, 1)).green(), 102);
}

TEST_F(BitmapDataTest, DitheringKeepsTheChannelsApart) {
    // Each channel is dithered on its own: a pixel of distinct channels quantises per channel.
    QImage img = Picture(1, 1, {qRgb(200, 40, 8)});
    TBitmapData data("d", 1, &img, true, kMagenta, false);
    EXPECT_EQ(Words(data), (std::vector<uint16_t>{0x8C20}));
    EXPECT_EQ(img.pixel(0, 0), qRgb(204, 34, 0));
}
