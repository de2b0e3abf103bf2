// Text styles (module gdittx): grids of character cells drawn with up to 16 fonts of one bit per
// pixel, fixed width or cached.
#include "gdi/GdiExt.h"
#include "gdi/GdiFont.h"
#include <cstring>

namespace {
// Set by GdiTtxInit and cleared by GdiTtxDone; every other public call here checks it first.
bool g_ttxInit = false;

// memcpy copies byte by byte, so the resource data need not be aligned for GdiTextStyleInfo;
// changes are made on this copy and stored back with WriteStyle.
GdiTextStyleInfo ReadStyle(const uint8_t* data)
{
    GdiTextStyleInfo s;
    std::memcpy(&s, data, sizeof s);
    return s;
}

void WriteStyle(uint8_t* data, const GdiTextStyleInfo& s) { std::memcpy(data, &s, sizeof s); }

// A value-initialized record leaves all 16 font slots at 0, so StyleFree releases nothing for
// slots that were never set.
uint16_t StyleInit(uint8_t* data, GDI_HANDLE)
{
    WriteStyle(data, GdiTextStyleInfo{});
    return GDI_OK;
}

uint16_t StyleFree(uint8_t* data, GDI_HANDLE)
{
    GdiTextStyleInfo s = ReadStyle(data);
    for (GDI_HANDLE& f : s.fonts) {
        GDI_HANDLE font = f;
        f = 0;
        // Cleared before the release, so a failing release leaves no second one behind.
        WriteStyle(data, s);
        if (font)
            GdiResRelease(font);
    }
    return GDI_OK;
}

// Registered by GdiTtxInit for GDI_RES_TEXTSTYLE; only the init and free hooks are given.
constexpr GdiResOps kStyleOps = {StyleInit, StyleFree, nullptr, nullptr};

void CheckStyle(GDI_HANDLE h)
{
    GDI_CHECK(g_ttxInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiResTypeOf(h) == GDI_RES_TEXTSTYLE, GDI_ERR_INVALID_HANDLE);
}

// The grid's pixel size must fit a signed 16-bit extent.
bool GridFits(uint16_t rows, uint16_t columns, uint16_t cellWidth, uint16_t cellHeight)
{
    // The products are taken in 32 bits, so a large grid such as 4000 columns of 20 pixels
    // compares as 80000 instead of wrapping in 16 bits.
    return uint32_t(columns) * cellWidth <= kGdiMaxExtent && uint32_t(rows) * cellHeight <= kGdiMaxExtent;
}

// The style record starts right after the resource header in the locked block.
uint8_t* DataOf(GdiMemLockGuard& lock) { return lock.data() + kGdiResHeader; }
} // namespace

void GdiTtxInit()
{
    GDI_CHECK(!g_ttxInit, GDI_ERR_ALREADY_INITIALIZED);
    GdiResRegisterType(GDI_RES_TEXTSTYLE, &kStyleOps, GDI_MEM_MOVABLE);
    g_ttxInit = true;
}

void GdiTtxDone() { g_ttxInit = false; }

GDI_HANDLE GdiTtxCreate(uint16_t rows, uint16_t columns, uint16_t cellWidth, uint16_t cellHeight,
                        const GdiTextCell* cells)
{
    GDI_CHECK(g_ttxInit, GDI_ERR_NOT_INITIALIZED);
    bool ok = cells != nullptr && GridFits(rows, columns, cellWidth, cellHeight);
    GDI_CHECK(ok, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!ok)
        return 0;
    GDI_HANDLE h = GdiResAlloc(GDI_RES_TEXTSTYLE, sizeof(GdiTextStyleInfo));
    if (h == 0)
        return 0;
    GdiMemLockGuard lock(h);
    GdiTextStyleInfo s = ReadStyle(DataOf(lock));
    s.rows = rows;
    s.columns = columns;
    s.cellWidth = cellWidth;
    s.cellHeight = cellHeight;
    s.firstMargin = s.lastMargin = 0;
    // Only the pointer is stored, not the cells, so the cell array must stay valid as long as the
    // style uses it.
    s.cells = cells;
    WriteStyle(DataOf(lock), s);
    return h;
}

void GdiTtxSetFont(GDI_HANDLE style, GDI_HANDLE font, uint16_t slot)
{
    CheckStyle(style);
    GDI_CHECK(slot < kGdiTtxFonts, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (slot >= kGdiTtxFonts)
        return;
    // A font is accepted only at one bit per pixel and of fixed or cached kind; its reference is
    // added before it is stored.
    if (font) {
        GDI_CHECK(GdiResTypeOf(font) == GDI_RES_FONT, GDI_ERR_INVALID_HANDLE);
        GdiFontInfo fi;
        GdiFontGetInfo(font, &fi);
        GDI_CHECK(fi.depth == 1 && (fi.kind == GDI_FONT_FIXED || fi.kind == GDI_FONT_CACHED),
                  GDI_ERR_INCOMPATIBLE_FONT);
        GdiResAddRef(font);
    }
    GDI_HANDLE old;
    {
        GdiMemLockGuard lock(style);
        GdiTextStyleInfo s = ReadStyle(DataOf(lock));
        old = s.fonts[slot];
        s.fonts[slot] = font;
        WriteStyle(DataOf(lock), s);
    }
    // The old font is released only after the new one is stored, so setting the font a slot
    // already holds raises and then lowers its count and never frees it.
    if (old)
        GdiResRelease(old);
}

void GdiTtxSetCells(GDI_HANDLE style, uint16_t rows, uint16_t columns, const GdiTextCell* cells)
{
    CheckStyle(style);
    GDI_CHECK(cells != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    GdiMemLockGuard lock(style);
    GdiTextStyleInfo s = ReadStyle(DataOf(lock));
    // The new grid is checked against the stored cell size, which this call keeps.
    bool ok = cells != nullptr && GridFits(rows, columns, s.cellWidth, s.cellHeight);
    GDI_CHECK(ok, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!ok)
        return;
    s.rows = rows;
    s.columns = columns;
    s.cells = cells;
    WriteStyle(DataOf(lock), s);
}

void GdiTtxSetMargins(GDI_HANDLE style, uint16_t firstMargin, uint16_t lastMargin)
{
    CheckStyle(style);
    GdiMemLockGuard lock(style);
    GdiTextStyleInfo s = ReadStyle(DataOf(lock));
    // Margins are stored as given, without range checks.
    s.firstMargin = firstMargin;
    s.lastMargin = lastMargin;
    WriteStyle(DataOf(lock), s);
}

void GdiTtxGetInfo(GDI_HANDLE style, GdiTextStyleInfo* info)
{
    CheckStyle(style);
    GDI_CHECK(info != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!info)
        return;
    GdiMemLockGuard lock(style);
    *info = ReadStyle(DataOf(lock));
}
