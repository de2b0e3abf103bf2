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

    // Project database reads.
    FKT_DalGetDeviceData = 3100,
    FKT_DalGetDeviceObjectData = 3101,
    FKT_DalGetDeviceParamData = 3102,
    FKT_DalGetDeviceProgData = 3103,
    FKT_DalGetCommunicationObjectData = 3200,
    FKT_DalGetParameterData = 3201,
    FKT_DalGetSubGroupToObjectData = 3202,
    FKT_DalGetLineData = 3203,
    FKT_DalGetAreaData = 3204,
    FKT_DalGetMainGroupData = 3300,
    FKT_DalGetMiddleGroupData = 3301,
    FKT_DalGetSubGroupData = 3302,
    FKT_DalGetProjectData = 3400,
    FKT_DalGetProgramDescriptionData = 3401,

    // Project changes.
    FKT_CoSetDeviceParameterValueLong = 4100,
    FKT_CoLinkObjectToSubGroup = 4101,
    FKT_CoUnlinkObjectFromSubGroup = 4102,
    FKT_CoCreateGroupAddress = 4103,
    FKT_CoSetDeviceParameterValueString = 4104,

    // The tool's progress meter.
    FKT_CoMeterDlgOpen = 4200,
    FKT_CoMeterDlgClose = 4201,
    FKT_CoMeterSetPosition = 4202,
    FKT_CoMeterSetCaption = 4203,
    FKT_CoMeterSetText = 4204,
    FKT_CoMeterSetText1 = 4205,
    FKT_CoMeterSetText2 = 4206,

    // Field updates of the project database.
    FKT_SqlSetCommObjectFunction = 6000,
    FKT_SqlSetCommObjectName = 6001,
    FKT_SqlSetCommObjectNumber = 6002,
    FKT_SqlSetDeviceObjectCommFlag = 6003,
    FKT_SqlSetDeviceObjectNumber = 6004,
    FKT_SqlSetDeviceObjectReadFlag = 6005,
    FKT_SqlSetDeviceObjectTransFlag = 6006,
    FKT_SqlSetDeviceObjectType = 6007,
    FKT_SqlSetDeviceObjectUpdateFlag = 6008,
    FKT_SqlSetDeviceObjectVisible = 6009,
    FKT_SqlSetDeviceObjectWriteFlag = 6010,
    FKT_SqlSetMainGroupName = 6011,
    FKT_SqlSetMiddleGroupName = 6012,
    FKT_SqlSetSubGroupName = 6013,
    FKT_SqlSetSubGroupToObjectSendFlag = 6014,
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

// The failure value of the bus, memory and property requests and the database reads.
inline constexpr int kEibFailed = -100;
// The failure value of the project changes and the field updates.
inline constexpr int kCoFailed = -1;

} // namespace esmund
