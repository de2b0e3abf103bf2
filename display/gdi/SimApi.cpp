// The exported simulator functions: one accelerator and one refresh unit per process.
#include <memory>
#include <new>

#include "CendraSim.h"
#include "gdi/GaAccelerator.h"
#include "gdi/SimBitmap.h"
#include "gdi/SruUnit.h"

namespace {

// Process-wide simulator state. The callbacks are kept even while no units exist, so units created
// later receive the values installed earlier. The bound flags record whether each unit has been
// given memory. The rebuild and sequence functions refuse to work until the matching flag is set.
struct SimState {
    std::unique_ptr<GraphicsAccelerator> accelerator;
    std::unique_ptr<ScreenRefreshUnit> refreshUnit;
    bool initialised = false;
    bool acceleratorBound = false;
    bool refreshUnitBound = false;
    SimErrorCallback errorCallback = nullptr;
    SimTransferCallback transferCallback = nullptr;
    SimRectCallback refreshCallback = nullptr;
};

// A function-local static is built on first use, so every exported function shares this one state.
SimState& State() {
    static SimState state;
    return state;
}

// Refresh-unit words reach the refresh unit only while it is bound.
void ForwardToRefreshUnit(uint32_t word) {
    SimState& s = State();
    if (s.refreshUnitBound && s.refreshUnit) s.refreshUnit->ProcessInstruction(word);
}

// The check shared by every rebuild function: the unit must exist, SimInit must have succeeded,
// and SimCreateScreenRefreshUnit must have bound the unit.
bool RefreshUnitReady() {
    const SimState& s = State();
    return s.initialised && s.refreshUnit && s.refreshUnitBound;
}

}  // namespace

CENDRA_EXPORT int32_t SimInit(void) {
    SimState& s = State();
    if (s.initialised) return SIM_ALREADY_INITIALISED;
    // Both units use nothrow allocation. If either allocation fails, both are released and
    // initialised stays false, so a later SimInit can try again.
    s.accelerator.reset(new (std::nothrow) GraphicsAccelerator());
    s.refreshUnit.reset(new (std::nothrow) ScreenRefreshUnit());
    if (!s.accelerator || !s.refreshUnit) {
        s.accelerator.reset();
        s.refreshUnit.reset();
        return SIM_REFUSED;
    }
    // Only the error callback is passed on here. The transfer and refresh callbacks reach the
    // units when SimCreateGraphicsAccelerator and SimCreateScreenRefreshUnit bind them.
    s.accelerator->SetErrorCallback(s.errorCallback);
    s.refreshUnit->SetErrorCallback(s.errorCallback);
    s.initialised = true;
    s.acceleratorBound = s.refreshUnitBound = false;
    return SIM_OK;
}

// Frees both units and clears every flag so that SimInit can run again. The installed callbacks
// are kept for the next set of units.
CENDRA_EXPORT int32_t SimDone(void) {
    SimState& s = State();
    if (!s.initialised) return SIM_REFUSED;
    s.accelerator.reset();
    s.refreshUnit.reset();
    s.initialised = s.acceleratorBound = s.refreshUnitBound = false;
    return SIM_OK;
}

CENDRA_EXPORT void SimInstallErrorCallback(SimErrorCallback callback) {
    SimState& s = State();
    s.errorCallback = callback;
    // Units that already exist get the new callback at once. Units made later get it from the
    // stored value.
    if (s.accelerator) s.accelerator->SetErrorCallback(callback);
    if (s.refreshUnit) s.refreshUnit->SetErrorCallback(callback);
}

CENDRA_EXPORT void SimInstallGraphicsAcceleratorCallback(SimTransferCallback callback) {
    SimState& s = State();
    s.transferCallback = callback;
    if (s.accelerator) s.accelerator->SetTransferCallback(callback);
}

CENDRA_EXPORT void SimInstallScreenRefreshUnitCallback(SimRectCallback callback) {
    SimState& s = State();
    s.refreshCallback = callback;
    if (s.refreshUnit) s.refreshUnit->SetRefreshCallback(callback);
}

// A second call while already bound binds the accelerator again to the new memory. The forward
// callback passes refresh-unit words on, but they are dropped while the refresh unit is unbound.
CENDRA_EXPORT int32_t SimCreateGraphicsAccelerator(void* memory, uint32_t size) {
    SimState& s = State();
    if (!s.initialised || !s.accelerator) return SIM_REFUSED;
    s.accelerator->Bind(static_cast<uint8_t*>(memory), size);
    s.accelerator->SetErrorCallback(s.errorCallback);
    s.accelerator->SetTransferCallback(s.transferCallback);
    s.accelerator->SetForwardCallback(ForwardToRefreshUnit);
    s.acceleratorBound = true;
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimDestroyGraphicsAccelerator(void) {
    SimState& s = State();
    if (!s.initialised) return SIM_REFUSED;
    // The accelerator object is kept, but SimProcessSequence refuses until the next
    // SimCreateGraphicsAccelerator.
    if (s.accelerator) s.accelerator->Unbind();
    s.acceleratorBound = false;
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimProcessSequence(const void* words, uint16_t count) {
    SimState& s = State();
    if (!s.initialised || !s.accelerator || !s.acceleratorBound) return SIM_REFUSED;
    s.accelerator->ProcessSequence(words, count);
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimGetNoOfAcceleratorInstructions(void) {
    const SimState& s = State();
    // Gives 0 when no accelerator exists, for example before SimInit or after SimDone. Binding
    // makes no difference to this count.
    return s.accelerator ? s.accelerator->InstructionCount() : 0;
}

CENDRA_EXPORT int32_t SimCreateScreenRefreshUnit(void* memory, uint32_t size, int16_t* mainPosition,
                                                 int32_t /*unused*/) {
    SimState& s = State();
    if (!s.initialised || !s.refreshUnit) return SIM_REFUSED;
    // The stored callbacks are installed before Bind is called. mainPosition is passed on to Bind,
    // and the last parameter is ignored.
    s.refreshUnit->SetErrorCallback(s.errorCallback);
    s.refreshUnit->SetRefreshCallback(s.refreshCallback);
    s.refreshUnit->Bind(static_cast<uint8_t*>(memory), size, mainPosition);
    s.refreshUnitBound = true;
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimDestroyScreenRefreshUnit(void) {
    SimState& s = State();
    if (!s.initialised) return SIM_REFUSED;
    if (s.refreshUnit) s.refreshUnit->Unbind();
    s.refreshUnitBound = false;
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimRebuildDisplay(int32_t phase) {
    if (!RefreshUnitReady()) return SIM_REFUSED;
    State().refreshUnit->RebuildDisplay(phase);
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimRebuildLine(int32_t line, int32_t phase) {
    if (!RefreshUnitReady()) return SIM_REFUSED;
    ScreenRefreshUnit& u = *State().refreshUnit;
    // When the unit reports Changed, a full display rebuild replaces the single-line rebuild.
    if (u.Changed()) u.RebuildDisplay(phase);
    else u.RebuildLine(line, phase);
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimRebuildRect(SimTransferInfo* info, int32_t phase) {
    if (!RefreshUnitReady()) return SIM_REFUSED;
    ScreenRefreshUnit& u = *State().refreshUnit;
    // As with lines, a pending change makes the whole display rebuild, and the rectangle is then
    // not used.
    if (u.Changed()) u.RebuildDisplay(phase);
    else u.RebuildRect(info, phase);
    return SIM_OK;
}

CENDRA_EXPORT int32_t SimRebuildIfNecessary(int32_t phase) {
    if (!RefreshUnitReady()) return SIM_REFUSED;
    ScreenRefreshUnit& u = *State().refreshUnit;
    // Does nothing unless the unit reports Changed. The result is SIM_OK in both cases.
    if (u.Changed()) u.RebuildDisplay(phase);
    return SIM_OK;
}

CENDRA_EXPORT void SimSetBitmapSize(int32_t width, int32_t height) {
    // These host-side functions need only an allocated refresh unit, not a bound one. Before
    // SimInit or after SimDone they return without effect.
    if (State().refreshUnit) State().refreshUnit->SetBitmapSize(width, height);
}

CENDRA_EXPORT void SimDrawBitmap(SimHostDC dc, int32_t x, int32_t y) {
    if (State().refreshUnit) State().refreshUnit->DrawBitmap(dc, x, y);
}

CENDRA_EXPORT void SimStretchBitmap(SimHostDC dc, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (State().refreshUnit) State().refreshUnit->StretchBitmap(dc, x, y, width, height);
}

CENDRA_EXPORT void SimImportBackground(SimHostDC dc, SimHostBitmap bitmap, int32_t width, int32_t height) {
    if (State().refreshUnit) State().refreshUnit->ImportBackground(dc, bitmap, width, height);
}

CENDRA_EXPORT void SimGetColorInfo(XColorInfo* info, int32_t x, int32_t y) {
    if (State().refreshUnit) State().refreshUnit->GetColorInfo(info, x, y);
}
