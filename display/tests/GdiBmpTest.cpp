// Bitmaps, palettes of bitmaps and the decoding of static bitmap streams.
#include "GdiTestSupport.h"
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One decode case. The first stream byte is the coding kind: 0 copies the remaining bytes, 1 and 2
// code runs of bytes or of 16-bit words, and any other kind is refused.
struct StreamCase {
    const char* name;
    Bytes stream;
    size_t outLength;
    Bytes expected;   // empty: refused with GDI_ERR_CORRUPTED_RESOURCE
};

class StreamDecodeTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamDecodeTest, DecodesExactlyThePixelBytes)
{
    const StreamCase& c = GetParam();
    // A guard behind the output catches any write past it.
    Bytes out(c.outLength + 16, 0xEE);
    uint16_t err = GdiBmpDecodeStream(c.stream.data(), c.stream.size(), out.data(), c.outLength);
    for (size_t i = c.outLength; i < out.size(); ++i)
        ASSERT_EQ(0xEE, out[i]) << "written past the output at " << i;
    if (c.expected.empty()) {
        EXPECT_EQ(GDI_ERR_CORRUPTED_RESOURCE, err);
        return;
    }
    ASSERT_EQ(GDI_OK, err);
    EXPECT_EQ(c.expected, Bytes(out.begin(), out.begin() + long(c.outLength)));
}

// 254 as a byte, read as the count -2: copy the next two values literally.
const uint8_t N2 = uint8_t(-2);
// Traced from ByteRuns: after kind 1, a group starts with a repeat count (2) followed by runs. A
// positive count repeats one byte (5 times 9), a negative one copies bytes (7, 8), 0 ends the
// group, and a 0 where a repeat count is due ends the stream, so those 7 bytes come out twice.
// Word runs use the same layout in little-endian 16-bit words after one byte that is not read as a
// count (0xFF in WordRuns). Each refused case produces more or fewer bytes than outLength, or ends
// before its terminators.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamDecodeTest,
    ::testing::Values(
        StreamCase{"Raw", {0, 1, 2, 3}, 3, {1, 2, 3}},
        StreamCase{"RawTooShort", {0, 1, 2}, 3, {}},
        StreamCase{"ByteRuns", {1, 2, 5, 9, N2, 7, 8, 0, 0}, 14, {9, 9, 9, 9, 9, 7, 8, 9, 9, 9, 9, 9, 7, 8}},
        StreamCase{"ByteRunsTwoGroups", {1, 1, 3, 4, 0, 3, 1, 5, 0, 0}, 6, {4, 4, 4, 5, 5, 5}},
        StreamCase{"WordRuns", {2, 0xFF, 1, 0, 2, 0, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0xBC, 0x9A, 0, 0, 0, 0},
                   8, {0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
        StreamCase{"RunPastTheOutput", {1, 1, 20, 9, 0, 0}, 14, {}},
        StreamCase{"RepeatPastTheOutput", {1, 200, 5, 9, 0, 0}, 14, {}},
        StreamCase{"CopyPastTheOutput", {1, 1, uint8_t(-100), 1, 2, 0, 0}, 2, {}},
        StreamCase{"CopyPastTheStream", {1, 1, uint8_t(-4), 1, 2}, 4, {}},
        StreamCase{"MissingGroupEnd", {1, 1, 2, 9}, 2, {}},
        StreamCase{"MissingStreamEnd", {1, 1, 2, 9, 0}, 2, {}},
        StreamCase{"FewerBytesThanThePixels", {1, 1, 2, 9, 0, 0}, 3, {}},
        StreamCase{"WordRunOddOutput", {2, 0, 1, 0, 1, 0, 7, 0, 0, 0, 0, 0}, 1, {}},
        StreamCase{"UnknownKind", {3, 0, 0}, 0, {}},
        StreamCase{"Empty", {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamDecodeOddAddressTest, WordRunsNeedNoAlignment)
{
    const Bytes stream = {2, 0, 3, 0, 2, 0, 0x21, 0x43, 0xFF, 0xFF, 0x65, 0x87, 0, 0, 0, 0};
    // The stream is copied to offsets 0 to 3 of a buffer, so its 16-bit counts and values start at
    // odd and even addresses alike. The result must not change: three repeats of two 0x4321 words,
    // then one copied 0x8765.
    for (size_t offset : {0, 1, 2, 3}) {
        Bytes buffer(offset + stream.size());
        std::memcpy(buffer.data() + offset, stream.data(), stream.size());
        Bytes out(18);
        ASSERT_EQ(GDI_OK, GdiBmpDecodeStream(buffer.data() + offset, stream.size(), out.data(), out.size()));
        EXPECT_EQ((Bytes{0x21, 0x43, 0x21, 0x43, 0x65, 0x87, 0x21, 0x43, 0x21, 0x43, 0x65, 0x87, 0x21, 0x43, 0x21,
                         0x43, 0x65, 0x87}),
                  out)
            << "offset " << offset;
    }
}

class BmpTest : public GdiFixture {
protected:
    BmpTest() : GdiFixture(4193280) {}
    GdiBitmapInfo Info(GDI_HANDLE h)
    {
        GdiBitmapInfo info{};
        GdiBmpGetInfo(h, &info);
        return info;
    }
    uint16_t RefCount(GDI_HANDLE h)
    {
        GdiResInfo info{};
        GdiResGetInfo(h, &info);
        return info.refCount;
    }
};

TEST_F(BmpTest, CreatedBitmapsHaveTheirSizeFormatAndPalette)
{
    GDI_HANDLE bmp = GdiBmpCreate(10, 10, 1);
    ASSERT_NE(0, bmp);
    GdiBitmapInfo info = Info(bmp);
    EXPECT_EQ(10, info.width);
    EXPECT_EQ(1, info.bpp);
    EXPECT_EQ(GDI_BMP_FORMAT_PACKED, info.format);
    // 10 x 10 pixels at 1 bit are 100 bits, rounded up to 13 bytes, so packed rows are not padded
    // to whole bytes.
    EXPECT_EQ(13u, GdiBmpPixelBytes(10, 10, 1));
    GdiPaletteInfo pal;
    GdiColorGetPaletteInfo(info.palette, &pal);
    // A 1-bit bitmap gets its own 2-entry palette, with no entry used yet.
    EXPECT_EQ(2, pal.capacity);
    EXPECT_EQ(0, pal.used);
    // base is taken while the small bitmap and its palette are alive, so releasing both must bring
    // usage below it.
    uint32_t base = UsedBytes();
    GDI_HANDLE big = GdiBmpCreate(2047, 1023, 16);
    ASSERT_NE(0, big);
    EXPECT_EQ(GDI_BMP_FORMAT_WORDS, Info(big).format);
    // 16-bit bitmaps have no palette: handle 0.
    EXPECT_EQ(0, Info(big).palette);
    GdiResRelease(big);
    GdiResRelease(bmp);
    EXPECT_LT(UsedBytes(), base) << "the bitmap's palette went with it";
    GDI_HANDLE rgb = GdiBmpCreateRgb(4, 4);
    EXPECT_EQ(GDI_BMP_FORMAT_RGB565, Info(rgb).format);
    EXPECT_EQ(16, Info(rgb).bpp);
    EXPECT_EQ(GDI_BMP_FORMAT_INDEX8, Info(GdiBmpCreate(4, 4, 8)).format);
}

struct CreateCase {
    int16_t width, height;
    uint16_t bpp;
};

class BmpCreateRefusedTest : public BmpTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(BmpCreateRefusedTest, RefusesOutOfRangeArguments)
{
    const CreateCase& c = GetParam();
    // A width above 2047, a height above 1023, depths 0, 3 and 32 and a negative width each panic
    // with illegal arguments. 2047 x 1023 at 16 bits was accepted above.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiBmpCreate(c.width, c.height, c.bpp));
}

INSTANTIATE_TEST_SUITE_P(Arguments, BmpCreateRefusedTest,
                         ::testing::Values(CreateCase{2048, 1, 8}, CreateCase{1, 1024, 8}, CreateCase{4, 4, 3},
                                           CreateCase{4, 4, 0}, CreateCase{4, 4, 32}, CreateCase{-1, 4, 8}));

TEST_F(BmpTest, SetPaletteTakesAndGivesReferences)
{
    GDI_HANDLE bmp = GdiBmpCreate(4, 4, 2);
    GDI_HANDLE own = Info(bmp).palette;
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    GdiColorRec c{1, 2, 3, 0};
    // A palette with no used entry is refused as incompatible. Once entry 3 is set, it is
    // accepted.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiBmpSetPalette(bmp, pal)) << "no entry used yet";
    GdiColorSetEntry(pal, 3, &c);
    GdiBmpSetPalette(bmp, pal);
    // The bitmap holds a reference beside the creator's, so the count is 2. The bitmap's own
    // palette lost its last reference, so its handle is gone.
    EXPECT_EQ(2, RefCount(pal));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, RefCount(own)) << "the old palette was released";
    // Passing 0 detaches the palette and gives back the bitmap's reference.
    GdiBmpSetPalette(bmp, 0);
    EXPECT_EQ(0, Info(bmp).palette);
    EXPECT_EQ(1, RefCount(pal));
    GDI_HANDLE map = GdiColorCreatePalette(GDI_PAL_INDEXMAP, 4);
    // Index-map palettes, handles of the wrong type and 16-bit bitmaps are each refused with their
    // own error. A null info pointer is an illegal argument.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiBmpSetPalette(bmp, map));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiBmpSetPalette(pal, pal));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiBmpSetPalette(bmp, bmp));
    GDI_HANDLE words = GdiBmpCreate(4, 4, 16);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_BITMAP, GdiBmpSetPalette(words, pal));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiBmpGetInfo(bmp, nullptr));
}

const uint16_t kEightColours[] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint16_t kSixteenColours[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Static palette sources of 8 and 16 colours, wrapped in descriptors so that bitmap sources can
// refer to them.
const GdiPaletteSource kPal8 = {1, 16, 8, kEightColours};
const GdiPaletteSource kPal16 = {1, 16, 16, kSixteenColours};
const GdiResDescriptor kPal8Desc = {GDI_RES_PALETTE, &kPal8, sizeof kPal8};
const GdiResDescriptor kPal16Desc = {GDI_RES_PALETTE, &kPal16, sizeof kPal16};

class StaticBmpTest : public BmpTest {
protected:
    // Counts the entries of the resource sharing table. Zero after a release means no loaded
    // resource is left in it.
    uint16_t SharingCount() { return GdiHashGetCount(GdiResSharingTable()); }
};

TEST_F(StaticBmpTest, StaticBitmapsBecomeOrdinaryBitmaps)
{
    static const uint8_t stream[] = {1, 2, 5, 9, uint8_t(-2), 7, 8, 0, 0};
    // 28 pixels at 4 bits make 14 bytes, exactly what the ByteRuns stream produces.
    static const GdiBitmapSource src4 = {28, 1, 4, stream, &kPal16Desc, sizeof stream};
    static const GdiResDescriptor desc = {GDI_RES_STATIC_BITMAP, &src4, sizeof src4};
    GDI_HANDLE bmp = GdiResLoad(&desc, 0);
    ASSERT_NE(0, bmp);
    GdiResInfo info{};
    GdiResGetInfo(bmp, &info);
    // Loading turns the static resource into an ordinary bitmap resource, with a palette loaded
    // from kPal16Desc.
    EXPECT_EQ(GDI_RES_BITMAP, info.type);
    GdiBitmapInfo bi = Info(bmp);
    EXPECT_EQ(28, bi.width);
    EXPECT_EQ(GDI_BMP_FORMAT_PACKED, bi.format);
    EXPECT_NE(0, bi.palette);
    // The pixels start after the resource header and the bitmap header in the locked block.
    uint8_t* p = GdiResLock(bmp);
    EXPECT_EQ(0, std::memcmp(p + kGdiResHeader + kGdiBitmapHeader, "\x09\x09\x09\x09\x09\x07\x08\x09\x09\x09\x09\x09\x07\x08", 14));
    GdiResUnlock(bmp);
    GdiResRelease(bmp);
    EXPECT_EQ(0, SharingCount()) << "bitmap and palette are gone";
}

TEST_F(StaticBmpTest, RawBitmapsCopyTheirPixels)
{
    static const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 2 x 2 pixels at 16 bits are 8 bytes, copied as they stand, with no palette.
    static const GdiBitmapSource src = {2, 2, 16, pixels, nullptr, 0};
    static const GdiResDescriptor desc = {GDI_RES_BITMAP, &src, sizeof src};
    GDI_HANDLE bmp = GdiResLoad(&desc, 1);
    uint8_t* p = GdiResLock(bmp);
    EXPECT_EQ(0, std::memcmp(p + kGdiResHeader + kGdiBitmapHeader, pixels, 8));
    GdiResUnlock(bmp);
}

struct BadStaticCase {
    const char* name;
    GdiBitmapSource source;
    uint8_t type;
};
// Test names show the case by its name, not by its bytes.
inline void PrintTo(const BadStaticCase& c, std::ostream* os) { *os << c.name; }


// A run of 100 bytes where a 4 x 2 bitmap at 8 bits has room for 8. kGoodStream's run of 8 fills
// it exactly, and kind 7 is not a known coding.
const uint8_t kOverflowStream[] = {1, 1, 100, 9, 0, 0};
const uint8_t kGoodStream[] = {1, 1, 8, 9, 0, 0};
const uint8_t kBadKind[] = {7, 1, 2, 3};

class StaticBmpRefusedTest : public StaticBmpTest, public ::testing::WithParamInterface<BadStaticCase> {};

TEST_P(StaticBmpRefusedTest, RefusedWithoutLeftovers)
{
    const BadStaticCase& c = GetParam();
    const GdiResDescriptor desc = {c.type, &c.source, sizeof c.source};
    // A refused load must free everything it made: the memory check passes, usage returns to base
    // and the sharing table is empty, so any partly built bitmap and its palette are released.
    uint32_t base = UsedBytes();
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&desc, 0));
    EXPECT_EQ(1, GdiMemCheck());
    EXPECT_EQ(base, UsedBytes()) << "no bitmap and no palette left";
    EXPECT_EQ(0, SharingCount());
}

// StreamLongerThanItsLength cuts the 6-byte stream to 4, which drops its terminators. The two
// palette cases give a 4-bit bitmap kPal8's 8 colours, where kPal16 was accepted above, and they
// do so for both descriptor types the cases use.
INSTANTIATE_TEST_SUITE_P(
    Sources, StaticBmpRefusedTest,
    ::testing::Values(BadStaticCase{"StreamWritesPastTheBitmap", {4, 2, 8, kOverflowStream, nullptr, 6}, 7},
                      BadStaticCase{"StreamLongerThanItsLength", {4, 2, 8, kGoodStream, nullptr, 4}, 7},
                      BadStaticCase{"UnknownCodingKind", {2, 2, 8, kBadKind, nullptr, 4}, 7},
                      BadStaticCase{"PaletteTooSmall", {4, 2, 4, kGoodStream, &kPal8Desc, 6}, 7},
                      BadStaticCase{"WidthOutOfRange", {2048, 1, 8, kGoodStream, nullptr, 6}, 7},
                      BadStaticCase{"NegativeHeight", {4, -2, 8, kGoodStream, nullptr, 6}, 7},
                      BadStaticCase{"DepthOutOfRange", {4, 2, 5, kGoodStream, nullptr, 6}, 7},
                      BadStaticCase{"RawWithPaletteTooSmall", {4, 2, 4, kGoodStream, &kPal8Desc, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
