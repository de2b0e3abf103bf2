#pragma once
// Nerrin: the display device's target system for a plug-in host of the engineering tool.
//
// TDyraZielsystem owns one TZielsystem of the target-system framework and adds on top of it:
// reading the device (run state of the bus interface module, system information, wanted
// firmware, project id, unique ids and download identifiers), the module-driver and module
// tables and their comparison with the wanted table of the module settings file, the project
// download, the firmware download from files, and the built-in standard application of the
// bus interface module. The long operations report their failures themselves (trace line and
// detail box) and return false; the others pass EZielsystem on to the caller.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "etsclient/Ets2Cdi.h"
#include "platform/Stream.h"
#include "targetsys/framework/Zielsystem.h"

namespace holmar {
class IEtsClient;
class TEtsDevice;
} // namespace holmar

// The host's device parameters; stored for the host, never read by the plug-in.
struct TEtsDeviceParam;

namespace nerrin {

using holmar::TEnumMedium;
using esmund::tagEIB_BASE_PROGRAMMING;
using esmund::TEts2Cdi_Extended1;

// One entry of the module-driver table: 6 bytes on the device, little-endian words.
struct tagMODULTREIBER_DESCRIPTOR {
    uint16_t wWert1 = 0;
    uint8_t bWert2 = 0;
    uint8_t bWert3 = 0;
    uint16_t wWert4 = 0;
    bool operator==(const tagMODULTREIBER_DESCRIPTOR&) const = default;
};

// The memory constants of the framework: RAM and EEPROM allocations of the application
// program object in the bus interface module.
inline constexpr uint32_t kRamStart = 0x700, kRamSize = 0x1C0, kEepromStart = 0x468C, kEepromSize = 0x74;
// Device addresses of the tables lie in this window.
inline constexpr uint32_t kTabellenAdresseMax = 0x7FFEFF;
inline constexpr uint32_t kUngueltigeAdresse = 0xFFFFFFFF;
inline constexpr unsigned kUniqueIdBytes = 80, kDownloadKennungBytes = 15;

// The built-in S-record texts of the standard application, n = 1 (address table), 2
// (association table), 3 (application program).
const std::vector<std::string>& StandardApplikationText(int n);

class TDyraZielsystem {
public:
    TDyraZielsystem(TEts2Cdi_Extended1* client, TEtsDeviceParam* deviceParam);
    // The same over another view of the tool (a host with its own bridge, tests); not owned.
    TDyraZielsystem(holmar::IEtsClient* client, TEtsDeviceParam* deviceParam);
    ~TDyraZielsystem();
    TDyraZielsystem(const TDyraZielsystem&) = delete;
    TDyraZielsystem& operator=(const TDyraZielsystem&) = delete;

    // Forwarders to the framework.
    void SetMedium(TEnumMedium m) { pZielsystem->SetMedium(m); }
    TEnumMedium GetMedium() const { return pZielsystem->GetMedium(); }
    void SetWndSupport(void* h) { pZielsystem->SetWndSupport(h); }
    void* GetWndSupport() const { return pZielsystem->GetWndSupport(); }
    void SetDeviceId(long id) { pZielsystem->SetDeviceId(id); }
    long GetDeviceId() const { return pZielsystem->GetDeviceId(); }
    void SetNewPhysAddr(unsigned short a) { pZielsystem->SetNewPhysAddr(a); }
    unsigned short GetNewPhysAddr() const { return pZielsystem->GetNewPhysAddr(); }
    void SetOldPhysAddr(unsigned short a) { pZielsystem->SetOldPhysAddr(a); }
    unsigned short GetOldPhysAddr() const { return pZielsystem->GetOldPhysAddr(); }
    void SetProg(tagEIB_BASE_PROGRAMMING* p) { pZielsystem->SetProg(p); }
    tagEIB_BASE_PROGRAMMING* GetProg() const { return pZielsystem->GetProg(); }
    void SetMode(short m) { pZielsystem->SetMode(m); }
    short GetMode() const { return pZielsystem->GetMode(); }
    // The largest frame the device takes over RS232 (the framework's default 1 is too small
    // for any data transfer); to be set before the first serial command.
    void SetClientBufferSize(unsigned long n) {
        pZielsystem->SetClientBufferSize(uint32_t(std::min<unsigned long>(n, UINT32_MAX)));
    }
    unsigned long GetClientBufferSize() const { return pZielsystem->GetClientBufferSize(); }

    // [DownloadFirmware] key, read with write-back of the default; raises for an empty value.
    int GetDlFwProfile(const std::string& key, unsigned long def);

    // Reading the device.
    bool Auslesen();
    bool ReadUniqueIds();
    bool ReadDownloadKennung();

    // Module-driver and module tables.
    bool ReadModulTreiberTabelle();
    bool ReadModulTabelle();
    unsigned short GetModulTreiberDescriptorAnzahl();
    tagMODULTREIBER_DESCRIPTOR GetModulTreiberDescriptor(unsigned short wNr);
    unsigned short GetModulDescriptorAnzahl();
    unsigned short GetModulDescriptor(unsigned short wNr);
    void SetSollModulTreiberDescriptorAnzahl(unsigned short wAnzahl);
    unsigned short GetSollModulTreiberDescriptorAnzahl();
    tagMODULTREIBER_DESCRIPTOR GetSollModulTreiberDescriptor(unsigned short wNr);
    bool SollPluginsGleichIstPlugins();

    // Project download.
    bool Download();
    void RebuildOldData();
    bool ProgPhysAddress();

    // Firmware. The streams given stay the caller's; the loaders return a stream the caller
    // owns, or null.
    void DownloadFirmware(platform::TMemoryStream* pNewFirmware, platform::TMemoryStream* pOldFirmware);
    platform::TMemoryStream* FirmwareLoadFromFile();
    platform::TMemoryStream* OldFirmwareLoadFromFile();

    // The standard application of the bus interface module.
    void DownloadDummyAppl(const std::string& sText);

    // The detail box of the failure report: message, caption, details, file, line, function,
    // icon. Dorvel's box unless a host or a test puts another in its place.
    using TDetailBox = std::function<void(const std::string&, const std::string&, const std::string&,
                                          const std::string&, const std::string&, const std::string&, int)>;
    TDetailBox DetailBox;

    // Members, read and assigned by the host.
    TEts2Cdi_Extended1* Ets2Cdi = nullptr;
    TEtsDeviceParam* pEtsDeviceParam = nullptr;
    holmar::TZielsystem* pZielsystem = nullptr;
    // The configuration-table record: the host assigns it; the object owns it from then on.
    // Words read (little-endian): byte 4 the EEPROM address of the unique ids, byte 28 the
    // module-driver table's address, byte 32 the module table's. A record too short for a
    // word gives that word as "no valid address".
    std::unique_ptr<std::vector<uint8_t>> pKonfigTabelle;
    // The tables as the device holds them: count word, then the entries; absent until read.
    std::optional<std::vector<uint8_t>> ModulTreiberTabelle;
    std::optional<std::vector<uint8_t>> ModulTabelle;
    void* pReserve = nullptr;
    std::array<uint8_t, kUniqueIdBytes> abUniqueIds;
    std::array<uint8_t, kDownloadKennungBytes> abDownloadKennung;
    std::string sLastMessage;
    // The framework's memory model of the target, made by Download and kept until the next.
    std::unique_ptr<holmar::TEtsDevice> pEtsDevice;
    // Set by a successful Auslesen: the versions and the project id that Download relies on
    // are the device's. Cleared by a Download once it reaches the device.
    bool bAusgelesen = false;
    // Set when the last reading of the module-driver table refused it: the empty table held in
    // its place is not the device's and never equals the wanted one.
    bool bModulTreiberTabelleAbgewiesen = false;

protected:
    // Runs work inside the failure report: every exception gives its trace line and detail
    // box and false. With passCancel the user's cancel passes on to the caller instead.
    bool Report(const std::function<void()>& work, bool passCancel = false);

private:
    // One operation of the plug-in: a job of the framework, with a progress dialog of its own.
    using TJob = holmar::TZielsystemJob;

    // The standard application as a step of a reading: the user's cancel ends the reading,
    // which reports it.
    void DownloadDummyAppl(const std::string& sText, bool passCancel);
    void Init();
    void Trace(const std::string& sLine);
    void TraceIndented(const std::string& sLine);
    void SetLastMessage(const std::string& sMessage);
    // The little-endian word at byte at of the record; kUngueltigeAdresse without record or
    // when the record is too short.
    uint32_t KonfigWort(size_t at) const;
    // Reads a table at addr of entrySize bytes per entry into table; see the operations. False
    // when the device's table was refused (too long, past the window, changed while read): it
    // is then held empty and the last message says why.
    bool ReadTabelle(std::optional<std::vector<uint8_t>>& table, size_t wordAt, unsigned entrySize, int textId,
                     const char* maxKey, uint16_t maxDefault);
    bool ReadEeprom(uint8_t* target, unsigned count, uint32_t offset, int textId, const char* invalidLine);
    platform::TMemoryStream* LoadFirmware(const std::string& sKey, const std::string& func, bool warnWhenMissing);
};

} // namespace nerrin
