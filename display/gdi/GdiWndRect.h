#pragma once
// The graphics library's rectangle: position and size as signed 16-bit values. Windows, regions,
// drawing contexts and the graphics engine all pass rectangles in this form.
#include <cstdint>

struct GdiRect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

// A wide value cut to the signed 16-bit range, so sums of coordinates and sizes never wrap.
constexpr int16_t GdiSat16(int32_t v)
{
    return int16_t(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}
