// Pages and display elements from arbitrary bytes through the exports: a page of 16 elements
// with every field taken from the input (indexes, Used words, geometry, offsets, styles, kinds,
// alignments, bar ranges, placements, texts and pictures), then a sequence of element updates,
// value and text changes, activations, buttons and touches. No input may make the graphics
// library panic (ERR_GDI), leave its heap inconsistent or read past a text or a picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cendra.h"
#include "CendraSim.h"
#include "FuzzDisplay.h"
#include "gdi/GdiMem.h"

namespace {

// The host's memory that records point into: it outlives every input, as a host's does.
constexpr int kPictures = 4;
constexpr int kPictureSide = 40;
uint16_t g_pixels[kPictures][kPictureSide * kPictureSide];
uint16_t g_pagePixels[320 * 240];
SDyraImage g_pictures[kPictures + 1];   // the last one is the page-sized picture
constexpr int kTexts = 6;
char g_texts[kTexts][24];
SDyraDataloggerRecord g_records[4];
SDyraDataloggerValues g_values{4, 0, g_records};
SDyraDataloggerCurve g_curve{"K", &g_values, 0, 0.0f, 1.0f};
SDyraDiagram g_diagram{};
const char* g_labels[CENDRA_KEY_LABELS] = {};

bool Start()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SimInit();
    const SDyraDisplay d = FuzzDisplaySetUp();
    DispInitDisplay(&d, nullptr, g_labels, 1);
    DispInitWindows();
    SDyraDisplayColor scheme{};
    for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
        scheme.Colors[i] = SDyraColor{uint8_t(i & 15), uint8_t(i * 3 & 15), uint8_t(i * 7 & 15), uint8_t(i == 9 ? 2 : 0)};
    for (int16_t s = 0; s < CENDRA_SCHEMES; ++s)
        DispInitDisplayColors(scheme, s);
    for (int i = 0; i < 4; ++i)
        g_records[i].Valid = 1;
    g_diagram.YText = "";
    g_diagram.Curve1 = &g_curve;
    return true;
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    // Small values more often than large ones: most bytes say "small", a few give 16 bits.
    uint16_t Value()
    {
        const uint8_t b = U8();
        return b >= 0xF0 ? U16() : b;
    }
    int16_t Coord() { return int16_t(U8() >= 0xF8 ? U16() : U8() + (U8() & 1) * 160 - 20); }
};

// A picture: one of the host's buffers in a size of at most its side, or sizes the library has
// to refuse (beyond a bitmap, or without pixels).
const SDyraImage* Picture(Reader& in)
{
    const uint8_t b = in.U8();
    if (b < 0x40)
        return nullptr;
    if (b >= 0xF8)
        return &g_pictures[kPictures];
    const int k = b % kPictures;
    SDyraImage& img = g_pictures[k];
    img.Id = uint16_t(in.U8() & 3);
    img.FillFirst = in.U8() & 1;
    img.Pixels = g_pixels[k];
    switch (b >> 6) {
    case 1:
        img.Width = uint16_t(in.U8() % (kPictureSide + 1));
        img.Height = uint16_t(in.U8() % (kPictureSide + 1));
        break;
    case 2:
        img.Width = uint16_t(2048 + in.U8());
        img.Height = uint16_t(in.U8() % 4);
        break;
    default:
        img.Width = uint16_t(in.U8() % (kPictureSide + 1));
        img.Height = img.Width ? uint16_t(kPictureSide) : uint16_t(1024 + in.U8());
        if (in.U8() & 1)
            img.Pixels = nullptr;
        break;
    }
    for (int i = 0; i < 8; ++i)
        g_pixels[k][in.U8() % (kPictureSide * kPictureSide)] = in.U16();
    return &img;
}

// A text: null, a fixed one or one of the host's buffers filled from the input (formatted when
// its first byte is 1), always ending inside its buffer.
const char* Text(Reader& in)
{
    const uint8_t b = in.U8();
    if (b < 0x30)
        return nullptr;
    if (b < 0x60)
        return "Wohnen 21.5 \xB0" "C";
    char* t = g_texts[b % kTexts];
    const size_t len = in.U8() % sizeof g_texts[0];
    for (size_t i = 0; i < len; ++i)
        t[i] = char(in.U8() | (i == 0 ? 0 : 1));
    t[len] = '\0';
    return t;
}

void FillElement(Reader& in, SDyraAnzeigeelement& e)
{
    e.Index = in.Value();
    e.Used = uint16_t(in.U8() % 3);
    e.Top = in.Coord();
    e.Left = in.Coord();
    e.Width = in.Value();
    e.Height = in.Value();
    e.FuncOffset = in.Value();
    e.Indent = in.Value();
    e.Style = uint16_t(in.U8() % 4);
    e.TransparentBackground = in.U8() & 1;
    e.Label = Text(in);
    e.Value = in.Value();
    e.Min = in.Value();
    e.Max = in.Value();
    e.FuncText = Text(in);
    e.Symbol = Picture(in);
    for (SDyraTaste& k : e.Keys) {
        k.Line1 = Text(in);
        k.Line2 = nullptr;
        k.Align1 = in.U8();
    }
    e.HasKeys = uint16_t(in.U8() % 3);
    e.NotSelectable = uint16_t(in.U8() % 3);
    e.NoKeyEvent = in.U8() & 1;
    e.FuncKind = uint16_t(in.U8() % 6);
    e.LabelVAlign = in.U8();
    e.LabelHAlign = in.U8();
    e.FuncVAlign = in.U8();
    e.FuncHAlign = uint16_t(in.U8() % 6);
    e.Diagram = (in.U8() & 1) ? &g_diagram : nullptr;
    e.BackgroundImage = Picture(in);
    const uint16_t places[] = {0, 8, 16, 32, 1, 2, 4, 7};
    e.ImageVPlace = places[in.U8() % 8];
    e.ImageHPlace = places[in.U8() % 8];
    e.ImageX = in.Value();
    e.ImageY = in.Value();
}

int32_t Ignore5(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

void Check(CENDRA_RESULT r)
{
    if (r == ERR_GDI || r == ERR_UNKNOWN || r < ERR_INVALID_ARG || r > RET_FALSE) {
        std::fprintf(stderr, "unexpected result %d\n", r);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    Reader in{data, size};
    g_pictures[kPictures] = SDyraImage{uint16_t(in.U8() & 1), 240, 320, uint16_t(in.U8() & 1), g_pagePixels};
    DispSetClientMode(int16_t(in.U8() % 3));
    DispSetClickEvent(Ignore5);

    static SDyraPage page;
    page = SDyraPage{};
    page.PageNumber = int16_t(in.U16());
    page.PrevPage = int16_t(int8_t(in.U8()));
    page.NextPage = int16_t(int8_t(in.U8()));
    page.ShowStatusbar = uint16_t(in.U8() % 3);
    page.ShowHeading = in.U8() & 1;
    page.Heading = Text(in);
    page.BackgroundImage = Picture(in);
    page.ColorScheme = int16_t(in.U8() % 9) - 1;
    page.FontSet = int16_t(in.U8() % 8);
    const int filled = in.U8() % (CENDRA_PAGE_ELEMENTS + 1);
    for (int i = 0; i < filled; ++i)
        FillElement(in, page.Elements[i]);
    Check(DispSetPageData(&page, int16_t(int8_t(in.U8()))));

    for (int step = 0; step < 24 && in.n; ++step) {
        const uint8_t op = in.U8();
        const int16_t i = int16_t(int8_t(in.U8()) % 20);
        switch (op % 9) {
        case 0: {
            static SDyraAnzeigeelement e;
            e = SDyraAnzeigeelement{};
            FillElement(in, e);
            Check(DispSetAnzeigeelementData(&e));
            break;
        }
        case 1:
            FillElement(in, page.Elements[uint16_t(i) % CENDRA_PAGE_ELEMENTS]);
            Check(DispUpdateAnzeigeelementData(&page, i));
            break;
        case 2: Check(DispSetAnzeigeelementFuncPositionValue(i, in.Value())); break;
        case 3: Check(DispSetAnzeigeelementFuncText(i, Text(in))); break;
        case 4: Check(DispSetAnzeigeelementFuncSymbol(i, Picture(in))); break;
        case 5: Check(DispActivateAnzeigeelement(i)); break;
        case 6: Check(DispButtonPressed(int16_t(in.U8() % 7))); break;
        case 7: Check(DispUpdateAnzeigeelement(i, int16_t(in.U8() & 1))); break;
        default: {
            const int16_t x = in.Coord(), y = in.Coord();
            Check(DispTouch(x, y, int16_t(in.U8() % 7)));
            break;
        }
        }
    }
    DispTouch(-1, -1, DISP_TOUCH_UP);
    if (GdiMemCheck() != 1)
        std::abort();
    return 0;
}
