// Fonts: loading from static sources, fixed-width fonts made and edited at run time, the glyph
// cache of cached fonts, and read access for the measuring and drawing code.
#include "gdi/GdiFont.h"
#include "gdi/GdiExt.h"
#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// Set by GdiFontInit and cleared by GdiFontDone. While it is false, CheckStarted panics with
// GDI_ERR_NOT_INITIALIZED, and the measuring code sees false through GdiFontStarted.
bool g_fontInit = false;

// Copies the 32-byte header out with memcpy, so the data need not be aligned for GdiFontInfo's
// 32-bit and pointer fields.
GdiFontInfo ReadInfo(const uint8_t* data)
{
    GdiFontInfo info;
    std::memcpy(&info, data, sizeof info);
    return info;
}

// Counterpart of ReadInfo. Callers pass the font header's address, which is the resource data
// after kGdiResHeader.
void WriteInfo(uint8_t* data, const GdiFontInfo& info) { std::memcpy(data, &info, sizeof info); }

// Unaligned native-order 16-bit read, used for variable-width table entries and slot headers at
// whatever address the block gives.
uint16_t Get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

bool ValidDepth(uint32_t d) { return d == 1 || d == 2 || d == 4; }

// Rounds up to even: 5 gives 6, and 6 stays 6.
uint32_t Even(uint32_t n) { return (n + 1) & ~1u; }

// Example: 20 characters need (20 + 7) / 8 = 3 bytes, rounded to 4, so the slots of such a cached
// font start at 32 + 4 = 36.
uint32_t BitArrayBytes(uint32_t count) { return Even((count + 7) / 8); }

// Limits shared by every kind of source; the glyphs themselves are checked by the callers.
bool ValidSource(const GdiFontSource* s)
{
    // The test first + count <= 0xFFFF keeps every code of the range in 16 bits. A nonzero count
    // needs a glyph table, while an empty font may have none.
    return s && s->first != 0 && uint32_t(s->first) + s->count <= 0xFFFF && ValidDepth(s->depth) &&
           s->height <= kGdiFontMaxHeight && s->kind <= GDI_FONT_CACHED && (s->count == 0 || s->glyphs);
}

bool ValidGlyph(const GdiFontSource* s, const GdiFontGlyph& g)
{
    // A glyph may lack bits only when it has no bytes (width or height 0); otherwise the loader
    // would copy from null.
    return g.width <= kGdiFontMaxWidth && (g.bits || GdiFontGlyphBytes(g.width, s->height, s->depth) == 0);
}

const GdiFontSource* SourceOf(const GdiResDescriptor* d)
{
    // A descriptor of another type and a source that breaks ValidSource both give null, which
    // FontSize and FontLoad report as GDI_ERR_CORRUPTED_RESOURCE.
    if (!d || d->type != GDI_RES_FONT)
        return nullptr;
    const auto* s = static_cast<const GdiFontSource*>(d->data);
    return ValidSource(s) ? s : nullptr;
}

// Data bytes a source needs, or 0 when it breaks a limit of its kind.
uint32_t SourceBytes(const GdiFontSource* s)
{
    // glyphs sums every glyph's even-rounded room, which the variable-width layout needs. widest
    // keeps the largest room, which sizes each cache slot.
    uint32_t glyphs = 0, widest = 0;
    for (uint32_t i = 0; i < s->count; ++i) {
        const GdiFontGlyph& g = s->glyphs[i];
        if (!ValidGlyph(s, g))
            return 0;
        uint32_t room = GdiFontGlyphRoom(g.width, s->height, s->depth);
        glyphs += room;
        widest = std::max(widest, room);
    }
    switch (s->kind) {
    case GDI_FONT_VARIABLE: {
        // Every glyph's offset must fit its 16-bit table field.
        uint32_t end = kGdiFontHeader + 4 * uint32_t(s->count) + glyphs;
        // Example: 3 glyphs of 10 bytes end at 32 + 12 + 30 = 74. The bound is 0x10000 because the
        // last glyph may end exactly at 65,536 as long as its start fits in 16 bits.
        return end <= 0x10000 ? end : 0;
    }
    case GDI_FONT_FIXED: {
        // Sizes every glyph by the first one's width; FontLoad later rejects any glyph of another
        // width. An empty fixed font is just the header.
        uint32_t room = s->count ? GdiFontGlyphRoom(s->glyphs[0].width, s->height, s->depth) : 0;
        // Applies the same glyph-area cap as GdiFontCreate.
        if (room * s->count > kGdiFontMaxFixedBytes)
            return 0;
        return kGdiFontHeader + room * s->count;
    }
    default:
        // Cached layout: header, bit array, then min(count, 64) slots of 6 header bytes plus the
        // widest room. For example, 100 glyphs with widest 24 bytes give 32 + 14 + 30 × 64 = 1966.
        return kGdiFontHeader + BitArrayBytes(s->count) +
               (widest + kGdiFontSlotHeader) * std::min<uint32_t>(s->count, kGdiFontMaxSlots);
    }
}

// Size callback of kFontOps: reports the data bytes that FontLoad lays out for this descriptor.
uint16_t FontSize(const GdiResDescriptor* d, uint32_t* size)
{
    const GdiFontSource* s = SourceOf(d);
    if (!s)
        return GDI_ERR_CORRUPTED_RESOURCE;
    uint32_t bytes = SourceBytes(s);
    if (bytes == 0)
        return GDI_ERR_CORRUPTED_RESOURCE;
    *size = bytes;
    return GDI_OK;
}

// Load callback: rechecks the source, then writes the header and the kind's layout into `data`,
// which must hold FontSize's byte count. The handle argument is not used.
uint16_t FontLoad(uint8_t* data, GDI_HANDLE, const GdiResDescriptor* d)
{
    const GdiFontSource* s = SourceOf(d);
    if (!s || SourceBytes(s) == 0)
        return GDI_ERR_CORRUPTED_RESOURCE;
    GdiFontInfo info{};
    info.first = s->first;
    info.count = s->count;
    info.depth = s->depth;
    info.height = s->height;
    info.kind = s->kind;
    switch (s->kind) {
    case GDI_FONT_VARIABLE: {
        // Glyph bits start right after the table of 4-byte entries; `at` advances by each glyph's
        // even room.
        uint32_t at = kGdiFontHeader + 4 * uint32_t(s->count);
        for (uint32_t i = 0; i < s->count; ++i) {
            const GdiFontGlyph& g = s->glyphs[i];
            uint32_t bytes = GdiFontGlyphBytes(g.width, s->height, s->depth);
            uint32_t room = GdiFontGlyphRoom(g.width, s->height, s->depth);
            // Repeats SourceBytes' bound per glyph: the offset must fit the table's 16-bit field,
            // and the glyph must end by 65,536.
            if (at + room > 0x10000 || at > 0xFFFF)
                return GDI_ERR_CORRUPTED_RESOURCE;
            Put16(data + kGdiFontHeader + 4 * i, uint16_t(at));
            Put16(data + kGdiFontHeader + 4 * i + 2, g.width);
            if (room) {
                // Clears the last byte first, so the pad byte of an odd-sized glyph is 0. When
                // bytes equals room, the copy overwrites it anyway.
                data[at + room - 1] = 0;
                std::memcpy(data + at, g.bits, bytes);
            }
            at += room;
        }
        break;
    }
    case GDI_FONT_FIXED: {
        // Glyph 0's width becomes the font width, and every glyph is compared with it below.
        info.width = s->count ? s->glyphs[0].width : 0;
        uint32_t bytes = GdiFontGlyphBytes(info.width, s->height, s->depth);
        uint32_t room = GdiFontGlyphRoom(info.width, s->height, s->depth);
        for (uint32_t i = 0; i < s->count; ++i) {
            if (s->glyphs[i].width != info.width)
                return GDI_ERR_CORRUPTED_RESOURCE;
            uint8_t* at = data + kGdiFontHeader + i * room;
            if (room) {
                at[room - 1] = 0;
                std::memcpy(at, s->glyphs[i].bits, bytes);
            }
        }
        break;
    }
    default: {
        uint32_t widest = 0;
        for (uint32_t i = 0; i < s->count; ++i)
            widest = std::max(widest, GdiFontGlyphRoom(s->glyphs[i].width, s->height, s->depth));
        // Slots start right after the even-sized bit array. No bits are copied now;
        // GdiFontCacheGlyph fills slots on demand.
        info.slotOffset = uint16_t(kGdiFontHeader + BitArrayBytes(s->count));
        info.slotCount = uint16_t(std::min<uint32_t>(s->count, kGdiFontMaxSlots));
        info.slotSize = uint16_t(widest + kGdiFontSlotHeader);
        // The first glyph goes into slot 0.
        info.currentSlot = info.slotCount ? uint16_t(info.slotCount - 1) : 0;
        // Keeps the descriptor's glyph pointer itself, so that table is read on every later cache
        // miss and must outlive the font.
        info.source = s->glyphs;
        // An all-clear array means no character is in a slot. Zeroed slot headers (character 0,
        // use count 0) make every slot free, since only slots whose use count is 0 are taken.
        std::memset(data + kGdiFontHeader, 0, BitArrayBytes(s->count));
        for (uint32_t i = 0; i < info.slotCount; ++i)
            std::memset(data + info.slotOffset + i * info.slotSize, 0, kGdiFontSlotHeader);
        break;
    }
    }
    WriteInfo(data, info);
    return GDI_OK;
}

// Only the load and size callbacks are set; the first two entries stay null.
constexpr GdiResOps kFontOps = {nullptr, nullptr, FontLoad, FontSize};

void CheckStarted() { GDI_CHECK(g_fontInit, GDI_ERR_NOT_INITIALIZED); }

// Checks that GdiFontInit ran and that the handle is a font resource, before anything is locked.
void CheckFont(GDI_HANDLE h)
{
    CheckStarted();
    GDI_CHECK(GdiResTypeOf(h) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
}

// A font locked for one operation, with its view.
class Locked {
public:
    // The block stays locked for the object's lifetime. guard_ is declared before view_, so it is
    // built first and the view reads locked memory.
    explicit Locked(GDI_HANDLE h) : guard_(h) { GdiFontViewOf(h, guard_.data(), &view_); }
    const GdiFontView& view() const { return view_; }
    uint8_t* data() const { return view_.data; }
    const GdiFontInfo& info() const { return view_.info; }
    // Keeps the cached copy and the header in the block in step; GdiFontCacheGlyph uses this to
    // save currentSlot.
    void Store(const GdiFontInfo& info)
    {
        view_.info = info;
        WriteInfo(view_.data, info);
    }

private:
    GdiMemLockGuard guard_;
    GdiFontView view_;
};

// Room of a fixed-width glyph. In the other kinds info.width is 0, so this gives 0.
uint32_t RoomOf(const GdiFontInfo& info) { return GdiFontGlyphRoom(info.width, info.height, info.depth); }

// Unsigned subtraction after the lower-bound test. Example: with first 32 and count 224, code 255
// is in range (223 < 224) and 256 is not.
bool InRange(const GdiFontInfo& info, uint32_t ch) { return ch >= info.first && ch - info.first < info.count; }

// Bits of a glyph of a fixed-width or variable-width font, and its width.
const uint8_t* GlyphOf(const GdiFontView& v, uint32_t ch, uint16_t* width)
{
    *width = GdiFontWidthOf(v, ch);
    // Null for cached fonts and for codes outside the range. For cached fonts the width is still
    // set from the source table.
    return GdiFontBitsOf(v, ch);
}
} // namespace

// Example: width 10, height 16, depth 2 gives (320 + 7) / 8 = 40 bytes. The largest glyph, 128 ×
// 128 at depth 4, gives 8,192.
uint32_t GdiFontGlyphBytes(uint32_t width, uint32_t height, uint32_t depth) { return (width * height * depth + 7) / 8; }

uint32_t GdiFontGlyphRoom(uint32_t width, uint32_t height, uint32_t depth)
{
    // Example: a 7 × 7 glyph at depth 1 has 49 bits, which is 7 bytes, stored in 8.
    return Even(GdiFontGlyphBytes(width, height, depth));
}

void GdiFontInit()
{
    // Panics on a second call without GdiFontDone. Font blocks are registered as movable, so code
    // keeps them locked while it holds their addresses.
    GDI_CHECK(!g_fontInit, GDI_ERR_ALREADY_INITIALIZED);
    GdiResRegisterType(GDI_RES_FONT, &kFontOps, GDI_MEM_MOVABLE);
    g_fontInit = true;
}

// Only clears the flag; the type registration and existing fonts are left as they are.
void GdiFontDone() { g_fontInit = false; }

bool GdiFontStarted() { return g_fontInit; }

GDI_HANDLE GdiFontCreate(uint16_t first, uint16_t count, uint16_t width, uint16_t height, uint16_t depth)
{
    CheckStarted();
    // Width and height must be at least 2 here, while loaded sources allow 0.
    bool ok = ValidDepth(depth) && first != 0 && uint32_t(first) + count <= 0xFFFF && width >= 2 &&
              width <= kGdiFontMaxWidth && height >= 2 && height <= kGdiFontMaxHeight;
    GDI_CHECK(ok, GDI_ERR_ILLEGAL_ARGUMENTS);
    uint32_t room = GdiFontGlyphRoom(width, height, depth);
    // Example: a 16 × 16 glyph at depth 1 takes 32 bytes, so at most 2,047 glyphs fit within
    // 65,508 bytes.
    GDI_CHECK(room * count <= kGdiFontMaxFixedBytes, GDI_ERR_CORRUPTED_RESOURCE);
    // Returns 0 without allocating whenever either check above failed.
    if (!ok || room * count > kGdiFontMaxFixedBytes)
        return 0;
    // The glyph area is not written, so each glyph stays undefined until GdiFontSetGlyph or
    // GdiFontCopyGlyph fills it.
    GDI_HANDLE h = GdiResAlloc(GDI_RES_FONT, kGdiFontHeader + room * count);
    if (h == 0)
        return 0;
    GdiMemLockGuard lock(h);
    GdiFontInfo info{};
    info.first = first;
    info.count = count;
    info.depth = depth;
    info.height = height;
    info.width = width;
    info.kind = GDI_FONT_FIXED;
    // The block starts with the resource header, so the font header goes kGdiResHeader bytes in,
    // which is where GdiFontViewOf reads it.
    WriteInfo(lock.data() + kGdiResHeader, info);
    return h;
}

void GdiFontGetInfo(GDI_HANDLE font, GdiFontInfo* info)
{
    CheckFont(font);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!info)
        return;
    // Returns a copy of the stored header; for a cached font this includes the source pointer and
    // currentSlot.
    Locked l(font);
    *info = l.info();
}

void GdiFontSetGlyph(GDI_HANDLE font, uint16_t character, const uint8_t* bits)
{
    CheckFont(font);
    GDI_CHECK(bits != nullptr && character != 0, GDI_ERR_ILLEGAL_ARGUMENTS);
    Locked l(font);
    // Only fixed-width fonts are writable here. The range check runs first because GdiFontBitsOf
    // gives null outside the range.
    GDI_CHECK(l.info().kind == GDI_FONT_FIXED, GDI_ERR_INCOMPATIBLE_FONT);
    GDI_CHECK(InRange(l.info(), character), GDI_ERR_INVALID_FONTITEM);
    // The copy takes the whole even room, so `bits` must supply RoomOf bytes, which is one more
    // than the glyph bytes when that count is odd.
    uint8_t* dst = const_cast<uint8_t*>(GdiFontBitsOf(l.view(), character));
    if (bits && dst)
        std::memcpy(dst, bits, RoomOf(l.info()));
}

void GdiFontCopyGlyph(GDI_HANDLE dst, uint16_t dstCharacter, GDI_HANDLE src, uint16_t srcCharacter,
                      uint16_t extraCharacter)
{
    CheckFont(dst);
    CheckFont(src);
    // Both fonts stay locked for the whole copy; dst and src may be the same font.
    Locked d(dst);
    Locked s(src);
    const GdiFontInfo& di = d.info();
    const GdiFontInfo& si = s.info();
    // The source may be fixed or variable width but not cached, since cached glyphs have no bits
    // outside slots. Depth and height must match so the packed bytes line up.
    bool same = di.kind == GDI_FONT_FIXED && si.kind != GDI_FONT_CACHED && di.depth == si.depth &&
                di.height == si.height;
    GDI_CHECK(same, GDI_ERR_INCOMPATIBLE_FONT);
    GDI_CHECK(InRange(di, dstCharacter) && InRange(si, srcCharacter) &&
                  (extraCharacter == 0 || InRange(si, extraCharacter)),
              GDI_ERR_INVALID_FONTITEM);
    uint16_t w1 = 0, w2 = 0;
    const uint8_t* g1 = GlyphOf(s.view(), srcCharacter, &w1);
    const uint8_t* g2 = extraCharacter ? GlyphOf(s.view(), extraCharacter, &w2) : nullptr;
    // Each glyph used must have the destination's width. A variable-width source meets this only
    // for some characters.
    GDI_CHECK(w1 == di.width && (extraCharacter == 0 || w2 == di.width), GDI_ERR_INCOMPATIBLE_FONT);
    uint8_t* to = const_cast<uint8_t*>(GdiFontBitsOf(d.view(), dstCharacter));
    // Returns without writing whenever a check above failed or a glyph would lie beyond its block.
    if (!same || !g1 || !to || w1 != di.width || (extraCharacter && (!g2 || w2 != di.width)))
        return;
    // Copies the glyph's bytes, not its even room, so the destination's pad byte keeps its value.
    // The local buffer below holds 8,192 bytes, the largest glyph (128 × 128 at depth 4).
    uint32_t n = GdiFontGlyphBytes(w1, si.height, si.depth);
    // Source and destination may be the same glyph: combine through a copy.
    uint8_t glyph[kGdiFontMaxWidth * kGdiFontMaxHeight * 4 / 8];
    std::memcpy(glyph, g1, n);
    // OR of the packed bytes; at depths 2 and 4 this ORs the pixel values bit by bit.
    if (g2)
        for (uint32_t i = 0; i < n; ++i)
            glyph[i] = uint8_t(glyph[i] | g2[i]);
    std::memcpy(to, glyph, n);
}

uint16_t GdiFontCacheGlyph(GDI_HANDLE font, uint16_t character, uint16_t* slot)
{
    CheckFont(font);
    GDI_CHECK(slot != nullptr && character != 0, GDI_ERR_ILLEGAL_ARGUMENTS);
    Locked l(font);
    // Works on a copy of the header, so currentSlot can be changed and written back through Store.
    GdiFontInfo info = l.info();
    GDI_CHECK(info.kind == GDI_FONT_CACHED, GDI_ERR_INCOMPATIBLE_FONT);
    GDI_CHECK(InRange(info, character), GDI_ERR_INVALID_FONTITEM);
    // Also returns GDI_ERR_INVALID_FONTITEM for a font with no slots.
    if (!slot || info.kind != GDI_FONT_CACHED || !InRange(info, character) || info.slotCount == 0)
        return GDI_ERR_INVALID_FONTITEM;
    uint8_t* bitsArray = l.data() + kGdiFontHeader;
    // Locates a character's bit, with the first character in bit 7 of byte 0. Example: with first
    // 32, code 42 is index 10, which is byte 1, mask 0x20.
    auto bitOf = [&](uint32_t ch) {
        uint32_t i = ch - info.first;
        return std::pair<uint8_t*, uint8_t>(bitsArray + i / 8, uint8_t(0x80 >> (i % 8)));
    };
    const uint16_t n = info.slotCount;
    // Clamps a stored currentSlot beyond the slot count to the last slot.
    const uint16_t current = info.currentSlot < n ? info.currentSlot : uint16_t(n - 1);
    auto [byte, mask] = bitOf(character);
    // A set bit means some slot holds the character; a clear bit means it must be loaded into a
    // free slot.
    if (*byte & mask) {
        // Held in a slot: search back from the slot used last.
        for (uint16_t k = 0; k < n; ++k) {
            // Walks backward from current: with 64 slots and current 5, the order is 5, 4, …, 0,
            // 63, …, 6.
            uint16_t i = uint16_t((current + n - k) % n);
            uint8_t* s = GdiFontSlotOf(l.view(), i);
            if (!s || Get16(s) != character)
                continue;
            uint16_t uses = Get16(s + 4);
            // The engine lowers useCount after drawing, and each request raises it. It stops at
            // 0xFFFF rather than wrapping to 0, which would mark a busy slot free.
            GDI_CHECK(uses != 0xFFFF, GDI_ERR_COUNTER_OVERFLOW);
            Put16(s + 4, uint16_t(uses + (uses != 0xFFFF)));
            *slot = i;
            return GDI_OK;
        }
        // Reached when the bit is set but no slot holds the character.
        GDI_CHECK(false, GDI_ERR_INVALID_FONTITEM);
        return GDI_ERR_INVALID_FONTITEM;
    }
    // A free slot, from the one after the slot used last.
    for (uint16_t k = 1; k <= n; ++k) {
        // Example: with 64 slots and current 63, the order is 0, 1, …, 63, so the slot used last
        // is tried last.
        uint16_t i = uint16_t((current + k) % n);
        uint8_t* s = GdiFontSlotOf(l.view(), i);
        // Only a slot with use count 0 is taken; slots still counted by pending drawing keep their
        // glyph.
        if (!s || Get16(s + 4) != 0)
            continue;
        uint16_t old = Get16(s);
        // Evicts the slot's previous character by clearing its bit. Character 0 marks a slot never
        // used.
        if (old != 0 && InRange(info, old)) {
            auto [ob, om] = bitOf(old);
            *ob = uint8_t(*ob & ~om);
        }
        const GdiFontGlyph& g = info.source[character - info.first];
        // Clamped to the slot's glyph room, so the copy stays inside the slot.
        uint32_t bytes = std::min<uint32_t>(GdiFontGlyphBytes(g.width, info.height, info.depth),
                                            info.slotSize - kGdiFontSlotHeader);
        Put16(s, character);
        Put16(s + 2, g.width);
        Put16(s + 4, 1);
        if (bytes)
            std::memcpy(s + kGdiFontSlotHeader, g.bits, bytes);
        *byte = uint8_t(*byte | mask);
        // The new slot becomes the start of later searches, and Store writes it back to the block.
        info.currentSlot = i;
        l.Store(info);
        *slot = i;
        return GDI_OK;
    }
    // Every slot has a nonzero use count; nothing in the font was changed.
    return GDI_ERR_CACHE_FULL;
}

void GdiFontViewOf(GDI_HANDLE font, uint8_t* resource, GdiFontView* view)
{
    // Checks only the handle's type. The caller must keep the block locked while it uses
    // view->data.
    GDI_CHECK(GdiResTypeOf(font) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
    GDI_CHECK(resource != nullptr && view != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!resource || !view)
        return;
    view->data = resource + kGdiResHeader;
    // size counts the data after the resource header; the lookups below bound every address by it.
    view->size = GdiMemGetSize(font) - kGdiResHeader;
    view->info = ReadInfo(view->data);
}

bool GdiFontHas(const GdiFontView& view, uint32_t character) { return InRange(view.info, character); }

uint16_t GdiFontWidthOf(const GdiFontView& view, uint32_t character)
{
    const GdiFontInfo& info = view.info;
    if (!InRange(info, character))
        return 0;
    uint32_t i = character - info.first;
    switch (info.kind) {
    case GDI_FONT_VARIABLE: {
        uint32_t at = kGdiFontHeader + 4 * i;
        // Reads the entry's width field; an entry beyond the block gives 0.
        return at + 4 <= view.size ? Get16(view.data + at + 2) : 0;
    }
    case GDI_FONT_FIXED: return info.width;
    // Cached fonts take widths from the source table, so measuring never needs a slot.
    case GDI_FONT_CACHED: return info.source ? info.source[i].width : 0;
    default: return 0;
    }
}

const uint8_t* GdiFontBitsOf(const GdiFontView& view, uint32_t character)
{
    const GdiFontInfo& info = view.info;
    if (!InRange(info, character))
        return nullptr;
    uint32_t i = character - info.first;
    uint32_t at, room;
    switch (info.kind) {
    case GDI_FONT_VARIABLE:
        if (kGdiFontHeader + 4 * i + 4 > view.size)
            return nullptr;
        // Offsets count from the font header's start, as FontLoad wrote them.
        at = Get16(view.data + kGdiFontHeader + 4 * i);
        room = GdiFontGlyphRoom(Get16(view.data + kGdiFontHeader + 4 * i + 2), info.height, info.depth);
        break;
    case GDI_FONT_FIXED:
        room = RoomOf(info);
        at = kGdiFontHeader + i * room;
        break;
    default: return nullptr;
    }
    // A glyph that would end past the block gives null instead of an address.
    return at + room <= view.size ? view.data + at : nullptr;
}

uint8_t* GdiFontSlotOf(const GdiFontView& view, uint16_t slot)
{
    const GdiFontInfo& info = view.info;
    if (info.kind != GDI_FONT_CACHED || slot >= info.slotCount)
        return nullptr;
    // Example: with slotOffset 36 and slotSize 30, slot 2 spans bytes 96 to 126.
    uint32_t at = info.slotOffset + uint32_t(slot) * info.slotSize;
    return at + info.slotSize <= view.size ? view.data + at : nullptr;
}
