// The project download, the firmware download and its files, and the standard application of
// the bus interface module.
#include <filesystem>
#include <memory>
#include <vector>

#include "app/include/HexFileCheck.h"
#include "app/include/HexFileData.h"
#include "devtarget/DyraTexts.h"
#include "devtarget/DyraZielsystem.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "targetsys/download/Device.h"
#include "targetsys/download/Speicher.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Exceptions.h"

namespace nerrin {

using holmar::EZielsystem;
using holmar::Format;
using holmar::TSpeicher;

namespace {

std::string Qualified(const char* op) { return std::string("TDyraZielsystem::") + op; }

// The firmware segment's window in the device's flash.
constexpr uint32_t kFirmwareLast = 0x1FFFFF;

// Why firmware text is no whole firmware (its end record missing, something behind it, or no
// data in the firmware window); empty when it is one.
std::string FirmwareGap(const std::string& text) {
    const anvira::THexWhole whole = anvira::CheckHexWhole(text, "", {0, kFirmwareLast, false});
    return whole ? std::string() : anvira::HexGapText(whole, "", "die Firmware");
}

// The built-in standard application: address table, association table, application program.
struct TStandardObjekt {
    uint16_t wObjekt;
    uint32_t dwStart, dwEnde;
    std::vector<std::string> Zeilen;
};

const std::vector<TStandardObjekt>& StandardApplikation() {
    static const std::vector<TStandardObjekt> objekte = {
        {1, 0x4000, 0x4192, {"S00600004844521B", "S104400001BA", "S9030000FC"}},
        {2, 0x4193, 0x4323, {"S00600004844521B", "S10441930027", "S9030000FC"}},
        {3, 0x4324, 0x468B,
         {"S00600004844521B", "S10A43240108AA070047008D", "S11346473900577A43240000FFFFFFFFFFFFFFFFF6",
          "S1134657FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5F", "S1134667FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4F",
          "S1064677FFFFFF3F", "S9030000FC"}},
    };
    return objekte;
}

} // namespace

const std::vector<std::string>& StandardApplikationText(int n) {
    return StandardApplikation().at(size_t(n - 1)).Zeilen;
}

// ---- project download ----

bool TDyraZielsystem::Download() {
    const std::string f = Qualified("Download");
    Trace(f);
    TJob job(pZielsystem);
    holmar::TZielsystem& z = *pZielsystem;
    holmar::TEnumDownloadMode mode = holmar::dlmFast;
    if (z.pProfile->ProfileRead(kSectionDownload, kKeyUserMemAlles, false)) {
        mode = holmar::dlmNormal;
        z.pProfile->ProfileWrite(kSectionDownload, kKeyUserMemAlles, false);
    }
    return Report([&] {
        z.MeterText1(Text(TXT_DOWNLOAD));
        // Without a reading of the device the versions and the project id compared below are
        // not the device's: the firmware would be left out and the old data taken at random.
        if (!bAusgelesen)
            ZS_THROW(Text(TXT_ZIELSYSTEM), "Das Ger\xE4t wurde nicht ausgelesen",
                     "Download ohne erfolgreiches Auslesen()", f);
        pEtsDevice = std::make_unique<holmar::TEtsDevice>(&z);
        pEtsDevice->Einlesen();
        if (z.System.Ist.wFirmware == z.System.Soll.wFirmware) pEtsDevice->DoNotHandleSegment(0, holmar::smtFirmware, 0);
        if (mode == holmar::dlmFast && !pEtsDevice->DatenReadFromFile(Text(TXT_DATEN_EINLESEN))) RebuildOldData();
        std::string debug;
        z.pEts2Cdi->ProfileRead("Compiler", "DebugAbbruch1", "", debug);
        if (debug == "1") {
            const std::string line = "Automatischer Debug-Abbruch vor Download!";
            Trace(line);
            const std::string text = line + "!!!!\nFile: DyraDownload\nLine: " + std::to_string(__LINE__) + "\n";
            platform::ShowMessageBox(text, f + "-Error", platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
            throw anvira::E_ErrorStr(text);
        }
        pEtsDevice->DatenErfassen();
        // From here on the device's id and content change: the reading above no longer
        // describes it, and a further download needs a new one.
        bAusgelesen = false;
        z.Connect();
        z.ApplicationStop(Text(TXT_APPLIKATION_ANHALTEN));
        pEtsDevice->Download(mode);
        z.ApplicationStart(Text(TXT_APPLIKATION_STARTEN));
        z.Disconnect();
        pEtsDevice->DatenWriteToFile(Text(TXT_DATEN_SPEICHERN));
        z.MeterText2(Text(TXT_SPEICHER_AUFRAEUMEN));
    });
}

void TDyraZielsystem::RebuildOldData() {
    Trace(Qualified("RebuildOldData"));
    std::unique_ptr<platform::TMemoryStream> stream;
    try {
        stream.reset(OldFirmwareLoadFromFile());
        if (stream) {
            if (pEtsDevice) pEtsDevice->ImportOldData(0, holmar::smtFirmware, holmar::mtFlash, stream.get());
            else TraceIndented("kein Speichermodell: keine alten Daten");
        }
    } catch (const EZielsystem&) {
        throw;
    } catch (...) {
        SetLastMessage("Fehler beim Erzeugen der alten Daten");
    }
}

bool TDyraZielsystem::ProgPhysAddress() {
    Trace(Qualified("ProgPhysAddress"));
    TJob job(pZielsystem);
    bool result = false;
    const bool ok = Report([&] { result = pZielsystem->ProgPhysAddress(); });
    return ok && result;
}

// ---- firmware ----

void TDyraZielsystem::DownloadFirmware(platform::TMemoryStream* pNewFirmware, platform::TMemoryStream* pOldFirmware) {
    const std::string f = Qualified("DownloadFirmware");
    Trace(f);
    if (!pNewFirmware) return;
    TJob job(pZielsystem);
    Report([&] {
        holmar::TZielsystem& z = *pZielsystem;
        // The hex image reads records that stop at the end of the stream as read: a firmware cut
        // short would be sent as the whole one, an old one cut short taken as the device's.
        const std::string gap = FirmwareGap(pNewFirmware->ToString());
        if (!gap.empty()) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), "NewData: " + gap, f);
        const std::string oldGap = pOldFirmware ? FirmwareGap(pOldFirmware->ToString()) : std::string();
        if (!oldGap.empty()) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), "OldData: " + oldGap, f);
        TSpeicher s(&z, "", 0, holmar::smtFirmware, 0, holmar::mtFlash, 0);
        s.SetMemoryTyp(0, holmar::smtFirmware, holmar::mtFlash, 0, kFirmwareLast, 0, 0xFF, 0, holmar::edmInit, 1, 256);
        // A stream without data bytes must not pass for a firmware that was sent.
        if (!s.NewData->ReadAdd(pNewFirmware, "", "", nullptr))
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), "NewData->ReadAdd() = false", f);
        if (s.NewData->PatchAnzahl() == 0)
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), "NewData->PatchAnzahl() == 0", f);
        if (pOldFirmware) {
            if (!s.OldData->ReadAdd(pOldFirmware, "", "", nullptr))
                ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), "OldData->ReadAdd() = false", f);
            s.Download(holmar::dlmFast);
        } else {
            s.Download(holmar::dlmNormal);
        }
    });
}

platform::TMemoryStream* TDyraZielsystem::FirmwareLoadFromFile() {
    const std::string f = Qualified("FirmwareLoadFromFile");
    Trace(f);
    const std::string soll = pZielsystem->pProfile->ProfileRW("Zielsystem", "System.Soll.wFirmware", "");
    if (soll.empty()) ZS_THROW(Text(TXT_ZIELSYSTEM), "Error", "[Zielsystem] System.Soll.wFirmware=''", f);
    return LoadFirmware(soll, f, false);
}

platform::TMemoryStream* TDyraZielsystem::OldFirmwareLoadFromFile() {
    const std::string f = Qualified("OldFirmwareLoadFromFile");
    Trace(f);
    return LoadFirmware(std::to_string(unsigned(pZielsystem->System.Ist.wFirmware)), f, true);
}

platform::TMemoryStream* TDyraZielsystem::LoadFirmware(const std::string& sKey, const std::string& f,
                                                       bool warnWhenMissing) {
    const std::string name = pZielsystem->pProfile->ProfileRW("UserBiosFirmware", sKey, "");
    if (name.empty()) {
        if (!warnWhenMissing)
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_KEIN_FIRMWARE_PFAD), "UserFirmwareVersion =" + sKey, f);
        Trace("***** WARNUNG! *****");
        Trace("No Path for: UserBiosFirmware = " + sKey);
        Trace("DyraDownload");
        Trace(std::to_string(__LINE__));
        Trace(f);
        return nullptr;
    }
    std::string full;
    std::unique_ptr<platform::TMemoryStream> stream;
    try {
        // The tool's folder and the file name of the setting; a name written with the tool's
        // backslashes is taken as the same relative path here.
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\') c = '/';
        full = pZielsystem->sWorkPath;
        if (!full.empty() && full.back() != '/') full += '/';
        full += relative;
        const std::string detail = "sHexPfad = \"" + platform::PathForMessage(full) + "\"";
        std::error_code ec;
        if (!std::filesystem::exists(full, ec))
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_KEINE_FIRMWARE_DATEI), detail, f);
        stream = std::make_unique<platform::TMemoryStream>();
        try {
            stream->LoadFromFile(full);
        } catch (...) {
            ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), detail, f);
        }
        // A file that is not whole is no firmware, neither to send nor as the device's.
        const std::string gap = FirmwareGap(stream->ToString());
        if (!gap.empty()) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_FIRMWARE_NICHT_GELESEN), detail + "\n" + gap, f);
        return stream.release();
    } catch (const EZielsystem&) {
        throw;
    } catch (...) {
        SetLastMessage("Fehler beim Laden: \"" + platform::PathForMessage(full) + "\"");
        return nullptr;
    }
}

// ---- standard application of the bus interface module ----

void TDyraZielsystem::DownloadDummyAppl(const std::string& sText) { DownloadDummyAppl(sText, false); }

void TDyraZielsystem::DownloadDummyAppl(const std::string& sText, bool passCancel) {
    Trace(Qualified("DownloadDummyAppl"));
    TJob job(pZielsystem);
    holmar::TZielsystem& z = *pZielsystem;
    z.MeterText2(sText);
    const auto work = [&] {
        std::vector<std::unique_ptr<TSpeicher>> segmente;
        for (const TStandardObjekt& o : StandardApplikation()) {
            auto s = std::make_unique<TSpeicher>(&z, "", 0, holmar::smtProperty, 0, holmar::mtProperty, 0);
            s->SetMemoryTyp(0, holmar::smtProperty, "BIM112", o.wObjekt, o.dwStart, o.dwEnde);
            segmente.push_back(std::move(s));
        }
        const auto& objekte = StandardApplikation();
        for (size_t i = 0; i < segmente.size(); ++i) {
            holmar::THexFileData& image = *segmente[i]->NewData;
            image.Read(objekte[i].Zeilen, "", Text(TXT_STANDARD_APPL_EINLESEN), &z);
            // Every loaded byte counts as a whole byte, whatever the framework's mark setting.
            uint8_t* patch = image.Patch();
            for (uint32_t a = 0; a < image.Size(); ++a)
                if (patch[a]) patch[a] = 0xFF;
        }
        for (auto& s : segmente) s->Unload();
        for (auto& s : segmente) s->Download(holmar::dlmNormal);
    };
    Report(work, passCancel);
}

} // namespace nerrin
