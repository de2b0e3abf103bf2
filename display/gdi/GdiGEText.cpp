// Texts of the graphics engine: texts of 8-bit and 16-bit characters, text grids and formatted
// texts, one transfer per glyph. Every text is read within its bounded length; a unit of 0 ends it.
#include "gdi/GdiGERender.h"

#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiRes.h"
#include "gdi/GaWords.h"
#include <algorithm>
#include <cstring>

namespace {

// Every function here reads and changes this one shared render state (clip, scale, bpp, slant and
// the rest), so the order of the calls below matters.
GdiGERenderState& R() { return g_geRender; }

// x positions stay far inside 32 bits whatever a text holds.
constexpr int32_t kFarAway = 1 << 24;
// The sum is clamped to ±2^24; for example x = 16,777,200 and d = 100 give 16,777,216, not
// 16,777,300.
int32_t Advance(int32_t x, int32_t d) { return std::clamp(x + d, -kFarAway, kFarAway); }

// A negative length means the text has no given length and is read up to kGdiTextMaxUnits units;
// any other length is capped at that limit. A unit of 0 still ends the text earlier.
uint32_t UnitLimit(int32_t textLength)
{
    return textLength < 0 ? kGdiTextMaxUnits : std::min<uint32_t>(uint32_t(textLength), kGdiTextMaxUnits);
}

// i counts units, not bytes: a wide text reads bytes 2i and 2i+1 with the low byte first, so the
// bytes 0x41, 0x00 give 0x0041.
uint16_t UnitAt(const uint8_t* text, uint32_t i, bool wide)
{
    return wide ? uint16_t(text[2 * i] | text[2 * i + 1] << 8) : text[i];
}

// Handle 0 never counts as a font, whatever its resource type would be.
bool IsFont(GDI_HANDLE h) { return h != 0 && GdiResTypeOf(h) == GDI_RES_FONT; }

// Locks a font for queued words (its release entry follows the drawing) and reads its header.
bool OpenFont(GDI_HANDLE font, GdiFontView* view)
{
    // The test after the check returns false by itself, so a handle that is not a font is never
    // locked.
    GDI_CHECK(IsFont(font), GDI_ERR_INVALID_HANDLE);
    if (!IsFont(font))
        return false;
    // Each successful call leaves one lock that its caller must end with GdiGEReleaseResource once
    // the glyph words are queued.
    GdiFontViewOf(font, GdiResLock(font), view);
    return true;
}

// The glyph bits of a character and its width; null when the font has none. A glyph of a cached
// font sets `release` to its slot's release entry, which the caller writes after the glyph's
// words (0 otherwise).
const uint8_t* GlyphOf(GDI_HANDLE font, const GdiFontView& view, uint16_t character, int32_t* width,
                       uint32_t* release)
{
    *release = 0;
    // A missing character returns null with release still 0 and width untouched, so callers skip
    // it without advancing x.
    if (!GdiFontHas(view, character))
        return nullptr;
    // Cached fonts go through the glyph cache, which may flush the instruction buffer to free
    // slots.
    if (view.info.kind == GDI_FONT_CACHED)
        return GdiGECachedGlyph(font, view, character, width, release);
    *width = GdiFontWidthOf(view, character);
    return GdiFontBitsOf(view, character);
}

// The slot of a cached glyph stays in use until the words drawn from it have run: its release
// entry goes in behind them, so a reset of the buffer between the two cannot free the slot early.
void ReleaseGlyph(uint32_t release)
{
    // An entry of 0 means the glyph came from an uncached font and holds no slot.
    if (release)
        GdiGEAddRelease(release);
}

// ---- text grid ---------------------------------------------------------------------------

struct GridCell {
    int32_t x, y;            // box position
    int32_t boxHeight;       // H
    int32_t fontHeight;
    // Both flags are copied from the primitive and hold for every cell of the grid.
    bool recordDouble, recordFourfold;
};

// Packs bank, p and q into one palette value; bank 2, p 5, q 7 give 2048 + 160 + 7 = 2215. With
// bank < 8 and p, q < 32, the value fits in 13 bits.
uint16_t CellValue(uint32_t bank, uint32_t p, uint32_t q) { return uint16_t(bank * 1024 + p * 32 + q); }

// Builds the two palette register values from the cell's colours, then draws the glyph in one of
// two ways: as a single transfer, or through the strip transfers for boxes wider than the target.
// An underline, if set, is drawn last.
void DrawCell(const GridCell& g, const uint8_t* bits, int32_t glyphWidth, uint32_t attributes)
{
    GdiGERenderState& r = R();
    const bool wide = attributes & GDI_CELL_DOUBLE_WIDTH;
    const bool tall = attributes & GDI_CELL_DOUBLE_HEIGHT;
    const bool lower = tall && (attributes & GDI_CELL_LOWER_HALF);
    const uint32_t phase = (attributes >> GDI_CELL_PHASE_SHIFT) & 3;
    const uint32_t colorB = (attributes >> GDI_CELL_COLOR_B_SHIFT) & 31;
    const uint32_t colorA = (attributes >> GDI_CELL_COLOR_A_SHIFT) & 31;
    const uint32_t bank = (attributes >> GDI_CELL_BANK_SHIFT) & 7;
    // Register 0 repeats colour A in both fields.
    const uint16_t reg0 = CellValue(bank, colorA, colorA);
    uint16_t reg1;
    // The colour mode picks register 1; mode 3 pairs B with the index that differs in bit 3, so B
    // = 3 gives 11 and B = 12 gives 4.
    switch ((attributes >> GDI_CELL_COLOR_MODE_SHIFT) & 3) {
    case 0: reg1 = CellValue(bank, colorB, colorB); break;
    case 1: reg1 = CellValue(bank, colorB, colorA); break;
    case 2: reg1 = CellValue(bank, colorA, colorB); break;
    default: reg1 = CellValue(bank, colorB, colorB ^ 8); break;
    }
    // Only the width is doubled here; the box height comes from the grid's record scaling.
    const int32_t w = glyphWidth * (wide ? 2 : 1);
    const int32_t h = g.boxHeight;
    const GdiGEBox box = GdiGEBoxOf(g.x, g.y, w, h);
    const GdiGEBox visible = GdiGEIntersect(box, r.clip);
    // A cell wholly outside the clip writes no words, its underline included.
    if (visible.Empty())
        return;
    // Scaling of the glyph: the cell's double height shows the glyph's upper half twice as tall in
    // the box, or with the lower-half bit its lower half (drawn from one box height higher).
    uint32_t scale = wide ? GDI_GE_DOUBLE_WIDTH : 0;
    bool fourfold = false;
    bool viaWork = false;
    // A fourfold record always uses fourfold scaling. A double record uses fourfold for a
    // double-height cell and hardware double height otherwise. Without record scaling, the cell's
    // own double height sets the double-height bit.
    if (g.recordFourfold) {
        fourfold = true;
        // The doubled glyph goes through the work block as bytes; one that would not fit there is
        // drawn without the cell's double height.
        viaWork = tall && uint32_t(glyphWidth) * uint32_t(2 * g.fontHeight) <= kGdiGEWorkBytes;
    } else if (g.recordDouble) {
        if (tall)
            fourfold = true;
        else
            scale |= GDI_GE_DOUBLE_HEIGHT;
    } else if (tall) {
        scale |= GDI_GE_DOUBLE_HEIGHT;
    }
    // True when the cell's double height is really shown. This holds in every case except a
    // fourfold record whose doubled glyph did not fit the work block.
    const bool doubled = tall && (!g.recordFourfold || viaWork);
    // For the lower half the glyph is drawn from one box height higher and twice as tall, and the
    // clip keeps only the box. With y = 100 and h = 16, drawing starts at 84 for 32 rows, and rows
    // 100 to 115 remain.
    const int32_t top = lower && doubled ? g.y - h : g.y;
    const int32_t rows = lower && doubled ? 2 * h : h;
    // Doubled output is taller than the box, so it is always clipped, even when the box lies
    // wholly inside the clip area.
    const bool clipping = !(visible.left == box.left && visible.top == box.top && visible.right == box.right &&
                            visible.bottom == box.bottom) ||
                          doubled;
    uint32_t base = 0x7000;   // input format 0, transfer mode 0
    const uint8_t* source = bits;
    // The first pass writes palette registers 0 and 1 for its own conversion, which is why both
    // paths write reg0 and reg1 after it.
    if (viaWork) {
        uint8_t* work = GdiGEWorkBlock();
        // The byte image is glyphWidth × 2·fontHeight bytes, which the test above keeps within
        // kGdiGEWorkBytes; for example 16 × 48 gives 768 bytes.
        const uint32_t convert[7] = {ga::EncodePaletteRegister(0, 0x8000),
                                     ga::EncodePaletteRegister(1, 0x8001),
                                     ga::EncodeSource(GdiGEOffset(bits)),
                                     ga::EncodeSize(uint32_t(glyphWidth), uint32_t(2 * g.fontHeight)),
                                     ga::EncodeSteps(0, 0),
                                     0x00447000,   // 1-bit to bytes, double height
                                     ga::EncodeDestination(GdiGEOffset(work), true)};
        GdiGEWrite(convert, 7);
        // The input width is set to the glyph width for the conversion. Both paths set it back to
        // 1 after the transfer.
        GdiGEWrite(ga::EncodeWidthIn(uint32_t(glyphWidth)));
        source = work;
        base = 0x01807000;   // bytes through the palette registers, indexed
    }
    if (w > r.width) {
        // Wider than the target: a destination step would go negative. The glyph is drawn with
        // the transfers that cut a source to its visible columns.
        const uint32_t registers[2] = {ga::EncodePaletteRegister(0, reg0), ga::EncodePaletteRegister(1, reg1)};
        GdiGEWrite(registers, 2);
        // The copy lets the strip transfers use this cell's clip, scale and mode. Restoring it
        // afterwards undoes every field changed here or by the helpers.
        const GdiGERenderState saved = r;
        r.clip = visible;
        r.scale = scale;
        r.fourfold = fourfold;
        r.transparent = false;
        r.blitMode = base + (phase << 16);
        if (viaWork) {
            // The work block holds 8-bit bytes at doubled height, while the glyph itself is 1 bit
            // deep at font height.
            GdiGESelectGlyph(source, 8, glyphWidth, 2 * g.fontHeight);
            GdiGEBlitBytes(g.x, top, w, rows);
        } else {
            GdiGESelectGlyph(source, 1, glyphWidth, g.fontHeight);
            GdiGEBlitScaledStrips(g.x, top, w, rows);
        }
        r = saved;
        GdiGEWrite(ga::EncodeWidthIn(1));
    } else {
        // The destination step r.width − w moves each row to the start of the next target row;
        // this is why a box wider than the target takes the other path.
        const uint32_t words[5] = {ga::EncodePaletteRegister(0, reg0), ga::EncodePaletteRegister(1, reg1),
                                   ga::EncodeSource(GdiGEOffset(source)), ga::EncodeSteps(0, uint32_t(r.width - w)),
                                   ga::EncodeSize(uint32_t(w), uint32_t(rows))};
        GdiGEWrite(words, 5);
        // Clip words are written only when the transfer is cut.
        if (clipping)
            GdiGEClipWords(visible);
        // Layout of the mode word: the base from above, phase at bit 16, scale at bit 18, clip
        // mode 3 at bit 27, and fourfold at bit 30.
        const uint32_t mode = base + (phase << 16) + (scale << 18) + (uint32_t(clipping ? 3 : 0) << 27) +
                              (uint32_t(fourfold) << 30);
        // The destination is at top, not g.y, so the lower half lands in the box.
        const uint32_t finish[2] = {mode, ga::EncodeDestination(GdiGETargetOffset(g.x, top), true)};
        GdiGEWrite(finish, 2);
        if (viaWork)
            GdiGEWrite(ga::EncodeWidthIn(1));
    }
    // Underline over the cell's bottom rows, unless the cell shows a glyph's upper half.
    if ((attributes & GDI_CELL_UNDERLINE) && !(tall && !(attributes & GDI_CELL_LOWER_HALF))) {
        // The underline is as thick as the record scaling: 4, 2 or 1 rows.
        const int32_t t = g.recordFourfold ? 4 : g.recordDouble ? 2 : 1;
        // Register 0 is loaded with the value of register 1, so the underline takes colour B as
        // the current colour mode arranged it.
        GdiGEWrite(ga::EncodePaletteRegister(0, reg1));
        GdiGEFillRect(GdiGEBoxOf(g.x, g.y + h - t, w, t), 0x02207000 | phase << 16);
    }
}

// ---- formatted text ----------------------------------------------------------------------

struct Formatted {
    // State of one formatted text. A run is a stretch of characters drawn with one font lock and
    // one setting of palette and scaling.
    const GdiGEPrimitive* p = nullptr;
    GDI_HANDLE font = 0;
    uint16_t textSlot = kGdiGELineSlot;
    uint16_t backSlot = kGdiGEFillSlot;
    bool wide = false, tall = false, underline = false, transparent = false;
    // Index into p->lineHeight and p->lineX; Command keeps it below p->lineCount.
    int32_t line = 0;
    // The x where the current line begins; tab stops are measured from it.
    int32_t lineStart = 0;
    int32_t x = 0, y = 0;
    // The run being drawn.
    bool inRun = false;
    GDI_HANDLE runFont = 0;
    GdiFontView view;
    int32_t runStart = 0, glyphTop = 0, glyphHeight = 0;

    int32_t LineHeight() const { return p->lineHeight[line]; }
    // Places an item of height h in the line. With a line height of 20 and h = 12, centring gives
    // y + 4 and bottom alignment gives y + 8; otherwise the item sits at y.
    int32_t TopIn(int32_t h) const
    {
        if (p->flags & GDI_GE_LINE_CENTRE)
            return y + (LineHeight() - h) / 2;
        if (p->flags & GDI_GE_LINE_BOTTOM)
            return y + LineHeight() - h;
        return y;
    }
    // Formatted text never slants and never uses fourfold scaling; only the width, height and
    // transparency flags carry over.
    void Scaling()
    {
        GdiGERenderState& r = R();
        r.scale = (wide ? GDI_GE_DOUBLE_WIDTH : 0) | (tall ? GDI_GE_DOUBLE_HEIGHT : 0);
        r.transparent = transparent;
        r.fourfold = false;
        r.slant = 0;
    }

    // Runs open lazily at the first character after a command. When the run has no font,
    // characters are dropped but the run stays open until the next command.
    void Char(uint16_t character)
    {
        if (!inRun)
            OpenRun();
        if (runFont == 0)
            return;
        int32_t width = 0;
        uint32_t release = 0;
        const uint8_t* bits = GlyphOf(runFont, view, character, &width, &release);
        if (!bits)
            return;
        GdiGESelectGlyph(bits, view.info.depth, width, view.info.height);
        const int32_t w = width * (wide ? 2 : 1);
        GdiGEBlitPacked(x, glyphTop, w, glyphHeight);
        ReleaseGlyph(release);
        x = Advance(x, w);
    }
    // The return value of OpenFont is not needed because IsFont was tested just before. glyphTop
    // is fixed for the whole run from the current y and height setting.
    void OpenRun()
    {
        inRun = true;
        runFont = 0;
        if (!IsFont(font))
            return;
        OpenFont(font, &view);
        runFont = font;
        GdiGERenderState& r = R();
        GdiGELoadPalette(p->colorTable, view.info.depth, textSlot, 1);
        GdiGELoadColor(p->colorTable, backSlot, 0);
        r.bpp = view.info.depth;
        GdiGESelectBlitMode();
        Scaling();
        glyphHeight = view.info.height * (tall ? 2 : 1);
        glyphTop = TopIn(glyphHeight);
        runStart = x;
    }
    // Underlines the run from runStart to x over the glyph's bottom 1 or 2 rows, then queues the
    // font's release entry.
    void CloseRun()
    {
        if (!inRun)
            return;
        inRun = false;
        if (runFont == 0)
            return;
        if (underline && x > runStart) {
            const int32_t t = tall ? 2 : 1;
            // The underline takes the text colour of the run.
            GdiGELoadColor(p->colorTable, textSlot, 0);
            GdiGEFillRect(GdiGEBox{runStart, glyphTop + glyphHeight - t, x, glyphTop + glyphHeight},
                          GdiGESolidModeWord());
        }
        GdiGEReleaseResource(runFont);
        runFont = 0;
    }
    // Draws list item `item` at x and advances x by its scaled width. A handle that is not a
    // bitmap is skipped.
    void Bitmap(uint16_t item)
    {
        const GDI_HANDLE bmp = GdiGEListItem(p->bitmapList, item);
        if (bmp == 0 || GdiResTypeOf(bmp) != GDI_RES_BITMAP)
            return;
        uint8_t* resource = GdiResLock(bmp);
        GdiBitmapInfo info;
        std::memcpy(&info, resource + kGdiResHeader, sizeof info);
        // The header's size, depth and byte count are checked against the resource's real size
        // before any pixel is read; the sum uses 64 bits so it cannot wrap.
        const bool fits = info.width >= 0 && info.width <= kGdiBmpMaxWidth && info.height >= 0 &&
                          info.height <= kGdiBmpMaxHeight &&
                          (info.bpp == 1 || info.bpp == 2 || info.bpp == 4 || info.bpp == 8 || info.bpp == 16) &&
                          uint64_t(GdiMemGetSize(bmp)) >= uint64_t(kGdiResHeader) + kGdiBitmapHeader +
                                                              GdiBmpPixelBytes(info.width, info.height, info.bpp);
        if (fits) {
            GdiGESelectBitmap(resource);
            GdiGELoadPalette(info.palette, info.bpp, 0, 0);
            GdiGESelectBlitMode();
            Scaling();
            const int32_t w = info.width * (wide ? 2 : 1);
            const int32_t h = info.height * (tall ? 2 : 1);
            GdiGEBlit(x, TopIn(h), w, h);
            x = Advance(x, w);
        }
        // The lock is released through a release entry, whether or not the bitmap was drawn.
        GdiGEReleaseResource(bmp);
    }
    // False when the text ends here (no line left in the tables).
    bool Command(const GdiFmtToken& t)
    {
        // Every command ends the current run, so a change of font, colour or scaling takes effect
        // at the next character.
        CloseRun();
        // On an 8-bit target, double width, double height and transparency stay off.
        const bool eightBit = R().format == GDI_BMP_FORMAT_INDEX8;
        switch (t.value) {
        case GDI_FMT_NEWLINE:
            // The current line's height moves y before the index steps on; a newline on the last
            // line ends the text.
            if (line + 1 >= p->lineCount)
                return false;
            y += LineHeight();
            ++line;
            lineStart = Advance(p->lineX[line], p->x);
            x = lineStart;
            break;
        case GDI_FMT_WIDTH_SINGLE: wide = false; break;
        case GDI_FMT_WIDTH_DOUBLE: wide = !eightBit; break;
        case GDI_FMT_HEIGHT_SINGLE: tall = false; break;
        case GDI_FMT_HEIGHT_DOUBLE: tall = !eightBit; break;
        case GDI_FMT_UNDERLINE_OFF: underline = false; break;
        case GDI_FMT_UNDERLINE_ON: underline = true; break;
        case GDI_FMT_TRANSPARENT_OFF: transparent = false; break;
        case GDI_FMT_TRANSPARENT_ON: transparent = !eightBit; break;
        // Colour arguments count from 1, so argument 1 selects slot 0.
        case GDI_FMT_TEXT_COLOR: textSlot = uint16_t(t.arg - 1); break;
        case GDI_FMT_BACK_COLOR: backSlot = uint16_t(t.arg - 1); break;
        // The argument minus 1 is the tab distance d, and x moves to the next multiple of d from
        // lineStart. With d = 8 and x − lineStart = 13, m = 5 and x moves by 3. On a stop, m = 0
        // and x moves a full d. The double modulo keeps m non-negative left of lineStart.
        case GDI_FMT_TAB: {
            const int32_t d = int32_t(t.arg) - 1;
            if (d > 0) {
                const int32_t m = ((x - lineStart) % d + d) % d;
                x = Advance(x, d - m);
            }
            break;
        }
        // Argument 1 selects the primitive's own font; argument n > 1 selects list item n − 1.
        case GDI_FMT_FONT: font = t.arg == 1 ? p->resource : GdiGEListItem(p->fontList, uint32_t(t.arg) - 1); break;
        case GDI_FMT_BITMAP: Bitmap(uint16_t(t.arg - 1)); break;
        default: break;   // ignored, with or without an argument
        }
        return true;
    }
};

}  // namespace

// Asks the cache for a slot and retries after each flush while the cache is full. A flush runs the
// queued words, whose release entries free slots. When the buffer is already empty, a flush can
// free nothing, so the glyph is dropped. Any other error also drops it.
const uint8_t* GdiGECachedGlyph(GDI_HANDLE font, const GdiFontView& view, uint16_t character, int32_t* width,
                                uint32_t* release)
{
    uint16_t slot = 0;
    for (;;) {
        const uint16_t result = GdiFontCacheGlyph(font, character, &slot);
        if (result == 0)
            break;
        // A full cache frees its slots when the queued words that draw them have run; with
        // nothing queued no slot comes free, and the glyph is not drawn.
        if (result != GDI_ERR_CACHE_FULL || GdiGEFreeWords() >= kGdiGEBufferWords)
            return nullptr;
        GdiGEFlush();
    }
    uint8_t* at = GdiFontSlotOf(view, slot);
    if (!at)
        return nullptr;
    *release = kGdiGEReleaseGlyph | uint32_t(GdiGEOffset(at));
    GdiFontSlot header;
    std::memcpy(&header, at, sizeof header);
    *width = header.width;
    return at + kGdiFontSlotHeader;
}

// Draws a text of 8-bit or 16-bit units in one font on one line, with one font lock for the whole
// text.
void GdiGERenderText(const GdiGEPrimitive& p)
{
    GDI_CHECK(p.resource != 0 && p.text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (p.resource == 0 || p.text == nullptr)
        return;
    GdiFontView view;
    if (!OpenFont(p.resource, &view))
        return;
    GdiGERenderState& r = R();
    const uint32_t bpp = view.info.depth;
    GdiGELoadPalette(p.colorTable, bpp, 0, 0);
    r.bpp = bpp;
    GdiGESelectBlitMode();
    r.scale = p.flags & (GDI_GE_DOUBLE_HEIGHT | GDI_GE_DOUBLE_WIDTH | GDI_GE_SLANT);
    r.transparent = (p.flags & GDI_GE_TRANSPARENT) != 0;
    r.fourfold = (p.flags & GDI_GE_FOURFOLD) != 0;
    r.slant = 0;
    // A slant is only shown on an unscaled text, where it is (height − 1) / 2, for example 7 for a
    // height of 15; with scaling the slant flag is dropped.
    if (p.flags & GDI_GE_SLANT) {
        if (!(p.flags & (GDI_GE_DOUBLE_HEIGHT | GDI_GE_DOUBLE_WIDTH | GDI_GE_FOURFOLD)))
            r.slant = (int32_t(view.info.height) - 1) / 2;
        else
            r.scale = p.flags & (GDI_GE_DOUBLE_HEIGHT | GDI_GE_DOUBLE_WIDTH);
    }
    // The factor sets both the box height and the underline's thickness.
    const int32_t factor = r.fourfold ? 4 : (p.flags & GDI_GE_DOUBLE_HEIGHT) ? 2 : 1;
    const int32_t h = int32_t(view.info.height) * factor;
    const bool wide = p.flags & GDI_GE_DOUBLE_WIDTH;
    const bool sixteen = p.kind == GDI_PRIM_TEXT16;
    const uint8_t* text = static_cast<const uint8_t*>(p.text);
    const uint32_t units = UnitLimit(p.textLength);
    int32_t x = p.x;
    const int32_t underlineLeft = x;
    for (uint32_t i = 0; i < units; ++i) {
        const uint16_t character = UnitAt(text, i, sixteen);
        if (character == 0)
            break;
        int32_t width = 0;
        uint32_t release = 0;
        const uint8_t* bits = GlyphOf(p.resource, view, character, &width, &release);
        if (!bits)
            continue;
        // Whatever GdiGESelectGlyph does to r.slant, the slant is put back, so each glyph uses the
        // text's value.
        const int32_t slant = r.slant;
        GdiGESelectGlyph(bits, bpp, width, view.info.height);
        r.slant = slant;
        const int32_t w = width * (wide ? 2 : 1);
        GdiGEBlitPacked(x, p.y, w, h);
        ReleaseGlyph(release);
        x = Advance(x, w);
    }
    // The underline is drawn only when at least one glyph advanced x.
    if ((p.flags & GDI_GE_UNDERLINE) && x > underlineLeft) {
        GdiGELoadColor(p.colorTable, kGdiGELineSlot, 0);
        GdiGEFillRect(GdiGEBox{underlineLeft, p.y + h - factor, x, p.y + h}, GdiGESolidModeWord());
    }
    // Ends the lock taken by OpenFont.
    GdiGEReleaseResource(p.resource);
}

// Draws a grid of character cells from a text style resource. Only 1-bit fixed or cached fonts are
// usable, yet every font that was locked is released at the end.
void GdiGERenderTextGrid(const GdiGEPrimitive& p)
{
    GDI_CHECK(p.resource != 0 && GdiResTypeOf(p.resource) == GDI_RES_TEXTSTYLE, GDI_ERR_INVALID_HANDLE);
    if (p.resource == 0 || GdiResTypeOf(p.resource) != GDI_RES_TEXTSTYLE)
        return;
    // Grid cells are written as 16-bit indexed pixels; an 8-bit target cannot take them.
    if (R().format == GDI_BMP_FORMAT_INDEX8)
        return;
    uint8_t* resource = GdiResLock(p.resource);
    GdiTextStyleInfo style;
    std::memcpy(&style, resource + kGdiResHeader, sizeof style);
    GdiFontView views[kGdiTtxFonts];
    bool usable[kGdiTtxFonts] = {};
    bool locked[kGdiTtxFonts] = {};
    for (uint32_t s = 0; s < kGdiTtxFonts; ++s) {
        if (!IsFont(style.fonts[s]))
            continue;
        OpenFont(style.fonts[s], &views[s]);
        locked[s] = true;
        const GdiFontInfo& f = views[s].info;
        const bool fits = f.depth == 1 && (f.kind == GDI_FONT_FIXED || f.kind == GDI_FONT_CACHED);
        GDI_CHECK(fits, GDI_ERR_INCOMPATIBLE_FONT);
        usable[s] = fits;
    }
    // Cell glyphs are read as 1-bit input.
    GdiGEWrite(ga::EncodeWidthIn(1));
    GdiGERenderState& r = R();
    r.bpp = 1;
    const bool recordDouble = p.flags & GDI_GE_DOUBLE_HEIGHT;
    const bool recordFourfold = p.flags & GDI_GE_FOURFOLD;
    // Rows are cellHeight × (1, plus 1 for double, plus 3 for fourfold) apart; with a height of 10
    // and fourfold, rows are 40 apart.
    const int32_t advance = int32_t(style.cellHeight) * (1 + (recordDouble ? 1 : 0) + (recordFourfold ? 3 : 0));
    const uint32_t margins = uint32_t(style.firstMargin) + style.lastMargin;
    // Margins cut columns from both ends of a row; when they cover all columns, no cell is drawn.
    // Each stored row still holds `columns` cells.
    const uint32_t cellsPerRow = style.columns > margins ? style.columns - margins : 0;
    // Drawing stops at the first row below the clip area and, within a row, at the first cell
    // right of it.
    for (uint32_t row = 0; row < style.rows && style.cells; ++row) {
        const int32_t y = p.y + int32_t(row) * advance;
        if (y >= r.clip.bottom)
            break;
        for (uint32_t column = 0; column < cellsPerRow; ++column) {
            const int32_t x = p.x + int32_t(column) * int32_t(style.cellWidth);
            if (x >= r.clip.right)
                break;
            const GdiTextCell cell = style.cells[size_t(row) * style.columns + style.firstMargin + column];
            const uint32_t slot = cell.attributes & GDI_CELL_FONT_MASK;
            if (!usable[slot])
                continue;
            const GdiFontView& view = views[slot];
            const int32_t fontHeight = view.info.height;
            const int32_t boxHeight = fontHeight * (recordFourfold ? 4 : recordDouble ? 2 : 1);
            // Cells wholly above or left of the clip area draw nothing (their glyph is not fetched).
            if (y + boxHeight <= r.clip.top || x + 2 * kGdiFontMaxWidth <= r.clip.left)
                continue;
            int32_t width = 0;
            uint32_t release = 0;
            const uint8_t* bits = GlyphOf(style.fonts[slot], view, cell.character, &width, &release);
            if (!bits)
                continue;
            DrawCell(GridCell{x, y, boxHeight, fontHeight, recordDouble, recordFourfold}, bits, width,
                     cell.attributes);
            ReleaseGlyph(release);
        }
    }
    for (uint32_t s = 0; s < kGdiTtxFonts; ++s)
        if (locked[s])
            GdiGEReleaseResource(style.fonts[s]);
    // The style is unlocked at once, unlike the fonts, whose locks end through release entries
    // behind the queued words.
    GdiResUnlock(p.resource);
}

// Needs the line tables. The first line starts at lineX[0] + p.x, and the loop ends at the end of
// the text or at a newline past the last line. The final CloseRun ends the last run and its font
// lock.
void GdiGERenderFormatted(const GdiGEPrimitive& p)
{
    GDI_CHECK(p.text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (p.text == nullptr || p.lineCount <= 0 || p.lineX == nullptr || p.lineHeight == nullptr)
        return;
    Formatted f;
    f.p = &p;
    f.font = p.resource;
    f.lineStart = Advance(p.lineX[0], p.x);
    f.x = f.lineStart;
    f.y = p.y;
    GdiFmtReader reader(p.text, UnitLimit(p.textLength), p.kind == GDI_PRIM_FORMATTED16);
    GdiFmtToken token;
    while (reader.Next(&token)) {
        if (token.kind == GdiFmtToken::Char)
            f.Char(token.value);
        else if (!f.Command(token))
            break;
    }
    f.CloseRun();
}
