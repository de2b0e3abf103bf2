#pragma once
// Inside of the window module: record access, boxes in wide coordinates, and the message queue.
#include "gdi/GdiWnd.h"
#include <cstdint>
#include <new>

namespace gdiwnd {

// A window record locked for the length of a scope. The block cannot move while locked.
class Ref {
public:
    explicit Ref(GDI_HANDLE h) : lock_(h) {}
    GdiWndInfo* operator->() const { return std::launder(reinterpret_cast<GdiWndInfo*>(lock_.data())); }
    GdiWndInfo& operator*() const { return *operator->(); }

private:
    GdiMemLockGuard lock_;
};

// Rectangle with exclusive right and bottom in 32-bit coordinates, so no sum wraps.
struct Box {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

inline Box BoxOf(int32_t x, int32_t y, int32_t w, int32_t h) { return Box{x, y, x + w, y + h}; }
inline Box BoxOf(const GdiRect& r) { return BoxOf(r.x, r.y, r.width, r.height); }
inline Box Intersect(const Box& a, const Box& b)
{
    Box r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1};
    return r;
}
// Union of two boxes; an empty one gives the other.
inline Box Union(const Box& a, const Box& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return Box{a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1, a.y1 > b.y1 ? a.y1 : b.y1};
}
inline Box Move(const Box& a, int32_t dx, int32_t dy) { return Box{a.x0 + dx, a.y0 + dy, a.x1 + dx, a.y1 + dy}; }
inline bool Overlaps(const Box& a, const Box& b) { return !Intersect(a, b).Empty(); }
// The box as a rectangle; coordinates and sizes are cut to the 16-bit range, an empty box gives
// an empty rectangle at its corner.
GdiRect RectOf(const Box& b);

// Module state checks.
bool Initialised();
void CheckWindow(GDI_HANDLE h);

// Message queue.
void QueueInit();
// Messages the queue can still take before its block is full.
uint32_t QueueRoom();
// Posts a message with the procedure and user data the window holds now.
void Post(GDI_HANDLE wnd, uint32_t kind, int64_t param);
void PostPaint(GDI_HANDLE wnd, const GdiRect& rect);

} // namespace gdiwnd
