#pragma once
// Test rig for the graphics engine: the running library on a memory area with the simulator
// bound to it, a target bitmap shown as the main layer, colour tables, the instruction words the
// engine wrote, the target's pixels, and the composed display captured through the painting hook
// for pixel-for-pixel comparison with golden/<name>.png.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CendraPaint.h"
#include "GdiTestSupport.h"
#include "SimTestRig.h"
#include "gdi/GaWords.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiColor.h"
#include "gdi/GdiFont.h"
#include "gdi/GdiGE.h"
#include "gdi/GdiGEWriter.h"
#include "gdi/GdiGa.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiList.h"
#include "gdi/GdiWndRect.h"
#include "testing/support/Files.h"
#include "testing/support/Golden.h"

namespace getest {


// Words the engine handed to the accelerator, chunk by chunk (the sequence-done hook records the
// chunk just executed and then runs the engine's own hook).
inline std::vector<std::vector<uint32_t>>& Chunks() {
    static std::vector<std::vector<uint32_t>> chunks;
    return chunks;
}
inline void RecordingHook() {
    const GdiGEPositions p = GdiGEGetPositions();
    std::vector<uint32_t> chunk;
    for (uint32_t i = p.chunkStart; i < p.nextToSend; ++i) chunk.push_back(ga::ReadWord(GdiGEBufferStart() + 4 * i));
    Chunks().push_back(chunk);
    GdiGESequenceDone();
}

inline GdiColorRec Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) { return GdiColorRec{r, g, b, a}; }

}  // namespace getest

// The running library, the simulator bound to its area, and a
// kW x kH target bitmap of the given format shown as the main layer over a dark background.
class EngineRig : public ::testing::Test {
protected:
    static constexpr int16_t kW = 96, kH = 64;

    explicit EngineRig(uint8_t format = GDI_BMP_FORMAT_WORDS) : format_(format) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSimHost(rec, CapturePainted));
        SimSetBitmapSize(kW, kH);
        GdiInit(area_.Start(), area_.Size());
        getest::Chunks().clear();
        target = format_ == GDI_BMP_FORMAT_RGB565 ? GdiBmpCreateRgb(kW, kH)
                 : format_ == GDI_BMP_FORMAT_INDEX8 ? GdiBmpCreate(kW, kH, 8)
                                                    : GdiBmpCreate(kW, kH, 16);
        ASSERT_NE(target, 0);
        colors = GdiColorCreatePalette(GDI_PAL_COLORS, 256);
        ASSERT_NE(colors, 0);
        if (format_ != GDI_BMP_FORMAT_INDEX8) ShowTarget();
    }
    void TearDown() override {
        GdiGaSetHook(nullptr);
        GdiDone();
        StopAllModules();
        StopSimHost();
    }
    // The target as main layer (layer mode 0 for format 0, 2 for RGB565) over a dark blue background.
    void ShowTarget() {
        GDI_HANDLE bg = GdiColorCreatePalette(GDI_PAL_COLORS, 2);
        const GdiColorRec c = getest::Rgb(1, 1, 3);
        GdiColorSetEntry(bg, 0, &c);
        GdiGEScreenRequest main{GDI_SCREEN_MAIN, 0, 0, 0, 0, 0, target, 0};
        GdiGEProgramScreen(&main);
        GdiGEScreenRequest back{GDI_SCREEN_BACKGROUND, bg, uint8_t(format_ == GDI_BMP_FORMAT_RGB565 ? 2 : 0), 0,
                                0, 0, 0, 0};
        GdiGEProgramScreen(&back);
        GdiResRelease(bg);
    }

    void SetColor(uint8_t slot, GdiColorRec c) { GdiColorSetEntry(colors, slot, &c); }

    // A primitive of `kind` on the target with the rig's colour table.
    GdiGEPrimitive Prim(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) const {
        GdiGEPrimitive p{};
        p.kind = kind;
        p.target = target;
        p.colorTable = colors;
        p.x = int16_t(x);
        p.y = int16_t(y);
        p.width = int16_t(w);
        p.height = int16_t(h);
        p.textLength = kGdiGEToTerminator;
        return p;
    }
    void Draw(const GdiGEPrimitive& p) { GdiGERender(&p); }
    void Draw(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) { Draw(Prim(kind, x, y, w, h)); }

    // The words a primitive writes: rendered inside a batch, read from the buffer, then sent.
    std::vector<uint32_t> WordsOf(const GdiGEPrimitive& p) {
        GdiGEFlush();
        GdiGEBeginBatch();
        GdiGERender(&p);
        const GdiGEPositions pos = GdiGEGetPositions();
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < pos.write; ++i) words.push_back(ga::ReadWord(GdiGEBufferStart() + 4 * i));
        GdiGEEndBatch();
        return words;
    }

    // A bitmap of the given depth whose pixel (x, y) has the value f(x, y) (an index, or a
    // 16-bit colour word); indexed bitmaps get a palette of `colors` in order.
    template <class F>
    GDI_HANDLE MakeBitmap(int16_t w, int16_t h, uint16_t bpp, F f, const std::vector<GdiColorRec>& colors = {}) {
        GDI_HANDLE bmp = GdiBmpCreate(w, h, bpp);
        EXPECT_NE(bmp, 0);
        uint8_t* res = GdiResLock(bmp);
        GdiBitmapInfo info;
        std::memcpy(&info, res + kGdiResHeader, sizeof info);
        uint8_t* px = res + kGdiResHeader + kGdiBitmapHeader;
        std::memset(px, 0, GdiBmpPixelBytes(w, h, bpp));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = f(x, y);
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (bpp == 16) {
                    px[2 * i] = uint8_t(v);
                    px[2 * i + 1] = uint8_t(v >> 8);
                } else if (bpp == 8) {
                    px[i] = uint8_t(v);
                } else {
                    // One bit stream, most significant bits first.
                    const size_t bit = i * bpp;
                    px[bit / 8] |= uint8_t((v & ((1u << bpp) - 1)) << (8 - bpp - bit % 8));
                }
            }
        GdiResUnlock(bmp);
        for (size_t i = 0; i < colors.size(); ++i) GdiColorSetEntry(info.palette, uint8_t(i), &colors[i]);
        return bmp;
    }
    static GDI_HANDLE PaletteOf(GDI_HANDLE bmp) {
        GdiBitmapInfo info;
        GdiBmpGetInfo(bmp, &info);
        return info.palette;
    }
    GdiGEPrimitive BitmapPrim(GDI_HANDLE bmp, int x, int y, uint16_t flags = 0, const GdiRect* clip = nullptr) {
        GdiBitmapInfo info;
        GdiBmpGetInfo(bmp, &info);
        GdiGEPrimitive p = Prim(GDI_PRIM_BITMAP, x, y, info.width, info.height);
        p.resource = bmp;
        p.colorTable = info.palette;
        p.flags = flags;
        p.clip = clip;
        return p;
    }
    // Target pixel (16-bit formats, or the byte of format 64).
    uint16_t Pixel(int32_t x, int32_t y) {
        GdiGEFlush();
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(target)) + kGdiResHeader + kGdiBitmapHeader;
        uint16_t v;
        if (format_ == GDI_BMP_FORMAT_INDEX8)
            v = p[size_t(y) * kW + size_t(x)];
        else
            v = uint16_t(p[2 * (size_t(y) * kW + size_t(x))] | p[2 * (size_t(y) * kW + size_t(x)) + 1] << 8);
        GdiMemUnlock(target);
        return v;
    }
    // Every target pixel that equals `value`, as (x, y) pairs in row order.
    std::vector<std::pair<int, int>> PixelsEqual(uint16_t value) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (Pixel(x, y) == value) out.emplace_back(x, y);
        return out;
    }
    void ClearTarget(uint16_t value = 0x8000) {
        GdiGEFlush();
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(target)) + kGdiResHeader + kGdiBitmapHeader;
        const size_t n = size_t(kW) * kH;
        for (size_t i = 0; i < n; ++i) {
            if (format_ == GDI_BMP_FORMAT_INDEX8) {
                p[i] = uint8_t(value);
            } else {
                p[2 * i] = uint8_t(value);
                p[2 * i + 1] = uint8_t(value >> 8);
            }
        }
        GdiMemUnlock(target);
    }

    // Display colour at (x, y): red + green * 256 + blue * 65536.
    static int32_t Display(int32_t x, int32_t y) {
        XColorInfo info{};
        SimGetColorInfo(&info, x, y);
        return info.displayValue & 0xFFFFFF;
    }
    // Paints the display and compares it with golden/<name>.png.
    void ExpectGolden(const std::string& name) {
        GdiGEFlush();
        ASSERT_TRUE(rec.errors.empty()) << rec.errors[0];
        SimRebuildDisplay(0);
        Painted().clear();
        SimDrawBitmap(nullptr, 0, 0);
        ASSERT_EQ(Painted().size(), size_t(kW) * kH * 3);
        testsupport::ExpectMatchesGolden(testsupport::SourceFolder() + "/golden", name, Painted().data(), kW,
                                         kH, size_t(kW) * 3);
    }

    uint8_t format_;
    TestArea area_{1024 * 1024};
    SimRecorder rec;
    GDI_HANDLE target = 0;
    GDI_HANDLE colors = 0;
};

// A 16-bit direct-colour pixel of a colour record, as the engine writes it.
inline uint16_t Direct(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0) {
    return uint16_t(0x8000 | (a & 3) << 13 | (r & 15) << 8 | (g & 15) << 4 | (b & 15));
}
