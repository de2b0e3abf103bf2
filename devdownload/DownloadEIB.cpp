/*
 * Runs the EIB download to the display device. The constructor gathers settings, the progress
 * dialog and the command protocol object that shares ctx, and Execute walks the steps in a fixed
 * order. For an application it checks the bus link, reads the new and old hex images, and queries
 * the device's identity and its 12-byte download info. It then either matches the new patches
 * against the old image (fast) or writes the optimised full image (normal). The device application
 * is stopped before programming and started afterwards. Every failure raised here throws, so
 * Execute only ever returns true.
 */
#include "devdownload/DownloadEIB.h"

#include <cstdio>

#include "app/include/HexFileData.h"
#include "app/include/ProtokollDatei.h"
#include "devdownload/DebugProtokollEib.h"
#include "devdownload/Exceptions.h"
#include "devdownload/RecordLines.h"
#include "devdownload/Settings.h"
#include "devdownload/Texts.h"
#include "dialogs/DetailMessageBox.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "targetsys/framework/EibResult.h"
#include "targetsys/framework/Pelvane.h"

namespace istren {
namespace {

constexpr const char* kUnit = "DownloadEIB";

enum : int {
    TXT_EINLESEN = 22010,
    TXT_VORBEREITEN = 22013,
    TXT_ZEILEN_GELESEN = 22014,
    TXT_ALTE_SOFTWARE = 22015,
    TXT_NEUE_SOFTWARE = 22016,
    TXT_ABGLEICH = 22025,
    TXT_OPTIMIEREN = 22026,
    TXT_FALSCHE_HARDWARE = 22031,
    TXT_FIRMWARE_NUR_USB = 22032,
    TXT_SYSTEMABFRAGE_FEHLER = 22034,
    TXT_PHYS_ADRESSE = 22037,
    TXT_LOKAL = 22038,
    TXT_DOWNLOAD_BCU = 22041,
    TXT_DOWNLOAD_DYRA_EIB = 22042,
    TXT_BCU_ANTWORTET_NICHT = 22044,
    TXT_VERBINDUNG_BCU = 22045,
    TXT_AUF_BCU_WARTEN = 22046,
    TXT_DATA_READ = 22063,
    TXT_NEUE_BCU = 22064,
    TXT_ALTE_BCU = 22065,
    TXT_FERTIG = 22066,
    TXT_AUSWERTUNG = 22067,
    TXT_DYRA_LESEN = 22073,
    TXT_NICHT_ANGEHALTEN = 22075,
    TXT_NICHT_GESTARTET = 22078,
    TXT_DOWNLOAD_EIB_FEHLER = 22085,
    TXT_ADDR_ACCESS_OFFSET = 22114,
};

// Builds the file-and-line tail that the Notice texts carry, using kUnit as the file name.
std::string Where(int line) { return std::string("\nFile: ") + kUnit + "\nLine: " + std::to_string(line) + "\n"; }

} // namespace

uint32_t TEibDownloadInfo::Id() const {
    // Bytes 0..3 are read low byte first: 78 56 34 12 gives 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::string TEibDownloadInfo::Format(const char* name) const {
    char text[128];
    // Bytes 7 and 6 fill the first two dotted fields. Bytes 4 and 5, low byte first, fill the
    // four-digit field, so 34 12 gives 4660. Bytes 8 to 10 fill the colon fields, and byte 11
    // follows the slash.
    std::snprintf(text, sizeof text, "%s: 0x%08X %02d.%02d.%04d %02d:%02d:%02d/%d", name, unsigned(Id()),
                  int(bytes[7]), int(bytes[6]), int(unsigned(bytes[4]) | unsigned(bytes[5]) << 8), int(bytes[8]),
                  int(bytes[9]), int(bytes[10]), int(bytes[11]));
    return text;
}

TDownloadEIB::TDownloadEIB(QWidget* owner_, IDyraSettings* settings, anvira::TProtokollDatei* log,
                           esmund::TEts2Cdi* ets2, platform::TMemoryStream* oldData, platform::TMemoryStream* newData,
                           void* ownerWindow, int32_t deviceId, uint16_t newPhysAddr, uint16_t oldPhysAddr,
                           esmund::tagEIB_BASE_PROGRAMMING prog, uint16_t mode, uint32_t reserved)
    : TDownloadEibTreiber(this), TDownloadEibUser(this), owner(owner_), OldData(oldData),
      NewData(newData), OwnerWindow(ownerWindow), DeviceId(deviceId), NewPhysAddr(newPhysAddr),
      OldPhysAddr(oldPhysAddr), Prog(prog), Mode(mode), Reserved(reserved) {
    // ctx is handed to Protokoll by address further down, so these members are set before it is
    // built.
    ctx.settings = settings;
    ctx.log = log;
    traceLog = log;
    ctx.ets2 = ets2;
    ctx.newPhysAddr = newPhysAddr;
    EibResult = std::make_unique<holmar::TEibResult>();
    Progress = holmar::CreateEtsProgressDialog(nullptr, ownerWindow);
    ctx.progress = Progress.get();

    // 30000, 254 and 0 are the defaults passed to the settings reader for the timeout, the init
    // byte, the ids and the expected firmware.
    WaitBcuTimeout = uint32_t(settings->ReadInteger("DownloadEIB", "WaitBcuTimeout", 30000));
    bDebugProtokollEib = settings->ReadBool("DownloadEIB", "DebugProtokollEib", false);
    DownloadNormaInit = uint8_t(settings->ReadInteger("Download", "DownloadNormaInit", 254));
    UserMemAlles = settings->ReadBool("Download", "UserMemAlles", false);
    HardwareId1 = uint16_t(settings->ReadInteger("Zielsystem", "HardwareId1", 0));
    HardwareId2 = uint16_t(settings->ReadInteger("Zielsystem", "HardwareId2", 0));
    SollFirmware = uint16_t(settings->ReadInteger("Zielsystem", "System.Soll.wFirmware", 0));

    Protokoll = std::make_unique<TDyraProtokollEIB>(&ctx);

    // Only a physical-address job may come without application data; any other mode with missing
    // or empty NewData is refused here.
    if (!(Mode & kProgPhysAddr) && (!NewData || NewData->Size() == 0)) {
        const char* m = "TDownloadEIB::TDownloadEIB()";
        DetailBox(Text(TXT_DOWNLOAD_EIB_FEHLER), Text(TXT_DOWNLOAD_FEHLER), "_NewData->Size() == NULL", kUnit,
                  __LINE__, m);
        // Release order before throwing: Protokoll, built with ctx's address, goes first, and
        // ctx.progress is cleared before the dialog it points to is freed.
        Protokoll.reset();
        ctx.progress = nullptr;
        Progress.reset();
        EibResult.reset();
        throw dorvel::E_DetailMsgBox(Text(TXT_DOWNLOAD_EIB_FEHLER));
    }
}

TDownloadEIB::~TDownloadEIB() {
    // Same release order as in the failed constructor, followed by the four images.
    Protokoll.reset();
    EibResult.reset();
    ctx.progress = nullptr;
    Progress.reset();
    NewBcuware.reset();
    OldBcuware.reset();
    NewSoftware.reset();
    OldSoftware.reset();
    Trace("TDownloadEIB::~TDownloadEIB()");
}

platform::HWND TDownloadEIB::Hwnd() const {
    // Only the low 32 bits of the owner window pointer are kept as the handle.
    return platform::HWND(reinterpret_cast<uintptr_t>(OwnerWindow) & 0xFFFFFFFFu);
}

void TDownloadEIB::MeterText1(const std::string& text) {
    // A non-empty ManufacturerNotice replaces every first meter text.
    if (Progress) Progress->EtsMeterSetText1(ManufacturerNotice.empty() ? text : ManufacturerNotice);
}

void TDownloadEIB::MeterText2(const std::string& text) {
    if (Progress) Progress->EtsMeterSetText2(text);
}

void TDownloadEIB::DetailBox(const std::string& message, const std::string& caption, const std::string& details,
                             const char* file, int line, const char* method) {
    ShowEibDetailBox(message, caption, details, file, line, method);
}

void TDownloadEIB::DetailThrow(const std::string& details, const char* file, int line, const char* method) {
    DetailBox(Text(TXT_DOWNLOAD_EIB_FEHLER), Text(TXT_DOWNLOAD_FEHLER), details, file, line, method);
    // The box is shown before the throw, so the caller's handler receives only the short text.
    throw dorvel::E_DetailMsgBox(Text(TXT_DOWNLOAD_EIB_FEHLER));
}

void TDownloadEIB::Notice(const std::string& text, const std::string& caption) {
    platform::ShowMessageBox(text, caption, platform::MB_SETFOREGROUND | platform::MB_ICONINFORMATION);
}

void TDownloadEIB::Fail(const std::string& reason, int line) {
    // Every failure is reported as coming from Execute, whichever step raised it.
    throw anvira::E_ErrorStr("TDownloadEIB::Execute()\n" + reason + "\nFile: " + kUnit + "\nLine: " +
                             std::to_string(line) + "\n");
}

bool TDownloadEIB::Execute() {
    Trace("TDownloadEIB::Execute()");
    // A refused job shows the local-mode notice and stops before any device access.
    if (Mode & kRefuse) {
        Notice(Text(TXT_LOKAL), Text(TXT_DOWNLOAD));
        Fail(Text(TXT_LOKAL), __LINE__);
    }
    // Physical-address programming runs first and does not depend on the application flag.
    if ((Mode & kProgPhysAddr) && !ProgPhysAddress()) Fail(Text(TXT_PHYS_ADRESSE), __LINE__);
    if (Mode & kProgApplication) {
        if (bDebugProtokollEib) {
            DebugProtokollEib();
            // The debug window replaces the download: after the window closes, the job always ends
            // with an error.
            Fail("DebugProtokollEib() beendet", __LINE__);
        }
        // These settings are read again here, so the values present at Execute time are the ones
        // used.
        MaxRepeat = uint16_t(ctx.settings->ReadInteger("DownloadEIB", "MaxRepeat", 3));
        HardwareId1 = uint16_t(ctx.settings->ReadInteger("Zielsystem", "HardwareId1", 0));
        HardwareId2 = uint16_t(ctx.settings->ReadInteger("Zielsystem", "HardwareId2", 0));
        SollFirmware = uint16_t(ctx.settings->ReadInteger("Zielsystem", "System.Soll.wFirmware", 0));
        Protokoll->SetMaxRepeat(MaxRepeat);

        MeterText1(Text(TXT_DOWNLOAD));
        MeterText2(Text(TXT_VERBINDUNG_BCU));
        // A failed link test ends the job through E_DoExit rather than through an error text.
        if (!TestBcuVerbindung()) throw E_DoExit();
        FileEinlesen();
        CheckHerstellerCodeAndWriteSysdefConfigsys();
        MeterText1(Text(TXT_DOWNLOAD));
        MeterText2(Text(TXT_DYRA_LESEN));
        DyraEinlesen();
        Auswertung();
        MeterText1(Text(TXT_DOWNLOAD));
        MeterText2("");
        // Programming follows only after the application has halted and the watchdog has been
        // retriggered with 50.
        if (!Protokoll->ApplikationStop()) {
            Notice(Text(TXT_NICHT_ANGEHALTEN), Text(TXT_DOWNLOAD_DYRA_EIB));
            Fail(Text(TXT_NICHT_ANGEHALTEN), __LINE__);
        }
        if (!Protokoll->WatchdogRetrigger(50)) {
            Notice("Watchdog-Retrigger", Text(TXT_DOWNLOAD_DYRA_EIB));
            Fail("Watchdog-Retrigger", __LINE__);
        }
        // BCU programming happens only with UserMemAlles, and the job then waits up to
        // WaitBcuTimeout for the BCU before the user part is written.
        if (UserMemAlles) {
            MeterText2(Text(TXT_DOWNLOAD_BCU));
            TDownloadEibBcu::Programmierung();
            MeterText2(Text(TXT_AUF_BCU_WARTEN));
            if (!WarteAufBcu(WaitBcuTimeout)) {
                Notice(Text(TXT_BCU_ANTWORTET_NICHT), Text(TXT_DOWNLOAD_DYRA_EIB));
                Fail(Text(TXT_BCU_ANTWORTET_NICHT), __LINE__);
            }
        }
        MeterText2(Text(TXT_DOWNLOAD_DYRA_EIB));
        TDownloadEibUser::Programmierung();
        if (!Protokoll->ApplikationStart()) {
            Notice(Text(TXT_NICHT_GESTARTET), Text(TXT_DOWNLOAD_DYRA_EIB));
            Fail(Text(TXT_NICHT_GESTARTET), __LINE__);
        }
    }
    MeterText1(Text(TXT_DOWNLOAD));
    MeterText2(Text(TXT_FERTIG));
    return true;
}

std::unique_ptr<anvira::THexFileData> TDownloadEIB::ReadImage(const char* name, uint32_t start, uint32_t end,
                                                              platform::TMemoryStream* data, const char* block,
                                                              const char* failure, bool required) {
    // Faults here are reported under FileEinlesen's name.
    const char* m = "TDownloadEIB::FileEinlesen()";
    MeterText2(Text(TXT_VORBEREITEN));
    auto image = std::make_unique<anvira::THexFileData>(start, end, 0, 0);
    image->Name = name;
    MeterText2(Text(TXT_EINLESEN));
    const bool empty = !data || data->Size() == 0;
    // A required image with no data throws; an optional one is returned empty, with 0 lines.
    if (required && empty) DetailThrow("keine Daten vorhanden", kUnit, __LINE__, m);
    uint32_t lines = 0;
    if (!empty) {
        // Rewinding is needed because, with UserMemAlles, each stream is read twice: once for the
        // BCU block and once for the flash block.
        data->Seek(0, platform::SeekOrigin::Beginning);
        if (!image->Read(*data, block)) DetailThrow(failure, kUnit, __LINE__, m);
        lines = RecordLines(*data, image->dwStreamPos);
    }
    MeterText2(std::to_string(lines) + " " + Text(TXT_ZEILEN_GELESEN));
    // The trace lines are written only while the log is enabled.
    if (ctx.log && ctx.log->enabled) {
        char text[96];
        Trace(std::string("<") + name + ">");
        std::snprintf(text, sizeof text, "Adressbereich: 0x%06lX..0x%06lX", (unsigned long)start, (unsigned long)end);
        Trace(text);
        Trace("dwZeilenAnzahl: " + std::to_string(lines));
        Trace("PatchAnzahl: " + std::to_string(image->PatchAnzahl()));
    }
    return image;
}

void TDownloadEIB::FileEinlesen() {
    Trace("TDownloadEIB::FileEinlesen()");
    // NewSoftware and OldSoftware are freed first; the BCU images are replaced only when
    // UserMemAlles is set.
    NewSoftware.reset();
    OldSoftware.reset();
    MeterText2(Text(TXT_EINLESEN));
    if (UserMemAlles) {
        MeterText1(Text(TXT_NEUE_BCU));
        NewBcuware = ReadImage("NewBcuware", 0x100, 0x1FF, NewData, "BcuSoftware", "NewBcuware->Read(NewData)", true);
        MeterText1(Text(TXT_ALTE_BCU));
        OldBcuware = ReadImage("OldBcuware", 0x100, 0x1FF, OldData, "BcuSoftware", "OldBcuware->Read(OldData)", false);
    }
    MeterText1(Text(TXT_NEUE_SOFTWARE));
    NewSoftware = ReadImage("NewSoftware", kWindowStart, kWindowEnd, NewData, kFlashBlock,
                            "NewSoftware->Read(NewData)", true);
    MeterText1(Text(TXT_ALTE_SOFTWARE));
    OldSoftware = ReadImage("OldSoftware", kWindowStart, kWindowEnd, OldData, kFlashBlock,
                            "OldSoftware->Read(OldData)", false);
}

void TDownloadEIB::DyraEinlesen() {
    Trace("TDownloadEIB::DyraEinlesen()");
    if (!Protokoll->SystemAbfrage()) {
        Notice(Text(TXT_SYSTEMABFRAGE_FEHLER) + Where(__LINE__), Text(TXT_DOWNLOAD));
        throw anvira::E_ErrorStr(Text(TXT_FALSCHE_HARDWARE));
    }
    char text[96];
    std::snprintf(text, sizeof text, "wHardwareId=0x%04X wFirmwareVersion=0x%04X", unsigned(Protokoll->wHardwareId),
                  unsigned(Protokoll->wFirmwareVersion));
    Trace(text);
    // The device's hardware id must equal one of the two configured ids, and its firmware must
    // equal the expected version exactly.
    if (Protokoll->wHardwareId != HardwareId1 && Protokoll->wHardwareId != HardwareId2) {
        Notice(Text(TXT_FALSCHE_HARDWARE) + Where(__LINE__), Text(TXT_DOWNLOAD));
        throw anvira::E_ErrorStr(Text(TXT_FALSCHE_HARDWARE));
    }
    if (Protokoll->wFirmwareVersion != SollFirmware) {
        Notice(Text(TXT_FIRMWARE_NUR_USB) + Where(__LINE__), Text(TXT_DOWNLOAD));
        throw anvira::E_ErrorStr(Text(TXT_FIRMWARE_NUR_USB));
    }
    // The offset 0x200000 moves the 12-byte read at 0x36 to 0x200036, the address Auswertung reads
    // from the images. The offset is then set back to 0.
    if (!Protokoll->AddrAccessOffset(0x200000)) throw anvira::E_ErrorStr(Text(TXT_ADDR_ACCESS_OFFSET));
    if (!Protokoll->DataRead(0x36, 12, ZielDownloadInfo.bytes)) throw anvira::E_ErrorStr(Text(TXT_DATA_READ));
    if (!Protokoll->AddrAccessOffset(0)) throw anvira::E_ErrorStr(Text(TXT_ADDR_ACCESS_OFFSET));
}

void TDownloadEIB::Auswertung() {
    Trace(ZielDownloadInfo.Format("ZielDownloadInfo"));
    MeterText1(Text(TXT_AUSWERTUNG));
    for (uint32_t i = 0; i < 12; ++i) {
        // A missing image yields 0xFF for each byte.
        NewDownloadInfo.bytes[i] = NewSoftware ? NewSoftware->GetData(0x200036 + i) : 0xFF;
        OldDownloadInfo.bytes[i] = OldSoftware ? OldSoftware->GetData(0x200036 + i) : 0xFF;
    }
    Trace(NewDownloadInfo.Format("NewDownloadInfo"));
    Trace(OldDownloadInfo.Format("OldDownloadInfo"));
    const bool oldHeld = OldSoftware && OldSoftware->PatchAnzahl() > 0;
    // Fast mode needs an old image with patches, equal ids (bytes 0..3) for the device and the old
    // image, and no BCU download. For example, device and old image both at 0x12345678 with 3 old
    // patches gives Fast.
    DownloadMode = oldHeld && ZielDownloadInfo.Id() == OldDownloadInfo.Id() && !UserMemAlles ? TMode::Fast : TMode::Normal;
    if (DownloadMode == TMode::Fast) {
        Trace("dlmFast");
        MeterText2(Text(TXT_ABGLEICH));
        // In fast mode, the new image's patches are matched against those of the old image.
        NewSoftware->PatchAbgleich(OldSoftware.get());
    } else {
        Trace("dlmNormal");
        MeterText2(Text(TXT_OPTIMIEREN));
        // The pages are opened with kPageInit: a byte equal to DownloadNormaInit but not to it
        // would be left as the init byte and fail the page's checksum.
        NewSoftware->ClrPatchForData(kPageInit);
    }
}

void TDownloadEIB::DebugProtokollEib() {
    try {
        // Progress texts are set only when the dialog exists.
        if (Progress) {
            MeterText1(Text(TXT_DOWNLOAD));
            MeterText2("TDownloadEIB::DebugProtokollEib()");
        }
        RunDebugProtokollEib(owner, Protokoll.get());
    } catch (...) {
        // the window's failures end only the window
    }
}

} // namespace istren
