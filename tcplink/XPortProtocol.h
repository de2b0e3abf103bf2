#pragma once
// The typed face of the link: decodes the records of the three tunnels into one event per
// record kind, sends the typed requests, and offers a waiting block upload on the firmware
// connection.
#include <cstdint>
#include <functional>
#include <string>

#include "tcplink/XPortAccess.h"
#include "tcplink/XPortHexFileData.h"
#include "tcplink/XPortRecords.h"

namespace lumard {

// How a record's size is checked, and how a failed check is worded.
enum class TSizeCheck {
    Exact,     // size must match; "_nSize != sizeof(...)"
    AtMostNe,  // at most the record size; worded "!="
    AtMost,    // at most the record size; "_nSize > sizeof(...)"
    AtMostGt,  // as AtMost, with " > " between the sizes
};

// Record events in slot order, X(name, record, code, size check); the event of a record is
// On<name>. One table: the decoders, the event slots and the bindings of a program that
// drives the device (LUMARD_DEVICE_RECORDS) are all generated from it.
#define LUMARD_REMOTE_RECORDS(X)                                                                          \
    X(RemoteAuthorize, AUTHORIZE_ACK, 0x5011, Exact)                                                      \
    X(DispHeartbeat, DISP_HEARTBEAT, 0x5000, Exact)                                                       \
    X(DispInitDisplay, DISP_INIT_DISPLAY, 0x5020, Exact)                                                  \
    X(DispSetPageData, DISP_SET_PAGE_DATA, 0x5021, AtMostGt)                                              \
    X(DispSetStatusBarElementFuncText, DISP_SET_STATUSBARELEMENT_FUNC_TEXT, 0x5022, AtMost)               \
    X(DispSetStatusBarElementFuncSymbol, DISP_SET_STATUSBARELEMENT_FUNC_SYMBOL, 0x5023, Exact)            \
    X(DispSetStatusBarData, DISP_SET_STATUSBAR_DATA, 0x5024, Exact)                                       \
    X(DispSetAnzeigeelementFuncText, DISP_SET_ANZEIGEELEMENT_FUNC_TEXT, 0x5025, AtMost)                   \
    X(DispSetAnzeigeelementFuncSymbol, DISP_SET_ANZEIGEELEMENT_FUNC_SYMBOL, 0x5026, Exact)                \
    X(DispSetAnzeigeelementFuncPositionValue, DISP_SET_ANZEIGEELEMENT_FUNC_POSITION_VALUE, 0x5027, Exact) \
    X(DispInitWindows, DISP_INIT_WINDOWS, 0x5028, Exact)                                                  \
    X(DispInitDisplayColors, DISP_INIT_DISPLAY_COLORS, 0x5029, Exact)                                     \
    X(DispButtonPressed, DISP_BUTTON_PRESSED, 0x502A, Exact)                                              \
    X(DispButtonReleased, DISP_BUTTON_RELEASED, 0x502B, Exact)                                            \
    X(DispTouch, DISP_TOUCH, 0x502C, Exact)                                                               \
    X(DispEndEditMode, DISP_END_EDITMODE, 0x502D, Exact)                                                  \
    X(DispStartEditTextMode, DISP_START_EDIT_TEXTMODE, 0x502E, AtMostNe)                                  \
    X(DispStartEditValueMode, DISP_START_EDIT_VALUEMODE, 0x502F, AtMostNe)                                \
    X(DispStartEditDateMode, DISP_START_EDIT_DATEMODE, 0x5030, Exact)                                     \
    X(DispStartEditTimeMode, DISP_START_EDIT_TIMEMODE, 0x5031, Exact)                                     \
    X(DispStartEditPWMode, DISP_START_EDIT_PWMODE, 0x5032, Exact)                                         \
    X(DispEndEditPWMode, DISP_END_EDIT_PWMODE, 0x5033, Exact)                                             \
    X(DispStartEditIPMode, DISP_START_EDIT_IPMODE, 0x503B, Exact)                                         \
    X(DispEndEditIPMode, DISP_END_EDIT_IPMODE, 0x503C, Exact)                                             \
    X(DispStartEditIPPortMode, DISP_START_EDIT_IPPORTMODE, 0x503D, Exact)                                 \
    X(DispEndEditIPPortMode, DISP_END_EDIT_IPPORTMODE, 0x503E, Exact)                                     \
    X(DispSetScrollbarBehaviour, DISP_SET_SCROLLBAR_BEHAVIOUR, 0x5034, Exact)                             \
    X(DispSetDisplayDefaultColor, DISP_SET_DISPLAY_DEFAULTCOLOR, 0x5035, Exact)                           \
    X(DispLoadStartUpPage, DISP_LOAD_STARTUPPAGE, 0x5036, Exact)                                          \
    X(DispSetAnzElementData, DISP_SET_ANZ_ELEMENT_DATA, 0x5037, Exact)                                    \
    X(DispDone, DISP_DONE, 0x5090, Exact)                                                                 \
    X(DispRemoteSetAnzElementText, DISP_REMOTE_SET_ANZ_ELEMENT_TEXT, 0x50A0, AtMost)                      \
    X(DispRemoteSetAnzElementFuncText, DISP_REMOTE_SET_ANZ_ELEMENT_FUNC_TEXT, 0x50A1, AtMost)             \
    X(DispRemoteSetMemoryBlock, DISP_REMOTE_SET_MEMORYBLOCK, 0x50A2, AtMost)                              \
    X(DispRemoteTextViewModeStartRss, DISP_REMOTE_TEXTVIEWMODE_START_RSS, 0x5038, AtMost)                 \
    X(DispRemoteTextViewModeStartEMail, DISP_REMOTE_TEXTVIEWMODE_START_EMAIL, 0x5039, AtMost)             \
    X(DispRemoteTextViewModeEnd, DISP_REMOTE_TEXTVIEWMODE_END, 0x503A, Exact)

// Configuration connection: the device's own records, then the network module's setup answers.
#define LUMARD_CONFIG_DEVICE_RECORDS(X)                            \
    X(ConfigAuthorize, AUTHORIZE_ACK, 0x2011, Exact)               \
    X(ConfigAuthorize2, AUTHORIZE_ACK, 0x20EF, Exact)              \
    X(RssFeedUrl, RSS_Feed_Url, 0x2040, Exact)                     \
    X(RssFeedUrlRequest, RSS_FEED_Url_Request, 0x204D, Exact)      \
    X(RssFeedUrlAck, RSSFEED_Url_Ack, 0x204F, Exact)               \
    X(KonfigNetwork, KONFIG_NETWORK, 0x2050, Exact)                \
    X(KonfigNetworkRequest, KONFIG_NETWORK_Request, 0x205D, Exact) \
    X(KonfigNetworkAck, KONFIG_NETWORK_Ack, 0x205F, Exact)         \
    X(EmailPostfach, EMAIL_Postfach, 0x2060, Exact)                \
    X(EmailPostfachRequest, EMAIL_Postfach_Request, 0x206D, Exact) \
    X(EmailPostfachAck, EMAIL_Postfach_Ack, 0x206F, Exact)         \
    X(EmailSmtp, EMAIL_Smtp, 0x2070, Exact)                        \
    X(EmailSmtpRequest, EMAIL_Smtp_Request, 0x207D, Exact)         \
    X(EmailSmtpAck, EMAIL_Smtp_Ack, 0x207F, Exact)                 \
    X(DataloggerDatapoint, DATALOGGER_Datapoint, 0x2080, Exact)

#define LUMARD_SETUP_RECORDS(X)                              \
    X(XPortSetupAll, XPort_SETUP_All, 0xF0F4, Exact)         \
    X(XPortSetupRequest, XPort_SETUP_Request, 0xF0FD, Exact) \
    X(XPortSetupAck, XPort_SETUP_Ack, 0xF0FF, Exact)         \
    X(XPortSetupNetwork, XPort_SETUP_Network, 0xF0F0, Exact) \
    X(XPortSetupTelnet, XPort_SETUP_Telnet, 0xF0F1, Exact)   \
    X(XPortSetupPorts, XPort_SETUP_Ports, 0xF0F2, Exact)     \
    X(XPortSetupMac, XPort_SETUP_MAC, 0xF0F3, Exact)

#define LUMARD_CONFIG_RECORDS(X) LUMARD_CONFIG_DEVICE_RECORDS(X) LUMARD_SETUP_RECORDS(X)

#define LUMARD_FIRMWARE_RECORDS(X)                                       \
    X(FirmwareAuthorize, AUTHORIZE_ACK, 0x3011, Exact)                   \
    X(FwStdAck, FW_STD_Ack, 0x3006, AtMost)                              \
    X(FwSystemInfoAck, FW_SYSTEMINFO_Ack, 0x30C0, Exact)                 \
    X(FwChecksummeGetAck, FW_CHECKSUMMEGET_Ack, 0x30C4, Exact)           \
    X(FwDataReadAck, FW_DATAREAD_Ack, 0x30C7, AtMostNe)                  \
    X(FwProjectIdReadAck, FW_PROJECTIDREAD_Ack, 0x30CE, Exact)           \
    X(FwSystemSubVersionIdAck, FW_SYSTEMSUBVERSIONID_Ack, 0x30D2, Exact)

// Every record event of the display device itself, without the network module's setup
// answers: the events that a program driving the device binds.
#define LUMARD_DEVICE_RECORDS(X) LUMARD_REMOTE_RECORDS(X) LUMARD_CONFIG_DEVICE_RECORDS(X) LUMARD_FIRMWARE_RECORDS(X)

class TXPortProtocol {
public:
    // Binds the receive event of each tunnel of access to its decoder.
    TXPortProtocol(TXPortAccess* access, TLogHook log = nullptr);
    // Unbinds the three receive events.
    ~TXPortProtocol();
    TXPortProtocol(const TXPortProtocol&) = delete;
    TXPortProtocol& operator=(const TXPortProtocol&) = delete;

    // Replaces the log (also the tunnels' log of failed sends); empty: no log.
    void SetLog(TLogHook log);

    // Decoders, bound to the tunnels: size check, the record's own copy (zero-filled behind a
    // shorter record), its event. Codes a decoder does not know are ignored.
    void ReceiveRemote(int code, const uint8_t* data, int size);
    void ReceiveConfig(int code, const uint8_t* data, int size);
    void ReceiveFirmware(int code, const uint8_t* data, int size);

    // Writes a hex dump to the log and returns it (the title alone without a log).
    std::string Dump(const std::string& title, const uint8_t* data, int size);

    bool CheckRemoteConnection() const;
    bool CheckConfigConnection() const;
    bool CheckFirmwareConnection() const;

    // One block upload (code 0x3022, 1 to 249 bytes) that waits for its acknowledgement, running
    // the event loop; false when OnUploadWait cancelled it.
    bool FIRMWARE_UploadData(unsigned long address, unsigned long count, const uint8_t* data);
    // Uploads every present byte of the image in runs of at most 249 bytes, each at the image's
    // first address plus its index; OnUploadDone after the last. False when a block was cancelled.
    bool FIRMWARE_UploadData(const TXPortHexFileData* image);
    // The same over a window's bytes and present-byte map.
    bool UploadPresentBytes(uint32_t firstAddress, const uint8_t* data, const uint8_t* present, uint32_t size);

    // Requests of the remote connection.
    void REMOTE_Authorize(const AUTHORIZE_REQ* record);
    void Remote_DispTouch(const DISP_TOUCH_Transmit* record);
    // Requests of the configuration connection.
    void CONFIG_Authorize(const AUTHORIZE_REQ* record);
    void RSS_Transmit(const RSS_FEED_Url_Transmit* record);
    void RSS_Request(const RSS_FEED_Url_Request_Transmit* record);
    void RSS_Ack(const RSS_FEED_Url_Ack_Transmit* record);
    void Network_Transmit(const KONFIG_NETWORK_Transmit* record);
    void Network_Request();
    void Network_Ack(const KONFIG_NETWORK_Ack_Transmit* record);
    void POP_Transmit(const EMAIL_Postfach_Transmit* record);
    void POP_Request(const EMAIL_Postfach_Request_Transmit* record);
    void POP_Ack(const EMAIL_Postfach_Ack_Transmit* record);
    void SMTP_Transmit(const EMAIL_Smtp_Transmit* record);
    void SMTP_Request();
    void SMTP_Ack(const EMAIL_Smtp_Ack_Transmit* record);
    void Datapoint_Request(const DATALOGGER_Request_Transmit* record);
    void SETUP_Request();
    void SETUPAll_Transmit(const XPort_SETUP_All* record);
    // Requests of the firmware connection.
    void FW_SystemInfo();
    void FW_ApplicationStop();
    void FW_ApplicationStart();
    void FW_WatchdogRetrigger(const FW_WATCHDOGRETRIGGER* record);
    void FW_ChecksummmeGet(const FW_CHECKSUMMEGET* record);
    void FW_DownloadStart(const FW_DOWNLOADSTART* record);
    void FW_DownloadStop();
    void FW_DataRead(const FW_DATAREAD* record);
    void FW_DataWrite(unsigned char count, const FW_DATAWRITE* record);  // count + 3 bytes
    void FW_SelectDevice(const FW_SELECTDEVICE* record);
    void FW_SelectMemory(const FW_SELECTMEMORY* record);
    void FW_Restart();
    void FW_ProjectIDRead();
    void FW_ProjectIDWrite(const FW_PROJECTIDWRITE* record);
    void FW_SetDateTime(const FW_SETDATETIME* record);
    void FW_AddrAccessOffset(const FW_ADDRACCESSOFFSET* record);
    void FW_SystemSubVersionID();
    void FW_Download_Authorize(const AUTHORIZE_REQ* record);
    void FW_Firmware_Authorize(const AUTHORIZE_REQ* record);
    void FW_Firmware_Start();
    void FW_Firmware_Data(unsigned char count, const FW_DATAWRITE* record);  // count + 3 bytes
    void FW_Firmware_Check();
    void FW_Firmware_Install();
    void FW_Firmware_Discard();
    void FIRMWARE_Identify(const IDENTIFY_REQ* record);
    void FIRMWARE_WriteData();

    // Record events, one per record kind; each gets the decoder's own copy.
#define LUMARD_EVENT(name, record, code, check) std::function<void(const record&)> On##name;
    LUMARD_REMOTE_RECORDS(LUMARD_EVENT)
    LUMARD_CONFIG_RECORDS(LUMARD_EVENT)
    LUMARD_FIRMWARE_RECORDS(LUMARD_EVENT)
#undef LUMARD_EVENT

    // Progress of the block upload.
    std::function<void(unsigned long address, unsigned long count)> OnUploadData;
    std::function<void(bool* cancel)> OnUploadWait;
    std::function<void()> OnUploadError;
    std::function<void()> OnUploadDone;

    TXPortAccess* Access;
    bool bUploadCancel = false;
    bool bUploadAck = false;
    bool bWriteAck = false;
    int nUploadTimeout = 10000;  // ms

private:
    template <typename Record>
    void Decode(const std::function<void(const Record&)>& event, const char* name, TSizeCheck check, int code,
                const uint8_t* data, int size, bool remote);
    static void Send(TXPortTunnel& tunnel, int code, const uint8_t* bytes, std::size_t size);

    TLogHook Log;
};

// The dump that a remote decoder failure appends to its text (at most 656 bytes shown).
std::string RemoteFailureDump(const uint8_t* data, int size);

} // namespace lumard
