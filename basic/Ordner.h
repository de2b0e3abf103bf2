#pragma once
// The folder object of a project tree: takes its name from the host, accepts no children and
// always shows its plain name. Hosts derive their folder classes from it.
#include "basic/DataBasis.h"

namespace kavrin {

class KAVRIN_EXPORT TOrdner : public TDataBasis {
public:
    TOrdner(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle);
    ~TOrdner() override;

    int GetQuickHelpIndexOffset() const override { return 0; }
    AnsiString GetName(bool) const override { return fName; }
    int ListStyle() override { return 0; }
    bool AllowChild(int) override { return false; }
    void Write(TDatenStruktur& record) override;
    // Asks the host for the folder's name (command 15 of message 1161).
    bool DatenAbgleich(bool, bool) override;
    void BuildInfoWindow(TDrawGridSE* grid, TListView* list, bool, int, int) override;
    bool GlobalParameterEnabled() override { return false; }
};

} // namespace kavrin
