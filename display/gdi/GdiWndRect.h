#pragma once
// The graphics library's rectangle (x, y, width, height as signed 16-bit values; declared with
// the regions) and the saturation that every sum of coordinates and sizes goes through.
#include "gdi/GdiReg.h"
#include <cstdint>

// A wide value cut to the signed 16-bit range, so sums of coordinates and sizes never wrap.
constexpr int16_t GdiSat16(int32_t v)
{
    return int16_t(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}
