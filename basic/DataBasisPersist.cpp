// What a data object writes into its record and takes back from records.
#include <cmath>
#include <cstdint>

#include "basic/DataBasis.h"
#include "basic/DataBasisInternal.h"
#include "basic/Exceptions.h"
#include "basic/Texts.h"

namespace kavrin {

using detail::kDataBasisSource;

// Write stamps the record from this object's state. Next always leaves as 0, so a side-record link
// that GetNewNebenDatensatz put in this record's Next is gone after a later Write. The position id
// goes into Param1, the slot InitFromDB and Import read it back from.
void TDataBasis::Write(TDatenStruktur& record) {
    DB_TRACE("TDataBasis::Write");
    record.Handle = fHandle;
    record.Typ = GetDatentyp();
    record.Next = 0;
    record.Name = fName;
    record.Parent = fParentHandle;
    record.System = fSystemHandle;
    record.ParamN(1) = fPosId;
    platform::PostMessageA(fMainHandle, KM_WRITTEN, 0, 0);
}

// Only the position id comes back, through SetPosId. Name, parent and system handle stay as they
// are.
void TDataBasis::InitFromDB(TDatenStruktur& record) {
    DB_TRACE("TDataBasis::InitFromDB");
    SetPosId(record.ParamN(1));
}

// Takes the name of the first record, in key order, whose Typ equals this object's type. Returns
// false when none matches, and the name then stays unchanged.
bool TDataBasis::Einfuegen(TRecordMap& records) {
    DB_TRACE("TDataBasis::Einfuegen");
    Datentyp type = GetDatentyp();
    for (auto& [key, rec] : records)
        if (rec.Typ == type) {
            fName = rec.Name;
            return true;
        }
    return false;
}

// Works like Einfuegen, but also takes the position id from Param1. It assigns that id to fPosId
// directly, not through SetPosId.
bool TDataBasis::QuorImport(TRecordMap& records, bool) {
    DB_TRACE("TDataBasis::QuorImport");
    Datentyp type = GetDatentyp();
    for (auto& [key, rec] : records)
        if (rec.Typ == type) {
            fName = rec.Name;
            fPosId = rec.ParamN(1);
            return true;
        }
    return false;
}

void TDataBasis::SetPosId(int posId) {
    DB_TRACE("TDataBasis::SetPosId");
    fPosId = posId;
}

// Swaps position ids. With this at 3 and other at 7, this ends at 7 and other at 3. mine is saved
// first because SetPosId overwrites fPosId before other gets the old value.
void TDataBasis::SetPosId(TDataBasis* other) {
    DB_TRACE("TDataBasis::SetPosId");
    int mine = fPosId;
    if (!other)
        Raise(kErrPositionsId, "Error: change PositionsId", __LINE__);
    SetPosId(other->GetPosId());
    other->SetPosId(mine);
}

// The host hands out the side record named by record.Next. A side record with handle 0 gets a
// fresh handle from the handle manager. That handle is stored both in it and in record.Next, which
// links the two records.
TDatenStruktur* TDataBasis::GetNewNebenDatensatz(TDatenStruktur& record) {
    DB_TRACE("TDataBasis::GetNewNebenDatensatz");
    platform::WPARAM w = PackHandles(fHandle, fSystemHandle, __LINE__);
    auto* side = reinterpret_cast<TDatenStruktur*>(SendToHost(KM_GETNEBENDATENSATZ, w, record.Next));
    if (!side)
        Raise(kErrNoHostRecord, "Side record not delivered by the host", __LINE__);
    if (side->Handle == 0) {
        TEibHandle* manager = AskHandleManager(__LINE__);
        int h = NewHandleFrom(manager, __LINE__);
        record.Next = h;
        side->Handle = h;
    }
    side->Typ = 2;
    side->Name = "Next from " + GetName(false) + " " + std::to_string(GetHandle());
    side->Parent = fHandle;
    side->System = fSystemHandle;
    return side;
}

// Only checks that the container holds at least one record of this object's type; nothing is
// copied. The filtered child is deleted before each later Raise. Its deletion hands back to the
// container whatever it changed.
bool TDataBasis::Paste(TRecordContainer* container, AnsiString&) {
    DB_TRACE("TDataBasis::Paste");
    const AnsiString prefix = GetName(true) + ":\n";
    TRecordContainer* filtered = container ? container->Filter("Typ", GetDatentyp()) : nullptr;
    if (!filtered)
        Raise(kErrImport, prefix + LibraryText(208), __LINE__);
    if (filtered->Count() == 0) {
        delete filtered;
        Raise(kErrImport, prefix + LibraryText(209), __LINE__);
    }
    TDatenStruktur* first = filtered->GetFirst();
    bool found = first != nullptr;
    delete filtered;
    if (!found)
        Raise(kErrImport, prefix + LibraryText(209), __LINE__);
    return true;
}

bool TDataBasis::Reset(AnsiString&) {
    KAVRIN_TRACE_CLASS("TDataBasis::Reset", kDataBasisSource, 256);
    return true;
}

// A positive handle selects the record with that handle, whatever its type. Otherwise the first
// record of this object's type in key order is used.
bool TDataBasis::Import(TRecordContainer* container, bool, bool, AnsiString&, int handle) {
    DB_TRACE("TDataBasis::Import");
    const AnsiString prefix = GetName(true) + ":\n";
    TDatenStruktur found;
    if (handle > 0) {
        if (!container || !container->Find("Handle", handle, found))
            Raise(kErrImport, prefix + LibraryText(210) + std::to_string(handle), __LINE__);
    } else {
        TRecordContainer* filtered = container ? container->Filter("Typ", GetDatentyp()) : nullptr;
        if (!filtered)
            Raise(kErrImport, prefix + LibraryText(208), __LINE__);
        TDatenStruktur* first = filtered->Count() ? filtered->GetFirst() : nullptr;
        // The record is copied out before the filtered child is deleted, because first points into
        // the child's own map.
        if (first)
            found = *first;
        delete filtered;
        if (!first)
            Raise(kErrImport, prefix + LibraryText(209), __LINE__);
    }
    SetPosId(found.ParamN(1));
    fParentHandle = found.Parent;
    return true;
}

// Scales by 10^decimals and rounds halves away from zero. For 1.25 with 1 decimal, 12.5 becomes
// 13; for -1.25 it becomes -13.
int TDataBasis::MakeDoubleToInt(double value, int decimals) {
    double x = value * std::pow(10.0, decimals);
    double r = std::trunc(value > 0 ? x + 0.5 : x - 0.5);
    // Out of range (or not a number) the nearest integer limit, never an undefined conversion.
    if (!(r >= INT32_MIN))
        return INT32_MIN;
    if (r > INT32_MAX)
        return INT32_MAX;
    return static_cast<int>(r);
}

// The reverse scaling: 13 with 1 decimal gives 1.3.
double TDataBasis::MakeIntToDouble(int value, int decimals) { return value / std::pow(10.0, decimals); }

} // namespace kavrin
