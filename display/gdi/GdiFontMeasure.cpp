// Text measuring: plain texts of 8-bit and 16-bit characters, and formatted texts with their
// escape commands, line tables and alignment.
#include "gdi/GdiBmp.h"
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontText.h"
#include <algorithm>
#include <cstring>

namespace {
// Clamps to 0..32767: a sum of 40,000 becomes 32,767, and a negative value becomes 0.
uint16_t Extent(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, kGdiMaxExtent)); }

// Saturates to int16, for the line widths, heights and x positions stored in the layout.
int16_t Coordinate(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// A wide unit is a little-endian byte pair read byte by byte, so any alignment works; bytes 0x41
// 0x01 give 0x0141.
uint16_t UnitAt(const uint8_t* text, uint32_t i, bool wide)
{
    if (!wide)
        return text[i];
    return uint16_t(text[2 * i] | (text[2 * i + 1] << 8));
}

// Shared by the plain measuring calls, whose callers have already capped maxUnits at
// kGdiTextMaxUnits.
void MeasurePlain(GDI_HANDLE font, const void* text, uint32_t maxUnits, bool wide, uint16_t* width,
                  uint16_t* height)
{
    GDI_CHECK(GdiFontStarted(), GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(text != nullptr && width != nullptr && height != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GDI_CHECK(GdiResTypeOf(font) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
    // Keeps the font locked for the loop, so the view's addresses stay valid.
    GdiMemLockGuard lock(font);
    GdiFontView view;
    GdiFontViewOf(font, lock.data(), &view);
    int32_t sum = 0;
    const auto* units = static_cast<const uint8_t*>(text);
    // Stops at maxUnits, at a 0 unit, or once the sum reaches kGdiMaxExtent. Codes outside the
    // font's range add 0.
    for (uint32_t i = 0; units && i < maxUnits && sum < kGdiMaxExtent; ++i) {
        uint16_t ch = UnitAt(units, i, wide);
        if (ch == 0)
            break;
        sum += GdiFontWidthOf(view, ch);
    }
    if (width)
        *width = Extent(sum);
    if (height)
        *height = view.info.height;
}

// An item of a list block (memory class 6: a 16-bit count, then the items); 0 for no list or an
// index beyond the count.
GDI_HANDLE ListItem(GDI_HANDLE list, uint32_t index)
{
    if (list == 0)
        return 0;
    // A nonzero handle must be a block of the list memory class.
    GDI_CHECK(GdiMemGetClass(list) == GDI_MEMCLASS_LIST, GDI_ERR_INVALID_HANDLE);
    GdiMemLockGuard lock(list);
    uint16_t count;
    std::memcpy(&count, lock.data(), 2);
    // room bounds the index by the block size too, so an oversized count cannot read past the
    // block. A 10-byte block, for example, holds 4 items.
    uint32_t room = (GdiMemGetSize(list) - 2) / 2;
    if (index >= count || index >= room)
        return 0;
    GDI_HANDLE item;
    std::memcpy(&item, lock.data() + 2 + 2 * index, 2);
    return item;
}

// The font a formatted text measures with; locked while selected.
class CurrentFont {
public:
    // Unlocks the last selected font when measuring ends, including when a panic leaves the
    // function.
    ~CurrentFont() { Select(0); }
    void Select(GDI_HANDLE font)
    {
        // Forgets the old font before unlocking, so a panic in GdiMemUnlock leaves the object
        // empty; that panic is caught so selecting or destroying can go on.
        if (h_) {
            GDI_HANDLE old = h_;
            h_ = 0;
            view_ = GdiFontView{};
            try {
                GdiMemUnlock(old);
            } catch (const GdiPanicError&) {
            }
        }
        // Selecting 0 leaves no font: Has then gives false, so characters add nothing.
        if (font == 0)
            return;
        GDI_CHECK(GdiResTypeOf(font) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(font));
        // h_ is set only after GdiMemLock returns, so the destructor never unlocks a font that was
        // not locked.
        h_ = font;
        GdiFontViewOf(font, p, &view_);
    }
    // With no font the view is empty (count 0, height 0), so Width and Height give 0.
    bool Has(uint16_t ch) const { return h_ && GdiFontHas(view_, ch); }
    uint16_t Width(uint16_t ch) const { return GdiFontWidthOf(view_, ch); }
    uint16_t Height() const { return view_.info.height; }

private:
    GDI_HANDLE h_ = 0;
    GdiFontView view_;
};
} // namespace

void GdiFontMeasureText(GDI_HANDLE font, const char* text, uint16_t* width, uint16_t* height)
{
    GdiFontMeasureTextN(font, text, kGdiTextMaxUnits, width, height);
}

void GdiFontMeasureText16(GDI_HANDLE font, const void* text, uint16_t* width, uint16_t* height)
{
    GdiFontMeasureText16N(font, text, kGdiTextMaxUnits, width, height);
}

void GdiFontMeasureTextN(GDI_HANDLE font, const char* text, uint32_t maxUnits, uint16_t* width, uint16_t* height)
{
    // Larger bounds are capped at kGdiTextMaxUnits.
    MeasurePlain(font, text, std::min(maxUnits, kGdiTextMaxUnits), false, width, height);
}

void GdiFontMeasureText16N(GDI_HANDLE font, const void* text, uint32_t maxUnits, uint16_t* width,
                           uint16_t* height)
{
    MeasurePlain(font, text, std::min(maxUnits, kGdiTextMaxUnits), true, width, height);
}

void GdiFontMeasureStyled(GDI_HANDLE font, const void* text, uint32_t maxUnits, bool wide, uint16_t mode,
                          GdiTextExtent* extent)
{
    GDI_CHECK(extent != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    uint16_t w = 0, h = 0;
    MeasurePlain(font, text, std::min(maxUnits, kGdiTextMaxUnits), wide, &w, &h);
    if (!extent)
        return;
    // Example: a 40 × 12 text in mode 0x06 (double width, slanted) advances 80 and draws a box 80
    // + 6 = 86 wide and 12 high.
    int32_t width = (mode & 0x02) ? 2 * w : w;
    // Four-fold height (0x20) takes precedence when double height (0x01) is also set.
    int32_t height = (mode & 0x20) ? 4 * h : (mode & 0x01) ? 2 * h : h;
    extent->advance = Extent(width);
    extent->width = Extent((mode & 0x04) ? width + height / 2 : width);
    extent->height = Extent(height);
}

bool GdiFmtIsCommand(uint16_t c)
{
    // Every command that takes an argument also counts as a command.
    return c == GDI_FMT_NEWLINE || (c >= GDI_FMT_WIDTH_SINGLE && c <= GDI_FMT_TRANSPARENT_ON) || c == GDI_FMT_NOP ||
           GdiFmtTakesArgument(c);
}

bool GdiFmtTakesArgument(uint16_t c)
{
    return c == GDI_FMT_TEXT_COLOR || c == GDI_FMT_BACK_COLOR || c == GDI_FMT_TAB || c == GDI_FMT_FONT ||
           c == GDI_FMT_BITMAP || c == GDI_FMT_NOP_ARG;
}

GdiFmtReader::GdiFmtReader(const void* text, uint32_t maxUnits, bool wide)
    : text_(static_cast<const uint8_t*>(text)), max_(std::min(maxUnits, kGdiTextMaxUnits)), wide_(wide)
{
    // A null text reads as already ended, so Next returns false at once.
    ended_ = text_ == nullptr;
}

// Once the bound or a 0 unit is reached, this and every later call return false.
bool GdiFmtReader::Unit(uint16_t* u)
{
    if (ended_ || pos_ >= max_) {
        ended_ = true;
        return false;
    }
    *u = UnitAt(text_, pos_++, wide_);
    if (*u == 0)
        ended_ = true;
    return *u != 0;
}

bool GdiFmtReader::Next(GdiFmtToken* token)
{
    uint16_t u;
    if (!Unit(&u))
        return false;
    if (u != GDI_FMT_ESCAPE) {
        token->kind = GdiFmtToken::Char;
        token->value = u;
        token->arg = 0;
        return true;
    }
    uint16_t command, arg = 0;
    // An escape at the text's end, or a command missing its argument, ends the text without a
    // token.
    if (!Unit(&command))
        return false;
    if (GdiFmtTakesArgument(command) && !Unit(&arg))
        return false;
    if (command == GDI_FMT_NEWLINE) {
        // The line tables end here: so does the text.
        if (line_ + 1 >= kGdiFmtMaxLines) {
            ended_ = true;
            return false;
        }
        ++line_;
    }
    token->kind = GdiFmtToken::Command;
    token->value = command;
    token->arg = arg;
    return true;
}

// Reads the tokens once, closing a line at each newline and at the end. It then sets the line
// heights and turns each stored line width into that line's x offset.
void GdiFontMeasureFormatted(const GdiFmtSources* sources, const void* text, uint32_t maxUnits, bool wide,
                             int16_t rectWidth, uint16_t flags, GdiFmtLayout* layout, uint16_t* width,
                             uint16_t* height)
{
    GDI_CHECK(GdiFontStarted(), GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(sources != nullptr && text != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!sources || !text)
        return;
    GDI_CHECK(sources->font != 0 || sources->fontList != 0 || sources->bitmapList != 0, GDI_ERR_NO_FONT);
    // ownHeights (OWN_HEIGHTS without NO_BITMAP_HEIGHT) lets each line keep its own height.
    // Bitmaps raise line heights unless both flags are set.
    const bool ownHeights = (flags & (GDI_FMT_OWN_HEIGHTS | GDI_FMT_NO_BITMAP_HEIGHT)) == GDI_FMT_OWN_HEIGHTS;
    const bool bitmapHeights =
        (flags & (GDI_FMT_OWN_HEIGHTS | GDI_FMT_NO_BITMAP_HEIGHT)) != (GDI_FMT_OWN_HEIGHTS | GDI_FMT_NO_BITMAP_HEIGHT);

    GdiFmtLayout local;
    // Without a caller layout the lines still go into a local table, since the final width and
    // height are derived from it.
    GdiFmtLayout& lines = layout ? *layout : local;
    lines.lines = 0;
    CurrentFont font;
    font.Select(sources->font);
    bool doubleWidth = false, doubleHeight = false;
    int32_t lineWidth = 0, lineHeight = 0, widest = 0, total = 0, tallest = 0;

    // Stores the line while the table has room, then updates widest and tallest. total is summed
    // only with own heights; otherwise it is recomputed after the loop.
    auto closeLine = [&] {
        if (lines.lines < kGdiFmtMaxLines) {
            lines.x[lines.lines] = Coordinate(lineWidth);
            lines.height[lines.lines] = Coordinate(lineHeight);
            ++lines.lines;
        }
        widest = std::max(widest, lineWidth);
        tallest = std::max(tallest, lineHeight);
        total = ownHeights ? total + lineHeight : std::max(total, lineHeight);
        lineWidth = lineHeight = 0;
    };

    GdiFmtReader reader(text, maxUnits, wide);
    GdiFmtToken t;
    while (reader.Next(&t)) {
        if (t.kind == GdiFmtToken::Char) {
            // Characters outside the current font, and every character while no font is selected,
            // add neither width nor height.
            if (font.Has(t.value)) {
                lineWidth = std::min<int32_t>(lineWidth + font.Width(t.value) * (doubleWidth ? 2 : 1), kGdiMaxExtent);
                lineHeight = std::max<int32_t>(lineHeight, font.Height() * (doubleHeight ? 2 : 1));
            }
            continue;
        }
        switch (t.value) {
        case GDI_FMT_NEWLINE: closeLine(); break;
        case GDI_FMT_WIDTH_SINGLE: doubleWidth = false; break;
        case GDI_FMT_WIDTH_DOUBLE: doubleWidth = true; break;
        case GDI_FMT_HEIGHT_SINGLE: doubleHeight = false; break;
        case GDI_FMT_HEIGHT_DOUBLE: doubleHeight = true; break;
        case GDI_FMT_TAB: {
            // Argument n moves to the next multiple of n - 1. With argument 9, width 13 becomes 16
            // and width 16 becomes 24; arguments 0 and 1 do nothing.
            int32_t d = int32_t(t.arg) - 1;
            if (d > 0)
                lineWidth = std::min<int32_t>(lineWidth + d - lineWidth % d, kGdiMaxExtent);
            break;
        }
        // Argument 1 selects the text's own font and n ≥ 2 selects list item n - 1. Argument 0
        // wraps to an index beyond any count and selects no font.
        case GDI_FMT_FONT: font.Select(t.arg == 1 ? sources->font : ListItem(sources->fontList, t.arg - 1u)); break;
        case GDI_FMT_BITMAP: {
            // Argument n picks bitmap list item n - 1; a missing item adds nothing.
            GDI_HANDLE bmp = ListItem(sources->bitmapList, t.arg - 1u);
            if (bmp == 0)
                break;
            GdiBitmapInfo info;
            GdiBmpGetInfo(bmp, &info);
            lineWidth = std::min<int32_t>(lineWidth + std::max<int32_t>(info.width, 0) * (doubleWidth ? 2 : 1),
                                          kGdiMaxExtent);
            if (bitmapHeights)
                lineHeight = std::max<int32_t>(lineHeight, info.height * (doubleHeight ? 2 : 1));
            break;
        }
        default:
            // Commands that change only the drawing.
            GDI_CHECK(GdiFmtIsCommand(t.value), GDI_ERR_INVALID_ESCAPE_CHARACTER);
            break;
        }
    }
    // Closes the last line, so a text without newlines yields one line.
    closeLine();

    // Without own heights every line takes the tallest height, and the total is lines × tallest:
    // lines of 12 and 20 give 2 × 20 = 40.
    if (!ownHeights) {
        for (uint16_t i = 0; i < lines.lines; ++i)
            lines.height[i] = Coordinate(tallest);
        total = int32_t(lines.lines) * tallest;
    }
    for (uint16_t i = 0; i < lines.lines; ++i) {
        int32_t w = lines.x[i];
        int32_t x = 0;
        if (flags & GDI_FMT_CENTER)
            x = (int32_t(rectWidth) - w) / 2;
        else if (flags & GDI_FMT_RIGHT)
            x = int32_t(rectWidth) - w;
        lines.x[i] = Coordinate(x);
    }
    // The width is the widest line, even when it exceeds rectWidth.
    if (width)
        *width = Extent(widest);
    if (height)
        *height = Extent(total);
}
