/*
 * Drives the target system over a serial port. The base class opens and closes the TComDrv, sends
 * a frame and collects the answer line. The medium class forwards each bootloader command to the
 * owner's RS232 protocol object. Received bytes are buffered in pending_ and handed out by
 * NextByte, and SendData and Connect empty that buffer first. The three programming entry points
 * throw, since this medium offers none of them.
 */
#include "targetsys/framework/ZielsystemRS232.h"

#include "platform/Tick.h"
#include "targetsys/framework/BootloaderProtokollQuor1RS232.h"
#include "targetsys/framework/Texts.h"

namespace holmar {
namespace {

constexpr char STX = 0x02, ACK = 0x06, LF = 0x0A, CR = 0x0D;

// Trace line marked with "***" in the owner's log, when there is one.
void Trace(TZielsystem* z, const char* func) {
    if (z && z->pLog) z->pLog->Write(std::string("*** ") + func);
}

} // namespace

// ---- base ----

bool TZielsystemRS232Basis::Connect() {
    // A second Connect closes the open driver first. The new driver takes the current wComPort and
    // dwBaudRate, and bConnected reflects whether Open succeeded.
    if (bConnected) Disconnect();
    pending_.clear();
    pComDrv = std::make_unique<TComDrv>(wComPort, dwBaudRate);
    bConnected = pComDrv->Open();
    return bConnected;
}

void TZielsystemRS232Basis::Disconnect() {
    if (pComDrv) pComDrv->Close();
    pending_.clear();
    bConnected = false;
}

int TZielsystemRS232Basis::SendData(const std::string& sTx) {
    // An empty frame or a missing driver fails without touching the port.
    if (!pComDrv || sTx.empty()) return RS232_FAILED;
    // What is still waiting belongs to an earlier exchange (a late answer): never let it pass
    // for the answer to this frame.
    pending_.clear();
    if (pComDrv->IsOpen()) pComDrv->Port().Purge();
    return pComDrv->Write(sTx) ? RS232_OK : RS232_FAILED;
}

// Buffers up to 256 of the bytes RxCount reports in pending_ and hands them out one per call, with
// pendingAt_ as the next index. The buffer is cleared once used up, so the next call reads the
// port again; returns false when nothing is waiting.
bool TZielsystemRS232Basis::NextByte(uint8_t& b) {
    if (pending_.empty()) {
        // Take what is waiting in one read rather than a call per byte.
        const uint32_t n = pComDrv->RxCount();
        if (n == 0) return false;
        char buf[256];
        const size_t got = pComDrv->Port().Read(buf, n < sizeof buf ? n : sizeof buf, 0, 0);
        pending_.assign(buf, got);
        pendingAt_ = 0;
        if (pending_.empty()) return false;
    }
    b = uint8_t(pending_[pendingAt_++]);
    if (pendingAt_ >= pending_.size()) pending_.clear();
    return true;
}

// Collects one answer: STX discards what was collected, LF is skipped, CR ends the line without
// the CR, and ACK on its own is the answer. Example: STX 'O' 'K' CR LF gives "OK", and the LF
// stays in pending_. A dwTimeoutMs of 0 waits without limit.
int TZielsystemRS232Basis::ReceiveData(std::string& sRx, uint32_t dwTimeoutMs) {
    if (!pComDrv) return RS232_FAILED;
    sRx.clear();
    // A closed port never delivers: fail at once instead of waiting out the time (or for ever).
    if (!pComDrv->IsOpen()) return RS232_FAILED;
    std::string collected;
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        uint8_t b = 0;
        if (NextByte(b)) {
            switch (char(b)) {
            case STX: collected.clear(); break;
            case ACK: sRx = std::string(1, ACK); return RS232_OK;
            case LF: break;
            case CR: sRx = collected; return RS232_OK;
            default:
                // A line longer than kMaxLine fails rather than growing without bound.
                if (collected.size() >= kMaxLine) return RS232_FAILED;
                collected += char(b);
                break;
            }
        } else {
            // Nothing waiting: a short sleep of the tick source, never a spin.
            platform::Sleep(1);
        }
        // The time is checked after every byte too, so a steady stream with no CR still ends at
        // the timeout.
        if (dwTimeoutMs != 0 && platform::TicksSince(start, platform::GetTickCount()) > dwTimeoutMs) return RS232_FAILED;
    }
}

// ---- medium ----

TZielsystemRS232::TZielsystemRS232(TZielsystem* owner) : TZielsystemRS232Basis(owner) {
    // Port, baud rate and repeat count come from the owner's RS232Options; without an owner the
    // base class's values stay.
    if (owner) {
        SetComPort(owner->RS232Options.wComPort);
        SetBaudRate(owner->RS232Options.dwBaudRate);
        SetMaxRepeat(owner->RS232Options.wRepeat);
    }
}

bool TZielsystemRS232::Connect() {
    Trace(pZielsystem, "TZielsystemRS232::Connect");
    // This Disconnect is the traced medium version; the base Connect then opens a new driver.
    if (bConnected) Disconnect();
    bConnected = TZielsystemRS232Basis::Connect();
    return bConnected;
}

void TZielsystemRS232::Disconnect() {
    Trace(pZielsystem, "TZielsystemRS232::Disconnect");
    TZielsystemRS232Basis::Disconnect();
    bConnected = false;
}

bool TZielsystemRS232::ProgPhysAddress() {
    Trace(pZielsystem, "TZielsystemRS232::ProgPhysAddress");
    // ZS_THROW raises on every call, as the RS232 medium has no physical address to program.
    ZS_THROW(Text(TXT_RS232_ZIELSYSTEM), Text(TXT_RS232_KEINE_PHYSADR), "", "TZielsystemRS232::ProgPhysAddress");
}

bool TZielsystemRS232::ProgApplication() {
    Trace(pZielsystem, "TZielsystemRS232::ProgApplication");
    ZS_THROW(Text(TXT_RS232_ZIELSYSTEM), "Programmierung der Applikation wird von RS232 nicht unterst\xFCtzt!", "",
             "TZielsystemRS232::ProgApplication");
}

void TZielsystemRS232::Auslesen() {
    Trace(pZielsystem, "TZielsystemRS232::Auslesen");
    ZS_THROW(Text(TXT_RS232_ZIELSYSTEM), "TZielsystemRS232::Auslesen wird von RS232 nicht unterst\xFCtzt!", "",
             "TZielsystemRS232::Auslesen");
}

// Returns false when there is no owner or it has no RS232 protocol, and the command is then
// skipped without an error. Otherwise it connects on demand and returns true whether or not
// Connect succeeded.
bool TZielsystemRS232::Prepare(const char* func) {
    Trace(pZielsystem, func);
    if (!pZielsystem || !pZielsystem->pProtokollRS232) return false;
    if (!bConnected) Connect();
    return true;
}

// The targets are read with write-back and default 0, so the keys appear in the settings file.
// After the protocol's SystemInfo, the Ist bootloader and hardware ids must equal them; wFirmware
// is read but not compared.
void TZielsystemRS232::SystemInfo(const std::string& sInfo) {
    if (!Prepare("TZielsystemRS232::SystemInfo")) return;
    TZielsystem& z = *pZielsystem;
    z.System.Soll.wBootloader = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wBootloader", uint16_t(0));
    z.System.Soll.wHardware = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wHardware", uint16_t(0));
    z.System.Soll.wFirmware = z.pProfile->ProfileRW("Zielsystem", "System.Soll.wFirmware", uint16_t(0));
    z.pProtokollRS232->SystemInfo(sInfo);
    // Example: ist 0x0102 and soll 0x0103 give two lines, the Ist text with 0x0102 and the Soll
    // text with 0x0103.
    auto compare = [&](uint16_t ist, uint16_t soll) {
        return Format("%s = 0x%04X\n%s = 0x%04X", Text(TXT_IST).c_str(), ist, Text(TXT_SOLL).c_str(), soll);
    };
    if (z.System.Ist.wBootloader != z.System.Soll.wBootloader)
        ZS_THROW(Text(TXT_RS232_ZIELSYSTEM), Text(TXT_FALSCHE_BOOTLOADER_ID),
                 compare(z.System.Ist.wBootloader, z.System.Soll.wBootloader), "TZielsystemRS232::SystemInfo");
    if (z.System.Ist.wHardware != z.System.Soll.wHardware)
        ZS_THROW(Text(TXT_RS232_ZIELSYSTEM), Text(TXT_FALSCHE_HARDWARE_ID),
                 compare(z.System.Ist.wHardware, z.System.Soll.wHardware), "TZielsystemRS232::SystemInfo");
}

// Expands to the Prepare check, whose trace name joins "TZielsystemRS232::" with the stringized
// name, then the call on the owner's protocol. A failed Prepare makes the command a no-op.
#define RS232_FORWARD(name, call)                                  \
    if (!Prepare("TZielsystemRS232::" #name)) return;              \
    pZielsystem->pProtokollRS232->call;

void TZielsystemRS232::ApplicationStop(const std::string& sInfo) { RS232_FORWARD(ApplicationStop, ApplicationStop(sInfo)) }
void TZielsystemRS232::ApplicationStart(const std::string& sInfo) { RS232_FORWARD(ApplicationStart, ApplicationStart(sInfo)) }
void TZielsystemRS232::WatchdogRetrigger(uint8_t bTimeout, const std::string& sInfo) {
    RS232_FORWARD(WatchdogRetrigger, WatchdogRetrigger(bTimeout, sInfo))
}
void TZielsystemRS232::ChecksummeGet(uint16_t* pw, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo) {
    RS232_FORWARD(ChecksummeGet, ChecksummeGet(pw, dwAddr, dwSize, sInfo))
}
void TZielsystemRS232::DownloadStart(uint32_t dwAddr, uint32_t dwSize, TEnumDownloadInit eInit, uint8_t bInit,
                                     const std::string& sInfo) {
    RS232_FORWARD(DownloadStart, DownloadStart(dwAddr, dwSize, eInit, bInit, sInfo))
}
void TZielsystemRS232::DownloadStop(const std::string& sInfo) { RS232_FORWARD(DownloadStop, DownloadStop(sInfo)) }
void TZielsystemRS232::DataRead(uint8_t* p, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo) {
    RS232_FORWARD(DataRead, DataRead(p, dwAddr, dwSize, sInfo))
}
void TZielsystemRS232::DataWrite(uint8_t* p, uint32_t dwAddr, uint32_t dwSize, const std::string& sInfo) {
    RS232_FORWARD(DataWrite, DataWrite(p, dwAddr, dwSize, sInfo))
}
void TZielsystemRS232::SelectDevice(uint16_t wDevice, const std::string& sInfo) {
    RS232_FORWARD(SelectDevice, SelectDevice(wDevice, sInfo))
}
void TZielsystemRS232::SelectMemory(TEnumMemoryTyp eMemory, const std::string& sInfo) {
    RS232_FORWARD(SelectMemory, SelectMemory(eMemory, sInfo))
}
void TZielsystemRS232::Restart(const std::string& sInfo) { RS232_FORWARD(Restart, Restart(sInfo)) }
void TZielsystemRS232::ProjectIdRead(const std::string& sInfo) { RS232_FORWARD(ProjectIdRead, ProjectIdRead(sInfo)) }
void TZielsystemRS232::ProjectIdWrite(uint32_t id, const std::string& sInfo) {
    RS232_FORWARD(ProjectIdWrite, ProjectIdWrite(id, sInfo))
}

#undef RS232_FORWARD

} // namespace holmar
