#pragma once
// What the target-system framework uses of the engineering tool's client: the tool's work
// folder, the module settings file, the module name and the bus requests. TZielsystem talks to
// the tool only through this interface; TEtsClientCdi adapts the ETS2 client object to it and
// tests put their own in its place.
#include <cstdint>
#include <string>

#include "etsclient/Ets2Cdi.h"

namespace holmar {

class IEtsClient {
public:
    virtual ~IEtsClient() = default;

    // The first text of the tool's information record; false when the tool gives none.
    virtual bool GetEtsInfoWorkPath(std::string& sInfo1) = 0;
    // One value of the module settings file (def when the key is missing); false when the
    // tool cannot be asked (value then unchanged).
    virtual bool ProfileRead(const std::string& section, const std::string& key, const std::string& def,
                             std::string& value) = 0;
    virtual bool ProfileWrite(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual std::string GetModulName() = 0;

    // Bus requests: 0 success, 1 abort by the user, any other value a failure.
    virtual int EibSetAddress(uint16_t wFirst, uint16_t wPa) = 0;
    virtual int EibStartComm() = 0;
    virtual int EibStopComm() = 0;
    virtual int EibGetRomMask(uint16_t* pMask) = 0;
    // One byte range of the BCU's memory; the bytes lie at pImage + (wMemStart - wBase).
    virtual int EibReadMemBlock(uint8_t* pImage, uint16_t wBase, uint16_t wMemStart, uint16_t wMemEnd) = 0;
    virtual int EibWriteMemBlock(uint8_t* pImage, uint16_t wBase, uint16_t wMemStart, uint16_t wMemEnd,
                                 uint8_t* pMask) = 0;
    virtual int EibResetEibBcu(uint16_t wPa) = 0;
    // User memory; the bytes lie at pDaten + (MemStart - BufStart).
    virtual int EibReadUserMemBlock(uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde) = 0;
    virtual int EibWriteUserMemBlock(uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde,
                                     uint8_t* pPatch) = 0;
    virtual int EibReadEibProperty(uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID, uint16_t wStartIndex,
                                   uint16_t cElements, uint16_t cbElement) = 0;
    virtual int EibWriteEibCtrlProperty(uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID,
                                        uint8_t bExpected) = 0;
    // Runs a download procedure (head, steps of 16 bytes) on the chain of image segments.
    virtual int EibExecuteProcedure(void* hWnd, uint16_t wPa, int bLocal, const uint8_t* pProc,
                                    const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pImage) = 0;
    virtual int EibDbDoDownload2(void* hWnd, long lDeviceId, uint16_t wNewPhysAddr, uint16_t wOldPhysAddr,
                                 void* pProg, uint16_t wMode) = 0;
};

} // namespace holmar
