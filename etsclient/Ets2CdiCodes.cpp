#include "etsclient/Ets2CdiCodes.h"

namespace esmund {

const char* FktName(std::uint16_t code) {
    switch (code) {
    case FKT_GetEtsInfo: return "FKT_GetEtsInfo";
    case FKT_ClBlobWrite: return "FKT_ClBlobWrite";
    case FKT_ClBlobRead: return "FKT_ClBlobRead";
    case FKT_EibExecuteProcedure: return "FKT_EibExecuteProcedure";
    case FKT_EibDbDoDownload2: return "FKT_EibDbDoDownload2";
    case FKT_EibGetRomMask: return "FKT_EibGetRomMask";
    case FKT_EibSetAddress: return "FKT_EibSetAddress";
    case FKT_EibStartComm: return "FKT_EibStartComm";
    case FKT_EibStopComm: return "FKT_EibStopComm";
    case FKT_EibResetEibBcu: return "FKT_EibResetEibBcu";
    case FKT_EibWriteMem: return "FKT_EibWriteMem";
    case FKT_EibReadMem: return "FKT_EibReadMem";
    case FKT_EibWriteMemBlock: return "FKT_EibWriteMemBlock";
    case FKT_EibReadMemBlock: return "FKT_EibReadMemBlock";
    case FKT_EibWriteUserMemBlock: return "FKT_EibWriteUserMemBlock";
    case FKT_EibReadUserMemBlock: return "FKT_EibReadUserMemBlock";
    case FKT_EibWriteEibProperty: return "FKT_EibWriteEibProperty";
    case FKT_EibWriteEibCtrlProperty: return "FKT_EibWriteEibCtrlProperty";
    case FKT_EibReadEibProperty: return "FKT_EibReadEibProperty";
    default: return "FKT_?";
    }
}

std::uint32_t ReplyTimeout(std::uint16_t code) {
    switch (code) {
    case FKT_EibWriteMem:
    case FKT_EibReadMem:
    case FKT_EibWriteMemBlock:
    case FKT_EibWriteUserMemBlock:
    case FKT_EibReadUserMemBlock: return 30000;
    case FKT_EibReadMemBlock: return 20000;
    default: return 10000;
    }
}

bool IsToolCommand(std::uint16_t code) {
    switch (code) {
    case 1100: case 1101: case 1102: case 1103:
    case 1200: case 1201: case 1202:
    case 1300: case 1301:
    case 1400: case 1401:
    case 1501:
    case 1600: case 1601: case 1602: case 1603: case 1604: case 1605:
    case 1700: case 1701: return true;
    default: return false;
    }
}

} // namespace esmund
