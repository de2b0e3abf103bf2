/*
 * Drives the project download as a step machine that each Execute call advances. Each case either
 * sends one request and returns, with step_ already on the case that handles its answer, or sets
 * another step and breaks so the loop runs that case at once. PageRequests fills requestsTotal_
 * and PageRequest counts requestsSent_; ShowFigure turns the two into the progress figure. The
 * page bookkeeping (AddrAct, AddrBlockStart, ActBlockSize, RestInBlock, EndOfPage, EndOfData,
 * ChecksumRetries) lives in the connection's job fields. Cancel only changes the step, while Fail
 * also runs Execute so that the error ends the job at once.
 */
#include "app/connect/ProjectDownload.h"

#include <algorithm>
#include <cstring>

#include "app/connect/ConnectTexts.h"
#include "app/connect/DownloadImage.h"
#include "app/connect/FirmwareConnection.h"
#include "platform/MessageBox.h"

namespace anvira::connect {

using Step = TProjectDownloadStep;

// Gives the step's name for the log line Execute writes before every step except the abort; a
// value outside the enum yields "AT_DLProj?".
const char* StepName(TProjectDownloadStep step) {
    switch (step) {
    case Step::AT_DLProjNone: return "AT_DLProjNone";
    case Step::AT_DLProjSystemAbfrage: return "AT_DLProjSystemAbfrage";
    case Step::AT_DLProjProjectAbfrage: return "AT_DLProjProjectAbfrage";
    case Step::AT_DLProjApplStop: return "AT_DLProjApplStop";
    case Step::AT_DLWatchdogRetrigger: return "AT_DLWatchdogRetrigger";
    case Step::AT_DLProjDownload: return "AT_DLProjDownload";
    case Step::AT_DLProjBlockende: return "AT_DLProjBlockende";
    case Step::AT_DLProjChecksumme: return "AT_DLProjChecksumme";
    case Step::AT_DLProjApplStart: return "AT_DLProjApplStart";
    case Step::AT_DLProjReady: return "AT_DLProjReady";
    case Step::AT_DLProjError: return "AT_DLProjError";
    case Step::AT_DLProjUserAbort: return "AT_DLProjUserAbort";
    }
    return "AT_DLProj?";
}

void TProjectDownload::SetStep(TProjectDownloadStep step) { step_ = step; }

// Counts 4 fixed requests per page (watchdog retrigger, download start, download stop, checksum)
// plus one per 240-byte block in which RangeHasData finds data. The application stop and start are
// not counted. Example: a full page of 0x10000 bytes spans 274 blocks, so it counts between 4 and
// 278 requests.
uint32_t TProjectDownload::PageRequests(uint32_t start, uint32_t size) const {
    uint32_t requests = 4;
    for (uint32_t offset = 0; offset < size; offset += kBlockSize)
        if (RangeHasData(c_.DownloadImage(), start + offset, std::min(kBlockSize, size - offset)))
            ++requests;
    return requests;
}

// Every request of the pages goes through here, so requestsSent_ grows by the same kinds of
// request that PageRequests adds to requestsTotal_.
bool TProjectDownload::PageRequest(const TExpectedAnswer& expected, const std::function<void()>& send) {
    ++requestsSent_;
    return c_.Request(expected, send);
}

// The figure is requestsSent_ as a percentage of requestsTotal_, worked out in 64 bits so the
// product by 100 cannot overflow, and it is 0 while nothing is counted. Example: 150 of 600
// requests gives 25.
void TProjectDownload::ShowFigure(bool pageStart) {
    // Below 100 % until the last page has been checked.
    const uint32_t figure = requestsTotal_ == 0 ? 0 : std::min<uint32_t>(99, uint64_t(requestsSent_) * 100 / requestsTotal_);
    // Between page starts the figure is shown only when it has risen and ShowDLAddr is off,
    // because otherwise the progress text holds the block address.
    if (!pageStart && (figure <= figure_ || c_.Host().Settings().ShowDLAddr))
        return;
    // figure_ only grows, so a page sent again, which raises requestsTotal_, never makes the shown
    // figure drop.
    figure_ = std::max(figure_, figure);
    c_.Progress(Format("%u%%", figure_));
}

// The request counters are not reset here; they are zeroed when the project information answer is
// handled.
void TProjectDownload::Reset() {
    step_ = Step::AT_DLProjNone;
    finalSent_ = false;
}

void TProjectDownload::Cancel() {
    if (finalSent_) {
        // The application start has gone out: the job ends with the device's answer to it.
        if (c_.LogActive())
            c_.Log("Projektdownload: Abbruch nach dem Start der Applikation wird nicht mehr angenommen");
        return;
    }
    // Takes effect at the next Execute run, whose abort case ends the job.
    SetStep(Step::AT_DLProjUserAbort);
}

// Text 205 heads the message, as in the steps' own errors; the error step then frees the image and
// ends the job as failed.
void TProjectDownload::Fail(const std::string& detail) {
    c_.JobFields().JobErrorText = Text(205) + "\r\n\r\n" + detail;
    SetStep(Step::AT_DLProjError);
    Execute();
}

bool TProjectDownload::Execute() {
    // Without an authorized connection only a message is shown; false means nothing was sent and
    // step_ is unchanged.
    if (c_.State() != TFirmwareState::CSF_Authorized) {
        c_.Host().ShowMessage("Fehler: Projektdownload ohne korrekte Verbindung", "TMain::DownloadProjectExecute",
                              platform::kStylePlain);
        return false;
    }
    TTransferFields& f = c_.JobFields();
    const THexFileData* image = c_.DownloadImage();
    const bool log = c_.LogActive();
    for (;;) {
        if (log && step_ != Step::AT_DLProjUserAbort)
            c_.Log(std::string("State:    ") + StepName(step_));
        switch (step_) {
        case Step::AT_DLProjNone:
            c_.StopTimeout();
            SetStep(Step::AT_DLProjSystemAbfrage);
            c_.ResetDownloadJob();
            return c_.Request({kSystemInfoAck, "FW_SystemInfo"}, [&] { c_.Protocol().FW_SystemInfo(); });

        case Step::AT_DLProjSystemAbfrage: {
            c_.StopTimeout();
            // HardwareOk and DeviceFirmwareId come from the system information answer; either
            // check failing breaks to the error step, which ends the job in this same run.
            if (!f.HardwareOk) {
                SetStep(Step::AT_DLProjError);
                f.JobErrorText = Text(205) + "\r\n\r\n" + Text(225);
                break;
            }
            // The device's firmware ID must equal the word the image holds at kFirmwareIdAddress.
            if (f.DeviceFirmwareId != GetHexWord(image, kFirmwareIdAddress)) {
                SetStep(Step::AT_DLProjError);
                f.JobErrorText = Text(205) + "\r\n\r\n" + Text(224);
                break;
            }
            SetStep(Step::AT_DLProjProjectAbfrage);
            lumard::FW_DATAREAD read;
            // The read request holds a 24-bit big-endian address in bytes 0 to 2 and the byte
            // count in byte 3.
            read.SetU24BE(0, kDownloadInfoAddress);
            read.SetU8(3, kDownloadInfoSize);
            return c_.Request({kDataReadAck, "FW_DataRead"}, [&] { c_.Protocol().FW_DataRead(&read); });
        }

        case Step::AT_DLProjProjectAbfrage:
            // The download information that was read is not evaluated.
            c_.StopTimeout();
            SetStep(Step::AT_DLProjApplStop);
            f.AddrAct = kAreaStart;
            // The figure counts the requests of all pages.
            requestsTotal_ = requestsSent_ = figure_ = 0;
            for (uint32_t page = kAreaStart; page <= kAreaEnd; page += kPageSize)
                requestsTotal_ += PageRequests(page, std::min(kPageSize, kAreaEnd - page + 1));
            // The application stop goes out once per job through c_.Request, so it is not part of
            // the figure.
            return c_.Request({kStdAck, "FW_ApplicationStop"}, [&] { c_.Protocol().FW_ApplicationStop(); });

        case Step::AT_DLProjApplStop: {
            c_.StopTimeout();
            SetStep(Step::AT_DLWatchdogRetrigger);
            lumard::FW_WATCHDOGRETRIGGER retrigger;
            retrigger.SetU8(0, 0x64);
            // Every page, whether first, next or repeated, begins with this watchdog retrigger;
            // the checksum case returns to AT_DLProjApplStop for it.
            return PageRequest({kStdAck, "FW_WatchdogRetrigger"},
                               [&] { c_.Protocol().FW_WatchdogRetrigger(&retrigger); });
        }

        case Step::AT_DLWatchdogRetrigger: {
            c_.StopTimeout();
            SetStep(Step::AT_DLProjDownload);
            f.AddrBlockStart = f.AddrAct;
            // A full 0x10000 bytes, except the last page, which is cut at kAreaEnd; RestInBlock
            // counts down the bytes not yet taken.
            f.ActBlockSize = std::min(kPageSize, kAreaEnd - f.AddrBlockStart + 1);
            f.RestInBlock = f.ActBlockSize;
            if (log)
                c_.Log(Format("DownloadStart: ADDR: 0x%X, Size: %u", f.AddrBlockStart, f.ActBlockSize));
            ShowFigure(true);
            lumard::FW_DOWNLOADSTART start;
            start.SetU24BE(0, f.AddrBlockStart);
            start.SetU24BE(3, f.ActBlockSize);
            start.SetU8(6, 0x00);
            start.SetU8(7, 0xFF);
            return PageRequest({kStdAck, "FW_DownloadStart"}, [&] { c_.Protocol().FW_DownloadStart(&start); });
        }

        case Step::AT_DLProjDownload: {
            c_.StopTimeout();
            // EndOfPage was set by the block that went past the page, so the page is closed with a
            // download stop whose answer leads to the checksum request.
            if (f.EndOfPage) {
                SetStep(Step::AT_DLProjBlockende);
                if (log)
                    c_.Log("Sende Download Stop");
                return PageRequest({kStdAck, "FW_DownloadStop"}, [&] { c_.Protocol().FW_DownloadStop(); });
            }
            lumard::FW_DATAWRITE write;
            write.Bytes.fill(0xFF);
            write.SetU24BE(0, f.AddrAct);
            if (c_.Host().Settings().ShowDLAddr)
                c_.Progress(Format("0x%X", f.AddrAct));
            // n is 240 except at a page's end. A full page leaves 16 bytes for its 274th block,
            // and the last page, exactly 272 blocks long, makes a 273rd block with n 0.
            const uint32_t n = std::min(kBlockSize, f.RestInBlock);
            f.RestInBlock -= n;
            uint8_t block[kBlockSize];
            GetHexBlock(image, f.AddrAct, n, block, false);
            // A block of n 0 is never written, nor is any block when there is no image.
            const bool data = n > 0 && image != nullptr && HasData(block, n);
            if (log)
                c_.Log(Format("Block bei 0x%X Size: %u enth\xE4lt Daten: %d", f.AddrAct, n, data ? 1 : 0));
            f.AddrAct += kBlockSize;  // also after a shorter block
            // The last page's 272nd block moves AddrAct from 0x7FFE10 to 0x7FFF00, past kAreaEnd.
            if (f.AddrAct > kAreaEnd) {
                f.EndOfData = true;
                if (log)
                    c_.Log("Ende der Daten erreicht");
            }
            if (log) {
                c_.Log("Pr\xFC" "fung auf 65k Page: if (m_dwAddrAct > (m_dwAddrBlockStart  + dwActBlockSize))");
                c_.Log(Format("if ( %u (0x%X) > ( %u (0x%X)  + %u))", f.AddrAct, f.AddrAct, f.AddrBlockStart,
                              f.AddrBlockStart, f.ActBlockSize));
            }
            // AddrAct must be strictly past the page end. A full page's 274th block reaches start
            // + 65760 > start + 65536, but on the last page only the zero-length 273rd block
            // reaches start + 65520 > start + 65280.
            if (f.AddrAct > f.AddrBlockStart + f.ActBlockSize) {
                f.EndOfPage = true;
                if (log)
                    c_.Log("Ende der Page erreicht");
            }
            if (!data)
                break;  // a block of only 0xFF is not sent: the next one at once
            // The bytes follow the three address bytes; after a shorter block the rest of the
            // buffer stays 0xFF, and n tells FW_DataWrite how many go out.
            std::memcpy(write.Data() + 3, block, n);
            if (log)
                c_.Log("Sende Daten");
            ShowFigure(false);
            return PageRequest({kStdAck, "FW_DataWrite"},
                               [&] { c_.Protocol().FW_DataWrite(static_cast<unsigned char>(n), &write); });
        }

        case Step::AT_DLProjBlockende: {
            c_.StopTimeout();
            if (log)
                c_.Log(Format("Hole Checksumme f\xFCr 0x%X %u", f.AddrBlockStart, f.ActBlockSize));
            SetStep(Step::AT_DLProjChecksumme);
            lumard::FW_CHECKSUMMEGET get;
            get.SetU24BE(0, f.AddrBlockStart);
            get.SetU24BE(3, f.ActBlockSize);
            // The checksum is asked for the whole page, skipped blocks included.
            return PageRequest({kChecksumAck, "FW_ChecksummmeGet"}, [&] { c_.Protocol().FW_ChecksummmeGet(&get); });
        }

        case Step::AT_DLProjChecksumme: {
            c_.StopTimeout();
            if (log)
                c_.Log(Format("Berechne Checksumme f\xFCr 0x%X %u", f.AddrBlockStart, f.ActBlockSize));
            // The expected value is computed from the image over the same page range; the device's
            // value is the one the checksum answer left in LastAnswers.
            const uint16_t soll = ImageChecksum(image, f.AddrBlockStart, f.ActBlockSize);
            const uint16_t ist = c_.LastAnswers().Checksum;
            if (soll == ist) {
                // ChecksumRetries is zeroed only after a page matches, so each page may be sent
                // again at most once.
                f.ChecksumRetries = 0;
                if (log)
                    c_.Log(Format("Page-Checksumme Ok: Soll %u, Ist %u", unsigned(soll), unsigned(ist)));
                if (!f.EndOfData) {
                    f.AddrAct = f.AddrBlockStart + kPageSize;
                    f.AddrBlockStart += kPageSize;
                    SetStep(Step::AT_DLProjApplStop);
                    if (log)
                        c_.Log(Format("neue Pageadresse : 0x%X", f.AddrBlockStart));
                } else {
                    // The fixed 100% replaces the figure, which ShowFigure never lifts above 99.
                    SetStep(Step::AT_DLProjApplStart);
                    c_.Progress("100%");
                }
            } else {
                if (log)
                    c_.Log(Format("Page-Checksumme Fehler: Soll %u, Ist %u", unsigned(soll), unsigned(ist)));
                if (f.ChecksumRetries < 1) {
                    // The page once more from its start.
                    f.AddrAct = f.AddrBlockStart;
                    // Cleared because the last page's blocks set EndOfData before its checksum was
                    // asked for.
                    f.EndOfData = false;
                    SetStep(Step::AT_DLProjApplStop);
                    ++f.ChecksumRetries;
                    // The repeat's requests join the total, so the figure stays a share of
                    // everything that will be sent.
                    requestsTotal_ += PageRequests(f.AddrBlockStart, f.ActBlockSize);
                } else {
                    // A second mismatch of the same page ends the job; the message gives the
                    // page's first and last address and both checksums.
                    f.JobErrorText = Format(
                        "%s\r\n\r\n%s\r\n\r\nBlockStart: 0x%X\r\nBlockEnde: 0x%X\r\nChecksummeIst: %u\r\nChecksummeSoll: %u",
                        Text(205).c_str(), Text(226).c_str(), f.AddrBlockStart, f.AddrBlockStart + f.ActBlockSize - 1,
                        unsigned(ist), unsigned(soll));
                    SetStep(Step::AT_DLProjError);
                    if (log)
                        c_.Log(f.JobErrorText);
                }
            }
            // Cleared on every outcome; the break then runs the chosen step at once: the
            // retrigger, the application start or the error end.
            f.EndOfPage = false;
            break;
        }

        case Step::AT_DLProjApplStart:
            c_.StopTimeout();
            SetStep(Step::AT_DLProjReady);
            // From here the job ends with the device's answer, whatever the cancel button says.
            finalSent_ = true;
            // Its answer leads to the ready case; it is not counted in the figure.
            return c_.Request({kStdAck, "FW_ApplicationStart"}, [&] { c_.Protocol().FW_ApplicationStart(); });

        // The end cases free the image, end the job and put step_ back to AT_DLProjNone;
        // finalSent_ stays set until Reset.
        case Step::AT_DLProjReady:
            SetStep(Step::AT_DLProjNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Finished);
            return true;

        case Step::AT_DLProjError:
            SetStep(Step::AT_DLProjNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Error);
            return true;

        case Step::AT_DLProjUserAbort:
            SetStep(Step::AT_DLProjNone);
            c_.FreeDownloadImage();
            c_.EndJob(TFirmwareState::CSF_Aborted);
            return true;

        // Shows a message and returns true, leaving step_ as it is.
        default:
            c_.Host().ShowMessage("Fehler: unbekannter Status", "TMain::DownloadProjectExecute", platform::kStylePlain);
            return true;
        }
    }
}

} // namespace anvira::connect
