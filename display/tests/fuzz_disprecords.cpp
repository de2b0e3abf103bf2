// Draws data-logger charts from arbitrary bytes: the diagram's switches, range, divisions,
// grid, time range, selectors and factors, its texts (the label format among them) and the
// curves' value blocks in the device's layout, of any length. No input may make the chart read
// past a block or a text, hand a format other than one floating-point conversion to printf,
// divide by zero or make the graphics library panic.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CendraSim.h"
#include "gdi/GdiBmp.h"
#include "gdi/GdiCtx.h"
#include "gdi/GdiFontData.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiMem.h"
#include "gdi/GdiRes.h"
#include "ui/DispChart.h"

namespace {

alignas(64) uint8_t g_area[2 << 20];
constexpr int16_t kW = 160, kH = 120;
GDI_HANDLE g_target = 0, g_font = 0;
SDyraDisplayColor g_scheme{};

bool Start()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    SimInit();
    GdiInit(g_area, sizeof g_area);
    g_target = GdiBmpCreate(kW, kH, 16);
    g_font = GdiResLoad(GdiBuiltinFont(2), 0);
    if (!g_target || !g_font)
        std::abort();
    for (int i = 0; i < CENDRA_SCHEME_COLORS; ++i)
        g_scheme.Colors[i] = SDyraColor{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), uint8_t(i == 9 ? 2 : 0)};
    return true;
}

// Reads the input front to back; past its end every read gives 0.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t U8() { return n ? (--n, *p++) : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    float F32()
    {
        uint32_t b = uint32_t(U16()) | uint32_t(U16()) << 16;
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // A text of up to 15 bytes, or null.
    const char* Text(std::string& keep)
    {
        const uint8_t len = U8();
        if (len == 0xFF)
            return nullptr;
        keep.clear();
        for (int i = 0; i < (len & 15); ++i)
            keep.push_back(char(U8() | 1));
        return keep.c_str();
    }
    // A block of its own length, copied exactly so a read past it is seen.
    std::vector<uint8_t> Block()
    {
        const size_t len = std::min<size_t>(U16() % 2048, n);
        std::vector<uint8_t> b(p, p + len);
        p += len;
        n -= len;
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    Reader in{data, size};
    SDyraAnzeigeelement e{};
    SDyraDiagram dg{};
    e.Used = 1;
    e.FuncKind = 4;
    e.Left = int16_t(int8_t(in.U8()));
    e.Top = int16_t(int8_t(in.U8()));
    e.Width = uint16_t(in.U8() + (in.U8() & 1) * 200);
    e.Height = in.U8();
    e.FuncOffset = in.U8();
    e.Diagram = &dg;
    const uint8_t flags = in.U8();
    dg.ShowLegend = flags & 1;
    dg.ShowTitle = (flags >> 1) & 1;
    dg.ShowYText = (flags >> 2) & 1;
    dg.ShowXText = (flags >> 3) & 1;
    dg.AutoScale = (flags >> 4) & 1;
    dg.ShowTimeLabels = (flags >> 5) & 3;
    dg.ShowYLabels = flags >> 7;
    dg.Max = in.F32();
    dg.Min = in.F32();
    dg.XDivisions = in.U8();
    dg.YDivisions = in.U8();
    dg.YGrid = int16_t(in.U8() % 5);
    dg.XGrid = int16_t(in.U8() % 5);
    dg.TimeRange = int16_t(int8_t(in.U8()) % 8);
    std::string title, ytext, xtext, format, name1, name2;
    dg.Title = in.Text(title);
    dg.YText = in.Text(ytext);
    dg.XText = in.Text(xtext);
    dg.YLabelFormat = in.Text(format);

    SDyraDataloggerCurve curves[2]{};
    SDyraDataloggerValues values[2]{};
    std::vector<SDyraDataloggerRecord> records[2];
    std::vector<uint8_t> blocks[2];
    const uint8_t which = in.U8();
    for (int c = 0; c < 2; ++c) {
        curves[c].Name = in.Text(c ? name2 : name1);
        curves[c].Selector = int16_t(int8_t(in.U8()) % 4);
        curves[c].Offset = in.F32();
        curves[c].Factor = in.F32();
        blocks[c] = in.Block();
        records[c].resize(blocks[c].size() / CENDRA_WIRE_SIZE_DATALOGGERRECORD);
        if (DispChartDecodeValues(blocks[c].data(), blocks[c].size(), records[c].data(),
                                  uint16_t(records[c].size()), &values[c]) && !(which & (4 << c)))
            curves[c].Values = &values[c];
    }
    dg.Curve1 = (which & 1) ? &curves[0] : nullptr;
    dg.Curve2 = (which & 2) ? &curves[1] : nullptr;

    DispChartSettings s;
    s.font = g_font;
    s.dateFormat = int16_t(int8_t(in.U8()) % 6);
    s.clock24h = in.U8() & 1;
    std::string week;
    s.weekWord = in.Text(week);

    GdiCtx ctx{};
    if (GdiCtxOpenBitmap(&ctx, g_target) != 0)
        std::abort();
    GdiCtxSetMode(&ctx, GDI_CTX_TRANSPARENT);
    DispPaint paint;
    paint.ctx = &ctx;
    paint.colors = g_scheme.Colors;
    paint.pageBitmap = (which & 16) ? g_target : 0;
    const CENDRA_RESULT r = DispDrawDatalogger(paint, e, s);
    GdiCtxCloseBitmap(&ctx);
    if (r != RET_OK && r != ERR_OUT_OF_RANGE && r != ERR_INVALID_ARG)
        std::abort();
    if (GdiMemCheck() != 1)
        std::abort();
    return 0;
}
