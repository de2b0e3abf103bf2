/*
 * Builds the display device's target system on top of one framework TZielsystem, which each
 * constructor creates and the destructor deletes last. Long operations such as Auslesen run their
 * steps inside Report, which turns an exception into a trace line, a detail box and a false
 * result. KonfigWort reads device addresses from the configuration-table record, and ReadEeprom
 * and ReadTabelle read the device at those addresses. Anzahl bounds each held table to the entries
 * it really contains. SollPluginsGleichIstPlugins compares the held table with the wanted entries
 * of the settings file, using the flags that earlier reads left behind.
 */
#include "devtarget/DyraZielsystem.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dialogs/DetailMessageBox.h"
#include "devtarget/DyraTexts.h"
#include "platform/MessageBox.h"
#include "targetsys/download/Device.h"
#include "targetsys/download/ZielsystemADM1.h"
#include "targetsys/framework/Exceptions.h"

namespace nerrin {

using holmar::EBenutzerAbbruch;
using holmar::EZielsystem;
using holmar::Format;
using holmar::TLogIndent;

namespace {

constexpr const char* kFile = "DyraZielsystem";
constexpr const char* kClass = "TDyraZielsystem";

// Gives "TDyraZielsystem::op", the name used in trace lines and as the function of a thrown
// failure.
std::string Qualified(const char* op) { return std::string(kClass) + "::" + op; }

// Little-endian word from bytes at and at + 1. Indexing is unchecked, so each caller first checks
// sizes so that at + 1 lies inside the vector.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

} // namespace

// ---- construction ----

TDyraZielsystem::TDyraZielsystem(TEts2Cdi_Extended1* client, TEtsDeviceParam* deviceParam)
    : Ets2Cdi(client), pEtsDeviceParam(deviceParam) {
    // The framework gets the fixed RAM and EEPROM allocations of the application program object.
    // This object owns it until the destructor.
    pZielsystem = new holmar::TZielsystem(client, kRamStart, kRamSize, kEepromStart, kEepromSize);
    Init();
}

TDyraZielsystem::TDyraZielsystem(holmar::IEtsClient* client, TEtsDeviceParam* deviceParam)
    : pEtsDeviceParam(deviceParam) {
    pZielsystem = new holmar::TZielsystem(client, kRamStart, kRamSize, kEepromStart, kEepromSize);
    Init();
}

void TDyraZielsystem::Init() {
    // The default detail box. Report calls it through the member, so a host or a test may replace
    // it after construction.
    DetailBox = [](const std::string& message, const std::string& caption, const std::string& details,
                   const std::string& file, const std::string& line, const std::string& function, int icon) {
        dorvel::ShowDetailMessageBox(message, caption, details, file, line, function, icon);
    };
    // 0xFF marks the bytes as not read; ReadEeprom writes the same value before each read.
    abUniqueIds.fill(0xFF);
    abDownloadKennung.fill(0xFF);
}

TDyraZielsystem::~TDyraZielsystem() {
    pKonfigTabelle.reset();
    ModulTreiberTabelle.reset();
    ModulTabelle.reset();
    pEtsDevice.reset();  // its segments refer to the framework
    // Deleted after every member that may still refer to the framework, so the resets above must
    // stay before this line.
    delete pZielsystem;
    pZielsystem = nullptr;
}

// ---- trace and failure report ----

void TDyraZielsystem::Trace(const std::string& sLine) { pZielsystem->pLog->Write(sLine); }

void TDyraZielsystem::TraceIndented(const std::string& sLine) {
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(sLine);
}

// Keeps the text for the host and also writes it as an indented trace line.
void TDyraZielsystem::SetLastMessage(const std::string& sMessage) {
    sLastMessage = sMessage;
    TraceIndented(sLastMessage);
}

bool TDyraZielsystem::Report(const std::function<void()>& work, bool passCancel) {
    const std::string dyra = Text(TXT_DYRA);
    try {
        work();
        return true;
    } catch (const EBenutzerAbbruch& e) {
        // A bare throw hands the same cancel object to the caller, with no trace line or box here.
        if (passCancel) throw;
        Trace(Text(TXT_BENUTZER_ABBRUCH) + ": " + e.Message());
        DetailBox(Text(TXT_BENUTZER_ABBRUCH), dyra, e.Message(), kFile, std::to_string(__LINE__), kClass, 0);
    } catch (const EZielsystem& e) {
        // The exception already carries its own text, caption, details and origin, so the box
        // shows those rather than this file's.
        Trace(e.Log());
        DetailBox(e.sText, e.sTitel, e.sDetail, e.sFile, e.sZeile, e.sFunktion, platform::MB_ICONERROR);
    } catch (const holmar::E_ADM1& e) {
        // The tool's bus driver could not be restarted: the framework has shown its box at that
        // moment; a second box here would only repeat it.
        Trace(Text(TXT_NICHT_SPEZIFIZIERT) + ": " + e.sText);
        SetLastMessage(e.sText);
    } catch (const std::exception& e) {
        Trace(e.what());
        DetailBox(Text(TXT_EXCEPTION), dyra, e.what(), kFile, std::to_string(__LINE__), kClass, 0);
    } catch (...) {
        Trace(Text(TXT_NICHT_SPEZIFIZIERT));
        DetailBox(Text(TXT_NICHT_SPEZIFIZIERT), dyra, "", kFile, std::to_string(__LINE__), kClass, 0);
    }
    // Reached only after a handled exception; a cancel passed on with passCancel never gets here.
    return false;
}

// ---- settings ----

int TDyraZielsystem::GetDlFwProfile(const std::string& key, unsigned long def) {
    const char* section = "DownloadFirmware";
    // The default goes in as decimal text, e.g. def 4096 as "4096".
    const std::string value = pZielsystem->pProfile->ProfileRW(section, key, Format("%lu", def));
    if (value.empty())
        ZS_THROW(Text(TXT_ZIELSYSTEM), "Error", Format("[%s] %s=''", section, key.c_str()), Qualified("GetDlFwProfile"));
    return int(holmar::StrToInt(value));
}

// ---- configuration-table record ----

uint32_t TDyraZielsystem::KonfigWort(size_t at) const {
    // At least at + 4 bytes are needed: for at = 28 a 31-byte record is too short and gives
    // kUngueltigeAdresse, as a missing record does.
    if (!pKonfigTabelle || pKonfigTabelle->size() < at + 4) return kUngueltigeAdresse;
    const auto& b = *pKonfigTabelle;
    // Bytes 1A 00 46 00 starting at at give 0x0046001A.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// ---- reading the device ----

bool TDyraZielsystem::Auslesen() {
    const std::string f = Qualified("Auslesen");
    Trace(f);
    // The job is destroyed only when the function returns, after Report has shown any box.
    TJob job(pZielsystem);
    // Cleared first, so a throw in any step leaves the device marked as not read.
    bAusgelesen = false;
    const bool ok = Report([&] {
        holmar::TZielsystem& z = *pZielsystem;
        const std::string titel = Text(TXT_ZIELSYSTEM);
        z.MeterText1(titel);
        // The run state of the bus interface module is reached over EIB only: on the serial
        // line the reading would stop at the run state with the connection left open.
        if (z.GetMedium() == holmar::medRS232)
            ZS_THROW(titel, "Auslesen \xFC" "ber RS232 nicht m\xF6glich",
                     "Der Run-State der Applikation in der BIM ist nur \xFC" "ber EIB erreichbar", f);
        z.Connect();
        const uint8_t state = z.RunStateGet(Text(TXT_RUNSTATE_ERMITTELN));
        if (state >= 4) {
            const std::string t = "Ung\xFC" "ltiger Run-State";
            ZS_THROW(titel, t, t, f);
        }
        // State 1 is kept. For states 0, 2 and 3 the state is set to 1; only if that fails is the
        // standard application loaded and the set tried once more.
        if (state != 1 && !z.RunStateSet(1, 1, Text(TXT_RUNSTATE_SETZEN))) {
            // With passCancel true, a cancel here leaves the lambda. Report, called with
            // passCancel false, then reports it as the cancel of the reading.
            DownloadDummyAppl(Text(TXT_STANDARD_APPL_LADEN), true);
            if (!z.RunStateSet(1, 1, Text(TXT_RUNSTATE_SETZEN))) {
                const std::string t = "Applikation in der BIM konnte nicht gestartet werden";
                ZS_THROW(titel, t, t, f);
            }
        }
        z.ApplicationStop(Text(TXT_APPLIKATION_ANHALTEN));
        // The wanted firmware is read before the system information: the framework's request
        // writes an absent key back as 0, which would hide that no firmware is wanted.
        const std::string soll = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wFirmware", "");
        if (soll.empty()) ZS_THROW(titel, "Error", "[Zielsystem] System.Soll.wFirmware=''", f);
        z.SystemInfo(Text(TXT_SYSTEMINFO_LESEN));
        const int64_t wanted = holmar::StrToInt(soll);
        // A version is 16 bits wide: a larger number would match a device by its low bits.
        if (wanted < 0 || wanted > 0xFFFF)
            ZS_THROW(titel, "Error", "[Zielsystem] System.Soll.wFirmware='" + soll + "'", f);
        // The checked value replaces the Soll that SystemInfo left, so the comparison below uses
        // it.
        z.System.Soll.wFirmware = uint16_t(wanted);
        if (z.System.Ist.wFirmware != z.System.Soll.wFirmware)
            ZS_THROW(titel, Text(TXT_KEINE_GUELTIGE_FIRMWARE), Text(TXT_KEINE_GUELTIGE_FIRMWARE), f);
        z.MeterText1(titel);
        z.ProjectIdRead(Text(TXT_PROJEKTID_LESEN));
        z.ggfBenutzerAbbruch(Text(TXT_BENUTZER_ABBRUCH));
        z.Disconnect();
        bAusgelesen = true;
    });
    return ok;
}

bool TDyraZielsystem::ReadEeprom(uint8_t* target, unsigned count, uint32_t offset, int textId,
                                 const char* invalidLine) {
    // Filled before any check, so after every false return the target reads as unread and never as
    // stale data.
    std::fill(target, target + count, 0xFF);
    const uint32_t base = KonfigWort(4);
    // The second test keeps base + offset + count from passing 0xFFFFFFFF. With offset 80 and
    // count 15, any base above 0xFFFFFFA0 is refused.
    if (base == kUngueltigeAdresse || base > kUngueltigeAdresse - offset - count) {
        Trace(invalidLine);
        return false;
    }
    TJob job(pZielsystem);
    // The read goes through a separate buffer and any exception, a cancel included, gives false,
    // so target changes only after a full read.
    try {
        std::vector<uint8_t> buffer(count);
        holmar::TZielsystem& z = *pZielsystem;
        z.SelectDevice(0, Text(TXT_DEVICE_ADRESSIEREN));
        z.SelectMemory(holmar::mtEeprom, Text(TXT_SPEICHER_AUSWAEHLEN));
        z.DataRead(buffer.data(), base + offset, count, Text(textId));
        std::copy(buffer.begin(), buffer.end(), target);
        return true;
    } catch (...) {
        return false;
    }
}

bool TDyraZielsystem::ReadUniqueIds() {
    return ReadEeprom(abUniqueIds.data(), kUniqueIdBytes, 0, TXT_UNIQUE_ID_LESEN,
                      "##### Achtung EEPROM-Adresse ung\xFC" "ltig, UIDs k\xF6nnen nicht gelesen werden");
}

// The identifiers follow the unique ids: 15 bytes at base + 80.
bool TDyraZielsystem::ReadDownloadKennung() {
    return ReadEeprom(abDownloadKennung.data(), kDownloadKennungBytes, kUniqueIdBytes, TXT_DOWNLOADVARIABLEN_LESEN,
                      "##### Achtung EEPROM-Adresse ung\xFC" "ltig, Downloadkennungen k\xF6nnen nicht gelesen werden");
}

// ---- module-driver and module tables ----

bool TDyraZielsystem::ReadTabelle(std::optional<std::vector<uint8_t>>& table, size_t wordAt, unsigned entrySize,
                                  int textId, const char* maxKey, uint16_t maxDefault) {
    // Reset first, so a throw from a read leaves the table absent rather than holding an older
    // reading.
    table.reset();
    const uint32_t addr = KonfigWort(wordAt);
    // An address beyond the window, kUngueltigeAdresse included, means there is no table: the
    // table stays absent and the result is true, since nothing was refused.
    if (addr > kTabellenAdresseMax) return true;
    TJob job(pZielsystem);
    holmar::TZielsystem& z = *pZielsystem;
    uint8_t head[2] = {0, 0};
    z.DataRead(head, addr, 2, Text(textId));
    const uint16_t count = uint16_t(head[0] | head[1] << 8);
    const uint16_t max = z.pProfile->ProfileRW("Zielsystem", maxKey, maxDefault);
    // Example: 3 driver entries give 3 * 6 + 2 = 20 bytes, count word included. It is 32 bits wide
    // because 65535 * 6 does not fit in 16.
    const uint32_t size = uint32_t(count) * entrySize + 2;
    const std::vector<uint8_t> empty = {0, 0};
    // A refused table is held empty, but it is not the device's table: the caller is told.
    if (count > max) {
        SetLastMessage(Format("#*#*#*# Tabelle 0x%06X abgewiesen: wAnzahl > %s (%u > %u)!", addr, maxKey,
                              unsigned(count), unsigned(max)));
        table = empty;
        return false;
    }
    // A table that would run past the device's address window is refused like one too long.
    if (uint64_t(addr) + size - 1 > kTabellenAdresseMax) {
        SetLastMessage(Format("Tabelle 0x%06X + %u Bytes liegt hinter 0x%06X", addr, size, kTabellenAdresseMax));
        table = empty;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    z.DataRead(bytes.data(), addr, size, Text(textId));
    // The count word is read a second time with the entries: only the count that the buffer
    // was made for may stand in it.
    if (Le16(bytes, 0) != count) {
        SetLastMessage(Format("Anzahl beim zweiten Lesen anders: %u != %u", unsigned(Le16(bytes, 0)), unsigned(count)));
        table = empty;
        return false;
    }
    table = std::move(bytes);
    return true;
}

namespace {

// The entries a held table has: its count word, but never more than its bytes hold.
unsigned short Anzahl(const std::optional<std::vector<uint8_t>>& table, unsigned entrySize) {
    if (!table || table->size() < 2) return 0;
    // Example: 11 bytes with 6-byte entries hold one entry, whatever the count word says.
    const unsigned held = unsigned(table->size() - 2) / entrySize;
    return uint16_t(std::min<unsigned>(Le16(*table, 0), held));
}

} // namespace

bool TDyraZielsystem::ReadModulTreiberTabelle() {
    Trace(Qualified("ReadModulTreiberTabelle"));
    // Cleared before the read, so a throw inside ReadTabelle leaves the flag false next to an
    // absent table.
    bModulTreiberTabelleAbgewiesen = false;
    bModulTreiberTabelleAbgewiesen =
        !ReadTabelle(ModulTreiberTabelle, 28, 6, TXT_MODULTREIBER_LESEN, "wMaxModulTreiberAnzahl", 25);
    // True even for a refused table; the refusal is kept in the flag and in the last message.
    return true;
}

bool TDyraZielsystem::ReadModulTabelle() {
    Trace(Qualified("ReadModulTabelle"));
    // The result is dropped: only the last message tells a refused module table from an empty one.
    ReadTabelle(ModulTabelle, 32, 2, TXT_MODULTABELLE_LESEN, "wMaxModulAnzahl", 50);
    return true;
}

unsigned short TDyraZielsystem::GetModulTreiberDescriptorAnzahl() {
    Trace(Qualified("GetModulTreiberDescriptorAnzahl"));
    return Anzahl(ModulTreiberTabelle, 6);
}

tagMODULTREIBER_DESCRIPTOR TDyraZielsystem::GetModulTreiberDescriptor(unsigned short wNr) {
    const std::string f = Qualified("GetModulTreiberDescriptor");
    Trace(f);
    // Checked against the entries actually held, so bytes up to 2 + wNr * 6 + 5 lie inside the
    // vector.
    const unsigned short count = Anzahl(ModulTreiberTabelle, 6);
    if (wNr >= count)
        ZS_THROW(Text(TXT_ZIELSYSTEM), "GetModulTreiberDescriptor()",
                 Format("wNr >= wModulTreiberAnzahl\nwNr = %u\nwModulTreiberAnzahl = %u", unsigned(wNr), unsigned(count)), f);
    const std::vector<uint8_t>& b = *ModulTreiberTabelle;
    const size_t at = 2 + size_t(wNr) * 6;
    tagMODULTREIBER_DESCRIPTOR d;
    d.wWert1 = Le16(b, at);
    d.bWert2 = b[at + 2];
    d.bWert3 = b[at + 3];
    d.wWert4 = Le16(b, at + 4);
    return d;
}

unsigned short TDyraZielsystem::GetModulDescriptorAnzahl() {
    const std::string f = Qualified("GetModulDescriptorAnzahl");
    Trace(f);
    // Unlike the driver count, an absent module table raises here, while a refused one gives 0
    // from its empty table.
    if (!ModulTabelle) ZS_THROW(Text(TXT_ZIELSYSTEM), Text(TXT_KEINE_MODULTABELLE), Text(TXT_KEINE_MODULTABELLE), f);
    return Anzahl(ModulTabelle, 2);
}

unsigned short TDyraZielsystem::GetModulDescriptor(unsigned short wNr) {
    const std::string f = Qualified("GetModulDescriptor");
    Trace(f);
    const unsigned short count = Anzahl(ModulTabelle, 2);
    if (wNr >= count)
        ZS_THROW(Text(TXT_ZIELSYSTEM), "GetModulDescriptor()",
                 Format("wNr >= wModulAnzahl\nwNr = %u\nwModulAnzahl = %u", unsigned(wNr), unsigned(count)), f);
    return Le16(*ModulTabelle, 2 + size_t(wNr) * 2);
}

void TDyraZielsystem::SetSollModulTreiberDescriptorAnzahl(unsigned short wAnzahl) {
    Trace(Qualified("SetSollModulTreiberDescriptorAnzahl"));
    pZielsystem->pProfile->ProfileWrite("SollModulTreiberDescriptor", "Anzahl", uint16_t(wAnzahl));
}

unsigned short TDyraZielsystem::GetSollModulTreiberDescriptorAnzahl() {
    Trace(Qualified("GetSollModulTreiberDescriptorAnzahl"));
    return pZielsystem->pProfile->ProfileRW("SollModulTreiberDescriptor", "Anzahl", uint16_t(0));
}

static bool ParseSollDescriptor(const std::string& text, uint32_t (&v)[4]) {
    // The wanted entry's form, read by the C library's scanner itself: its readings of odd
    // texts (a second "0x", a sign, a number too large) are those of every other tool that
    // writes or reads the entry.
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // Only a match of all four numbers counts: "0x12 0x3" gives false. Each space in the format
    // matches any run of whitespace, so one or two spaces between the numbers both read.
    if (std::sscanf(text.c_str(), "0x%X 0x%X  0x%X  0x%X", &a, &b, &c, &d) != 4) return false;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    return true;
}

tagMODULTREIBER_DESCRIPTOR TDyraZielsystem::GetSollModulTreiberDescriptor(unsigned short wNr) {
    Trace(Qualified("GetSollModulTreiberDescriptor"));
    const std::string value =
        pZielsystem->pProfile->ProfileRW("SollModulTreiberDescriptor", std::to_string(unsigned(wNr)), "");
    tagMODULTREIBER_DESCRIPTOR d;
    if (value.empty()) {
        SetLastMessage(Format("ERROR - keine Daten f\xFCr Modul #%u", unsigned(wNr)));
        // On a missing or unreadable entry the descriptor stays all zero; only the last message
        // records why.
        return d;
    }
    uint32_t v[4];
    if (!ParseSollDescriptor(value, v)) {
        SetLastMessage(Format("sscanf-ERROR - '%s'", value.c_str()));
        return d;
    }
    // Values wider than a field keep only their low bits: 0x1234 as the second number gives bWert2
    // 0x34.
    d.wWert1 = uint16_t(v[0]);
    d.bWert2 = uint8_t(v[1]);
    d.bWert3 = uint8_t(v[2]);
    d.wWert4 = uint16_t(v[3]);
    return d;
}

bool TDyraZielsystem::SollPluginsGleichIstPlugins() {
    Trace(Qualified("SollPluginsGleichIstPlugins"));
    unsigned short count = 0;
    // Without a read table the count stays 0, so only a wanted count of 0 can match.
    if (ModulTreiberTabelle) count = GetModulTreiberDescriptorAnzahl();
    else TraceIndented("#*#*#*# Keine ModulTreiberTabelle vorhanden!");
    const unsigned short soll = GetSollModulTreiberDescriptorAnzahl();
    // The empty stand-in of a refused table equals no wanted table: the device's is unknown.
    if (ModulTreiberTabelle && bModulTreiberTabelleAbgewiesen) {
        SetLastMessage("#*#*#*# ModulTreiberTabelle abgewiesen: Ist != Soll!");
        return false;
    }
    if (count != soll) {
        SetLastMessage(Format("#*#*#*# wAnzahl != wSollAnzahl (%u != %u)!", unsigned(count), unsigned(soll)));
        return false;
    }
    // Every entry is traced before any comparison, so the log shows the whole table even when an
    // early entry differs.
    for (unsigned short i = 0; i < count; ++i) {
        const tagMODULTREIBER_DESCRIPTOR ist = GetModulTreiberDescriptor(i);
        const tagMODULTREIBER_DESCRIPTOR s = GetSollModulTreiberDescriptor(i);
        SetLastMessage(Format("%3u: soll: 0x%04X 0x%02X  0x%02X  0x%04X", unsigned(i), unsigned(s.wWert1),
                              unsigned(s.bWert2), unsigned(s.bWert3), unsigned(s.wWert4)));
        SetLastMessage(Format("%3u: ist : 0x%04X 0x%02X  0x%02X  0x%04X", unsigned(i), unsigned(ist.wWert1),
                              unsigned(ist.bWert2), unsigned(ist.bWert3), unsigned(ist.wWert4)));
    }
    for (unsigned short j = 0; j < count; ++j) {
        // The defaulted operator compares all four fields.
        if (!(GetModulTreiberDescriptor(j) == GetSollModulTreiberDescriptor(j))) {
            SetLastMessage(Format("#*#*#*# %u.er Eintrag ist anders!", unsigned(j)));
            return false;
        }
    }
    TraceIndented("#*#*#*# Ist == Soll");
    return true;
}

} // namespace nerrin
