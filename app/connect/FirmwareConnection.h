#pragma once
// The firmware and project transfer connection (tunnel 2). It runs one job at a time, a
// project download, a project upload or a firmware download: opens the connection, authorizes the job after a
// pause, and then drives the job one request at a time, each answer of the device moving it
// one step on. Every answer is checked against the request it answers before it moves the
// job; a wrong answer, a dropped connection, a socket error or a time-out ends the job with
// its message. Every public entry runs through the program's delivery queue.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/connect/ConnectHost.h"
#include "app/connect/ConnectTimers.h"
#include "app/connect/DeliveryQueue.h"
#include "app/connect/FirmwareDownload.h"
#include "app/connect/ProjectDownload.h"
#include "app/connect/ProjectUpload.h"
#include "tcplink/XPortProtocol.h"

namespace anvira {
class THexFileData;
}

namespace anvira::connect {

class TRemoteConnection;

// States of the firmware connection (bit codes). CSF_Unknown and CSF_Connected are never
// entered; CSF_Error, CSF_Finished and CSF_Aborted last until the pass that reports them.
enum class TFirmwareState : int16_t {
    CSF_Unknown = 0x001,
    CSF_Error = 0x002,
    CSF_Connecting = 0x004,
    CSF_Connected = 0x008,
    CSF_Authorizing = 0x010,
    CSF_Authorized = 0x020,
    CSF_Idle = 0x040,
    CSF_Finished = 0x080,
    CSF_Aborted = 0x100,
};
const char* StateName(TFirmwareState state);

// The job of the connection.
enum class TFirmwareJob : uint8_t {
    None = 1,
    ProjectDownload = 2,
    ProjectUpload = 4,  // reading the device data from the device
    FirmwareDownload = 8,
};

// The transfer fields of a job; ResetDownloadJob clears them.
struct TTransferFields {
    bool HardwareOk = false;
    bool EndOfData = false;
    bool EndOfPage = false;
    bool ProjectDiffers = false;        // the device holds another project than the download
    uint16_t DeviceFirmwareId = 0;
    uint32_t AddrAct = 0;               // address of the next block
    uint32_t AddrBlockStart = 0;        // start of the current page
    uint32_t ChecksumRetries = 0;
    uint32_t DeviceDataEnd = 0;         // end of the project data the device holds
    uint32_t ActBlockSize = 0;          // size of the current page
    uint32_t RestInBlock = 0;           // bytes of the page not yet taken
    std::string JobErrorText;
};

// The last answer of each kind, whole, as received (the checksum in host order).
struct TLastAnswers {
    std::array<uint8_t, 6> StdAck{};
    std::array<uint8_t, 6> ChecksumAck{};
    uint16_t Checksum = 0;
    std::array<uint8_t, 247> DataReadAck{};
    int DataReadSize = 0;  // bytes of the last read answer as the link delivered it
    std::array<uint8_t, 8> ProjectIdAck{};
    std::array<uint8_t, 12> SubVersionAck{};
};

// Codes of the firmware connection's answers.
constexpr uint16_t kAuthorizeAck = 0x3011;
constexpr uint16_t kStdAck = 0x3006;
constexpr uint16_t kSystemInfoAck = 0x30C0;
constexpr uint16_t kChecksumAck = 0x30C4;
constexpr uint16_t kDataReadAck = 0x30C7;
constexpr uint16_t kProjectIdReadAck = 0x30CE;
constexpr uint16_t kSubVersionIdAck = 0x30D2;

// What the answer to the outstanding request must be. A data read's answer carries no
// address the PC may rely on (its bytes 4-6 are not evaluated): only its code and its length
// are checked.
struct TExpectedAnswer {
    uint16_t Code = 0;
    const char* Request = "";          // the request's name, for the message
};

class TFirmwareConnection {
public:
    // request: the one authorization record the connections share; remote: started after a
    // job that the remote start began.
    TFirmwareConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers,
                        lumard::AUTHORIZE_REQ& request, TRemoteConnection& remote);
    ~TFirmwareConnection();
    TFirmwareConnection(const TFirmwareConnection&) = delete;
    TFirmwareConnection& operator=(const TFirmwareConnection&) = delete;

    void Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol);

    // ---- for the data module's actions ----
    // Replaces the download image (the previous one goes).
    void InstallDownloadImage(std::unique_ptr<THexFileData> image);
    THexFileData* DownloadImage() const { return image_.get(); }
    void SetDownloadProjectId(uint32_t id) { downloadProjectId_ = id; }
    uint32_t DownloadProjectId() const { return downloadProjectId_; }
    // The job starters: open the connection for the job. An earlier attempt that is still
    // connecting is given up first.
    void StartDownloadProject();
    void StartDownloadFirmware();
    void StartLoadProject();
    // The cancel button: the job ends as cancelled at its next step, unless its final command
    // (install the firmware, start the application) has gone out. While the connection is
    // still being set up (connecting, the pause, the authorization) the attempt ends at once.
    void ButtonCancelClick();
    // Ends a running job at once, as cancelled, whatever step it is in (also after its final
    // command): the answer it waits for is no longer taken. For a command that drops or
    // replaces the project the job works for; the job's one box is the cancel message.
    void EndJobAsCancelled();
    // One pass of the state machine for a caller.
    void DoFirmwareAuthorize(uint8_t result);

    // ---- events ----
    void TunnelConnect();
    void TunnelDisconnect();
    void TunnelError(int errorCode);
    void FirmwareAuthorizeAck(const lumard::AUTHORIZE_ACK& record);
    void FwStdAck(const lumard::FW_STD_Ack& record);
    void FwSystemInfoAck(const lumard::FW_SYSTEMINFO_Ack& record);
    void FwChecksummeGetAck(const lumard::FW_CHECKSUMMEGET_Ack& record);
    void FwDataReadAck(const lumard::FW_DATAREAD_Ack& record);
    void FwProjectIdReadAck(const lumard::FW_PROJECTIDREAD_Ack& record);
    void FwSystemSubVersionIdAck(const lumard::FW_SYSTEMSUBVERSIONID_Ack& record);
    // A record of the firmware tunnel that the link refused (its size did not fit its code).
    void AnswerRefused(int code, int size);
    // The size of the record the link is about to decode (called before its event).
    void RecordArriving(int code, int size);

    // ---- state ----
    // The one place that changes the state: stores it, logs the change, shows it.
    void SetState(TFirmwareState state, const std::string& text);
    TFirmwareState State() const { return state_; }
    TFirmwareJob Job() const { return job_; }
    bool RemoteStartAfterUpload = false;

    void ResetDownloadJob();
    const TTransferFields& Fields() const { return fields_; }
    const TLastAnswers& LastAnswers() const { return last_; }
    const TProjectDownload& ProjectJob() const { return projectDownload_; }
    const TFirmwareDownload& FirmwareJob() const { return firmwareDownload_; }
    const TProjectUpload& UploadJob() const { return projectUpload_; }
    TConnectTimer& TimeoutTimer() { return timeout_.Timer(); }
    TConnectTimer& PauseTimer() { return pause_.Timer(); }
    bool TunnelActive() const;
    void CloseTunnel();

    // ---- for the jobs ----
    IConnectHost& Host() { return host_; }
    lumard::TXPortProtocol& Protocol() { return *protocol_; }
    TTransferFields& JobFields() { return fields_; }
    void FreeDownloadImage() { image_.reset(); }
    // Sends one request and waits for its answer: notes what the answer must be and arms the
    // time-out. False when the request could not go out; the job has then ended.
    bool Request(const TExpectedAnswer& expected, const std::function<void()>& send);
    void StopTimeout();
    void Progress(const std::string& text) { host_.ShowFirmwareProgress(text); }
    bool LogActive() const { return host_.LogActive(); }
    void Log(const std::string& line) { host_.Log(line); }
    // The job's end: CSF_Finished, CSF_Error or CSF_Aborted, then the pass that reports it.
    void EndJob(TFirmwareState end);

private:
    void Pass(uint8_t result);
    void Connected();
    void PauseOver();
    void Disconnected();
    void Failed(int errorCode);
    void TimedOut();
    void Report();
    void Start(TFirmwareJob job);
    // An answer arrived: kept by its handler already; moves the job when it is the one asked for.
    void StepJob(uint16_t code);
    // Runs a tunnel event or a record of the device through the queue, unless it belongs to a
    // socket of an attempt given up since it fired (see opened_).
    void DeliverEvent(const char* what, std::function<void()> entry);
    void WrongAnswer(const std::string& detail);
    bool RunJob();
    void ResetJobStep();
    std::string FailureText() const;
    void StartTimeout();
    void Message(const std::string& text, const std::string& caption);

    IConnectHost& host_;
    TDeliveryQueue& queue_;
    lumard::AUTHORIZE_REQ& request_;
    TRemoteConnection& remote_;
    lumard::TXPortTunnel* tunnel_ = nullptr;
    lumard::TXPortProtocol* protocol_ = nullptr;
    TQueuedTimer timeout_;
    TQueuedTimer pause_;
    uint64_t opened_ = 0;  // counts the opens of the tunnel

    TFirmwareState state_ = TFirmwareState::CSF_Idle;
    TFirmwareJob job_ = TFirmwareJob::None;
    std::optional<TExpectedAnswer> expected_;
    TTransferFields fields_;
    TLastAnswers last_;
    std::unique_ptr<THexFileData> image_;
    uint32_t downloadProjectId_ = 0;
    TProjectDownload projectDownload_;
    TFirmwareDownload firmwareDownload_;
    TProjectUpload projectUpload_;
    int arrivingCode_ = 0;
    int arrivingSize_ = 0;
};

} // namespace anvira::connect
