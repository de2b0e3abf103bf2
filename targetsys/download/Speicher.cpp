/*
 * TSpeicher ties one memory of one device, matched by device number, segment type and memory type,
 * to the section named sListe and to two images: NewData, what the device should hold, and
 * OldData, read back from the record that WriteToStream writes. Einlesen parses the section's
 * description lines, and SetMemoryTyp builds empty images of the described window. DatenErfassen
 * then fills NewData, and ReadFromStream or ImportOldData replace OldData. Download hands BCU data
 * and properties to the target system's downloaders and user segments to DownloadUser, which falls
 * back from Fast to Normal to Alles. Most steps return at once when bDoNotHandle is set or the
 * arguments name another memory.
 */
#include "targetsys/download/Speicher.h"

#include "platform/Tick.h"
#include "targetsys/download/DownloadEibBcu.h"
#include "targetsys/download/SpeicherBeschreibung.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Texts.h"

namespace holmar {

namespace {
// Keys passed to Text() for the meter and error texts below.
constexpr int TXT_DATEN_ERFASSEN = 2216;
constexpr int TXT_ALTE_DATEN_LESEN = 2251;
constexpr int TXT_SPEICHERN = 2260;
constexpr int TXT_ALLES = 2202;
constexpr int TXT_ADRESSTABELLE = 2200;
constexpr int TXT_OBJEKTTABELLE = 2203;
constexpr int TXT_VERBINDUNGSTABELLE = 2204;
constexpr int TXT_AUFBEREITUNG = 2205;
constexpr int TXT_UEBERTRAGUNG = 2261;
constexpr int TXT_DOWNLOAD = 2223;
constexpr int TXT_FAST = 2236;
constexpr int TXT_DOWNLOAD_NICHT_BEENDET = 2241;
constexpr int TXT_NORMAL = 2250;

std::string InternalError() { return "internal error"; }
// The BCU1's byte that its download clears first and sets to 0xFF last.
constexpr uint32_t kBcuRunError = 0x10D;
} // namespace

TSpeicher::TSpeicher(TZielsystem* zs, std::string liste, uint16_t device, TEnumSegmentTyp segment, uint16_t segmentNr,
                     TEnumMemoryTyp memory, uint16_t memoryNr)
    : sListe(std::move(liste)), pZs(zs), wDeviceNr(device), wSegmentNr(segmentNr), wMemoryNr(memoryNr),
      eSegment(segment), eMemory(memory) {
    // Retry count, pause after a bus error and the byte-patch flag come from the target system's
    // profile. The last argument gives the type and the value used when none is set (3, 1000,
    // true).
    MaxRepeat = pZs->pProfile->ProfileRW("ProtokollProperty", "MaxRepeat", uint16_t(3));
    DelayAfterEibError = pZs->pProfile->ProfileRW("ProtokollProperty", "DelayAfterEibError", uint16_t(1000));
    // Passed on to every image that MakeImages builds.
    PatchDataAlsByte = pZs->pProfile->ProfileRW("Zielsystem", "PatchDataAlsByte", true);
}

TSpeicher::~TSpeicher() = default;

// ---- trace ----

void TSpeicher::Begin(const char* func, const std::string& params) {
    // Each traced step starts with this header line, followed by its parameters one level deeper.
    pZs->pLog->Write(std::string("*** TSpeicher::") + func);
    Indented(params);
}

void TSpeicher::Indented(const std::string& s) {
    TLogIndent indent(pZs->pLog);
    pZs->pLog->Write(s);
}

std::string TSpeicher::ListeParams() const {
    return Format("sListe=\"%s\" Segment=%s Typ=%s", sListe.c_str(), GetSegmentName().c_str(),
                  GetMemoryName().c_str());
}

// ---- names ----

std::string TSpeicher::GetDownloadModeName(unsigned mode) { return holmar::GetDownloadModeName(mode); }
std::string TSpeicher::GetDeviceName() const { return holmar::GetDeviceName(wDeviceNr); }
std::string TSpeicher::GetSegmentName() const { return holmar::GetSegmentName(eSegment, wSegmentNr); }
std::string TSpeicher::GetMemoryName() const { return holmar::GetMemoryName(eMemory, wMemoryNr); }
std::string TSpeicher::GetPropertyName() const { return holmar::GetPropertyName(wPid); }
std::string TSpeicher::GetSpeicherNamen() const {
    return GetDeviceName() + " / " + GetSegmentName() + " / " + GetMemoryName();
}
std::string TSpeicher::OldDataSection() const {
    return OldDataSectionName(wDeviceNr, eSegment, wSegmentNr, eMemory, wMemoryNr, wPid);
}

// ---- reading the compiler output ----

void TSpeicher::Einlesen() {
    // Property segments are described by property lines (pid and window). All other segments are
    // described by data lines (window, offset, init byte, init mode and paging).
    if (eSegment == smtProperty) EinlesenProperty();
    else EinlesenMemory();
}

void TSpeicher::ReadSection() {
    auto lines = std::make_unique<std::vector<std::string>>();
    pZs->GetMarkenInhalt(pZs->pStream, lines.get(), sListe);
    // Liste is replaced only after GetMarkenInhalt has returned, so a throw while reading keeps
    // the previous list.
    Liste = std::move(lines);
}

void TSpeicher::EinlesenMemory() {
    Begin("EinlesenMemory", ListeParams());
    try {
        ReadSection();
        // SetMemoryTyp is called with this object's own device, segment and memory, so every data
        // line rebuilds both images. With two data lines, the window of the second one is the one
        // that remains.
        for (const auto& line : *Liste) {
            if (!IstDataZeile(line)) continue;
            const TDataBeschreibung d = ParseDataZeile(line);
            SetMemoryTyp(wDeviceNr, eSegment, eMemory, d.dwStart, d.dwEnde, d.dwOffset, d.bInit, 0,
                         TEnumDownloadInit(d.eInit), d.dwPagePerCluster, d.dwPageSize);
        }
    } catch (const EZielsystem& e) {
        // A target-system error keeps Liste. Any other error drops it, so a later DatenErfassen
        // stops with "!Liste".
        pZs->pLog->Write(e.Log());
        throw;
    } catch (...) {
        pZs->pLog->Write("TSpeicher::EinlesenMemory: Unerwarteter Fehler");
        Liste.reset();
        throw;
    }
}

void TSpeicher::EinlesenProperty() {
    Begin("EinlesenProperty", ListeParams());
    try {
        ReadSection();
        // An empty section is an error for properties only. A memory section without data lines
        // simply leaves the images unchanged.
        if (Liste->empty())
            ZS_THROW(Text(TXT_ZIELSYSTEM),
                     "TSpeicher::EinlesenProperty: ERROR: Keine Daten zwischen den Marken <" + sListe + ">", "",
                     "TSpeicher::EinlesenProperty");
        pZs->pLog->Write("##Info##: Inhalt von <" + sListe + ">");
        for (const auto& line : *Liste) pZs->pLog->Write(line);
        for (const auto& line : *Liste) {
            if (!IstPropertyZeile(line)) continue;
            const TPropertyBeschreibung p = ParsePropertyZeile(line);
            // The mask is ignored. Only the pid and the window reach the images.
            SetMemoryTyp(wDeviceNr, eSegment, p.sMask, p.wPid, p.dwStart, p.dwEnde);
        }
    } catch (const EZielsystem& e) {
        pZs->pLog->Write(e.Log());
        throw;
    } catch (...) {
        pZs->pLog->Write("TSpeicher::EinlesenProperty: Unerwarteter Fehler");
        Liste.reset();
        throw;
    }
}

// ---- set-up ----

void TSpeicher::MakeImages(uint32_t dwStart, uint32_t dwEnde, uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme) {
    // Both images are dropped first. If the THexFileData constructor raises (end below start, or a
    // window past 32 bits), the memory is left with no images rather than with stale ones.
    OldData.reset();
    NewData.reset();
    const std::string suffix = sListe + ": " + GetSpeicherNamen();
    auto oldData = std::make_unique<THexFileData>(PatchDataAlsByte, dwStart, dwEnde, dwOffset, bInit, bChecksumme);
    auto newData = std::make_unique<THexFileData>(PatchDataAlsByte, dwStart, dwEnde, dwOffset, bInit, bChecksumme);
    oldData->Name = "OldData: " + suffix;
    newData->Name = "NewData: " + suffix;
    OldData = std::move(oldData);
    NewData = std::move(newData);
}

void TSpeicher::SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem, uint32_t dwStart,
                             uint32_t dwEnde, uint32_t dwOffset, uint8_t bInit, uint8_t bChecksumme,
                             TEnumDownloadInit eInitNeu, uint32_t dwPagePerClusterNeu, uint32_t dwPageSizeNeu) {
    // The segment number takes no part in this match. Only device, segment type and memory type
    // do.
    if (wDevice != wDeviceNr || eSeg != eSegment || eMem != eMemory) return;
    Begin("SetMemoryTyp", Format("sListe=\"%s\" DeviceNr=%u Segment=%s Typ=%s", sListe.c_str(), unsigned(wDevice),
                                 GetSegmentName().c_str(), GetMemoryName().c_str()));
    Indented(Format("dwStart=0x%06X dwEnde=0x%06X dwOffset=0x%06X", dwStart, dwEnde, dwOffset));
    Indented(Format("bInit=0x%02X bChecksumme=0x%02X TEnumDownloadInit=%s", bInit, bChecksumme,
                    GetInitName(eInitNeu).c_str()));
    Indented(Format("dwPagePerClaster=0x%06X dwPageSize=0x%06X", dwPagePerClusterNeu, dwPageSizeNeu));
    eInit = eInitNeu;
    dwPagePerCluster = dwPagePerClusterNeu;
    dwPageSize = dwPageSizeNeu;
    MakeImages(dwStart, dwEnde, dwOffset, bInit, bChecksumme);
}

void TSpeicher::SetMemoryTyp(uint16_t wDevice, TEnumSegmentTyp eSeg, const std::string& /*sMask*/, uint16_t wPidNeu,
                             uint32_t dwStart, uint32_t dwEnde) {
    if (wDevice != wDeviceNr || eSeg != eSegment) return;
    wPid = wPidNeu;
    Begin("SetMemoryTyp", Format("sListe=\"%s\" DeviceNr=%u Segment=%s Pid=%u", sListe.c_str(), unsigned(wDevice),
                                 GetSegmentName().c_str(), unsigned(wPid)));
    // Property images have no offset, an init byte of 0 and a checksum byte of 0.
    MakeImages(dwStart, dwEnde, 0, 0, 0);
}

void TSpeicher::DoNotHandleSegment(uint16_t wDevice, TEnumSegmentTyp eSeg, uint16_t wSegment) {
    // Unlike SetMemoryTyp, this match also needs the segment number. Nothing here clears the flag
    // once it is set.
    if (wDevice != wDeviceNr || eSeg != eSegment || wSegment != wSegmentNr) return;
    Begin("DoNotHandleSegment", Format("wDeviceNr=%u Segment=%s wSegmentNr=%u", unsigned(wDevice),
                                       GetSegmentName().c_str(), unsigned(wSegment)));
    bDoNotHandle = true;
}

void TSpeicher::SetIstProjectId(uint16_t wDevice, uint32_t dwId) {
    if (wDevice != wDeviceNr) return;
    Begin("SetIstProjectId",
          Format("wDeviceNr=%u Segment=%s: dwIstProjectId=0x%8X", unsigned(wDevice), GetSegmentName().c_str(), dwId));
    // Download compares this id with the target system's current id. The value 0 means no id is
    // known, and then no comparison is made.
    dwIstProjectId = dwId;
}

// ---- content ----

void TSpeicher::ImportOldData(uint16_t wDevice, TEnumSegmentTyp eSeg, TEnumMemoryTyp eMem,
                              platform::TMemoryStream* pStream) {
    if (wDevice != wDeviceNr || eSeg != eSegment || eMem != eMemory || bDoNotHandle) return;
    Begin("ImportOldData", Format("sListe=\"%s\" DeviceNr=%u Segment=%s Typ=%s", sListe.c_str(), unsigned(wDevice),
                                  GetSegmentName().c_str(), GetMemoryName().c_str()));
    // A null stream ends the import after the trace line, leaving OldData as it was.
    if (!pStream) return;
    try {
        if (!OldData) throw EZielsystem(Text(TXT_ZIELSYSTEM), InternalError(), "!OldData", "", "", "");
        const std::string text = Text(TXT_ALTE_DATEN_LESEN) + ": " + GetSpeicherNamen();
        pZs->MeterText2(text);
        // A fresh image: a stream that fails half-way must not leave half an old image, which a
        // Fast download would take for the device's content.
        auto tmp = OldData->Dup();
        tmp->Name = OldData->Name;
        tmp->Info = OldData->Info;
        // A false Read is turned into a throw so it reaches the same handler. Every failure keeps
        // the previous OldData and is only traced, never passed to the caller.
        if (!tmp->Read(pStream, "", text, pZs)) throw EZielsystem("", "", "", "", "", "");
        OldData = std::move(tmp);
    } catch (...) {
        Indented("ImportData->Read: Fehler!");
    }
}

void TSpeicher::DatenErfassen() {
    if (bDoNotHandle) return;
    Begin("DatenErfassen", ListeParams());
    if (!Liste) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!Liste", "TSpeicher::DatenErfassen");
    if (!NewData) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!NewData", "TSpeicher::DatenErfassen");
    const std::string text = Text(TXT_DATEN_ERFASSEN) + ": " + GetSpeicherNamen();
    pZs->MeterText2(text);
    // For properties the section is fetched again, and its lines are read straight into NewData as
    // one set of records.
    if (eSegment == smtProperty) {
        auto lines = std::make_unique<std::vector<std::string>>();
        pZs->GetMarkenInhalt(pZs->pStream, lines.get(), sListe);
        Liste = std::move(lines);
        if (Liste->empty())
            ZS_THROW(Text(TXT_ZIELSYSTEM),
                     "TSpeicher::DatenErfassen: ERROR: Keine Daten zwischen den Marken <" + sListe + ">", "",
                     "TSpeicher::DatenErfassen");
        pZs->pLog->Write("##Info##: Inhalt von <" + sListe + ">");
        for (const auto& line : *Liste) pZs->pLog->Write(line);
        // A failed read is traced and then raised, unlike the old-data reads, which only report
        // it.
        if (!NewData->Read(*Liste, "", text, pZs)) {
            Indented("ERROR");
            ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "Error Reading Property", "TSpeicher::DatenErfassen");
        }
        return;
    }
    // A copy: reading a data section must not disturb the list being walked.
    const std::vector<std::string> lines = *Liste;
    for (const auto& line : lines) {
        // Every line that is neither a '#' comment nor a data description is taken as the name of
        // a data section. ReadAdd adds that section's records to NewData, so several sections
        // build up one image.
        if (!line.empty() && line[0] == '#') continue;
        if (IstDataZeile(line)) continue;
        // The segment range is checked only when a section name is met. A list with description
        // lines alone passes unchecked.
        if (eSegment < smtBcu || eSegment > smtParameter)
            ZS_THROW(Text(TXT_ZIELSYSTEM), "Segment unknown!", "", "TSpeicher::DatenErfassen");
        NewData->ReadAdd(pZs->pStream, line, text, pZs);
    }
}

bool TSpeicher::ReadFromStream(platform::TStream* pStream) {
    // A skipped memory counts as read.
    if (bDoNotHandle) return true;
    Begin("ReadFromStream", ListeParams());
    // A missing OldData is raised, outside the handler below. A null stream or a failed read only
    // returns false.
    if (!OldData) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!OldData", "TSpeicher::ReadFromStream");
    if (!pStream) return false;
    try {
        const std::string text = Text(TXT_ALTE_DATEN_LESEN) + ": " + GetSpeicherNamen();
        pZs->MeterText2(text);
        // Read into a fresh image, so that a failed read leaves the old data as they were.
        auto tmp = OldData->Dup();
        tmp->Name = OldData->Name;
        tmp->Info = OldData->Info;
        // The section name is the one WriteToStream uses, so this reads back what an earlier
        // download recorded.
        if (!tmp->Read(pStream, OldDataSection(), text, pZs)) {
            Indented("OldData->Read: Fehler!");
            return false;
        }
        OldData = std::move(tmp);
        return true;
    } catch (...) {
        Indented("OldData->Read: Fehler!");
        return false;
    }
}

void TSpeicher::WriteToStream(platform::TStream* pStream) {
    if (bDoNotHandle || !NewData) return;
    Begin("WriteToStream", ListeParams());
    Indented(Format("dwAddrStart=0x%06lX dwAddrEnd=0x%06lX ", (unsigned long)NewData->AddrStart(),
                    (unsigned long)NewData->AddrEnd()));
    const std::string text = Text(TXT_SPEICHERN) + ": " + GetSpeicherNamen();
    pZs->MeterText2(text);
    // Description lines built from the window and the settings go into the section ahead of the
    // records.
    const std::string extra =
        eSegment == smtProperty
            ? OldDataPropertyLines(wPid, NewData->AddrStart(), NewData->AddrEnd())
            : OldDataMemoryLines(NewData->AddrStart(), NewData->AddrEnd(), NewData->Offset(), eInit, NewData->Init(),
                                 dwPagePerCluster, dwPageSize);
    if (!NewData->Write(pStream, OldDataSection(), extra, text, pZs))
        ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "NewData->Write", "TSpeicher::WriteToStream");
    // A blank line closes the section before the next memory appends its own.
    pStream->WriteString("\r\n");
}

// ---- download ----

void TSpeicher::Unload() {
    if (bDoNotHandle) return;
    // BCU through parameter segments have nothing to unload. Only properties are unloaded, and any
    // other segment type is an error.
    if (eSegment >= smtBcu && eSegment <= smtParameter) return;
    if (eSegment != smtProperty) ZS_THROW(Text(TXT_ZIELSYSTEM), "Segment unknown!", "", "TSpeicher::Unload");
    Begin("Unload", Format("sListe=\"%s\" Speicher=%s", sListe.c_str(), GetSpeicherNamen().c_str()));
    for (unsigned attempt = 0; attempt < MaxRepeat; ++attempt) {
        pZs->ggfBenutzerAbbruch("TSpeicher::Unload");
        // The same block goes to property wPid on every attempt.
        uint8_t block[10] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        pZs->pLog->EibWriteEibCtrlProperty(block, wPid, 5, 0);
        const int r = pZs->pEts2Cdi->EibWriteEibCtrlProperty(block, wPid, 5, 0);
        pZs->pLog->EibLibResult(r);
        // A result of 0 ends the unload. After a failure the bus communication is stopped, paused
        // and restarted. After MaxRepeat failures it raises, and it raises at once when MaxRepeat
        // is 0.
        if (r == 0) return;
        pZs->pEts2Cdi->EibStopComm();
        pZs->Delay(DelayAfterEibError);
        pZs->pEts2Cdi->EibStartComm();
    }
    ZS_THROW(Text(TXT_ZIELSYSTEM), Format("Unload(%s) failed!", sListe.c_str()), "", "TSpeicher::Unload");
}

void TSpeicher::Download(TEnumDownloadMode eMode) {
    if (bDoNotHandle) return;
    Begin("Download", Format("sListe=\"%s\" Speicher=%s StartMode=%s", sListe.c_str(), GetSpeicherNamen().c_str(),
                             GetDownloadModeName(eMode).c_str()));
    // Fast needs OldData to match the device. With a recorded id of 0x1234 and a current id of
    // 0x5678, Fast becomes Normal. An id of 0 leaves the mode as it is.
    if (dwIstProjectId != 0 && dwIstProjectId != pZs->dwProjektIdIst && eMode == dlmFast) {
        eMode = dlmNormal;
        Indented("Fast->Normal: ProjektId.dwIst != dwIstProjectId");
    }
    if (eSegment == smtBcu) {
        // A failed or broken-off transfer fails the download, so the device gets no new id.
        if (!DataForBcu()) {
            const TDownloadEibBcu1* bcu = pZs->pDownloadEibBcu1;
            // The result code shown is the ADM1's iErgebnis when a BCU1 downloader with an ADM1
            // exists, and 0 otherwise.
            const int r = bcu && bcu->pADM1 ? bcu->pADM1->iErgebnis : 0;
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_DOWNLOAD_NICHT_BEENDET),
                     Format("Ets2Cdi->EibExecuteProcedure() = %d: %s", r, pZs->pEibResult->Text(r).c_str()),
                     "TSpeicher::Download");
        }
    }
    else if (eSegment >= smtFirmware && eSegment <= smtParameter) DownloadUser(eMode);
    else if (eSegment == smtProperty) PropertyForBcu();
    else ZS_THROW(Text(TXT_ZIELSYSTEM), "Segment unknown!", "", "TSpeicher::Download");
}

bool TSpeicher::DataForBcu() {
    if (!NewData) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!NewData", "TSpeicher::DataForBcu");
    pZs->MeterText2(Text(TXT_AUFBEREITUNG));
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    // The downloader is created on first use and kept in the target system for later memories.
    if (!pZs->pDownloadEibBcu1) pZs->pDownloadEibBcu1 = new TDownloadEibBcu1(pZs);
    // The preparation adjusts the image it is given: it gets a copy, so that NewData stays as
    // read until the transfer has gone through.
    auto written = NewData->Dup();
    written->Name = NewData->Name;
    written->Info = NewData->Info;
    pZs->pDownloadEibBcu1->Aufbereitung(written.get());
    pZs->MeterText2(Text(TXT_UEBERTRAGUNG));
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    if (!pZs->pDownloadEibBcu1->Uebertragung()) return false;
    // What the device now holds, for the old-data record: the bytes the program wrote, 0x10D
    // with the 0xFF of its last step, the bytes the BCU keeps for itself not at all.
    if (written->IsValidAddr(kBcuRunError)) written->SetData(kBcuRunError, 0xFF);
    // Only a completed transfer replaces NewData, so WriteToStream records the prepared image.
    NewData = std::move(written);
    return true;
}

void TSpeicher::PropertyForBcu() {
    if (!NewData) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!NewData", "TSpeicher::PropertyForBcu");
    std::string table;
    // Pids 1, 2 and 3 add a table name to the meter text. Other pids show the bare text.
    if (wPid == 1) table = " " + Text(TXT_ADRESSTABELLE);
    else if (wPid == 2) table = " " + Text(TXT_VERBINDUNGSTABELLE);
    else if (wPid == 3) table = " " + Text(TXT_OBJEKTTABELLE);
    pZs->MeterText2(Text(TXT_AUFBEREITUNG) + table);
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    if (!pZs->pDownloadEibProperty)
        pZs->pDownloadEibProperty = new TDownloadEibProperty(pZs, pZs->dwRamStart, pZs->dwRamSize, pZs->dwEepromStart,
                                                             pZs->dwEepromSize);
    // Unlike DataForBcu, the preparation works on NewData itself, not on a copy.
    pZs->pDownloadEibProperty->Aufbereitung(NewData.get(), wPid);
    pZs->MeterText2(Text(TXT_UEBERTRAGUNG) + table);
    pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
    pZs->pDownloadEibProperty->Uebertragung();
}

void TSpeicher::DownloadUser(TEnumDownloadMode eMode) {
    constexpr const char* F = "TSpeicher::DownloadUser";
    Begin("DownloadUser", Format("sListe=\"%s\" Speicher=%s Mode=%s", sListe.c_str(), GetSpeicherNamen().c_str(),
                                 GetDownloadModeName(eMode).c_str()));
    if (!NewData || !OldData) ZS_THROW(Text(TXT_ZIELSYSTEM), InternalError(), "!NewData", F);
    // No download sends nothing, not even the selection.
    if (eMode == dlmNoDownload) {
        Indented("DownloadMode: NO");
        return;
    }
    // A buffer too small for any data write is refused before the first command, not inside
    // the first write of a cluster that was erased already.
    pZs->CheckClientBufferSize(F);
    // A different device is selected first. Its memory selection is then marked unknown with 0xFF,
    // so the memory is selected again below.
    if (pZs->wDevice != wDeviceNr) {
        pZs->SelectDevice(wDeviceNr, "");
        pZs->bMemoryTyp = 0xFF;
    }
    if (pZs->bMemoryTyp != uint8_t(eMemory)) pZs->SelectMemory(eMemory, "");
    // An old image with no present byte gives Fast nothing to compare against, so Normal is used.
    if (eMode == dlmFast && OldData->PatchAnzahl() == 0) {
        eMode = dlmNormal;
        Indented("OldData->PatchAnzahl() == 0: wechsel DownloadMode: NORMAL");
    }
    // The mode lives in the target system, and the loop below lowers it after each failure.
    pZs->eDownloadMode = eMode;
    Indented("aktueller DownloadMode: " + GetDownloadModeName(eMode));
    std::string cause;  // why the last attempt failed; the final error names it
    // Each failed attempt moves Fast to Normal and Normal to Alles, and a failure in Alles raises.
    // Starting in Fast, that makes at most three attempts, and the last cause goes into the error.
    for (;;) {
        pZs->ggfBenutzerAbbruch("Benutzer-Abbruch");
        int modeText;
        switch (pZs->eDownloadMode) {
        // Alles and Normal pass edmInit to DownloadBlock, while Fast passes edmCopy. eInit keeps
        // the value of the last attempt.
        case dlmAlles: eInit = edmInit; modeText = TXT_ALLES; break;
        case dlmFast: eInit = edmCopy; modeText = TXT_FAST; break;
        case dlmNormal: eInit = edmInit; modeText = TXT_NORMAL; break;
        default: ZS_THROW(Text(TXT_ZIELSYSTEM), "unbekannter DownloadMode", "", F);
        }
        const std::string line = Text(TXT_DOWNLOAD) + " " + Text(modeText) + ": " + GetSpeicherNamen();
        pZs->MeterText1(line);
        Indented(line);
        bool ok = false;
        cause.clear();
        try {
            std::unique_ptr<THexFileData> copy;
            // Any failure while preparing the copy becomes EErrorAbbruch. That ends the download
            // without trying another mode.
            try {
                copy = NewData->Dup();
                // Alles marks every byte present, and Fast keeps only the bytes the device lacks.
                // Normal calls ClrPatchForData with the image's init byte.
                if (pZs->eDownloadMode == dlmAlles) copy->SetPatchAllData();
                else if (pZs->eDownloadMode == dlmFast) {
                    if (!copy->PatchAbgleich(OldData.get())) throw EErrorAbbruch(F);
                } else copy->ClrPatchForData(copy->Init());
            } catch (const EErrorAbbruch&) {
                throw;
            } catch (...) {
                throw EErrorAbbruch(F);
            }
            pZs->dwTickStart = platform::GetTickCount();
            // The counters give the progress display the number of present bytes in the copy.
            pZs->dwToWrite = copy->PatchAnzahl();
            pZs->dwWritten = 0;
            // The clusters to open are counted on the image as wanted, before the fill bytes
            // were dropped.
            struct TImageScope {
                TZielsystem* z;
                ~TImageScope() { z->pDownloadImage = nullptr; }
            } scope{pZs};
            pZs->pDownloadImage = NewData.get();
            ok = pZs->DownloadBlock(copy.get(), dwPagePerCluster, dwPageSize, eInit);
        } catch (const EErrorAbbruch&) {
            // Aborts, user breaks and ADM1 errors pass straight to the caller, with no fallback to
            // another mode.
            throw;
        } catch (const EBenutzerAbbruch&) {
            throw;
        } catch (const E_ADM1&) {
            // The tool's bus driver is gone (its box is shown): no other mode can reach the device.
            throw;
        } catch (const std::exception& e) {
            // Any other error is only recorded. It becomes the cause of the next mode or of the
            // final error.
            cause = Ursache(e);
            Indented(e.what());
        } catch (...) {
            cause = "unbekannter Fehler";
        }
        if (ok) return;
        // A false return with no exception gets its own cause text.
        if (cause.empty()) cause = "DownloadBlock() = false";
        switch (pZs->eDownloadMode) {
        case dlmAlles:
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_DOWNLOAD_NICHT_BEENDET), cause, F);
        case dlmFast:
            Indented("-->-->-->-->--> dlmFast => dlmNormal <--<--<--<--<--");
            pZs->eDownloadMode = dlmNormal;
            break;
        case dlmNormal:
            Indented("-->-->-->-->--> dlmNormal => dlmAlles <--<--<--<--<--");
            pZs->eDownloadMode = dlmAlles;
            break;
        default: ZS_THROW(Text(TXT_ZIELSYSTEM), "unbekannter DownloadMode", "", F);
        }
        // The selection state is marked unknown before the next attempt.
        pZs->wDevice = 0xFFFF;
        pZs->bMemoryTyp = 0xFF;
    }
}

// Returns this object when sName is its section name, and nullptr otherwise.
TSpeicher* TSpeicher::GetSpeicher(const std::string& sName) {
    pZs->pLog->Write("*** TSpeicher::GetSpeicher");
    return sName == sListe ? this : nullptr;
}

} // namespace holmar
