// Screen refresh unit: registers, layer modes, composition and the changed-rectangle callback.
#include <gtest/gtest.h>

#include <cstring>

#include "CendraPaint.h"
#include "SimTestRig.h"
#include "gdi/SruUnit.h"

using namespace ga;

namespace {

// Host painting stand-in: the "host bitmap" is one BGR colour that fills the whole picture.
struct FlatPicture {
    // The host bitmap pointer passed to the reading hook is cast to this type.
    uint8_t b, g, r;
};
// The return value counts the filled lines. A null bitmap gives 0, which BackgroundImportFailures
// sees reported as an invalid background image.
int32_t ReadFlat(SimHostDC, SimHostBitmap bitmap, uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (!bitmap) return 0;
    const auto* c = static_cast<const FlatPicture*>(bitmap);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 3;
            p[0] = c->b;
            p[1] = c->g;
            p[2] = c->r;
        }
    return height;
}

// The layer addresses lie far apart, so the main and additional layers never share memory.
constexpr int32_t kMain = 0x1000;
constexpr int32_t kAdd = 0x40000;

class SruComposition : public SimRig {
protected:
    void SetUp() override {
        SimRig::SetUp();
        SimSetBitmapSize(64, 32);
        // Only the reading hook is set. Results are read through SimGetColorInfo rather than a
        // painted copy.
        SimPaintHooks hooks{nullptr, nullptr, ReadFlat};
        CendraPaintInstall(&hooks);
    }
    void TearDown() override {
        CendraPaintInstall(nullptr);
        SimRig::TearDown();
    }
    // Fills a w x h 16-bit layer at `offset` with one value.
    void Layer16(int32_t offset, int32_t w, int32_t h, uint16_t v) {
        for (int32_t i = 0; i < w * h; ++i) Poke16(size_t(offset + 2 * i), v);
    }
};

}  // namespace

// The fixture binds the simulator but reports no rectangle or error until something is run. The
// display reads kind 4 with value 0, and the main layer and background read kinds 5 and 0.
TEST_F(SimRig, AfterBindingTheDisplayIsBlackAndNothingWasReported) {
    EXPECT_TRUE(rec.rects.empty());
    EXPECT_TRUE(rec.errors.empty());
    XColorInfo info{};
    SimGetColorInfo(&info, 0, 0);
    EXPECT_EQ(info.displayKind, 4);
    EXPECT_EQ(info.displayValue, 0);
    EXPECT_EQ(info.mainKind, 5);
    EXPECT_EQ(info.background, 0);
}

TEST_F(SruComposition, HalfTransparentPixelAveragesWithTheVideoBackground) {
    Layer16(kMain, 4, 4, 0xBFFF);
    Run(MainLayerWords(kMain, 4, 4, 0));
    // Half-transparent white over the black video averages to 255 / 2 = 0x7F per channel.
    EXPECT_EQ(DisplayRgb(1, 1), 0x7F7F7F);
    FlatPicture white{255, 255, 255};
    SimImportBackground(nullptr, &white, 64, 32);
    // Importing the video does not recompose by itself, so the display is rebuilt before reading.
    SimRebuildDisplay(0);
    EXPECT_EQ(DisplayRgb(1, 1), 0xFFFFFF);
    EXPECT_EQ(DisplayRgb(10, 10), 0x000000);  // background colour black, attribute 0, covers the video
    EXPECT_TRUE(rec.errors.empty());
}

// Layer mode 3 with background red 0xF and each attribute, over black or over the video (red 0xFF,
// green 0xFF, blue 0x80). DisplayRgb puts red in the low byte. Attribute 0 shows the red
// background. Attribute 1 averages it with the video: green (0 + 255) / 2 = 0x7F and blue 0x80 / 2
// = 0x40 give 0x407FFF. Attribute 2 shows the video. Attribute 3 shows the video halved, 0x407F7F.
TEST_F(SruComposition, BackgroundAttributeDecidesOverTheVideoBackground) {
    struct Case {
        uint32_t attribute;
        bool video;
        int32_t want;
    } cases[] = {
        {0, false, 0x0000FF}, {1, false, 0x00007F}, {2, false, 0x000000}, {3, false, 0x000000},
        {0, true, 0x0000FF},  {1, true, 0x407FFF},  {2, true, 0x80FFFF}, {3, true, 0x407F7F},
    };
    FlatPicture yellowish{0x80, 0xFF, 0xFF};  // blue 0x80, green, red 0xFF
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attribute << (c.video ? " with video" : ""));
        // Each case rebinds a fresh simulator with zeroed memory, so a video imported by one case
        // does not leak into the next.
        TearDown();
        SetUp();
        if (c.video) SimImportBackground(nullptr, &yellowish, 64, 32);
        Run(MainLayerWords(0, 0, 0, 3, 0xF, 0, 0, c.attribute));
        EXPECT_EQ(DisplayRgb(5, 5), c.want);
    }
}

// The additional layer spans 6 to 9 in both directions, but only 6 and 7 lie inside the 8 x 8 main
// layer.
TEST_F(SruComposition, AdditionalLayerIsShownOnlyInsideTheMainLayer) {
    Layer16(kMain, 8, 8, 0x8F00);  // red
    Layer16(kAdd, 4, 4, 0x80F0);   // green
    Run(Concat({MainLayerWords(kMain, 8, 8, 8),
                {EncodeAddAddress(kAdd), EncodeAddSize(4, 4), EncodeAddOffset(6, 6)}}));
    EXPECT_EQ(DisplayRgb(5, 5), 0x0000FF);
    EXPECT_EQ(DisplayRgb(6, 6), 0x00FF00);
    EXPECT_EQ(DisplayRgb(7, 7), 0x00FF00);
    EXPECT_EQ(DisplayRgb(8, 8), 0x000000);
    XColorInfo info{};
    SimGetColorInfo(&info, 8, 8);
    EXPECT_EQ(info.additionalKind, 2);  // the layer has a pixel there, it is just not shown
    EXPECT_EQ(info.additionalValue, 0xFF00);
}

// The display origin is (10, 10), and offset (-2, -3) puts the additional layer at x 8 to 11 and y
// 7 to 10 on screen. SimGetColorInfo takes screen coordinates, so (7, 7) falls just outside that
// layer. Pixel (9, 9) is in the additional layer but left of the main layer, so it shows black.
TEST_F(SruComposition, NegativeOffsetsPlaceTheAdditionalLayerLeftAndAbove) {
    position[0] = 10;
    position[1] = 10;
    Layer16(kMain, 8, 8, 0x8F00);
    Layer16(kAdd, 4, 4, 0x800F);
    Run(Concat({MainLayerWords(kMain, 8, 8, 8),
                {EncodeAddAddress(kAdd), EncodeAddSize(4, 4), EncodeAddOffset(-2, -3)}}));
    XColorInfo info{};
    SimGetColorInfo(&info, 8, 7);
    EXPECT_EQ(info.additionalKind, 2);
    SimGetColorInfo(&info, 7, 7);
    EXPECT_EQ(info.additionalKind, 5);
    EXPECT_EQ(DisplayRgb(11, 10), 0xFF0000);  // additional layer over the main layer
    EXPECT_EQ(DisplayRgb(12, 10), 0x0000FF);
    EXPECT_EQ(DisplayRgb(9, 9), 0x000000);
}

TEST_F(SruComposition, TwoBitOverlayIsDrawnOverTheMainLayer) {
    Layer16(kMain, 8, 2, 0x8F00);
    // As in the 2-bit SimBitmap test, 0x1B gives pixels 0 to 3 the entries 252 to 255. Pixel 4
    // lies beyond the 4-wide overlay.
    memory[kAdd] = 0x1B;  // entries 252, 253, 254, 255
    Run(Concat({MainLayerWords(kMain, 8, 2, 6),
                {EncodeAddAddress(kAdd), EncodeAddSize(4, 1), EncodeSruPalette(252, 0x2000),
                 EncodeSruPalette(253, 0x00F0), EncodeSruPalette(254, 0x1FFF), EncodeSruPalette(255, 0x3000)}}));
    EXPECT_EQ(DisplayRgb(0, 0), 0x0000FF);  // transparent overlay pixel keeps the layer
    EXPECT_EQ(DisplayRgb(1, 0), 0x00FF00);
    EXPECT_EQ(DisplayRgb(2, 0), 0x7F7F7F);  // half-transparent white over black video
    EXPECT_EQ(DisplayRgb(3, 0), 0x0000FF);  // shadow overlay pixel keeps the layer too
    EXPECT_EQ(DisplayRgb(4, 0), 0x0000FF);
}

TEST_F(SruComposition, AttributeOnlyFlagLetsTheVideoShowThroughTransparentPixels) {
    FlatPicture grey{200, 100, 50};
    SimImportBackground(nullptr, &grey, 64, 32);
    Layer16(kMain, 4, 1, 0xC000);  // transparent
    Poke16(kMain + 2, 0xE000);     // shadow
    // Each pass reprograms the same main layer and changes only the attributeOnly flag.
    for (bool attributeOnly : {false, true}) {
        SCOPED_TRACE(attributeOnly);
        Run(MainLayerWords(kMain, 4, 1, 0, 0, 0, 0xF, 0, attributeOnly));
        if (attributeOnly) {
            // The grey picture has red 50, green 100 and blue 200. The transparent pixel shows it
            // as it is, and the shadow pixel halves it to 25, 50 and 100.
            EXPECT_EQ(DisplayRgb(0, 0), 50 + 100 * 256 + 200 * 65536);
            EXPECT_EQ(DisplayRgb(1, 0), 25 + 50 * 256 + 100 * 65536);
        } else {
            EXPECT_EQ(DisplayRgb(0, 0), 0xFF0000);  // background colour blue
            EXPECT_EQ(DisplayRgb(1, 0), 0xFF0000);
        }
    }
}

TEST_F(SruComposition, KeepingModesLeaveTheLayersAsTheyAre) {
    Layer16(kMain, 4, 4, 0x8F00);
    Run(MainLayerWords(kMain, 4, 4, 0));
    // Each of these modes leaves the red layer in place, while mode 3 below turns the display
    // black.
    for (uint32_t mode : {4u, 5u, 7u, 13u, 14u, 15u}) {
        SCOPED_TRACE(mode);
        Run(MainLayerWords(kMain, 4, 4, mode));
        EXPECT_EQ(DisplayRgb(0, 0), 0x0000FF);
    }
    Run(MainLayerWords(kMain, 4, 4, 3));
    EXPECT_EQ(DisplayRgb(0, 0), 0);
}

TEST_F(SruComposition, EightBitAndRgb565Layers) {
    memory[kMain] = 7;
    Poke16(kAdd, 0xF800);
    // Mode 1 reads the byte 7 as an index into SRU palette entry 7. Entry 0x0F0F has full red and
    // blue, so the display reads 0xFF00FF.
    Run(Concat({MainLayerWords(kMain, 1, 1, 1), {EncodeSruPalette(7, 0x0F0F)}}));
    EXPECT_EQ(DisplayRgb(0, 0), 0xFF00FF);
    // Mode 2 reads 0xF800 at kAdd as RGB565 red.
    Run(MainLayerWords(kAdd, 1, 1, 2));
    EXPECT_EQ(DisplayRgb(0, 0), 0x0000FF);
}

// The blit starts at row 3, column 5 of a 32-pixel pitch and covers 4 x 2, with step 28 = 32 - 4.
// The reported rectangle ends past its last pixel, 5 + 4 = 9 and 3 + 2 = 5, unlike the inclusive
// MapTransfer rectangles.
TEST_F(SruComposition, TransferRebuildsOnlyWhatItWrote) {
    Run(MainLayerWords(kMain, 32, 16, 0));
    rec.rects.clear();
    Blit b;
    b.destination = kMain + 2 * (3 * 32 + 5);
    b.widthOut = 4;
    b.height = 2;
    b.destStep = 28;
    Run(Concat({{EncodePaletteRegister(0, 0x00F0)}, BlitWords(b)}));
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].left, 5);
    EXPECT_EQ(rec.rects[0].top, 3);
    EXPECT_EQ(rec.rects[0].right, 9);
    EXPECT_EQ(rec.rects[0].bottom, 5);
    EXPECT_EQ(DisplayRgb(5, 3), 0x00FF00);
    EXPECT_EQ(DisplayRgb(8, 4), 0x00FF00);
    EXPECT_EQ(DisplayRgb(9, 4), 0);

    // Outside both layers, or 8-bit pixels onto a 16-bit layer: nothing recomposed, nothing reported.
    rec.rects.clear();
    // 0x80000 lies beyond the 1024-byte main layer, and no additional layer is set.
    b.destination = 0x80000;
    Run(BlitWords(b));
    b.destination = kMain;
    b.transferMode = 2;
    Run(BlitWords(b));
    // All three transfers reach the callback: the first blit and these two. Only the first changed
    // a layer.
    EXPECT_EQ(rec.transfers.size(), 3u);
    EXPECT_TRUE(rec.rects.empty());
}

TEST_F(SruComposition, LineRebuild) {
    Run(MainLayerWords(kMain, 32, 16, 0));
    rec.rects.clear();
    Poke16(kMain + 2 * (5 * 32 + 1), 0x8FFF);
    SimRebuildLine(1024, 0);
    EXPECT_TRUE(rec.rects.empty());
    SimRebuildLine(5, 0);
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0].top, 5);
    EXPECT_EQ(rec.rects[0].bottom, 6);
    // The rebuilt line is reported 2048 wide rather than the layer's 32.
    EXPECT_EQ(rec.rects[0].right, 2048);
    EXPECT_EQ(DisplayRgb(1, 5), 0xFFFFFF);
}

TEST_F(SruComposition, LayerFailuresAreReportedWithTheirTexts) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        const char* error;
    } cases[] = {
        {"main width 0", MainLayerWords(kMain, 0, 4, 0), "SRU Error: Illegal bitmap size (main layer bitmap)!"},
        {"main without address", {EncodeMainSize(4, 4), EncodeBackground(Background{0, 0, 0, 0, 0, false, false, false})},
         "SRU Error: Incompatible bitmap type (main layer bitmap)!"},
        {"additional height 0",
         Concat({MainLayerWords(kMain, 4, 4, 8), {EncodeAddAddress(kAdd), EncodeAddSize(4, 0)}}),
         "SRU Error: Illegal bitmap size (additional layer bitmap)!"},
        {"additional without address", Concat({MainLayerWords(kMain, 4, 4, 9), {EncodeAddSize(4, 4)}}),
         "SRU Error: Incompatible bitmap type (additional layer bitmap)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Run(c.words);
        ASSERT_FALSE(rec.errors.empty());
        EXPECT_EQ(rec.errors.back(), c.error);
    }
}

TEST_F(SruComposition, BackgroundImportFailures) {
    FlatPicture white{255, 255, 255};
    // A width of 2049 or a height of 1025 is reported as a size error. A null picture makes
    // ReadFlat return 0, which is reported as an invalid image.
    SimImportBackground(nullptr, &white, 2049, 10);
    SimImportBackground(nullptr, &white, 10, 1025);
    SimImportBackground(nullptr, nullptr, 64, 32);
    ASSERT_EQ(rec.errors.size(), 3u);
    EXPECT_EQ(rec.errors[0], "SRU Error: Invalid size of background image!");
    EXPECT_EQ(rec.errors[1], "SRU Error: Invalid size of background image!");
    EXPECT_EQ(rec.errors[2], "SRU Error: Invalid background image!");
    // The unreadable picture is dropped: compositions go on without a video background.
    rec.errors.clear();
    // After the failed import, a rebuild reports nothing and the video reads kind 5.
    SimRebuildDisplay(0);
    EXPECT_TRUE(rec.errors.empty());
    XColorInfo info{};
    SimGetColorInfo(&info, 0, 0);
    EXPECT_EQ(info.videoKind, 5);
}

TEST_F(SruComposition, InvalidScreenSizeIsReported) {
    // The two calls give one error in total, with the text below.
    SimSetBitmapSize(0, 0);
    SimRebuildDisplay(0);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], "SRU Error: Invalid screen bitmap!");
}

// The unit runs here without the simulator. The error callback is a captureless lambda, so the
// list it fills must be static.
TEST(ScreenRefreshUnit, IllegalOpcodesAndSpareFlags) {
    ScreenRefreshUnit sru;
    static std::vector<std::string> errors;
    errors.clear();
    sru.SetErrorCallback([](const char* t) { errors.emplace_back(t); });
    // Each of these nine opcodes, placed in bits 12 to 15, is reported once as illegal.
    for (uint32_t op : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 14u}) sru.ProcessInstruction(op << 12);
    EXPECT_EQ(errors.size(), 9u);
    EXPECT_EQ(errors[0], "SRU Error: Illegal opcode in instruction!");
    sru.UpdateLayers();
    // UpdateLayers leaves the unit unchanged.
    EXPECT_FALSE(sru.Changed());
    // This instruction stores nothing, yet it still marks the unit as changed.
    sru.ProcessInstruction(EncodePaletteRegister(1, 0x1234));  // opcode 13 without bit 8: nothing stored
    EXPECT_EQ(sru.PaletteEntry(1), 0);
    EXPECT_TRUE(sru.Changed());
    Background b;
    b.spare30 = true;
    b.layerMode = 3;
    sru.ProcessInstruction(EncodeBackground(b));
    EXPECT_TRUE(sru.Spare30());
    EXPECT_FALSE(sru.Spare31());
    // Offsets come back signed. None of these instructions adds an error, so the count stays at 9.
    sru.ProcessInstruction(EncodeAddOffset(-3, 7));
    EXPECT_EQ(sru.OffsetX(), -3);
    EXPECT_EQ(sru.OffsetY(), 7);
    EXPECT_EQ(errors.size(), 9u);
}
