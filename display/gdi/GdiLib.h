#pragma once
// Start and stop of the whole graphics library on the caller's memory area.
#include <cstdint>

// Starts, in this order, the accelerator binding on the area, the heap (with the library's
// out-of-memory handler), the hash tables, the lists, the resource manager, colours, bitmaps,
// fonts, text styles, the graphics engine, the regions, the windows, the screen and the drawing
// contexts. A running library reports GDI_ERR_ALREADY_INITIALIZED.
void GdiInit(void* start, uint32_t size);
// Stops the modules in the reverse order and unbinds the accelerator; nothing is freed, the area
// is simply given up. May be called when the library is not running.
void GdiDone();
// The library's version text.
const char* GdiGetVersion();
bool GdiIsRunning();
// Counts the starts of the library, so a holder of handles can tell a later start from its own.
uint32_t GdiStartCount();
