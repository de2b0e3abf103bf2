#pragma once
// THexFileData: the memory image of one address window of a target device, a byte image with a
// parallel patch map (0 = byte absent, anything else = present). Filled from sections of
// Intel-HEX or Motorola S1 records, written back as an Intel-HEX section, compared with the
// image of the last download, and read by the downloaders for data, checksums and counts.
//
// This is the download library's own image class; it shares nothing with the program's
// reader of the same name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/Stream.h"

namespace holmar {

class TZielsystem;

class THexFileData {
public:
    // A window dwOrgStart..dwOrgEnd (inclusive) moved by dwOffset; every data byte is bInit and
    // no byte is present. bChecksumme is the byte sum every Intel-HEX record must have (0 for
    // standard records). Raises when the end lies below the start or the moved window would
    // pass the 32-bit address range.
    THexFileData(bool bPatchDataAlsByte, uint32_t dwOrgStart, uint32_t dwOrgEnd, uint32_t dwOffset, uint8_t bInit,
                 uint8_t bChecksumme);

    uint32_t Size() const { return cbBufferSize; }
    uint8_t* Data() { return pDaten.data(); }
    uint8_t* Patch() { return pPatch.data(); }
    uint32_t AddrStart() const { return dwAddrStart; }
    uint32_t AddrEnd() const { return dwAddrEnd; }
    uint32_t Offset() const { return dwOffset; }
    uint8_t Init() const { return bInit; }
    uint8_t ChecksumByte() const { return bChecksumme; }
    uint32_t Zeilen() const { return dwZeilen; }

    // Element of the patch map or of the data image for addr; raises outside the window.
    uint8_t* GetPointer(uint8_t* buffer, uint32_t addr);
    bool IsValidAddr(uint32_t addr) const;
    uint8_t GetPatch(uint32_t addr);
    void SetPatch(uint32_t addr);
    void ClrPatch(uint32_t addr);
    uint8_t GetData(uint32_t addr);
    void SetData(uint32_t addr, uint8_t value);
    void SetOffset(uint32_t offset);

    void Insert(uint32_t addr, uint8_t value);
    // Big-endian: high byte at addr, low byte at addr + 1.
    void Insert(uint32_t addr, uint16_t value);
    void Insert(uint32_t addr, const uint8_t* buffer, uint16_t count);

    void SetPatchAllData();
    void ClrPatchAllData();
    void ClrPatchForData(uint8_t value);
    void ClrPatchForData(uint8_t value, uint32_t dwAddrVon, uint32_t dwAddrBis);
    uint32_t PatchAnzahl() const;
    uint32_t PatchAnzahl(uint32_t addr, uint32_t count);
    // start minus the byte sum of the data (absent bytes included), modulo 256 / 65536.
    uint8_t Checksumme8Bit(uint8_t start) const;
    uint8_t Checksumme8Bit(uint32_t addr, uint32_t count, uint8_t start);
    uint16_t Checksumme16Bit(uint16_t start) const;
    uint16_t Checksumme16Bit(uint32_t addr, uint32_t count, uint16_t start);
    // Fast download on a copy of the new image: keeps present only the bytes that the device
    // does not already hold with the same value; bytes the old image held and this one does not
    // are written again. False on any failure.
    bool PatchAbgleich(THexFileData* old);
    // The first absent byte whose data are not 0xFF, as a finding text; empty when there is none.
    std::string CheckPatchUndDaten(const std::string& sText);

    // Fills the tool's image segment with the window, a new copy of the data and a new mask
    // (0xFF present, 0x00 absent); the caller owns both arrays and frees them with delete[].
    void MakeSegmentDataUndMask(esmund::EIB_DOWNLOAD_IMAGE_SEGMENT* pSegment) const;

    std::unique_ptr<THexFileData> Dup() const;
    // Copies size bytes of both arrays; a size larger than the image copies only the image's size.
    void DupCopyPatchData(uint32_t size, const uint8_t* patch, const uint8_t* data);
    // Index by index: takes the other image's present bytes; returns how many replaced a
    // present byte of a different value.
    int Insert(THexFileData* other);
    void Insert(THexFileData* other, uint32_t addr, uint32_t count);
    // Takes every present byte of the other image, by address.
    void Add(THexFileData* other, const std::string& sProgress, TZielsystem* pZs);

    // Reads the records of a section (after the line "<" + section + ">"; from the stream's
    // start when the name is empty) into a fresh image.
    bool Read(platform::TStream* pStream, const std::string& sSection, const std::string& sProgress, TZielsystem* pZs);
    bool Read(const std::vector<std::string>& lines, const std::string& sSection, const std::string& sProgress,
              TZielsystem* pZs);
    // Reads a section into a temporary image of the same window and adds it to this one.
    bool ReadAdd(platform::TStream* pStream, const std::string& sSection, const std::string& sProgress,
                 TZielsystem* pZs);
    // Appends the present bytes as an Intel-HEX section; false on any failure (nothing raised).
    bool Write(platform::TStream* pStream, const std::string& sSection, const std::string& sExtraLine,
               const std::string& sProgress, TZielsystem* pZs);

    static bool ReadZeile(platform::TStream* pStream, std::string& sZeile);

    std::string Name, Info;

private:
    bool MakePatchData(platform::TStream* pStream, const std::string& sProgress, TZielsystem* pZs);
    // Returns false for the end record.
    bool AuswertungIntelHex(const std::string& line, const std::string& sProgress);
    void AuswertungS1(const std::string& line, const std::string& sProgress);
    uint8_t HexByte(const std::string& line, size_t pos, const char* func, const std::string& info) const;
    bool WriteZeile(platform::TStream* pStream, const std::string& sZeile);
    void WriteOffset(platform::TStream* pStream, uint32_t addr);
    void WriteData(platform::TStream* pStream);
    void Progress(TZielsystem* pZs, const std::string& sText);
    [[noreturn]] void Fail(int line, const char* func, const std::string& info, const std::string& msg) const;
    [[noreturn]] void ThrowGPE(uint32_t addr, const std::string& reason) const;
    uint32_t Index(uint32_t addr) const;

    uint32_t dwAddrStart, dwAddrEnd, dwOffset;
    uint8_t bInit, bChecksumme;
    uint32_t cbBufferSize;
    std::vector<uint8_t> pPatch, pDaten;
    int64_t dwRecordStart = 0;
    uint32_t dwOrgStart, dwOrgEnd;
    bool bPatchDataAlsByte;
    uint32_t dwZeilen = 0;

    // Working state of the record reader and writer.
    uint32_t dwBase = 0;
    uint32_t dwNextProgress = 0;
    uint32_t dwRecAddr = 0;
    uint8_t bRecSum = 0;
    std::string sRecText;
};

} // namespace holmar
