#pragma once
// Accelerator binding of the graphics library (module gdigaext): binds the simulated accelerator
// and screen refresh unit to the library's memory area, hands them instruction sequences and
// recomposes the display after each, and runs the engine's sequence-done hook.
#include <cstdint>

typedef void (*GdiGaHook)();

// Most words the accelerator is handed at a time.
constexpr uint16_t kGdiGaMaxSequence = 510;

// Keeps `start` as the memory base and binds both units to the area; the whole area stays usable
// for the heap, so start and size come back unchanged. The host must have run SimInit: without it
// the units stay unbound and every sequence is refused.
void GdiGaCreate(void* start, uint32_t size, uint8_t** usableStart, uint32_t* usableSize);
// Unbinds both units, if this binding bound them.
void GdiGaDestroy();
// The memory base, from which every address operand is an offset; null while unbound.
uint8_t* GdiGaMemoryBase();
// Stores the hook run after every sent sequence (null: none).
void GdiGaSetHook(GdiGaHook hook);
// Executes `count` words at `words` in chunks of at most 510, recomposing the display after each
// chunk that changed a refresh-unit register, then runs the hook.
void GdiGaSendSequence(const void* words, uint16_t count);
// The same for the words that program the screen.
void GdiGaSendScreenSequence(const void* words, uint16_t count);
// Waiting for the accelerator: a pause of 1 ms, whatever the retry number.
void GdiGaWait(uint16_t retry);

// Display-driver hooks of the screen module: at its start and stop, and after programming the
// main layer (with the two main-layer values). The simulated display needs none of them.
void GdiGaScreenStart();
void GdiGaScreenStop();
void GdiGaScreenMainLayer(uint16_t first, uint16_t second);
