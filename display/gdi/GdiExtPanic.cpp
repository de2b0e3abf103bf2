// Error names, the panic report and the library's out-of-memory handler.
#include "gdi/GdiExt.h"
#include "base/DispLog.h"
#include "CendraTypes.h"
#include <cstdio>
#include <cstring>

// Starts on, so GDI_CHECK tests its condition until something sets this to 0.
uint8_t g_GdiCheck = 1;

namespace {
struct ErrName {
    uint16_t code;
    const char* name;
};

// Stringises the constant, so each entry's name is exactly the identifier.
#define GDI_ERR_ENTRY(n) {n, #n}
constexpr ErrName kErrNames[] = {
    GDI_ERR_ENTRY(GDI_ERR_NOT_INITIALIZED),
    GDI_ERR_ENTRY(GDI_ERR_ALREADY_INITIALIZED),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_MEMORY_AREA),
    GDI_ERR_ENTRY(GDI_ERR_ACCELERATOR_BUSY),
    GDI_ERR_ENTRY(GDI_ERR_CORRUPTED_HEAP),
    GDI_ERR_ENTRY(GDI_ERR_SIMULATOR_IN_USE),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_INDEX),
    GDI_ERR_ENTRY(GDI_ERR_NOT_FOUND),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_HANDLE),
    GDI_ERR_ENTRY(GDI_ERR_ILLEGAL_ARGUMENTS),
    GDI_ERR_ENTRY(GDI_ERR_MEMORY_LOCKED),
    GDI_ERR_ENTRY(GDI_ERR_NOT_LOCKED),
    GDI_ERR_ENTRY(GDI_ERR_COUNTER_OVERFLOW),
    GDI_ERR_ENTRY(GDI_ERR_OUT_OF_MEMORY),
    GDI_ERR_ENTRY(GDI_ERR_CONDITION_FALSE),
    GDI_ERR_ENTRY(GDI_ERR_UNREGISTERED_RESOURCE),
    GDI_ERR_ENTRY(GDI_ERR_CORRUPTED_RESOURCE),
    GDI_ERR_ENTRY(GDI_ERR_FAILED),
    GDI_ERR_ENTRY(GDI_ERR_LANGUAGE_NOT_DEFINED),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_ESCAPE_CHARACTER),
    GDI_ERR_ENTRY(GDI_ERR_HASH_TABLE_FULL),
    GDI_ERR_ENTRY(GDI_ERR_KEY_NOT_DEFINED),
    GDI_ERR_ENTRY(GDI_ERR_KEY_ALREADY_DEFINED),
    GDI_ERR_ENTRY(GDI_ERR_INCOMPATIBLE_PALETTE),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_ITEM),
    GDI_ERR_ENTRY(GDI_ERR_INCOMPATIBLE_BITMAP),
    GDI_ERR_ENTRY(GDI_ERR_NOT_SUPPORTED),
    GDI_ERR_ENTRY(GDI_ERR_INCOMPATIBLE_FONT),
    GDI_ERR_ENTRY(GDI_ERR_INVALID_FONTITEM),
    GDI_ERR_ENTRY(GDI_ERR_NO_FONT),
    GDI_ERR_ENTRY(GDI_ERR_CACHE_FULL),
    GDI_ERR_ENTRY(GDI_ERR_CORRUPTED_REGION),
    GDI_ERR_ENTRY(GDI_ERR_NO_VIEW_ATTACHED),
    GDI_ERR_ENTRY(GDI_ERR_WINDOW_NOT_INSERTED),
    GDI_ERR_ENTRY(GDI_ERR_WINDOW_ALREADY_INSERTED),
    GDI_ERR_ENTRY(GDI_ERR_WINDOW_LOCKED),
    GDI_ERR_ENTRY(GDI_ERR_LAYER_WINDOW),
    GDI_ERR_ENTRY(GDI_ERR_ACCESS_VIOLATION),
};
#undef GDI_ERR_ENTRY

// The text after the last slash, else after the last backslash, else the whole path.
const char* ModuleName(const char* path)
{
    // A null path gives the empty string.
    if (!path)
        return "";
    if (const char* s = std::strrchr(path, '/'))
        return s + 1;
    if (const char* s = std::strrchr(path, '\\'))
        return s + 1;
    return path;
}

// The line that the log report names for every panic.
constexpr int kPanicReportLine = 226;
} // namespace

const char* GdiErrName(uint16_t code)
{
    // Linear search over the table; a code not listed gives null, and GdiPanic then prints the
    // number instead.
    for (const ErrName& e : kErrNames)
        if (e.code == code)
            return e.name;
    return nullptr;
}

void GdiPanic(uint16_t code, const char* module, int line)
{
    const char* name = GdiErrName(code);
    const char* mod = ModuleName(module);
    // The report goes to standard output and is flushed before the log call and the throw.
    if (name)
        std::printf("\nPANIC: %s in module %s at line %d\n", name, mod, line);
    else
        std::printf("\nPANIC: error code 0x%04X in module %s at line %d\n", code, mod, line);
    std::fflush(stdout);

    // The last result is set to ERR_GDI before the log call.
    DispSetLastResult(ERR_GDI);
    // Big enough for "error code 0x" plus four hex digits and the terminator. It stays alive until
    // after the log call has used it.
    char unnamed[24];
    if (!name) {
        std::snprintf(unnamed, sizeof unnamed, "error code 0x%04X", code);
        name = unnamed;
    }
    // The log entry names kPanicReportLine rather than the failing check's line; that line appears
    // only in the printed report.
    DispLogReportDetail(ERR_GDI, kPanicReportLine, "GdiPanic", name);
    // Thrown after the log call has returned, so no unwinding passes through it.
    throw GdiPanicError{code};
}

int GdiOutOfMemory(void*)
{
    // GdiPanic never returns, so no result is ever produced here.
    GdiPanic(GDI_ERR_OUT_OF_MEMORY, __FILE__, __LINE__);
}
