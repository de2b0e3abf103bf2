#pragma once
// The descriptor lines of a memory segment's section in the compiler output and the names a
// segment gives its values in trace lines, progress lines and section names.
#include <cstdint>
#include <string>

#include "targetsys/framework/Zielsystem.h"

namespace holmar {

// "Data:  dwStart dwEnde dwOffset eInit bInit dwPagePerCluster dwPageSize" (hex but eInit).
struct TDataBeschreibung {
    uint32_t dwStart = 0, dwEnde = 0, dwOffset = 0;
    uint8_t eInit = 0;
    uint8_t bInit = 0;
    uint32_t dwPagePerCluster = 0, dwPageSize = 0;
};

// True when the line is a memory descriptor (it begins with "Data: ").
bool IstDataZeile(const std::string& line);
// Reads a memory descriptor. Fewer than seven numbers raise "sscanf-Error: nScann != 7"; a
// value beyond 32 bits, a page size or cluster of 0, or a cluster of more than 4 GB are
// refused, so that the downloaders never divide by zero or wrap.
TDataBeschreibung ParseDataZeile(const std::string& line);

// "SX Property <mask> <pid> <start> <end>" (hex numbers).
struct TPropertyBeschreibung {
    std::string sMask;
    uint16_t wPid = 0;
    uint32_t dwStart = 0, dwEnde = 0;
};
bool IstPropertyZeile(const std::string& line);
// Fewer than four values raise "sscanf-Error: nScann != 4".
TPropertyBeschreibung ParsePropertyZeile(const std::string& line);

std::string GetDownloadModeName(unsigned mode);
std::string GetDeviceName(uint16_t wDeviceNr);
std::string GetSegmentName(int eSegment, uint16_t wSegmentNr);
std::string GetMemoryName(int eMemory, uint16_t wMemoryNr);
std::string GetPropertyName(uint16_t wPid);
std::string GetInitName(unsigned eInit);

// The old-data file's section name of a segment: "Device/%u/%s/%s" with the property name for a
// property segment, else "Device/%u/%s/%u/%s/%u".
std::string OldDataSectionName(uint16_t wDeviceNr, int eSegment, uint16_t wSegmentNr, int eMemory,
                               uint16_t wMemoryNr, uint16_t wPid);
// The two descriptor lines that follow a section's marker, joined by CR LF.
std::string OldDataMemoryLines(uint32_t dwAddrStart, uint32_t dwAddrEnd, uint32_t dwOffset, unsigned eInit,
                               uint8_t bInit, uint32_t dwPagePerCluster, uint32_t dwPageSize);
std::string OldDataPropertyLines(uint16_t wPid, uint32_t dwAddrStart, uint32_t dwAddrEnd);

} // namespace holmar
