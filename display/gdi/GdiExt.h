#pragma once
// Panic routine, check switch and out-of-memory handler of the graphics library (module gdiext).
//
// How a panic stops the library: GdiPanic prints its report, hands it to the host's log channel
// and then throws GdiPanicError. Every exported function of Cendra catches it at its boundary
// (DispGuard in ui/DispGuard.h) and returns ERR_GDI, so a panic never returns into the operation
// that failed and never leaves the library. The log callback is called before the throw and
// returns normally, so no unwinding passes through a host callback. Internal code that calls a
// host callback must not let a panic escape from inside it.
#include "gdi/GdiErr.h"
#include <cstdint>

// Thrown by GdiPanic; caught only at the export boundary.
struct GdiPanicError {
    uint16_t code;
};

// The library-wide check switch: on from the start; with it off no check is made.
extern uint8_t g_GdiCheck;

// Reports a failed check and stops the running operation; never returns.
[[noreturn]] void GdiPanic(uint16_t code, const char* module, int line);

// The heap's out-of-memory handler installed by the library start: panics with
// GDI_ERR_OUT_OF_MEMORY. Its result would be GDI_ERR_FAILED, which ends the heap's attempts.
int GdiOutOfMemory(void* arg);

// One check: tests the switch, then the condition, then panics with this source's line.
#define GDI_CHECK(cond, code)                                                                     \
    do {                                                                                          \
        if (g_GdiCheck && !(cond))                                                                \
            GdiPanic((code), __FILE__, __LINE__);                                                 \
    } while (0)
