/*
 * Parses the two kinds of segment descriptor line and names a segment's enum values for trace
 * lines and old-data section names. Each line is split into whitespace-separated words, and each
 * number word is read digit by digit. ParseDataZeile and ParsePropertyZeile throw on any line that
 * does not yield the full set of values. The OldData*Lines writers produce their lines in the same
 * word order and bases, so what they write reads back through the parsers.
 */
#include "targetsys/download/SpeicherBeschreibung.h"

#include <sstream>
#include <vector>

#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"

namespace holmar {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    // Splits on any run of whitespace, so the two spaces after "Data:" in the compiler output give
    // no empty word.
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// A whole word as a number of the base; false for anything else or a value beyond 32 bits.
bool Number(const std::string& word, int base, uint64_t& value) {
    // Words over 16 characters are refused at once. The 32-bit check after every digit keeps value
    // at most 0xFFFFFFFF times 16 plus 15, so it never wraps 64 bits.
    if (word.empty() || word.size() > 16) return false;
    value = 0;
    for (char c : word) {
        int d;
        // No sign or prefix is accepted, and letters are refused in base 10, so "0x10", "-1" and
        // "1A" in base 10 all fail.
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        value = value * base + d;
        if (value > 0xFFFFFFFFull) return false;
    }
    return true;
}

} // namespace

bool IstDataZeile(const std::string& line) { return line.compare(0, 6, "Data: ") == 0; }
bool IstPropertyZeile(const std::string& line) { return line.compare(0, 11, "SX Property") == 0; }

TDataBeschreibung ParseDataZeile(const std::string& line) {
    const auto w = Words(line);
    static const int bases[7] = {16, 16, 16, 10, 16, 16, 16};
    uint64_t v[7] = {};
    size_t n = 0;
    while (n < 7 && n + 1 < w.size() && Number(w[n + 1], bases[n], v[n])) ++n;
    if (n != 7) ZS_THROW(Text(TXT_ZIELSYSTEM), "sscanf-Error: nScann != 7", "", "TSpeicher::EinlesenMemory");
    TDataBeschreibung d;
    d.dwStart = uint32_t(v[0]);
    d.dwEnde = uint32_t(v[1]);
    d.dwOffset = uint32_t(v[2]);
    // eInit keeps its low 8 bits through the conversion, and bInit through the mask: "1FF" gives
    // 0xFF.
    d.eInit = uint8_t(v[3]);
    d.bInit = uint8_t(v[4] & 0xFF);
    d.dwPagePerCluster = uint32_t(v[5]);
    d.dwPageSize = uint32_t(v[6]);
    // The product is formed in 64 bits so the check itself cannot wrap. 0x10 pages of 0x100 give a
    // 0x1000-byte cluster, while 0x10000 by 0x10000 is refused.
    if (d.dwPagePerCluster == 0 || d.dwPageSize == 0 || uint64_t(d.dwPagePerCluster) * d.dwPageSize > 0xFFFFFFFFull)
        ZS_THROW(Text(TXT_ZIELSYSTEM),
                 Format("dwPagePerCluster=0x%X dwPageSize=0x%X invalid", d.dwPagePerCluster, d.dwPageSize), line,
                 "TSpeicher::EinlesenMemory");
    return d;
}

TPropertyBeschreibung ParsePropertyZeile(const std::string& line) {
    const auto w = Words(line);
    TPropertyBeschreibung p;
    size_t n = 0;
    uint64_t v[3] = {};
    // w[0] and w[1] are the keywords and w[2] is the mask. A mask longer than 255 characters
    // leaves n at 0 and so raises.
    if (w.size() > 2 && w[2].size() <= 255) {
        p.sMask = w[2];
        // n counts the mask as its first value, so the three hex words from w[3] on go into v[0]
        // to v[2]. n reaches 4 only when all three are read.
        n = 1;
        while (n < 4 && n + 2 < w.size() && Number(w[n + 2], 16, v[n - 1])) ++n;
    }
    if (n != 4) ZS_THROW(Text(TXT_ZIELSYSTEM), "sscanf-Error: nScann != 4", "", "TSpeicher::EinlesenProperty");
    // Only the low 16 bits of the PID are kept, and start and end are not compared.
    p.wPid = uint16_t(v[0] & 0xFFFF);
    p.dwStart = uint32_t(v[1]);
    p.dwEnde = uint32_t(v[2]);
    return p;
}

std::string GetDownloadModeName(unsigned mode) {
    switch (mode) {
    case 0: return "Undefined";
    case 1: return "All";
    case 2: return "Fast";
    case 3: return "Normal";
    case 99: return "NoDownload";
    // For example, 5 gives "unknown Mode (0x05)".
    default: return Format("unknown Mode (0x%02X)", mode);
    }
}

std::string GetDeviceName(uint16_t wDeviceNr) { return Format("CPU%d", int(wDeviceNr)); }

std::string GetSegmentName(int eSegment, uint16_t wSegmentNr) {
    std::string s;
    switch (eSegment) {
    case 0: s = "Bcu"; break;
    case 1: s = "Firmware"; break;
    case 2: s = "Plugin"; break;
    case 3: s = "Application"; break;
    case 4: s = "Parameter"; break;
    case 100: s = "Property"; break;
    // The segment type arrives as an int, so both -1 and 0xFF map to "Undefined".
    case -1:
    case 0xFF: s = "Undefined"; break;
    default: s = "TEnumSegmentTyp::smt<\?\?\?>"; break;
    }
    // A segment number of 0 adds nothing: Application with 0 gives "Application", and with 2 gives
    // "Application2".
    if (wSegmentNr) s += std::to_string(wSegmentNr);
    return s;
}

std::string GetMemoryName(int eMemory, uint16_t wMemoryNr) {
    std::string s;
    switch (eMemory) {
    case 0: s = "Default"; break;
    case 1: s = "Ram"; break;
    case 2: s = "Eeprom"; break;
    case 3: s = "Flash"; break;
    case 9: s = "Property"; break;
    default: s = "TEnumMemoryTyp::mt<\?\?\?>"; break;
    }
    if (wMemoryNr) s += std::to_string(wMemoryNr);
    return s;
}

std::string GetPropertyName(uint16_t wPid) {
    switch (wPid) {
    case 0: return "DeviceObject";
    case 1: return "AddressTable";
    case 2: return "AssocTable";
    case 3: return "Application";
    default: return "PropertyObjectId<\?\?\?>";
    }
}

std::string GetInitName(unsigned eInit) {
    if (eInit == 0) return "edmCopy";
    if (eInit == 1) return "edmInit";
    return Format("edm\?\?\?=%ddez", int(eInit));
}

std::string OldDataSectionName(uint16_t wDeviceNr, int eSegment, uint16_t wSegmentNr, int eMemory,
                               uint16_t wMemoryNr, uint16_t wPid) {
    // A property segment is named by its PID, not by its memory: device 0, segment number 0 and
    // PID 1 give "Device/0/Property/AddressTable".
    if (eSegment == smtProperty)
        return Format("Device/%u/%s/%s", unsigned(wDeviceNr), GetSegmentName(eSegment, wSegmentNr).c_str(),
                      GetPropertyName(wPid).c_str());
    // Device 0, Application segment 0 and Eeprom memory 0 give "Device/0/Application/0/Eeprom/0".
    return Format("Device/%u/%s/%u/%s/%u", unsigned(wDeviceNr), GetSegmentName(eSegment, wSegmentNr).c_str(),
                  unsigned(wSegmentNr), GetMemoryName(eMemory, wMemoryNr).c_str(), unsigned(wMemoryNr));
}

std::string OldDataMemoryLines(uint32_t dwAddrStart, uint32_t dwAddrEnd, uint32_t dwOffset, unsigned eInit,
                               uint8_t bInit, uint32_t dwPagePerCluster, uint32_t dwPageSize) {
    // The header line ends in CR LF and the Data line does not. Numbers are unpadded upper-case
    // hex, except eInit in decimal, which matches the bases ParseDataZeile expects: start 0x100,
    // end 0x1FF, offset 0 and eInit 1 begin "Data: 100 1FF 0 1".
    return "#Data: dwStart dwEnd dwOffset eInit bInit dwPagePerCluster dwPageSize\r\n" +
           Format("Data: %lX %lX %lX %d %X %lX %lX", (unsigned long)dwAddrStart, (unsigned long)dwAddrEnd,
                  (unsigned long)dwOffset, int(eInit), unsigned(bInit), (unsigned long)dwPagePerCluster,
                  (unsigned long)dwPageSize);
}

std::string OldDataPropertyLines(uint16_t wPid, uint32_t dwAddrStart, uint32_t dwAddrEnd) {
    // The mask word is fixed, and the PID is padded to four hex digits, so PID 2 gives "0002".
    return "SX Comment Mask PID_OBJECT_ID dwStart dwEnd\r\n" +
           Format("SX Property %s %04lX %lX %lX", "BIM112", (unsigned long)wPid, (unsigned long)dwAddrStart,
                  (unsigned long)dwAddrEnd);
}

} // namespace holmar
