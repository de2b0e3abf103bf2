/*
 * Reads the device tree out of the compiler output stream and drives its download.
 * TEtsDevice::Einlesen takes the "Device" section and builds one TDevice per line; each TDevice
 * follows its segment, segment-number, memory and memory-number sections down to TSpeicher
 * objects, which read their own content. The set-up calls carry a device number, and a TDevice
 * passes a call on to its memories only when the number is its own. Download invalidates a
 * device's project id, unloads and downloads its memories, then writes the run's id.
 * DatenReadFromFile and DatenWriteToFile move the memories' data between one memory stream and the
 * old-data file.
 */
#include "targetsys/download/Device.h"

#include <filesystem>

#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"
#include "targetsys/framework/ZielsystemProfile.h"

namespace holmar {

namespace {
// Text ids for the progress line and the log info of the two project-id writes.
constexpr int TXT_GERAET = 2238;
constexpr int TXT_MODULE_EINLESEN = 2249;
constexpr int TXT_PROJEKTID_ENTWERTEN = 2253;
constexpr int TXT_PROJEKTID_SCHREIBEN = 2254;

// Raises the target system's error with the detail and the failing method's name; every malformed
// section line goes through here, so the read stops at the first bad line.
[[noreturn]] void Internal(const std::string& detail, const char* func) {
    ZS_THROW(Text(TXT_ZIELSYSTEM), "internal error", detail, func);
}

// Lines starting with '#' are skipped at every level of the section tree; an empty line is not a
// comment.
bool IsComment(const std::string& line) { return !line.empty() && line[0] == '#'; }

// A number of the text after the prefix as the class library reads it, within 16 bits; false
// for anything else, so that no number wraps onto another device or segment.
bool Number16(const std::string& text, uint16_t& value) {
    try {
        const int64_t v = StrToInt(text);
        // The value is range-checked after conversion, so "70000" is refused instead of becoming
        // 4464 through the uint16_t cast.
        if (v < 0 || v > 0xFFFF) return false;
        value = uint16_t(v);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// Gives empty text when from lies past the end, so a line "Device" (6 characters, number read from
// index 7) does not make substr throw.
std::string Rest(const std::string& line, size_t from) { return from <= line.size() ? line.substr(from) : ""; }

struct TNamed {
    const char* name;
    int value;
};
// Segment names as they follow "<device line>/" in a section line, each mapped to its segment enum
// value.
constexpr TNamed kSegments[] = {{"Property", smtProperty}, {"Bcu", smtBcu},
                                {"Firmware", smtFirmware}, {"Plugin", smtPlugin},
                                {"Application", smtApplication}, {"Parameter", smtParameter}};
constexpr TNamed kMemories[] = {{"Default", mtDefault}, {"Ram", mtRam}, {"Eeprom", mtEeprom}, {"Flash", mtFlash}};

// Returns the value of the entry whose full path prefix + "/" + name equals the line exactly, else
// -1; with prefix "Device/1", "Device/1/Firmware" gives smtFirmware, while "Device/1/firmware"
// gives -1 because the comparison is case-sensitive.
template <size_t N>
int Lookup(const TNamed (&table)[N], const std::string& prefix, const std::string& line) {
    for (const auto& t : table)
        if (line == prefix + "/" + t.name) return t.value;
    return -1;
}
} // namespace

// ---- TDevice ----

TDevice::TDevice(TZielsystem* zs, std::string device, uint16_t nr) : pZs(zs), sDevice(std::move(device)), wDeviceNr(nr) {}

TDevice::~TDevice() = default;

void TDevice::Trace(const char* func) { pZs->pLog->Write(std::string("*** TDevice::") + func); }

void TDevice::FreeListSpeicher() {
    Trace("FreeListSpeicher");
    Speicher.clear();
}

// The list is cleared first, so a second read does not double the memories. Each non-comment line
// of the device section must name a known segment; that line's own section is then read and passed
// to PropertyEinlesen for the property segment and to MemoryEinlesen for all others.
void TDevice::Einlesen() {
    Trace("Einlesen");
    pZs->MeterText2(Format("%s-%u %s", Text(TXT_GERAET).c_str(), unsigned(wDeviceNr), Text(TXT_MODULE_EINLESEN).c_str()));
    FreeListSpeicher();
    std::vector<std::string> segments;
    // Fills segments with the lines of the section whose name is the device line.
    pZs->GetMarkenInhalt(pZs->pStream, &segments, sDevice);
    for (const auto& line : segments) {
        if (IsComment(line)) continue;
        const int seg = Lookup(kSegments, sDevice, line);
        if (seg == -1) Internal("eSegment == smtUndefined", "TDevice::Einlesen");
        std::vector<std::string> lines;
        pZs->GetMarkenInhalt(pZs->pStream, &lines, line);
        if (seg == smtProperty) PropertyEinlesen(line, TEnumSegmentTyp(seg), lines);
        else MemoryEinlesen(line, TEnumSegmentTyp(seg), lines);
    }
}

// Each non-comment line of a property section becomes one TSpeicher of type mtProperty, with
// segment and memory number 0, named by the line itself.
void TDevice::PropertyEinlesen(const std::string& /*sSegment*/, TEnumSegmentTyp eSegment,
                               const std::vector<std::string>& lines) {
    std::string joined;
    // CR LF is put between lines, not after the last one.
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    pZs->pLog->Write("ListeProperty aus TDevice::PropertyEinlesen: " + joined);
    for (const auto& line : lines) {
        if (IsComment(line)) continue;
        {
            // The braces end the TLogIndent after this one log line, before the memory reads its
            // own content.
            TLogIndent indent(pZs->pLog);
            pZs->pLog->Write(Format("sMemory=\"%s\" DeviceNr=%u SegmentNr=%u MemoryNr=%u", line.c_str(),
                                    unsigned(wDeviceNr), 0u, 0u));
        }
        auto s = std::make_unique<TSpeicher>(pZs, line, wDeviceNr, eSegment, 0, mtProperty, 0);
        s->Einlesen();
        Speicher.push_back(std::move(s));
    }
}

// Walks three levels: segment-number lines "<segment>/<n>", memory lines "<segment>/<n>/<Memory>"
// and memory-number lines ".../<Memory>/<m>". Each leaf becomes a TSpeicher named by its full
// line; "Device/1/Firmware/2/Flash/0" gives segment number 2, Flash and memory number 0.
void TDevice::MemoryEinlesen(const std::string& sSegment, TEnumSegmentTyp eSegment,
                             const std::vector<std::string>& lines) {
    for (const auto& segLine : lines) {
        if (IsComment(segLine)) continue;
        uint16_t segNr = 0;
        // Comparing sSegment.size()+1 characters checks the segment name and the slash together;
        // Number16 then reads the rest, so "Device/1/Firmware/x" or ".../70000" ends the read.
        if (segLine.compare(0, sSegment.size() + 1, sSegment + "/") != 0 ||
            !Number16(Rest(segLine, sSegment.size() + 1), segNr))
            Internal(Format("No Segment-Number found! '%s'", segLine.c_str()), "TDevice::MemoryEinlesen");
        std::vector<std::string> memLines;
        pZs->GetMarkenInhalt(pZs->pStream, &memLines, segLine);
        for (const auto& memLine : memLines) {
            if (IsComment(memLine)) continue;
            // The segment-number line is the prefix, so a memory line must be exactly, for
            // example, "Device/1/Firmware/2/Ram".
            const int mem = Lookup(kMemories, segLine, memLine);
            if (mem == -1) Internal("eMemory == mtUndefined", "TDevice::MemoryEinlesen");
            std::vector<std::string> nrLines;
            pZs->GetMarkenInhalt(pZs->pStream, &nrLines, memLine);
            for (const auto& nrLine : nrLines) {
                if (IsComment(nrLine)) continue;
                uint16_t memNr = 0;
                // Same check one level down: the memory line plus "/" and a 16-bit number.
                if (nrLine.compare(0, memLine.size() + 1, memLine + "/") != 0 ||
                    !Number16(Rest(nrLine, memLine.size() + 1), memNr))
                    Internal(Format("No Memory-Number found! '%s'", nrLine.c_str()), "TDevice::MemoryEinlesen");
                {
                    TLogIndent indent(pZs->pLog);
                    pZs->pLog->Write(Format("sMemory=\"%s\" DeviceNr=%u SegmentNr=%u MemoryNr=%u", nrLine.c_str(),
                                            unsigned(wDeviceNr), unsigned(segNr), unsigned(memNr)));
                }
                auto s = std::make_unique<TSpeicher>(pZs, nrLine, wDeviceNr, eSegment, segNr, TEnumMemoryTyp(mem),
                                                     memNr);
                s->Einlesen();
                Speicher.push_back(std::move(s));
            }
        }
    }
}

// Only the device whose number matches forwards the call; its memories receive the device number
// as well.
void TDevice::DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSegment, uint16_t wSegmentNr) {
    if (wDevice != wDeviceNr) return;
    Trace("DoNotHandleSegment");
    for (auto& s : Speicher) s->DoNotHandleSegment(wDevice, eSegment, wSegmentNr);
}

void TDevice::SetIstProjectId(uint16_t wDevice, uint32_t dwId) {
    if (wDevice != wDeviceNr) return;
    Trace("SetIstProjectId");
    for (auto& s : Speicher) s->SetIstProjectId(wDevice, dwId);
}

void TDevice::SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart,
                           uint32_t dwEnde, uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme,
                           TEnumDownloadInit eInit, uint32_t dwPagePerCluster, uint32_t dwPageSize) {
    if (wDevice != wDeviceNr) return;
    Trace("SetMemoryTyp");
    for (auto& s : Speicher)
        s->SetMemoryTyp(wDevice, eSeg, eMem, dwStart, dwEnde, dwOffset, bInit, bChecksumme, eInit, dwPagePerCluster,
                        dwPageSize);
}

// Records where WriteProjectId puts the id; without this call the device's id goes through the
// target's ProjectIdWrite.
void TDevice::SetProjektIdMemoryAccess(uint16_t wDevice, TEnumMemoryTyp eMem, uint32_t dwAddr, bool bSwap) {
    if (wDevice != wDeviceNr) return;
    Trace("SetProjektIdMemoryAccess");
    eProjektIdMemory = eMem;
    dwProjektIdAddr = dwAddr;
    bProjektIdSwap = bSwap;
    bProjektIdMemoryAccess = true;
}

// The first memory in list order that finds the name wins; nullptr when none does.
TSpeicher* TDevice::GetSpeicher(const std::string& sName) {
    Trace("GetSpeicher");
    for (auto& s : Speicher)
        if (TSpeicher* p = s->GetSpeicher(sName)) return p;
    return nullptr;
}

void TDevice::ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem,
                            platform::TMemoryStream* pStream) {
    Trace("ImportOldData");
    for (auto& s : Speicher) s->ImportOldData(wDevice, eSeg, eMem, pStream);
}

void TDevice::DatenErfassen() {
    Trace("DatenErfassen");
    for (auto& s : Speicher) s->DatenErfassen();
}

// Stops at the first memory whose read fails, so the later memories are not read from the stream.
bool TDevice::ReadFromStream(platform::TStream* pStream) {
    Trace("ReadFromStream");
    for (auto& s : Speicher)
        if (!s->ReadFromStream(pStream)) return false;
    return true;
}

void TDevice::WriteToStream(platform::TStream* pStream) {
    Trace("WriteToStream");
    for (auto& s : Speicher) s->WriteToStream(pStream);
}

// Selects this device when another one is selected, then sets bMemoryTyp to 0xFF so that the
// memory check below selects the id's memory again.
void TDevice::WriteProjectId(uint32_t dwId, const std::string& sInfo) {
    if (pZs->wDevice != wDeviceNr) {
        pZs->SelectDevice(wDeviceNr, "");
        pZs->bMemoryTyp = 0xFF;
    }
    if (bProjektIdMemoryAccess) {
        if (pZs->bMemoryTyp != uint8_t(eProjektIdMemory)) pZs->SelectMemory(eProjektIdMemory, "");
        // Bytes go low first: 0x12345678 gives 78 56 34 12, and with bProjektIdSwap the two swaps
        // reverse them to 12 34 56 78.
        uint8_t b[4] = {uint8_t(dwId), uint8_t(dwId >> 8), uint8_t(dwId >> 16), uint8_t(dwId >> 24)};
        if (bProjektIdSwap) {
            std::swap(b[0], b[3]);
            std::swap(b[1], b[2]);
        }
        pZs->DataWrite(b, dwProjektIdAddr, 4, sInfo);
    } else {
        pZs->ProjectIdWrite(dwId, sInfo);
    }
}

void TDevice::Download(TEnumDownloadMode eMode) {
    Trace("Download");
    // No download: the device keeps its id and its content, nothing is sent.
    if (eMode == dlmNoDownload) {
        TLogIndent indent(pZs->pLog);
        pZs->pLog->Write("DownloadMode: NO");
        return;
    }
    // Before the id is invalidated: a serial buffer too small for the data ends here.
    pZs->CheckClientBufferSize("TDevice::Download");
    // The order is: id set to 0xFFFFFFFF, every memory unloaded, every memory downloaded, then the
    // run's id written; an exception in between leaves the device with 0xFFFFFFFF.
    WriteProjectId(0xFFFFFFFF, Text(TXT_PROJEKTID_ENTWERTEN));
    for (auto& s : Speicher) s->Unload();
    for (auto& s : Speicher) s->Download(eMode);
    WriteProjectId(pZs->dwProjektId, Text(TXT_PROJEKTID_SCHREIBEN));
}

// ---- TEtsDevice ----

TEtsDevice::TEtsDevice(TZielsystem* zs) : pZs(zs), Filehandling(zs) {}

TEtsDevice::~TEtsDevice() = default;

void TEtsDevice::Trace(const char* func) { pZs->pLog->Write(std::string("*** TEtsDevice::") + func); }

void TEtsDevice::FreeListDevice() {
    Trace("FreeListDevice");
    Devices.clear();
}

// The "Device" section lists one line per device; a line must start with "Device", and the number
// is read from index 7, with index 6 left unchecked, so "Device/1" gives 1 while "Device1" ends
// the read.
void TEtsDevice::Einlesen() {
    Trace("Einlesen");
    FreeListDevice();
    std::vector<std::string> lines;
    pZs->GetMarkenInhalt(pZs->pStream, &lines, "Device");
    for (const auto& line : lines) {
        if (IsComment(line)) continue;
        if (line.compare(0, 6, "Device") != 0) Internal("sDevice.SubString != \"Device\"", "TEtsDevice::Einlesen");
        uint16_t nr = 0;
        if (!Number16(Rest(line, 7), nr)) Internal("No Device-Number found!", "TEtsDevice::Einlesen");
        auto d = std::make_unique<TDevice>(pZs, line, nr);
        d->Einlesen();
        Devices.push_back(std::move(d));
    }
}

void TEtsDevice::DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSegment, uint16_t wSegmentNr) {
    Trace("DoNotHandleSegment");
    for (auto& d : Devices) d->DoNotHandleSegment(wDevice, eSegment, wSegmentNr);
}

void TEtsDevice::SetIstProjectId(uint16_t wDevice, uint32_t dwId) {
    Trace("SetIstProjectId");
    for (auto& d : Devices) d->SetIstProjectId(wDevice, dwId);
}

void TEtsDevice::SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart,
                              uint32_t dwEnde, uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme,
                              TEnumDownloadInit eInit, uint32_t dwPagePerCluster, uint32_t dwPageSize) {
    Trace("SetMemoryTyp");
    for (auto& d : Devices)
        d->SetMemoryTyp(wDevice, eSeg, eMem, dwStart, dwEnde, dwOffset, bInit, bChecksumme, eInit, dwPagePerCluster,
                        dwPageSize);
}

void TEtsDevice::SetProjektIdMemoryAccess(uint16_t wDevice, TEnumMemoryTyp eMem, uint32_t dwAddr, bool bSwap) {
    Trace("SetProjektIdMemoryAccess");
    for (auto& d : Devices) d->SetProjektIdMemoryAccess(wDevice, eMem, dwAddr, bSwap);
}

TSpeicher* TEtsDevice::GetSpeicher(const std::string& sName) {
    Trace("GetSpeicher");
    for (auto& d : Devices)
        if (TSpeicher* p = d->GetSpeicher(sName)) return p;
    return nullptr;
}

void TEtsDevice::ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem,
                               platform::TMemoryStream* pStream) {
    Trace("ImportOldData");
    for (auto& d : Devices) d->ImportOldData(wDevice, eSeg, eMem, pStream);
}

void TEtsDevice::DatenErfassen() {
    Trace("DatenErfassen");
    for (auto& d : Devices) d->DatenErfassen();
}

void TEtsDevice::Download(TEnumDownloadMode eMode) {
    Trace("Download");
    eLetzterMode = eMode;
    // The id of this run may have an old-data file already, another download's (the formula
    // repeats its values): before the id goes to a device, count on to one without a file.
    // The folder is asked of the tool once, not again for every id tried.
    const std::string folder = Filehandling.ProjektPfad();
    // With ec, exists reports an error as false instead of throwing, so a path that can't be
    // checked counts as free.
    std::error_code ec;
    auto hasFile = [&](uint32_t id) { return std::filesystem::exists(TFilehandling::FullName(folder, id), ec); };
    if (hasFile(pZs->dwProjektId)) {
        const uint32_t was = pZs->dwProjektId;
        pZs->dwProjektId = TZielsystem::NextProjektID(was, hasFile);
        TLogIndent indent(pZs->pLog);
        pZs->pLog->Write(Format("%s vorhanden: dwProjektId=0x%08X", OldDataFileName(was).c_str(), pZs->dwProjektId));
    }
    // The key is built from the number, for example "Device1"; the profile value defaults to
    // false, so without the setting every device downloads.
    for (auto& d : Devices) {
        const std::string key = "Device" + std::to_string(d->wDeviceNr);
        if (pZs->pProfile->ProfileRW("Debug No Download for", key, false)) {
            TLogIndent indent(pZs->pLog);
            pZs->pLog->Write("DEBUG NODOWNLOAD: " + key);
            continue;
        }
        d->Download(eMode);
    }
}

// Every device reads, in list order, from the one stream the file was loaded into; any exception
// on the way counts as a failed read.
bool TEtsDevice::DatenReadFromFile(const std::string&) {
    Trace("DatenReadFromFile");
    try {
        platform::TMemoryStream stream;
        if (!Filehandling.ReadOldDataFromFile(&stream)) return false;
        for (auto& d : Devices) d->ReadFromStream(&stream);
        return true;
    } catch (...) {
        return false;
    }
}

void TEtsDevice::DatenWriteToFile(const std::string&) {
    Trace("DatenWriteToFile");
    // Nothing was sent: the devices hold what the old-data file already says.
    if (eLetzterMode == dlmNoDownload) {
        TLogIndent indent(pZs->pLog);
        pZs->pLog->Write("DownloadMode: NO");
        return;
    }
    platform::TMemoryStream stream;
    // The devices write in the same list order in which DatenReadFromFile reads them back.
    for (auto& d : Devices) d->WriteToStream(&stream);
    // The new file first: a save that fails must not have removed the old data already.
    Filehandling.WriteNewDataToFile(&stream);
    if (pZs->dwProjektIdIst != pZs->dwProjektId) Filehandling.DeleteOldDataFile();
}

} // namespace holmar
