/*
 * Drives one transfer job at a time through a state machine on the firmware tunnel. Each public
 * entry and each tunnel event or device record is handed to the delivery queue, and every event
 * carries the open counter opened_ of its moment, so that events of a socket given up are dropped.
 * Pass walks Idle to Connecting (open and time-out), Connected starts the pause, PauseOver sends
 * the authorization, and the authorization result moves to Authorized, which runs the job object.
 * Each later answer is stored in last_ or fields_ and then checked by StepJob against expected_
 * before the job's next step. Finished, Error and Aborted end in Report, which resets everything
 * and shows the one message.
 */
#include "app/connect/FirmwareConnection.h"

#include "app/connect/ConnectTexts.h"
#include "app/connect/RemoteConnection.h"
#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace anvira::connect {

const char* StateName(TFirmwareState state) {
    switch (state) {
    case TFirmwareState::CSF_Unknown: return "CSF_Unknown";
    case TFirmwareState::CSF_Error: return "CSF_Error";
    case TFirmwareState::CSF_Connecting: return "CSF_Connecting";
    case TFirmwareState::CSF_Connected: return "CSF_Connected";
    case TFirmwareState::CSF_Authorizing: return "CSF_Authorizing";
    case TFirmwareState::CSF_Authorized: return "CSF_Authorized";
    case TFirmwareState::CSF_Idle: return "CSF_Idle";
    case TFirmwareState::CSF_Finished: return "CSF_Finished";
    case TFirmwareState::CSF_Aborted: return "CSF_Aborted";
    }
    // Reached for a value outside the enumerators.
    return "CSF_?";
}

namespace {

constexpr int kCaption = 164;  // "Projekt- und Firmware-Datenübertragung"

} // namespace

TFirmwareConnection::TFirmwareConnection(IConnectHost& host, TDeliveryQueue& queue, TTimerService& timers,
                                         lumard::AUTHORIZE_REQ& request, TRemoteConnection& remote)
    : host_(host), queue_(queue), request_(request), remote_(remote),
      timeout_(timers, "TimerFirmwareConnectionTimeout", queue, [this] { TimedOut(); }), pause_(timers, "TimerFirmwareAuthorizePause", queue, [this] { PauseOver(); }),
      projectDownload_(*this), firmwareDownload_(*this), projectUpload_(*this) {
    // Pass rereads the setting on each attempt, so this value only serves until the first start.
    timeout_.SetInterval(host_.Settings().TimeoutFirmware);
    pause_.SetInterval(kAuthorizePauseMs);
    ResetDownloadJob();
}

TFirmwareConnection::~TFirmwareConnection() = default;

void TFirmwareConnection::Attach(lumard::TXPortTunnel& tunnel, lumard::TXPortProtocol& protocol) {
    tunnel_ = &tunnel;
    protocol_ = &protocol;
}

void TFirmwareConnection::InstallDownloadImage(std::unique_ptr<THexFileData> image) { image_ = std::move(image); }

// ---- public entries: each one delivery ----

void TFirmwareConnection::StartDownloadProject() {
    // Start never runs on the caller's stack but in a later delivery, like every other entry.
    queue_.Deliver([this] { Start(TFirmwareJob::ProjectDownload); });
}

void TFirmwareConnection::StartDownloadFirmware() {
    queue_.Deliver([this] { Start(TFirmwareJob::FirmwareDownload); });
}

void TFirmwareConnection::StartLoadProject() {
    queue_.Deliver([this] { Start(TFirmwareJob::ProjectUpload); });
}

void TFirmwareConnection::ButtonCancelClick() {
    queue_.Deliver([this] {
        if (job_ != TFirmwareJob::None &&
            (state_ == TFirmwareState::CSF_Connecting || state_ == TFirmwareState::CSF_Authorizing)) {
            // No step of the job runs yet, and a device that does not answer would keep the
            // cancel waiting until the time-out: the attempt ends now, as the job's own abort
            // step would end it (a download's image goes with it).
            if (job_ != TFirmwareJob::ProjectUpload)
                FreeDownloadImage();
            EndJob(TFirmwareState::CSF_Aborted);
            return;
        }
        // Once authorized, the job object decides how the cancel ends it; without a job nothing
        // happens.
        switch (job_) {
        case TFirmwareJob::ProjectDownload: projectDownload_.Cancel(); break;
        case TFirmwareJob::FirmwareDownload: firmwareDownload_.Cancel(); break;
        case TFirmwareJob::ProjectUpload: projectUpload_.Cancel(); break;
        default: break;
        }
    });
}

void TFirmwareConnection::EndJobAsCancelled() {
    queue_.Deliver([this] {
        // A delivery that comes after the job has already ended does nothing, so a second call is
        // harmless.
        if (state_ == TFirmwareState::CSF_Idle || job_ == TFirmwareJob::None)
            return;
        if (host_.LogActive())
            host_.Log(std::string("Firmware-Verbindung: Abbruch in ") + StateName(state_));
        // As the job's own abort step ends it: a download's image goes with it, an upload's
        // bytes are not taken.
        if (job_ != TFirmwareJob::ProjectUpload)
            FreeDownloadImage();
        EndJob(TFirmwareState::CSF_Aborted);
    });
}

void TFirmwareConnection::DoFirmwareAuthorize(uint8_t result) {
    // In Authorizing a nonzero result decides the authorization; 0 only shows a diagnostic box and
    // leaves the state.
    queue_.Deliver([this, result] { Pass(result); });
}

void TFirmwareConnection::DeliverEvent(const char* what, std::function<void()> entry) {
    // The event belongs to the tunnel's socket of the moment it fired; an open since then
    // makes it the event of an attempt given up.
    queue_.Deliver([this, what, socket = opened_, entry = std::move(entry)] {
        if (socket != opened_) {
            if (host_.LogActive())
                host_.Log(std::string("Firmware-Verbindung: ") + what + " eines aufgegebenen Versuchs ignoriert");
            return;
        }
        entry();
    });
}

void TFirmwareConnection::TunnelConnect() {
    DeliverEvent("Verbindung", [this] { Connected(); });
}

void TFirmwareConnection::TunnelDisconnect() {
    DeliverEvent("Verbindungsende", [this] { Disconnected(); });
}

void TFirmwareConnection::TunnelError(int errorCode) {
    DeliverEvent("Socket-Fehler", [this, errorCode] { Failed(errorCode); });
}

void TFirmwareConnection::FirmwareAuthorizeAck(const lumard::AUTHORIZE_ACK& record) {
    // During the authorization the answer bypasses StepJob; in any other state it goes through
    // StepJob's checks like every other answer.
    DeliverEvent("Anmeldeantwort", [this, result = record.U8(4)] {
        if (state_ == TFirmwareState::CSF_Authorizing) {
            expected_.reset();
            Pass(result);
        } else {
            StepJob(kAuthorizeAck);
        }
    });
}

void TFirmwareConnection::FwStdAck(const lumard::FW_STD_Ack& record) {
    DeliverEvent("FW_STD_Ack", [this, record] {
        // The record is kept before StepJob so that the job's step reads it.
        last_.StdAck = record.Bytes;
        StepJob(kStdAck);
    });
}

void TFirmwareConnection::FwSystemInfoAck(const lumard::FW_SYSTEMINFO_Ack& record) {
    DeliverEvent("FW_SYSTEMINFO_Ack", [this, record] {
        const uint16_t hardwareId = record.U16BE(4);
        const TConnectSettings settings = host_.Settings();
        // True when any configured id matches in its low 16 bits; an empty list leaves it false.
        fields_.HardwareOk = false;
        for (int32_t id : settings.HardwareId)
            if (hardwareId == static_cast<uint16_t>(id))
                fields_.HardwareOk = true;
        fields_.DeviceFirmwareId = record.U16BE(6);
        fields_.DeviceDataEnd = record.U32(8);
        StepJob(kSystemInfoAck);
    });
}

void TFirmwareConnection::FwChecksummeGetAck(const lumard::FW_CHECKSUMMEGET_Ack& record) {
    DeliverEvent("FW_CHECKSUMMEGET_Ack", [this, record] {
        last_.ChecksumAck = record.Bytes;
        last_.Checksum = record.U16BE(4);
        StepJob(kChecksumAck);
    });
}

void TFirmwareConnection::RecordArriving(int code, int size) {
    arrivingCode_ = code;
    arrivingSize_ = size;
}

void TFirmwareConnection::FwDataReadAck(const lumard::FW_DATAREAD_Ack& record) {
    // The link decodes a shorter record zero-filled: its real size tells how many bytes came.
    const int size = arrivingCode_ == kDataReadAck ? arrivingSize_ : static_cast<int>(record.Size);
    arrivingCode_ = 0;
    DeliverEvent("FW_DATAREAD_Ack", [this, record, size] {
        last_.DataReadAck = record.Bytes;
        last_.DataReadSize = size;
        // Bytes 4 to 6 are not evaluated: a device need not put the address read there.
        StepJob(kDataReadAck);
    });
}

void TFirmwareConnection::FwProjectIdReadAck(const lumard::FW_PROJECTIDREAD_Ack& record) {
    DeliverEvent("FW_PROJECTIDREAD_Ack", [this, record] {
        last_.ProjectIdAck = record.Bytes;
        StepJob(kProjectIdReadAck);
    });
}

void TFirmwareConnection::FwSystemSubVersionIdAck(const lumard::FW_SYSTEMSUBVERSIONID_Ack& record) {
    DeliverEvent("FW_SYSTEMSUBVERSIONID_Ack", [this, record] {
        last_.SubVersionAck = record.Bytes;
        StepJob(kSubVersionIdAck);
    });
}

void TFirmwareConnection::AnswerRefused(int code, int size) {
    DeliverEvent("Antwort falscher L\xE4nge", [this, code, size] {
        // Without a running job a refused record ends nothing.
        if (job_ == TFirmwareJob::None || state_ == TFirmwareState::CSF_Idle)
            return;
        WrongAnswer(Format("Das Ger\xE4t hat die Antwort 0x%04X mit der falschen L\xE4nge %d gesendet.",
                           unsigned(code) & 0xFFFF, size));
    });
}

// ---- state ----

void TFirmwareConnection::SetState(TFirmwareState state, const std::string& text) {
    // The log notes only real changes; the host is shown the state and text every time.
    if (host_.LogActive() && state != state_)
        host_.Log(std::string("Firmware-Verbindung: ") + StateName(state_) + " -> " + StateName(state));
    state_ = state;
    host_.ShowFirmwareState(state, text);
}

bool TFirmwareConnection::TunnelActive() const { return tunnel_ && tunnel_->Active(); }

// The close waits until no handler runs (see TDeliveryQueue::Defer); a tunnel opened again
// in the meantime stays open.
void TFirmwareConnection::CloseTunnel() {
    // Pass increments opened_ before a new open, so a close deferred across it sees another value
    // and leaves the new tunnel alone.
    queue_.Defer([this, opened = opened_] {
        if (tunnel_ && opened == opened_)
            tunnel_->Close();
    });
}

void TFirmwareConnection::ResetDownloadJob() {
    fields_ = TTransferFields{};
    // An error without its own text reports this default.
    fields_.JobErrorText = Text(205);
}

void TFirmwareConnection::ResetJobStep() {
    // All three job objects are reset, whichever job runs.
    projectDownload_.Reset();
    firmwareDownload_.Reset();
    projectUpload_.Reset();
}

void TFirmwareConnection::StartTimeout() {
    timeout_.Start();
}

void TFirmwareConnection::StopTimeout() {
    timeout_.Stop();
}

void TFirmwareConnection::Message(const std::string& text, const std::string& caption) {
    host_.ShowMessage(text, caption, platform::kStylePlain);
}

std::string TFirmwareConnection::FailureText() const {
    return Text(job_ == TFirmwareJob::FirmwareDownload ? 203 : 205);
}

// ---- the state machine ----

void TFirmwareConnection::Start(TFirmwareJob job) {
    // The state is forced to Idle so that Pass(0) opens again. The deferred close is skipped, as
    // Pass closes the tunnel at once and counts a new open.
    if (state_ != TFirmwareState::CSF_Idle) {
        // An earlier attempt that has not come up yet (closing all connections leaves a tunnel
        // that is still connecting alone): it is given up, the new job takes the connection.
        if (host_.LogActive())
            host_.Log(std::string("Firmware-Verbindung: Versuch in ") + StateName(state_) + " aufgegeben");
        StopTimeout();
        pause_.Stop();
        expected_.reset();
        job_ = TFirmwareJob::None;
        SetState(TFirmwareState::CSF_Idle, "");
        CloseTunnel();
    }
    // The job is set after the reset so that the first pass opens for this job.
    job_ = job;
    ResetJobStep();
    Pass(0);
}

void TFirmwareConnection::Pass(uint8_t result) {
    // Only the Authorizing case loops, through continue; every other case returns.
    for (;;) {
        switch (state_) {
        case TFirmwareState::CSF_Idle:
            timeout_.SetInterval(host_.Settings().TimeoutFirmware);
            StopTimeout();
            // The earlier attempt's socket may still be open: it is closed before the open is
            // counted, so that what it reports as it goes belongs to that attempt.
            if (tunnel_)
                tunnel_->Close();
            // An old socket closed just before this still reports under the earlier count, so its
            // events are dropped by DeliverEvent.
            ++opened_;
            if (tunnel_)
                tunnel_->Open(host_.DeviceAddress(), host_.FirmwarePort());
            SetState(TFirmwareState::CSF_Connecting, Text(177));
            StartTimeout();
            return;
        case TFirmwareState::CSF_Connecting:
            // Under way; the connect event goes on in Connected.
            return;
        case TFirmwareState::CSF_Authorizing:
            // A pass without an answer has nothing to decide.
            if (result == 0) {
                Message("bQuittung not passed", kFirmwareMachineCaption);
                return;
            }
            StopTimeout();
            switch (result) {
            // Three results count as an accepted authorization.
            case kAuthorizeAccepted:
            case kAuthorizeBusyRss:
            case kAuthorizeBusyEMail: SetState(TFirmwareState::CSF_Authorized, Text(176)); break;
            case kAuthorizeWrongProjectId:
                fields_.JobErrorText = Text(166);
                SetState(TFirmwareState::CSF_Error, "");
                break;
            case kAuthorizeWrongPassword:
                fields_.JobErrorText = Text(165);
                SetState(TFirmwareState::CSF_Error, "");
                break;
            default:
                fields_.JobErrorText = Text(167);
                SetState(TFirmwareState::CSF_Error, "");
                break;
            }
            // Cleared so that the pass for the new state sees no answer.
            result = 0;
            continue;  // the state that was set is handled in the same pass
        case TFirmwareState::CSF_Authorized:
            // An authorization without a job stays Authorized and runs nothing.
            if (job_ != TFirmwareJob::None) {
                ResetDownloadJob();
                RunJob();
            }
            return;
        case TFirmwareState::CSF_Finished:
        case TFirmwareState::CSF_Error:
        case TFirmwareState::CSF_Aborted:
            Report();
            return;
        // These two states are never entered.
        case TFirmwareState::CSF_Unknown:
        case TFirmwareState::CSF_Connected:
            Message(std::string("Fehler: Nicht unterst\xFCtzter Status ") + StateName(state_), kFirmwareMachineCaption);
            return;
        default:
            Message("Fehler: unbekannter Status", kFirmwareMachineCaption);
            return;
        }
    }
}

bool TFirmwareConnection::RunJob() {
    switch (job_) {
    case TFirmwareJob::ProjectDownload: return projectDownload_.Execute();
    case TFirmwareJob::FirmwareDownload: return firmwareDownload_.Execute();
    case TFirmwareJob::ProjectUpload: return projectUpload_.Execute();
    default: return false;
    }
}

// The end of a job, reported once: the connection is idle and closed, the job reset, then
// the message. The image stays unless the job's own final step freed it.
void TFirmwareConnection::Report() {
    // Taken first, as the resets below clear the state, the job and the error text.
    const TFirmwareState end = state_;
    const TFirmwareJob job = job_;
    const std::string detail = fields_.JobErrorText;
    // The remote start only follows a finished job that set the flag.
    const bool startRemote = end == TFirmwareState::CSF_Finished && RemoteStartAfterUpload;
    StopTimeout();
    pause_.Stop();
    expected_.reset();
    job_ = TFirmwareJob::None;
    RemoteStartAfterUpload = false;
    ResetJobStep();
    ResetDownloadJob();
    SetState(TFirmwareState::CSF_Idle, "");
    CloseTunnel();
    // The connection is idle before the message shows, so a new start can follow at once.
    host_.ShowBusy(false);

    const std::string caption = Text(kCaption);
    if (end == TFirmwareState::CSF_Finished) {
        switch (job) {
        case TFirmwareJob::ProjectDownload: Message(Text(168), caption); break;
        case TFirmwareJob::ProjectUpload: Message(Text(169), caption); break;
        case TFirmwareJob::FirmwareDownload: Message(Text(170), caption); break;
        default: break;
        }
    } else if (end == TFirmwareState::CSF_Error) {
        switch (job) {
        case TFirmwareJob::ProjectUpload: Message(Text(206) + "\n\n" + detail, caption); break;
        case TFirmwareJob::None: break;
        default: Message(detail, caption); break;
        }
    } else {
        // An aborted job, from any job kind, gets one message with its own caption.
        Message(Text(209), Text(210));
    }
    // Runs after the message, on the remote connection.
    if (startRemote) {
        host_.StartPreview();
        remote_.DoRemoteAuthorize(0);
    }
}

void TFirmwareConnection::EndJob(TFirmwareState end) {
    // Pass on an end state calls Report, so the job is reported right here.
    SetState(end, "");
    Pass(0);
}

void TFirmwareConnection::Connected() {
    // A connect event in any other state is ignored. The time-out stops while the pause runs;
    // PauseOver arms it again.
    if (state_ != TFirmwareState::CSF_Connecting)
        return;
    StopTimeout();
    pause_.Start();
}

void TFirmwareConnection::PauseOver() {
    // The tunnel may have dropped during the pause.
    if (state_ != TFirmwareState::CSF_Connecting || !TunnelActive())
        return;
    {
        // The project id stays 0 on this connection; only the password authorizes.
        std::unique_ptr<platform::TMemoryStream> secret = host_.EncryptedPassword();
        BuildAuthorizeRequest(request_, 0, secret.get());
    }
    try {
        switch (job_) {
        case TFirmwareJob::ProjectDownload:
        case TFirmwareJob::ProjectUpload: protocol_->FW_Download_Authorize(&request_); break;
        case TFirmwareJob::FirmwareDownload: protocol_->FW_Firmware_Authorize(&request_); break;
        default: break;
        }
    } catch (const platform::Exception& e) {
        if (host_.LogActive())
            host_.Log(std::string("TMain::DoFirmwareAuthorize: ") + e.Message());
        Disconnected();
        return;
    }
    // The state changes only after the request went out.
    SetState(TFirmwareState::CSF_Authorizing, Text(178));
    expected_ = TExpectedAnswer{kAuthorizeAck, "AUTHORIZE_REQ"};
    StartTimeout();
}

void TFirmwareConnection::StepJob(uint16_t code) {
    // The answer's fields were stored by its handler; with no job they stay unused.
    if (job_ == TFirmwareJob::None)
        return;  // kept by its handler; no job waits for it
    // An answer before the authorization ends the job as a wrong answer.
    if (state_ == TFirmwareState::CSF_Connecting || state_ == TFirmwareState::CSF_Authorizing) {
        WrongAnswer(Format("Das Ger\xE4t hat vor der Anmeldung mit 0x%04X geantwortet.", unsigned(code)));
        return;
    }
    // In the end states and in Idle answers are ignored.
    if (state_ != TFirmwareState::CSF_Authorized)
        return;
    if (!expected_) {
        WrongAnswer(Format("Das Ger\xE4t hat mit 0x%04X geantwortet, ohne dass eine Anfrage offen war.", unsigned(code)));
        return;
    }
    if (code != expected_->Code) {
        WrongAnswer(Format("Das Ger\xE4t hat auf %s mit 0x%04X statt mit 0x%04X geantwortet.", expected_->Request,
                           unsigned(code), unsigned(expected_->Code)));
        return;
    }
    // Cleared before the step so that the job's next Request can note its own answer.
    expected_.reset();
    RunJob();
}

void TFirmwareConnection::WrongAnswer(const std::string& detail) {
    if (host_.LogActive())
        host_.Log("Firmware-Verbindung: " + detail);
    expected_.reset();
    // While authorized the job's Fail handles the error and its end.
    if (state_ == TFirmwareState::CSF_Authorized) {
        switch (job_) {
        case TFirmwareJob::ProjectDownload: projectDownload_.Fail(detail); return;
        case TFirmwareJob::FirmwareDownload: firmwareDownload_.Fail(detail); return;
        case TFirmwareJob::ProjectUpload: projectUpload_.Fail(detail); return;
        default: break;
        }
    }
    // The upload's message puts its own text in front.
    fields_.JobErrorText = job_ == TFirmwareJob::ProjectUpload ? detail : FailureText() + "\r\n\r\n" + detail;
    SetState(TFirmwareState::CSF_Error, "");
    Pass(0);
}

bool TFirmwareConnection::Request(const TExpectedAnswer& expected, const std::function<void()>& send) {
    try {
        send();
    } catch (const platform::Exception& e) {
        // The request did not go out: the connection is gone, as a drop during the job.
        if (host_.LogActive())
            host_.Log(std::string("Firmware-Verbindung: ") + expected.Request + ": " + e.Message());
        // The same text as a drop while authorized, as in Disconnected.
        fields_.JobErrorText = Text(182);
        SetState(TFirmwareState::CSF_Error, "");
        Pass(0);
        return false;
    }
    // Answers come only through the queue, so noting them after the send is in time.
    expected_ = expected;
    StartTimeout();
    return true;
}

void TFirmwareConnection::Disconnected() {
    StopTimeout();
    pause_.Stop();
    switch (state_) {
    case TFirmwareState::CSF_Connecting:
    case TFirmwareState::CSF_Authorizing: fields_.JobErrorText = Text(44); break;
    case TFirmwareState::CSF_Authorized: fields_.JobErrorText = Text(182); break;
    // A drop after the job has ended, or while idle, is ignored.
    default: return;
    }
    SetState(TFirmwareState::CSF_Error, "");
    Pass(0);
}

void TFirmwareConnection::Failed(int errorCode) {
    // Unlike Disconnected this runs in every state; with no job Report shows no message for Error.
    SetState(TFirmwareState::CSF_Error, "");
    StopTimeout();
    pause_.Stop();
    ResetJobStep();
    // Set after SetState but before the pass, which reads it in Report.
    fields_.JobErrorText = GetSystemErrorText(errorCode) + "\n(" + std::to_string(errorCode) + ")";
    Pass(0);
}

void TFirmwareConnection::TimedOut() {
    StopTimeout();
    // Chosen before the state is reset: 58 while connecting, 57 while authorizing, 56 otherwise.
    const std::string text = Text(state_ == TFirmwareState::CSF_Connecting    ? 58
                                  : state_ == TFirmwareState::CSF_Authorizing ? 57
                                                                              : 56);
    pause_.Stop();
    // The whole job is given up: its step, its fields and the outstanding request. The
    // project and the download image stay as they were.
    ResetJobStep();
    // No Report: the reset is done here and the message follows, with no remote start, since the
    // flag is cleared.
    job_ = TFirmwareJob::None;
    RemoteStartAfterUpload = false;
    expected_.reset();
    ResetDownloadJob();
    SetState(TFirmwareState::CSF_Idle, "");
    CloseTunnel();
    Message(text, Text(kCaption));
}

} // namespace anvira::connect
