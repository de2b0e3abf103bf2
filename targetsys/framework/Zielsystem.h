#pragma once
// TZielsystem: the one object through which a host drives one target device of the
// engineering-tool side. It holds the medium (EIB or RS232), the addresses and the tool's
// programming record, owns the trace log, the typed settings, the result texts, the media and
// the download command protocols, and offers the devices' download commands medium-neutrally.
//
// Waits (Delay, receive time-outs, probe loops) go through the platform tick source and sleep
// in short slices; progress lines and abort queries go to a client window on the window-message
// bus when one is set, else to the tool's progress dialog (created on the first EIB use, and
// inside a job living as long as the job, see TZielsystemJob).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/Stream.h"
#include "platform/bus/MessageBus.h"
#include "targetsys/framework/EibResult.h"
#include "targetsys/framework/Exceptions.h"
#include "targetsys/framework/Pelvane.h"
#include "targetsys/framework/ZielsystemLog.h"
#include "targetsys/framework/ZielsystemProfile.h"

namespace holmar {

class IEtsClient;
class THexFileData;
class TDownloadEib;
class TDownloadEibBcu1;
class TDownloadRS232;
class TDownloadEibProperty;
class TEtsClientCdi;
class TZielsystemEib;
class TZielsystemRS232;
class TBootloaderProtokollQuor1Eib;
class TBootloaderProtokollQuor1RS232;
using esmund::tagEIB_BASE_PROGRAMMING;
using esmund::TEts2Cdi_Extended1;

enum TEnumMedium : uint8_t { medUndefined = 0, medEib = 1, medRS232 = 4 };
enum TEnumSegmentTyp : int {
    smtBcu = 0, smtFirmware = 1, smtPlugin = 2, smtApplication = 3, smtParameter = 4, smtProperty = 100,
    smtUndefined = -1
};
enum TEnumMemoryTyp : int { mtDefault = 0, mtRam = 1, mtEeprom = 2, mtFlash = 3, mtProperty = 9, mtUndefined = -1 };
enum TEnumDownloadMode : uint8_t { dlmUndefined = 0, dlmAlles = 1, dlmFast = 2, dlmNormal = 3, dlmNoDownload = 99 };
enum TEnumDownloadInit : uint8_t { edmCopy = 0, edmInit = 1 };

// The message of a client progress window's abort query (WM_USER + 1).
inline constexpr platform::UINT WM_ZIELSYSTEM_ABORTQUERY = platform::WM_USER + 1;

class TZielsystem {
public:
    struct tagRS232Options {
        uint16_t wComPort = 1;
        uint32_t dwBaudRate = 9600;
        uint16_t wRepeat = 3;
    };
    struct TSystemIds {
        uint16_t wBootloader = 0;
        uint16_t wHardware = 0;
        uint16_t wFirmware = 0;
    };
    struct TSystem {
        TSystemIds Soll;
        TSystemIds Ist;
    };

    // The four numbers are start and length of the RAM and of the EEPROM data segment that
    // the property download allocates on the device.
    TZielsystem(TEts2Cdi_Extended1* pCdi, uint32_t dwRamStart, uint32_t dwRamSize, uint32_t dwEepromStart,
                uint32_t dwEepromSize);
    // The same over another view of the tool (tests, hosts with their own bridge); not owned.
    TZielsystem(IEtsClient* pEts2Cdi, uint32_t dwRamStart, uint32_t dwRamSize, uint32_t dwEepromStart,
                uint32_t dwEepromSize);
    ~TZielsystem();
    TZielsystem(const TZielsystem&) = delete;
    TZielsystem& operator=(const TZielsystem&) = delete;

    // Accessors.
    void SetMedium(TEnumMedium m) { Medium = m; }
    TEnumMedium GetMedium() const { return Medium; }
    void SetWndSupport(void* h) { WndSupport = h; }
    void* GetWndSupport() const { return WndSupport; }
    void SetDeviceId(long id) { DeviceId = id; }
    long GetDeviceId() const { return DeviceId; }
    void SetNewPhysAddr(uint16_t a) { NewPhysAddr = a; }
    uint16_t GetNewPhysAddr() const { return NewPhysAddr; }
    void SetOldPhysAddr(uint16_t a) { OldPhysAddr = a; }
    uint16_t GetOldPhysAddr() const { return OldPhysAddr; }
    void SetProg(tagEIB_BASE_PROGRAMMING* p) { Prog = p; }
    tagEIB_BASE_PROGRAMMING* GetProg() const { return Prog; }
    void SetMode(short m) { Mode = m; }
    short GetMode() const { return Mode; }
    void SetRS232Options(tagRS232Options o) { RS232Options = o; }
    tagRS232Options GetRS232Options() const { return RS232Options; }
    void SetClientBufferSize(uint32_t n) { ClientBufferSize = n; }
    uint32_t GetClientBufferSize() const { return ClientBufferSize; }
    void SetProgressDialog(platform::HWND h) { ProgressDialog = h; }
    platform::HWND GetProgressDialog() const { return ProgressDialog; }

    // Services.
    void MeterText1(const std::string& sText);
    void MeterText2(const std::string& sText);
    // Throws EBenutzerAbbruch(sText) when the user asked to abort.
    void ggfBenutzerAbbruch(const std::string& sText);
    // Waits dwMs ms of the tick source, testing for an abort meanwhile.
    void Delay(uint32_t dwMs);
    // An id from the local time, different from every id made before in this process.
    static uint32_t MakeProjektID();
    // The first id from base on, counting on past 0 and 0xFFFFFFFF, that no target system of
    // this process was given and that `taken` does not refuse; it counts as given from now on.
    static uint32_t NextProjektID(uint32_t base, const std::function<bool(uint32_t)>& taken = {});
    // The id of a given local time.
    static uint32_t MakeProjektID(const std::tm& t);
    uint8_t MakeHerstellerCodeFromFileName();
    uint16_t GetApplikationsNrFromIniFile();
    uint8_t GetDBVersionFromIniFile();
    static bool ReadZeile(platform::TStream* pStream, std::string& sZeile);
    void GetMarkenInhalt(platform::TStream* pStream, std::vector<std::string>* pList, const std::string& sMarke);

    // Medium operations.
    bool ProgPhysAddress();
    bool ProgApplication();
    void Connect();
    void Disconnect();
    void SystemInfo(const std::string& sInfo);
    void ApplicationStop(const std::string& sInfo);
    void ApplicationStart(const std::string& sInfo);
    void WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo);
    void ChecksummeGet(uint16_t* pwChecksumme, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DownloadStart(uint32_t dwAddr, uint32_t dwSize, TEnumDownloadInit eInit, uint8_t bInit,
                       const std::string& sInfo);
    void DownloadStop(const std::string& sInfo);
    void DataRead(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void DataWrite(uint8_t* pData, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo);
    void SelectDevice(uint16_t wDevice, const std::string& sInfo);
    void SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo);
    void Restart(const std::string& sInfo);
    void ProjectIdRead(const std::string& sInfo);
    void ProjectIdWrite(uint32_t dwProjektId, const std::string& sInfo);
    uint8_t RunStateGet(const std::string& sInfo);
    bool RunStateSet(uint8_t bRunState, uint8_t bExpected, const std::string& sInfo);

    void ggfInitEIB();
    void ggfInitRS232();

    // A job begins and ends (see TZielsystemJob, which calls these).
    void JobBegin();
    void JobEnd();
    // Over RS232: raises when the serial protocol's buffer size leaves no data byte in a
    // frame (the default 1 does), before anything is sent. Nothing over other media.
    void CheckClientBufferSize(const std::string& func);

    // Sends the present bytes of one segment's image over the medium, in clusters of pages;
    // false or an exception is a failed attempt. The medium's downloader sends it; a
    // BlockDownloader set by a host (or a test) takes its place.
    bool DownloadBlock(THexFileData* pData, uint32_t dwPagesPerCluster, uint32_t dwPageSize, TEnumDownloadInit eInit);
    std::function<bool(THexFileData*, uint32_t, uint32_t, TEnumDownloadInit)> BlockDownloader;
    TDownloadEib* pDownloadEib = nullptr;  // the downloader of the last EIB block download
    TDownloadRS232* pDownloadRS232 = nullptr;  // the same over RS232
    // The BCU1 and property downloaders, made on first use.
    TDownloadEibBcu1* pDownloadEibBcu1 = nullptr;
    TDownloadEibProperty* pDownloadEibProperty = nullptr;

    // Public members read and written by the framework's classes.
    void* WndSupport = nullptr;
    long DeviceId = 0;
    uint16_t NewPhysAddr = 0;
    uint16_t OldPhysAddr = 0;
    tagEIB_BASE_PROGRAMMING* Prog = nullptr;
    short Mode = 0;
    tagRS232Options RS232Options;
    uint32_t ClientBufferSize = 1;
    platform::HWND ProgressDialog = 0;
    IEtsClient* pEts2Cdi;  // the tool, through the framework's view of its client
    TEts2Cdi_Extended1* pCdi = nullptr;  // the client object itself, when constructed with it
    TZielsystemLog* pLog = nullptr;
    TZielsystemProfile* pProfile = nullptr;
    TEibResult* pEibResult = nullptr;
    TEibLibResult* pEibLibResult = nullptr;
    platform::TMemoryStream* pStream = nullptr;
    IEtsProgressDialog* pEtsProgressDialog = nullptr;
    TZielsystemEib* pZielsystemEib = nullptr;
    TZielsystemRS232* pZielsystemRS232 = nullptr;
    TBootloaderProtokollQuor1Eib* pProtokollEib = nullptr;
    TBootloaderProtokollQuor1RS232* pProtokollRS232 = nullptr;
    std::string sWorkPath;
    TEnumMedium Medium = medUndefined;
    uint8_t bMemoryTyp = 0;
    uint16_t wDevice = 0xFFFF;
    uint8_t eDownloadMode = 0;
    TSystem System;
    uint32_t dwProjektIdIst = 0;
    uint32_t dwProjektId = 0;
    uint32_t dwTickStart = 0, dwTickNow = 0;
    uint32_t dwToWrite = 0, dwWritten = 0, dwAktAddr = 0;
    // While a segment's block download runs: its image before the bytes not to send were
    // dropped. An initialising download opens and checks every cluster holding a present byte
    // of it, also when none of them is left to write (none: only the sent image counts).
    THexFileData* pDownloadImage = nullptr;
    // The property download's allocations, kept for it.
    uint32_t dwRamStart, dwRamSize, dwEepromStart, dwEepromSize;

private:
    void Init();
    // Makes the tool's progress dialog when there is none (its first line "Zielsystem").
    void MakeEtsProgressDialog();
    // Inside a job over EIB without a client window: the tool's dialog, made on first use.
    IEtsProgressDialog* JobDialog();
    unsigned nJobs_ = 0;
    std::unique_ptr<TEtsClientCdi> cdiView_;
    void MeterText(uint32_t line, const std::string& sText);
    // Checks the medium before a dispatch; throws for medium 0 and unknown media.
    void CheckMedium(const char* func);
};

// One job of a host on a target system, as a reading or a download. The tool's progress dialog
// belongs to the outermost job open: a dialog left from work outside any job goes when the job
// starts, the job's own dialog is made on its first progress line, abort test or EIB operation
// (over EIB only), and it goes, off the screen and with its abort flag, when the job ends,
// however it ends. So every job starts not cancelled, and a press of "Abbrechen" cancels only
// the job it was pressed in, also when it reaches the dialog late. Jobs nest: an inner job
// changes nothing. Outside any job the dialog is made on the first EIB operation and kept.
class TZielsystemJob {
public:
    explicit TZielsystemJob(TZielsystem* z) : z_(z) { z_->JobBegin(); }
    ~TZielsystemJob() { z_->JobEnd(); }
    TZielsystemJob(const TZielsystemJob&) = delete;
    TZielsystemJob& operator=(const TZielsystemJob&) = delete;

private:
    TZielsystem* z_;
};

} // namespace holmar
