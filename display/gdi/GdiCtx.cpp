// Drawing contexts: state, and each drawing call turned into one primitive for the engine, on a
// window clipped to the drawable region and directed into the right view.
#include "gdi/GdiCtx.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiList.h"
#include "gdi/GdiReg.h"
#include "gdi/GdiRes.h"
#include "gdi/GdiWndIntern.h"
#include <cstring>

using gdiwnd::Box;
using gdiwnd::BoxOf;
using gdiwnd::RectOf;

namespace {
// Set by GdiCtxInit and cleared by GdiCtxDone; while it is false every public call panics in Check
// before touching the context.
bool g_ctxInit = false;

// Guard at the top of each public call. With g_GdiCheck off, GDI_CHECK tests nothing, so neither
// condition is enforced.
void Check(const GdiCtx* ctx)
{
    GDI_CHECK(g_ctxInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(ctx != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
}

// Clears every field from the text position on.
void ClearState(GdiCtx* ctx)
{
    // Leaves bitmap, window, windowRecord and colors alone; callers clear or replace those
    // themselves. Handles in font and the lists are dropped here without being released, so the
    // caller must already hold copies of them.
    ctx->textX = ctx->textY = 0;
    ctx->mode = 0;
    ctx->font = 0;
    ctx->clip = GdiRect{0, 0, 0, 0};
    ctx->clipOn = 0;
    ctx->fontList = 0;
    ctx->bitmapList = 0;
    ctx->drawn = GdiRect{0, 0, 0, 0};
}

// Releases each non-null slot of a slot list and then destroys the list; a zero handle means the
// list was never made.
void FreeList(GDI_HANDLE list)
{
    if (!list)
        return;
    const uint16_t n = GdiListGetCount(list);
    for (uint16_t i = 0; i < n; ++i)
        if (const GDI_HANDLE h = GdiListGet(list, i))
            GdiResRelease(h);
    GdiListDestroy(list);
}

// Gives back the colour table, the font and both lists.
void ReleaseAll(GdiCtx* ctx)
{
    // The handles are copied first because ClearState zeroes font and both lists. The context is
    // fully unbound before any release runs.
    const GDI_HANDLE colors = ctx->colors, font = ctx->font, fonts = ctx->fontList, bitmaps = ctx->bitmapList;
    ctx->bitmap = 0;
    ctx->window = 0;
    ctx->windowRecord = nullptr;
    ctx->colors = 0;
    ClearState(ctx);
    if (colors)
        GdiResRelease(colors);
    if (font)
        GdiResRelease(font);
    FreeList(fonts);
    FreeList(bitmaps);
}

// Every open builds a new table of kGdiCtxSlots entries, so an 8-bit slot number covers it
// exactly.
GDI_HANDLE MakeColorTable() { return GdiColorCreatePalette(GDI_PAL_COLORS, kGdiCtxSlots); }

// Creates the slot list lazily on first use and stores it through the reference, so the context
// field itself gets the new handle.
GDI_HANDLE& ListFor(GDI_HANDLE& list)
{
    if (!list) {
        list = GdiListCreate(kGdiCtxSlots);
        GDI_CHECK(list != 0, GDI_ERR_OUT_OF_MEMORY);
    }
    return list;
}

// Holds `h` in a list slot and releases what the slot held.
void Hold(GDI_HANDLE list, uint8_t slot, GDI_HANDLE h)
{
    // The new handle gets its reference before the old one is released. This way, storing the
    // handle a slot already holds keeps its count unchanged instead of dropping it to zero first.
    const GDI_HANDLE old = GdiListGet(list, slot);
    if (h)
        GdiResAddRef(h);
    GdiListSet(list, slot, h);
    if (old)
        GdiResRelease(old);
}

// Returns the info by value; only format, palette, width and height are read in this file.
GdiBitmapInfo BitmapInfo(GDI_HANDLE bmp)
{
    GdiBitmapInfo info;
    GdiBmpGetInfo(bmp, &info);
    return info;
}

// Units of a 0-terminated text, at most kGdiTextMaxUnits.
int32_t TextUnits(const void* text, bool wide)
{
    // Reads bytes, so a 16-bit text needs no alignment. A wide unit counts as 0 only when both of
    // its bytes are 0. The count stops at kGdiTextMaxUnits even if no terminator has been reached.
    const uint8_t* p = static_cast<const uint8_t*>(text);
    int32_t n = 0;
    if (wide) {
        while (uint32_t(n) < kGdiTextMaxUnits && (p[2 * n] | p[2 * n + 1]))
            ++n;
    } else {
        while (uint32_t(n) < kGdiTextMaxUnits && p[n])
            ++n;
    }
    return n;
}

// Carries the primitive through GdiRegEnumRects's untyped user pointer.
struct Piece {
    GdiGEPrimitive* prim;
};

void RenderPiece(const GdiRect* rect, void* user)
{
    auto* piece = static_cast<Piece*>(user);
    // Points the primitive's clip at the region rectangle only for the duration of this render
    // call.
    piece->prim->clip = rect;
    GdiGERender(piece->prim);
}

// The box a primitive covers: a negative width moves x by width + 1 and is taken positive, the
// height likewise.
Box Normalised(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Example: x = 10, w = −4 gives x = 7, w = 4, which covers columns 7 to 10, the same pixels
    // counted from the other edge.
    if (w < 0) {
        x += w + 1;
        w = -w;
    }
    if (h < 0) {
        y += h + 1;
        h = -h;
    }
    return BoxOf(x, y, w, h);
}

// The common draw path. `box` is what the primitive covers and `extra` the operation's own clip
// rectangle, both in the context's coordinates.
void Render(GdiCtx* ctx, GdiGEPrimitive& prim, Box box, const Box* extra)
{
    // The context clip and the operation's own rectangle are intersected when both exist. Either
    // one alone is used as it stands; with neither, nothing is clipped.
    bool clipped = false;
    Box clip;
    if (ctx->clipOn) {
        clip = BoxOf(ctx->clip);
        if (extra)
            clip = gdiwnd::Intersect(clip, *extra);
        clipped = true;
    } else if (extra) {
        clip = *extra;
        clipped = true;
    }
    // Bitmap target: the primitive goes straight to the engine with at most one clip rectangle.
    // `box`, the drawn union and the region are not used on this path.
    if (ctx->bitmap) {
        if (clipped && clip.Empty())
            return;
        // r outlives GdiGERender, which only borrows the pointer.
        const GdiRect r = RectOf(clip);
        prim.target = ctx->bitmap;
        prim.clip = clipped ? &r : nullptr;
        GdiGERender(&prim);
        return;
    }
    GdiWndInfo* w = ctx->windowRecord;
    GDI_CHECK(w != nullptr, GDI_ERR_INVALID_HANDLE);
    // This test is still needed when the check switch is off.
    if (!w)
        return;
    if (clipped)
        box = gdiwnd::Intersect(box, clip);
    if (box.Empty())
        return;
    // Accumulated in window coordinates before the layer offset is added; GdiCtxCloseWindow passes
    // this union on when the window is unlocked.
    ctx->drawn = RectOf(gdiwnd::Union(BoxOf(ctx->drawn), box));
    int32_t dx = 0, dy = 0;
    // A view takes the coordinates as they are. A displayed window with a target is drawn at its
    // layer offset. Anything else is counted in drawn but not rendered.
    if (w->view) {
        prim.target = w->view;
    } else if ((w->flags & GDI_WND_DISPLAYED) && w->target) {
        prim.target = w->target;
        dx = w->layerX;
        dy = w->layerY;
    } else {
        return;
    }
    prim.x = GdiSat16(prim.x + dx);
    prim.y = GdiSat16(prim.y + dy);
    const GdiRect area = RectOf(gdiwnd::Move(box, dx, dy));
    Piece piece{&prim};
    // One render per rectangle of the drawable region that meets the moved box, each clipped to
    // that rectangle.
    GdiRegEnumRects(w->drawRgn, &area, RenderPiece, &piece);
}

GdiGEPrimitive Primitive(const GdiCtx* ctx, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Value-initialised, so resource, text, flags, lists and clip start as zero or null and each
    // caller sets only what its kind needs.
    GdiGEPrimitive p{};
    p.kind = kind;
    p.colorTable = ctx->colors;
    p.x = GdiSat16(x);
    p.y = GdiSat16(y);
    p.width = GdiSat16(w);
    p.height = GdiSat16(h);
    return p;
}

// Rectangles and ellipses: a negative size counts from the other edge.
void Shape(GdiCtx* ctx, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h, bool ellipse)
{
    Check(ctx);
    // Parity is taken before the sign is flipped; −10 and 10 are both even.
    const bool evenW = w % 2 == 0, evenH = h % 2 == 0;
    if (w < 0) {
        x += w + 1;
        w = -w;
    }
    if (h < 0) {
        y += h + 1;
        h = -h;
    }
    // Example: a 10 × 7 ellipse becomes 9 × 7. A size of 0 is left alone.
    if (ellipse) {
        // The box of an even size is one pixel smaller, so the ellipse has a centre pixel.
        if (evenW && w > 0)
            --w;
        if (evenH && h > 0)
            --h;
    }
    GdiGEPrimitive p = Primitive(ctx, kind, x, y, w, h);
    Render(ctx, p, BoxOf(p.x, p.y, p.width, p.height), nullptr);
}

// Width and height of a measured text under the mode: double width, four-fold or double height,
// and a slant that widens by half the height.
void Scale(int16_t mode, uint16_t mw, uint16_t mh, int32_t* w, int32_t* h, int32_t* slanted)
{
    *w = (mode & GDI_CTX_DOUBLE_WIDTH) ? 2 * int32_t(mw) : mw;
    *h = (mode & GDI_CTX_QUAD_HEIGHT) ? 4 * int32_t(mh) : (mode & GDI_CTX_DOUBLE_HEIGHT) ? 2 * int32_t(mh) : mh;
    *slanted = (mode & GDI_CTX_SLANT) ? *w + *h / 2 : *w;
}

void Measure(GDI_HANDLE font, const void* text, bool wide, uint16_t* w, uint16_t* h)
{
    // Both measure at most kGdiTextMaxUnits units, the same limit TextUnits counts to.
    if (wide)
        GdiFontMeasureText16N(font, text, kGdiTextMaxUnits, w, h);
    else
        GdiFontMeasureTextN(font, static_cast<const char*>(text), kGdiTextMaxUnits, w, h);
}

void Text(GdiCtx* ctx, const void* text, bool wide)
{
    Check(ctx);
    GDI_CHECK(text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(ctx->font != 0, GDI_ERR_NO_FONT);
    uint16_t mw = 0, mh = 0;
    Measure(ctx->font, text, wide, &mw, &mh);
    int32_t w, h, slanted;
    Scale(ctx->mode, mw, mh, &w, &h, &slanted);
    // The primitive covers the slanted width at the current position.
    GdiGEPrimitive p = Primitive(ctx, wide ? GDI_PRIM_TEXT16 : GDI_PRIM_TEXT, ctx->textX, ctx->textY, slanted, h);
    p.resource = ctx->font;
    p.text = text;
    p.textLength = TextUnits(text, wide);
    p.flags = uint16_t(ctx->mode);
    // The pen then moves on by the unslanted width, so the next text starts where this one's
    // upright glyphs end.
    ctx->textX = GdiSat16(ctx->textX + w);
    Render(ctx, p, BoxOf(p.x, p.y, p.width, p.height), nullptr);
}

void TextRect(GdiCtx* ctx, const void* text, bool wide, int32_t x, int32_t y, int32_t rw, int32_t rh,
              uint16_t align)
{
    Check(ctx);
    GDI_CHECK(text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(ctx->font != 0, GDI_ERR_NO_FONT);
    // A negative rectangle size is taken as 0, so it never counts from the other edge.
    if (rw < 0)
        rw = 0;
    if (rh < 0)
        rh = 0;
    uint16_t mw = 0, mh = 0;
    Measure(ctx->font, text, wide, &mw, &mh);
    int32_t w, h, slanted;
    Scale(ctx->mode, mw, mh, &w, &h, &slanted);
    int32_t px = x, py = y;
    // Example: rw = 100 and slanted = 40 centred give px = x + 30; right-aligned gives px = x +
    // 60. Text wider than the rectangle makes the offset negative.
    if (align & GDI_ALIGN_HCENTER)
        px += (rw - slanted) / 2;
    else if (align & GDI_ALIGN_RIGHT)
        px += rw - slanted;
    if (align & GDI_ALIGN_VCENTER)
        py += (rh - h) / 2;
    else if (align & GDI_ALIGN_BOTTOM)
        py += rh - h;
    // The primitive runs from the aligned start to the rectangle's right and bottom edges. When
    // the text is larger, these sizes go negative, which Normalised then turns around.
    GdiGEPrimitive p = Primitive(ctx, wide ? GDI_PRIM_TEXT16 : GDI_PRIM_TEXT, px, py, x + rw - px, y + rh - py);
    p.resource = ctx->font;
    p.text = text;
    p.textLength = TextUnits(text, wide);
    p.flags = uint16_t(ctx->mode);
    const Box rect = BoxOf(x, y, rw, rh);
    // The rectangle is passed as the operation's own clip, so the text never shows outside it,
    // whatever its alignment.
    Render(ctx, p, Normalised(p.x, p.y, p.width, p.height), &rect);
}

GdiFmtSources SourcesOf(const GdiCtx* ctx) { return GdiFmtSources{ctx->font, ctx->fontList, ctx->bitmapList}; }

void Formatted(GdiCtx* ctx, const void* text, bool wide, int32_t x, int32_t y, int32_t w, int32_t h,
               uint16_t flags)
{
    Check(ctx);
    GDI_CHECK(text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // Any one of the current font, the font list or the bitmap list is enough;
    // GdiFontMeasureFormatted gets all three.
    GDI_CHECK(ctx->font || ctx->fontList || ctx->bitmapList, GDI_ERR_NO_FONT);
    const GdiFmtSources sources = SourcesOf(ctx);
    GdiFmtLayout layout;
    uint16_t widest = 0, total = 0;
    // Lays the text out for the rectangle width and fills in the per-line x offsets, the widest
    // line and the total height.
    GdiFontMeasureFormatted(&sources, text, kGdiTextMaxUnits, wide, GdiSat16(w), flags, &layout, &widest, &total);
    int32_t top = y;
    // Example: h = 100, total = 40 and vertical centring give top = y + 30; bottom alignment gives
    // y + 60.
    if (flags & GDI_FMT_VCENTER)
        top += (h - int32_t(total)) / 2;
    else if (flags & GDI_FMT_BOTTOM)
        top += h - int32_t(total);
    GdiGEPrimitive p = Primitive(ctx, wide ? GDI_PRIM_FORMATTED16 : GDI_PRIM_FORMATTED, x, top, w, h);
    p.resource = ctx->font;
    p.text = text;
    p.textLength = TextUnits(text, wide);
    p.flags = flags;
    p.fontList = ctx->fontList;
    p.bitmapList = ctx->bitmapList;
    p.lineX = layout.x;
    p.lineHeight = layout.height;
    p.lineCount = layout.lines;
    // What the lines may cover: the rectangle, and every line at its offset, as wide as the
    // widest line.
    int32_t minX = 0, maxX = 0;
    // minX and maxX start at 0, so the span always includes x itself. Only the first
    // kGdiFmtMaxLines offsets are read.
    for (uint16_t i = 0; i < layout.lines && i < kGdiFmtMaxLines; ++i) {
        minX = layout.x[i] < minX ? layout.x[i] : minX;
        maxX = layout.x[i] > maxX ? layout.x[i] : maxX;
    }
    const Box lines{int32_t(x) + minX, top, int32_t(x) + maxX + widest, top + int32_t(total)};
    // The area reported to Render is the union of the rectangle and the lines' span, so lines that
    // overflow the rectangle still count as drawn.
    const Box box = gdiwnd::Union(Normalised(x, y, w, h), lines);
    Render(ctx, p, box, nullptr);
}

// The bitmap primitive: the whole bitmap at (x − source x, y − source y), shown through the
// clip rectangle {x, y, width, height}; sizes and source positions scaled by the mode.
void BitmapAt(GdiCtx* ctx, GDI_HANDLE bmp, GDI_HANDLE palette, int32_t x, int32_t y, int32_t sx, int32_t sy,
              int32_t w, int32_t h)
{
    // Negative sizes are taken as 0 rather than counted from the other edge.
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    const int16_t mode = ctx->mode;
    // Example: with double width, w = 10 and sx = 3 become 20 and 6, so the primitive starts at x
    // − 6 and is 26 wide.
    if (mode & GDI_CTX_QUAD_HEIGHT) {
        h *= 4;
        sy *= 4;
    } else if (mode & GDI_CTX_DOUBLE_HEIGHT) {
        h *= 2;
        sy *= 2;
    }
    if (mode & GDI_CTX_DOUBLE_WIDTH) {
        w *= 2;
        sx *= 2;
    }
    GdiGEPrimitive p = Primitive(ctx, GDI_PRIM_BITMAP, x - sx, y - sy, w + sx, h + sy);
    p.resource = bmp;
    p.colorTable = palette;
    p.flags = uint16_t(mode);
    // Nothing lies beyond the bitmap itself: the shown part is cut to it.
    const GdiBitmapInfo info = BitmapInfo(bmp);
    int32_t bw = info.width, bh = info.height;
    if (mode & GDI_CTX_DOUBLE_WIDTH)
        bw *= 2;
    if (mode & GDI_CTX_QUAD_HEIGHT)
        bh *= 4;
    else if (mode & GDI_CTX_DOUBLE_HEIGHT)
        bh *= 2;
    const Box whole = BoxOf(int32_t(x) - sx, int32_t(y) - sy, bw, bh);
    const Box shown = gdiwnd::Intersect(BoxOf(x, y, w, h), whole);
    // The whole bitmap is the covered box, and the requested rectangle, cut to the bitmap, is the
    // extra clip; Render intersects the two.
    Render(ctx, p, whole, &shown);
}
} // namespace

void GdiCtxInit()
{
    // Calling it twice without GdiCtxDone between panics.
    GDI_CHECK(!g_ctxInit, GDI_ERR_ALREADY_INITIALIZED);
    g_ctxInit = true;
}

// After this every context call fails its check until GdiCtxInit is called again.
void GdiCtxDone() { g_ctxInit = false; }

uint16_t GdiCtxOpenBitmap(GdiCtx* ctx, GDI_HANDLE bmp)
{
    Check(ctx);
    GDI_CHECK(GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    const uint8_t format = BitmapInfo(bmp).format;
    // Only these three bitmap formats can be drawn into.
    GDI_CHECK(format == GDI_BMP_FORMAT_WORDS || format == GDI_BMP_FORMAT_INDEX8 || format == GDI_BMP_FORMAT_RGB565,
              GDI_ERR_INCOMPATIBLE_BITMAP);
    // The binding is cleared before the colour table is made. If that fails, the context is left
    // bound to nothing and the error is returned instead of raised.
    ctx->bitmap = 0;
    ctx->window = 0;
    ctx->windowRecord = nullptr;
    ClearState(ctx);
    ctx->colors = MakeColorTable();
    if (!ctx->colors)
        return GDI_ERR_OUT_OF_MEMORY;
    // Set last, so a context only ever has a bitmap together with its colour table.
    ctx->bitmap = bmp;
    return GDI_OK;
}

void GdiCtxCloseBitmap(GdiCtx* ctx)
{
    Check(ctx);
    ReleaseAll(ctx);
}

uint16_t GdiCtxOpenWindow(GdiCtx* ctx, GDI_HANDLE wnd)
{
    Check(ctx);
    gdiwnd::CheckWindow(wnd);
    ctx->bitmap = 0;
    ctx->window = 0;
    ctx->windowRecord = nullptr;
    ClearState(ctx);
    ctx->colors = MakeColorTable();
    if (!ctx->colors)
        return GDI_ERR_OUT_OF_MEMORY;
    // The chain lock comes first, then the window's memory; the record stays locked until
    // GdiCtxCloseWindow.
    GdiWndLockChain(wnd);
    ctx->windowRecord = std::launder(static_cast<GdiWndInfo*>(GdiMemLock(wnd)));
    ctx->window = wnd;
    return GDI_OK;
}

void GdiCtxCloseWindow(GdiCtx* ctx)
{
    Check(ctx);
    const GDI_HANDLE wnd = ctx->window;
    // Copied before ReleaseAll, because ClearState zeroes drawn.
    const GdiRect drawn = ctx->drawn;
    // A bitmap context has no window, so it only releases its resources here.
    if (wnd) {
        // Undoes the two locks of GdiCtxOpenWindow in reverse order; the chain unlock receives the
        // drawn union.
        GdiMemUnlock(wnd);
        ctx->windowRecord = nullptr;
        GdiWndUnlockChain(wnd, &drawn);
    }
    ReleaseAll(ctx);
}

void GdiCtxSetColor(GdiCtx* ctx, uint8_t slot, const GdiColorRec* color)
{
    Check(ctx);
    GDI_CHECK(color != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // An 8-bit slot always falls inside the table of kGdiCtxSlots entries.
    GdiColorSetEntry(ctx->colors, slot, color);
}

void GdiCtxGetColor(GdiCtx* ctx, uint8_t slot, GdiColorRec* color)
{
    Check(ctx);
    GDI_CHECK(color != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GdiColorGetEntry(ctx->colors, slot, color);
}

void GdiCtxSetPalette(GdiCtx* ctx, GDI_HANDLE pal)
{
    Check(ctx);
    // Copies the palette's entries into the context's own table rather than keeping a reference to
    // the palette.
    GDI_CHECK(pal != 0 && ctx->colors != 0, GDI_ERR_INVALID_HANDLE);
    GdiColorCopyPalette(ctx->colors, pal);
}

void GdiCtxSetFont(GdiCtx* ctx, uint8_t slot, GDI_HANDLE font)
{
    Check(ctx);
    GDI_CHECK(font == 0 || GdiResTypeOf(font) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
    // Slot 0 is the current font used by plain and aligned text. Slots 1 to 255 go to the font
    // list, which is created on the first such call. Both paths take the new reference before
    // releasing the old one.
    if (slot == 0) {
        const GDI_HANDLE old = ctx->font;
        if (font)
            GdiResAddRef(font);
        ctx->font = font;
        if (old)
            GdiResRelease(old);
        return;
    }
    Hold(ListFor(ctx->fontList), slot, font);
}

GDI_HANDLE GdiCtxGetFont(GdiCtx* ctx, uint8_t slot)
{
    Check(ctx);
    if (slot == 0)
        return ctx->font;
    // With no list yet, every slot other than 0 reads as 0.
    return ctx->fontList ? GdiListGet(ctx->fontList, slot) : 0;
}

void GdiCtxSetBitmapSlot(GdiCtx* ctx, uint8_t slot, GDI_HANDLE bmp)
{
    Check(ctx);
    GDI_CHECK(bmp == 0 || GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    // Passing 0 empties the slot and releases what it held.
    Hold(ListFor(ctx->bitmapList), slot, bmp);
}

GDI_HANDLE GdiCtxGetBitmapSlot(GdiCtx* ctx, uint8_t slot)
{
    Check(ctx);
    return ctx->bitmapList ? GdiListGet(ctx->bitmapList, slot) : 0;
}

void GdiCtxSetMode(GdiCtx* ctx, int16_t mode)
{
    Check(ctx);
    // Stored as given; the drawing calls read it when they build their primitives.
    ctx->mode = mode;
}

int16_t GdiCtxGetMode(GdiCtx* ctx)
{
    Check(ctx);
    return ctx->mode;
}

void GdiCtxSetTextPos(GdiCtx* ctx, int16_t x, int16_t y)
{
    Check(ctx);
    // Later text calls draw here and then advance textX.
    ctx->textX = x;
    ctx->textY = y;
}

void GdiCtxGetTextPos(GdiCtx* ctx, int16_t* x, int16_t* y)
{
    Check(ctx);
    GDI_CHECK(x != nullptr && y != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // These null tests still matter when the check switch is off.
    if (x)
        *x = ctx->textX;
    if (y)
        *y = ctx->textY;
}

void GdiCtxSetClip(GdiCtx* ctx, const GdiRect* rect)
{
    Check(ctx);
    // Example: {5, 5, 0, 20} still turns clipping on, because only a rectangle of 0 × 0 turns it
    // off.
    if (rect && (rect->width != 0 || rect->height != 0)) {
        ctx->clip = *rect;
        ctx->clipOn = 1;
    } else {
        ctx->clip = GdiRect{0, 0, 0, 0};
        ctx->clipOn = 0;
    }
}

void GdiCtxGetClip(GdiCtx* ctx, GdiRect* rect)
{
    Check(ctx);
    GDI_CHECK(rect != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    // With clipping off, the result is a rectangle of zeros.
    if (rect)
        *rect = ctx->clipOn ? ctx->clip : GdiRect{0, 0, 0, 0};
}

void GdiCtxSetScreenPalette(GdiCtx* ctx, GDI_HANDLE pal, uint8_t first)
{
    Check(ctx);
    // Goes straight to the engine; the context is only checked and its state is not used.
    GDI_CHECK(GdiResTypeOf(pal) == GDI_RES_PALETTE, GDI_ERR_INVALID_HANDLE);
    GdiPaletteInfo info;
    GdiColorGetPaletteInfo(pal, &info);
    // Index-map palettes are refused.
    GDI_CHECK(info.kind != GDI_PAL_INDEXMAP, GDI_ERR_INCOMPATIBLE_PALETTE);
    GdiGEScreenRequest r{};
    r.kind = GDI_SCREEN_PALETTE;
    r.palette = pal;
    r.firstIndex = first;
    GdiGEProgramScreen(&r);
}

void GdiCtxDrawPixel(GdiCtx* ctx, int16_t x, int16_t y)
{
    Check(ctx);
    GdiGEPrimitive p = Primitive(ctx, GDI_PRIM_PIXEL, x, y, 1, 1);
    Render(ctx, p, BoxOf(x, y, 1, 1), nullptr);
}

void GdiCtxDrawLine(GdiCtx* ctx, int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    Check(ctx);
    const int32_t dx = int32_t(x2) - x1, dy = int32_t(y2) - y1;
    // Both ends are included. Example: (5,5) to (2,5) gives dx = −3, width −4, which Normalised
    // turns into x = 2, width 4, covering 2 to 5.
    GdiGEPrimitive p = Primitive(ctx, GDI_PRIM_LINE, x1, y1, dx >= 0 ? dx + 1 : dx - 1, dy >= 0 ? dy + 1 : dy - 1);
    Render(ctx, p, Normalised(p.x, p.y, p.width, p.height), nullptr);
}

void GdiCtxDrawRect(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height)
{
    Shape(ctx, GDI_PRIM_RECT, x, y, width, height, false);
}

void GdiCtxFillRect(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height)
{
    Shape(ctx, GDI_PRIM_FILL_RECT, x, y, width, height, false);
}

void GdiCtxDrawEllipse(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height)
{
    Shape(ctx, GDI_PRIM_ELLIPSE, x, y, width, height, true);
}

void GdiCtxFillEllipse(GdiCtx* ctx, int16_t x, int16_t y, int16_t width, int16_t height)
{
    Shape(ctx, GDI_PRIM_FILL_ELLIPSE, x, y, width, height, true);
}

void GdiCtxDrawBitmap(GdiCtx* ctx, GDI_HANDLE bmp, int16_t x, int16_t y, int16_t srcX, int16_t srcY, int16_t width,
                      int16_t height)
{
    Check(ctx);
    GDI_CHECK(bmp != 0 && GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    // Draws with the bitmap's own palette, not the context's colour table.
    BitmapAt(ctx, bmp, BitmapInfo(bmp).palette, x, y, srcX, srcY, width, height);
}

void GdiCtxCopy(GdiCtx* ctx, GdiCtx* src, int16_t x, int16_t y, int16_t srcX, int16_t srcY, int16_t width,
                int16_t height)
{
    Check(ctx);
    GDI_CHECK(src != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_HANDLE bmp = src->bitmap;
    int32_t sx = srcX, sy = srcY;
    // A window source reads from its view, or from its target shifted by the layer offset when
    // displayed. Otherwise bmp stays src->bitmap, which is 0 for a window context, and the check
    // below fails.
    if (src->windowRecord) {
        const GdiWndInfo* w = src->windowRecord;
        if (w->view) {
            bmp = w->view;
        } else if (w->flags & GDI_WND_DISPLAYED) {
            bmp = w->target;
            sx += w->layerX;
            sy += w->layerY;
        }
    }
    // Only src's null test is made; src is not passed through Check.
    GDI_CHECK(bmp != 0 && GdiResTypeOf(bmp) == GDI_RES_BITMAP, GDI_ERR_INVALID_HANDLE);
    BitmapAt(ctx, bmp, BitmapInfo(bmp).palette, x, y, sx, sy, width, height);
}

void GdiCtxDrawText(GdiCtx* ctx, const char* text) { Text(ctx, text, false); }

void GdiCtxDrawText16(GdiCtx* ctx, const void* text) { Text(ctx, text, true); }

void GdiCtxDrawTextRect(GdiCtx* ctx, const char* text, int16_t x, int16_t y, int16_t width, int16_t height,
                        uint16_t align)
{
    TextRect(ctx, text, false, x, y, width, height, align);
}

void GdiCtxDrawText16Rect(GdiCtx* ctx, const void* text, int16_t x, int16_t y, int16_t width, int16_t height,
                          uint16_t align)
{
    TextRect(ctx, text, true, x, y, width, height, align);
}

void GdiCtxDrawTextGrid(GdiCtx* ctx, GDI_HANDLE style, int16_t x, int16_t y)
{
    Check(ctx);
    GdiTextStyleInfo info;
    GdiTtxGetInfo(style, &info);
    // Margin columns are left out, and a negative remainder counts as 0 columns.
    const int32_t columns = int32_t(info.columns) - info.firstMargin - info.lastMargin;
    const int32_t w = (columns > 0 ? columns : 0) * int32_t(info.cellWidth);
    int32_t h = int32_t(info.rows) * info.cellHeight;
    if (ctx->mode & GDI_CTX_DOUBLE_HEIGHT)
        h *= 2;
    else if (ctx->mode & GDI_CTX_QUAD_HEIGHT)
        h *= 4;
    GdiGEPrimitive p = Primitive(ctx, GDI_PRIM_TEXT_GRID, x, y, w, h);
    p.resource = style;
    // Cleared after Primitive, so a text grid gets no colour table.
    p.colorTable = 0;
    p.flags = uint16_t(ctx->mode);
    Render(ctx, p, BoxOf(p.x, p.y, p.width, p.height), nullptr);
}

void GdiCtxDrawFormattedText(GdiCtx* ctx, const char* text, int16_t x, int16_t y, int16_t width, int16_t height,
                             uint16_t flags)
{
    Formatted(ctx, text, false, x, y, width, height, flags);
}

void GdiCtxDrawFormattedText16(GdiCtx* ctx, const void* text, int16_t x, int16_t y, int16_t width, int16_t height,
                               uint16_t flags)
{
    Formatted(ctx, text, true, x, y, width, height, flags);
}

void GdiCtxMeasureFormattedText(GdiCtx* ctx, const char* text, uint16_t* width, uint16_t* height, uint16_t flags)
{
    Check(ctx);
    GDI_CHECK(text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    const GdiFmtSources sources = SourcesOf(ctx);
    // Rectangle width 0 and no layout: only the widest line and the total height are wanted.
    GdiFontMeasureFormatted(&sources, text, kGdiTextMaxUnits, false, 0, flags, nullptr, width, height);
}

void GdiCtxMeasureFormattedText16(GdiCtx* ctx, const void* text, uint16_t* width, uint16_t* height,
                                  uint16_t flags)
{
    Check(ctx);
    GDI_CHECK(text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    const GdiFmtSources sources = SourcesOf(ctx);
    GdiFontMeasureFormatted(&sources, text, kGdiTextMaxUnits, true, 0, flags, nullptr, width, height);
}
