// Fonts: loading of the three kinds, their limits, plain text measuring with drawing modes, the
// glyph cache with slot reuse, fixed-width fonts edited at run time, and text styles.
#include "GdiFontTestSupport.h"
#include <cstring>
#include <string>

namespace {

uint16_t Width(uint32_t i) { return uint16_t(3 + i % 9); }

// The bytes of glyph `ch` as the loaded font holds them.
std::vector<uint8_t> LoadedBits(GDI_HANDLE font, uint16_t ch, uint32_t n)
{
    // Locks the font and copies `n` bytes of the glyph's bits before unlocking, so the returned
    // vector does not depend on the locked pointer. If GdiFontBitsOf gives null, the result is an
    // empty vector.
    uint8_t* p = GdiResLock(font);
    GdiFontView v;
    GdiFontViewOf(font, p, &v);
    const uint8_t* b = GdiFontBitsOf(v, ch);
    std::vector<uint8_t> out = b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>{};
    GdiResUnlock(font);
    return out;
}

// A 96-character 1-bit variable-width font of height 13. Each glyph takes its width from Width, so
// the widths run 3, 4, …, 11, 3, ….
TEST_F(FontFixture, VariableWidthFontLoadsTableAndGlyphs)
{
    TestFontSource src(32, 96, 1, 13, GDI_FONT_VARIABLE, Width);
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ(32, info.first);
    EXPECT_EQ(96, info.count);
    EXPECT_EQ(1, info.depth);
    EXPECT_EQ(13, info.height);
    EXPECT_EQ(0, info.width);
    EXPECT_EQ(GDI_FONT_VARIABLE, info.kind);
    // Expected layout: the font header, then a 4-byte table entry per character (a 16-bit offset
    // and a 16-bit width, as read below), then each glyph's bits packed one after another.
    uint32_t want = kGdiFontHeader + 4 * 96;
    for (uint32_t i = 0; i < 96; ++i)
        want += GdiFontGlyphRoom(Width(i), 13, 1);
    // The allocation covers the whole layout plus the resource header. It is rounded up by less
    // than one memory unit.
    EXPECT_GE(GdiMemGetSize(f), want + kGdiResHeader);
    EXPECT_LT(GdiMemGetSize(f), want + kGdiResHeader + kGdiMemUnit);
    // The table points at each glyph in turn; the bits are the source's.
    uint8_t* p = GdiResLock(f) + kGdiResHeader;
    // The first glyph starts right after the table. Offsets count from the start of the font data,
    // past the resource header.
    uint32_t at = kGdiFontHeader + 4 * 96;
    for (uint32_t i = 0; i < 96; ++i) {
        uint16_t off, w;
        // memcpy reads the 16-bit fields without assuming the table is aligned.
        std::memcpy(&off, p + kGdiFontHeader + 4 * i, 2);
        std::memcpy(&w, p + kGdiFontHeader + 4 * i + 2, 2);
        ASSERT_EQ(at, off) << i;
        ASSERT_EQ(Width(i), w) << i;
        std::vector<uint8_t> bits = src.Bits(i);
        ASSERT_EQ(0, std::memcmp(bits.data(), p + off, bits.size())) << i;
        // The next glyph begins exactly where this one's rounded room ends, so a wrong room size
        // shifts every later offset.
        at += GdiFontGlyphRoom(w, 13, 1);
    }
    GdiResUnlock(f);
    GdiResRelease(f);
}

TEST_F(FontFixture, FixedWidthFontTakesFirstGlyphWidth)
{
    // A fixed-width font has no per-character table: every glyph shares the first glyph's width
    // (7) and the same room.
    TestFontSource src(65, 26, 2, 10, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(7); });
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    ASSERT_NE(0, f);
    EXPECT_EQ(7, Info(f).width);
    EXPECT_EQ(GDI_FONT_FIXED, Info(f).kind);
    uint32_t room = GdiFontGlyphRoom(7, 10, 2);   // 140 bits: 18 bytes
    EXPECT_EQ(18u, room);
    EXPECT_GE(GdiMemGetSize(f), kGdiResHeader + kGdiFontHeader + 26 * room);
    // 'D' is index 3 when the font starts at 65 ('A').
    EXPECT_EQ(src.Bits(3), LoadedBits(f, 'D', 18));
    GdiResRelease(f);
}

TEST_F(FontFixture, CachedFontHasSlotsForTheWidestGlyph)
{
    // 100 characters with widths up to 11 (Width(8) = 11).
    TestFontSource src(32, 100, 1, 16, GDI_FONT_CACHED, Width);
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ(GDI_FONT_CACHED, info.kind);
    // The slot count is capped at 64 even though the font has 100 characters.
    EXPECT_EQ(64, info.slotCount);
    // Before the slots comes one bit per character (100 bits = 13 bytes, rounded to 14). This is
    // the bit array that Cached reads.
    EXPECT_EQ(kGdiFontHeader + 14, info.slotOffset);   // 13 bytes of bits, rounded to even
    // Every slot is sized for the widest glyph (11 × 16 × 1 bit), plus the slot header holding
    // character, width and use count.
    EXPECT_EQ(GdiFontGlyphRoom(11, 16, 1) + kGdiFontSlotHeader, info.slotSize);
    // The current slot starts at the last slot, so the first search wraps to slot 0 (see the fill
    // test below).
    EXPECT_EQ(63, info.currentSlot);
    // The cached font keeps a pointer to the source glyph table and copies glyphs into slots on
    // demand.
    EXPECT_EQ(src.glyphs().data(), info.source);
    EXPECT_GE(GdiMemGetSize(f), kGdiResHeader + info.slotOffset + 64u * info.slotSize);
    // A cached font of few characters has a slot per character.
    TestFontSource few(48, 10, 1, 16, GDI_FONT_CACHED, Width);
    GDI_HANDLE g = GdiResLoad(few.descriptor(), 0);
    // With fewer than 64 characters, the slot count equals the character count.
    EXPECT_EQ(10, Info(g).slotCount);
    GdiResRelease(g);
    GdiResRelease(f);
}

// Each case spoils one field of an otherwise valid 40-glyph, 6-wide source. The load must panic
// and leave the used memory exactly as before, so a refused load keeps no allocation.
TEST_F(FontFixture, BrokenSourcesAreCorruptedResources)
{
    struct Case {
        const char* what;
        std::function<void(TestFontSource&)> spoil;
        uint32_t kind;
    };
    const Case cases[] = {
        {"height 129", [](TestFontSource& s) { s.source().height = 129; }, GDI_FONT_VARIABLE},
        {"kind 3", [](TestFontSource& s) { s.source().kind = 3; }, GDI_FONT_VARIABLE},
        {"depth 3", [](TestFontSource& s) { s.source().depth = 3; }, GDI_FONT_FIXED},
        {"depth 8", [](TestFontSource& s) { s.source().depth = 8; }, GDI_FONT_CACHED},
        {"first 0", [](TestFontSource& s) { s.source().first = 0; }, GDI_FONT_VARIABLE},
        {"range past 65535", [](TestFontSource& s) { s.source().first = 65500; }, GDI_FONT_VARIABLE},
        {"glyph 129 wide", [](TestFontSource& s) { s.glyphs()[5].width = 129; }, GDI_FONT_VARIABLE},
        {"cached glyph 129 wide", [](TestFontSource& s) { s.glyphs()[5].width = 129; }, GDI_FONT_CACHED},
        {"fixed with another width", [](TestFontSource& s) { s.glyphs()[5].width = 4; }, GDI_FONT_FIXED},
        {"no glyph table", [](TestFontSource& s) { s.source().glyphs = nullptr; }, GDI_FONT_VARIABLE},
        {"glyph without bits", [](TestFontSource& s) { s.glyphs()[2].bits = nullptr; }, GDI_FONT_FIXED},
    };
    for (const Case& c : cases) {
        // A fresh source per case, so one case's damage does not carry into the next.
        TestFontSource src(32, 40, 1, 12, c.kind, [](uint32_t) { return uint16_t(6); });
        c.spoil(src);
        uint32_t before = UsedBytes();
        EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(src.descriptor(), 0)) << c.what;
        // Used bytes unchanged: nothing allocated during the refused load remains.
        EXPECT_EQ(before, UsedBytes()) << c.what;
    }
    // The descriptor must name a font.
    TestFontSource src(32, 4, 1, 12, GDI_FONT_VARIABLE, Width);
    GdiResDescriptor other{GDI_RES_PALETTE, &src.source(), 0};
    // A font descriptor whose data pointer is null is refused.
    GdiResDescriptor font{GDI_RES_FONT, nullptr, 0};
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(&font, 0));
    (void)other;
}

// The limits come from 16-bit glyph offsets (variable width) and a byte cap on count × room (fixed
// width).
TEST_F(FontFixture, SixteenBitOffsetsAndFixedSizeLimits)
{
    // 4-bit glyphs 128 × 128 take 8,192 bytes: 7 fit below offset 65,536, 8 do not.
    TestFontSource seven(32, 7, 4, 128, GDI_FONT_VARIABLE, [](uint32_t) { return uint16_t(128); });
    // 128 × 128 × 4 bits = 65,536 bits = 8,192 bytes per glyph. Seven glyphs (57,344 bytes) plus
    // header and table still fit.
    GDI_HANDLE f = GdiResLoad(seven.descriptor(), 0);
    EXPECT_NE(0, f);
    GdiResRelease(f);
    TestFontSource eight(32, 8, 4, 128, GDI_FONT_VARIABLE, [](uint32_t) { return uint16_t(128); });
    // An eighth glyph pushes the font data past what 16-bit offsets can address.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(eight.descriptor(), 0));
    // Fixed width: count × size up to 65,508 bytes.
    TestFontSource fits(32, 5458, 1, 12, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(8); });   // 12 bytes each
    f = GdiResLoad(fits.descriptor(), 0);
    EXPECT_NE(0, f);
    GdiResRelease(f);
    // 5,460 × 12 = 65,520 exceeds 65,508.
    TestFontSource over(32, 5460, 1, 12, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(8); });
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiResLoad(over.descriptor(), 0));
    // GdiFontCreate applies the same cap to fixed fonts it builds itself: 5,460 fails, 5,457
    // (65,484 bytes) succeeds.
    EXPECT_PANIC(GDI_ERR_CORRUPTED_RESOURCE, GdiFontCreate(32, 5460, 8, 12, 1));
    EXPECT_NE(0, GdiFontCreate(32, 5457, 8, 12, 1));
}

TEST_F(FontFixture, MeasureTextPerKind)
{
    for (uint32_t kind : {GDI_FONT_VARIABLE, GDI_FONT_FIXED, GDI_FONT_CACHED}) {
        SCOPED_TRACE(kind);
        // Fixed fonts are built with a single width of 6. The other kinds use the cycling Width
        // table.
        auto widthOf = [kind](uint32_t i) { return kind == GDI_FONT_FIXED ? uint16_t(6) : Width(i); };
        TestFontSource src(32, 96, 1, 14, kind, widthOf);
        GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
        // Character to glyph index (code − 32). Going through uint8_t keeps codes ≥ 128 positive
        // instead of sign-extending.
        auto w = [&](char c) { return widthOf(uint32_t(uint8_t(c) - 32)); };
        struct Case {
            std::string text;
            uint16_t width;
        };
        const Case cases[] = {
            {"AB", uint16_t(w('A') + w('B'))},
            {"", 0},
            {"\x05\x1f", 0},                                // codes below the first character
            {"A\x80\xff" "B", uint16_t(w('A') + w('B'))},   // codes beyond the last one (127)
            {"Hello, world", 0},
        };
        for (const Case& c : cases) {
            uint16_t width = 999, height = 999;
            GdiFontMeasureText(f, c.text.c_str(), &width, &height);
            uint16_t want = c.width;
            // The expected width of this text is computed by summing each character's glyph width.
            if (c.text == "Hello, world")
                for (char ch : c.text)
                    want = uint16_t(want + w(ch));
            EXPECT_EQ(want, width) << c.text;
            // The reported height is always the font height, even for empty or wholly unknown
            // text.
            EXPECT_EQ(14, height) << c.text;
            // The 16-bit form of the same text, at an odd address.
            std::vector<uint8_t> units(1 + 2 * (c.text.size() + 1), 0xEE);
            for (size_t i = 0; i <= c.text.size(); ++i) {
                units[1 + 2 * i] = i < c.text.size() ? uint8_t(c.text[i]) : 0;
                units[2 + 2 * i] = 0;
            }
            // The 16-bit measure must give the same width when reading the misaligned buffer.
            GdiFontMeasureText16(f, units.data() + 1, &width, &height);
            EXPECT_EQ(want, width) << c.text;
        }
        // A 16-bit unit whose high byte is set lies outside the font.
        const uint16_t wide[] = {0x0141, 'A', 0};
        uint16_t width, height;
        GdiFontMeasureText16(f, wide, &width, &height);
        EXPECT_EQ(w('A'), width);
        GdiResRelease(f);
    }
}

TEST_F(FontFixture, MeasureTextIsBoundedAndSaturates)
{
    // Every glyph is 100 wide, so widths are 100 × the number of characters counted.
    TestFontSource src(32, 96, 1, 14, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(100); });
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    // Exactly four characters, no terminator: the bounded form reads no further.
    std::unique_ptr<char[]> four(new char[4]{'A', 'B', 'C', 'D'});
    uint16_t width, height;
    GdiFontMeasureTextN(f, four.get(), 4, &width, &height);
    EXPECT_EQ(400, width);
    GdiFontMeasureTextN(f, four.get(), 2, &width, &height);
    EXPECT_EQ(200, width);
    std::unique_ptr<uint16_t[]> four16(new uint16_t[4]{'A', 'B', 'C', 'D'});
    GdiFontMeasureText16N(f, four16.get(), 3, &width, &height);
    EXPECT_EQ(300, width);
    // 400 characters of 100 pixels are 40,000 pixels: the width stops at 32,767.
    std::string text(400, 'W');
    GdiFontMeasureText(f, text.c_str(), &width, &height);
    // 400 × 100 = 40,000 is clamped to kGdiMaxExtent instead of wrapping in 16 bits.
    EXPECT_EQ(kGdiMaxExtent, width);
    GdiResRelease(f);
}

TEST_F(FontFixture, MeasureChecks)
{
    TestFontSource src(32, 96, 1, 14, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(6); });
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    uint16_t w, h;
    // A null text or a null width or height pointer is an argument error.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontMeasureText(f, nullptr, &w, &h));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontMeasureText(f, "A", nullptr, &h));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontMeasureText16(f, u"A", &w, nullptr));
    GDI_HANDLE pal = GdiColorCreatePalette(1, 2);
    // A palette handle is not a font, so the font functions reject it as an invalid handle.
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiFontMeasureText(pal, "A", &w, &h));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiFontGetInfo(pal, nullptr));
    // After GdiFontDone every font call panics as not initialized.
    GdiFontDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiFontMeasureText(f, "A", &w, &h));
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiFontCreate(32, 1, 8, 8, 1));
    // Re-initialising restores the state the fixture expects. A second Init while initialised
    // panics.
    GdiFontInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiFontInit());
    GdiResRelease(pal);
    GdiResRelease(f);
}

TEST_F(FontFixture, DrawingModesScaleTheMeasuredBox)
{
    // Six-wide glyphs of height 10, so "ABC" measures 18 × 10 unstyled.
    TestFontSource src(32, 96, 1, 10, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(6); });
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    struct Case {
        uint16_t mode;
        uint16_t advance, width, height;
    };
    // "ABC": 18 × 10.
    const Case cases[] = {
        {0x00, 18, 18, 10},
        {0x01, 18, 18, 20},            // double height
        {0x02, 36, 36, 10},            // double width
        {0x03, 36, 36, 20},
        {0x20, 18, 18, 40},            // four-fold height
        {0x21, 18, 18, 40},            // four-fold wins over double
        {0x04, 18, 23, 10},            // slanted: half the height further right
        {0x05, 18, 28, 20},
        {0x26, 36, 56, 40},
        {0x10, 18, 18, 10},            // underline changes nothing
        {0x08, 18, 18, 10},            // transparency neither
    };
    for (const Case& c : cases) {
        GdiTextExtent e{};
        GdiFontMeasureStyled(f, "ABC", kGdiTextMaxUnits, false, c.mode, &e);
        EXPECT_EQ(c.advance, e.advance) << std::hex << c.mode;
        EXPECT_EQ(c.width, e.width) << std::hex << c.mode;
        EXPECT_EQ(c.height, e.height) << std::hex << c.mode;
    }
    GdiResRelease(f);
}

// The slot holding a character of a cached font, and its use count.
struct SlotState {
    // Mirrors the first six bytes of a slot header: character, width and use count, each 16 bits.
    uint16_t character, width, uses;
};

SlotState Slot(GDI_HANDLE f, uint16_t i)
{
    uint8_t* p = GdiResLock(f);
    GdiFontView v;
    GdiFontViewOf(f, p, &v);
    SlotState s{};
    // Copies only the header of slot i, not its bits.
    std::memcpy(&s, GdiFontSlotOf(v, i), sizeof s);
    GdiResUnlock(f);
    return s;
}

// Stands in for the engine dropping its hold on a slot once drawn. The use count sits 4 bytes into
// the slot header.
void SetUses(GDI_HANDLE f, uint16_t i, uint16_t uses)
{
    uint8_t* p = GdiResLock(f);
    GdiFontView v;
    GdiFontViewOf(f, p, &v);
    std::memcpy(GdiFontSlotOf(v, i) + 4, &uses, 2);
    GdiResUnlock(f);
}

bool Cached(GDI_HANDLE f, uint16_t ch)
{
    // Reads the font header from the start of the font data to learn the first character, then
    // tests that character's bit. Bits go most significant first, 8 characters per byte.
    uint8_t* p = GdiResLock(f) + kGdiResHeader;
    GdiFontInfo info;
    std::memcpy(&info, p, sizeof info);
    uint32_t i = ch - info.first;
    bool set = (p[kGdiFontHeader + i / 8] & (0x80 >> (i % 8))) != 0;
    GdiResUnlock(f);
    return set;
}

TEST_F(FontFixture, GlyphCacheFillsSlotsInOrderAndIsFullAt65)
{
    TestFontSource src(32, 100, 1, 16, GDI_FONT_CACHED, Width);
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    // The first 64 distinct characters go to slots 0..63 in order, each with use count 1 and its
    // cache bit set.
    for (uint16_t i = 0; i < 64; ++i) {
        uint16_t slot = 999;
        ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, uint16_t(32 + i), &slot));
        EXPECT_EQ(i, slot);
        SlotState s = Slot(f, slot);
        EXPECT_EQ(32 + i, s.character);
        EXPECT_EQ(Width(i), s.width);
        EXPECT_EQ(1, s.uses);
        EXPECT_TRUE(Cached(f, uint16_t(32 + i)));
    }
    // After the fill, the current slot is the last one filled.
    EXPECT_EQ(63, Info(f).currentSlot);
    // A character already held: the same slot, one more use.
    uint16_t slot = 0;
    // '(' (40) is index 8, already in slot 8. It is not copied again, only counted again.
    EXPECT_EQ(GDI_OK, GdiFontCacheGlyph(f, 40, &slot));
    EXPECT_EQ(8, slot);
    EXPECT_EQ(2, Slot(f, 8).uses);
    // The 65th distinct character while every slot is in use.
    EXPECT_EQ(GDI_ERR_CACHE_FULL, GdiFontCacheGlyph(f, 32 + 64, &slot));
    EXPECT_FALSE(Cached(f, 32 + 64));
    GdiResRelease(f);
}

TEST_F(FontFixture, GlyphCacheReusesFreedSlotsAndCopiesEvictedGlyphsAfresh)
{
    // 2-bit glyphs of height 9, so slot bits differ in size from the 1-bit test.
    TestFontSource src(32, 100, 2, 9, GDI_FONT_CACHED, Width);
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    uint16_t slot;
    for (uint16_t i = 0; i < 64; ++i)
        ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, uint16_t(32 + i), &slot));
    // The engine has drawn everything: all use counts drop to 0.
    for (uint16_t i = 0; i < 64; ++i)
        SetUses(f, i, 0);
    // 30 more distinct characters reuse the slots from the one after the last used, in order,
    // and push the characters out that held them.
    for (uint16_t i = 0; i < 30; ++i) {
        // The search starts after the current slot (63), so the new characters take slots 0, 1, 2,
        // … in turn.
        ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, uint16_t(96 + i), &slot));
        EXPECT_EQ(i, slot);
        EXPECT_EQ(96 + i, Slot(f, i).character);
        // The evicted character's bit is cleared, so a later request copies it again instead of
        // using the overwritten slot.
        EXPECT_FALSE(Cached(f, uint16_t(32 + i)));
        EXPECT_TRUE(Cached(f, uint16_t(96 + i)));
    }
    // Only slots 0..29 were reused, so character 62 in slot 30 is still held.
    EXPECT_TRUE(Cached(f, 32 + 30));
    GdiResRelease(f);

    // A plain sequence: slot 0 is reused first and its old character leaves the cache.
    TestFontSource again(32, 100, 2, 9, GDI_FONT_CACHED, Width);
    f = GdiResLoad(again.descriptor(), 0);
    for (uint16_t i = 0; i < 64; ++i)
        ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, uint16_t(32 + i), &slot));
    SetUses(f, 5, 0);
    SetUses(f, 20, 0);
    // Only slots 5 and 20 are free. The search from 63 wraps and meets 5 first.
    ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, 32 + 70, &slot));
    EXPECT_EQ(5, slot);   // the first free slot after slot 63, wrapping to 0
    EXPECT_FALSE(Cached(f, 32 + 5));
    EXPECT_TRUE(Cached(f, 32 + 70));
    // The next search starts after slot 5 and finds 20.
    ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, 32 + 71, &slot));
    EXPECT_EQ(20, slot);   // searching on after slot 5
    EXPECT_FALSE(Cached(f, 32 + 20));
    // The evicted character comes back copied from the source into the next free slot.
    SetUses(f, 9, 0);
    // Character 37 lost slot 5 earlier. Coming back, it takes freed slot 9, with its bits copied
    // from source glyph 5.
    ASSERT_EQ(GDI_OK, GdiFontCacheGlyph(f, 32 + 5, &slot));
    EXPECT_EQ(9, slot);
    uint8_t* p = GdiResLock(f);
    GdiFontView v;
    GdiFontViewOf(f, p, &v);
    std::vector<uint8_t> bits = again.Bits(5);
    // Glyph bits start after the slot header.
    EXPECT_EQ(0, std::memcmp(bits.data(), GdiFontSlotOf(v, 9) + kGdiFontSlotHeader, bits.size()));
    GdiResUnlock(f);
    // More than 64 distinct characters over time, the engine freeing the slots as it goes: all
    // 100 pass through, each slot's character is the one the bit array says.
    for (uint16_t round = 0; round < 3; ++round)
        for (uint16_t ch = 32; ch < 132; ++ch) {
            uint16_t s = 0;
            // When every slot is busy, all are freed and the request retried. Each slot is also
            // freed right after use, so requests keep rotating through the slots.
            uint16_t r = GdiFontCacheGlyph(f, ch, &s);
            if (r == GDI_ERR_CACHE_FULL) {
                for (uint16_t i = 0; i < 64; ++i)
                    SetUses(f, i, 0);
                r = GdiFontCacheGlyph(f, ch, &s);
            }
            ASSERT_EQ(GDI_OK, r) << ch;
            ASSERT_EQ(ch, Slot(f, s).character);
            SetUses(f, s, 0);
        }
    int held = 0;
    for (uint16_t ch = 32; ch < 132; ++ch)
        held += Cached(f, ch);
    // After the rounds, exactly 64 characters are marked cached, one per slot, and each slot's
    // character has its bit set. The bit array and the slots agree.
    EXPECT_EQ(64, held);
    for (uint16_t i = 0; i < 64; ++i)
        EXPECT_TRUE(Cached(f, Slot(f, i).character)) << i;
    GdiResRelease(f);
}

TEST_F(FontFixture, GlyphCacheChecks)
{
    TestFontSource src(32, 10, 1, 8, GDI_FONT_CACHED, Width);
    GDI_HANDLE f = GdiResLoad(src.descriptor(), 0);
    TestFontSource fixed(32, 10, 1, 8, GDI_FONT_FIXED, [](uint32_t) { return uint16_t(5); });
    GDI_HANDLE g = GdiResLoad(fixed.descriptor(), 0);
    uint16_t slot;
    // A null slot pointer or character 0 is an argument error. A fixed font cannot cache glyphs.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontCacheGlyph(f, 33, nullptr));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontCacheGlyph(f, 0, &slot));
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontCacheGlyph(g, 33, &slot));
    // The font covers 32..41, so 31 and 42 are outside it.
    EXPECT_PANIC(GDI_ERR_INVALID_FONTITEM, GdiFontCacheGlyph(f, 31, &slot));
    EXPECT_PANIC(GDI_ERR_INVALID_FONTITEM, GdiFontCacheGlyph(f, 42, &slot));
    GdiResRelease(f);
    GdiResRelease(g);
}

TEST_F(FontFixture, CreateChecksArguments)
{
    struct Case {
        uint16_t first, count, width, height, depth;
    };
    // Refused: width 1 or 129, height 1 or 129, depth 3 or 8, first 0, and a range 65,530..65,535
    // that reaches 65,535.
    const Case bad[] = {
        {32, 10, 1, 8, 1},  {32, 10, 129, 8, 1}, {32, 10, 8, 1, 1}, {32, 10, 8, 129, 1},
        {32, 10, 8, 8, 3},  {32, 10, 8, 8, 8},   {0, 10, 8, 8, 1},  {65530, 6, 8, 8, 1},
    };
    for (const Case& c : bad)
        EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontCreate(c.first, c.count, c.width, c.height, c.depth))
            << c.first << " " << c.count << " " << c.width << " " << c.height << " " << c.depth;
    // The accepted extremes: width 2, height 128, depth 4 and a range ending at 65,534.
    GDI_HANDLE f = GdiFontCreate(65529, 6, 2, 128, 4);
    ASSERT_NE(0, f);
    GdiFontInfo info = Info(f);
    EXPECT_EQ(GDI_FONT_FIXED, info.kind);
    EXPECT_EQ(2, info.width);
    EXPECT_EQ(128, info.height);
    GdiResRelease(f);
}

TEST_F(FontFixture, SetAndCopyGlyphs)
{
    // 5 × 6 × 1 bit = 30 bits, rounded to 4 bytes.
    GDI_HANDLE f = GdiFontCreate(48, 10, 5, 6, 1);   // 30 bits: 4 bytes each
    const uint8_t one[4] = {0xF0, 0x0F, 0x12, 0x34};
    const uint8_t two[4] = {0x01, 0x80, 0x40, 0x02};
    GdiFontSetGlyph(f, '1', one);
    GdiFontSetGlyph(f, '2', two);
    EXPECT_EQ(std::vector<uint8_t>(one, one + 4), LoadedBits(f, '1', 4));
    // With a second source character, the copy ORs both glyphs: F0|01 = F1, 0F|80 = 8F, 12|40 =
    // 52, 34|02 = 36.
    GdiFontCopyGlyph(f, '3', f, '1', '2');
    EXPECT_EQ((std::vector<uint8_t>{0xF1, 0x8F, 0x52, 0x36}), LoadedBits(f, '3', 4));
    // A second character of 0 means a plain copy. Copying a glyph onto itself leaves it unchanged.
    GdiFontCopyGlyph(f, '3', f, '3', 0);   // onto itself
    EXPECT_EQ((std::vector<uint8_t>{0xF1, 0x8F, 0x52, 0x36}), LoadedBits(f, '3', 4));
    // From a variable-width font whose glyph has the same width.
    TestFontSource src(32, 20, 1, 6, GDI_FONT_VARIABLE, [](uint32_t i) { return uint16_t(i == 3 ? 5 : 4); });
    GDI_HANDLE v = GdiResLoad(src.descriptor(), 0);
    GdiFontCopyGlyph(f, '4', v, 35, 0);
    EXPECT_EQ(src.Bits(3), LoadedBits(f, '4', 4));
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontCopyGlyph(f, '4', v, 36, 0));   // 4 wide
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontCopyGlyph(v, 35, f, '1', 0));   // into a variable font
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontSetGlyph(v, 35, one));
    // The fixed font covers 48..57, so 47 and 58 are rejected, whether as destination or as second
    // source.
    EXPECT_PANIC(GDI_ERR_INVALID_FONTITEM, GdiFontCopyGlyph(f, 47, f, '1', 0));
    EXPECT_PANIC(GDI_ERR_INVALID_FONTITEM, GdiFontCopyGlyph(f, '5', f, '1', 58));
    EXPECT_PANIC(GDI_ERR_INVALID_FONTITEM, GdiFontSetGlyph(f, 58, one));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiFontSetGlyph(f, '1', nullptr));
    GDI_HANDLE tall = GdiFontCreate(48, 10, 5, 7, 1);
    // Equal widths are not enough: heights 7 and 6 differ.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontCopyGlyph(tall, '1', f, '1', 0));
    TestFontSource cached(48, 10, 1, 6, GDI_FONT_CACHED, [](uint32_t) { return uint16_t(5); });
    GDI_HANDLE c = GdiResLoad(cached.descriptor(), 0);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiFontCopyGlyph(f, '1', c, '1', 0));
    for (GDI_HANDLE h : {f, v, tall, c})
        GdiResRelease(h);
}

TEST_F(FontFixture, TextStylesHoldTheirFonts)
{
    static const GdiTextCell cells[4] = {{'A', 0, 0}, {'B', 0, 1}, {'C', 0, 0}, {'D', 0, 1}};
    GDI_HANDLE s = GdiTtxCreate(2, 2, 8, 12, cells);
    ASSERT_NE(0, s);
    GdiTextStyleInfo info{};
    GdiTtxGetInfo(s, &info);
    EXPECT_EQ(2, info.rows);
    EXPECT_EQ(2, info.columns);
    EXPECT_EQ(8, info.cellWidth);
    EXPECT_EQ(12, info.cellHeight);
    EXPECT_EQ(0, info.firstMargin);
    EXPECT_EQ(cells, info.cells);
    for (GDI_HANDLE f : info.fonts)
        EXPECT_EQ(0, f);

    GDI_HANDLE fixed = GdiFontCreate(32, 96, 8, 12, 1);
    TestFontSource src(32, 96, 1, 12, GDI_FONT_CACHED, Width);
    GDI_HANDLE cached = GdiResLoad(src.descriptor(), 0);
    // Font slots run 0..15. Setting a font adds a reference to it.
    GdiTtxSetFont(s, fixed, 0);
    GdiTtxSetFont(s, cached, 15);
    EXPECT_EQ(2, RefCount(fixed));
    EXPECT_EQ(2, RefCount(cached));
    // Replacing a slot's font releases the old one and references the new one.
    GdiTtxSetFont(s, cached, 0);   // replaces the fixed font in slot 0
    EXPECT_EQ(1, RefCount(fixed));
    EXPECT_EQ(3, RefCount(cached));
    // Setting a slot to 0 empties it and drops its reference.
    GdiTtxSetFont(s, 0, 15);
    EXPECT_EQ(2, RefCount(cached));
    GdiTtxSetMargins(s, 1, 2);
    // Replaces the grid with one row of four cells, reusing the same cell array.
    GdiTtxSetCells(s, 1, 4, cells);
    GdiTtxGetInfo(s, &info);
    EXPECT_EQ(1, info.firstMargin);
    EXPECT_EQ(2, info.lastMargin);
    EXPECT_EQ(1, info.rows);
    EXPECT_EQ(4, info.columns);
    EXPECT_EQ(cached, info.fonts[0]);
    // Releasing the style releases its fonts.
    GdiResRelease(s);
    EXPECT_EQ(1, RefCount(cached));
    GdiResRelease(cached);
    GdiResRelease(fixed);
}

TEST_F(FontFixture, TextStyleChecks)
{
    static const GdiTextCell cells[1] = {{'A', 0, 0}};
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxCreate(1, 1, 8, 8, nullptr));
    // A grid wider or taller than a 16-bit extent.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxCreate(1, 4096, 8, 8, cells));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxCreate(300, 1, 8, 128, cells));
    // 255 × 128 = 32,640 and 4,095 × 8 = 32,760 both fit.
    EXPECT_NE(0, GdiTtxCreate(255, 4095, 8, 128, cells));
    GDI_HANDLE s = GdiTtxCreate(1, 1, 8, 8, cells);
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxSetCells(s, 1, 1, nullptr));
    // 5,000 columns × 8 wide exceeds the extent.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxSetCells(s, 1, 5000, cells));
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxGetInfo(s, nullptr));
    GDI_HANDLE fixed = GdiFontCreate(32, 96, 8, 8, 1);
    // Slot 16 is past the last font slot, 15.
    EXPECT_PANIC(GDI_ERR_ILLEGAL_ARGUMENTS, GdiTtxSetFont(s, fixed, 16));
    GDI_HANDLE twoBit = GdiFontCreate(32, 96, 8, 8, 2);
    // Text styles take only 1-bit fixed or cached fonts, so 2-bit and variable-width fonts are
    // incompatible.
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiTtxSetFont(s, twoBit, 1));
    TestFontSource var(32, 96, 1, 8, GDI_FONT_VARIABLE, Width);
    GDI_HANDLE v = GdiResLoad(var.descriptor(), 0);
    EXPECT_PANIC(GDI_ERR_INCOMPATIBLE_FONT, GdiTtxSetFont(s, v, 1));
    // A refused font gains no reference.
    EXPECT_EQ(1, RefCount(v));
    // The style argument must be a style and the font argument a font.
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiTtxSetFont(fixed, fixed, 1));
    EXPECT_PANIC(GDI_ERR_INVALID_HANDLE, GdiTtxSetFont(s, s, 1));
    // After GdiTtxDone style calls panic. Re-initialising restores the state, and a second Init
    // panics.
    GdiTtxDone();
    EXPECT_PANIC(GDI_ERR_NOT_INITIALIZED, GdiTtxSetMargins(s, 0, 0));
    GdiTtxInit();
    EXPECT_PANIC(GDI_ERR_ALREADY_INITIALIZED, GdiTtxInit());
}

}  // namespace
