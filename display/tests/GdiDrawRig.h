#pragma once
// The whole drawing path for tests: the running library on a zeroed memory area with the
// simulator bound to it, a root window shown as the main layer, and the composed 24-bit display
// read pixel by pixel or captured through the painting hook for golden comparison.
#include "CendraPaint.h"
#include "GdiWndTestSupport.h"
#include "SimTestRig.h"
#include "gdi/GaWords.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiFontData.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiScr.h"
#include "testing/support/Files.h"
#include "testing/support/Golden.h"
#include <cstring>
#include <string>
#include <vector>

namespace drawrig {



inline GdiColorRec Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = GDI_ATTR_OPAQUE) { return GdiColorRec{r, g, b, a}; }

// The display value (red + green * 256 + blue * 65536) of an opaque colour.
inline int32_t Shown(const GdiColorRec& c)
{
    const ga::Rgb v = ga::DirectToRgb(uint16_t(0x8000 | GdiColorToWord(c)));
    return v.r + v.g * 256 + v.b * 65536;
}

} // namespace drawrig

// The library running on the simulator; `root` (kW × kH, format 0) is the main layer.
class DrawRig : public ::testing::Test {
protected:
    static constexpr int16_t kW = 160, kH = 120;

    void SetUp() override
    {
        StopLibrary();
        ASSERT_NO_FATAL_FAILURE(StartSimHost(rec, CapturePainted));
        SimSetBitmapSize(kW, kH);
        std::memset(area_.Start(), 0, area_.Size());
        GdiInit(area_.Start(), area_.Size());
        root = GdiWndCreate(0, 0, kW, kH, WndLog::Proc, reinterpret_cast<uintptr_t>(&log_));
        ASSERT_NE(0, GdiScrSetLayerWindow(GDI_SCR_MAIN, root));
        const GdiColorRec black = drawrig::Rgb(0, 0, 0);
        GdiScrSetBackground(&black);
        Fill(root, drawrig::Rgb(0, 0, 0));
        log_.Clear();
        rec.rects.clear();
    }
    void TearDown() override
    {
        EXPECT_TRUE(rec.errors.empty()) << (rec.errors.empty() ? "" : rec.errors[0]);
        EXPECT_EQ(1, GdiMemCheck());
        StopLibrary();
        StopSimHost();
    }

    GDI_HANDLE Window(int16_t x, int16_t y, int16_t w, int16_t h, GDI_HANDLE parent)
    {
        const GDI_HANDLE wnd = GdiWndCreate(x, y, w, h, WndLog::Proc, reinterpret_cast<uintptr_t>(&log_));
        if (parent)
            GdiWndInsert(wnd, parent);
        return wnd;
    }
    static GdiWndInfo Info(GDI_HANDLE wnd)
    {
        GdiWndInfo i;
        GdiWndGetInfo(wnd, &i);
        return i;
    }
    // Fills the whole window in one colour through a drawing context.
    void Fill(GDI_HANDLE wnd, GdiColorRec c)
    {
        GdiCtx ctx{};
        ASSERT_EQ(GDI_OK, GdiCtxOpenWindow(&ctx, wnd));
        GdiCtxSetColor(&ctx, 0, &c);
        int16_t w = 0, h = 0;
        GdiWndGetSize(wnd, &w, &h);
        GdiCtxFillRect(&ctx, 0, 0, w, h);
        GdiCtxCloseWindow(&ctx);
    }

    // What the display shows at (x, y): red + green * 256 + blue * 65536.
    static int32_t Display(int32_t x, int32_t y)
    {
        GdiGEFlush();
        XColorInfo info{};
        SimGetColorInfo(&info, x, y);
        return info.displayValue & 0xFFFFFF;
    }
    // The 16-bit pixel of a bitmap.
    static uint16_t Pixel(GDI_HANDLE bmp, int32_t x, int32_t y)
    {
        GdiGEFlush();
        GdiBitmapInfo info;
        GdiBmpGetInfo(bmp, &info);
        const uint8_t* p = static_cast<uint8_t*>(GdiMemLock(bmp)) + kGdiResHeader + kGdiBitmapHeader;
        const size_t at = 2 * (size_t(y) * size_t(info.width) + size_t(x));
        const uint16_t v = uint16_t(p[at] | p[at + 1] << 8);
        GdiMemUnlock(bmp);
        return v;
    }
    // Paints the display and compares it with golden/<name>.png.
    void ExpectGolden(const std::string& name)
    {
        GdiGEFlush();
        ASSERT_TRUE(rec.errors.empty()) << rec.errors[0];
        SimRebuildDisplay(0);
        Painted().clear();
        SimDrawBitmap(nullptr, 0, 0);
        ASSERT_EQ(Painted().size(), size_t(kW) * kH * 3);
        testsupport::ExpectMatchesGolden(testsupport::SourceFolder() + "/golden", name, Painted().data(), kW,
                                         kH, size_t(kW) * 3);
    }

    TestArea area_{2 * 1024 * 1024};
    SimRecorder rec;
    WndLog log_;
    GDI_HANDLE root = 0;
};
