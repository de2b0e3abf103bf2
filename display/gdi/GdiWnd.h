#pragma once
// Windows of the graphics library (module GdiWnd): a tree of rectangular windows, each drawing
// into its own view bitmap or into the view of its nearest ancestor that has one. Every window
// keeps a visible and a drawable region; changes to the tree recompute them, copy child views
// into their targets and post paint messages. Messages are queued during an operation and
// delivered in order at its end.
#include "gdi/GdiMem.h"
#include "gdi/GdiWndRect.h"
#include <cstdint>

// Window flags.
enum : uint8_t {
    GDI_WND_VISIBLE = 0x01,
    GDI_WND_DISPLAYED = 0x02,   // visible and its parent rendered
    GDI_WND_RENDERED = 0x04,    // displayed or holding a view
    GDI_WND_LAYER = 0x10,       // shown as a screen layer (set by the screen module)
};

// View formats: the bitmap format of a window's view.
enum : uint8_t {
    GDI_WND_VIEW_WORDS = 0,      // 16-bit colour words
    GDI_WND_VIEW_INDEX8 = 64,    // 8 bits per pixel with a palette
    GDI_WND_VIEW_RGB565 = 128,
};

// Message kinds.
enum : uint32_t {
    GDI_WM_CREATE = 1,
    GDI_WM_DESTROY = 2,
    GDI_WM_INSERT = 3,
    GDI_WM_REMOVE = 4,     // parameter: the former parent's handle
    GDI_WM_ORDER = 5,
    GDI_WM_PAINT = 6,      // parameter: address of a GdiRect in the window's coordinates
    GDI_WM_SHOW = 7,
    GDI_WM_HIDE = 8,
    GDI_WM_MOVE = 9,       // parameter: old x × 65,536 + old y
    GDI_WM_RESIZE = 10,    // parameter: old width × 65,536 + old height
    GDI_WM_ATTACH = 11,
    GDI_WM_DETACH = 12,
};

// Kinds of GdiWndSetOrder.
enum : uint16_t {
    GDI_WND_TOP = 0,
    GDI_WND_BOTTOM = 1,
    GDI_WND_UP = 2,
    GDI_WND_DOWN = 3,
    GDI_WND_ABOVE = 4,   // directly above the other window
    GDI_WND_BELOW = 5,   // directly below the other window
};

// Window procedure: window, user data, message kind, parameter (a value, or for paint the
// address of the rectangle, valid during the call). Its result is not used.
typedef void (*GdiWndProc)(GDI_HANDLE wnd, uintptr_t user, uint32_t kind, intptr_t param);

// The window record (heap block of memory class 5); GdiWndGetInfo copies it.
struct GdiWndInfo {
    GDI_HANDLE parent;        // 0 when not inserted
    GDI_HANDLE lower;         // sibling directly below
    GDI_HANDLE upper;         // sibling directly above
    GDI_HANDLE topChild;
    GDI_HANDLE bottomChild;
    uint8_t flags;
    uint8_t viewFormat;
    int16_t x, y;             // position in the parent
    int16_t width, height;
    int16_t layerX, layerY;   // position in the target bitmap (valid while displayed)
    GDI_HANDLE target;        // view bitmap of the nearest ancestor with a view
    GDI_HANDLE view;          // the window's own view, or 0
    int16_t viewCount;
    uint16_t lockCount;       // drawing contexts that hold the window
    GdiRect dirty;            // area drawn by nested contexts, window coordinates
    GDI_HANDLE visRgn;
    GDI_HANDLE drawRgn;
    GdiWndProc proc;
    uintptr_t user;
};
constexpr uint32_t kGdiWndRecord = sizeof(GdiWndInfo);

// Regions of a window start with room for 55 entries and grow by 32.
constexpr uint16_t kGdiWndRegionCapacity = 55;
constexpr uint16_t kGdiWndRegionGrowth = 32;
// The message queue starts with room for 64 messages and grows by 64.
constexpr uint32_t kGdiWndQueueStep = 64;

void GdiWndInit();
void GdiWndDone();
GDI_HANDLE GdiWndCreate(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user);
GDI_HANDLE GdiWndCreateRgb(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user);
GDI_HANDLE GdiWndCreate8(int16_t x, int16_t y, int16_t width, int16_t height, GdiWndProc proc, uintptr_t user);
void GdiWndDestroy(GDI_HANDLE wnd);
void GdiWndInsert(GDI_HANDLE wnd, GDI_HANDLE parent);
void GdiWndRemove(GDI_HANDLE wnd);
void GdiWndSetOrder(GDI_HANDLE wnd, uint16_t kind, GDI_HANDLE other);
void GdiWndShow(GDI_HANDLE wnd);
void GdiWndHide(GDI_HANDLE wnd);
void GdiWndMove(GDI_HANDLE wnd, int16_t x, int16_t y);
void GdiWndResize(GDI_HANDLE wnd, int16_t width, int16_t height);
// Posts paint for the rectangle (null: the whole window) clipped to the window.
void GdiWndInvalidate(GDI_HANDLE wnd, const GdiRect* rect);
GDI_HANDLE GdiWndAttachView(GDI_HANDLE wnd);
void GdiWndDetachView(GDI_HANDLE wnd);
void GdiWndSetProc(GDI_HANDLE wnd, GdiWndProc proc, uintptr_t user, GdiWndProc* oldProc, uintptr_t* oldUser);
void GdiWndGetInfo(GDI_HANDLE wnd, GdiWndInfo* info);
GDI_HANDLE GdiWndGetParent(GDI_HANDLE wnd);
GDI_HANDLE GdiWndGetTopChild(GDI_HANDLE wnd);
GDI_HANDLE GdiWndGetBottomChild(GDI_HANDLE wnd);
GDI_HANDLE GdiWndGetLowerSibling(GDI_HANDLE wnd);
GDI_HANDLE GdiWndGetUpperSibling(GDI_HANDLE wnd);
uint8_t GdiWndGetFlags(GDI_HANDLE wnd);
void GdiWndGetPos(GDI_HANDLE wnd, int16_t* x, int16_t* y);
void GdiWndGetSize(GDI_HANDLE wnd, int16_t* width, int16_t* height);
// Adds the positions of the window and of its ancestors below `ancestor` (0: the root).
void GdiWndGetOffset(GDI_HANDLE wnd, GDI_HANDLE ancestor, int16_t* x, int16_t* y);
// The deepest window under the point (window coordinates), or 0; visibility plays no part.
GDI_HANDLE GdiWndFromPoint(GDI_HANDLE wnd, int16_t x, int16_t y);
void GdiWndDispatch();

// Drawing-context support. Locking raises the lock count of the window and of its ancestors up
// to the first one with a view; unlocking walks the same chain with the area the context drew
// (window coordinates) and copies views up where the last lock ended.
void GdiWndLockChain(GDI_HANDLE wnd);
void GdiWndUnlockChain(GDI_HANDLE wnd, const GdiRect* drawn);
// Screen-module support: sets or clears the layer flag.
void GdiWndSetLayer(GDI_HANDLE wnd, bool layer);
// Messages waiting in the queue (for tests and diagnostics).
uint32_t GdiWndPending();
