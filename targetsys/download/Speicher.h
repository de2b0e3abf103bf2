#pragma once
// TSpeicher: one memory segment of one CPU of a download target. It holds the address window
// of one memory type with two images, NewData (what is to go into the device) and OldData
// (what the last download left there), reads its description and content from the compiler
// output the target system holds, and writes and reads its own section of the old-data file.
//
// A segment without a descriptor has no images; every set-up replaces both with empty ones.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "targetsys/download/HexFileData.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {

class TSpeicher {
public:
    TSpeicher(TZielsystem* pZs, std::string sListe, uint16_t wDeviceNr, TEnumSegmentTyp eSegment, uint16_t wSegmentNr,
              TEnumMemoryTyp eMemory, uint16_t wMemoryNr);
    ~TSpeicher();
    TSpeicher(const TSpeicher&) = delete;
    TSpeicher& operator=(const TSpeicher&) = delete;

    // Reads the descriptor from the segment's section of the compiler output.
    void Einlesen();
    void EinlesenMemory();
    void EinlesenProperty();

    // Each acts only when the device and types given are the segment's own.
    void SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart, uint32_t dwEnde,
                      uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme, TEnumDownloadInit eInitNeu,
                      uint32_t dwPagePerClusterNeu, uint32_t dwPageSizeNeu);
    void SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, const std::string& sMask, uint16_t wPidNeu,
                      uint32_t dwStart, uint32_t dwEnde);
    void DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSeg, uint16_t wSegment);
    void SetIstProjectId(uint16_t wDevice, uint32_t dwId);
    // Fills OldData from a stream of plain hex records (no section marker); failures are traced
    // and swallowed, a null stream does nothing.
    void ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, platform::TMemoryStream* pStream);
    // Fills NewData from the data sections the segment's lines name.
    void DatenErfassen();
    // Reads the segment's section of the old-data file into OldData; true when read or skipped.
    bool ReadFromStream(platform::TStream* pStream);
    // Appends the segment's section of the old-data file (nothing for a skipped segment or one
    // without images).
    void WriteToStream(platform::TStream* pStream);

    // Property segments: the unload event of the KNX load control, repeated up to MaxRepeat.
    void Unload();
    // Sends the segment: Fast, Normal or All with fallback for user segments.
    void Download(TEnumDownloadMode eMode);
    void DownloadUser(TEnumDownloadMode eMode);
    bool DataForBcu();
    void PropertyForBcu();

    TSpeicher* GetSpeicher(const std::string& sName);

    // The segment's section name in the old-data file.
    std::string OldDataSection() const;

    static std::string GetDownloadModeName(unsigned mode);
    std::string GetDeviceName() const;
    std::string GetSegmentName() const;
    std::string GetMemoryName() const;
    std::string GetPropertyName() const;
    std::string GetSpeicherNamen() const;

    uint16_t MaxRepeat;
    uint32_t DelayAfterEibError;
    std::string sListe;
    TZielsystem* pZs;
    bool PatchDataAlsByte;
    uint16_t wDeviceNr, wSegmentNr, wMemoryNr;
    TEnumSegmentTyp eSegment;
    TEnumMemoryTyp eMemory;
    uint32_t dwIstProjectId = 0;
    uint16_t wPid = 0;
    bool bDoNotHandle = false;
    TEnumDownloadInit eInit = edmCopy;
    uint32_t dwPagePerCluster = 0;
    uint32_t dwPageSize = 0;
    std::unique_ptr<THexFileData> OldData, NewData;
    std::unique_ptr<std::vector<std::string>> Liste;

private:
    void Begin(const char* func, const std::string& params);
    void Indented(const std::string& s);
    void MakeImages(uint32_t dwStart, uint32_t dwEnde, uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme);
    void ReadSection();
    std::string ListeParams() const;
};

} // namespace holmar
