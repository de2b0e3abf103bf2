#pragma once
// Error codes of the graphics library, grouped by module in hundreds. Most are raised through
// GdiPanic; the few marked "returned" come back to the caller as values.
#include <cstdint>

enum : uint16_t {
    GDI_OK = 0,
    GDI_ERR_NOT_INITIALIZED = 7000,
    GDI_ERR_ALREADY_INITIALIZED = 7001,
    GDI_ERR_INVALID_MEMORY_AREA = 7002,
    GDI_ERR_ACCELERATOR_BUSY = 7005,
    GDI_ERR_CORRUPTED_HEAP = 7006,
    GDI_ERR_SIMULATOR_IN_USE = 7007,
    GDI_ERR_INVALID_INDEX = 7102,
    GDI_ERR_NOT_FOUND = 7103,              // returned
    GDI_ERR_INVALID_HANDLE = 7104,
    GDI_ERR_ILLEGAL_ARGUMENTS = 7105,
    GDI_ERR_MEMORY_LOCKED = 7106,
    GDI_ERR_NOT_LOCKED = 7107,
    GDI_ERR_COUNTER_OVERFLOW = 7108,
    GDI_ERR_OUT_OF_MEMORY = 7110,          // also returned
    GDI_ERR_CONDITION_FALSE = 7111,        // returned
    GDI_ERR_UNREGISTERED_RESOURCE = 7201,
    GDI_ERR_CORRUPTED_RESOURCE = 7202,
    GDI_ERR_FAILED = 7203,                 // returned by GdiOutOfMemory
    GDI_ERR_LANGUAGE_NOT_DEFINED = 7204,
    GDI_ERR_INVALID_ESCAPE_CHARACTER = 7205,
    GDI_ERR_HASH_TABLE_FULL = 7301,
    GDI_ERR_KEY_NOT_DEFINED = 7302,        // returned
    GDI_ERR_KEY_ALREADY_DEFINED = 7303,    // returned
    GDI_ERR_INCOMPATIBLE_PALETTE = 7401,
    GDI_ERR_INVALID_ITEM = 7402,
    GDI_ERR_INCOMPATIBLE_BITMAP = 7501,
    GDI_ERR_NOT_SUPPORTED = 7502,
    GDI_ERR_INCOMPATIBLE_FONT = 7601,
    GDI_ERR_INVALID_FONTITEM = 7602,
    GDI_ERR_NO_FONT = 7603,
    GDI_ERR_CACHE_FULL = 7604,             // returned
    GDI_ERR_CORRUPTED_REGION = 7701,
    GDI_ERR_NO_VIEW_ATTACHED = 7801,
    GDI_ERR_WINDOW_NOT_INSERTED = 7804,
    GDI_ERR_WINDOW_ALREADY_INSERTED = 7805,
    GDI_ERR_WINDOW_LOCKED = 7807,
    GDI_ERR_LAYER_WINDOW = 7808,
    GDI_ERR_ACCESS_VIOLATION = 7901,
};

// The code's name as GdiPanic prints it, or null for a code outside the table.
const char* GdiErrName(uint16_t code);
