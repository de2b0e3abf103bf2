#pragma once
// Simulated display hardware of the device: one graphics accelerator and one screen refresh
// unit per process, bound to a memory area that stands for the graphics memory, and the
// dithering function that reduces 24-bit pictures to the display's 16 levels per channel.
#include <cstdint>

#include "CendraTypes.h"

// Area written by one completed accelerator transfer, handed to the transfer callback.
struct SimTransferInfo {
    int32_t kind;      // 0: 8-bit pixels written, 1: 16-bit pixels written
    uint8_t* address;  // first pixel of the written area inside the bound memory
    int32_t width;     // pixels per line
    int32_t step;      // pixels skipped between lines
    int32_t height;    // lines
};

// Changed display rectangle; right and bottom are exclusive.
struct SimRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What each picture holds at one display pixel. A kind is 0 two-bit, 1 eight-bit, 2 sixteen-bit,
// 3 RGB565 layer, 4 plain picture, 5 no pixel there; values are
// red + green * 256 + blue * 65536 + attribute * 16777216.
struct XColorInfo {
    int32_t displayKind;
    int32_t displayValue;
    int32_t mainKind;
    int32_t mainValue;
    int32_t additionalKind;
    int32_t additionalValue;
    int32_t videoKind;
    int32_t videoValue;
    int32_t background;
};

typedef void (*SimErrorCallback)(const char* text);
typedef void (*SimTransferCallback)(SimTransferInfo* info);
typedef void (*SimRectCallback)(SimRect* rect);

// Opaque host painting handles; the host's painting hooks (CendraPaint.h) know what they stand for.
typedef void* SimHostDC;
typedef void* SimHostBitmap;

enum : int32_t {
    SIM_OK = 0,
    SIM_REFUSED = 1,
    SIM_ALREADY_INITIALISED = 2,
};

// Creates both units unbound; 2 when already initialised.
CENDRA_EXPORT int32_t SimInit(void);
// Deletes both units; 1 when not initialised. Installed callbacks are kept.
CENDRA_EXPORT int32_t SimDone(void);

CENDRA_EXPORT void SimInstallErrorCallback(SimErrorCallback callback);
CENDRA_EXPORT void SimInstallGraphicsAcceleratorCallback(SimTransferCallback callback);
CENDRA_EXPORT void SimInstallScreenRefreshUnitCallback(SimRectCallback callback);

// Binds the accelerator to the memory area (registers cleared).
CENDRA_EXPORT int32_t SimCreateGraphicsAccelerator(void* memory, uint32_t size);
CENDRA_EXPORT int32_t SimDestroyGraphicsAccelerator(void);
// Executes `count` instruction words that lie in the bound memory.
CENDRA_EXPORT int32_t SimProcessSequence(const void* words, uint16_t count);
// Words executed since the accelerator was bound.
CENDRA_EXPORT int32_t SimGetNoOfAcceleratorInstructions(void);

// Binds the refresh unit; `mainPosition` points at x then y (signed 16-bit) of the main layer
// and must stay valid while bound. `unused` has no effect.
CENDRA_EXPORT int32_t SimCreateScreenRefreshUnit(void* memory, uint32_t size, int16_t* mainPosition,
                                                 int32_t unused);
CENDRA_EXPORT int32_t SimDestroyScreenRefreshUnit(void);

CENDRA_EXPORT int32_t SimRebuildDisplay(int32_t phase);
CENDRA_EXPORT int32_t SimRebuildLine(int32_t line, int32_t phase);
CENDRA_EXPORT int32_t SimRebuildRect(SimTransferInfo* info, int32_t phase);
CENDRA_EXPORT int32_t SimRebuildIfNecessary(int32_t phase);

CENDRA_EXPORT void SimSetBitmapSize(int32_t width, int32_t height);
CENDRA_EXPORT void SimDrawBitmap(SimHostDC dc, int32_t x, int32_t y);
CENDRA_EXPORT void SimStretchBitmap(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height);
CENDRA_EXPORT void SimImportBackground(SimHostDC dc, SimHostBitmap bitmap, int32_t width, int32_t height);
CENDRA_EXPORT void SimGetColorInfo(XColorInfo* info, int32_t x, int32_t y);

// Quantises a buffer of height rows of width 3-byte pixels in place to 16 levels per channel,
// spreading the error; 0 done (also for an empty picture of width or height 0, which changes
// nothing), 1 refused (null buffer, negative size, no memory).
CENDRA_EXPORT int32_t DthConvertBitmap(uint8_t* pixels, int32_t width, int32_t height);
