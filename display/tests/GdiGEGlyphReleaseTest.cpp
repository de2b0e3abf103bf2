// Glyph-cache slots and the instruction buffer: a slot's release entry is carried out only after
// the words that draw its glyph have run, whatever the fill level of the buffer when a text
// starts. Texts, formatted texts and text grids of 200 distinct glyphs (more than the 64 slots)
// are drawn with the buffer pre-filled at every level, and every glyph is compared bit by bit.
#include "GdiFontTestSupport.h"
#include "GdiGETestRig.h"
#include "gdi/GdiFontText.h"

#include <string>
#include <vector>

namespace {

constexpr uint16_t kFirst = 32;
constexpr uint16_t kGlyphs = 200;
constexpr int kSide = 4;   // glyphs are 4 x 4, 1 bit per pixel
constexpr int kStripW = kGlyphs * kSide;

class GlyphRelease : public EngineRig {
protected:
    void SetUp() override {
        EngineRig::SetUp();
        SetColor(kGdiGEFillSlot, getest::Rgb(1, 1, 2));
        SetColor(kGdiGELineSlot, getest::Rgb(15, 15, 15));
        strip = GdiBmpCreate(kStripW, kSide, 16);
        ASSERT_NE(strip, 0);
        font = GdiResLoad(source.descriptor(), 1);
        ASSERT_NE(font, 0);
        for (uint16_t i = 0; i < kGlyphs; ++i) text.push_back(char(kFirst + i));
    }
    void TearDown() override {
        GdiResRelease(font);
        GdiResRelease(strip);
        EngineRig::TearDown();
    }

    bool GlyphBit(int glyph, int x, int y) {
        const GdiFontGlyph& g = source.glyphs()[size_t(glyph)];
        const int i = y * kSide + x;
        return (g.bits[i / 8] >> (7 - i % 8)) & 1;
    }
    // Draws `p` after `level` no-operation words were written into the buffer, inside a batch so
    // that nothing is sent before the buffer runs full; then every word is run.
    void DrawAtLevel(const GdiGEPrimitive& p, int level) {
        GdiGEFlush();
        GdiGEBeginBatch();
        for (int i = 0; i < level; ++i) GdiGEWrite(ga::EncodeNop());
        GdiGERender(&p);
        GdiGEEndBatch();
        GdiGEFlush();
    }
    // The first glyph that does not show its own bits ("" when all do).
    std::string WrongGlyph(uint16_t on, uint16_t off) {
        GdiMemLockGuard lock(strip);
        const uint8_t* p = lock.data() + kGdiResHeader + kGdiBitmapHeader;
        for (int g = 0; g < kGlyphs; ++g)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const size_t at = 2 * (size_t(y) * kStripW + size_t(g * kSide + x));
                    if (uint16_t(p[at] | p[at + 1] << 8) != (GlyphBit(g, x, y) ? on : off))
                        return "glyph " + std::to_string(g) + " at " + std::to_string(x) + "," + std::to_string(y);
                }
        return "";
    }
    // Draws `p` at every fill level of the buffer and lists the levels that drew a wrong glyph.
    void ExpectRightGlyphsAtEveryLevel(const GdiGEPrimitive& p, uint16_t on, uint16_t off, const char* what) {
        std::vector<int> bad;
        std::string first;
        for (int level = 0; level <= int(kGdiGEBufferWords); ++level) {
            DrawAtLevel(p, level);
            const std::string wrong = WrongGlyph(on, off);
            if (!wrong.empty()) {
                if (bad.empty()) first = wrong;
                bad.push_back(level);
            }
        }
        EXPECT_TRUE(bad.empty()) << what << ": wrong glyphs at " << bad.size() << " levels, first at level "
                                 << bad.front() << " (" << first << ")";
        EXPECT_TRUE(rec.errors.empty()) << what << ": " << rec.errors.front();
        // Every slot is free again once everything has run: 64 glyphs not in a slot now each find one.
        for (uint16_t c = kFirst; c < kFirst + 64; ++c) {
            uint16_t slot = 0;
            ASSERT_EQ(GdiFontCacheGlyph(font, c, &slot), 0) << what << ": character " << c;
        }
        GdiGEFlush();
        EXPECT_EQ(GdiMemCheck(), 1);
    }
    GdiGEPrimitive On(int32_t kind) const {
        GdiGEPrimitive p = Prim(kind, 0, 0, 0, 0);
        p.target = strip;
        return p;
    }

    TestFontSource source{kFirst, kGlyphs, 1, kSide, GDI_FONT_CACHED, [](uint32_t) { return uint16_t(kSide); }};
    GDI_HANDLE strip = 0;
    GDI_HANDLE font = 0;
    std::string text;
};

uint16_t Shown(GdiColorRec c) { return uint16_t(GdiColorToWord(c) | 0x8000); }

}  // namespace

TEST_F(GlyphRelease, TextsDrawEveryGlyphWhereverTheBufferFillsUp) {
    const uint16_t on = Shown(getest::Rgb(15, 15, 15)), off = Shown(getest::Rgb(1, 1, 2));
    GdiGEPrimitive p = On(GDI_PRIM_TEXT);
    p.resource = font;
    p.text = text.c_str();
    ExpectRightGlyphsAtEveryLevel(p, on, off, "text");
}

TEST_F(GlyphRelease, FormattedTextsDrawEveryGlyphWhereverTheBufferFillsUp) {
    const int16_t lineX[1] = {0}, lineHeight[1] = {kSide};
    GdiGEPrimitive p = On(GDI_PRIM_FORMATTED);
    p.resource = font;
    p.text = text.c_str();
    p.lineX = lineX;
    p.lineHeight = lineHeight;
    p.lineCount = 1;
    ExpectRightGlyphsAtEveryLevel(p, Shown(getest::Rgb(15, 15, 15)), Shown(getest::Rgb(1, 1, 2)), "formatted");
}

TEST_F(GlyphRelease, TextGridsDrawEveryGlyphWhereverTheBufferFillsUp) {
    // Colour A 1 for clear glyph bits, colour B 2 for set ones (colour mode 0, bank 0, phase 0).
    std::vector<GdiTextCell> cells;
    for (char c : text) cells.push_back({uint16_t(uint8_t(c)), 0, 2u << GDI_CELL_COLOR_B_SHIFT | 1u << GDI_CELL_COLOR_A_SHIFT});
    GDI_HANDLE style = GdiTtxCreate(1, kGlyphs, kSide, kSide, cells.data());
    ASSERT_NE(style, 0);
    GdiTtxSetFont(style, font, 0);
    GdiGEPrimitive p = On(GDI_PRIM_TEXT_GRID);
    p.resource = style;
    p.colorTable = 0;
    ExpectRightGlyphsAtEveryLevel(p, 2 * 32 + 2, 1 * 32 + 1, "grid");
    GdiResRelease(style);
}
