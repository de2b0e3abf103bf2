// Colour words, palettes and the colour lookup table.
#include "gdi/GdiColor.h"
#include "gdi/GdiExt.h"
#include <cstring>

namespace {
// Set by GdiColorInit and cleared by GdiColorDone; LockedPal, palette creation and table building
// check it.
bool g_colorInit = false;

// State of the single lookup table built by GdiColorBuildLookup and read by GdiColorLookup.
struct Lookup {
    // The memory block holding the table stays locked for as long as the table exists.
    GDI_HANDLE block = 0;
    uint8_t* table = nullptr;
    GDI_HANDLE palette = 0;
    // Per channel (red, green, blue), the mask and shift that move a colour word's kept bits into
    // the table index.
    uint16_t mask[3] = {};
    int shift[3] = {};
    // Palette indices returned directly for words with the transparent or shadow attribute.
    uint8_t transparent = 0;
    uint8_t shadow = 0;
};
Lookup g_lookup;

// Entry n keeps the top n bits of that channel's nibble in a colour word: red sits in bits 8-11,
// green in 4-7, blue in 0-3.
constexpr uint16_t kRedMask[] = {0x000, 0x800, 0xC00, 0xE00, 0xF00};
constexpr uint16_t kGreenMask[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0};
constexpr uint16_t kBlueMask[] = {0x0, 0x8, 0xC, 0xE, 0xF};

// The capacities a created palette may have.
bool ValidCapacity(uint32_t c) { return c == 1 || c == 2 || c == 4 || c == 16 || c == 64 || c == 256; }

// A palette's data while its block is locked.
struct Pal {
    // Points at the palette header, past the resource header; every field goes through memcpy, so
    // no alignment is assumed.
    uint8_t* p;
    uint32_t kind() const
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t capacity() const { return Get16(4); }
    uint16_t used() const { return Get16(6); }
    void setKind(uint32_t v) { std::memcpy(p, &v, 4); }
    void setCapacity(uint16_t v) { Put16(4, v); }
    void setUsed(uint16_t v) { Put16(6, v); }
    // Colour entry i is the 16-bit word at byte 8 + 2i.
    uint16_t word(uint32_t i) const { return Get16(kGdiPaletteHeader + 2 * i); }
    void setWord(uint32_t i, uint16_t v) { Put16(kGdiPaletteHeader + 2 * i, v); }
    uint8_t* bytes() const { return p + kGdiPaletteHeader; }
    uint16_t Get16(uint32_t off) const
    {
        uint16_t v;
        std::memcpy(&v, p + off, 2);
        return v;
    }
    void Put16(uint32_t off, uint16_t v) { std::memcpy(p + off, &v, 2); }
};

// Locks a palette for one operation after the module and handle checks.
class LockedPal {
public:
    // The comma expression runs Check before the guard is built, so the module and type checks
    // happen before the block is locked.
    explicit LockedPal(GDI_HANDLE h) : guard_((Check(h), h)), pal_{guard_.data() + kGdiResHeader} {}
    Pal& operator*() { return pal_; }
    Pal* operator->() { return &pal_; }

private:
    static void Check(GDI_HANDLE h)
    {
        GDI_CHECK(g_colorInit, GDI_ERR_NOT_INITIALIZED);
        GDI_CHECK(GdiResTypeOf(h) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    }
    GdiMemLockGuard guard_;
    Pal pal_;
};

uint16_t PaletteLoad(uint8_t* data, GDI_HANDLE, const GdiResDescriptor* d)
{
    // A source needs a nonzero kind, used no greater than capacity, and entries whenever used is
    // nonzero.
    const auto* src = static_cast<const GdiPaletteSource*>(d->data);
    if (d->type != GDI_RES_PALETTE || !src || src->kind == 0 || src->used > src->capacity ||
        (src->used && !src->entries))
        return GDI_ERR_CORRUPTED_RESOURCE;
    Pal pal{data};
    // Entries past the used ones start zero-filled, like a created palette's.
    std::memset(data, 0, kGdiPaletteHeader + 2u * src->capacity);
    pal.setKind(src->kind);
    pal.setCapacity(src->capacity);
    pal.setUsed(src->used);
    std::memcpy(pal.bytes(), src->entries, 2u * src->used);
    return GDI_OK;
}

// Every loaded palette is sized for colour words: 8 + 2 × capacity, e.g. 16 slots take 40 bytes.
uint16_t PaletteSize(const GdiResDescriptor* d, uint32_t* size)
{
    const auto* src = static_cast<const GdiPaletteSource*>(d->data);
    if (d->type != GDI_RES_PALETTE || !src || src->kind == 0)
        return GDI_ERR_CORRUPTED_RESOURCE;
    *size = uint32_t(src->capacity) * 2 + kGdiPaletteHeader;
    return GDI_OK;
}

// Palettes have no init or free step.
constexpr GdiResOps kPaletteOps = {nullptr, nullptr, PaletteLoad, PaletteSize};
} // namespace

// Red goes into bits 8-11, green 4-7, blue 0-3 and attr 13-14, each masked so wider values cannot
// spill: red 15, green 8, blue 0, attr HALF gives 0x2F80.
uint16_t GdiColorToWord(const GdiColorRec& c)
{
    return uint16_t((c.red & 0xF) << 8 | (c.green & 0xF) << 4 | (c.blue & 0xF) | (c.attr & 3) << 13);
}

// The inverse for those bits; bits 12 and 15 are dropped.
GdiColorRec GdiColorFromWord(uint16_t w)
{
    return GdiColorRec{uint8_t((w >> 8) & 0xF), uint8_t((w >> 4) & 0xF), uint8_t(w & 0xF), uint8_t((w >> 13) & 3)};
}

void GdiColorInit()
{
    GDI_CHECK(!g_colorInit, GDI_ERR_ALREADY_INITIALIZED);
    // Also resets the lookup state, so GdiColorLookup fails its check until a table is built.
    GdiResRegisterType(GDI_RES_PALETTE, &kPaletteOps, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    g_lookup = Lookup{};
    g_colorInit = true;
}

void GdiColorDone() { g_colorInit = false; }

// Any kind other than INDEXMAP becomes COLORS. An index map holds one byte per slot, starting as
// the identity (capacity 4 holds 0 1 2 3); a colour palette holds two bytes per slot. used starts
// at 0 either way.
GDI_HANDLE GdiColorCreatePalette(uint32_t kind, uint16_t capacity)
{
    GDI_CHECK(g_colorInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(ValidCapacity(capacity), GDI_ERR_ILLEGAL_ARGUMENTS);
    uint32_t entryBytes = kind == GDI_PAL_INDEXMAP ? capacity : 2u * capacity;
    GDI_HANDLE h = GdiResAlloc(GDI_RES_PALETTE, kGdiPaletteHeader + entryBytes);
    if (h == 0)
        return 0;
    GdiMemLockGuard lock(h);
    Pal pal{lock.data() + kGdiResHeader};
    // Every slot starts zero-filled, so no entry is ever read uninitialised.
    std::memset(pal.p, 0, kGdiPaletteHeader + entryBytes);
    pal.setKind(kind == GDI_PAL_INDEXMAP ? GDI_PAL_INDEXMAP : GDI_PAL_COLORS);
    pal.setCapacity(capacity);
    pal.setUsed(0);
    if (kind == GDI_PAL_INDEXMAP)
        for (uint32_t i = 0; i < capacity; ++i)
            pal.bytes()[i] = uint8_t(i);
    return h;
}

void GdiColorGetEntry(GDI_HANDLE h, uint8_t index, GdiColorRec* c)
{
    LockedPal pal(h);
    GDI_CHECK(c != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(pal->kind() != GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    // A read needs an entry that has been set; lying below capacity is not enough.
    GDI_CHECK(index < pal->used(), GDI_ERR_INVALID_ITEM);
    if (c && index < pal->capacity())
        *c = GdiColorFromWord(pal->word(index));
}

void GdiColorSetEntry(GDI_HANDLE h, uint8_t index, const GdiColorRec* c)
{
    LockedPal pal(h);
    GDI_CHECK(c != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(pal->kind() != GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    GDI_CHECK(index < pal->capacity(), GDI_ERR_INVALID_ITEM);
    if (!c || index >= pal->capacity())
        return;
    uint16_t w = GdiColorToWord(*c);
    // Indices below used are overwritten in place; e.g. with used 2, setting index 5 writes the
    // colour into slots 2 through 5 and makes used 6.
    if (index < pal->used()) {
        pal->setWord(index, w);
        return;
    }
    // Setting past the used entries fills every entry up to the index with the colour.
    for (uint32_t i = pal->used(); i <= index; ++i)
        pal->setWord(i, w);
    pal->setUsed(uint16_t(index + 1));
}

uint8_t GdiColorGetMapEntry(GDI_HANDLE h, uint8_t index)
{
    LockedPal pal(h);
    GDI_CHECK(pal->kind() == GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    GDI_CHECK(index < pal->capacity(), GDI_ERR_INVALID_ITEM);
    return index < pal->capacity() ? pal->bytes()[index] : 0;
}

void GdiColorSetMapEntry(GDI_HANDLE h, uint8_t index, uint8_t value)
{
    LockedPal pal(h);
    GDI_CHECK(pal->kind() == GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    GDI_CHECK(index < pal->capacity(), GDI_ERR_INVALID_ITEM);
    if (index >= pal->capacity())
        return;
    pal->bytes()[index] = value;
    // For an index map, used tracks one more than the largest stored value, e.g. storing 9 raises
    // it to at least 10; it never lowers it.
    if (uint32_t(value) + 1 > pal->used())
        pal->setUsed(uint16_t(value + 1));
}

void GdiColorGetPaletteInfo(GDI_HANDLE h, GdiPaletteInfo* info)
{
    LockedPal pal(h);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (info)
        *info = GdiPaletteInfo{pal->kind(), pal->capacity(), pal->used()};
}

// Copies the source's used colour words to the start of the destination, which must be a colour
// palette at least as large; used grows to the source's count but never shrinks, so destination
// entries past it remain.
void GdiColorCopyPalette(GDI_HANDLE dst, GDI_HANDLE src)
{
    LockedPal d(dst);
    LockedPal s(src);
    GDI_CHECK(s->kind() != GDI_PAL_INDEXMAP && d->kind() == GDI_PAL_COLORS && d->capacity() >= s->capacity(),
              GDI_ERR_INCOMPATIBLE_PALETTE);
    uint16_t n = s->used();
    if (n > d->capacity())
        return;
    std::memmove(d->bytes(), s->bytes(), 2u * n);
    if (n > d->used())
        d->setUsed(n);
}

// Builds a table of 2^(redBits+greenBits+blueBits) bytes mapping each quantised colour to its
// nearest opaque palette entry. Any previous table is freed first; passing 0 as the palette only
// frees it.
void GdiColorBuildLookup(GDI_HANDLE h, uint8_t redBits, uint8_t greenBits, uint8_t blueBits)
{
    GDI_CHECK(g_colorInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(redBits <= 4 && greenBits <= 4 && blueBits <= 4, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (g_lookup.block) {
        GdiMemUnlock(g_lookup.block);
        GdiMemFree(g_lookup.block);
        g_lookup = Lookup{};
    }
    if (h == 0)
        return;
    LockedPal pal(h);
    GDI_CHECK(pal->kind() != GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    uint32_t bits = uint32_t(redBits) + greenBits + blueBits;
    GDI_HANDLE block = GdiMemAlloc(1u << bits, GDI_MEMCLASS_RESOURCE, GDI_MEM_PAGE);
    GDI_CHECK(block != 0, GDI_ERR_OUT_OF_MEMORY);
    if (block == 0)
        return;
    uint8_t* table = static_cast<uint8_t*>(GdiMemLock(block));
    g_lookup.block = block;
    g_lookup.table = table;
    g_lookup.palette = h;
    g_lookup.mask[0] = kRedMask[redBits];
    g_lookup.mask[1] = kGreenMask[greenBits];
    g_lookup.mask[2] = kBlueMask[blueBits];
    // Red takes the top index bits: with 3, 3 and 2 bits the index has 8 bits, red 0xE00 shifts
    // right 4 into bits 5-7, green 0xE0 shifts 3 into bits 2-4, and blue 0xC shifts 2 into bits
    // 0-1.
    g_lookup.shift[0] = 12 - int(bits);
    g_lookup.shift[1] = 8 - greenBits - blueBits;
    g_lookup.shift[2] = 4 - blueBits;

    uint32_t used = pal->used();
    uint32_t out = 0;
    // Each loop steps by the weight of its lowest kept bit, so grid points are visited in the same
    // order as the index GdiColorLookup builds, and out fills every slot in turn.
    for (int r = 0; r < 16; r += 1 << (4 - redBits))
        for (int g = 0; g < 16; g += 1 << (4 - greenBits))
            for (int b = 0; b < 16; b += 1 << (4 - blueBits)) {
                uint8_t best = 0;
                int bestDist = -1;
                for (uint32_t i = 0; i < used; ++i) {
                    uint16_t w = pal->word(i);
                    // Only opaque entries compete; the others are reached only through the
                    // attribute checks in GdiColorLookup.
                    if (((w >> 13) & 3) != GDI_ATTR_OPAQUE)
                        continue;
                    int er = ((w & g_lookup.mask[0]) >> 8);
                    int eg = ((w & g_lookup.mask[1]) >> 4);
                    int eb = (w & g_lookup.mask[2]);
                    // The grid point is compared with the entry quantised by the same masks; ties
                    // keep the lower index, and with no opaque entry the slot gets 0.
                    int dist = (r - er) * (r - er) + (g - eg) * (g - eg) + (b - eb) * (b - eb);
                    if (bestDist < 0 || dist < bestDist) {
                        bestDist = dist;
                        best = uint8_t(i);
                    }
                }
                table[out++] = best;
            }
    // Without a transparent or shadow entry, these fall back to the entry chosen for the black
    // grid point; otherwise the first entry with each attribute wins.
    g_lookup.transparent = table[0];
    g_lookup.shadow = table[0];
    bool haveTransparent = false, haveShadow = false;
    for (uint32_t i = 0; i < used; ++i) {
        uint8_t a = uint8_t((pal->word(i) >> 13) & 3);
        if (a == GDI_ATTR_TRANSPARENT && !haveTransparent) {
            g_lookup.transparent = uint8_t(i);
            haveTransparent = true;
        }
        if (a == GDI_ATTR_SHADOW && !haveShadow) {
            g_lookup.shadow = uint8_t(i);
            haveShadow = true;
        }
    }
}

// Transparent and shadow words return the stored indices; opaque and half words are reduced to
// table index bits by the masks and shifts set in GdiColorBuildLookup.
uint8_t GdiColorLookup(uint16_t word)
{
    GDI_CHECK(g_lookup.table != nullptr, GDI_ERR_NOT_INITIALIZED);
    if (!g_lookup.table)
        return 0;
    uint8_t attr = uint8_t((word >> 13) & 3);
    if (attr == GDI_ATTR_TRANSPARENT)
        return g_lookup.transparent;
    if (attr == GDI_ATTR_SHADOW)
        return g_lookup.shadow;
    uint32_t i = ((word & g_lookup.mask[0]) >> g_lookup.shift[0]) | ((word & g_lookup.mask[1]) >> g_lookup.shift[1]) |
                 ((word & g_lookup.mask[2]) >> g_lookup.shift[2]);
    return g_lookup.table[i];
}
