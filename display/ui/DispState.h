#pragma once
// State of the display application that the export layer owns.
#include "Cendra.h"

struct DispState {
    DispKeyCallback keyCallback = nullptr;
    DispClickCallback clickCallback = nullptr;
    DispEditCallback editCallback = nullptr;
    int16_t clientMode = 0;
    SDyraDisplay display{};
    SDyraDisplayColor schemes[CENDRA_SCHEMES]{};
};

DispState& DispGetState();

// The display library's own memory area for the graphics library (64-byte aligned).
constexpr uint32_t kDispMemoryAreaSize = 0x3FF000;
uint8_t* DispMemoryArea();
