#include "basic/DataBasis.h"

#include "basic/DataBasisInternal.h"
#include "basic/Exceptions.h"
#include "platform/MessageBox.h"

namespace kavrin {

using detail::kDataBasisSource;

void TDataBasis::Raise(int number, const AnsiString& comment, int line) const {
    throw E_DataBasis(number, comment, fExceptionLog, kDataBasisSource, line);
}

TDataBasis::TDataBasis(platform::HWND hostWindow, int systemHandle, int parentHandle, AnsiString name, int handle) {
    DB_TRACE("TDataBasis::TDataBasis");
    fMainHandle = hostWindow;
    fExceptionLog = "0";
    fFlag1 = fFlag2 = false;
    TEibHandle* manager = AskHandleManager(__LINE__);
    fName = std::move(name);
    fParentHandle = parentHandle;
    if (handle != 0) {
        // An explicit handle lies in the manager's range and names no other live object of the
        // host's tree. One exception: a paste builds its copy with the old handle, which the
        // original still holds, and KonvertHandle renumbers it. So the first object built with
        // an old handle of the running conversion may share it, while the handle it is converted
        // to is free. After that object the old handle is checked like any other, also once the
        // copy is gone, until the host empties the conversion table for its next paste; else a
        // later object (loaded, made anew) would take the live original's handle for good.
        if (!TEibHandle::InRange(handle))
            Raise(kErrInvalidNewHandle, " New Handle is Invalid : " + std::to_string(handle), __LINE__);
        const int converted = manager->Get(handle);
        const bool renumbered =
            converted > 0 && manager->OldHandleUnbuilt(handle) && GetDataPointerFromHandle(converted) == nullptr;
        if (!renumbered && GetDataPointerFromHandle(handle) != nullptr)
            Raise(kErrHandleInUse, "Handle already in use: " + std::to_string(handle), __LINE__);
        manager->Reserve(handle);
        manager->MarkOldHandleBuilt(handle);
        fHandle = handle;
    } else {
        fHandle = NewHandleFrom(manager, __LINE__);
    }
    fPosId = 0;
    fSystemHandle = systemHandle;
    fPrinting = false;
    fGlobalParameterMode = false;
}

TDataBasis::~TDataBasis() {
    DB_TRACE("TDataBasis::~TDataBasis");
    ClearGlobalParameterMap();
}

TDataBasis& TDataBasis::operator=(const TDataBasis& other) {
    DB_TRACE("TDataBasis::operator=");
    if (this == &other)
        return *this;
    fHandle = other.fHandle;
    fParentHandle = other.fParentHandle;
    fName = other.fName;
    fKept1 = other.fKept1;
    fKept2 = other.fKept2;
    return *this;
}

TEibHandle* TDataBasis::AskHandleManager(int line) {
    auto* manager = reinterpret_cast<TEibHandle*>(SendToHost(KM_GETHANDLEMANAGER, 0, 0));
    if (!manager)
        Raise(kErrNoHandleManager, "HandleManagment not found", line);
    return manager;
}

int TDataBasis::NewHandleFrom(TEibHandle* manager, int line) {
    int h = manager->GetNew();
    if (h < 0)
        Raise(kErrInvalidNewHandle, " New Handle is Invalid : " + std::to_string(h), line);
    return h;
}

void TDataBasis::BeginPrinting() { fPrinting = true; }
void TDataBasis::EndPrinting() { fPrinting = false; }
void TDataBasis::BeginGlobalParameter() { fGlobalParameterMode = true; }
void TDataBasis::EndGlobalParameter() { fGlobalParameterMode = false; }

AnsiString TDataBasis::GetName(bool withPosition) const {
    KAVRIN_TRACE_CLASS("TDataBasis::GetName", kDataBasisSource, 512);
    int pos = GetPosId();
    if (withPosition && pos >= 1)
        return "[" + std::to_string(pos) + "] " + fName;
    return fName;
}

int TDataBasis::GetHelpIndex() { return 10; }
void TDataBasis::SetName(const AnsiString name) { fName = name; }
void TDataBasis::SetParentHandle(const int handle) { fParentHandle = handle; }
int TDataBasis::GetParentHandle() const { return fParentHandle; }
platform::HWND TDataBasis::GetMainHandle() { return fMainHandle; }

bool TDataBasis::KonvertHandle(TEibHandle* manager) {
    DB_TRACE("TDataBasis::KonvertHandle");
    if (!manager)
        return false;
    // All three or none: a conversion that fails part-way leaves the object as it was. A
    // conversion left over from an earlier import may name a handle that a live object holds
    // by now; the object is not moved onto it.
    try {
        int handle = manager->Get_E(fHandle);
        int parent = fParentHandle == 0 ? 0 : manager->Get_E(fParentHandle);
        int system = fSystemHandle == 0 ? 0 : manager->Get_E(fSystemHandle);
        TDataBasis* holder = handle == fHandle ? this : GetDataPointerFromHandle(handle);
        if (holder != nullptr && holder != this)
            return false;
        fHandle = handle;
        fParentHandle = parent;
        fSystemHandle = system;
        return true;
    } catch (const E_Handle&) {
        return false;
    }
}

bool TDataBasis::AllowDelete() { return true; }
int TDataBasis::AddObjekt2NeededList(int) { return 0; }
bool TDataBasis::IsVisible() { return true; }
void TDataBasis::UpdateGrid(TDrawGridSE*, TListView*) {}
int TDataBasis::GetPosId() const { return fPosId; }
bool TDataBasis::DatenAbgleich(bool, bool) { return true; }

TDataBasis* TDataBasis::GetPointerFromHandle(int handle) { return handle == fHandle ? this : nullptr; }

int TDataBasis::DeleteDBEntry() {
    DB_TRACE("TDataBasis::DeleteDBEntry");
    return platform::ShowMessageBox("Fkt nicht implementiert!!!", "int TDataBasis::DeleteDBEntry()", platform::MB_OK);
}

int TDataBasis::DeleteDBDatensatz(int) {
    DB_TRACE("TDataBasis::DeleteDBDatensatz");
    return platform::ShowMessageBox("Fkt nicht implementiert!!!", "int TDataBasis::DeleteDBDatensatz()",
                                    platform::MB_OK);
}

int TDataBasis::CountChild() {
    DB_TRACE("TDataBasis::CountChild");
    platform::ShowMessageBox("Fkt nicht implementiert!!!", "int TDataBasis::CountChild()", platform::MB_OK);
    return -1;
}

int TDataBasis::GetFirstChild() {
    DB_TRACE("TDataBasis::GetFirstChild");
    platform::ShowMessageBox("Fkt nicht implementiert!!!", "TDataBasis::GetFirstChild()", platform::MB_OK);
    return -1;
}

int TDataBasis::GetNextChild() {
    DB_TRACE("TDataBasis::GetNextChild");
    platform::ShowMessageBox("Fkt nicht implementiert!!!", "int TDataBasis::GetNextChild()", platform::MB_OK);
    return -1;
}

bool TDataBasis::RemoveLink(TDataBasis*) { return false; }
bool TDataBasis::AllowLink(TDataBasis*) { return false; }

bool TDataBasis::AllowDrop(TDataBasis* other) {
    DB_TRACE("TDataBasis::AllowDrop");
    return other && AllowChild(other->GetDatentyp());
}

void TDataBasis::Drop(TDataBasis*) {}
bool TDataBasis::SetLink(TDataBasis*) { return false; }
bool TDataBasis::HasMember(bool) { return false; }
TDataBasis* TDataBasis::GetMember(int, bool) { return nullptr; }
bool TDataBasis::AllowIdMove() { return false; }
bool TDataBasis::AllowNameEdit() { return true; }
int TDataBasis::GetSpeicherPosition() { return fPosId; }

void TDataBasis::SetSpeicherPosition(int position) {
    DB_TRACE("TDataBasis::SetSpeicherPosition");
    SetPosId(position);
}

bool TDataBasis::GlobalParameterEnabled() { return false; }

bool TDataBasis::WriteGlobalParameter(TRecordContainer*, TDatenStruktur*, AnsiString&) { return true; }

} // namespace kavrin
