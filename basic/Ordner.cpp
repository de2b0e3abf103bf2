/*
 * Folder object that refreshes its name from the host after the base reconciliation succeeds, and
 * clears the grid and list when asked for its info window.
 */
#include "basic/Ordner.h"

#include "basic/Trace.h"

namespace kavrin {

namespace {
constexpr const char* kSource = "Ordner";
}

TOrdner::TOrdner(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle)
    : TDataBasis(hostWindow, systemHandle, parentHandle, std::move(name), handle) {
    KAVRIN_TRACE("TOrdner::TOrdner", kSource);
}

TOrdner::~TOrdner() { KAVRIN_TRACE("TOrdner::~TOrdner", kSource); }

void TOrdner::Write(TDatenStruktur& record) {
    KAVRIN_TRACE("TOrdner::Write", kSource);
    TDataBasis::Write(record);
}

bool TOrdner::DatenAbgleich(bool a, bool b) {
    KAVRIN_TRACE("TOrdner::DatenAbgleich", kSource);
    // The name is only requested once the base reconciliation has succeeded.
    if (!TDataBasis::DatenAbgleich(a, b))
        return false;
    AnsiString name;
    tagRecDatenTransport rec;
    rec.SenderHandle = fHandle;
    rec.Command = kCmdFolderName;
    rec.Sender = this;
    rec.Data1 = &name;
    // The host writes the name through Data1 into the local string; an answer of 0 leaves the
    // current name untouched and reports failure.
    if (SendToHost(KM_DATENTRANSPORT, 0, reinterpret_cast<platform::LPARAM>(&rec)) == 0)
        return false;
    SetName(name);
    return true;
}

void TOrdner::BuildInfoWindow(TDrawGridSE* grid, TListView* list, bool, int, int) {
    KAVRIN_TRACE("TOrdner::BuildInfoWindow", kSource);
    if (grid)
        grid->Clear();
    if (list)
        list->ClearItems();
    if (fPrinting && grid)
        grid->Tag = -1;
}

} // namespace kavrin
