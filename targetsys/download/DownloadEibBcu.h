#pragma once
// Downloads for devices outside the download command protocol: the memory image of a BCU1 in
// one ADM1 program run by the tool, and one interface object of a property device through
// the KNX load state machine (load controls on property 5, a masked memory write, a restart
// through property 6 for the application).
#include <cstdint>
#include <memory>

#include "targetsys/download/HexFileData.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TDownloadEibBcu1 {
public:
    explicit TDownloadEibBcu1(TZielsystem* pZs) : pZs(pZs) {}
    // Leaves out the bytes a BCU1 must not get, and builds the program.
    void Aufbereitung(THexFileData* pData);
    // The run's result: false for a failed run.
    bool Uebertragung();

    std::unique_ptr<TADM1> pADM1;
    TZielsystem* pZs;
};

class TDownloadEibProperty {
public:
    TDownloadEibProperty(TZielsystem* pZs, uint32_t dwRamStart, uint32_t dwRamSize, uint32_t dwEepromStart,
                         uint32_t dwEepromSize);
    void Aufbereitung(THexFileData* pData, uint16_t wObjectIdx);
    void Unload();
    void Uebertragung();

    uint16_t MaxRepeat = 3;
    uint32_t DelayAfterEibError = 1000;
    uint32_t dwRamStart, dwRamSize, dwEepromStart, dwEepromSize;
    TZielsystem* pZs;
    THexFileData* pData = nullptr;
    uint16_t wObjectIdx = 0;

private:
    void Request(const uint8_t (&frame)[10], uint16_t wProperty, uint8_t bExpected, const char* text);
    void Retry();
    void CheckObject() const;
};

} // namespace holmar
