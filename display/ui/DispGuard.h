#pragma once
// The boundary of every export: a panic of the graphics library ends the operation here and the
// export returns ERR_GDI; nothing thrown inside the library ever reaches the host.
#include "CendraTypes.h"
#include "gdi/GdiExt.h"
#include "base/DispLog.h"

template <class F>
CENDRA_RESULT DispGuard(F&& body) noexcept
{
    try {
        return body();
    } catch (const GdiPanicError&) {
        return DispSetLastResult(ERR_GDI);
    } catch (...) {
        return DispSetLastResult(ERR_UNKNOWN);
    }
}
