// Regions: bands of runs in one heap block. Every changing operation reads the block's bands as
// rows of inside intervals and writes the result, normalized, into a scratch list that is then
// copied into the block (grown first when it is too small). Readers check every entry against
// `used` before they use it, so a damaged block is reported, never read past.
#include "gdi/GdiReg.h"
#include "gdi/GdiExt.h"
#include <algorithm>
#include <cstring>

namespace {
bool g_regInit = false;

// Scratch band list of the operation running now; the library runs on one thread and no region
// operation calls out while it fills the list.
uint16_t g_scratch[kGdiRegMaxCapacity];

int32_t Clamp(int32_t v) { return std::clamp(v, kGdiRegCoordMin, kGdiRegCoordEnd); }

// A rectangle cut to the coordinate square, as half-open bounds.
struct Box {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Box BoxOf(const GdiRect& r)
{
    int32_t x1 = int32_t(r.x) + (r.width > 0 ? r.width : 0);
    int32_t y1 = int32_t(r.y) + (r.height > 0 ? r.height : 0);
    return Box{Clamp(r.x), Clamp(r.y), Clamp(x1), Clamp(y1)};
}

uint16_t Get16(const uint8_t* p, uint32_t off)
{
    uint16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
}

void Put16(uint8_t* p, uint32_t off, uint16_t v) { std::memcpy(p + off, &v, 2); }

GdiRegHeader ReadHeader(const uint8_t* p)
{
    return GdiRegHeader{Get16(p, 0), Get16(p, 2), Get16(p, 4), int16_t(Get16(p, 6)), int16_t(Get16(p, 8))};
}

void WriteHeader(uint8_t* p, const GdiRegHeader& h)
{
    Put16(p, 0, h.capacity);
    Put16(p, 2, h.growth);
    Put16(p, 4, h.used);
    Put16(p, 6, uint16_t(h.originX));
    Put16(p, 8, uint16_t(h.originY));
}

void CheckRegion(GDI_HANDLE h)
{
    GDI_CHECK(g_regInit, GDI_ERR_NOT_INITIALIZED);
    GDI_CHECK(GdiMemGetClass(h) == GDI_MEMCLASS_REGION, GDI_ERR_INVALID_HANDLE);
}

// A band list to read: entries and origin.
struct List {
    const uint8_t* raw = nullptr;   // the entries; read through Entry (any alignment)
    uint32_t used = 0;
    int32_t ox = 0, oy = 0;
    uint16_t Entry(uint32_t i) const { return Get16(raw, i * 2); }
};

// One band read from a list: rows [top, bottom) and the position of its runs.
struct Band {
    int32_t top, bottom;
    uint32_t runs, nruns;
};

// Walks the bands of a list and checks each; `ok` turns false at the first damaged entry.
class BandReader {
public:
    explicit BandReader(const List& l) : l_(l), y_(l.oy) {}
    // The next band with rows; false at the terminal band or at damage.
    bool Next(Band* b)
    {
        for (;;) {
            if (done_)
                return false;
            if (pos_ + 3 > l_.used)
                return Fail();
            uint16_t height = l_.Entry(pos_);
            uint16_t size = l_.Entry(pos_ + 1);
            if (height == 0) {
                if (size != 3 || l_.Entry(pos_ + 2) != 0 || pos_ + 3 != l_.used)
                    return Fail();
                done_ = true;
                return false;
            }
            if (size < 3 || pos_ + size > l_.used || l_.Entry(pos_ + size - 1) != 0)
                return Fail();
            // Runs: non-zero lengths, kinds alternating, the last one inside, all within the square.
            int32_t x = l_.ox;
            int prevKind = -1;
            for (uint32_t i = pos_ + 2; i + 1 < pos_ + size; ++i) {
                uint16_t r = l_.Entry(i);
                int kind = (r & kGdiRegGap) ? 1 : 0;
                if ((r & kGdiRegRunMask) == 0 || kind == prevKind)
                    return Fail();
                prevKind = kind;
                x += r & kGdiRegRunMask;
            }
            if (prevKind == 1 || x > kGdiRegCoordEnd || y_ + height > kGdiRegCoordEnd)
                return Fail();
            b->top = y_;
            b->bottom = y_ + height;
            b->runs = pos_ + 2;
            b->nruns = size - 3u;
            y_ += height;
            pos_ += size;
            return true;
        }
    }
    bool ok() const { return ok_; }
    // Rows below the last band read so far.
    int32_t y() const { return y_; }

private:
    bool Fail()
    {
        ok_ = false;
        done_ = true;
        return false;
    }
    const List& l_;
    uint32_t pos_ = 0;
    int32_t y_;
    bool done_ = false;
    bool ok_ = true;
};

// The inside intervals of a band, left to right.
class IntervalReader {
public:
    IntervalReader(const List& l, const Band& b) : l_(l), i_(b.runs), end_(b.runs + b.nruns), x_(l.ox) {}
    bool Next(int32_t* a, int32_t* z)
    {
        while (i_ < end_) {
            uint16_t r = l_.Entry(i_++);
            int32_t len = r & kGdiRegRunMask;
            if (r & kGdiRegGap) {
                x_ += len;
                continue;
            }
            *a = x_;
            x_ += len;
            *z = x_;
            return true;
        }
        return false;
    }

private:
    const List& l_;
    uint32_t i_, end_;
    int32_t x_;
};

// Writes a normalized band list into the scratch list: bands from the top, each from its inside
// intervals in ascending order; equal neighbours merge, no band ends with a gap, and empty bands
// at the end are dropped.
class BandWriter {
public:
    BandWriter(int32_t ox, int32_t oy) : ox_(ox), y_(oy) {}

    // Opens a band for rows [top, bottom); rows between the last band and `top` become an empty band.
    void Begin(int32_t top, int32_t bottom)
    {
        if (top > y_) {
            OpenBand();
            Close(top - y_);
        }
        OpenBand();
        height_ = bottom - top;
        y_ = bottom;
    }
    void Add(int32_t a, int32_t z)
    {
        a = std::max(a, x_);
        if (a >= z)
            return;
        if (a == x_ && lastInside_) {
            // Touches the run before it: that run grows.
            Extend(z - a);
            x_ = z;
            return;
        }
        if (a > x_)
            Put(uint16_t(kGdiRegGap | (a - x_)));
        Put(uint16_t(z - a));
        lastInside_ = true;
        x_ = z;
    }
    void End() { Close(height_); }

    // Closes the list with the terminal band; the entries written.
    uint32_t Finish()
    {
        // An empty band at the end carries nothing.
        if (last_ != kNone && Get(last_ + 1) == 3)
            n_ = last_;
        Put(0);
        Put(3);
        Put(0);
        return n_;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    void Put(uint16_t v)
    {
        // The page-bounded block cannot hold more: no room for this region.
        if (n_ >= kGdiRegMaxCapacity)
            GdiPanic(GDI_ERR_OUT_OF_MEMORY, __FILE__, __LINE__);
        g_scratch[n_++] = v;
    }
    uint16_t Get(uint32_t i) const { return g_scratch[i]; }
    void Extend(int32_t by) { g_scratch[n_ - 1] = uint16_t(g_scratch[n_ - 1] + by); }

    void OpenBand()
    {
        start_ = n_;
        Put(0);
        Put(0);
        x_ = ox_;
        lastInside_ = false;
    }
    void Close(int32_t height)
    {
        Put(0);
        uint32_t size = n_ - start_;
        g_scratch[start_] = uint16_t(height);
        g_scratch[start_ + 1] = uint16_t(size);
        // The same runs as the band before it: one band of the summed height.
        if (last_ != kNone && Get(last_ + 1) == size &&
            std::equal(g_scratch + last_ + 2, g_scratch + last_ + size, g_scratch + start_ + 2)) {
            g_scratch[last_] = uint16_t(g_scratch[last_] + height);
            n_ = start_;
            return;
        }
        last_ = start_;
    }

    int32_t ox_;
    int32_t y_;
    uint32_t n_ = 0;
    uint32_t start_ = 0;
    uint32_t last_ = kNone;
    int32_t height_ = 0;
    int32_t x_ = 0;
    bool lastInside_ = false;
};

// A region locked for one operation.
class Locked {
public:
    explicit Locked(GDI_HANDLE h) : h_(h), guard_(h) {}
    uint8_t* p() const { return guard_.data(); }
    GdiRegHeader header() const { return ReadHeader(p()); }
    // The band list, after checking the header against the block.
    List list() const
    {
        GdiRegHeader hd = header();
        List l;
        l.raw = p() + kGdiRegHeader;
        l.ox = hd.originX;
        l.oy = hd.originY;
        uint32_t entries = (GdiMemGetSize(h_) - kGdiRegHeader) / 2;
        if (hd.capacity <= entries && hd.used <= hd.capacity && hd.used >= kGdiRegEmptyUsed)
            l.used = hd.used;
        return l;
    }
    void Unlock() { guard_.Unlock(); }

private:
    GDI_HANDLE h_;
    GdiMemLockGuard guard_;
};

// A list whose header or bands are damaged is reported; with the check switch off it reads as
// empty.
void ReportDamage(bool ok)
{
    if (!ok)
        GDI_CHECK(false, GDI_ERR_CORRUPTED_REGION);
}

bool Validate(const List& l)
{
    if (l.used == 0)
        return false;
    BandReader r(l);
    Band b;
    while (r.Next(&b)) {
    }
    return r.ok();
}

uint32_t Rounded(uint32_t capacity, uint16_t growth)
{
    if (growth)
        capacity = (capacity + growth - 1) / growth * growth;
    return capacity;
}

void Resize(GDI_HANDLE h, uint32_t capacity)
{
    GdiRegHeader hd;
    {
        Locked l(h);
        hd = l.header();
    }
    capacity = Rounded(std::max<uint32_t>(capacity, std::max<uint16_t>(hd.used, kGdiRegEmptyUsed)), hd.growth);
    if (capacity > kGdiRegMaxCapacity)
        GdiPanic(GDI_ERR_OUT_OF_MEMORY, __FILE__, __LINE__);
    if (GdiMemRealloc(h, 2 * capacity + kGdiRegHeader) == 0)
        GdiPanic(GDI_ERR_OUT_OF_MEMORY, __FILE__, __LINE__);
    Locked l(h);
    hd = l.header();
    hd.capacity = uint16_t(capacity);
    WriteHeader(l.p(), hd);
}

// Stores `n` scratch entries as the region's band list with the given origin.
void Store(GDI_HANDLE h, uint32_t n, int32_t ox, int32_t oy)
{
    GdiRegHeader hd;
    {
        Locked l(h);
        hd = l.header();
    }
    if (hd.capacity < n)
        Resize(h, n);
    Locked l(h);
    hd = l.header();
    hd.used = uint16_t(n);
    hd.originX = int16_t(ox);
    hd.originY = int16_t(oy);
    WriteHeader(l.p(), hd);
    std::memcpy(l.p() + kGdiRegHeader, g_scratch, n * 2);
}

void SetEmpty(GDI_HANDLE h, int32_t ox, int32_t oy)
{
    g_scratch[0] = 0;
    g_scratch[1] = 3;
    g_scratch[2] = 0;
    Store(h, kGdiRegEmptyUsed, ox, oy);
}

// After a change: the stored list must satisfy every invariant.
void CheckStored(GDI_HANDLE h)
{
    if (g_GdiCheck && GdiRegCheck(h) != GDI_OK)
        GdiPanic(GDI_ERR_CORRUPTED_REGION, __FILE__, __LINE__);
}

// Rows of a list as the walk of two lists needs them: the band at y (or none) and the row where
// that answer changes.
class RowCursor {
public:
    explicit RowCursor(const List& l) : r_(l) { Advance(); }
    // The band covering row y (y never decreases between calls); null for none. `until` is the
    // first row after y with another answer.
    const Band* At(int32_t y, int32_t* until)
    {
        while (have_ && band_.bottom <= y)
            Advance();
        if (!have_) {
            *until = kGdiRegCoordEnd;
            return nullptr;
        }
        if (y < band_.top) {
            *until = band_.top;
            return nullptr;
        }
        *until = band_.bottom;
        return &band_;
    }
    bool ok() const { return r_.ok(); }

private:
    void Advance() { have_ = r_.Next(&band_); }
    BandReader r_;
    Band band_{};
    bool have_ = false;
};

bool SameIntervals(const List& la, const Band* a, const List& lb, const Band* b)
{
    int32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    bool ha = false, hb = false;
    Band none{0, 0, 0, 0};
    IntervalReader ra(la, a ? *a : none), rb(lb, b ? *b : none);
    for (;;) {
        ha = ra.Next(&a0, &a1);
        hb = rb.Next(&b0, &b1);
        if (!ha || !hb)
            return ha == hb;
        if (a0 != b0 || a1 != b1)
            return false;
    }
}
} // namespace

void GdiRegInit()
{
    GDI_CHECK(!g_regInit, GDI_ERR_ALREADY_INITIALIZED);
    g_regInit = true;
}

void GdiRegDone() { g_regInit = false; }

GDI_HANDLE GdiRegCreate(uint16_t capacity, uint16_t growth)
{
    GDI_CHECK(g_regInit, GDI_ERR_NOT_INITIALIZED);
    uint32_t cap = std::max<uint32_t>(capacity, kGdiRegEmptyUsed);
    // More than a page-bounded block holds can never be allocated.
    if (cap > kGdiRegMaxCapacity)
        return 0;
    GDI_HANDLE h = GdiMemAlloc(2 * cap + kGdiRegHeader, GDI_MEMCLASS_REGION, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    if (h == 0)
        return 0;
    GdiMemLockGuard l(h);
    WriteHeader(l.data(), GdiRegHeader{uint16_t(cap), growth, kGdiRegEmptyUsed, 0, 0});
    uint8_t* e = l.data() + kGdiRegHeader;
    Put16(e, 0, 0);
    Put16(e, 2, 3);
    Put16(e, 4, 0);
    return h;
}

void GdiRegFree(GDI_HANDLE region)
{
    CheckRegion(region);
    GdiMemFree(region);
}

void GdiRegGetHeader(GDI_HANDLE region, GdiRegHeader* header)
{
    CheckRegion(region);
    GDI_CHECK(header != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!header)
        return;
    Locked l(region);
    *header = l.header();
}

void GdiRegCopy(GDI_HANDLE dst, GDI_HANDLE src)
{
    CheckRegion(dst);
    CheckRegion(src);
    if (dst == src)
        return;
    uint32_t n;
    int32_t ox, oy;
    {
        Locked s(src);
        List l = s.list();
        bool ok = Validate(l);
        ReportDamage(ok);
        if (!ok) {
            l.used = 0;
        }
        n = l.used;
        ox = l.ox;
        oy = l.oy;
        for (uint32_t i = 0; i < n; ++i)
            g_scratch[i] = l.Entry(i);
    }
    if (n == 0) {
        SetEmpty(dst, ox, oy);
        return;
    }
    Store(dst, n, ox, oy);
    CheckStored(dst);
}

void GdiRegSetRect(GDI_HANDLE region, const GdiRect* rect)
{
    CheckRegion(region);
    if (!rect) {
        SetEmpty(region, 0, 0);
        return;
    }
    Box b = BoxOf(*rect);
    if (rect->width < 1 || rect->height < 1 || b.Empty()) {
        // The origin lies at the corner, moved into the coordinate square like every rectangle:
        // an origin beyond it would fail the region's own check.
        SetEmpty(region, Clamp(rect->x), Clamp(rect->y));
        return;
    }
    BandWriter w(b.x0, b.y0);
    w.Begin(b.y0, b.y1);
    w.Add(b.x0, b.x1);
    w.End();
    Store(region, w.Finish(), b.x0, b.y0);
    CheckStored(region);
}

void GdiRegSubtractRect(GDI_HANDLE region, const GdiRect* rect)
{
    CheckRegion(region);
    GDI_CHECK(rect != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!rect)
        return;
    Box cut = BoxOf(*rect);
    uint32_t n;
    int32_t ox, oy;
    {
        Locked l(region);
        List list = l.list();
        ox = list.ox;
        oy = list.oy;
        cut.x0 = std::max(cut.x0, ox);
        cut.y0 = std::max(cut.y0, oy);
        if (cut.Empty())
            return;
        BandWriter w(ox, oy);
        BandReader r(list);
        Band b;
        while (r.Next(&b)) {
            // Up to three row ranges: above the rectangle, beside it, below it.
            int32_t mid0 = std::clamp(cut.y0, b.top, b.bottom);
            int32_t mid1 = std::clamp(cut.y1, b.top, b.bottom);
            const int32_t edges[4] = {b.top, mid0, mid1, b.bottom};
            for (int part = 0; part < 3; ++part) {
                if (edges[part] >= edges[part + 1])
                    continue;
                w.Begin(edges[part], edges[part + 1]);
                IntervalReader ir(list, b);
                int32_t a, z;
                while (ir.Next(&a, &z)) {
                    if (part != 1) {
                        w.Add(a, z);
                        continue;
                    }
                    w.Add(a, std::min(z, cut.x0));
                    w.Add(std::max(a, cut.x1), z);
                }
                w.End();
            }
        }
        ReportDamage(r.ok());
        if (!r.ok() || list.used == 0)
            return;
        n = w.Finish();
    }
    Store(region, n, ox, oy);
    CheckStored(region);
}

void GdiRegIntersectRect(GDI_HANDLE region, const GdiRect* rect)
{
    CheckRegion(region);
    GDI_CHECK(rect != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!rect)
        return;
    Box keep = BoxOf(*rect);
    uint32_t n = 0;
    int32_t ox, oy;
    {
        Locked l(region);
        List list = l.list();
        ox = list.ox;
        oy = list.oy;
        keep.x0 = std::max(keep.x0, ox);
        keep.y0 = std::max(keep.y0, oy);
        if (!keep.Empty()) {
            BandWriter w(keep.x0, keep.y0);
            BandReader r(list);
            Band b;
            while (r.Next(&b)) {
                int32_t top = std::max(b.top, keep.y0), bottom = std::min(b.bottom, keep.y1);
                if (top >= bottom)
                    continue;
                w.Begin(top, bottom);
                IntervalReader ir(list, b);
                int32_t a, z;
                while (ir.Next(&a, &z))
                    w.Add(std::max(a, keep.x0), std::min(z, keep.x1));
                w.End();
            }
            ReportDamage(r.ok());
            if (!r.ok())
                return;
            n = w.Finish();
        }
    }
    // No overlap, or nothing left inside the rectangle: the empty region.
    if (n <= kGdiRegEmptyUsed) {
        SetEmpty(region, ox, oy);
        return;
    }
    Store(region, n, keep.x0, keep.y0);
    CheckStored(region);
}

uint16_t GdiRegIsEmpty(GDI_HANDLE region)
{
    CheckRegion(region);
    Locked l(region);
    List list = l.list();
    BandReader r(list);
    Band b;
    bool empty = true;
    while (empty && r.Next(&b)) {
        int32_t a, z;
        IntervalReader ir(list, b);
        if (ir.Next(&a, &z))
            empty = false;
    }
    ReportDamage(r.ok() && list.used != 0);
    return empty ? GDI_OK : GDI_ERR_CONDITION_FALSE;
}

uint16_t GdiRegEqual(GDI_HANDLE a, GDI_HANDLE b)
{
    CheckRegion(a);
    CheckRegion(b);
    Locked la(a);
    Locked lb(b);
    List listA = la.list(), listB = lb.list();
    ReportDamage(listA.used != 0 && listB.used != 0);
    // Row by row over both: wherever the bands covering a row differ in their inside intervals,
    // the pixels differ. Rows outside a region's bands are empty rows.
    RowCursor ca(listA), cb(listB);
    int32_t y = kGdiRegCoordMin;
    bool equal = true;
    while (equal && y < kGdiRegCoordEnd) {
        int32_t ua, ub;
        const Band* ba = ca.At(y, &ua);
        const Band* bb = cb.At(y, &ub);
        equal = SameIntervals(listA, ba, listB, bb);
        y = std::min(ua, ub);
    }
    ReportDamage(ca.ok() && cb.ok());
    return equal ? GDI_OK : GDI_ERR_CONDITION_FALSE;
}

uint16_t GdiRegContainsPoint(GDI_HANDLE region, int16_t x, int16_t y)
{
    CheckRegion(region);
    Locked l(region);
    List list = l.list();
    BandReader r(list);
    Band b;
    bool inside = false;
    while (r.Next(&b)) {
        if (y < b.top || y >= b.bottom)
            continue;
        IntervalReader ir(list, b);
        int32_t a, z;
        while (!inside && ir.Next(&a, &z))
            inside = x >= a && x < z;
        break;
    }
    return inside ? GDI_OK : GDI_ERR_CONDITION_FALSE;
}

uint16_t GdiRegIntersectsRect(GDI_HANDLE region, const GdiRect* rect)
{
    CheckRegion(region);
    GDI_CHECK(rect != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!rect)
        return GDI_ERR_CONDITION_FALSE;
    Box box = BoxOf(*rect);
    if (box.Empty())
        return GDI_ERR_CONDITION_FALSE;
    Locked l(region);
    List list = l.list();
    BandReader r(list);
    Band b;
    while (r.Next(&b)) {
        if (b.bottom <= box.y0)
            continue;
        if (b.top >= box.y1)
            break;
        IntervalReader ir(list, b);
        int32_t a, z;
        while (ir.Next(&a, &z))
            if (a < box.x1 && z > box.x0)
                return GDI_OK;
    }
    return GDI_ERR_CONDITION_FALSE;
}

void GdiRegEnumRects(GDI_HANDLE region, const GdiRect* area, GdiRegEnumProc proc, void* user)
{
    CheckRegion(region);
    GDI_CHECK(area != nullptr && proc != nullptr, GDI_ERR_ILLEGAL_ARGUMENTS);
    if (!area || !proc || area->width < 1 || area->height < 1)
        return;
    Box box = BoxOf(*area);
    if (box.Empty())
        return;
    Locked l(region);
    List list = l.list();
    ReportDamage(list.used != 0);
    BandReader r(list);
    Band b;
    while (r.Next(&b)) {
        int32_t top = std::max(b.top, box.y0), bottom = std::min(b.bottom, box.y1);
        if (b.bottom <= box.y0)
            continue;
        if (b.top >= box.y1)
            break;
        IntervalReader ir(list, b);
        int32_t a, z;
        while (ir.Next(&a, &z)) {
            int32_t x0 = std::max(a, box.x0), x1 = std::min(z, box.x1);
            if (x0 >= x1)
                continue;
            GdiRect piece{int16_t(x0), int16_t(top), int16_t(x1 - x0), int16_t(bottom - top)};
            proc(&piece, user);
        }
    }
    ReportDamage(r.ok());
}

void GdiRegGrow(GDI_HANDLE region, uint32_t capacity)
{
    CheckRegion(region);
    Resize(region, capacity);
}

void GdiRegNormalize(GDI_HANDLE region)
{
    CheckRegion(region);
    uint32_t n;
    int32_t ox, oy;
    {
        Locked l(region);
        List list = l.list();
        ox = list.ox;
        oy = list.oy;
        BandWriter w(ox, oy);
        BandReader r(list);
        Band b;
        while (r.Next(&b)) {
            w.Begin(b.top, b.bottom);
            IntervalReader ir(list, b);
            int32_t a, z;
            while (ir.Next(&a, &z))
                w.Add(a, z);
            w.End();
        }
        ReportDamage(r.ok() && list.used != 0);
        if (!r.ok() || list.used == 0)
            return;
        n = w.Finish();
    }
    Store(region, n, ox, oy);
    CheckStored(region);
}

uint16_t GdiRegCheck(GDI_HANDLE region)
{
    CheckRegion(region);
    Locked l(region);
    List list = l.list();
    if (list.used == 0 || list.ox < kGdiRegCoordMin || list.oy < kGdiRegCoordMin)
        return GDI_ERR_CORRUPTED_REGION;
    return Validate(list) ? GDI_OK : GDI_ERR_CORRUPTED_REGION;
}
