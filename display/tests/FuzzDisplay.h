#pragma once
// What the display fuzzers share: a display set-up as a device sends it (landscape, status bar,
// scroll bar and key area, font set 2).
#include "Cendra.h"

inline SDyraDisplay FuzzDisplaySetUp()
{
    SDyraDisplay d{};
    d.StatusbarHeight = 30;
    d.ScrollbarWidth = 40;
    d.KeyAreaHeight = 40;
    d.FontSet = 2;
    d.Clock24h = 1;
    return d;
}
