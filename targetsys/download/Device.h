#pragma once
// TDevice: one CPU of a download target with its memory segments, read from the compiler
// output; it writes the device's project id and downloads its segments.
// TEtsDevice: the whole target: the device list, the set-up calls forwarded to every device,
// the download of all devices and the old-data file of the last download.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "targetsys/download/Filehandling.h"
#include "targetsys/download/Speicher.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TDevice {
public:
    TDevice(TZielsystem* pZs, std::string sDevice, uint16_t wDeviceNr);
    ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    void Einlesen();
    void PropertyEinlesen(const std::string& sSegment, TEnumSegmentTyp eSegment, const std::vector<std::string>& lines);
    void MemoryEinlesen(const std::string& sSegment, TEnumSegmentTyp eSegment, const std::vector<std::string>& lines);
    void FreeListSpeicher();

    void DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSegment, uint16_t wSegmentNr);
    void SetIstProjectId(uint16_t wDevice, uint32_t dwId);
    void SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart, uint32_t dwEnde,
                      uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme, TEnumDownloadInit eInit,
                      uint32_t dwPagePerCluster, uint32_t dwPageSize);
    void SetProjektIdMemoryAccess(uint16_t wDevice, TEnumMemoryTyp eMem, uint32_t dwAddr, bool bSwap);
    TSpeicher* GetSpeicher(const std::string& sName);
    void ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, platform::TMemoryStream* pStream);
    void DatenErfassen();
    bool ReadFromStream(platform::TStream* pStream);
    void WriteToStream(platform::TStream* pStream);
    void WriteProjectId(uint32_t dwId, const std::string& sInfo);
    void Download(TEnumDownloadMode eMode);

    TZielsystem* pZs;
    std::string sDevice;
    uint16_t wDeviceNr;
    TEnumMemoryTyp eProjektIdMemory = mtDefault;
    uint32_t dwProjektIdAddr = 0;
    bool bProjektIdSwap = false;
    bool bProjektIdMemoryAccess = false;
    std::vector<std::unique_ptr<TSpeicher>> Speicher;

private:
    void Trace(const char* func);
};

class TEtsDevice {
public:
    explicit TEtsDevice(TZielsystem* pZs);
    ~TEtsDevice();
    TEtsDevice(const TEtsDevice&) = delete;
    TEtsDevice& operator=(const TEtsDevice&) = delete;

    void Einlesen();
    void FreeListDevice();
    void DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSegment, uint16_t wSegmentNr);
    void SetIstProjectId(uint16_t wDevice, uint32_t dwId);
    void SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart, uint32_t dwEnde,
                      uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme, TEnumDownloadInit eInit,
                      uint32_t dwPagePerCluster, uint32_t dwPageSize);
    void SetProjektIdMemoryAccess(uint16_t wDevice, TEnumMemoryTyp eMem, uint32_t dwAddr, bool bSwap);
    TSpeicher* GetSpeicher(const std::string& sName);
    void ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, platform::TMemoryStream* pStream);
    void DatenErfassen();
    // Downloads every device that the setting [Debug No Download for] Device<n> does not skip.
    void Download(TEnumDownloadMode eMode);
    // True when the old-data file of the device's current project id was found and read.
    bool DatenReadFromFile(const std::string& sText = "");
    // Writes the old-data file of this download under the new project id.
    void DatenWriteToFile(const std::string& sText = "");

    TZielsystem* pZs;
    std::vector<std::unique_ptr<TDevice>> Devices;
    TFilehandling Filehandling;
    // The mode of the last Download; after dlmNoDownload the old-data file is not written.
    TEnumDownloadMode eLetzterMode = dlmUndefined;

private:
    void Trace(const char* func);
};

} // namespace holmar
