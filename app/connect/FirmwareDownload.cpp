/*
 * Runs the firmware download as a step machine over the connection c_. Each Execute call works
 * through the steps until it sends one request to the device or ends the job, and the step stored
 * before each request is the one the next call takes up. The steps run None, SystemAbfrage, Start,
 * Download (once per block with data), Check, then Ready or Error, while Cancel and Fail turn the
 * machine to the abort and error steps. finalSent_ marks that install or discard has gone out and
 * makes Cancel refuse, and Reset clears it together with the step. The image, the job fields and
 * the last answers all come from the connection.
 */
#include "app/connect/FirmwareDownload.h"

#include <algorithm>
#include <cstring>

#include "app/connect/ConnectTexts.h"
#include "app/connect/DownloadImage.h"
#include "app/connect/FirmwareConnection.h"
#include "platform/MessageBox.h"

namespace anvira::connect {

using Step = TFirmwareDownloadStep;

// Gives the enumerator's name for the state log; a value outside the enum falls through to
// "AT_DLFW?".
const char* StepName(TFirmwareDownloadStep step) {
    switch (step) {
    case Step::AT_DLFWNone: return "AT_DLFWNone";
    case Step::AT_DLFWSystemAbfrage: return "AT_DLFWSystemAbfrage";
    case Step::AT_DLFWStart: return "AT_DLFWStart";
    case Step::AT_DLFWDownload: return "AT_DLFWDownload";
    case Step::AT_DLFWCheck: return "AT_DLFWCheck";
    case Step::AT_DLFWReady: return "AT_DLFWReady";
    case Step::AT_DLFWError: return "AT_DLFWError";
    case Step::AT_DLFWUserAbort: return "AT_DLFWUserAbort";
    }
    return "AT_DLFW?";
}

// Checks the whole range at once: its length is 0xEFFFF - 0 + 1 = 0xF0000 bytes, the same span
// Execute sends block by block.
bool TFirmwareDownload::SendsData(const THexFileData* image) {
    return RangeHasData(image, kRangeStart, kRangeEnd - kRangeStart + 1);
}

void TFirmwareDownload::SetStep(TFirmwareDownloadStep step) { step_ = step; }

// Clears finalSent_ as well, so that Cancel is taken again in the next job.
void TFirmwareDownload::Reset() {
    step_ = Step::AT_DLFWNone;
    finalSent_ = false;
}

void TFirmwareDownload::Cancel() {
    if (finalSent_) {
        // Install or discard has gone out: the job ends with the device's answer to it.
        if (c_.LogActive())
            c_.Log("Firmwaredownload: Abbruch nach Installieren oder Verwerfen wird nicht mehr angenommen");
        return;
    }
    // Only the step changes here: the abort takes effect when Execute next runs, which frees the
    // image and ends the job as aborted.
    SetStep(Step::AT_DLFWUserAbort);
}

void TFirmwareDownload::Fail(const std::string& detail) {
    c_.JobFields().JobErrorText = Text(203) + "\r\n\r\n" + detail;
    SetStep(Step::AT_DLFWError);
    // Runs Execute at once so the error step frees the image and ends the job; if the connection
    // is not authorized, Execute returns at once and the step stays at the error step for a later
    // call.
    Execute();
}

bool TFirmwareDownload::Execute() {
    // Nothing runs unless the connection is authorized; false then tells the caller that no step
    // was taken.
    if (c_.State() != TFirmwareState::CSF_Authorized)
        return false;
    TTransferFields& f = c_.JobFields();
    const THexFileData* image = c_.DownloadImage();
    const bool log = c_.LogActive();
    // A case that breaks has changed the step and loops straight into it; a case that returns has
    // sent a request or ended the job.
    for (;;) {
        if (log)
            c_.Log(std::string("State:    ") + StepName(step_));
        switch (step_) {
        case Step::AT_DLFWNone:
            c_.StopTimeout();
            // The step is advanced before the request goes out, so the next Execute takes up the
            // hardware check.
            SetStep(Step::AT_DLFWSystemAbfrage);
            c_.ResetDownloadJob();
            return c_.Request({kSystemInfoAck, "FW_SystemInfo"}, [&] { c_.Protocol().FW_SystemInfo(); });

        case Step::AT_DLFWSystemAbfrage:
            c_.StopTimeout();
            if (!f.HardwareOk) {
                // The device's firmware id is not compared.
                SetStep(Step::AT_DLFWError);
                f.JobErrorText = Text(203) + "\r\n\r\n" + Text(225);
                break;
            }
            SetStep(Step::AT_DLFWStart);
            // The address counter starts at the range start before the transfer begins, ready for
            // the first block.
            f.AddrAct = kRangeStart;
            return c_.Request({kStdAck, "FW_Firmware_Start"}, [&] { c_.Protocol().FW_Firmware_Start(); });

        case Step::AT_DLFWStart:
            c_.StopTimeout();
            SetStep(Step::AT_DLFWDownload);
            // The figure counts the blocks with data: the empty ones go by without a request.
            dataBlocks_ = blocksSent_ = 0;
            figure_ = -1;
            // The range holds 4096 blocks (0xF0000 / 240); an image with data in 50 of them gives
            // dataBlocks_ = 50.
            for (uint32_t a = kRangeStart; a <= kRangeEnd; a += kBlockSize)
                if (RangeHasData(image, a, kBlockSize))
                    ++dataBlocks_;
            break;

        case Step::AT_DLFWDownload: {
            c_.StopTimeout();
            // EndOfData is set below once the address passes the range end; when the last block
            // held no data, the loop comes straight back here and asks for the checksum.
            if (f.EndOfData) {
                c_.Progress("100%");
                SetStep(Step::AT_DLFWCheck);
                return c_.Request({kChecksumAck, "FW_Firmware_Check"}, [&] { c_.Protocol().FW_Firmware_Check(); });
            }
            if (c_.Host().Settings().ShowDLAddr)
                c_.Progress(Format("0x%07X", f.AddrAct));
            lumard::FW_DATAWRITE write;
            // The 0xFF fill leaves the tail of the block at 0xFF when n is below kBlockSize.
            write.Bytes.fill(0xFF);
            uint8_t block[kBlockSize];
            const uint32_t n = GetHexBlock(image, f.AddrAct, kBlockSize, block, false);
            const bool data = HasData(block, n);
            if (log)
                c_.Log(Format("Block bei 0x%07X Size: %u enth\xE4lt Daten: %d", f.AddrAct, n, data ? 1 : 0));
            // The first three bytes carry the block's address big-endian; the data follows at
            // offset 3.
            write.SetU24BE(0, f.AddrAct);
            // The address moves on before the empty check, so a skipped block still advances it.
            // The last block starts at 0xEFF10; after it AddrAct is 0xF0000, above 0xEFFFF, and
            // EndOfData is set.
            f.AddrAct += kBlockSize;
            if (f.AddrAct > kRangeEnd)
                f.EndOfData = true;
            if (!data)
                break;  // a block of only 0xFF is not sent: the next one at once
            std::memcpy(write.Data() + 3, block, n);
            if (log)
                c_.Log("Sende Daten");
            if (!c_.Host().Settings().ShowDLAddr) {
                // Below 100 % until the last block has gone out.
                const int figure = int(std::min<uint32_t>(99, blocksSent_ * 100 / std::max<uint32_t>(dataBlocks_, 1)));
                // Only a change of figure is reported, so several blocks within one percent
                // produce a single progress call.
                if (figure != figure_)
                    c_.Progress(Format("%d%%", figure));
                figure_ = figure;
            }
            // Counted after the figure, so the figure reflects the blocks sent before this one.
            ++blocksSent_;
            return c_.Request({kStdAck, "FW_Firmware_Data"},
                              [&] { c_.Protocol().FW_Firmware_Data(static_cast<unsigned char>(n), &write); });
        }

        case Step::AT_DLFWCheck: {
            c_.StopTimeout();
            // The expected sum covers the whole range of the image, empty blocks included, and is
            // compared with the checksum from the device's last answer.
            const uint16_t soll = ImageChecksum(image, kRangeStart, kRangeEnd - kRangeStart + 1);
            const uint16_t ist = c_.LastAnswers().Checksum;
            // Install or discard is the last word: from here the job ends with the device's answer.
            finalSent_ = true;
            if (soll == ist) {
                if (log)
                    c_.Log(Format("Page-Checksumme Ok: Soll %u, Ist %u", unsigned(soll), unsigned(ist)));
                SetStep(Step::AT_DLFWReady);
                return c_.Request({kStdAck, "FW_Firmware_Install"}, [&] { c_.Protocol().FW_Firmware_Install(); });
            }
            if (log)
                c_.Log(Format("Page-Checksumme Fehler: Soll %u, Ist %u", unsigned(soll), unsigned(ist)));
            SetStep(Step::AT_DLFWError);
            f.JobErrorText = Text(203) + "\r\n\r\n" + Text(226);
            // The discard is requested with the error step already set, so the next Execute ends
            // the job as failed.
            return c_.Request({kStdAck, "FW_Firmware_Discard"}, [&] { c_.Protocol().FW_Firmware_Discard(); });
        }

        case Step::AT_DLFWReady:
            // Each end step returns to AT_DLFWNone so that the next Execute begins a new job, and
            // it frees the image before ending the job with its state.
            SetStep(Step::AT_DLFWNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Finished);
            return true;

        case Step::AT_DLFWError:
            SetStep(Step::AT_DLFWNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Error);
            return true;

        case Step::AT_DLFWUserAbort:
            SetStep(Step::AT_DLFWNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Aborted);
            return true;

        default:
            // An unknown step shows a box and returns without changing the step.
            c_.Host().ShowMessage("Fehler: unbekannter Status", "TMain::DownloadFirmwareExecute", platform::kStylePlain);
            return true;
        }
    }
}

} // namespace anvira::connect
