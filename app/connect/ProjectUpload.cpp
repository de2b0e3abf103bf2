/*
 * Reads the device's project area as a step machine run by Execute. Each case either sends one
 * request and returns, with step_ on the case that handles its answer, or sets a step and breaks
 * so the loop runs it at once. readCount_ links each read request to its answer, whose bytes
 * TakeAnswer appends to data_ on the next run. Once all bytes are in, HandOver builds the document
 * with MakeDeviceDataDocument, tries it on a scratch project, and only then gives it to the host's
 * project. Every end clears data_ and puts step_ back to AT_ULProjNone.
 */
#include "app/connect/ProjectUpload.h"

#include <algorithm>
#include <memory>

#include "app/connect/ConnectTexts.h"
#include "app/connect/FirmwareConnection.h"
#include "app/project/ProjectData.h"
#include "asmlink/Assembler.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

namespace anvira::connect {

using Step = TProjectUploadStep;

// Gives the step's name; a value outside the enum yields "AT_ULProj?".
const char* StepName(TProjectUploadStep step) {
    switch (step) {
    case Step::AT_ULProjNone: return "AT_ULProjNone";
    case Step::AT_ULProjSystemAbfrage: return "AT_ULProjSystemAbfrage";
    case Step::AT_ULProjProjectAbfrage: return "AT_ULProjProjectAbfrage";
    case Step::AT_ULProjUpload: return "AT_ULProjUpload";
    case Step::AT_ULProjReady: return "AT_ULProjReady";
    case Step::AT_ULProjError: return "AT_ULProjError";
    case Step::AT_ULProjUserAbort: return "AT_ULProjUserAbort";
    }
    return "AT_ULProj?";
}

namespace {

void Line(platform::TMemoryStream& s, const std::string& text) {
    s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    s.WriteBuffer("\r\n", 2);
}

} // namespace

bool MakeDeviceDataDocument(const uint8_t* data, std::size_t size, uint32_t end, platform::TMemoryStream& document,
                            std::string& error) {
    const std::string section(TProjectData::FlashBlockName);
    try {
        // Linking comes before the first line is written, so an exception from it leaves the
        // document empty.
        garvo::TAssembler assembler("0");
        garvo::TAsmKlasse* klasse = assembler.NewKlasse("Software", 1, TProjectUpload::kAreaStart, end, garvo::akAusgabe);
        garvo::TAsmBlock* block = assembler.NewBlock("SoftwareBlock", klasse, true);
        block->AddData(data, static_cast<uint32_t>(size));
        assembler.Linken();
        Line(document, "<Device>");
        Line(document, "</Device>");
        Line(document, "<" + section + ">");
        // The text goes straight into the document's memory behind the lines so far.
        assembler.MakeIntelHex(document);
        Line(document, "</" + section + ">");
    } catch (const platform::Exception& e) {
        error = e.Message();
        return false;
    }
    // Rewound so that the reader starts at "<Device>".
    document.SetPosition(0);
    return true;
}

// Besides the step and data, this also zeroes end_ and reads_, which the end steps leave as they
// were.
void TProjectUpload::Reset() {
    step_ = Step::AT_ULProjNone;
    end_ = 0;
    readCount_ = 0;
    reads_ = 0;
    data_.clear();
    data_.shrink_to_fit();
}

// Takes effect at the next Execute, whose abort case ends the job and drops the bytes read so far.
void TProjectUpload::Cancel() { SetStep(Step::AT_ULProjUserAbort); }

void TProjectUpload::Fail(const std::string& detail) {
    c_.JobFields().JobErrorText = detail;
    SetStep(Step::AT_ULProjError);
    // Runs the error case at once, which ends the job as failed.
    Execute();
}

bool TProjectUpload::TakeAnswer() {
    const TLastAnswers& last = c_.LastAnswers();
    const uint32_t count = readCount_;
    // Zeroed before the check, so a short answer is never taken again on a later run.
    readCount_ = 0;
    // The answer needs kDataOffset leading bytes plus the count. A 240-byte read needs at least
    // 247; an answer of 100 reports 93 of 240, and one shorter than 7 reports 0.
    if (last.DataReadSize < kDataOffset + static_cast<int>(count)) {
        c_.JobFields().JobErrorText =
            Format("Das Ger\xE4t hat auf FW_DataRead nur %d von %u Bytes gesendet.",
                   std::max(0, last.DataReadSize - kDataOffset), unsigned(count));
        return false;
    }
    data_.insert(data_.end(), last.DataReadAck.begin() + kDataOffset, last.DataReadAck.begin() + kDataOffset + count);
    return true;
}

// The document replaces the device data only when a record made of it holds a flash
// application; otherwise the project stays as it was.
bool TProjectUpload::HandOver() {
    platform::TMemoryStream document;
    std::string error;
    if (!MakeDeviceDataDocument(data_.data(), data_.size(), end_, document, error)) {
        c_.JobFields().JobErrorText = error;
        return false;
    }
    {
        // The scratch record is discarded at the end of this scope; it only tests the document.
        TProjectData probe;
        if (!probe.SetDeviceData(&document)) {
            c_.JobFields().JobErrorText = "Die ausgelesenen Daten enthalten keine Flash-Applikation.";
            return false;
        }
    }
    // The probe moved the stream, so it is rewound before the host's project reads it.
    document.SetPosition(0);
    // False here comes back without a new error text.
    if (!c_.Host().Project().SetDeviceData(&document))
        return false;
    c_.Host().EnableSave();
    return true;
}

bool TProjectUpload::Execute() {
    if (c_.State() != TFirmwareState::CSF_Authorized) {
        c_.Host().ShowMessage("Fehler: Projekt Auslesen ohne korrekte Verbindung", "TMain::LoadProjectExecute",
                              platform::kStylePlain);
        return false;
    }
    TTransferFields& f = c_.JobFields();
    for (;;) {
        switch (step_) {
        case Step::AT_ULProjNone: {
            c_.StopTimeout();
            SetStep(Step::AT_ULProjSystemAbfrage);
            c_.ResetDownloadJob();
            data_.clear();
            readCount_ = 0;
            reads_ = 0;
            return c_.Request({kSystemInfoAck, "FW_SystemInfo"}, [&] { c_.Protocol().FW_SystemInfo(); });
        }

        case Step::AT_ULProjSystemAbfrage: {
            c_.StopTimeout();
            if (!f.HardwareOk) {
                f.JobErrorText = Text(225);
                SetStep(Step::AT_ULProjError);
                break;
            }
            // The end the device reports sizes every read: it is bounded to the project window.
            end_ = f.DeviceDataEnd;
            // An end at or below kAreaStart, including 0, means there is no project data; it also
            // keeps end_ - kAreaStart, used below as size and divisor, above zero.
            if (end_ <= kAreaStart) {
                f.JobErrorText = Format("Das Ger\xE4t meldet keine Projektdaten (Endadresse 0x%X).", unsigned(end_));
                SetStep(Step::AT_ULProjError);
                break;
            }
            if (end_ > kAreaLimit) {
                if (c_.LogActive())
                    c_.Log(Format("Projekt Auslesen: Endadresse 0x%X auf 0x%X begrenzt", unsigned(end_), unsigned(kAreaLimit)));
                // Example: a reported end of 0x900000 becomes 0x7FFF00, so at most 0x5FFF00 bytes
                // are read.
                end_ = kAreaLimit;
            }
            SetStep(Step::AT_ULProjProjectAbfrage);
            lumard::FW_DATAREAD read;
            read.SetU24BE(0, kDownloadInfoAddress);
            read.SetU8(3, kDownloadInfoSize);
            return c_.Request({kDataReadAck, "FW_DataRead"}, [&] { c_.Protocol().FW_DataRead(&read); });
        }

        case Step::AT_ULProjProjectAbfrage:
            // The download information that was read is not evaluated.
            c_.StopTimeout();
            SetStep(Step::AT_ULProjUpload);
            f.AddrAct = kAreaStart;
            data_.reserve(end_ - kAreaStart);
            // No request is sent; the upload case runs at once with readCount_ 0, so the
            // download-information answer is not taken as data.
            break;

        case Step::AT_ULProjUpload: {
            c_.StopTimeout();
            // Takes the answer to the read sent by the previous run.
            if (readCount_ > 0 && !TakeAnswer()) {
                SetStep(Step::AT_ULProjError);
                break;
            }
            // EndOfData was set when the last read went out, so finishing waits until its answer
            // has been taken above.
            if (f.EndOfData) {
                c_.Progress("100%");
                SetStep(Step::AT_ULProjReady);
                break;
            }
            // The percentage cannot overflow: end_ - kAreaStart is at most 0x5FFF00, so the
            // product by 100 stays below 2^32.
            if (c_.Host().Settings().ShowDLAddr)
                c_.Progress(Format("0x%X", unsigned(f.AddrAct)));
            else
                c_.Progress(Format("%u%%", (f.AddrAct - kAreaStart) * 100u / (end_ - kAreaStart)));
            const uint32_t address = f.AddrAct;
            // Example: end 0x200100 gives 240 bytes at 0x200000, then 16 at 0x2000F0, after which
            // AddrAct equals end_ and EndOfData is set.
            const uint32_t count = std::min(end_ - address, kReadSize);
            lumard::FW_DATAREAD read;
            read.Bytes.fill(0xFF);
            read.SetU24BE(0, address);
            read.SetU8(3, static_cast<uint8_t>(count));
            f.AddrAct += count;
            if (f.AddrAct >= end_)
                f.EndOfData = true;
            readCount_ = count;
            ++reads_;
            return c_.Request({kDataReadAck, "FW_DataRead"}, [&] { c_.Protocol().FW_DataRead(&read); });
        }

        case Step::AT_ULProjReady: {
            // The bytes are freed whatever the hand-over's result; a failed hand-over ends through
            // the error case.
            SetStep(Step::AT_ULProjNone);
            const bool ok = HandOver();
            data_.clear();
            data_.shrink_to_fit();
            if (!ok) {
                SetStep(Step::AT_ULProjError);
                break;
            }
            c_.EndJob(TFirmwareState::CSF_Finished);
            return true;
        }

        case Step::AT_ULProjError:
            SetStep(Step::AT_ULProjNone);
            data_.clear();
            data_.shrink_to_fit();
            c_.EndJob(TFirmwareState::CSF_Error);
            // Both failed and cancelled ends return false, unlike the successful end.
            return false;

        case Step::AT_ULProjUserAbort:
            SetStep(Step::AT_ULProjNone);
            data_.clear();
            data_.shrink_to_fit();
            c_.EndJob(TFirmwareState::CSF_Aborted);
            return false;

        default:
            c_.Host().ShowMessage("Fehler: unbekannter Status", "TMain::LoadProjectExecute", platform::kStylePlain);
            return false;
        }
    }
}

} // namespace anvira::connect
