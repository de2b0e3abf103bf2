// Window messages: a queue of messages in one movable heap block, delivered oldest first.
#include "gdi/GdiExt.h"
#include "gdi/GdiWndIntern.h"
#include <cstring>

namespace {
// One queued message. The procedure and user data are copied in when the message is posted, so
// a window destroyed in the same operation still gets its messages.
struct Msg {
    GdiWndProc proc;
    uintptr_t user;
    int64_t param;       // the value, or for paint the rectangle's bytes
    uint32_t kind;
    GDI_HANDLE wnd;
    uint16_t padding;
};
constexpr uint32_t kMsgBytes = sizeof(Msg);
// The queue block is page-bounded: it holds at most this many messages.
constexpr uint32_t kMaxMessages = (kGdiMemPageUnits * kGdiMemUnit - kGdiMemHeader) / kMsgBytes;

struct Queue {
    GDI_HANDLE block = 0;
    uint32_t capacity = 0;   // messages the block holds
    uint32_t next = 0;       // next message to deliver
    uint32_t free = 0;       // next free place
    uint32_t pending = 0;
};
Queue g_queue;

void Append(const Msg& m)
{
    Queue& q = g_queue;
    if (q.free == q.capacity) {
        if (q.next > 0) {
            // Delivered messages leave room at the front: move the pending ones down.
            GdiMemLockGuard lock(q.block);
            std::memmove(lock.data(), lock.data() + q.next * kMsgBytes, q.pending * kMsgBytes);
            q.free = q.pending;
            q.next = 0;
        } else {
            // The last step takes what is left of the page.
            const uint32_t grown = q.capacity + kGdiWndQueueStep < kMaxMessages ? q.capacity + kGdiWndQueueStep
                                                                                : kMaxMessages;
            GDI_CHECK(grown > q.capacity, GDI_ERR_OUT_OF_MEMORY);
            if (grown <= q.capacity)
                return;
            const GDI_HANDLE h = GdiMemRealloc(q.block, grown * kMsgBytes);
            GDI_CHECK(h != 0, GDI_ERR_OUT_OF_MEMORY);
            if (h == 0)
                return;
            q.capacity = grown;
        }
    }
    GdiMemLockGuard lock(q.block);
    std::memcpy(lock.data() + q.free * kMsgBytes, &m, kMsgBytes);
    ++q.free;
    ++q.pending;
}

Msg MessageFor(GDI_HANDLE wnd, uint32_t kind)
{
    Msg m{};
    gdiwnd::Ref w(wnd);
    m.proc = w->proc;
    m.user = w->user;
    m.kind = kind;
    m.wnd = wnd;
    return m;
}
} // namespace

namespace gdiwnd {

void QueueInit()
{
    g_queue = Queue{};
    g_queue.block = GdiMemAlloc(kGdiWndQueueStep * kMsgBytes, GDI_MEMCLASS_QUEUE, GDI_MEM_MOVABLE | GDI_MEM_PAGE);
    GDI_CHECK(g_queue.block != 0, GDI_ERR_OUT_OF_MEMORY);
    g_queue.capacity = g_queue.block ? kGdiWndQueueStep : 0;
}

uint32_t QueueRoom() { return kMaxMessages - g_queue.pending; }

void Post(GDI_HANDLE wnd, uint32_t kind, int64_t param)
{
    Msg m = MessageFor(wnd, kind);
    m.param = param;
    Append(m);
}

void PostPaint(GDI_HANDLE wnd, const GdiRect& rect)
{
    Msg m = MessageFor(wnd, GDI_WM_PAINT);
    static_assert(sizeof(GdiRect) <= sizeof(m.param));
    std::memcpy(&m.param, &rect, sizeof rect);
    Append(m);
}

} // namespace gdiwnd

void GdiWndDispatch()
{
    GDI_CHECK(gdiwnd::Initialised(), GDI_ERR_NOT_INITIALIZED);
    Queue& q = g_queue;
    while (q.pending > 0) {
        Msg m;
        {
            GdiMemLockGuard lock(q.block);
            std::memcpy(&m, lock.data() + q.next * kMsgBytes, kMsgBytes);
        }
        --q.pending;
        ++q.next;
        if (q.pending == 0)
            q.next = q.free = 0;
        if (!m.proc)
            continue;
        // A procedure may run window operations; their messages join this queue and are
        // delivered by the nested dispatch before control comes back here.
        if (m.kind == GDI_WM_PAINT) {
            GdiRect r;
            std::memcpy(&r, &m.param, sizeof r);
            m.proc(m.wnd, m.user, m.kind, reinterpret_cast<intptr_t>(&r));
        } else {
            m.proc(m.wnd, m.user, m.kind, intptr_t(m.param));
        }
    }
}

uint32_t GdiWndPending() { return g_queue.pending; }
