// The EIB download's access to the device's bus coupler: the connection test, the wait for the
// coupler, the programming of the physical address and the mask-version check.
#include <cstdio>

#include "app/include/HexFileData.h"
#include "devdownload/DownloadEIB.h"
#include "devdownload/Exceptions.h"
#include "devdownload/Texts.h"
#include "platform/Tick.h"
#include "targetsys/framework/EibResult.h"
#include "targetsys/framework/Pelvane.h"

namespace istren {
namespace {

constexpr const char* kUnit = "DownloadEibBcu";
constexpr const char* kStopFailed = "ETS2-Treiber-Fehler!\n\nEts2Cdi->EibStopComm()\n";
constexpr uint32_t kPollSliceMs = 10;

enum : int {
    TXT_HERSTELLER_CODE = 22036,
    TXT_PHYS_ADRESSE = 22037,
    TXT_BCU_NICHT_ERREICHBAR = 22043,
    TXT_AUF_BCU_WARTEN = 22046,
    TXT_DOWNLOAD_EIB_FEHLER = 22085,
};

// The source location of a notice text.
std::string Where(int line) { return std::string("\nFile: ") + kUnit + "\nLine: " + std::to_string(line) + "\n"; }

} // namespace

bool TDownloadEibTreiber::TestBcuVerbindung() {
    const char* m = "TDownloadEibTreiber::TestBcuVerbindung()";
    TDownloadEIB& j = *job_;
    j.Trace(m);
    if (j.ctx.ets2->EibSetAddress(1, j.NewPhysAddr) != 0) {
        j.Trace("Ets2Cdi->EibSetAddress()");
        j.DetailThrow("Ets2Cdi->EibSetAddress()", kUnit, __LINE__, m);
    }
    if (j.ctx.ets2->EibStartComm() != 0) {
        j.Trace(Text(TXT_BCU_NICHT_ERREICHBAR));
        j.DetailBox(Text(TXT_BCU_NICHT_ERREICHBAR), Text(TXT_DOWNLOAD_EIB_FEHLER), "Ets2Cdi->EibStartComm()", kUnit,
                    __LINE__, m);
        return false;
    }
    if (j.ctx.ets2->EibStopComm() != 0) {
        j.Trace(kStopFailed);
        j.DetailThrow(kStopFailed, kUnit, __LINE__, m);
    }
    return true;
}

bool TDownloadEibTreiber::WarteAufBcu(uint32_t timeoutMs) {
    const char* m = "TDownloadEibTreiber::WarteAufBcu()";
    TDownloadEIB& j = *job_;
    const uint32_t start = platform::GetTickCount();
    j.Trace(m);
    if (j.ctx.ets2->EibSetAddress(1, j.NewPhysAddr) != 0) {
        j.Trace("Ets2Cdi->EibSetAddress()");
        j.DetailThrow("Ets2Cdi->EibSetAddress()", kUnit, __LINE__, m);
    }
    for (;;) {
        const uint32_t elapsed = platform::TicksSince(start, platform::GetTickCount());
        if (elapsed >= timeoutMs) return false;
        char text[128];
        std::snprintf(text, sizeof text, "%s  %lus", Text(TXT_AUF_BCU_WARTEN).c_str(),
                      (unsigned long)((timeoutMs - elapsed) / 1000));
        j.MeterText2(text);
        if (j.ctx.ets2->EibStartComm() == 0) {
            if (j.ctx.ets2->EibStopComm() != 0) {
                j.Trace(kStopFailed);
                j.DetailThrow(kStopFailed, kUnit, __LINE__, m);
            }
            return true;
        }
        if (j.AbortFlag()) {
            j.Trace("Abbruch durch Benutzer");
            j.DetailBox(Text(TXT_DOWNLOAD_EIB_FEHLER), Text(TXT_DOWNLOAD_FEHLER), "Abbruch durch Benutzer", kUnit,
                        __LINE__, m);
            throw E_UserAbbruch(m);
        }
        // Each try lasts as long as the tool takes to refuse; a short pause keeps a refusing
        // tool from being asked in a tight loop.
        platform::Sleep(kPollSliceMs);
    }
}

bool TDownloadEIB::ProgPhysAddress() {
    const char* m = "TDownloadEIB::ProgPhysAddress()";
    Trace(m);
    const int r = ctx.ets2->EibDbDoDownload2(Hwnd(), DeviceId, NewPhysAddr, OldPhysAddr, &Prog, Mode);
    if (r == 0) return true;
    const std::string ets = "ETS: " + EibResult->Text(r);
    if (r == 42) {
        // The tool's host relies on this result counting as success; the differing
        // manufacturer is still logged and stays shown in line 1 while the job runs.
        Trace(std::string(m) + ": " + ets);
        ManufacturerNotice = Text(TXT_HERSTELLER_CODE) + " " + ets;
        MeterText1(ManufacturerNotice);
        return true;
    }
    Trace(std::string(m) + ": " + ets);
    Notice(ets + "\n\n" + Text(TXT_PHYS_ADRESSE) + Where(__LINE__), Text(TXT_DOWNLOAD));
    return false;
}

void TDownloadEIB::CheckHerstellerCodeAndWriteSysdefConfigsys() {
    const char* m = "TDownloadEIB::CheckHerstellerCodeAndWriteSysdefConfigsys()";
    Trace(m);
    if (ctx.ets2->EibSetAddress(1, NewPhysAddr) != 0) DetailThrow("EibSetAddress()", kUnit, __LINE__, m);
    if (ctx.ets2->EibStartComm() != 0) {
        Notice(Text(TXT_BCU_NICHT_ERREICHBAR) + Where(__LINE__), Text(TXT_DOWNLOAD));
        throw anvira::E_ErrorStr("EibStartComm()");
    }
    uint16_t mask = 0;
    if (ctx.ets2->EibGetRomMask(&mask) != 0) DetailThrow("EibGetRomMask()", kUnit, __LINE__, m);
    char text[64];
    std::snprintf(text, sizeof text, "wMaskVersion = 0x%04X", unsigned(mask));
    Trace(text);
    if (mask != 0x0701) DetailThrow("Rom Mask Version not 7.01", kUnit, __LINE__, m);
    if (ctx.ets2->EibStopComm() != 0) DetailThrow("EibStopComm()", kUnit, __LINE__, m);
}

} // namespace istren
