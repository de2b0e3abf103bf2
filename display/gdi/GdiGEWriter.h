#pragma once
// Inside of the graphics engine: writing words and release entries into the instruction buffer,
// the work block, and the buffer's positions for the tests.
#include "gdi/GdiGE.h"
#include <cstdint>

constexpr uint32_t kGdiGEBufferWords = 2048;
constexpr uint32_t kGdiGEBufferBytes = kGdiGEBufferWords * 4;
constexpr uint32_t kGdiGEWorkBytes = 4096;
constexpr uint16_t kGdiGEChunkWords = 510;

// Release entries, carried out in the order written when the buffer is reset.
constexpr uint32_t kGdiGEReleaseResource = 0x10000000;   // + resource handle: GdiResUnlock
constexpr uint32_t kGdiGEReleaseGlyph = 0x20000000;      // + slot offset: lower its use count

// Free room in words (release bottom - write position).
uint32_t GdiGEFreeWords();
// Makes room for n words (GdiGEWaitSpace when fewer are free), then writes them.
void GdiGEWrite(uint32_t word);
void GdiGEWrite(const uint32_t* words, uint32_t count);
// A release entry below the previous one (makes room for it first).
void GdiGEAddRelease(uint32_t entry);
inline void GdiGEReleaseResource(GDI_HANDLE h) { GdiGEAddRelease(kGdiGEReleaseResource | h); }
// Sends the pending words as screen programming.
void GdiGESendScreen();
bool GdiGEIdle();
uint16_t GdiGEBatchDepth();

// The work block (4,096 bytes of scratch graphics memory for two-pass transfers).
uint8_t* GdiGEWorkBlock();
// Operand of an address in the library's memory area: its offset from the memory base.
int32_t GdiGEOffset(const void* address);
// Last value sent to each refresh-unit palette entry (0xFFFF: none yet).
uint16_t* GdiGEScreenPaletteCache();

// Positions of the buffer in words from its start, for tests and checks.
struct GdiGEPositions {
    uint32_t write;
    uint32_t nextToSend;
    uint32_t chunkStart;
    uint32_t releaseBottom;   // kGdiGEBufferWords when there is no release entry
};
GdiGEPositions GdiGEGetPositions();
// The buffer's first word.
const uint8_t* GdiGEBufferStart();
