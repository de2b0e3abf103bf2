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

// Record events in slot order: event, record, code, size check.
#define LUMARD_REMOTE_RECORDS(X)                                                                         \
    X(OnRemoteAuthorize, AUTHORIZE_ACK, 0x5011, Exact)                                                   \
    X(OnDispHeartbeat, DISP_HEARTBEAT, 0x5000, Exact)                                                    \
    X(OnDispInitDisplay, DISP_INIT_DISPLAY, 0x5020, Exact)                                               \
    X(OnDispSetPageData, DISP_SET_PAGE_DATA, 0x5021, AtMostGt)                                           \
    X(OnDispSetStatusBarElementFuncText, DISP_SET_STATUSBARELEMENT_FUNC_TEXT, 0x5022, AtMost)            \
    X(OnDispSetStatusBarElementFuncSymbol, DISP_SET_STATUSBARELEMENT_FUNC_SYMBOL, 0x5023, Exact)         \
    X(OnDispSetStatusBarData, DISP_SET_STATUSBAR_DATA, 0x5024, Exact)                                    \
    X(OnDispSetAnzeigeelementFuncText, DISP_SET_ANZEIGEELEMENT_FUNC_TEXT, 0x5025, AtMost)                \
    X(OnDispSetAnzeigeelementFuncSymbol, DISP_SET_ANZEIGEELEMENT_FUNC_SYMBOL, 0x5026, Exact)             \
    X(OnDispSetAnzeigeelementFuncPositionValue, DISP_SET_ANZEIGEELEMENT_FUNC_POSITION_VALUE, 0x5027, Exact) \
    X(OnDispInitWindows, DISP_INIT_WINDOWS, 0x5028, Exact)                                               \
    X(OnDispInitDisplayColors, DISP_INIT_DISPLAY_COLORS, 0x5029, Exact)                                  \
    X(OnDispButtonPressed, DISP_BUTTON_PRESSED, 0x502A, Exact)                                           \
    X(OnDispButtonReleased, DISP_BUTTON_RELEASED, 0x502B, Exact)                                         \
    X(OnDispTouch, DISP_TOUCH, 0x502C, Exact)                                                            \
    X(OnDispEndEditMode, DISP_END_EDITMODE, 0x502D, Exact)                                               \
    X(OnDispStartEditTextMode, DISP_START_EDIT_TEXTMODE, 0x502E, AtMostNe)                               \
    X(OnDispStartEditValueMode, DISP_START_EDIT_VALUEMODE, 0x502F, AtMostNe)                             \
    X(OnDispStartEditDateMode, DISP_START_EDIT_DATEMODE, 0x5030, Exact)                                  \
    X(OnDispStartEditTimeMode, DISP_START_EDIT_TIMEMODE, 0x5031, Exact)                                  \
    X(OnDispStartEditPWMode, DISP_START_EDIT_PWMODE, 0x5032, Exact)                                      \
    X(OnDispEndEditPWMode, DISP_END_EDIT_PWMODE, 0x5033, Exact)                                          \
    X(OnDispStartEditIPMode, DISP_START_EDIT_IPMODE, 0x503B, Exact)                                      \
    X(OnDispEndEditIPMode, DISP_END_EDIT_IPMODE, 0x503C, Exact)                                          \
    X(OnDispStartEditIPPortMode, DISP_START_EDIT_IPPORTMODE, 0x503D, Exact)                              \
    X(OnDispEndEditIPPortMode, DISP_END_EDIT_IPPORTMODE, 0x503E, Exact)                                  \
    X(OnDispSetScrollbarBehaviour, DISP_SET_SCROLLBAR_BEHAVIOUR, 0x5034, Exact)                          \
    X(OnDispSetDisplayDefaultColor, DISP_SET_DISPLAY_DEFAULTCOLOR, 0x5035, Exact)                        \
    X(OnDispLoadStartUpPage, DISP_LOAD_STARTUPPAGE, 0x5036, Exact)                                       \
    X(OnDispSetAnzElementData, DISP_SET_ANZ_ELEMENT_DATA, 0x5037, Exact)                                 \
    X(OnDispDone, DISP_DONE, 0x5090, Exact)                                                              \
    X(OnDispRemoteSetAnzElementText, DISP_REMOTE_SET_ANZ_ELEMENT_TEXT, 0x50A0, AtMost)                   \
    X(OnDispRemoteSetAnzElementFuncText, DISP_REMOTE_SET_ANZ_ELEMENT_FUNC_TEXT, 0x50A1, AtMost)          \
    X(OnDispRemoteSetMemoryBlock, DISP_REMOTE_SET_MEMORYBLOCK, 0x50A2, AtMost)                           \
    X(OnDispRemoteTextViewModeStartRss, DISP_REMOTE_TEXTVIEWMODE_START_RSS, 0x5038, AtMost)              \
    X(OnDispRemoteTextViewModeStartEMail, DISP_REMOTE_TEXTVIEWMODE_START_EMAIL, 0x5039, AtMost)          \
    X(OnDispRemoteTextViewModeEnd, DISP_REMOTE_TEXTVIEWMODE_END, 0x503A, Exact)

#define LUMARD_CONFIG_RECORDS(X)                                           \
    X(OnConfigAuthorize, AUTHORIZE_ACK, 0x2011, Exact)                     \
    X(OnConfigAuthorize2, AUTHORIZE_ACK, 0x20EF, Exact)                    \
    X(OnRssFeedUrl, RSS_Feed_Url, 0x2040, Exact)                           \
    X(OnRssFeedUrlRequest, RSS_FEED_Url_Request, 0x204D, Exact)            \
    X(OnRssFeedUrlAck, RSSFEED_Url_Ack, 0x204F, Exact)                     \
    X(OnKonfigNetwork, KONFIG_NETWORK, 0x2050, Exact)                      \
    X(OnKonfigNetworkRequest, KONFIG_NETWORK_Request, 0x205D, Exact)       \
    X(OnKonfigNetworkAck, KONFIG_NETWORK_Ack, 0x205F, Exact)               \
    X(OnEmailPostfach, EMAIL_Postfach, 0x2060, Exact)                      \
    X(OnEmailPostfachRequest, EMAIL_Postfach_Request, 0x206D, Exact)       \
    X(OnEmailPostfachAck, EMAIL_Postfach_Ack, 0x206F, Exact)               \
    X(OnEmailSmtp, EMAIL_Smtp, 0x2070, Exact)                              \
    X(OnEmailSmtpRequest, EMAIL_Smtp_Request, 0x207D, Exact)               \
    X(OnEmailSmtpAck, EMAIL_Smtp_Ack, 0x207F, Exact)                       \
    X(OnDataloggerDatapoint, DATALOGGER_Datapoint, 0x2080, Exact)          \
    X(OnXPortSetupAll, XPort_SETUP_All, 0xF0F4, Exact)                     \
    X(OnXPortSetupRequest, XPort_SETUP_Request, 0xF0FD, Exact)             \
    X(OnXPortSetupAck, XPort_SETUP_Ack, 0xF0FF, Exact)                     \
    X(OnXPortSetupNetwork, XPort_SETUP_Network, 0xF0F0, Exact)             \
    X(OnXPortSetupTelnet, XPort_SETUP_Telnet, 0xF0F1, Exact)               \
    X(OnXPortSetupPorts, XPort_SETUP_Ports, 0xF0F2, Exact)                 \
    X(OnXPortSetupMac, XPort_SETUP_MAC, 0xF0F3, Exact)

#define LUMARD_FIRMWARE_RECORDS(X)                                            \
    X(OnFirmwareAuthorize, AUTHORIZE_ACK, 0x3011, Exact)                      \
    X(OnFwStdAck, FW_STD_Ack, 0x3006, AtMost)                                 \
    X(OnFwSystemInfoAck, FW_SYSTEMINFO_Ack, 0x30C0, Exact)                    \
    X(OnFwChecksummeGetAck, FW_CHECKSUMMEGET_Ack, 0x30C4, Exact)              \
    X(OnFwDataReadAck, FW_DATAREAD_Ack, 0x30C7, AtMostNe)                     \
    X(OnFwProjectIdReadAck, FW_PROJECTIDREAD_Ack, 0x30CE, Exact)              \
    X(OnFwSystemSubVersionIdAck, FW_SYSTEMSUBVERSIONID_Ack, 0x30D2, Exact)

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
#define LUMARD_EVENT(event, record, code, check) std::function<void(const record&)> event;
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
