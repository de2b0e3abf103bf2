/*
 * Declares the adapter that makes the ETS2 client object usable wherever the framework expects an
 * IEtsClient, overriding every request of the interface with a forwarding call. It stores only a
 * raw pointer to the client, which it neither creates nor deletes.
 */
#pragma once
// The framework's view (IEtsClient) of the engineering tool's client object.
#include "etsclient/Ets2Cdi.h"
#include "targetsys/framework/EtsClient.h"

namespace holmar {

class TEtsClientCdi : public IEtsClient {
public:
    // cdi may be null; the adapter is then still usable, and every request fails. The caller must
    // keep the client alive for as long as the adapter is used.
    explicit TEtsClientCdi(esmund::TEts2Cdi_Extended1* cdi) : cdi_(cdi) {}
    // Gives back the wrapped pointer for calls outside IEtsClient; it may be null.
    esmund::TEts2Cdi_Extended1* Cdi() const { return cdi_; }

    bool GetEtsInfoWorkPath(std::string& sInfo1) override;
    bool ProfileRead(const std::string& section, const std::string& key, const std::string& def,
                     std::string& value) override;
    bool ProfileWrite(const std::string& section, const std::string& key, const std::string& value) override;
    std::string GetModulName() override;

    int EibSetAddress(uint16_t wFirst, uint16_t wPa) override;
    int EibStartComm() override;
    int EibStopComm() override;
    int EibGetRomMask(uint16_t* pMask) override;
    int EibReadMemBlock(uint8_t* pImage, uint16_t wBase, uint16_t wMemStart, uint16_t wMemEnd) override;
    int EibWriteMemBlock(uint8_t* pImage, uint16_t wBase, uint16_t wMemStart, uint16_t wMemEnd, uint8_t* pMask) override;
    int EibResetEibBcu(uint16_t wPa) override;
    int EibReadUserMemBlock(uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde) override;
    int EibWriteUserMemBlock(uint8_t* pDaten, uint32_t BufStart, uint32_t MemStart, uint32_t MemEnde,
                             uint8_t* pPatch) override;
    int EibReadEibProperty(uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID, uint16_t wStartIndex,
                           uint16_t cElements, uint16_t cbElement) override;
    int EibWriteEibCtrlProperty(uint8_t* pBuffer, uint16_t wObjectIdx, uint16_t wPropertyID, uint8_t bExpected) override;
    int EibExecuteProcedure(void* hWnd, uint16_t wPa, int bLocal, const uint8_t* pProc,
                            const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pImage) override;
    int EibDbDoDownload2(void* hWnd, long lDeviceId, uint16_t wNewPhysAddr, uint16_t wOldPhysAddr, void* pProg,
                         uint16_t wMode) override;

private:
    // Not owned: the implicit destructor leaves the client alone.
    esmund::TEts2Cdi_Extended1* cdi_;
};

} // namespace holmar
