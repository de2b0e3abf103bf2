// Instruction word fields, the format selector and the colour formats of the graphics memory.
#include <gtest/gtest.h>

#include "gdi/GaWords.h"

using namespace ga;

TEST(GaWords, OperandDecoding) {
    struct Case {
        uint32_t word;
        uint32_t opcode, flags, operand;
        int32_t offset;
    } cases[] = {
        {0x00015000, 5, 0, 0x000001, 1},         // WidthOut 1, height 0
        {0x00015001, 5, 0, 0x010001, 0x010001},  // WidthOut 1, height 1
        {0xFFFF20FF, 2, 0, 0xFFFFFF, -1},        // address operand -1
        {0x00002880, 2, 8, 0x800000, -0x800000}, // most negative offset, start bit
        {0x12343A7F, 3, 0xA, 0x7F1234, 0x7F1234},
    };
    // Traced: the opcode is bits 12-15 and the flags bits 8-11. The 24-bit operand takes bits
    // 16-31 as its low 16 bits and bits 0-7 as its top byte, so 0x00015001 gives 0x01 << 16 |
    // 0x0001 = 0x010001. OffsetOf sign-extends the operand, turning 0xFFFFFF into -1 and 0x800000
    // into -0x800000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(OpcodeOf(c.word), c.opcode);
        EXPECT_EQ(FlagsOf(c.word), c.flags);
        EXPECT_EQ(OperandOf(c.word), c.operand);
        EXPECT_EQ(OffsetOf(c.word), c.offset);
        EXPECT_EQ(MakeWord(c.opcode, c.flags, c.operand), c.word);
    }
    // Field(word, position, length) takes length bits starting at position: bits 16-26 hold
    // WidthOut and bits 0-9 hold the height, both 1 here.
    EXPECT_EQ(Field(0x00015001, 16, 11), 1u);
    EXPECT_EQ(Field(0x00015001, 0, 10), 1u);
}

TEST(GaWords, ByteOrderInMemoryIsLittleEndian) {
    uint8_t b[4];
    WriteWord(b, 0x00015001);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[1], 0x50);
    EXPECT_EQ(b[2], 0x01);
    EXPECT_EQ(b[3], 0x00);
    EXPECT_EQ(ReadWord(b), 0x00015001u);
}

TEST(GaWords, FormatSelectorTable) {
    struct Case {
        uint32_t selector;
        bool ok;
        uint32_t format, mode;
    } cases[] = {
        {0, true, 0, 0},  {1, true, 0, 1},  {6, true, 1, 2},  {15, true, 3, 3}, {16, true, 4, 2},
        {17, true, 4, 0}, {18, true, 4, 1}, {19, true, 5, 1}, {20, true, 6, 4}, {21, false, 0, 0},
        {31, false, 0, 0},
    };
    // Selectors 0 to 20 map to a (format, mode) pair, and FormatToSelector maps the pair back. 21
    // and above are refused, and a pair with no selector, such as format 5 mode 0, gives -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        uint32_t f = 99, m = 99;
        ASSERT_EQ(SelectorToFormat(c.selector, f, m), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(f, c.format);
        EXPECT_EQ(m, c.mode);
        EXPECT_EQ(FormatToSelector(f, m), int32_t(c.selector));
    }
    EXPECT_EQ(FormatToSelector(5, 0), -1);
}

TEST(GaWords, TransferModeFieldsRoundTrip) {
    TransferMode m;
    m.attribute = 2;
    m.doubleWidth = true;
    m.selector = 20;
    m.transparency = true;
    m.clipping = 3;
    m.lastLineColour = true;
    m.quadHeight = true;
    // The second argument sets the word's start bit.
    const uint32_t w = EncodeMode(m, true);
    EXPECT_EQ(OpcodeOf(w), uint32_t(OP_MODE));
    EXPECT_TRUE(StartOf(w));
    const TransferMode d = DecodeMode(w);
    EXPECT_EQ(d.attribute, 2u);
    // doubleHeight was left unset and decodes as false, so the bits of the other fields do not
    // spill into it.
    EXPECT_FALSE(d.doubleHeight);
    EXPECT_TRUE(d.doubleWidth);
    EXPECT_EQ(d.selector, 20u);
    EXPECT_TRUE(d.transparency);
    EXPECT_EQ(d.clipping, 3u);
    EXPECT_TRUE(d.lastLineColour);
    EXPECT_TRUE(d.quadHeight);
    // The graphics library's blit mode word for 1-bit sources on 16-bit targets: format 0, mode 1.
    EXPECT_EQ(DecodeMode(0x00207000).selector, 1u);
    EXPECT_EQ(DecodeMode(0x02607000).selector, 19u);
}

TEST(GaWords, ClipStepIsSplitOverTwoWords) {
    const uint32_t step = 0x5A7;  // 11 bits
    const uint32_t a = EncodeClipAddress(0x100, step);
    const uint32_t b = EncodeClipSize(320, 240, step);
    EXPECT_EQ(OpcodeOf(a), 0u);
    EXPECT_EQ(FlagsOf(a), step & 0xF);
    EXPECT_EQ(OpcodeOf(b), 1u);
    EXPECT_EQ(Field(b, 16, 11), 320u);
    EXPECT_EQ(Field(b, 2, 10), 240u);
    // Worked: step 0x5A7 leaves 0x7 in the address word's flags. The size word keeps 0x5A0 as bits
    // 4-8 (26) in bits 27-31 and bits 9-10 (2) in bits 0-1, and 26 << 4 | 2 << 9 = 0x5A0. Width
    // sits in bits 16-26 and height in bits 2-11.
    EXPECT_EQ(Field(b, 27, 5) << 4 | Field(b, 0, 2) << 9, step & ~0xFu);
}

TEST(GaWords, AdditionalLayerOffsetIsSignAndMagnitude) {
    struct Case {
        int32_t dx, dy;
        uint32_t word;
    } cases[] = {
        {-3, 0, 0x0803C000},
        {3, 0, 0x0003C000},
        {0, -5, 0x0000C405},
        {-2047, -1023, 0x0FFFC7FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Each offset is a sign bit plus a magnitude, not two's complement. dx uses bits 16-26
        // with its sign in bit 27, and dy uses bits 0-9 with its sign in bit 10, so -5 is 0x405,
        // and -2047, -1023 set all of bits 0-10 and 16-27.
        EXPECT_EQ(EncodeAddOffset(c.dx, c.dy), c.word);
        int32_t dx = 0, dy = 0;
        DecodeAddOffset(c.word, dx, dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
}

TEST(GaWords, PaletteWordBelongsToTheUnitByBit8) {
    const uint32_t gaWord = EncodePaletteRegister(7, 0x1234);
    const uint32_t sruWord = EncodeSruPalette(7, 0x1234);
    EXPECT_FALSE(IsRefreshUnitWord(gaWord));
    EXPECT_TRUE(IsRefreshUnitWord(sruWord));
    EXPECT_EQ(gaWord | kSruPaletteBit, sruWord);
    // Opcodes 8 to 12 and 15 belong to the refresh unit whatever their other bits are; for palette
    // words, bit 8 alone decides.
    for (uint32_t op : {8u, 9u, 10u, 11u, 12u, 15u}) EXPECT_TRUE(IsRefreshUnitWord(op << 12)) << op;
    for (uint32_t op : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 14u}) EXPECT_FALSE(IsRefreshUnitWord(op << 12)) << op;
}

TEST(GaWords, BackgroundWordFields) {
    const uint32_t w = 0xE5A9F01Cu | (OP_BACKGROUND << 12);
    const Background b = DecodeBackground(w);
    EXPECT_EQ(b.layerMode, 0xCu);
    EXPECT_TRUE(b.attributeOnly);
    EXPECT_EQ(b.blue4, 0x9u);
    EXPECT_EQ(b.green4, 0xAu);
    EXPECT_EQ(b.red4, 0x5u);
    EXPECT_EQ(b.attribute, 2u);
    EXPECT_TRUE(b.spare30);
    EXPECT_TRUE(b.spare31);
    EXPECT_EQ(EncodeBackground(b), w);
}

TEST(GaWords, ColourConversions) {
    struct Case {
        const char* what;
        Rgb got;
        Rgb want;
    } cases[] = {
        {"direct 0xBFFF", DirectToRgb(0xBFFF), {255, 255, 255, 1}},
        {"direct 0xE123", DirectToRgb(0xE123), {0x11, 0x22, 0x33, 3}},
        {"rgb565 red", Rgb565ToRgb(0xF800), {255, 0, 0, 0}},
        {"rgb565 green", Rgb565ToRgb(0x07E0), {0, 255, 0, 0}},
        {"rgb565 blue", Rgb565ToRgb(0x001F), {0, 0, 255, 0}},
        {"rgb565 mid", Rgb565ToRgb(0x8410), {132, 130, 132, 0}},
        {"palette entry", PaletteEntryToRgb(0xA5F0), {0x55, 0xFF, 0x00, 2}},
    };
    // Worked for rgb565 0x8410: red 16, green 32 and blue 16 expand to 132, 130 and 132. Direct
    // values hold 4-bit red, green and blue in bits 8-11, 4-7 and 0-3 with the attribute in bits
    // 13-14 (0xE123 gives 3). The palette entry 0xA5F0 gives attribute 2, from bits 14-15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.r, c.want.r);
        EXPECT_EQ(c.got.g, c.want.g);
        EXPECT_EQ(c.got.b, c.want.b);
        EXPECT_EQ(c.got.attribute, c.want.attribute);
    }
    EXPECT_EQ(Expand4(0xF), 255);
    EXPECT_EQ(Expand5(0x1F), 255);
    EXPECT_EQ(Expand6(0x3F), 255);
    // These match shifting left and refilling the low bits from the top ones: 1 << 3 | 1 >> 2 = 8
    // and 1 << 2 | 1 >> 4 = 4.
    EXPECT_EQ(Expand5(1), 8);
    EXPECT_EQ(Expand6(1), 4);
}

TEST(GaWords, IndexedPixelPhaseTable) {
    EXPECT_EQ(IndexA(0x1C3F), 0xE1u);
    EXPECT_EQ(IndexB(0x1C3F), 0xFFu);
    for (int32_t phase = 0; phase < 6; ++phase) EXPECT_EQ(IndexedEntry(0x0000, phase), 0u);
    // Class 3 shows A for phases 0-2 and B for 3-5; class 0 shows A in phases 2 and 5.
    const uint16_t class3 = 0x6000 | 0x1C3F, class0 = 0x1C3F;
    // The class sits in bits 13-14, so 0x6000 makes class 3 and the plain value is class 0.
    const uint32_t want3[6] = {0xE1, 0xE1, 0xE1, 0xFF, 0xFF, 0xFF};
    const uint32_t want0[6] = {0xFF, 0xFF, 0xE1, 0xFF, 0xFF, 0xE1};
    for (int32_t phase = 0; phase < 6; ++phase) {
        EXPECT_EQ(IndexedEntry(class3, phase), want3[phase]) << phase;
        EXPECT_EQ(IndexedEntry(class0, phase), want0[phase]) << phase;
    }
}
