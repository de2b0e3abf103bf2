#pragma once
// Function codes of the engineering tool's copy-data blocks, their names and reply waits.
#include <cstdint>

namespace esmund {

enum : std::uint16_t {
    FKT_GetEtsInfo = 1000,
    FKT_ClBlobWrite = 2100,
    FKT_ClBlobRead = 2101,
    FKT_EibExecuteProcedure = 5100,
    FKT_EibDbDoDownload2 = 5101,
    FKT_EibGetRomMask = 5102,
    FKT_EibSetAddress = 5200,
    FKT_EibStartComm = 5201,
    FKT_EibStopComm = 5202,
    FKT_EibResetEibBcu = 5203,
    FKT_EibWriteMem = 5300,
    FKT_EibReadMem = 5301,
    FKT_EibWriteMemBlock = 5302,
    FKT_EibReadMemBlock = 5303,
    FKT_EibWriteUserMemBlock = 5304,
    FKT_EibReadUserMemBlock = 5305,
    FKT_EibWriteEibProperty = 5400,
    FKT_EibWriteEibCtrlProperty = 5401,
    FKT_EibReadEibProperty = 5402,
};

// "FKT_" and the request's name; "FKT_?" for a code without name.
const char* FktName(std::uint16_t code);
// The reply wait of a request in ms: 30000 for the long memory transfers, 20000 for the block
// read, 10000 for the rest.
std::uint32_t ReplyTimeout(std::uint16_t code);
// True for the codes through which the tool gives the module commands (1100 to 1701).
bool IsToolCommand(std::uint16_t code);

// The acknowledge wait of every request, ms.
inline constexpr std::uint32_t kAckTimeout = 10000;

// The failure value of the bus, memory and property requests.
inline constexpr int kEibFailed = -100;

} // namespace esmund
