#pragma once
// Fonts made up for the font tests: static sources with a width rule and recognisable glyph bits,
// and the fixture that starts the font and text-style modules.
#include "GdiTestSupport.h"
#include "gdi/GdiFont.h"
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class TestFontSource {
public:
    // Glyph i has width widthOf(i) and bytes (i + 1) × 7 + byte index, so each glyph is told apart.
    TestFontSource(uint16_t first, uint16_t count, uint16_t depth, uint16_t height, uint32_t kind,
                   const std::function<uint16_t(uint32_t)>& widthOf)
    {
        bits_.resize(count);
        glyphs_.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t w = widthOf(i);
            bits_[i].resize(GdiFontGlyphBytes(w, height, depth) + 1);
            for (size_t b = 0; b < bits_[i].size(); ++b)
                bits_[i][b] = uint8_t((i + 1) * 7 + b);
            glyphs_[i] = GdiFontGlyph{bits_[i].data(), w};
        }
        source_ = GdiFontSource{first, count, depth, height, kind, glyphs_.data()};
        descriptor_ = GdiResDescriptor{GDI_RES_FONT, &source_, sizeof source_};
    }
    TestFontSource(const TestFontSource&) = delete;
    TestFontSource& operator=(const TestFontSource&) = delete;

    const GdiResDescriptor* descriptor() const { return &descriptor_; }
    GdiFontSource& source() { return source_; }
    std::vector<GdiFontGlyph>& glyphs() { return glyphs_; }
    // The source bytes of glyph i (without the extra byte).
    std::vector<uint8_t> Bits(uint32_t i) const
    {
        return std::vector<uint8_t>(bits_[i].begin(), bits_[i].end() - 1);
    }

private:
    std::vector<std::vector<uint8_t>> bits_;
    std::vector<GdiFontGlyph> glyphs_;
    GdiFontSource source_{};
    GdiResDescriptor descriptor_{};
};

// Heap, resources, colours, bitmaps, fonts and text styles.
class FontFixture : public GdiFixture {
protected:
    void SetUp() override
    {
        GdiFixture::SetUp();
        GdiFontInit();
        GdiTtxInit();
    }
    void TearDown() override
    {
        GdiTtxDone();
        GdiFontDone();
        GdiFixture::TearDown();
    }
    GdiFontInfo Info(GDI_HANDLE font)
    {
        GdiFontInfo info{};
        GdiFontGetInfo(font, &info);
        return info;
    }
    uint16_t RefCount(GDI_HANDLE h)
    {
        GdiResInfo info{};
        GdiResGetInfo(h, &info);
        return info.refCount;
    }
    // A list block of `count` items, as the drawing contexts keep their font and bitmap slots.
    GDI_HANDLE List(std::vector<GDI_HANDLE> items)
    {
        GDI_HANDLE h = GdiMemAlloc(2 * uint32_t(items.size()) + 2, GDI_MEMCLASS_LIST,
                                   GDI_MEM_ZERO | GDI_MEM_MOVABLE | GDI_MEM_PAGE);
        uint8_t* p = static_cast<uint8_t*>(GdiMemLock(h));
        uint16_t n = uint16_t(items.size());
        std::memcpy(p, &n, 2);
        std::memcpy(p + 2, items.data(), 2 * items.size());
        GdiMemUnlock(h);
        return h;
    }
};
