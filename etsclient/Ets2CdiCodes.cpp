/*
 * Maps the client's function codes to printable names and to reply timeouts, and tells whether a
 * raw code number belongs to a fixed set of tool commands. The three are independent free
 * functions that share nothing but constants. FktName falls back to the same "FKT_?" text that
 * RunCo reports for a code it cannot find. ReplyTimeout supplies the wait that RunCo hands to Run
 * for each request that awaits a reply.
 */
#include "etsclient/Ets2CdiCodes.h"

namespace esmund {

namespace {

// Pairs a code with the text of its constant's name, for use in messages.
struct NamedCode {
    std::uint16_t code;
    const char* name;
};

// FktName scans this table linearly, so order only matters for a code listed twice, which would
// show its first name. A code missing here prints as "FKT_?".
constexpr NamedCode kNames[] = {
    {FKT_GetEtsInfo, "FKT_GetEtsInfo"},
    {FKT_ClBlobWrite, "FKT_ClBlobWrite"},
    {FKT_ClBlobRead, "FKT_ClBlobRead"},
    {FKT_EibExecuteProcedure, "FKT_EibExecuteProcedure"},
    {FKT_EibDbDoDownload2, "FKT_EibDbDoDownload2"},
    {FKT_EibGetRomMask, "FKT_EibGetRomMask"},
    {FKT_EibSetAddress, "FKT_EibSetAddress"},
    {FKT_EibStartComm, "FKT_EibStartComm"},
    {FKT_EibStopComm, "FKT_EibStopComm"},
    {FKT_EibResetEibBcu, "FKT_EibResetEibBcu"},
    {FKT_EibWriteMem, "FKT_EibWriteMem"},
    {FKT_EibReadMem, "FKT_EibReadMem"},
    {FKT_EibWriteMemBlock, "FKT_EibWriteMemBlock"},
    {FKT_EibReadMemBlock, "FKT_EibReadMemBlock"},
    {FKT_EibWriteUserMemBlock, "FKT_EibWriteUserMemBlock"},
    {FKT_EibReadUserMemBlock, "FKT_EibReadUserMemBlock"},
    {FKT_EibWriteEibProperty, "FKT_EibWriteEibProperty"},
    {FKT_EibWriteEibCtrlProperty, "FKT_EibWriteEibCtrlProperty"},
    {FKT_EibReadEibProperty, "FKT_EibReadEibProperty"},
    {FKT_DalGetDeviceData, "FKT_DalGetDeviceData"},
    {FKT_DalGetDeviceObjectData, "FKT_DalGetDeviceObjectData"},
    {FKT_DalGetDeviceParamData, "FKT_DalGetDeviceParamData"},
    {FKT_DalGetDeviceProgData, "FKT_DalGetDeviceProgData"},
    {FKT_DalGetCommunicationObjectData, "FKT_DalGetCommunicationObjectData"},
    {FKT_DalGetParameterData, "FKT_DalGetParameterData"},
    {FKT_DalGetSubGroupToObjectData, "FKT_DalGetSubGroupToObjectData"},
    {FKT_DalGetLineData, "FKT_DalGetLineData"},
    {FKT_DalGetAreaData, "FKT_DalGetAreaData"},
    {FKT_DalGetMainGroupData, "FKT_DalGetMainGroupData"},
    {FKT_DalGetMiddleGroupData, "FKT_DalGetMiddleGroupData"},
    {FKT_DalGetSubGroupData, "FKT_DalGetSubGroupData"},
    {FKT_DalGetProjectData, "FKT_DalGetProjectData"},
    {FKT_DalGetProgramDescriptionData, "FKT_DalGetProgramDescriptionData"},
    {FKT_CoSetDeviceParameterValueLong, "FKT_CoSetDeviceParameterValueLong"},
    {FKT_CoLinkObjectToSubGroup, "FKT_CoLinkObjectToSubGroup"},
    {FKT_CoUnlinkObjectFromSubGroup, "FKT_CoUnlinkObjectFromSubGroup"},
    {FKT_CoCreateGroupAddress, "FKT_CoCreateGroupAddress"},
    {FKT_CoSetDeviceParameterValueString, "FKT_CoSetDeviceParameterValueString"},
    {FKT_CoMeterDlgOpen, "FKT_CoMeterDlgOpen"},
    {FKT_CoMeterDlgClose, "FKT_CoMeterDlgClose"},
    {FKT_CoMeterSetPosition, "FKT_CoMeterSetPosition"},
    {FKT_CoMeterSetCaption, "FKT_CoMeterSetCaption"},
    {FKT_CoMeterSetText, "FKT_CoMeterSetText"},
    {FKT_CoMeterSetText1, "FKT_CoMeterSetText1"},
    {FKT_CoMeterSetText2, "FKT_CoMeterSetText2"},
    {FKT_SqlSetCommObjectFunction, "FKT_SqlSetCommObjectFunction"},
    {FKT_SqlSetCommObjectName, "FKT_SqlSetCommObjectName"},
    {FKT_SqlSetCommObjectNumber, "FKT_SqlSetCommObjectNumber"},
    {FKT_SqlSetDeviceObjectCommFlag, "FKT_SqlSetDeviceObjectCommFlag"},
    {FKT_SqlSetDeviceObjectNumber, "FKT_SqlSetDeviceObjectNumber"},
    {FKT_SqlSetDeviceObjectReadFlag, "FKT_SqlSetDeviceObjectReadFlag"},
    {FKT_SqlSetDeviceObjectTransFlag, "FKT_SqlSetDeviceObjectTransFlag"},
    {FKT_SqlSetDeviceObjectType, "FKT_SqlSetDeviceObjectType"},
    {FKT_SqlSetDeviceObjectUpdateFlag, "FKT_SqlSetDeviceObjectUpdateFlag"},
    {FKT_SqlSetDeviceObjectVisible, "FKT_SqlSetDeviceObjectVisible"},
    {FKT_SqlSetDeviceObjectWriteFlag, "FKT_SqlSetDeviceObjectWriteFlag"},
    {FKT_SqlSetMainGroupName, "FKT_SqlSetMainGroupName"},
    {FKT_SqlSetMiddleGroupName, "FKT_SqlSetMiddleGroupName"},
    {FKT_SqlSetSubGroupName, "FKT_SqlSetSubGroupName"},
    {FKT_SqlSetSubGroupToObjectSendFlag, "FKT_SqlSetSubGroupToObjectSendFlag"},
};

} // namespace

// Returns a pointer to a string literal, so the result lives for the whole program and needs no
// freeing. Unknown codes give "FKT_?".
const char* FktName(std::uint16_t code) {
    for (const auto& n : kNames)
        if (n.code == code)
            return n.name;
    return "FKT_?";
}

// Memory writes and reads get 30000, the plain block read gets 20000, and every other code gets
// 10000. That includes the Co and Sql codes, for which RunCo asks only when a reply is awaited.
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

// Compares against literal numbers rather than named constants, and returns true only for these
// twenty values. The ranges have gaps: 1501 is listed but 1500 is not, so 1500 returns false.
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
