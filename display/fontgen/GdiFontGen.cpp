// Generates the built-in fonts of the display (display/gdi/GdiFontData.cpp) from the DejaVu fonts
// of Debian's fonts-dejavu-core, rendered through FreeType at the pixel sizes below.
//
//   cendra_fontgen --out FILE [--fonts DIR]     writes the data file
//   cendra_fontgen --check FILE [--fonts DIR]   exit 0 when FILE is current, 1 when it differs,
//                                               77 when a font file is missing (test skipped)
//
// Text fonts cover the Windows-1252 codes 32 to 255 with one bit per pixel, hinted for monochrome
// rendering; codes without a character get the font's box glyph. Each glyph is as wide as its
// advance (or its ink, when that reaches further), as high as the font's line, and packed most
// significant bit first with rows following each other without padding. Depths 2 and 4 are
// rendered in grey and quantised to 4 or 16 levels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Unicode of the Windows-1252 codes 0x80..0x9F; 0 where the code page has no character.
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t UnicodeOf1252(uint32_t code)
{
    if (code == 0x7F)
        return 0;
    if (code >= 0x80 && code < 0xA0)
        return kCp1252High[code - 0x80];
    return code;
}

enum Kind { kVariable = 0, kFixed = 1, kCached = 2 };

// Symbols made of two glyphs, one above the other: a small triangle twice, for page up and down.
constexpr uint32_t kPairUp = 0x1000000, kPairDown = 0x1000001;
struct Pair {
    uint32_t code, unicode;
    int space;   // empty rows between the two
};
const Pair kPairs[] = {{kPairUp, 0x25B4, 2}, {kPairDown, 0x25BE, 2}};

struct FontSpec {
    const char* name;      // identifier stem in the generated file
    const char* file;      // font file in the DejaVu folder
    int pixels;            // FreeType pixel size (em)
    int depth;             // 1, 2 or 4 bits per pixel
    int kind;
    uint32_t first;
    std::vector<uint32_t> unicode;   // one per code from `first`; 0: the box glyph; kPair...: two glyphs
    bool tight;            // height from the glyphs' ink instead of the face's line
    const char* why;       // the comment in the generated file
};

std::vector<uint32_t> Cp1252Range()
{
    std::vector<uint32_t> u;
    for (uint32_t c = 32; c < 256; ++c)
        u.push_back(UnicodeOf1252(c));
    return u;
}

std::vector<FontSpec> Specs()
{
    return {
        {"Set0", "DejaVuSans.ttf", 10, 1, kVariable, 32, Cp1252Range(), false, "font set 0: small"},
        {"Set1", "DejaVuSans.ttf", 12, 1, kVariable, 32, Cp1252Range(), false, "font set 1"},
        {"Set2", "DejaVuSans.ttf", 14, 1, kVariable, 32, Cp1252Range(), false,
         "font set 2: the default of the display"},
        {"Set3", "DejaVuSans.ttf", 18, 1, kVariable, 32, Cp1252Range(), false, "font set 3: large"},
        {"Set5", "DejaVuSansMono.ttf", 14, 1, kFixed, 32, Cp1252Range(), false,
         "font set 5: fixed width, also the source of the grid font"},
        // Scroll bar: page up, previous element, next element, page down.
        {"Symbol", "DejaVuSans.ttf", 22, 1, kVariable, '0', {kPairUp, 0x25B2, 0x25BC, kPairDown}, true,
         "scroll bar symbols: \"0\" page up (two small triangles), \"1\" previous element, \"2\" next element, "
         "\"3\" page down"},
        // Edit modes: shift (pages 0/1), pages 2 to 5, delete, sign.
        {"Edit", "DejaVuSans.ttf", 16, 1, kVariable, 32, {0x21E7, 0x2461, 0x2462, 0x2463, 0x2464, 0x232B, 0x00B1}, true,
         "edit symbols: 32 shift, 33-36 pages 2-5, 37 delete, 38 sign"},
    };
}

struct Glyph {
    int width = 0;
    std::vector<uint8_t> bits;   // packed
};

struct Font {
    const FontSpec* spec = nullptr;
    int height = 0;
    std::vector<Glyph> glyphs;
};

// One rendered glyph before packing: its advance, ink box and grey or on/off values.
struct Raster {
    int advance = 0, left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> value;   // 0..255 per pixel
};

bool Render(FT_Face face, uint32_t unicode, int depth, Raster* r)
{
    FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
    FT_Int32 load = depth == 1 ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face, index, load))
        return false;
    if (FT_Render_Glyph(face->glyph, depth == 1 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL))
        return false;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    r->advance = int((g->advance.x + 32) >> 6);
    r->left = g->bitmap_left;
    r->top = g->bitmap_top;
    r->width = int(b.width);
    r->rows = int(b.rows);
    r->value.assign(size_t(r->width) * size_t(r->rows), 0);
    for (int y = 0; y < r->rows; ++y)
        for (int x = 0; x < r->width; ++x) {
            const uint8_t* row = b.buffer + y * b.pitch;
            uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0) : row[x];
            r->value[size_t(y) * size_t(r->width) + size_t(x)] = v;
        }
    return true;
}

// Packs a cell of `width` × `height` values, most significant bits first, without row padding.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& cell, int width, int height, int depth)
{
    std::vector<uint8_t> out((size_t(width) * size_t(height) * size_t(depth) + 7) / 8, 0);
    const int levels = (1 << depth) - 1;
    size_t bit = 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i, bit += size_t(depth)) {
        int level = (cell[i] * levels + 127) / 255;
        out[bit / 8] = uint8_t(out[bit / 8] | (level << (8 - depth - bit % 8)));
    }
    return out;
}

// A pair: the glyph drawn twice, the second `space` rows below the first.
bool RenderPair(FT_Face face, const Pair& p, int depth, Raster* r)
{
    Raster one;
    if (!Render(face, p.unicode, depth, &one))
        return false;
    const int gap = one.rows + p.space;
    *r = one;
    r->rows = one.rows + gap;
    r->value.assign(size_t(r->width) * size_t(r->rows), 0);
    for (int copy = 0; copy < 2; ++copy)
        for (int y = 0; y < one.rows; ++y)
            for (int x = 0; x < one.width; ++x) {
                uint8_t& v = r->value[size_t(y + copy * gap) * size_t(r->width) + size_t(x)];
                v = std::max(v, one.value[size_t(y) * size_t(one.width) + size_t(x)]);
            }
    // Centred on the single glyph's middle.
    r->top = one.top + gap / 2;
    return true;
}

bool RenderCode(FT_Face face, uint32_t unicode, int depth, Raster* r)
{
    for (const Pair& p : kPairs)
        if (p.code == unicode)
            return RenderPair(face, p, depth, r);
    return Render(face, unicode, depth, r);
}

bool Build(FT_Library lib, const std::string& dir, const FontSpec& spec, Font* font, std::string* error)
{
    FT_Face face;
    std::string path = dir + "/" + spec.file;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) {
        *error = path;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(spec.pixels));
    std::vector<Raster> rasters(spec.unicode.size());
    bool ok = true;
    for (size_t i = 0; i < spec.unicode.size() && ok; ++i)
        ok = RenderCode(face, spec.unicode[i], spec.depth, &rasters[i]);
    int ascent, descent;
    if (spec.tight) {
        // The ink of the glyphs, from the highest top to the lowest bottom.
        ascent = 0;
        descent = 0;
        for (const Raster& r : rasters) {
            ascent = std::max(ascent, r.top);
            descent = std::max(descent, r.rows - r.top);
        }
    } else {
        ascent = int((face->size->metrics.ascender + 32) >> 6);
        descent = int((-face->size->metrics.descender + 32) >> 6);
    }
    FT_Done_Face(face);
    if (!ok) {
        *error = "a glyph of " + path + " could not be rendered";
        return false;
    }
    font->spec = &spec;
    font->height = std::min(ascent + descent, 128);
    // A fixed-width font's cells are its advance wide; ink beyond it is cut off.
    int fixedWidth = 0;
    for (const Raster& r : rasters)
        fixedWidth = std::max(fixedWidth, r.advance);
    for (const Raster& r : rasters) {
        int x0 = std::max(r.left, 0);
        int width = spec.kind == kFixed ? fixedWidth : std::max(r.advance, x0 + r.width);
        width = std::min(width, 128);
        std::vector<uint8_t> cell(size_t(width) * size_t(font->height), 0);
        for (int y = 0; y < r.rows; ++y) {
            int row = ascent - r.top + y;
            if (row < 0 || row >= font->height)
                continue;
            for (int x = 0; x < r.width; ++x) {
                int col = x0 + x;
                if (col < width)
                    cell[size_t(row) * size_t(width) + size_t(col)] = r.value[size_t(y) * size_t(r.width) + size_t(x)];
            }
        }
        font->glyphs.push_back(Glyph{width, Pack(cell, width, font->height, spec.depth)});
    }
    return true;
}

const char* KindName(int kind)
{
    return kind == kFixed ? "GDI_FONT_FIXED" : kind == kCached ? "GDI_FONT_CACHED" : "GDI_FONT_VARIABLE";
}

std::string Generate(const std::vector<Font>& fonts)
{
    std::ostringstream o;
    o << "// Built-in fonts of the display. Generated by display/fontgen/GdiFontGen.cpp from the DejaVu fonts\n"
         "// (fonts-dejavu-core) through FreeType; do not edit. A test checks that it is current; to\n"
         "// regenerate: build/display/fontgen/cendra_fontgen --out display/gdi/GdiFontData.cpp\n"
         "#include \"gdi/GdiFontData.h\"\n"
         "#include \"gdi/GdiFont.h\"\n\n"
         "namespace {\n";
    for (const Font& f : fonts) {
        const FontSpec& s = *f.spec;
        size_t bytes = 0;
        for (const Glyph& g : f.glyphs)
            bytes += g.bits.size();
        o << "\n// " << s.file << " at " << s.pixels << " px, " << s.depth << " bit per pixel, height " << f.height
          << ", codes " << s.first << " to " << s.first + f.glyphs.size() - 1 << ": " << s.why << ".\n";
        o << "const uint8_t k" << s.name << "Bits[" << std::max<size_t>(bytes, 1) << "] = {";
        size_t n = 0;
        char hex[8];
        for (const Glyph& g : f.glyphs)
            for (uint8_t b : g.bits) {
                std::snprintf(hex, sizeof hex, "0x%02X,", b);
                o << (n % 16 == 0 ? "\n    " : " ") << hex;
                ++n;
            }
        if (n == 0)
            o << "0";
        o << "\n};\n";
        o << "const GdiFontGlyph k" << s.name << "Glyphs[" << f.glyphs.size() << "] = {";
        size_t at = 0, i = 0;
        for (const Glyph& g : f.glyphs) {
            o << (i % 6 == 0 ? "\n    " : " ") << "{k" << s.name << "Bits + " << at << ", " << g.width << "},";
            at += g.bits.size();
            ++i;
        }
        o << "\n};\n";
        o << "const GdiFontSource k" << s.name << "Source = {" << s.first << ", " << f.glyphs.size() << ", " << s.depth
          << ", " << f.height << ", " << KindName(s.kind) << ", k" << s.name << "Glyphs};\n";
        o << "const GdiResDescriptor k" << s.name << " = {GDI_RES_FONT, &k" << s.name << "Source, sizeof k" << s.name
          << "Source};\n";
    }
    o << "\n// The fixed-width glyphs of set 5 as the source of a cached font.\n"
         "const GdiFontSource kGridSource = {kSet5Source.first, kSet5Source.count, kSet5Source.depth, "
         "kSet5Source.height,\n"
         "                                   GDI_FONT_CACHED, kSet5Glyphs};\n"
         "const GdiResDescriptor kGrid = {GDI_RES_FONT, &kGridSource, sizeof kGridSource};\n"
         "} // namespace\n\n"
         "const GdiResDescriptor* GdiBuiltinFont(int fontSet)\n"
         "{\n"
         "    switch (fontSet) {\n"
         "    case 0: return &kSet0;\n"
         "    case 1: return &kSet1;\n"
         "    case 3: return &kSet3;\n"
         "    case 5: return &kSet5;\n"
         "    default: return &kSet2;\n"
         "    }\n"
         "}\n\n"
         "const GdiResDescriptor* GdiBuiltinSymbolFont() { return &kSymbol; }\n\n"
         "const GdiResDescriptor* GdiBuiltinEditFont() { return &kEdit; }\n\n"
         "const GdiResDescriptor* GdiBuiltinGridFont() { return &kGrid; }\n";
    return o.str();
}

int Usage()
{
    std::fprintf(stderr, "usage: cendra_fontgen (--out FILE | --check FILE) [--fonts DIR]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string out, check, dir = "/usr/share/fonts/truetype/dejavu";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--out")
            out = argv[i + 1];
        else if (a == "--check")
            check = argv[i + 1];
        else if (a == "--fonts")
            dir = argv[i + 1];
        else
            return Usage();
    }
    if (out.empty() == check.empty() || argc % 2 == 0)
        return Usage();

    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "cendra_fontgen: FreeType does not start\n");
        return 1;
    }
    std::vector<FontSpec> specs = Specs();
    std::vector<Font> fonts(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        std::string error;
        if (!Build(lib, dir, specs[i], &fonts[i], &error)) {
            FT_Done_FreeType(lib);
            bool missing = error.rfind(dir, 0) == 0;
            std::fprintf(stderr, "cendra_fontgen: %s %s\n", missing ? "skipped: font file missing:" : "failed:",
                         error.c_str());
            if (missing)
                std::fprintf(stderr, "cendra_fontgen: install fonts-dejavu-core (scripts/deps does)\n");
            return missing ? 77 : 1;
        }
    }
    FT_Done_FreeType(lib);
    const std::string text = Generate(fonts);

    if (!out.empty()) {
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f.flush()) {
            std::fprintf(stderr, "cendra_fontgen: cannot write %s\n", out.c_str());
            return 1;
        }
        return 0;
    }
    std::ifstream f(check, std::ios::binary);
    std::stringstream have;
    have << f.rdbuf();
    if (have.str() == text)
        return 0;
    std::fprintf(stderr,
                 "cendra_fontgen: %s is not what the generator makes now; regenerate it with\n"
                 "  cendra_fontgen --out %s\n",
                 check.c_str(), check.c_str());
    return 1;
}
