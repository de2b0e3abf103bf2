// Composed pictures of instruction sequences, compared pixel for pixel with reference PNGs in
// golden/ (testsupport::ExpectMatchesGolden; ANVIRA_UPDATE_GOLDEN=1 renews them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CendraPaint.h"
#include "SimTestRig.h"
#include "testing/support/Files.h"
#include "testing/support/Golden.h"

using namespace ga;

namespace {

// The screen is 96 x 64. The main layer, the additional layer, the 8-byte glyph and the 16 x 16
// image (512 bytes) each have their own address.
constexpr int32_t kW = 96, kH = 64;
constexpr int32_t kMain = 0x1000;
constexpr int32_t kAdd = 0x10000;
constexpr int32_t kGlyph = 0x20000;
constexpr int32_t kImage = 0x20100;

// Top-down RGB copy of the display bitmap, captured through the painting hook.
std::vector<uint8_t> g_painted;
// The buffer is bottom-up BGR. Buffer row height - 1 - y becomes output row y, and blue and red
// swap places. Each call replaces g_painted, so only the last paint is kept.
void CaptureDraw(SimHostDC, int32_t, int32_t, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    g_painted.assign(size_t(width * height * 3), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = pixels + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
            uint8_t* o = g_painted.data() + size_t(y * width + x) * 3;
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
        }
}
// The video background: a grey checkerboard of 8-pixel squares.
int32_t ReadChecker(SimHostDC, SimHostBitmap, uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    // Square parity picks the grey: (x / 8 + y / 8) odd gives 0xC0, so (8, 0) is 0xC0 and (0, 0)
    // is 0x60. The hook reports every row as filled by returning height.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = ((x / 8 + y / 8) % 2) ? 0xC0 : 0x60;
            uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * 3;
            p[0] = p[1] = p[2] = v;
        }
    return height;
}

class SimGolden : public SimRig {
protected:
    // The simulator is bound and the screen size and hooks are set before the glyph and image are
    // written into memory.
    void SetUp() override {
        SimRig::SetUp();
        SimSetBitmapSize(kW, kH);
        SimPaintHooks hooks{CaptureDraw, nullptr, ReadChecker};
        CendraPaintInstall(&hooks);
        // A 1-bit letter A and a 16 x 16 image of direct colours.
        const uint8_t glyph[8] = {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00};
        for (int i = 0; i < 8; ++i) memory[size_t(kGlyph + i)] = glyph[i];
        // Each image pixel has bit 15 set and attribute 0. Red is the column x, green the row y
        // and blue (x + y) / 2, which is at most 15, so it still fits a nibble.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                Poke16(size_t(kImage + 2 * (y * 16 + x)), uint16_t(0x8000 | x << 8 | y << 4 | ((x + y) / 2)));
    }
    void TearDown() override {
        CendraPaintInstall(nullptr);
        SimRig::TearDown();
    }

    // Byte address of pixel (x, y) in a 16-bit layer of `pitch` pixels. For example, At(kMain, 96,
    // 4, 4) = kMain + 776.
    static int32_t At(int32_t base, int32_t pitch, int32_t x, int32_t y) { return base + 2 * (y * pitch + x); }

    // Palette register 0 takes the colour and a sourceless blit in the default format 4 writes it.
    // destStep = pitch - w moves each row on to the next layer row, so a 40-wide fill on pitch 96
    // steps 56.
    std::vector<uint32_t> Fill(int32_t base, int32_t pitch, int32_t x, int32_t y, uint32_t w, uint32_t h,
                               uint16_t colour, uint32_t clipping = 0) {
        Blit b;
        b.mode.clipping = clipping;
        b.destination = At(base, pitch, x, y);
        b.widthOut = w;
        b.height = h;
        b.destStep = uint32_t(pitch) - w;
        return Concat({{EncodePaletteRegister(0, colour)}, BlitWords(b)});
    }
    // The letter in `colour`, its clear pixels transparent; scale 1, 2 (x2) or 4 (x2 wide, x4 high).
    std::vector<uint32_t> Glyph(int32_t base, int32_t pitch, int32_t x, int32_t y, uint16_t colour, int scale,
                                uint32_t clipping = 0) {
        // In format 0 the source is 1-bit. Clear bits use register 0 (0x4000) and set bits use
        // register 1 (the colour). At scale 4, doubleWidth and quadHeight give 16 x 32 from 8 x 8.
        Blit b;
        b.format = 0;
        b.mode.clipping = clipping;
        b.mode.transparency = true;
        b.mode.doubleWidth = scale >= 2;
        b.mode.doubleHeight = scale == 2;
        b.mode.quadHeight = scale == 4;
        b.source = kGlyph;
        b.destination = At(base, pitch, x, y);
        b.widthIn = 8;
        b.widthOut = scale >= 2 ? 16 : 8;
        b.height = scale == 4 ? 32 : scale == 2 ? 16 : 8;
        b.destStep = uint32_t(pitch) - b.widthOut;
        return Concat({{EncodePaletteRegister(0, 0x4000), EncodePaletteRegister(1, colour)}, BlitWords(b)});
    }
    // Format 5 reads the 16 x 16 image. Height is 16 times the scale, while width only doubles, so
    // scale 4 gives 32 x 64.
    std::vector<uint32_t> Image(int32_t base, int32_t pitch, int32_t x, int32_t y, int scale, uint32_t clipping = 0) {
        Blit b;
        b.format = 5;
        b.mode.clipping = clipping;
        b.mode.doubleWidth = scale >= 2;
        b.mode.doubleHeight = scale == 2;
        b.mode.quadHeight = scale == 4;
        b.source = kImage;
        b.destination = At(base, pitch, x, y);
        b.widthIn = 16;
        b.widthOut = scale >= 2 ? 32 : 16;
        b.height = 16u * uint32_t(scale);
        b.destStep = uint32_t(pitch) - b.widthOut;
        return BlitWords(b);
    }
    // The clip address and size words use the same step as a drawing of width w at that place.
    std::vector<uint32_t> Clip(int32_t base, int32_t pitch, int32_t x, int32_t y, uint32_t w, uint32_t h) {
        const uint32_t step = uint32_t(pitch) - w;
        return {EncodeClipAddress(At(base, pitch, x, y), step), EncodeClipSize(w, h, step)};
    }
    // The main layer covers the whole screen at kMain, with background colour nibbles 1, 2 and 4.
    std::vector<uint32_t> Screen(uint32_t layerMode = 0) {
        return MainLayerWords(kMain, kW, kH, layerMode, 0x1, 0x2, 0x4);
    }

    // Paints the display and compares it with golden/<name>.png.
    void Expect(const std::string& name) {
        // rec.errors[0] is only read when the list is not empty, because the message is built only
        // on failure.
        ASSERT_TRUE(rec.errors.empty()) << rec.errors[0];
        // Clearing first means that if nothing is painted, the size check below fails rather than
        // comparing stale pixels.
        g_painted.clear();
        SimDrawBitmap(nullptr, 0, 0);
        ASSERT_EQ(g_painted.size(), size_t(kW * kH * 3));
        testsupport::ExpectMatchesGolden(testsupport::SourceFolder() + "/golden", name, g_painted.data(), kW, kH,
                                         size_t(kW) * 3);
    }
};

}  // namespace

TEST_F(SimGolden, Fill) {
    Run(Screen());
    Run(Fill(kMain, kW, 4, 4, 40, 20, 0x0F00));
    Run(Fill(kMain, kW, 30, 16, 40, 20, 0x00F0));
    Run(Fill(kMain, kW, 20, 30, 60, 24, 0x2FFF));  // half transparent white
    Run(Fill(kMain, kW, 84, 2, 10, 60, 0x0FF0));
    Expect("fill");
}

TEST_F(SimGolden, Glyph) {
    Run(Screen());
    Run(Fill(kMain, kW, 0, 0, kW, kH, 0x0EEE));
    // i << 9 puts 2i in the red nibble and (7 - i) << 1 puts 2(7 - i) in the blue nibble. So i = 0
    // gives 0x000E and i = 7 gives 0x0E00. The eighth glyph starts at x 81 and ends at 88.
    for (int i = 0; i < 8; ++i) Run(Glyph(kMain, kW, 4 + 11 * i, 6, uint16_t(i << 9 | (7 - i) << 1), 1));
    Run(Glyph(kMain, kW, 4, 24, 0x000F, 1));
    Run(Fill(kMain, kW, 20, 22, 60, 14, 0x0F80));
    Run(Glyph(kMain, kW, 24, 25, 0x0FFF, 1));  // over a coloured field, the field shows around it
    Expect("glyph");
}

TEST_F(SimGolden, Copy16) {
    Run(Screen());
    Run(Image(kMain, kW, 4, 4, 1));
    Run(Image(kMain, kW, 30, 20, 1));
    Run(Image(kMain, kW, 70, 44, 1));
    Expect("copy16");
}

// Sizes are 8 x 8, 16 x 16 and 16 x 32 for the glyphs, and 32 x 32 and 16 x 16 for the images,
// side by side inside 96 x 64.
TEST_F(SimGolden, Scaling) {
    Run(Screen());
    Run(Fill(kMain, kW, 0, 0, kW, kH, 0x0FFF));
    Run(Glyph(kMain, kW, 2, 2, 0x0800, 1));
    Run(Glyph(kMain, kW, 12, 2, 0x0080, 2));
    Run(Glyph(kMain, kW, 30, 2, 0x0008, 4));
    Run(Image(kMain, kW, 48, 2, 2));
    Run(Image(kMain, kW, 48, 36, 1));
    Expect("scale");
}

TEST_F(SimGolden, Clipping) {
    Run(Screen());
    // The clip words and the clipped drawing (clipping mode 3) go in one sequence. The 32 x 64
    // image is cut to the 40 x 30 window at (10, 8).
    Run(Concat({Clip(kMain, kW, 10, 8, 40, 30), Image(kMain, kW, 0, 0, 4, 3)}));
    Run(Concat({Clip(kMain, kW, 56, 10, 30, 40), Fill(kMain, kW, 50, 30, 40, 30, 0x0F0F, 3)}));
    Run(Concat({Clip(kMain, kW, 60, 4, 6, 50), Glyph(kMain, kW, 56, 2, 0x00FF, 4, 3)}));
    // This fill has no clipping mode, so it covers the bottom four rows whatever window was set
    // before.
    Run(Fill(kMain, kW, 0, 60, 96, 4, 0x0880));
    Expect("clip");
}

TEST_F(SimGolden, BothLayers) {
    // The null picture reaches ReadChecker, which ignores its bitmap argument and paints the
    // checkerboard.
    SimImportBackground(nullptr, nullptr, kW, kH);
    const int32_t aw = 40, ah = 30;
    // The 40 x 30 additional layer at offset (66, 40) reaches to x 105 and y 69, beyond the 96 x
    // 64 main layer.
    Run(Concat({Screen(8), {EncodeAddAddress(kAdd), EncodeAddSize(aw, ah), EncodeAddOffset(66, 40)}}));
    // Main layer: a bright field with a transparent window and a shadowed band.
    Run(Fill(kMain, kW, 0, 0, kW, kH, 0x0F84));
    Run(Fill(kMain, kW, 6, 6, 30, 24, 0x4000));
    Run(Fill(kMain, kW, 6, 40, 36, 12, 0x6000));
    Run(Glyph(kMain, kW, 40, 6, 0x0008, 2));
    // Additional layer: the image, a transparent hole and a shadowed corner; half of it lies
    // outside the main layer and is not shown.
    Run(Fill(kAdd, aw, 0, 0, aw, ah, 0x008F));
    Run(Image(kAdd, aw, 2, 2, 1));
    Run(Fill(kAdd, aw, 22, 4, 12, 10, 0x4000));
    Run(Fill(kAdd, aw, 20, 18, 20, 12, 0x6000));
    Run(Concat({Screen(8), {EncodeAddAddress(kAdd), EncodeAddSize(aw, ah), EncodeAddOffset(66, 40)}}));
    // Attribute-only flag on: transparent and shadow pixels let the checkerboard video show.
    ga::Background b;
    b.red4 = 0x1;
    b.green4 = 0x2;
    b.blue4 = 0x4;
    b.layerMode = 8;
    b.attributeOnly = true;
    // The background word repeats Screen(8)'s colour and mode, so only attributeOnly changes.
    Run({EncodeBackground(b)});
    Expect("layers");
}
