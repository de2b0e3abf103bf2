#pragma once
// The system object of a project tree: its own system, so that the objects below it carry its
// handle as their system handle. Hosts derive their system classes from it.
#include "basic/DataBasis.h"

namespace kavrin {

class KAVRIN_EXPORT TSystem : public TDataBasis {
public:
    TSystem(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle, bool flag);
    ~TSystem() override;

    void Write(TDatenStruktur& record) override;
    bool Reset(AnsiString& text) override;
    bool Import(TRecordContainer* container, bool a, bool b, AnsiString& text, int handle) override;
    bool GlobalParameterEnabled() override = 0;
    // For derived system classes; the library never calls it.
    virtual int SystemOperation() = 0;

    int SystemValue() const { return fSystemValue; }
    bool SystemFlag() const { return fSystemFlag; }

protected:
    int fSystemValue = 0;
    bool fSystemFlag = false;
};

} // namespace kavrin
