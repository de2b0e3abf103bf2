#pragma once
// The messages through which a data object asks its host window, and the record of message
// 1161. The record is a native structure: it travels by address within the process only.
#include <cstdint>

#include "basic/Export.h"
#include "platform/bus/MessageBus.h"

namespace kavrin {

class TDataBasis;

enum : platform::UINT {
    KM_GETDATAPOINTER = platform::WM_USER + 101,    // 1125 wParam handle
    KM_GETNEBENDATENSATZ = platform::WM_USER + 103, // 1127 wParam system<<16|handle, lParam Next
    KM_DELETEDS = platform::WM_USER + 104,          // 1128 wParam system<<16|parent, lParam handle
    KM_WRITTEN = platform::WM_USER + 106,           // 1130 posted
    KM_GETHANDLEMANAGER = platform::WM_USER + 107,  // 1131 answer TEibHandle*
    KM_DATENTRANSPORT = platform::WM_USER + 137,    // 1161 lParam tagRecDatenTransport*
    KM_GETDATENSATZ = platform::WM_USER + 140,      // 1164
    KM_SHOWGLOBALPARAMETERTAG = platform::WM_USER + 184, // 1208
};

enum : std::uint8_t {
    kCmdModifyObject = 8,
    kCmdFolderName = 15,
    kCmdObjectsOfType = 16,
};

struct KAVRIN_EXPORT tagRecDatenTransport {
    std::int32_t SenderHandle = 0;
    std::uint8_t Command = 0;
    TDataBasis* Sender = nullptr;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;
    AnsiString Text;
    std::int32_t Reserved3 = 0;
    std::int32_t Reserved4 = 0;
    void* Data1 = nullptr;
    void* Data2 = nullptr;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int32_t Value3 = 0;
    bool Flag = false;
};

} // namespace kavrin
