// The data object's messages to its host window.
#include "basic/DataBasis.h"
#include "basic/DataBasisInternal.h"
#include "basic/Exceptions.h"

namespace kavrin {

platform::LRESULT TDataBasis::SendToHost(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) {
    // Every request of the object goes to fMainHandle through here.
    return platform::SendMessageA(fMainHandle, msg, wParam, lParam);
}

platform::WPARAM TDataBasis::PackHandles(int low, int high, int line) {
    // Both handles must lie in 0 to 0xFFFF; a negative one raises instead of its sign bits
    // spilling into the other half.
    for (int h : {low, high})
        if (h < 0 || h > 0xFFFF)
            Raise(kErrHandleTooWide, "Handle does not fit into 16 bits: " + std::to_string(h), line);
    // Example: low 7 and high 3 give 0x00030007.
    return static_cast<platform::WPARAM>((static_cast<std::uint32_t>(high) << 16) | static_cast<std::uint32_t>(low));
}

TDataBasis* TDataBasis::GetDataPointerFromHandle(int handle) {
    DB_TRACE("TDataBasis::GetDataPointerFromHandle");
    // The handle goes as its 32-bit pattern; the host's answer is read as the object pointer.
    return reinterpret_cast<TDataBasis*>(
        SendToHost(KM_GETDATAPOINTER, static_cast<platform::WPARAM>(static_cast<std::uint32_t>(handle)), 0));
}

bool TDataBasis::GetPointerFromDatentyp(Datentyp type, std::list<TDataBasis*>& result, TDataBasis* start) {
    DB_TRACE("TDataBasis::GetPointerFromDatentyp");
    tagRecDatenTransport rec;
    rec.SenderHandle = fHandle;
    rec.Command = kCmdObjectsOfType;
    rec.Sender = this;
    rec.Data1 = start;
    // The host puts the found objects into result through Data2.
    rec.Data2 = &result;
    rec.Value1 = type;
    return SendToHost(KM_DATENTRANSPORT, 0, reinterpret_cast<platform::LPARAM>(&rec)) != 0;
}

bool TDataBasis::ModifyObject(int a, int b, int c, bool flag) {
    DB_TRACE("TDataBasis::ModifyObject");
    tagRecDatenTransport rec;
    rec.SenderHandle = fHandle;
    rec.Command = kCmdModifyObject;
    rec.Sender = this;
    // b goes to Value1 and a to Value2.
    rec.Value1 = b;
    rec.Value2 = a;
    rec.Value3 = c;
    rec.Flag = flag;
    return SendToHost(KM_DATENTRANSPORT, 0, reinterpret_cast<platform::LPARAM>(&rec)) != 0;
}

platform::LRESULT TDataBasis::GetDatensatz(int wParam, int lParam) {
    DB_TRACE("TDataBasis::GetDatensatz");
    return SendToHost(KM_GETDATENSATZ, static_cast<platform::WPARAM>(static_cast<std::uint32_t>(wParam)), lParam);
}

int TDataBasis::DeleteDS() {
    DB_TRACE("TDataBasis::DeleteDS");
    // Raises before any message is sent when the parent or system handle is over 16 bits.
    platform::WPARAM w = PackHandles(fParentHandle, fSystemHandle, __LINE__);
    return static_cast<int>(SendToHost(KM_DELETEDS, w, fHandle));
}

bool TDataBasis::ShowGlobalParameterTag() {
    DB_TRACE("TDataBasis::ShowGlobalParameterTag");
    // True when the host answers nonzero.
    return SendToHost(KM_SHOWGLOBALPARAMETERTAG, 0, 0) != 0;
}

} // namespace kavrin
