// Colour words, palettes and the colour lookup table.
#include "GdiTestSupport.h"

namespace {

// Each case holds a colour record, the word expected from it, and the record expected back from
// that word. back differs from rec only where a field does not survive packing.
struct WordCase {
    GdiColorRec rec;
    uint16_t word;
    GdiColorRec back;
};

class ColorWordTest : public ::testing::TestWithParam<WordCase> {};

// Both directions are checked. Record to word must match exactly. Word to record is compared field
// by field, since the records are not compared as a whole here.
TEST_P(ColorWordTest, RecordsAndWordsConvert)
{
    const WordCase& c = GetParam();
    EXPECT_EQ(c.word, GdiColorToWord(c.rec));
    GdiColorRec r = GdiColorFromWord(c.word);
    EXPECT_EQ(c.back.red, r.red);
    EXPECT_EQ(c.back.green, r.green);
    EXPECT_EQ(c.back.blue, r.blue);
    EXPECT_EQ(c.back.attr, r.attr);
}

// The third case shows fields that do not fit: red 0x1F comes back as 15, green 0x20 as 0, blue
// 0x33 as 3 and attribute 5 as 1, so each field keeps only its low bits. The all-zero case pins
// down the empty word.
INSTANTIATE_TEST_SUITE_P(Words, ColorWordTest,
                         ::testing::Values(WordCase{{15, 0, 8, 2}, 0x4F08, {15, 0, 8, 2}},
                                           WordCase{{15, 15, 15, 3}, 0x6FFF, {15, 15, 15, 3}},
                                           WordCase{{0x1F, 0x20, 0x33, 5}, 0x2F03, {15, 0, 3, 1}},
                                           WordCase{{0, 0, 0, 0}, 0x0000, {0, 0, 0, 0}}));

using PaletteTest = GdiFixture;

// The attribute defaults to 0, which the lookup tests below use as the opaque case.
GdiColorRec Rec(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) { return GdiColorRec{r, g, b, a}; }

// Every capacity tried must come back with its entry bytes cleared. Two bytes per entry are
// checked, starting right after the resource and palette headers.
TEST_F(PaletteTest, NewPalettesStartZeroFilled)
{
    for (uint16_t cap : {1, 2, 4, 16, 64, 256}) {
        GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, cap);
        ASSERT_NE(0, pal);
        GdiMemLockGuard lock(pal);
        const uint8_t* entries = lock.data() + kGdiResHeader + kGdiPaletteHeader;
        for (uint32_t i = 0; i < 2u * cap; ++i)
            ASSERT_EQ(0, entries[i]) << "capacity " << cap << " byte " << i;
    }
}

// Setting index 5 in an empty palette of 16 raises used to 6 and writes the same colour into
// indices 0 to 5, so no entry below used is left unset. Reading index 6 lies past used and panics.
// Writing index 16 equals the capacity and panics.
TEST_F(PaletteTest, SettingPastTheUsedEntriesFillsUpToTheIndex)
{
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 16);
    GdiColorRec c = Rec(1, 2, 3, 1);
    GdiColorSetEntry(pal, 5, &c);
    GdiPaletteInfo info;
    GdiColorGetPaletteInfo(pal, &info);
    EXPECT_EQ(6, info.used);
    for (uint8_t i = 0; i < 6; ++i) {
        GdiColorRec r{};
        GdiColorGetEntry(pal, i, &r);
        EXPECT_EQ(GdiColorToWord(c), GdiColorToWord(r)) << int(i);
    }
    GdiColorRec r{};
    EXPECT_PANIC(GDI_ERR_INVALID_ITEM, GdiColorGetEntry(pal, 6, &r));
    GdiColorRec d = Rec(9, 9, 9);
    GdiColorSetEntry(pal, 2, &d);
    GdiColorGetEntry(pal, 2, &r);
    EXPECT_EQ(GdiColorToWord(d), GdiColorToWord(r));
    GdiColorGetPaletteInfo(pal, &info);
    EXPECT_EQ(6, info.used) << "replacing an entry keeps the count";
    EXPECT_PANIC(GDI_ERR_INVALID_ITEM, GdiColorSetEntry(pal, 16, &d));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiColorSetEntry(pal, 1, nullptr));
}

// Kind 1 refuses capacities 8 and 32, while the first test creates colour palettes of 1, 2, 4, 16,
// 64 and 256. Kind 0 with capacity 0 is refused too, and a bitmap handle is not accepted as a
// palette.
TEST_F(PaletteTest, CapacityChecks)
{
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiColorCreatePalette(1, 8));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiColorCreatePalette(1, 32));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiColorCreatePalette(0, 0));
    GDI_HANDLE bmp = GdiBmpCreate(2, 2, 16);
    GdiPaletteInfo info;
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiColorGetPaletteInfo(bmp, &info));
}

// A new index map maps each index to itself yet reports used 0. used then follows the largest
// value stored, not the index: mapping 3 to 9 gives 10, and mapping 4 to 2 leaves it at 10.
TEST_F(PaletteTest, IndexMaps)
{
    GDI_HANDLE map = GdiColorCreatePalette(GDI_PAL_INDEXMAP, 16);
    for (uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(i, GdiColorGetMapEntry(map, i));
    GdiPaletteInfo info;
    GdiColorGetPaletteInfo(map, &info);
    EXPECT_EQ(0, info.used);
    GdiColorSetMapEntry(map, 3, 9);
    GdiColorSetMapEntry(map, 4, 2);
    GdiColorGetPaletteInfo(map, &info);
    EXPECT_EQ(10, info.used);
    EXPECT_EQ(9, GdiColorGetMapEntry(map, 3));
    EXPECT_PANIC(GDI_ERR_INVALID_ITEM, GdiColorGetMapEntry(map, 16));
    GdiColorRec r{};
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiColorGetEntry(map, 0, &r));
    GDI_HANDLE table = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiColorGetMapEntry(table, 0));
}

// dst first gets z at index 4, so its entries 0 to 4 all hold z and used is 5. The copy writes
// only src's two used entries over 0 and 1. Entry 2 keeps z, and used stays 5 instead of shrinking
// to the source's count.
TEST_F(PaletteTest, CopyTakesTheSourcesUsedEntries)
{
    GDI_HANDLE src = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    GDI_HANDLE dst = GdiColorCreatePalette(GDI_PAL_COLORS, 16);
    GdiColorRec a = Rec(1, 1, 1), b = Rec(2, 2, 2), z = Rec(7, 7, 7);
    GdiColorSetEntry(dst, 4, &z);
    GdiColorSetEntry(src, 0, &a);
    GdiColorSetEntry(src, 1, &b);
    GdiColorCopyPalette(dst, src);
    GdiPaletteInfo info;
    GdiColorGetPaletteInfo(dst, &info);
    EXPECT_EQ(5, info.used);
    GdiColorRec r{};
    GdiColorGetEntry(dst, 1, &r);
    EXPECT_EQ(GdiColorToWord(b), GdiColorToWord(r));
    GdiColorGetEntry(dst, 2, &r);
    EXPECT_EQ(GdiColorToWord(z), GdiColorToWord(r));
    // The reverse copy, five used entries into a palette of capacity 4, panics, and so does any
    // copy between an index map and a colour palette.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiColorCopyPalette(src, dst));
    GDI_HANDLE map = GdiColorCreatePalette(GDI_PAL_INDEXMAP, 4);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiColorCopyPalette(dst, map));
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_PALETTE, GdiColorCopyPalette(map, src));
}

TEST_F(PaletteTest, StaticPalettesLoadTheirUsedEntries)
{
    static const uint16_t words[] = {0x0F00, 0x00F0, 0x000F};
    // The fields are kind, capacity, used count and the used words, so only three words are needed
    // although the capacity is 16.
    static const GdiPaletteSource source = {1, 16, 3, words};
    static const GdiResDescriptor desc = {GDI_RES_PALETTE, &source, sizeof source};
    GDI_HANDLE pal = GdiResLoad(&desc, 0);
    GdiPaletteInfo info;
    GdiColorGetPaletteInfo(pal, &info);
    EXPECT_EQ(16, info.capacity);
    EXPECT_EQ(3, info.used);
    GdiColorRec r{};
    GdiColorGetEntry(pal, 2, &r);
    EXPECT_EQ(0x000F, GdiColorToWord(r));
    GdiResRelease(pal);
    // Static data whose counts contradict each other is refused.
    static const GdiPaletteSource tooMany = {1, 2, 3, words};
    // Three used entries do not fit a capacity of 2.
    static const GdiResDescriptor bad = {GDI_RES_PALETTE, &tooMany, sizeof tooMany};
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&bad, 0));
    // Kind 0 is refused even though its counts agree.
    static const GdiPaletteSource kindZero = {0, 4, 3, words};
    static const GdiResDescriptor zero = {GDI_RES_PALETTE, &kindZero, sizeof kindZero};
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&zero, 0));
}

// clear carries attribute 2 at index 2, so it answers transparent words and opaque lookups skip
// it. 0x0444 is 4 away from both black and grey in every component, which makes a tie.
TEST_F(PaletteTest, LookupPicksTheNearestOpaqueEntry)
{
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 4);
    GdiColorRec black = Rec(0, 0, 0), grey = Rec(8, 8, 8), white = Rec(15, 15, 15), clear = Rec(15, 0, 0, 2);
    GdiColorSetEntry(pal, 0, &black);
    GdiColorSetEntry(pal, 1, &grey);
    GdiColorSetEntry(pal, 2, &clear);
    GdiColorSetEntry(pal, 3, &white);
    uint32_t before = UsedBytes();
    GdiColorBuildLookup(pal, 2, 2, 2);
    EXPECT_EQ(before + 2 * 64, UsedBytes()) << "64 table bytes take two units";
    EXPECT_EQ(0, GdiColorLookup(0x0000));
    EXPECT_EQ(0, GdiColorLookup(0x0444)) << "equally near black and grey: the lower index wins";
    EXPECT_EQ(1, GdiColorLookup(0x0888));
    EXPECT_EQ(3, GdiColorLookup(0x0FFF));
    EXPECT_EQ(3, GdiColorLookup(0x2FFF)) << "half colours look up like opaque ones";
    EXPECT_EQ(2, GdiColorLookup(0x4000)) << "the first transparent entry";
    EXPECT_EQ(0, GdiColorLookup(0x6FFF)) << "no shadow entry: table byte 0";
    // A null palette with zero sizes frees the table: the memory returns to its earlier level, and
    // lookups panic until a table is built again.
    GdiColorBuildLookup(0, 0, 0, 0);
    EXPECT_EQ(before, UsedBytes());
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiColorLookup(0));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiColorBuildLookup(pal, 5, 0, 0));
}

// With no transparent entry, the transparent word takes table byte 0. That byte is black's index
// 1, because 0x0000 is nearest black. 0x0EEE, 14 in each component, is nearer white.
TEST_F(PaletteTest, LookupWithoutTransparentEntryUsesTableByteZero)
{
    GDI_HANDLE pal = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
    GdiColorRec white = Rec(15, 15, 15), black = Rec(0, 0, 0);
    GdiColorSetEntry(pal, 0, &white);
    GdiColorSetEntry(pal, 1, &black);
    GdiColorBuildLookup(pal, 4, 4, 4);
    EXPECT_EQ(1, GdiColorLookup(0x0000));
    EXPECT_EQ(1, GdiColorLookup(0x4FFF)) << "table byte 0 is black's index";
    EXPECT_EQ(0, GdiColorLookup(0x0EEE));
    // Frees the table again, as the previous test does.
    GdiColorBuildLookup(0, 0, 0, 0);
}

} // namespace
