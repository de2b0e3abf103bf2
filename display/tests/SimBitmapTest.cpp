// SimBitmap: buffers, layer conversion, fill, layer copy, blend and transfer mapping.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/SimBitmap.h"

namespace {

// One pixel as its three channels in buffer order, blue first; the defaulted comparison lets
// EXPECT_EQ check a whole pixel at once.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

// Reads the three bytes that PixelAt gives for (x, y) as blue, green, red, in that order.
Bgr ColourAt(const SimBitmap& bm, int32_t x, int32_t y) {
    const uint8_t* p = bm.PixelAt(x, y);
    return Bgr{p[0], p[1], p[2]};
}

// A layer bitmap of the given kind over a small memory area, with its own palette.
struct Layer {
    // Zeroed layer memory, so every pixel a test does not write holds the value 0.
    std::vector<uint8_t> mem = std::vector<uint8_t>(256, 0);
    uint16_t palette[256] = {};
    SimBitmap bm;
    // The bitmap is set up as kind, size, position, then memory at offset 0 and the palette. Tests
    // only write to mem and palette after this.
    Layer(int32_t kind, int32_t w, int32_t h, int32_t x = 0, int32_t y = 0) {
        bm.SetKind(kind);
        bm.SetSize(w, h);
        bm.SetPosition(x, y);
        bm.SetMemory(mem.data(), mem.size(), 0);
        bm.SetPalette(palette);
    }
};

}  // namespace

// Each row gives a kind, a size, whether memory and a palette are attached, and the
// AllocateBuffers result. The limits pass at 2048 x 1024 and fail at 2049 wide, 1025 high or 0
// high. A picture needs neither memory nor palette. A 16-bit layer needs memory and a 2-bit layer
// needs a palette, while RGB565 works without a palette.
TEST(SimBitmap, AllocationChecks) {
    struct Case {
        const char* what;
        int32_t kind, w, h;
        bool memory, palette;
        int32_t want;
    } cases[] = {
        {"too wide", SimBitmap::KIND_PICTURE, 2049, 10, false, false, SimBitmap::RESULT_SIZE},
        {"no height", SimBitmap::KIND_PICTURE, 10, 0, false, false, SimBitmap::RESULT_SIZE},
        {"too high", SimBitmap::KIND_PICTURE, 10, 1025, false, false, SimBitmap::RESULT_SIZE},
        {"picture needs nothing", SimBitmap::KIND_PICTURE, 2048, 1024, false, false, SimBitmap::RESULT_OK},
        {"16-bit without memory", SimBitmap::KIND_16BIT, 4, 4, false, true, SimBitmap::RESULT_INCOMPATIBLE},
        {"2-bit without palette", SimBitmap::KIND_2BIT, 4, 4, true, false, SimBitmap::RESULT_INCOMPATIBLE},
        {"no kind", SimBitmap::KIND_NONE, 4, 4, true, true, SimBitmap::RESULT_INCOMPATIBLE},
        {"RGB565 without palette", SimBitmap::KIND_RGB565, 4, 4, true, false, SimBitmap::RESULT_OK},
    };
    // One memory and palette serve every case and are attached only when the case's flags ask for
    // them.
    uint8_t mem[64] = {};
    uint16_t pal[256] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimBitmap bm;
        bm.SetKind(c.kind);
        bm.SetSize(c.w, c.h);
        if (c.memory) bm.SetMemory(mem, sizeof mem, 0);
        if (c.palette) bm.SetPalette(pal);
        EXPECT_EQ(bm.AllocateBuffers(), c.want);
    }
    SimBitmap bm;
    bm.SetKind(SimBitmap::KIND_PICTURE);
    bm.SetSize(5, 3);
    // A 5-pixel picture row is 15 bytes, and the stride rounds it up to the next multiple of 4,
    // giving 16.
    ASSERT_EQ(bm.AllocateBuffers(), 0);
    EXPECT_EQ(bm.Stride(), 16);  // 15 bytes padded to 4
    bm.SetMemory(mem, sizeof mem, 0);
    // Kind 9 is none of the kinds tested here, so Update rejects it even though memory is
    // attached.
    bm.SetKind(9);
    EXPECT_EQ(bm.Update(0), SimBitmap::RESULT_UNSUPPORTED);
}

// Fill's arguments run red, green, blue, attribute, then x, y, width, height.
TEST(SimBitmap, RowsAreStoredBottomUp) {
    SimBitmap bm;
    bm.SetKind(SimBitmap::KIND_PICTURE);
    bm.SetSize(3, 2);
    ASSERT_EQ(bm.Fill(10, 20, 30, 1, 0, 0, 3, 1), 0);  // top row
    // A 3-pixel row is 9 bytes padded to 12, so the top row of a 2-row picture starts at byte 12.
    EXPECT_EQ(bm.Pixels()[12 + 0], 30);                // last buffer row, blue first
    EXPECT_EQ(bm.Pixels()[12 + 1], 20);
    EXPECT_EQ(bm.Pixels()[12 + 2], 10);
    EXPECT_EQ(bm.Pixels()[0], 0);
    // Attributes take one byte per pixel with no padding, so index 3 is the first pixel of the top
    // row.
    EXPECT_EQ(bm.Attributes()[3], 1);
    EXPECT_EQ(bm.Attributes()[0], 0);
}

// 0x1B is binary 00 01 10 11, and each 2-bit value v picks palette entry 252 + v. Pixel 0 takes
// the highest two bits, so pixels 0 to 3 get entries 252 to 255. Each palette nibble is scaled by
// 17: 0x0F00 gives red 255. Entry 0x2FFF gives white with attribute 2.
TEST(SimBitmap, TwoBitLayerUsesTheLastFourPaletteEntries) {
    Layer l(SimBitmap::KIND_2BIT, 4, 1);
    l.mem[0] = 0x1B;
    l.palette[252] = 0x0F00;
    l.palette[253] = 0x00F0;
    l.palette[254] = 0x000F;
    l.palette[255] = 0x2FFF;
    ASSERT_EQ(l.bm.Update(0), 0);
    EXPECT_EQ(ColourAt(l.bm, 0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(ColourAt(l.bm, 1, 0), (Bgr{0, 255, 0}));
    EXPECT_EQ(ColourAt(l.bm, 2, 0), (Bgr{255, 0, 0}));
    EXPECT_EQ(ColourAt(l.bm, 3, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(l.bm.AttributeAt(3, 0), 2);
}

// With bit 15 set, a 16-bit value is a direct colour. Bits 13 and 14 hold the attribute, and red,
// green and blue sit in the nibbles at bits 8, 4 and 0, each scaled by 17. For example, 0xE123 has
// attribute 3 and red 0x11, green 0x22, blue 0x33. With bit 15 clear, the value selects a palette
// entry, and the attribute comes from that entry: 0x1C3F lands on entry 0xFF and 0x5C3F on entry
// 0xE1.
TEST(SimBitmap, LayerPixelFormats) {
    struct Case {
        const char* what;
        int32_t kind;
        uint16_t value;
        Bgr want;
        int attribute;
    } cases[] = {
        {"RGB565 red", SimBitmap::KIND_RGB565, 0xF800, {0, 0, 255}, 0},
        {"RGB565 green", SimBitmap::KIND_RGB565, 0x07E0, {0, 255, 0}, 0},
        {"direct half", SimBitmap::KIND_16BIT, 0xBFFF, {255, 255, 255}, 1},
        {"direct shadow", SimBitmap::KIND_16BIT, 0xE123, {0x33, 0x22, 0x11}, 3},
        {"indexed B in phase 0", SimBitmap::KIND_16BIT, 0x1C3F, {0x11, 0x11, 0x11}, 0},
        {"indexed A in phase 0", SimBitmap::KIND_16BIT, 0x5C3F, {0xEE, 0xEE, 0xEE}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer l(c.kind, 1, 1);
        // The layer stores each 16-bit value little-endian, low byte first.
        l.mem[0] = uint8_t(c.value);
        l.mem[1] = uint8_t(c.value >> 8);
        l.palette[0xFF] = 0x0111;
        l.palette[0xE1] = 0x1EEE;
        ASSERT_EQ(l.bm.Update(0), 0);
        EXPECT_EQ(ColourAt(l.bm, 0, 0), c.want);
        EXPECT_EQ(l.bm.AttributeAt(0, 0), c.attribute);
    }
}

// Eight bytes of 0xFF are read from offset 6. Only pixel 0 (bytes 6 and 7) lies inside them and
// reads as 0xFFFF, which is white in RGB565. Every other pixel reads as 0, which is black.
TEST(SimBitmap, LayerMemoryOutsideTheAreaReadsAsZero) {
    std::vector<uint8_t> mem(8, 0xFF);
    SimBitmap bm;
    bm.SetKind(SimBitmap::KIND_RGB565);
    bm.SetSize(4, 2);  // 16 bytes wanted, 2 of them (at offset 6) inside the area
    bm.SetMemory(mem.data(), mem.size(), 6);
    ASSERT_EQ(bm.Update(0), 0);
    EXPECT_EQ(ColourAt(bm, 0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(ColourAt(bm, 1, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(ColourAt(bm, 3, 1), (Bgr{0, 0, 0}));

    // A 16-bit layer straddling the end: the pixel inside is read, the rest is index 0.
    uint16_t pal[256] = {};
    pal[0] = 0x000F;
    SimBitmap wide;
    wide.SetKind(SimBitmap::KIND_16BIT);
    wide.SetSize(4, 1);
    wide.SetMemory(mem.data(), mem.size(), 6);
    wide.SetPalette(pal);
    ASSERT_EQ(wide.Update(0), 0);
    // Inside the memory the pixel is 0xFFFF: bit 15 is set, the attribute bits are both set and
    // the colour is white. Outside it, 0 has bit 15 clear, so the pixel takes palette entry 0,
    // which is blue.
    EXPECT_EQ(ColourAt(wide, 0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(wide.AttributeAt(0, 0), 3);
    EXPECT_EQ(ColourAt(wide, 1, 0), (Bgr{255, 0, 0}));
    // Wholly before the memory start.
    wide.SetMemory(mem.data(), mem.size(), -100);
    ASSERT_EQ(wide.Update(0), 0);
    EXPECT_EQ(ColourAt(wide, 0, 0), (Bgr{255, 0, 0}));
}

// The first Update converts the all-zero memory, so every pixel starts black. This lets the later
// checks see which pixels the partial updates touched.
TEST(SimBitmap, RectangleUpdateConvertsOnlyTheRectangle) {
    Layer l(SimBitmap::KIND_16BIT, 4, 4, 10, 20);
    ASSERT_EQ(l.bm.Update(0), 0);
    // Writing only the high byte of each of the 16 pixels makes each one 0x8F00, which is direct
    // red.
    for (size_t i = 0; i < 32; i += 2) l.mem[i + 1] = 0x8F;  // every pixel red
    // Rectangle coordinates are on screen and inclusive. With the layer at (10, 20), {11, 21, 12,
    // 21} covers layer columns 1 and 2 of row 1.
    SimRect r{11, 21, 12, 21};                               // columns 1-2 of row 1
    ASSERT_EQ(l.bm.UpdateRect(r, 0), 0);
    EXPECT_EQ(ColourAt(l.bm, 1, 1), (Bgr{0, 0, 255}));
    EXPECT_EQ(ColourAt(l.bm, 2, 1), (Bgr{0, 0, 255}));
    EXPECT_EQ(ColourAt(l.bm, 0, 1), (Bgr{0, 0, 0}));
    EXPECT_EQ(ColourAt(l.bm, 1, 0), (Bgr{0, 0, 0}));
    ASSERT_EQ(l.bm.UpdateLine(23, 0), 0);
    EXPECT_EQ(ColourAt(l.bm, 3, 3), (Bgr{0, 0, 255}));
    EXPECT_EQ(ColourAt(l.bm, 3, 2), (Bgr{0, 0, 0}));
}

// The screen is filled with red 1, green 2, blue 3 and attribute 0, which reads back as Bgr{3, 2,
// 1}. Layer pixels with attribute 0 or 1 copy both their colour and their attribute. Pixels with
// attribute 2 or 3 leave the screen colour as it was. Their attribute is copied only when
// attributeOnly is set; otherwise it stays 0.
TEST(SimBitmap, CopyLayerByAttribute) {
    SimBitmap screen;
    screen.SetKind(SimBitmap::KIND_PICTURE);
    screen.SetSize(4, 1);
    ASSERT_EQ(screen.Fill(1, 2, 3, 0, 0, 0, 4, 1), 0);
    Layer l(SimBitmap::KIND_16BIT, 4, 1);
    // Bits 13 and 14 of 0x8F00, 0xAF00, 0xCF00 and 0xEF00 give attributes 0 to 3 on the same red.
    const uint16_t px[4] = {0x8F00, 0xAF00, 0xCF00, 0xEF00};  // red with attributes 0-3
    for (int i = 0; i < 4; ++i) {
        l.mem[2 * i] = uint8_t(px[i]);
        l.mem[2 * i + 1] = uint8_t(px[i] >> 8);
    }
    for (bool attributeOnly : {false, true}) {
        SCOPED_TRACE(attributeOnly);
        // The screen is refilled each pass, so the first pass's attributes cannot carry into the
        // second.
        ASSERT_EQ(screen.Fill(1, 2, 3, 0, 0, 0, 4, 1), 0);
        ASSERT_EQ(screen.CopyLayer(&l.bm, 0, 0, 4, 1, 0, attributeOnly), 0);
        EXPECT_EQ(ColourAt(screen, 0, 0), (Bgr{0, 0, 255}));
        EXPECT_EQ(screen.AttributeAt(0, 0), 0);
        EXPECT_EQ(ColourAt(screen, 1, 0), (Bgr{0, 0, 255}));
        EXPECT_EQ(screen.AttributeAt(1, 0), 1);
        EXPECT_EQ(ColourAt(screen, 2, 0), (Bgr{3, 2, 1}));
        EXPECT_EQ(screen.AttributeAt(2, 0), attributeOnly ? 2 : 0);
        EXPECT_EQ(ColourAt(screen, 3, 0), (Bgr{3, 2, 1}));
        EXPECT_EQ(screen.AttributeAt(3, 0), attributeOnly ? 3 : 0);
    }
}

// The display colour is Bgr{51, 100, 200} and the source colour is Bgr{10, 20, 30}. Attribute 0
// takes the source. Attribute 1 averages the two with truncation: (10 + 51) / 2 = 30 and (30 +
// 200) / 2 = 115. Attribute 2 keeps the display colour. Attribute 3 halves the display colour, for
// example 51 / 2 = 25. In each case the result has attribute 0.
TEST(SimBitmap, BlendByAttribute) {
    struct Case {
        int attribute;
        Bgr want;
    } cases[] = {{0, {10, 20, 30}}, {1, {30, 60, 115}}, {2, {51, 100, 200}}, {3, {25, 50, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        SimBitmap display, src;
        for (SimBitmap* b : {&display, &src}) {
            b->SetKind(SimBitmap::KIND_PICTURE);
            b->SetSize(2, 2);
        }
        ASSERT_EQ(display.Fill(200, 100, 51, 0, 0, 0, 2, 2), 0);
        ASSERT_EQ(src.Fill(30, 20, 10, uint8_t(c.attribute), 0, 0, 2, 2), 0);
        ASSERT_EQ(display.Blend(&src, 0, 0, 2, 2, 0), 0);
        EXPECT_EQ(ColourAt(display, 1, 1), c.want);
        EXPECT_EQ(display.AttributeAt(1, 1), 0);
    }
    SimBitmap display;
    EXPECT_EQ(display.Blend(nullptr, 0, 0, 1, 1, 0), SimBitmap::RESULT_NO_SOURCE);
}

// The layer is 10 x 8 pixels at screen (100, 50), with its memory from offset 0x100 and a pitch of
// 20 bytes. A transfer is accepted only when it has kind 1, starts inside the layer and has width
// + step equal to the pitch of 10, unless it spans one line. The returned rectangle is inclusive
// and clamped to the layer. For example, row 2, column 3 with width 4 and height 3 gives {103, 52,
// 106, 54]. Starting at row 7, column 8 with width 5 and height 4 is cut to columns 8 and 9 of row
// 7. Each rejected case returns 3 and an all-zero rectangle.
TEST(SimBitmap, MapTransferOntoLayer) {
    std::vector<uint8_t> mem(0x1000);
    uint16_t pal[256] = {};
    SimBitmap layer;
    layer.SetKind(SimBitmap::KIND_16BIT);
    layer.SetSize(10, 8);
    layer.SetPosition(100, 50);
    layer.SetMemory(mem.data(), mem.size(), 0x100);
    layer.SetPalette(pal);
    struct Case {
        const char* what;
        int32_t kind;
        int32_t offset, width, step, height;
        int32_t want;
        SimRect rect;
    } cases[] = {
        {"inside", 1, 0x100 + 2 * (2 * 10 + 3), 4, 6, 3, 0, {103, 52, 106, 54}},
        {"one line, any step", 1, 0x100 + 2 * 5, 2, 99, 1, 0, {105, 50, 106, 50}},
        {"clamped to the layer", 1, 0x100 + 2 * (7 * 10 + 8), 5, 5, 4, 0, {108, 57, 109, 57}},
        {"8-bit onto 16-bit", 0, 0x100, 4, 6, 3, 3, {0, 0, 0, 0}},
        {"before the layer", 1, 0xFE, 4, 6, 3, 3, {0, 0, 0, 0}},
        {"other pitch", 1, 0x100, 4, 5, 3, 3, {0, 0, 0, 0}},
        {"past the layer", 1, 0x100 + 2 * 80 + 2, 4, 6, 1, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields run kind, start pointer, width, step and height.
        SimTransferInfo t{c.kind, mem.data() + c.offset, c.width, c.step, c.height};
        // The -1 fill shows that MapTransfer writes every field of the rectangle, even when it
        // rejects the transfer.
        SimRect r{-1, -1, -1, -1};
        EXPECT_EQ(layer.MapTransfer(&r, &t), c.want);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    SimRect r;
    EXPECT_EQ(layer.MapTransfer(&r, nullptr), SimBitmap::RESULT_NO_SOURCE);
}

// The layer starts at screen x 100, so x 102 reads layer column 2, at bytes 4 and 5.
TEST(SimBitmap, PixelInfoReadsTheLayerColumn) {
    Layer l(SimBitmap::KIND_16BIT, 4, 1, 100, 0);
    l.mem[2 * 2] = 0x21;
    l.mem[2 * 2 + 1] = 0xA3;  // 0xA321: red 3, green 2, blue 1, attribute 1
    int32_t kind = -1, value = -1;
    // Before Update, GetPixelInfo returns -1 and sets kind to 5.
    EXPECT_EQ(l.bm.GetPixelInfo(&kind, &value, 102, 0), -1);  // content not converted yet
    EXPECT_EQ(kind, 5);
    ASSERT_EQ(l.bm.Update(0), 0);
    EXPECT_EQ(l.bm.GetPixelInfo(&kind, &value, 102, 0), 0);
    EXPECT_EQ(kind, SimBitmap::KIND_16BIT);
    // The value packs red in the low byte, then green and blue, with the attribute in the top
    // byte. For 0xA321 that gives 0x33, 0x22, 0x11 and attribute 1.
    EXPECT_EQ(value, 0x33 + 0x22 * 256 + 0x11 * 65536 + 1 * 16777216);
    // Screen x 99 is left of the layer, so the call returns -1 with kind 5 and value 0.
    EXPECT_EQ(l.bm.GetPixelInfo(&kind, &value, 99, 0), -1);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(value, 0);
}
