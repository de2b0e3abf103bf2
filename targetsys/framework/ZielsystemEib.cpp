/*
 * Drives a target device over EIB through the tool's client, with retry counts and delays taken
 * from the profile. Connecting first probes the BCU at the new physical address until it answers.
 * It then checks the mask version and manufacturer against the profile's expected values and
 * rewrites the masked SyncRate and ConfigDes bits, restarting the BCU when either was written.
 * Most tool requests go through Retry, which tests for an abort, waits and restarts communication
 * between attempts, and throws after the last one. The download commands make sure the BCU is
 * connected and then hand over to the owner's EIB bootloader protocol.
 */
#include "targetsys/framework/ZielsystemEib.h"

#include <algorithm>

#include "platform/MessageBox.h"
#include "targetsys/framework/BootloaderProtokollQuor1Eib.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Texts.h"

namespace holmar {
namespace {

// Title of every exception raised in this file.
const std::string& Titel() { return Text(TXT_EIB_ZIELSYSTEM); }

// BCU memory addresses; each read or write passes the same address for all three address arguments
// of the tool's memory-block call.
constexpr uint16_t kAddrManufact = 0x0104, kAddrSyncRate = 0x010A, kAddrConfigDes = 0x0110;

// Masks 0x0010 to 0x0012 read the manufacturer from memory, 0x0701 reads it as a property, and any
// other mask is refused with an exception.
bool IsBcu1(uint16_t mask) { return mask >= 0x0010 && mask <= 0x0012; }

} // namespace

// ---- base ----

TZielsystemEibBasis::TZielsystemEibBasis(TZielsystem* owner) : TZielsystemBasis(owner) {
    // Each setting comes from the profile's section, with 3 repeats, 5 layer-switch probes and
    // 1000 ms after an error as the given defaults.
    TZielsystemProfile* p = owner->pProfile;
    MaxRepeat = p->ProfileRW(sSection, "MaxRepeat", uint16_t(3));
    MaxRepeatLayerUmschaltung = p->ProfileRW(sSection, "MaxRepeatLayerUmschaltung", uint16_t(5));
    DelayAfterEibError = p->ProfileRW(sSection, "DelayAfterEibError", uint16_t(1000));
}

IEtsClient* TZielsystemEibBasis::Client() const { return pZielsystem->pEts2Cdi; }

// Header trace lines carry "*** "; TraceValue writes its text one level deeper, for as long as the
// TLogIndent lives.
void TZielsystemEibBasis::Trace(const char* func) const { pZielsystem->pLog->Write(std::string("*** ") + func); }

void TZielsystemEibBasis::TraceValue(const std::string& text) const {
    TLogIndent indent(pZielsystem->pLog);
    pZielsystem->pLog->Write(text);
}

// The actual/expected text serves both as the exception detail and as the trace line.
std::string TZielsystemEibBasis::Compare(uint16_t ist, uint16_t soll) const {
    return Format("%s = 0x%04X\n%s = 0x%04X", Text(TXT_IST).c_str(), ist, Text(TXT_SOLL).c_str(), soll);
}

// With MaxRepeat 3, the request is tried up to three times. After each nonzero result it waits
// DelayAfterEibError ms and restarts communication, and after the third failure it throws
// failText. The wait and restart also run after the last failure. EibStartComm's own result is
// ignored here, but a user abort (code 1) still throws out of the loop.
template <class F>
void TZielsystemEibBasis::Retry(const char* func, const std::string& failText, F request) {
    // A repeat count of 0 still makes one try.
    const unsigned tries = std::max<unsigned>(1, MaxRepeat);
    for (unsigned t = 0; t < tries; ++t) {
        // Tested before every try, so an abort also ends a run of repeats.
        pZielsystem->ggfBenutzerAbbruch(func);
        if (request() == 0) return;
        pZielsystem->Delay(DelayAfterEibError);
        EibStartComm();
    }
    ZS_THROW(Titel(), failText, failText, func);
}

// Code 1 from the tool is turned into EBenutzerAbbruch, the same exception ggfBenutzerAbbruch
// raises. Any other code goes back to the caller.
int TZielsystemEibBasis::EibStartComm() {
    Trace("TZielsystemEibBasis::EibStartComm");
    int r = Client()->EibStartComm();
    if (r == 1) throw EBenutzerAbbruch("TZielsystemEibBasis::EibStartComm");
    return r;
}

int TZielsystemEibBasis::EibStopComm() {
    Trace("TZielsystemEibBasis::EibStopComm");
    int r = Client()->EibStopComm();
    if (r == 1) throw EBenutzerAbbruch("TZielsystemEibBasis::EibStopComm");
    return r;
}

int TZielsystemEibBasis::EibSetAddress(uint16_t wAddr) {
    Trace("TZielsystemEibBasis::EibSetAddress");
    pZielsystem->pLog->PhysAddr(wAddr);
    int r = Client()->EibSetAddress(1, wAddr);
    if (r == 1) throw EBenutzerAbbruch("TZielsystemEibBasis::EibSetAddress");
    return r;
}

// Stores the mask read into BCU.Ist, on which CheckBcuHersteller and TestBcuVerbindung branch, so
// this check has to run first.
void TZielsystemEibBasis::CheckBcuMaskenVersion() {
    const char* f = "TZielsystemEibBasis::CheckBcuMaskenVersion";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_MASKENVERSION_PRUEFEN));
    Retry(f, "ETS->EibGetRomMask", [&] { return Client()->EibGetRomMask(&BCU.Ist.wMaskversion); });
    const std::string cmp = Compare(BCU.Ist.wMaskversion, BCU.Soll.wMaskversion);
    if (BCU.Ist.wMaskversion != BCU.Soll.wMaskversion) ZS_THROW(Titel(), Text(TXT_FALSCHE_MASKENVERSION), cmp, f);
    TraceValue(cmp);
}

void TZielsystemEibBasis::CheckBcuHersteller() {
    const char* f = "TZielsystemEibBasis::CheckBcuHersteller";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_HERSTELLER_PRUEFEN));
    const uint16_t mask = BCU.Ist.wMaskversion;
    if (IsBcu1(mask)) {
        // The 0x0701 branch reads a two-byte property, logs the result code and the buffer on each
        // try, and takes only the second byte, and only on success.
        Retry(f, "ETS->EibReadMemBlock(BcuHersteller)", [&] {
            return Client()->EibReadMemBlock(&BCU.Ist.bManufact, kAddrManufact, kAddrManufact, kAddrManufact);
        });
    } else if (mask == 0x0701) {
        Retry(f, "ETS->EibReadEibProperty(BcuHersteller)", [&] {
            uint8_t buf[2] = {0, 0};
            int r = Client()->EibReadEibProperty(buf, 0, 12, 1, 1, 2);
            pZielsystem->pLog->EibLibResult(r);
            pZielsystem->pLog->EibReadEibProperty(buf, 0, 12, 1, 1, 2, sizeof buf);
            if (r == 0) BCU.Ist.bManufact = buf[1];
            return r;
        });
    } else {
        // Raised without any request when the mask is neither BCU1 nor 0x0701.
        const std::string t = Format("Unknown Maskversion: 0x%04X", mask);
        ZS_THROW(Titel(), t, t, f);
    }
    const std::string cmp = Compare(BCU.Ist.bManufact, BCU.Soll.bManufact);
    if (BCU.Ist.bManufact != BCU.Soll.bManufact) ZS_THROW(Titel(), Text(TXT_FALSCHER_HERSTELLER), cmp, f);
    TraceValue(cmp);
}

void TZielsystemEibBasis::ReadBcuSyncRate() {
    const char* f = "TZielsystemEibBasis::ReadBcuSyncRate";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_BCU_SYNCRATE_LESEN));
    Retry(f, "ETS->EibReadMemBlock(BcuSyncRate)", [&] {
        return Client()->EibReadMemBlock(&BCU.Ist.bSyncRate, kAddrSyncRate, kAddrSyncRate, kAddrSyncRate);
    });
    // BCU.Maske is passed only to the write call; reading fills BCU.Ist alone.
    TraceValue(Format("BCU SyncRate: Ist=0x%02X Soll=0x%02X Maske=0x%02X", BCU.Ist.bSyncRate, BCU.Soll.bSyncRate,
                      BCU.Maske.bSyncRate));
}

void TZielsystemEibBasis::WriteBcuSyncRate() {
    const char* f = "TZielsystemEibBasis::WriteBcuSyncRate";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_BCU_SYNCRATE_SCHREIBEN));
    // Sends the expected value together with the mask. The trace afterwards still shows the Ist
    // value read before the write.
    Retry(f, "ETS->EibWriteMemBlock(BcuSyncRate)", [&] {
        return Client()->EibWriteMemBlock(&BCU.Soll.bSyncRate, kAddrSyncRate, kAddrSyncRate, kAddrSyncRate,
                                          &BCU.Maske.bSyncRate);
    });
    TraceValue(Format("BCU SyncRate: Ist=0x%02X Soll=0x%02X Maske=0x%02X", BCU.Ist.bSyncRate, BCU.Soll.bSyncRate,
                      BCU.Maske.bSyncRate));
}

void TZielsystemEibBasis::ReadBcuConfigDes() {
    const char* f = "TZielsystemEibBasis::ReadBcuConfigDes";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_BCU_CONFIGDES_LESEN));
    Retry(f, "ETS->EibReadMemBlock(BcuConfigDes)", [&] {
        return Client()->EibReadMemBlock(&BCU.Ist.bConfigDes, kAddrConfigDes, kAddrConfigDes, kAddrConfigDes);
    });
    TraceValue(Format("BCU ConfigDes: Ist=0x%02X Soll=0x%02X Maske=0x%02X", BCU.Ist.bConfigDes, BCU.Soll.bConfigDes,
                      BCU.Maske.bConfigDes));
}

void TZielsystemEibBasis::WriteBcuConfigDes() {
    const char* f = "TZielsystemEibBasis::WriteBcuConfigDes";
    Trace(f);
    pZielsystem->MeterText2(Text(TXT_BCU_CONFIGDES_SCHREIBEN));
    Retry(f, "ETS->EibWriteMemBlock(BcuConfigDes)", [&] {
        return Client()->EibWriteMemBlock(&BCU.Soll.bConfigDes, kAddrConfigDes, kAddrConfigDes, kAddrConfigDes,
                                          &BCU.Maske.bConfigDes);
    });
    TraceValue(Format("BCU ConfigDes: Ist=0x%02X Soll=0x%02X Maske=0x%02X", BCU.Ist.bConfigDes, BCU.Soll.bConfigDes,
                      BCU.Maske.bConfigDes));
}

// Restarts the BCU at wAddr with retries. The mask comparison afterwards uses the version stored
// by the last mask read, as no read follows the restart.
void TZielsystemEibBasis::ResetBcu(uint16_t wAddr) {
    const char* f = "TZielsystemEibBasis::ResetBcu";
    Trace(f);
    pZielsystem->pLog->PhysAddr(wAddr);
    pZielsystem->MeterText2(Text(TXT_BCU_NEUSTART));
    Retry(f, "ETS->EibResetEibBcu", [&] { return Client()->EibResetEibBcu(wAddr); });
    if (BCU.Ist.wMaskversion != BCU.Soll.wMaskversion)
        ZS_THROW(Titel(), Text(TXT_FALSCHE_MASKENVERSION), Compare(BCU.Ist.wMaskversion, BCU.Soll.wMaskversion), f);
}

// One probe of the BCU. It sets the address and starts communication, reads the mask with full
// retries, makes one unretried read of the manufacturer, and stops communication again. Any
// nonzero result waits 100 ms and returns false. An unknown mask or an exhausted mask retry throws
// instead and so ends the caller's probing.
bool TZielsystemEibBasis::TestBcuVerbindung(uint16_t wAddr) {
    const char* f = "TZielsystemEibBasis::TestBcuVerbindung";
    Trace(f);
    if (EibSetAddress(wAddr) != 0 || EibStartComm() != 0) {
        pZielsystem->Delay(100);
        return false;
    }
    Retry(f, "ETS->EibGetRomMask", [&] { return Client()->EibGetRomMask(&BCU.Ist.wMaskversion); });
    TraceValue(Format("MaskVersion: 0x%04X", BCU.Ist.wMaskversion));
    // Set by both branches that do not throw.
    int r;
    if (IsBcu1(BCU.Ist.wMaskversion)) {
        uint8_t scratch = 0;
        r = Client()->EibReadMemBlock(&scratch, kAddrManufact, kAddrManufact, kAddrManufact);
    } else if (BCU.Ist.wMaskversion == 0x0701) {
        uint8_t scratch[2] = {0, 0};
        r = Client()->EibReadEibProperty(scratch, 0, 12, 1, 1, 2);
    } else {
        const std::string t = Format("Unknown Maskversion: 0x%04X", BCU.Ist.wMaskversion);
        ZS_THROW(Titel(), t, t, f);
    }
    if (r != 0) {
        pZielsystem->Delay(100);
        return false;
    }
    if (EibStopComm() == 0) return true;
    pZielsystem->Delay(100);
    return false;
}

// With the default of 5, n falls to 4, 3, 2 and 1 on passes 0 to 3, so TestBcuVerbindung runs four
// times, with "Versuch" 2 to 4 shown from the second pass on. Pass 4 shows "Versuch 5" and brings
// n to 0, which shows the message box and throws. A setting of 0 or 1 throws on the first pass
// without probing. A success returns true at once.
bool TZielsystemEibBasis::WarteAufLayerumschaltung(uint16_t wAddr) {
    const char* f = "TZielsystemEibBasis::WarteAufLayerumschaltung";
    Trace(f);
    // The counter allows n - 1 probes; 0 counts as 1 instead of wrapping to 65535 probes.
    uint16_t n = std::max<uint16_t>(1, MaxRepeatLayerUmschaltung);
    for (unsigned i = 0;; ++i) {
        pZielsystem->ggfBenutzerAbbruch(f);
        if (i > 0) pZielsystem->MeterText2(Format(Text(TXT_VERSUCH).c_str(), i + 1));
        if (--n == 0) {
            platform::ShowMessageBox(Text(TXT_BCU_NICHT_ZU_ERREICHEN), Text(TXT_ZIELSYSTEM), platform::MB_ICONINFORMATION);
            ZS_THROW(Titel(), Text(TXT_BCU_NICHT_ZU_ERREICHEN), Text(TXT_BCU_NICHT_ZU_ERREICHEN), f);
        }
        if (TestBcuVerbindung(wAddr)) return true;
    }
}

// ---- medium ----

TZielsystemEib::TZielsystemEib(TZielsystem* owner) : TZielsystemEibBasis(owner) {
    // Resets every BCU value and loads only the expected mask here (default 0x0012, a BCU1 mask);
    // Connect loads the rest.
    BCU = TBcu{};
    BCU.Soll.wMaskversion = owner->pProfile->ProfileRW(sSectionEIB, "BCU.Soll.wMaskversion", uint16_t(0x0012));
}

// Returns true or throws. A successful probe ends with communication stopped, so Connect starts it
// again afterwards.
bool TZielsystemEib::BcuConnect() {
    Trace("TZielsystemEib::BcuConnect");
    pZielsystem->ggfBenutzerAbbruch("TZielsystemEib::BcuConnect");
    if (bBcuConnected) BcuDisconnect();
    WarteAufLayerumschaltung(pZielsystem->NewPhysAddr);
    bBcuConnected = true;
    return true;
}

// The expected values and masks are read again on every Connect. When both masks are 0, SyncRate
// and ConfigDes are neither read nor written.
void TZielsystemEib::Connect() {
    const char* f = "TZielsystemEib::Connect";
    Trace(f);
    if (!bBcuConnected) BcuConnect();
    TZielsystemProfile* p = pZielsystem->pProfile;
    BCU.Soll.bManufact = p->ProfileRW(sSectionEIB, "BCU.Soll.bManufact", uint8_t(0));
    BCU.Soll.bSyncRate = p->ProfileRW(sSectionEIB, "BCU.Soll.bSyncRate", uint8_t(0));
    BCU.Soll.bConfigDes = p->ProfileRW(sSectionEIB, "BCU.Soll.bConfigDes", uint8_t(0));
    BCU.Maske.bSyncRate = p->ProfileRW(sSectionEIB, "BCU.Maske.bSyncRate", uint8_t(0));
    BCU.Maske.bConfigDes = p->ProfileRW(sSectionEIB, "BCU.Maske.bConfigDes", uint8_t(0));
    // Unlike the EibStartComm member, these direct calls treat code 1 like any other nonzero code
    // and throw with the number in the text.
    int n = Client()->EibSetAddress(1, pZielsystem->NewPhysAddr);
    if (n != 0) {
        const std::string t = "Ets22Cdi->EibSetAddress() = " + std::to_string(n);
        ZS_THROW(Titel(), t, t, f);
    }
    n = Client()->EibStartComm();
    if (n != 0) {
        const std::string t = "Ets22Cdi->EibStartComm() = " + std::to_string(n);
        ZS_THROW(Titel(), t, t, f);
    }
    CheckBcuMaskenVersion();
    CheckBcuHersteller();
    if (BCU.Maske.bSyncRate || BCU.Maske.bConfigDes) {
        bool written = false;
        ReadBcuSyncRate();
        // Only masked bits count. With mask 0x0F, expected 0x05 and read 0x35, both sides give
        // 0x05 and nothing is written. A read of 0x32 gives 0x02, so the value is written and the
        // BCU restarted.
        if ((BCU.Ist.bSyncRate & BCU.Maske.bSyncRate) != (BCU.Soll.bSyncRate & BCU.Maske.bSyncRate)) {
            WriteBcuSyncRate();
            written = true;
        }
        ReadBcuConfigDes();
        if ((BCU.Ist.bConfigDes & BCU.Maske.bConfigDes) != (BCU.Soll.bConfigDes & BCU.Maske.bConfigDes)) {
            WriteBcuConfigDes();
            written = true;
        }
        if (written) ResetBcu(pZielsystem->NewPhysAddr);
    }
    bConnected = true;
}

// Makes no tool call and only clears the flags, so the next Connect or forwarded command probes
// the BCU again.
void TZielsystemEib::Disconnect() {
    Trace("TZielsystemEib::Disconnect");
    bBcuConnected = false;
    bConnected = false;
}

// The new address is logged even when bit 0 of Mode is clear. In that case it returns true without
// asking the tool.
bool TZielsystemEib::ProgPhysAddress() {
    Trace("TZielsystemEib::ProgPhysAddress");
    TZielsystem& z = *pZielsystem;
    z.pLog->PhysAddr(z.NewPhysAddr);
    if (!(z.Mode & 1)) return true;
    const int r = Client()->EibDbDoDownload2(z.WndSupport, z.DeviceId, z.NewPhysAddr, z.OldPhysAddr, z.Prog,
                                             uint16_t(z.Mode));
    if (r == 0) return true;
    // 42, a manufacturer other than the projected one, is reported and counts as success:
    // the tool has programmed the address all the same, and its hosts rely on that.
    const std::string tail = r == 42 ? Text(TXT_FALSCHER_HERSTELLER) : Text(TXT_PHYSADR_NICHT_GESCHRIEBEN);
    // Any other nonzero code shows the tool's result text with a not-written note and returns
    // false.
    platform::ShowMessageBox("ETS: " + EibResult.Text(r) + "\n\n" + tail, Text(TXT_PHYSADR_PROGRAMMIEREN),
                             platform::MB_ICONINFORMATION);
    return r == 42;
}

// EIB supports neither application programming nor reading, so this and Auslesen always throw.
bool TZielsystemEib::ProgApplication() {
    Trace("TZielsystemEib::ProgApplication");
    const std::string t = "Programmierung der Applikation wird von EIB nicht unterst\xFCtzt!";
    ZS_THROW(Titel(), t, t, "TZielsystemEib::ProgApplication");
}

void TZielsystemEib::Auslesen() {
    Trace("TZielsystemEib::Auslesen");
    const std::string t = "TZielsystemEib::Auslesen wird von EIB nicht unterst\xFCtzt!";
    ZS_THROW(Titel(), t, t, "TZielsystemEib::Auslesen");
}

// Connects lazily with BcuConnect only, so a command after Disconnect probes again without the
// mask, manufacturer or SyncRate/ConfigDes steps of Connect.
void TZielsystemEib::Prepare(const char* func) {
    Trace(func);
    if (!bBcuConnected) BcuConnect();
}

void TZielsystemEib::SystemInfo(const std::string& sInfo) {
    const char* f = "TZielsystemEib::SystemInfo";
    Prepare(f);
    TZielsystem& z = *pZielsystem;
    // The expected ids come from the "Zielsystem" section (default 0). The protocol call fills
    // System.Ist, and only the bootloader and hardware ids are compared.
    z.System.Soll.wBootloader = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wBootloader", uint16_t(0));
    z.System.Soll.wHardware = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wHardware", uint16_t(0));
    z.System.Soll.wFirmware = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wFirmware", uint16_t(0));
    z.pProtokollEib->SystemInfo(sInfo);
    if (z.System.Ist.wBootloader != z.System.Soll.wBootloader)
        ZS_THROW(Titel(), Text(TXT_FALSCHE_BOOTLOADER_ID), Compare(z.System.Ist.wBootloader, z.System.Soll.wBootloader), f);
    if (z.System.Ist.wHardware != z.System.Soll.wHardware)
        ZS_THROW(Titel(), Text(TXT_FALSCHE_HARDWARE_ID), Compare(z.System.Ist.wHardware, z.System.Soll.wHardware), f);
}

// Traces and connects under the command's name, then returns the protocol's result; for void
// commands it returns a void expression.
#define EIB_FORWARD(name, call)        \
    Prepare("TZielsystemEib::" #name); \
    return pZielsystem->pProtokollEib->call;

void TZielsystemEib::ApplicationStop(const std::string& s) { EIB_FORWARD(ApplicationStop, ApplicationStop(s)) }
void TZielsystemEib::ApplicationStart(const std::string& s) { EIB_FORWARD(ApplicationStart, ApplicationStart(s)) }
void TZielsystemEib::WatchdogRetrigger(uint8_t t, const std::string& s) {
    EIB_FORWARD(WatchdogRetrigger, WatchdogRetrigger(t, s))
}
void TZielsystemEib::ChecksummeGet(uint16_t* pw, uint32_t a, uint32_t n, const std::string& s) {
    EIB_FORWARD(ChecksummeGet, ChecksummeGet(pw, a, n, s))
}
void TZielsystemEib::DownloadStart(uint32_t a, uint32_t n, TEnumDownloadInit e, uint8_t b, const std::string& s) {
    EIB_FORWARD(DownloadStart, DownloadStart(a, n, e, b, s))
}
void TZielsystemEib::DownloadStop(const std::string& s) { EIB_FORWARD(DownloadStop, DownloadStop(s)) }
void TZielsystemEib::DataRead(uint8_t* p, uint32_t a, uint32_t n, const std::string& s) {
    EIB_FORWARD(DataRead, DataRead(p, a, n, s))
}
void TZielsystemEib::DataWrite(uint8_t* p, uint32_t a, uint32_t n, const std::string& s) {
    EIB_FORWARD(DataWrite, DataWrite(p, a, n, s))
}
void TZielsystemEib::SelectDevice(uint16_t d, const std::string& s) { EIB_FORWARD(SelectDevice, SelectDevice(d, s)) }
void TZielsystemEib::SelectMemory(TEnumMemoryTyp m, const std::string& s) { EIB_FORWARD(SelectMemory, SelectMemory(m, s)) }
void TZielsystemEib::Restart(const std::string& s) { EIB_FORWARD(Restart, Restart(s)) }
void TZielsystemEib::ProjectIdRead(const std::string& s) { EIB_FORWARD(ProjectIdRead, ProjectIdRead(s)) }
void TZielsystemEib::ProjectIdWrite(uint32_t id, const std::string& s) { EIB_FORWARD(ProjectIdWrite, ProjectIdWrite(id, s)) }
uint8_t TZielsystemEib::RunStateGet(const std::string& s) { EIB_FORWARD(RunStateGet, RunStateGet(s)) }
bool TZielsystemEib::RunStateSet(uint8_t r, uint8_t e, const std::string& s) {
    EIB_FORWARD(RunStateSet, RunStateSet(r, e, s))
}

#undef EIB_FORWARD

} // namespace holmar
