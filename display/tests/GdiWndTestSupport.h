#pragma once
// Helpers for the window, drawing-context and screen tests: a recorder of window messages and
// fixtures that start the graphics library's modules.
#include "GdiTestSupport.h"
#include "gdi/GdiLib.h"
#include "gdi/GdiList.h"
#include "gdi/GdiReg.h"
#include "gdi/GdiWnd.h"
#include <ostream>
#include <string>
#include <vector>

// One delivered message; paint carries its rectangle, the other kinds their parameter.
struct WndMsg {
    GDI_HANDLE wnd;
    uint32_t kind;
    int64_t param = 0;
    GdiRect rect{0, 0, 0, 0};
    bool operator==(const WndMsg& o) const
    {
        return wnd == o.wnd && kind == o.kind && param == o.param && rect.x == o.rect.x && rect.y == o.rect.y &&
               rect.width == o.rect.width && rect.height == o.rect.height;
    }
};

inline WndMsg Msg(GDI_HANDLE wnd, uint32_t kind, int64_t param = 0) { return WndMsg{wnd, kind, param, {0, 0, 0, 0}}; }
inline WndMsg Paint(GDI_HANDLE wnd, int16_t x, int16_t y, int16_t w, int16_t h)
{
    return WndMsg{wnd, GDI_WM_PAINT, 0, {x, y, w, h}};
}

inline std::ostream& operator<<(std::ostream& os, const WndMsg& m)
{
    os << "{wnd " << m.wnd << ", kind " << m.kind;
    if (m.kind == GDI_WM_PAINT)
        os << ", rect " << m.rect.x << "," << m.rect.y << " " << m.rect.width << "x" << m.rect.height;
    else
        os << ", param " << m.param;
    return os << "}";
}

// Records every message of the windows whose procedure it is.
struct WndLog {
    std::vector<WndMsg> messages;
    static void Proc(GDI_HANDLE wnd, uintptr_t user, uint32_t kind, intptr_t param)
    {
        auto* log = reinterpret_cast<WndLog*>(user);
        WndMsg m{wnd, kind, 0, {0, 0, 0, 0}};
        if (kind == GDI_WM_PAINT)
            m.rect = *reinterpret_cast<const GdiRect*>(param);
        else
            m.param = param;
        log->messages.push_back(m);
    }
    // Messages of kinds other than those listed.
    std::vector<WndMsg> Without(std::initializer_list<uint32_t> kinds) const
    {
        std::vector<WndMsg> out;
        for (const WndMsg& m : messages) {
            bool skip = false;
            for (uint32_t k : kinds)
                skip = skip || m.kind == k;
            if (!skip)
                out.push_back(m);
        }
        return out;
    }
    void Clear() { messages.clear(); }
};

// Ends every module of the library, whatever state a test or a panic left.
inline void StopLibrary()
{
    GdiDone();
    StopAllModules();
}

// The modules that windows need, without the graphics engine and the screen: heap, tables,
// lists, resources, colours, bitmaps, regions and windows. Windows of this fixture that have a
// view are never drawn into a target (no window with a view has a parent).
class WndFixture : public ::testing::Test {
protected:
    explicit WndFixture(uint32_t size = 512 * 1024) : area_(size) {}
    void SetUp() override
    {
        StopLibrary();
        GdiMemInit(area_.Start(), area_.Size());
        GdiHashInit();
        GdiListInit();
        GdiResInit();
        GdiColorInit();
        GdiBmpInit();
        GdiRegInit();
        GdiWndInit();
    }
    void TearDown() override
    {
        EXPECT_EQ(1, GdiMemCheck());
        StopLibrary();
    }
    GDI_HANDLE Window(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        return GdiWndCreate(x, y, w, h, WndLog::Proc, reinterpret_cast<uintptr_t>(&log_));
    }
    // A root window with a view, so everything inserted under it is displayed.
    GDI_HANDLE Root(int16_t w, int16_t h)
    {
        GDI_HANDLE r = Window(0, 0, w, h);
        EXPECT_NE(0, GdiWndAttachView(r));
        return r;
    }
    GDI_HANDLE Child(GDI_HANDLE parent, int16_t x, int16_t y, int16_t w, int16_t h)
    {
        GDI_HANDLE c = Window(x, y, w, h);
        GdiWndInsert(c, parent);
        return c;
    }
    GdiWndInfo Info(GDI_HANDLE h)
    {
        GdiWndInfo i;
        GdiWndGetInfo(h, &i);
        return i;
    }
    TestArea area_;
    WndLog log_;
};

// The rectangles of a region inside an area.
inline std::vector<GdiRect> RegionRects(GDI_HANDLE rgn, GdiRect area = {-16384, -16384, 32767, 32767})
{
    std::vector<GdiRect> out;
    GdiRegEnumRects(
        rgn, &area, [](const GdiRect* r, void* u) { static_cast<std::vector<GdiRect>*>(u)->push_back(*r); }, &out);
    return out;
}

inline bool SameRects(const std::vector<GdiRect>& a, const std::vector<GdiRect>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

inline std::string RectsText(const std::vector<GdiRect>& rs)
{
    std::string s;
    for (const GdiRect& r : rs)
        s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
             std::to_string(r.height) + "} ";
    return s;
}
