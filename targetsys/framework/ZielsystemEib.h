/*
 * TZielsystemEibBasis holds the single BCU steps, most taking the device address. It also holds
 * the BCU record and the retry and timing settings those steps share. TZielsystemEib builds on it
 * with connect and disconnect, the three programming overrides and the bootloader commands, each
 * taking an info text. Within the BCU record, each value has an expected (Soll) and a read (Ist)
 * entry, and two of them also have a mask. Retry, Compare, Trace and Client are the protected
 * helpers the steps have in common.
 */
#pragma once
// The EIB medium: the communication with the device's bus coupling unit (BCU) through the
// engineering tool: start and stop, target address, probing, restart, mask-version and
// manufacturer checks, SyncRate and ConfigDes correction, and the physical address.
#include <cstdint>
#include <string>

#include "targetsys/framework/Zielsystem.h"
#include "targetsys/framework/ZielsystemBasis.h"

namespace holmar {

class TZielsystemEibBasis : public TZielsystemBasis {
public:
    explicit TZielsystemEibBasis(TZielsystem* owner);

    int EibStartComm();
    int EibStopComm();
    int EibSetAddress(uint16_t wAddr);
    bool TestBcuVerbindung(uint16_t wAddr);
    void ResetBcu(uint16_t wAddr);
    bool WarteAufLayerumschaltung(uint16_t wAddr);
    void CheckBcuMaskenVersion();
    void CheckBcuHersteller();
    void ReadBcuSyncRate();
    void WriteBcuSyncRate();
    void ReadBcuConfigDes();
    void WriteBcuConfigDes();

    // Only SyncRate and ConfigDes carry a mask, the two values that have both a read and a write
    // step.
    struct TBcuMaske {
        uint8_t bSyncRate = 0, bConfigDes = 0;
    };
    struct TBcuWerte {
        uint16_t wMaskversion = 0;
        uint8_t bManufact = 0, bSyncRate = 0, bConfigDes = 0;
    };
    // Soll and Ist share the TBcuWerte layout, so Compare can be given an Ist value and the
    // matching Soll value of the same field.
    struct TBcu {
        TBcuMaske Maske;
        TBcuWerte Soll;
        TBcuWerte Ist;
    } BCU;

    const std::string sSection = "ZielsystemEib";
    // Number of tries Retry makes; a value of 0 still gives one try, as the Retry comment states.
    uint16_t MaxRepeat;
    uint16_t MaxRepeatLayerUmschaltung;
    uint32_t DelayAfterEibError;
    bool bBcuConnected = false;

protected:
    // Up to MaxRepeat tries of request (at least one); throws failText when all fail.
    template <class F>
    void Retry(const char* func, const std::string& failText, F request);
    std::string Compare(uint16_t ist, uint16_t soll) const;
    void Trace(const char* func) const;
    void TraceValue(const std::string& text) const;
    IEtsClient* Client() const;
};

class TZielsystemEib : public TZielsystemEibBasis {
public:
    explicit TZielsystemEib(TZielsystem* owner);

    void Connect();
    void Disconnect();
    bool BcuConnect();
    // Only resets the flag; nothing is sent to the device.
    void BcuDisconnect() { bBcuConnected = false; }
    bool ProgPhysAddress() override;
    bool ProgApplication() override;
    void Auslesen() override;

    void SystemInfo(const std::string& sInfo);
    void ApplicationStop(const std::string& sInfo);
    void ApplicationStart(const std::string& sInfo);
    void WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo);
    void ChecksummeGet(uint16_t* pwChecksumme, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DownloadStart(uint32_t dwAddr, uint32_t dwSize, TEnumDownloadInit eInit, uint8_t bInit,
                       const std::string& sInfo);
    void DownloadStop(const std::string& sInfo);
    void DataRead(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DataWrite(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void SelectDevice(uint16_t wDevice, const std::string& sInfo);
    void SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo);
    void Restart(const std::string& sInfo);
    void ProjectIdRead(const std::string& sInfo);
    void ProjectIdWrite(uint32_t dwProjektId, const std::string& sInfo);
    uint8_t RunStateGet(const std::string& sInfo);
    bool RunStateSet(uint8_t bRunState, uint8_t bExpected, const std::string& sInfo);

    const std::string sSectionEIB = "ZielsystemEIB";

private:
    void Prepare(const char* func);
};

} // namespace holmar
