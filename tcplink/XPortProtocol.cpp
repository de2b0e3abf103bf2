/*
 * Connects the three tunnels to typed record events and provides one send method for each request
 * of the device. Each tunnel's OnReceive feeds one dispatcher (ReceiveRemote, ReceiveConfig,
 * ReceiveFirmware), whose macro-generated cases call Decode. Decode checks the size, copies the
 * bytes into a record and calls the matching On-event. Sends go through Send to the tunnel's
 * TransmitBlock. Firmware upload blocks in a polling loop until ReceiveFirmware sets bUploadAck,
 * the caller cancels, or the timeout passes. The Log hook is shared with all three tunnels.
 */
#include "tcplink/XPortProtocol.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tcplink/XPortException.h"

namespace lumard {

namespace {

// One byte as two uppercase hex digits followed by a space.
std::string Hex2(uint8_t b) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X ", b);
    return t;
}

// A byte offset as four hex digits and a space, used as the label of each dump line.
std::string Hex4(int offset) {
    char t[16];
    std::snprintf(t, sizeof t, "%04X ", unsigned(offset));
    return t;
}

// A negative size always fails; Exact needs the full wire size, and the other checks accept
// anything up to it. With a wire size of 48, AtMost accepts 40 but Exact refuses it.
bool SizeFits(TSizeCheck check, int size, std::size_t recordSize) {
    if (size < 0)
        return false;
    if (check == TSizeCheck::Exact)
        return static_cast<std::size_t>(size) == recordSize;
    return static_cast<std::size_t>(size) <= recordSize;
}

// The two AtMost variants report "_nSize > sizeof(...)"; Exact reports "!=".
std::string NamePart(TSizeCheck check, const char* name) {
    const bool greater = check == TSizeCheck::AtMost || check == TSizeCheck::AtMostGt;
    return std::string(greater ? "_nSize > sizeof(" : "_nSize != sizeof(") + name + ")";
}

// Wire size of a record: a settings record's WireSize, a byte record's Size.
template <typename Record>
constexpr std::size_t WireSizeOf() {
    // Records that have a WireSize are settings records parsed by Get; all others are plain byte
    // records.
    if constexpr (requires { Record::WireSize; })
        return Record::WireSize;
    else
        return Record::Size;
}

// Milliseconds truncated to 32 bits, so the value wraps; callers compare ticks only by signed
// difference.
uint32_t TickMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Sixteen bytes per line, each line labelled with its offset; after 41 full lines (656 bytes) the
// dump ends with ". . .".
std::string RemoteFailureDump(const uint8_t* data, int size) {
    std::string text = "\nDump: \n\n0000 : ";
    int lines = 0;
    for (int i = 0; i < size; ++i) {
        text += Hex2(data[i]);
        if ((i + 1) % 16 == 0) {
            text += "\n" + Hex4(i + 1) + ": ";
            if (++lines == 41) {
                text += ". . . ";
                break;
            }
        }
    }
    return text + "\n";
}

// The destructor clears these same three slots, so a tunnel that outlives the protocol stops
// calling into it.
TXPortProtocol::TXPortProtocol(TXPortAccess* access, TLogHook log) : Access(access) {
    SetLog(std::move(log));
    Access->RemoteTunnel->OnReceive = [this](int code, const uint8_t* d, int n) { ReceiveRemote(code, d, n); };
    Access->ConfigTunnel->OnReceive = [this](int code, const uint8_t* d, int n) { ReceiveConfig(code, d, n); };
    Access->FirmwareTunnel->OnReceive = [this](int code, const uint8_t* d, int n) { ReceiveFirmware(code, d, n); };
}

TXPortProtocol::~TXPortProtocol() {
    Access->RemoteTunnel->OnReceive = nullptr;
    Access->ConfigTunnel->OnReceive = nullptr;
    Access->FirmwareTunnel->OnReceive = nullptr;
}

// The same hook goes to all three tunnels; Dump writes only when a hook is set.
void TXPortProtocol::SetLog(TLogHook log) {
    Log = std::move(log);
    Access->RemoteTunnel->SetLog(Log);
    Access->ConfigTunnel->SetLog(Log);
    Access->FirmwareTunnel->SetLog(Log);
}

template <typename Record>
void TXPortProtocol::Decode(const std::function<void(const Record&)>& event, const char* name, TSizeCheck check,
                            int code, const uint8_t* data, int size, bool remote) {
    // For the remote connection, the size message also gets the received and expected numbers
    // appended.
    constexpr std::size_t wireSize = WireSizeOf<Record>();
    if (!SizeFits(check, size, wireSize)) {
        std::string text = NamePart(check, name);
        if (remote)
            text += "\n" + std::to_string(size) + (check == TSizeCheck::AtMostGt ? " > " : " != ") +
                    std::to_string(wireSize);
        throw EXPortProtocol(text);
    }
    // The record's own copy; behind a shorter record it holds zeros.
    Record record;
    // A settings record is parsed from a zero-padded buffer of full wire size, so a 40-byte
    // message for a 48-byte record is read with 8 trailing zero bytes.
    if constexpr (requires { Record::WireSize; }) {
        std::array<uint8_t, wireSize> bytes{};
        if (size > 0)
            std::memcpy(bytes.data(), data, static_cast<std::size_t>(size));
        record = Record::Get(bytes.data());
    } else if (size > 0) {
        std::memcpy(record.Data(), data, static_cast<std::size_t>(size));
    }
    // Every touch message is dumped to the log, whether or not a handler is bound.
    if (code == 0x502C)
        Dump("DISP_TOUCH", data, size);
    if (event) {
        // Calling a copy keeps the running function alive if the handler reassigns its own
        // On-event.
        auto handler = event;  // the handler may rebind its own slot
        handler(record);
    }
}

// Codes without a case are ignored. The catch re-raises any platform::Exception as EXPortProtocol,
// with the record's hex dump appended.
void TXPortProtocol::ReceiveRemote(int code, const uint8_t* data, int size) {
    // Any failure here, the size check's or a handler's, comes back with a dump of the record.
    try {
        switch (code) {
#define LUMARD_CASE(name, record, c, check)                                            \
    case c:                                                                            \
        Decode<record>(On##name, #record, TSizeCheck::check, code, data, size, true); \
        break;
            LUMARD_REMOTE_RECORDS(LUMARD_CASE)
#undef LUMARD_CASE
        default:
            break;
        }
    } catch (const platform::Exception& e) {
        throw EXPortProtocol(e.Message() + RemoteFailureDump(data, size));
    }
}

// Unlike ReceiveRemote, size and handler failures on this connection pass through unchanged,
// without a dump.
void TXPortProtocol::ReceiveConfig(int code, const uint8_t* data, int size) {
    switch (code) {
#define LUMARD_CASE(name, record, c, check)                                             \
    case c:                                                                             \
        Decode<record>(On##name, #record, TSizeCheck::check, code, data, size, false); \
        break;
        LUMARD_CONFIG_RECORDS(LUMARD_CASE)
#undef LUMARD_CASE
    default:
        break;
    }
}

void TXPortProtocol::ReceiveFirmware(int code, const uint8_t* data, int size) {
    switch (code) {
#define LUMARD_CASE(name, record, c, check)                                             \
    case c:                                                                             \
        Decode<record>(On##name, #record, TSizeCheck::check, code, data, size, false); \
        break;
        LUMARD_FIRMWARE_RECORDS(LUMARD_CASE)
#undef LUMARD_CASE
    case 0x3022:
        bUploadAck = true;
        break;
    case 0x3048:
        bWriteAck = true;
        break;
    default:
        break;
    }
}

// Without a Log hook, nothing is formatted and only the title is returned; with one, the whole
// block is dumped, with no line limit.
std::string TXPortProtocol::Dump(const std::string& title, const uint8_t* data, int size) {
    if (!Log)
        return title;
    std::string text = title + "\r\nDump: Size: " + std::to_string(size) + "\r\n\r\n0000 : ";
    for (int i = 0; i < size; ++i) {
        text += Hex2(data[i]);
        if ((i + 1) % 16 == 0)
            text += "\r\n" + Hex4(i + 1) + ": ";
    }
    text += "\r\n";
    Log(text);
    return text;
}

bool TXPortProtocol::CheckRemoteConnection() const { return Access->RemoteTunnel->Active(); }
bool TXPortProtocol::CheckConfigConnection() const { return Access->ConfigTunnel->Active(); }
bool TXPortProtocol::CheckFirmwareConnection() const { return Access->FirmwareTunnel->Active(); }

// The body is the address in four bytes, low byte first, followed by 1 to 249 data bytes; address
// 0x12345678 is sent as 78 56 34 12.
bool TXPortProtocol::FIRMWARE_UploadData(unsigned long address, unsigned long count, const uint8_t* data) {
    if (count < 1)
        throw EXPortProtocol("FIRMWARE_UploadData(): MIN_UPLOAD_DATA");
    if (count > 249)
        throw EXPortProtocol("FIRMWARE_UploadData(): MAX_UPLOAD_DATA");
    uint8_t body[4 + 249];
    for (int i = 0; i < 4; ++i)
        body[i] = uint8_t(address >> (8 * i));
    std::memcpy(body + 4, data, count);
    // The flags are cleared before sending, so only an acknowledgement or a cancel that comes
    // after this send can end the loop.
    bUploadAck = false;
    bUploadCancel = false;
    Send(*Access->FirmwareTunnel, 0x3022, body, 4 + count);
    if (OnUploadData)
        OnUploadData(address, count);
    // OnUploadWait can set the cancel flag; processEvents lets the tunnel deliver the
    // acknowledgement to ReceiveFirmware. The signed difference of the ticks survives the 32-bit
    // wrap of TickMs.
    const uint32_t deadline = TickMs() + static_cast<uint32_t>(nUploadTimeout);
    for (;;) {
        if (OnUploadWait)
            OnUploadWait(&bUploadCancel);
        if (bUploadCancel) {
            if (OnUploadError)
                OnUploadError();
            return false;
        }
        if (bUploadAck)
            return true;
        QThread::msleep(1);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (static_cast<int32_t>(TickMs() - deadline) > 0)
            throw EXPortProtocol("FIRMWARE_UploadData(): Timeout!");
    }
}

// An image without data or patch bytes uploads nothing but still fires OnUploadDone and returns
// true.
bool TXPortProtocol::FIRMWARE_UploadData(const TXPortHexFileData* image) {
    if (image == nullptr || image->Data() == nullptr || image->Patch() == nullptr)
        return UploadPresentBytes(0, nullptr, nullptr, 0);  // nothing present
    return UploadPresentBytes(image->dwAddrStart, image->Data(), image->Patch(), image->Size());
}

// Sends each run of consecutive bytes whose present flag is nonzero as its own block, split at 249
// bytes. 600 present bytes go out as 249, 249 and 102, and a gap always starts a new block at its
// own address. The first cancelled block returns false, and OnUploadDone then does not fire.
bool TXPortProtocol::UploadPresentBytes(uint32_t firstAddress, const uint8_t* data, const uint8_t* present,
                                        uint32_t size) {
    uint8_t run[249];
    uint32_t runLength = 0;
    uint32_t runAddress = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (present[i]) {
            if (runLength == 0)
                runAddress = firstAddress + i;
            run[runLength++] = data[i];
            if (runLength == sizeof run) {
                if (!FIRMWARE_UploadData(runAddress, runLength, run))
                    return false;
                runLength = 0;
            }
        } else if (runLength > 0) {
            if (!FIRMWARE_UploadData(runAddress, runLength, run))
                return false;
            runLength = 0;
        }
    }
    if (runLength > 0 && !FIRMWARE_UploadData(runAddress, runLength, run))
        return false;
    if (OnUploadDone)
        OnUploadDone();
    return true;
}

// Every request passes through here; the tunnel frames the code and the body.
void TXPortProtocol::Send(TXPortTunnel& tunnel, int code, const uint8_t* bytes, std::size_t size) {
    tunnel.TransmitBlock(code, bytes, size);
}

// Remote connection.
void TXPortProtocol::REMOTE_Authorize(const AUTHORIZE_REQ* r) { Send(*Access->RemoteTunnel, 0x5010, r->Data(), 21); }
void TXPortProtocol::Remote_DispTouch(const DISP_TOUCH_Transmit* r) {
    Send(*Access->RemoteTunnel, 0x50B0, r->Data(), 6);
}

// Configuration connection.
void TXPortProtocol::CONFIG_Authorize(const AUTHORIZE_REQ* r) { Send(*Access->ConfigTunnel, 0x2010, r->Data(), 21); }
void TXPortProtocol::RSS_Transmit(const RSS_FEED_Url_Transmit* r) {
    const auto bytes = r->ToBytes();
    Send(*Access->ConfigTunnel, 0x2040, bytes.data(), bytes.size());
}
void TXPortProtocol::RSS_Request(const RSS_FEED_Url_Request_Transmit* r) {
    Send(*Access->ConfigTunnel, 0x204D, r->Data(), 2);
}
void TXPortProtocol::RSS_Ack(const RSS_FEED_Url_Ack_Transmit* r) { Send(*Access->ConfigTunnel, 0x204F, r->Data(), 2); }
void TXPortProtocol::Network_Transmit(const KONFIG_NETWORK_Transmit* r) {
    Send(*Access->ConfigTunnel, 0x2050, r->Data(), 39);
}
void TXPortProtocol::Network_Request() { Send(*Access->ConfigTunnel, 0x205D, nullptr, 0); }
void TXPortProtocol::Network_Ack(const KONFIG_NETWORK_Ack_Transmit* r) {
    Send(*Access->ConfigTunnel, 0x205F, r->Data(), 2);
}
void TXPortProtocol::POP_Transmit(const EMAIL_Postfach_Transmit* r) {
    const auto bytes = r->ToBytes();
    Send(*Access->ConfigTunnel, 0x2060, bytes.data(), bytes.size());
}
void TXPortProtocol::POP_Request(const EMAIL_Postfach_Request_Transmit* r) {
    Send(*Access->ConfigTunnel, 0x206D, r->Data(), 2);
}
void TXPortProtocol::POP_Ack(const EMAIL_Postfach_Ack_Transmit* r) { Send(*Access->ConfigTunnel, 0x206F, r->Data(), 2); }
void TXPortProtocol::SMTP_Transmit(const EMAIL_Smtp_Transmit* r) {
    const auto bytes = r->ToBytes();
    Send(*Access->ConfigTunnel, 0x2070, bytes.data(), bytes.size());
}
void TXPortProtocol::SMTP_Request() { Send(*Access->ConfigTunnel, 0x207D, nullptr, 0); }
void TXPortProtocol::SMTP_Ack(const EMAIL_Smtp_Ack_Transmit* r) { Send(*Access->ConfigTunnel, 0x207F, r->Data(), 6); }
void TXPortProtocol::Datapoint_Request(const DATALOGGER_Request_Transmit* r) {
    Send(*Access->ConfigTunnel, 0x208D, r->Data(), 4);
}
void TXPortProtocol::SETUP_Request() {
    const uint8_t all = 0xF4;
    Send(*Access->ConfigTunnel, 0xF0FD, &all, 1);
}
// The body length is taken from the serialized bytes, not from a fixed count.
void TXPortProtocol::SETUPAll_Transmit(const XPort_SETUP_All* r) {
    const auto bytes = r->ToBytes();
    Send(*Access->ConfigTunnel, 0xF0F4, bytes.data(), bytes.size());
}

// Firmware connection.
void TXPortProtocol::FW_SystemInfo() { Send(*Access->FirmwareTunnel, 0x3040, nullptr, 0); }
void TXPortProtocol::FW_ApplicationStop() { Send(*Access->FirmwareTunnel, 0x3041, nullptr, 0); }
void TXPortProtocol::FW_ApplicationStart() { Send(*Access->FirmwareTunnel, 0x3042, nullptr, 0); }
void TXPortProtocol::FW_WatchdogRetrigger(const FW_WATCHDOGRETRIGGER* r) {
    Send(*Access->FirmwareTunnel, 0x3043, r->Data(), 1);
}
void TXPortProtocol::FW_ChecksummmeGet(const FW_CHECKSUMMEGET* r) { Send(*Access->FirmwareTunnel, 0x3044, r->Data(), 6); }
void TXPortProtocol::FW_DownloadStart(const FW_DOWNLOADSTART* r) { Send(*Access->FirmwareTunnel, 0x3045, r->Data(), 8); }
void TXPortProtocol::FW_DownloadStop() { Send(*Access->FirmwareTunnel, 0x3046, nullptr, 0); }
void TXPortProtocol::FW_DataRead(const FW_DATAREAD* r) { Send(*Access->FirmwareTunnel, 0x3047, r->Data(), 4); }
// Three leading bytes plus count data bytes, so a count of 10 sends 13 bytes.
void TXPortProtocol::FW_DataWrite(unsigned char count, const FW_DATAWRITE* r) {
    Send(*Access->FirmwareTunnel, 0x3048, r->Data(), 3u + count);
}
void TXPortProtocol::FW_SelectDevice(const FW_SELECTDEVICE* r) { Send(*Access->FirmwareTunnel, 0x3049, r->Data(), 3); }
void TXPortProtocol::FW_SelectMemory(const FW_SELECTMEMORY* r) { Send(*Access->FirmwareTunnel, 0x304A, r->Data(), 3); }
void TXPortProtocol::FW_Restart() { Send(*Access->FirmwareTunnel, 0x304D, nullptr, 0); }
void TXPortProtocol::FW_ProjectIDRead() { Send(*Access->FirmwareTunnel, 0x304E, nullptr, 0); }
void TXPortProtocol::FW_ProjectIDWrite(const FW_PROJECTIDWRITE* r) { Send(*Access->FirmwareTunnel, 0x304F, r->Data(), 4); }
void TXPortProtocol::FW_SetDateTime(const FW_SETDATETIME* r) { Send(*Access->FirmwareTunnel, 0x3050, r->Data(), 6); }
void TXPortProtocol::FW_AddrAccessOffset(const FW_ADDRACCESSOFFSET* r) {
    Send(*Access->FirmwareTunnel, 0x3051, r->Data(), 3);
}
void TXPortProtocol::FW_SystemSubVersionID() { Send(*Access->FirmwareTunnel, 0x3052, nullptr, 0); }
void TXPortProtocol::FW_Download_Authorize(const AUTHORIZE_REQ* r) {
    Send(*Access->FirmwareTunnel, 0x3053, r->Data(), 21);
}
void TXPortProtocol::FW_Firmware_Authorize(const AUTHORIZE_REQ* r) {
    Send(*Access->FirmwareTunnel, 0x3054, r->Data(), 21);
}
void TXPortProtocol::FW_Firmware_Start() { Send(*Access->FirmwareTunnel, 0x3055, nullptr, 0); }
void TXPortProtocol::FW_Firmware_Data(unsigned char count, const FW_DATAWRITE* r) {
    Send(*Access->FirmwareTunnel, 0x3056, r->Data(), 3u + count);
}
void TXPortProtocol::FW_Firmware_Check() { Send(*Access->FirmwareTunnel, 0x3057, nullptr, 0); }
void TXPortProtocol::FW_Firmware_Install() { Send(*Access->FirmwareTunnel, 0x3058, nullptr, 0); }
void TXPortProtocol::FW_Firmware_Discard() { Send(*Access->FirmwareTunnel, 0x3059, nullptr, 0); }
void TXPortProtocol::FIRMWARE_Identify(const IDENTIFY_REQ* r) { Send(*Access->FirmwareTunnel, 0x3020, r->Data(), 10); }
// Uses the same code as FW_DataWrite but with an empty body; a 0x3048 from the device sets
// bWriteAck in ReceiveFirmware.
void TXPortProtocol::FIRMWARE_WriteData() { Send(*Access->FirmwareTunnel, 0x3048, nullptr, 0); }

} // namespace lumard
