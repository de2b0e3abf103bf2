#pragma once
// The project of one display device: device password, name and description, the network
// setup and the ports, eight RSS feeds, five mailboxes, the SMTP account, the data-logger
// folder and prefix, and the device data with the flash image taken from it.
//
// One definition for every deliverable that holds a project. The record itself, its device
// data and flash image build into the library `projectdata`; the secrets, the records sent to
// the device and the project file build into `projectfile`, which needs mbed TLS.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/include/HexFileData.h"
#include "app/project/DeviceRecords.h"
#include "app/project/ProjectFileError.h"
#include "app/project/IpAddress.h"
#include "platform/Stream.h"

namespace anvira {

// Key names of the mailbox and SMTP lines of the project file, shared by writer and reader.
namespace ProjectKey {
inline constexpr std::string_view PostfachName = "PostfachName";
inline constexpr std::string_view PostfachUserName = "PostfachUserName";
inline constexpr std::string_view PostfachServerName = "PostfachServerName";
inline constexpr std::string_view PostfachPasswort = "PostfachPasswort";
inline constexpr std::string_view PostfachAktiv = "PostfachAktiv";
inline constexpr std::string_view PostfachPort = "PostfachPort";
inline constexpr std::string_view PostfachUpdate = "PostfachUpdate";
inline constexpr std::string_view PostfachPopServer = "PostfachPopServer";
inline constexpr std::string_view SMTPPort = "SMTPPort";
inline constexpr std::string_view SMTPUserName = "SMTPUserName";
inline constexpr std::string_view SMTPServerName = "SMTPServerName";
inline constexpr std::string_view SMTPPasswort = "SMTPPasswort";
inline constexpr std::string_view SMTPSender = "SMTPSender";
inline constexpr std::string_view SMTPAfterPOP = "SMTPAfterPOP";
} // namespace ProjectKey

// Feed accessors numbered by the feed, forwarding to the indexed ones.
#define ANVIRA_FEED_ACCESSORS(n)                                                   \
    void SetFeedURL##n(const std::string& url) { SetFeedURL(url, n); }             \
    std::string GetFeedURL##n() const { return GetFeedURL(n); }                    \
    void SetFeedUpdate##n(int32_t hours) { SetFeedUpdate(hours, n); }              \
    int32_t GetFeedUpdate##n() const { return GetFeedUpdate(n); }                  \
    void SetFeedActive##n(bool active) { SetFeedActive(active, n); }               \
    bool GetFeedActive##n() const { return GetFeedActive(n); }

class TProjectData {
public:
    // Flash window of the display application and the address of its project id.
    static constexpr uint32_t FlashStart = 0x200000;
    static constexpr uint32_t FlashEnd = 0x7FFEFF;
    static constexpr uint32_t ProjectIdAddress = 0x200036;
    static constexpr size_t AuthStrMax = 17;
    static constexpr size_t DeviceNameMax = 15;
    // Name of the flash application block in the device data.
    static constexpr std::string_view FlashBlockName =
        "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";

    // How the flash images of records constructed from now on report their errors (the wizard
    // library reports through its own box); nullptr restores the program's error box.
    static void SetFlashErrorPolicy(const THexErrorPolicy* policy);

    TProjectData();
    TProjectData(const TProjectData& src);
    TProjectData& operator=(const TProjectData& src);
    ~TProjectData();

    void SetDefaults();
    void ClearDeviceData();

    // ---- device identity ----
    void SetAuthStr(const std::string& text);
    const std::string& GetAuthStr() const { return authStr_; }
    void SetDeviceName(const std::string& text);
    const std::string& GetDeviceName() const { return deviceName_; }
    void SetDescription(const std::string& text);
    const std::string& GetDescription() const { return description_; }

    // ---- IP values: setters return false when the text does not convert ----
    bool SetIpAddressText(const std::string& text);
    bool SetIpAddressValue(uint32_t value);
    bool GetIpAddressText(std::string& text) const;
    std::string GetIpAddressText() const;
    bool SetDeviceIpAddressText(const std::string& text);
    bool GetDeviceIpAddressText(std::string& text) const;
    bool GetDeviceIpAddressValue(uint32_t& value) const;
    bool SetNetmaskText(const std::string& text);
    bool SetNetmaskValue(uint32_t value);
    bool GetNetmaskText(std::string& text) const;
    bool GetNetmaskValue(uint32_t& value) const;
    bool SetGatewayText(const std::string& text);
    bool SetGatewayValue(uint32_t value);
    bool GetGatewayText(std::string& text) const;
    bool GetGatewayValue(uint32_t& value) const;
    bool SetDNSServerText(const std::string& text);
    bool SetDNSServerValue(uint32_t value);
    bool GetDNSServerText(std::string& text) const;
    bool GetDNSServerValue(uint32_t& value) const;
    // Message of the last failed IP setter.
    const std::string& GetErrorText() const { return errorText_; }

    // ---- flags, ports and state ----
    bool GetDHCPEnabled() const { return dhcpEnabled_ != 0; }
    void SetDHCPEnabled(bool on);
    uint16_t GetPortRemoteControl() const { return portRemoteControl_; }
    void SetPortRemoteControl(uint16_t port) { SetChanged(portRemoteControl_, port); }
    uint16_t GetPortConfiguration() const { return portConfiguration_; }
    void SetPortConfiguration(uint16_t port) { SetChanged(portConfiguration_, port); }
    uint16_t GetPortFWDownload() const { return portFWDownload_; }
    void SetPortFWDownload(uint16_t port) { SetChanged(portFWDownload_, port); }
    uint16_t GetDevicePortRemoteControl() const { return devicePortRemoteControl_; }
    void SetDevicePortRemoteControl(uint16_t port) { SetChanged(devicePortRemoteControl_, port); }
    uint16_t GetDevicePortConfiguration() const { return devicePortConfiguration_; }
    void SetDevicePortConfiguration(uint16_t port) { SetChanged(devicePortConfiguration_, port); }
    uint16_t GetDevicePortFWDownload() const { return devicePortFWDownload_; }
    void SetDevicePortFWDownload(uint16_t port) { SetChanged(devicePortFWDownload_, port); }
    uint32_t GetProjectId() const { return projectId_; }
    bool GetModified() const { return modified_; }
    void SetModified() { modified_ = true; }
    void ClearModified() { modified_ = false; }
    bool GetOpen() const { return open_; }
    void SetOpen() { open_ = true; }
    void Close() { open_ = false; modified_ = false; }
    const std::string& GetFileName() const { return fileName_; }
    void SetFolderDatalogger(const std::string& folder) { SetChanged(folderDatalogger_, folder); }
    const std::string& GetFolderDatalogger() const { return folderDatalogger_; }
    void SetDataloggerPrefix(const std::string& prefix) { SetChanged(dataloggerPrefix_, prefix); }
    const std::string& GetDataloggerPrefix() const { return dataloggerPrefix_; }

    // ---- device data and flash image ----
    // Loads a device-data file of the engineering tool; false when unreadable (after a box that
    // names the file) or when it holds no flash application.
    bool SetCompilerData(const std::string& fileName);
    // Loads a device-data file as the project's device data, like SetCompilerData, but shows
    // nothing and replaces the device data only when the file's flash application reads and is
    // whole: on failure false, the record untouched, and *error (when passed) holds the one
    // message, text 47, the path and the reason:
    //   Unreadable:  the reason the file could not be read ("Die Datei ist nicht vorhanden.")
    //   NotAProject: "Die Datei enthält keine Flash-Applikation." (or is too large), or its
    //                block holds no data ("Die Datei enthält keine Daten für die Flash-Applikation.")
    //   Damaged:     Die Datei ist in Zeile <n> fehlerhaft (<reason>):\n<the line>  (Line holds n),
    //                or the block is cut: its end record or its closing tag line is missing
    //                ("Die Datei ist unvollständig: ...", Line holds the line it names)
    // Success: true, the record marked modified.
    bool LoadDeviceDataFile(const std::string& fileName, TProjectFileError* error = nullptr);
    // Takes device data read from the device; false for null or without a flash application.
    bool SetDeviceData(platform::TStream* stream);
    const platform::TMemoryStream& GetDeviceData() const { return *deviceData_; }
    // Reads the flash application block of the device data into the flash image.
    bool ReadFlashApplikation();
    // Little-endian reads of the flash image; 0 (and a zeroed buffer) outside the window.
    uint16_t GetFlashWord(uint32_t address) const;
    uint32_t GetFlashDWord(uint32_t address) const;
    int32_t GetFlashBuffer(uint32_t address, int32_t count, uint8_t* buffer, bool stopAtZero) const;
    const THexFileData& GetFlashImage() const { return *flash_; }

    // ---- RSS feeds 0..7 (a number out of range is refused with a log line) ----
    void SetFeedURL(const std::string& url, int feed);
    std::string GetFeedURL(int feed) const;
    void SetFeedUpdate(int32_t hours, int feed);
    int32_t GetFeedUpdate(int feed) const;
    void SetFeedActive(bool active, int feed);
    bool GetFeedActive(int feed) const;
    ANVIRA_FEED_ACCESSORS(0)
    ANVIRA_FEED_ACCESSORS(1)
    ANVIRA_FEED_ACCESSORS(2)
    ANVIRA_FEED_ACCESSORS(3)
    ANVIRA_FEED_ACCESSORS(4)
    ANVIRA_FEED_ACCESSORS(5)
    ANVIRA_FEED_ACCESSORS(6)
    ANVIRA_FEED_ACCESSORS(7)
    RSS_FEED_Url_Transmit GetFeedTransmit(int feed) const;
    // Takes a feed received from the device; a feed number above 7 is refused (false).
    bool SetFeedTransmit(RSS_Feed_Url record);

    // ---- mailboxes 0..4: value first, mailbox number last ----
    void SetPostfachIndex(uint16_t value, int box);
    uint16_t GetPostfachIndex(int box) const;
    void SetPostfachAktiv(uint16_t value, int box);
    uint16_t GetPostfachAktiv(int box) const;
    void SetPostfachPopServer(uint16_t value, int box);
    uint16_t GetPostfachPopServer(int box) const;
    void SetPostfachPort(uint16_t value, int box);
    uint16_t GetPostfachPort(int box) const;
    void SetPostfachName(const std::string& text, int box);
    std::string GetPostfachName(int box) const;
    void SetPostfachUserName(const std::string& text, int box);
    std::string GetPostfachUserName(int box) const;
    void SetPostfachServerName(const std::string& text, int box);
    std::string GetPostfachServerName(int box) const;
    void SetPostfachPasswort(const std::string& text, int box);
    std::string GetPostfachPasswort(int box) const;
    // Stores at least 10 minutes.
    void SetPostfachUpdate(uint16_t minutes, int box);
    // Raises a stored value below 10 to 10 first (which marks the record modified).
    uint16_t GetPostfachUpdate(int box);
    EMAIL_Postfach_Transmit GetPostfachTransmit(int box);
    // Takes a mailbox received from the device; a mailbox number above 4 is refused (false).
    bool SetPostfachTransmit(const EMAIL_Postfach& record);

    // ---- SMTP account ----
    void SetSMTPPort(uint16_t port) { SetChanged(smtp_.Data.Port, port); }
    uint16_t GetSMTPPort() const { return smtp_.Data.Port; }
    void SetSMTPAfterPOP(uint16_t on) { SetChanged(smtp_.Data.AfterPop, on); }
    uint16_t GetSMTPAfterPOP() const { return smtp_.Data.AfterPop; }
    void SetSMTPUserName(const std::string& text) { SetText(smtp_.Data.UserName, text); }
    std::string GetSMTPUserName() const { return FixedTextGet(smtp_.Data.UserName); }
    void SetSMTPServerName(const std::string& text) { SetText(smtp_.Data.ServerName, text); }
    std::string GetSMTPServerName() const { return FixedTextGet(smtp_.Data.ServerName); }
    void SetSMTPPasswort(const std::string& text) { SetText(smtp_.Data.Password, text); }
    std::string GetSMTPPasswort() const { return FixedTextGet(smtp_.Data.Password); }
    void SetSMTPSender(const std::string& text) { SetText(smtp_.Data.Sender, text); }
    std::string GetSMTPSender() const { return FixedTextGet(smtp_.Data.Sender); }
    EMAIL_Smtp_Transmit GetSMTPTransmit() const;
    // Takes the SMTP account received from the device.
    void SetSMTPTransmit(const EMAIL_Smtp& record);

    // ---- secrets and hex text ----
    // Key and vector shared with the device (32 and 16 characters); false when a length is wrong.
    static bool SetCipherSecrets(std::string_view key32, std::string_view iv16);
    static std::unique_ptr<platform::TMemoryStream> EncryptString(const std::string& text);
    static std::string DecryptString(platform::TStream& stream);
    std::unique_ptr<platform::TMemoryStream> GetAuthStrEncrypted() const;
    std::unique_ptr<platform::TMemoryStream> GetPostfachPasswortEncrypted(int box) const;
    std::unique_ptr<platform::TMemoryStream> GetSMTPPasswortEncrypted() const;
    static bool StreamToHexText(platform::TStream& stream, std::string& text);
    static bool HexTextToStream(const std::string& text, platform::TMemoryStream& stream);

    // ---- project file ----
    // Neither operation raises for a file that cannot be read or written (only std::bad_alloc
    // when memory runs out); a false result tells what failed through *error when the caller
    // passes one (ProjectFileError.h: kind, path, system error and the German message for the
    // box). On success *error is cleared.
    //
    // SaveToFile: the record's file name becomes fileName first, also when saving fails. The
    // content goes to a temporary file in the target's folder that is renamed over the target,
    // so a failed save leaves the old file exactly as it was. An existing file that the user
    // may not write, or whose permission bits give nobody write access, is not replaced.
    // Success: true and the modified flag cleared. Failure: false, the modified flag kept,
    // *error of the kind Unwritable, e.g.
    //   Die Projektdatei "<path>" konnte nicht geschrieben werden.\n<reason>
    // with the reason "Die Datei ist schreibgeschützt.", "Keine Berechtigung zum Schreiben.",
    // "Der Ordner ist nicht vorhanden.", "Auf dem Datenträger ist kein Platz mehr." and the like.
    bool SaveToFile(std::string fileName, TProjectFileError* error = nullptr);
    // LoadFromFile: reads the whole file first and replaces the record only with a project file
    // (the "<Config>" line at its start, or at least one key line; a file without device data is
    // one) whose flash application reads. Success: true, the record holds the file (its message
    // boxes for bad values and the notice of missing device data shown on the way) and bears the
    // file name; a file cut short (no line "</Config>", or a device-data document that ends
    // before its flash application block or its closing tag line) is read as far as its lines
    // end, with one warning that names what is missing. Failure: false, the record untouched,
    // no box shown, *error of the kind
    //   Unreadable:  Die Projektdatei "<path>" konnte nicht gelesen werden.\n<reason>
    //                (missing file, no read permission, a folder or other non-file)
    //   NotAProject: Die Datei "<path>" ist keine Projektdatei.[\nSie ist leer.]
    //                (an empty, text or binary file)
    //   Damaged:     Die Projektdatei "<path>" konnte nicht geöffnet werden.\n
    //                Ihre Gerätedaten sind in Zeile <n> fehlerhaft (<reason>):\n<the line>
    //                (a record of the flash application that does not read, or its tag line
    //                missing; Line holds n)
    bool LoadFromFile(std::string fileName, TProjectFileError* error = nullptr);
    // The same content in memory: SaveToStream appends the whole file to out (the record keeps
    // its file name and modified flag); LoadFromStream reads one as LoadFromFile does, from
    // the stream's first byte, and keeps the record's file name.
    void SaveToStream(platform::TMemoryStream& out);
    bool LoadFromStream(platform::TStream& in, TProjectFileError* error = nullptr);

    // ---- message box of the project model ----
    int MsgBox(const std::string& text, const std::string& caption, unsigned style) const;

private:
    template <class T, class V>
    void SetChanged(T& field, const V& value) {
        if (!(field == value)) {
            field = value;
            modified_ = true;
        }
    }
    template <size_t W>
    void SetText(TFixedText<W>& field, const std::string& text) {
        if (FixedTextGet(field) != text) {
            FixedTextSet(field, text);
            modified_ = true;
        }
    }
    bool SetIpText(TIpAddressBase& ip, const std::string& text);
    bool SetIpValue(TIpAddressBase& ip, uint32_t value);
    static bool FeedOk(int feed, const char* where);
    static bool BoxOk(int box, const char* where);
    // Decides whether a password field received from the device replaces the stored password.
    static bool TakeReceivedPassword(const std::string& stored, const TFixedText<49>& received,
                                     const char* what, std::string& plain);
    // Why a project file did not replace the record.
    struct TReadFault;
    // Replaces the record by the project file in bytes; false (record untouched) for no project
    // file or one whose flash application does not read, with fault telling which.
    bool ReadProjectBytes(std::string_view bytes, const std::string& fileName, TReadFault& fault);
    // Reads the flash application of device data into a new image, the image's errors kept
    // instead of shown; null when it does not read, with the offset in deviceBytes of the line at
    // fault and the German reason.
    std::unique_ptr<THexFileData> ReadFlashKept(std::string_view deviceBytes, size_t& faultAt, std::string& reason) const;
    // Offset of the flash application block's name in device data, searched as text (a zero
    // byte ends the searched part); npos when it does not occur.
    static size_t FlashBlockAt(std::string_view deviceData);
    // The project file reader sets fields directly, without the change rule.
    struct TFileAccess;
    friend struct TFileAccess;

    std::string authStr_;
    std::string deviceName_;
    std::string description_;
    TIpAddress ipAddress_;
    TIpAddress deviceIpAddress_;
    TIpAddress gateway_;
    TIpAddress dnsServer_;
    TNetMask netmask_;
    uint8_t dhcpEnabled_ = 1;
    uint16_t portRemoteControl_ = 3261;
    uint16_t portConfiguration_ = 3262;
    uint16_t portFWDownload_ = 3263;
    uint16_t devicePortRemoteControl_ = 3261;
    uint16_t devicePortConfiguration_ = 3262;
    uint16_t devicePortFWDownload_ = 3263;
    std::array<RSS_Feed_Url, FeedCount> feeds_{};
    std::array<EMAIL_Postfach, PostfachCount> postfach_{};
    EMAIL_Smtp smtp_{};
    std::unique_ptr<THexFileData> flash_;
    std::unique_ptr<platform::TMemoryStream> deviceData_;
    uint32_t projectId_ = 0;
    std::string fileName_;
    std::string errorText_;
    bool open_ = false;
    std::string folderDatalogger_;
    std::string dataloggerPrefix_;
    bool modified_ = false;
};

#undef ANVIRA_FEED_ACCESSORS

} // namespace anvira
