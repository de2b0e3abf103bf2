// Every job of the three connections that ends early leaves the project record as it was: the
// project file it would save, byte for byte, and its modified flag. Each job (remote start,
// settings read and write, data-logger read, project upload, project download, firmware
// download) ends in each way it can end early: the authorization refused, the device dropping
// the connection in mid-job, the device falling silent in mid-job (the time-out), the cancel
// button, an answer that does not fit its request, and a command that replaces the project
// (opening another, a new one, closing the program) ending the job at once.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "testing/support/Files.h"

namespace unchangedtest {
namespace {

using connecttest::Bytes;
using connecttest::TChannel;
using connecttest::TConfigState;
using connecttest::TFirmwareState;
using connecttest::TRemoteState;
using fakedevice::Message;
using fakedevice::WaitUntil;
using fakedevice::operator+;

constexpr uint16_t kFirmwareId = 0x0203;

enum class TEnd { Refused, Drop, Silence, Cancel, WrongAnswer, EndedForAnotherProject };

const char* EndName(TEnd e) {
    switch (e) {
    case TEnd::Refused: return "refused";
    case TEnd::Drop: return "drop";
    case TEnd::Silence: return "silence";
    case TEnd::Cancel: return "cancel";
    case TEnd::WrongAnswer: return "wrong answer";
    case TEnd::EndedForAnotherProject: return "ended for another project";
    }
    return "?";
}

struct TJob {
    const char* name;
    TChannel channel;
    uint16_t authorize;  // the authorization request
    uint16_t midCode;    // a request in mid-job, and which one of its kind
    int nth;
    Bytes wrong;         // an answer to it that does not fit; empty: the job has none to check
};

class ProjectUnchanged : public connecttest::ConnectFixture {
protected:
    ProjectUnchanged() {
        anvira::TProjectData& p = host.project;
        p.SetPortRemoteControl(3261);
        p.SetDHCPEnabled(false);
        for (int i = 0; i < 8; ++i)
            p.SetFeedURL("http://feeds.example/" + std::to_string(i), i);
        for (int i = 0; i < 5; ++i)
            p.SetPostfachName("Postfach " + std::to_string(i), i);
        p.SetSMTPServerName("smtp.example");
        p.SetFolderDatalogger(testsupport::TempPath("logger"));
        p.ClearModified();
        host.settings.TimeoutFirmware = 5000;
        host.settings.TimeoutConfig = 5000;
        host.settings.TimeoutRemote = 5000;

        // A device whose settings differ from the project's in every record.
        Bytes network = {1, 0, 0, 127, 0, 0, 255, 255, 1, 0, 0, 10, 2, 0, 0, 10};
        network = network + Bytes{0x89, 0x13, 0x8A, 0x13, 0x8B, 0x13, 1} + Bytes(16, 'G');
        device.SetNetworkRecord(network);
        for (int i = 0; i < 8; ++i) {
            Bytes feed = {uint8_t(i), 0, 0x58, 0x02, 1, 0};
            const std::string url = "http://device.example/" + std::to_string(i);
            feed.insert(feed.end(), url.begin(), url.end());
            feed.resize(246, 0);
            device.SetFeedRecord(i, feed);
        }
        for (int i = 0; i < 5; ++i) {
            Bytes box = {uint8_t(i), 0, 30, 0, 0xE3, 0x03, 1, 0, 1, 0};
            box.resize(10 + 40, 'B');
            box.resize(175, 0);
            device.SetMailboxRecord(i, box);
        }
        device.SetSmtpRecord(Bytes{25, 0, 1, 0} + Bytes(39, 'u') + Bytes(145, 0));
        device.SetDataloggerChannel(0, {Bytes(38, 1), Bytes(38, 2), Bytes(38, 3)});

        // Device data for the upload and what the downloads send.
        Bytes memory = connecttest::Pattern(0x1000, 5);
        device.SetProjectMemory(0x200000, memory);
        fakedevice::TSystemInfo info;
        info.firmwareId = kFirmwareId;
        info.dataEnd = 0x201000;
        device.SetSystemInfo(info);
    }

    void Start(const TJob& job) {
        const std::string name = job.name;
        if (name == "remote start") {
            Remote().DoRemoteAuthorize(0);
        } else if (name == "settings read") {
            Config().StartLoadConfig();
        } else if (name == "settings write") {
            Config().StartDownloadConfig();
        } else if (name == "data-logger read") {
            Config().StartLoadDatalogger();
        } else if (name == "project upload") {
            Firmware().StartLoadProject();
        } else if (name == "project download") {
            const Bytes id = {uint8_t(kFirmwareId), uint8_t(kFirmwareId >> 8)};
            Firmware().InstallDownloadImage(connecttest::Image(
                0x200000, 0x7FFEFF, {{0x20056E, id}, {0x200000, connecttest::Pattern(0x800, 7)}}));
            Firmware().StartDownloadProject();
        } else {
            Firmware().InstallDownloadImage(connecttest::Image(0, 0x23EDFF, {{0, connecttest::Pattern(0x800, 9)}}));
            Firmware().StartDownloadFirmware();
        }
    }

    anvira::connect::TConnectTimer& Pause(TChannel c) {
        return c == TChannel::Remote   ? Remote().PauseTimer()
               : c == TChannel::Config ? Config().PauseTimer()
                                       : Firmware().PauseTimer();
    }
    anvira::connect::TConnectTimer& Timeout(TChannel c) {
        return c == TChannel::Remote   ? Remote().TimeoutTimer()
               : c == TChannel::Config ? Config().TimeoutTimer()
                                       : Firmware().TimeoutTimer();
    }
    bool Idle() {
        return Remote().State() == TRemoteState::CSR_Idle && Config().State() == TConfigState::CSC_Idle &&
               Firmware().State() == TFirmwareState::CSF_Idle;
    }

    // The project as the file it would save, and its modified flag.
    std::string Saved() {
        anvira::TProjectData copy = host.project;
        platform::TMemoryStream out;
        copy.SaveToStream(out);
        return out.ToString() + (host.project.GetModified() ? "\nmodified" : "\nunmodified");
    }
};

TEST_F(ProjectUnchanged, EveryJobThatEndsEarlyLeavesTheProjectAsItWas) {
    const Bytes wrongIndex = Message(0x204D, 1, 1, {5, 0}, 8);
    const TJob jobs[] = {
        {"remote start", TChannel::Remote, 0x5010, 0x5010, 1, {}},
        {"settings read", TChannel::Config, 0x2010, 0x204D, 4, wrongIndex},
        {"settings write", TChannel::Config, 0x2010, 0x2060, 2, Message(0x206F, 1, 1, {3, 0}, 8)},
        {"data-logger read", TChannel::Config, 0x2010, 0x208D, 2, {}},
        {"project upload", TChannel::Firmware, 0x3053, 0x3047, 3, Message(0x3006, 1, 1, {0, 0}, 8)},
        {"project download", TChannel::Firmware, 0x3053, 0x3048, 2, Message(0x30C4, 1, 1, {0, 0}, 8)},
        {"firmware download", TChannel::Firmware, 0x3054, 0x3056, 2, Message(0x30C4, 1, 1, {0, 0}, 8)},
    };
    const TEnd ends[] = {TEnd::Refused, TEnd::Drop, TEnd::Silence, TEnd::Cancel, TEnd::WrongAnswer,
                         TEnd::EndedForAnotherProject};
    for (const TJob& job : jobs) {
        for (TEnd end : ends) {
            if ((end == TEnd::Cancel || end == TEnd::EndedForAnotherProject) && job.channel == TChannel::Remote)
                continue;  // remote operation has no cancel button (it has its stop) and is no job
            if (end == TEnd::WrongAnswer && job.wrong.empty())
                continue;
            SCOPED_TRACE(std::string(job.name) + ", " + EndName(end));
            device.ClearLog();
            boxes.calls.clear();
            const std::string before = Saved();
            const int saveOffered = host.saveEnabled;
            bool cancelled = false;
            int seen = 0;
            switch (end) {
            case TEnd::Refused: device.ScriptAuthorization(job.channel, {0xE2}); break;
            case TEnd::EndedForAnotherProject:
                // At the nth request of the code, before the device answers it: the job ends at
                // once, whatever it waits for.
                device.OnRequest = [&, job](const fakedevice::TRequest& r) {
                    if (r.code != job.midCode || ++seen != job.nth)
                        return;
                    EXPECT_TRUE(connections.EndJobs());
                    EXPECT_TRUE(Idle());
                    cancelled = true;
                };
                break;
            case TEnd::Drop: device.DropOnRequest(job.channel, job.midCode, job.nth); break;
            case TEnd::Silence: device.SilentFromRequest(job.channel, job.midCode, job.nth); break;
            case TEnd::WrongAnswer:
            case TEnd::Cancel: {
                // At the nth request of the code: the wrong answer goes out in place of the
                // device's own, or the user cancels.
                device.OnRequest = [&, job, end](const fakedevice::TRequest& r) {
                    if (r.code != job.midCode || ++seen != job.nth)
                        return;
                    if (end == TEnd::WrongAnswer) {
                        device.Answer(job.channel, job.midCode, job.wrong);
                        return;
                    }
                    cancelled = true;
                    if (job.channel == TChannel::Config)
                        Config().ButtonCancelClick();
                    else
                        Firmware().ButtonCancelClick();
                };
                break;
            }
            }
            Start(job);
            ASSERT_TRUE(PassPause(Pause(job.channel)));
            if (end == TEnd::Silence) {
                ASSERT_TRUE(WaitUntil([&] {
                    int seen = 0;
                    for (const auto& r : device.Requests(job.channel))
                        seen += r.code == job.midCode;
                    return seen >= job.nth && Timeout(job.channel).Active();
                }));
                timers.Advance(5000);
            }
            if (end == TEnd::EndedForAnotherProject) {
                ASSERT_TRUE(WaitUntil([&] { return cancelled; }));
                EXPECT_EQ(Boxes(), (std::vector<connecttest::Box>{{anvira::connect::Text(209), anvira::connect::Text(210)}}));
                EXPECT_FALSE(connections.EndJobs());
                // Neither the answer on its way nor the time-out brings anything later.
                Spin();
                timers.Advance(10000);
            }
            ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 30000));
            Spin();
            device.OnRequest = nullptr;
            if (end == TEnd::Cancel || end == TEnd::EndedForAnotherProject)
                EXPECT_TRUE(cancelled);
            // The early end is reported, once (a refused remote authorization may also report
            // the disconnect its close delivers).
            if (job.channel == TChannel::Remote && end == TEnd::Refused)
                EXPECT_FALSE(boxes.calls.empty());
            else
                EXPECT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(Saved(), before);
            EXPECT_EQ(host.saveEnabled, saveOffered) << "no save offered";
            ASSERT_TRUE(WaitUntil([&] { return !device.Connected(job.channel); }));
        }
    }
}

} // namespace
} // namespace unchangedtest
