#pragma once
// The export of the EIB download for the engineering tool's host: one EIB download job per call
// with the settings store, the download log under the common documents folder, and the job's
// failures turned into the result and a message box. Nothing raised inside reaches the caller.
#include <cstdint>

#include "etsclient/Ets2Cdi.h"

namespace platform {
class TMemoryStream;
}

// True when the job ran to its end. The old data is emptied after a user abort or a protocol
// failure, so that the next download of the device is a Normal one. settingsName: the
// installation's folder level below the product folder (null for none).
extern "C" __attribute__((visibility("default"))) bool DyraDownloadEIB(
    esmund::TEts2Cdi* ets2, platform::TMemoryStream* oldData, platform::TMemoryStream* newData, void* ownerWindow,
    int32_t deviceId, uint16_t newPhysAddr, uint16_t oldPhysAddr, esmund::tagEIB_BASE_PROGRAMMING prog,
    uint16_t mode, uint32_t reserved, const char* settingsName);
