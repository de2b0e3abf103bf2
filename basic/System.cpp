/*
 * System object whose own handle becomes its system handle, with the value set to 0 and the flag
 * taken from the constructor. Write and Import pass straight to the base class.
 */
#include "basic/System.h"

#include "basic/Trace.h"

namespace kavrin {

namespace {
constexpr const char* kSource = "System";
}

TSystem::TSystem(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle,
                 bool flag)
    : TDataBasis(hostWindow, systemHandle, parentHandle, std::move(name), handle) {
    KAVRIN_TRACE("TSystem::TSystem", kSource);
    fSystemValue = 0;
    fSystemFlag = flag;
    // Setting the system handle to its own handle makes this object the system of the objects
    // below it.
    fSystemHandle = fHandle;
}

TSystem::~TSystem() { KAVRIN_TRACE("TSystem::~TSystem", kSource); }

void TSystem::Write(TDatenStruktur& record) {
    KAVRIN_TRACE("TSystem::Write", kSource);
    TDataBasis::Write(record);
}

bool TSystem::Reset(AnsiString& text) {
    KAVRIN_TRACE("TSystem::Reset", kSource);
    // The base result is ignored, so Reset always reports true.
    TDataBasis::Reset(text);
    return true;
}

bool TSystem::Import(TRecordContainer* container, bool a, bool b, AnsiString& text, int handle) {
    KAVRIN_TRACE("TSystem::Import", kSource);
    return TDataBasis::Import(container, a, b, text, handle);
}

} // namespace kavrin
