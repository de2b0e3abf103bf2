// The firmware connection against the emulated device: authorization for each job, its
// results, the shared authorization record, time-outs and dropped connections in every state,
// and answers that do not fit the request they answer.
#include "ConnectTestSupport.h"

#include "app/connect/ConnectTexts.h"
#include "app/include/TextTable.h"

namespace connecttest {
namespace {

using anvira::TextTable::Text;
using anvira::connect::TFirmwareJob;
using anvira::connect::TProjectDownloadStep;

// The firmware id the emulated device reports. InstallProject stores the same id in the project
// image, so project and device match unless a test changes the device's info.
constexpr uint16_t kFirmwareId = 0x0203;

// Base fixture for the firmware connection tests. Before any test body runs, it gives the emulated
// device a system info that carries kFirmwareId.
class FirmwareConnection : public ConnectFixture {
protected:
    FirmwareConnection() {
        fakedevice::TSystemInfo info;
        info.firmwareId = kFirmwareId;
        // Only firmwareId is set here. The other system-info fields keep whatever TSystemInfo
        // starts them with.
        device.SetSystemInfo(info);
    }

    // A small project: the firmware id it needs and two blocks of data in its first page.
    void InstallProject() {
        // The id is split low byte first, so 0x0203 is stored as {0x03, 0x02}.
        Bytes id = {uint8_t(kFirmwareId), uint8_t(kFirmwareId >> 8)};
        // The image window runs from 0x200000 to 0x7FFEFF. The id's two bytes go at 0x20056E, and
        // 480 pattern bytes go at the window's start.
        Firmware().InstallDownloadImage(Image(0x200000, 0x7FFEFF, {{0x20056E, id}, {0x200000, Pattern(480)}}));
    }

    // The image is installed before the start call. That way DownloadImage() already returns it
    // when a test takes the pointer right after starting.
    void StartProjectDownload() {
        InstallProject();
        Firmware().StartDownloadProject();
    }

    // The caption expected on the connection's message boxes. Each expected Box pairs a text with
    // it.
    const std::string kCaption = Text(164);
};

TEST_F(FirmwareConnection, EachJobAuthorizesWithItsCodeProjectIdZeroAndThePasswordAfterThePause) {
    // Each job is paired with the request code its authorization must carry.
    const std::pair<TFirmwareJob, uint16_t> jobs[] = {{TFirmwareJob::ProjectDownload, 0x3053},
                                                      {TFirmwareJob::FirmwareDownload, 0x3054}};
    for (const auto& [job, code] : jobs) {
        // Clearing the log makes index 0 this round's authorization. Silence keeps the request
        // unanswered, so the state stays at CSF_Authorizing.
        device.ClearLog();
        device.SetSilent(TChannel::Firmware, true);
        if (job == TFirmwareJob::ProjectDownload)
            StartProjectDownload();
        else
            Firmware().StartDownloadFirmware();
        EXPECT_EQ(Firmware().Job(), job);
        ASSERT_TRUE(WaitUntil([&] { return Firmware().PauseTimer().Active(); }));
        const uint32_t connectedAt = device.ConnectedAt(TChannel::Firmware);
        // At 999 ms nothing has gone out. The 1000th ms lets the request out, so the pause is
        // exactly 1000 ms on the manual clock.
        timers.Advance(999);
        Spin();
        EXPECT_TRUE(Requests(TChannel::Firmware).empty());
        timers.Advance(1);
        ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Firmware).size() == 1; }));
        const fakedevice::TRequest r = Requests(TChannel::Firmware)[0];
        EXPECT_EQ(r.code, code);
        // The time is measured from the moment the device saw the connection, not from the start
        // call.
        EXPECT_GE(r.atMs - connectedAt, 1000u);
        // The body is four zero bytes for project id 0, then the encrypted password, then one
        // closing zero byte.
        Bytes expected = {0, 0, 0, 0};
        const Bytes secret = EncryptedOracle("Geheim");
        expected.insert(expected.end(), secret.begin(), secret.end());
        expected.push_back(0);
        EXPECT_EQ(r.body, expected);
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Authorizing);
        connections.CloseAllTunnels();  // the device breaks off: text 44, idle
        // Waiting for idle lets the second round start from a connection that has fully ended.
        ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
    }
    // One break-off box per job, both with the same text and caption.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(44), kCaption}, {Text(44), kCaption}}));
}

TEST_F(FirmwareConnection, TheAuthorizationRecordIsBuiltAfreshSoNoByteOfAnEarlierSecretStays) {
    // The remote connection authorizes with a long password: 32 encrypted bytes, 17 sent.
    host.project.SetAuthStr("Siebzehn-Zeichen!");
    AuthorizeRemote();
    ASSERT_TRUE(WaitUntil([&] { return Remote().State() == TRemoteState::CSR_Authorized; }));
    const Bytes remoteBody = Requests(TChannel::Remote).at(0).body;
    // With 4 id bytes and 17 secret bytes, offset 20 holds the last secret byte and is non-zero. A
    // record that kept old bytes would still show it there.
    ASSERT_NE(remoteBody[20], 0);
    // The firmware connection's secret source gives only 16 bytes.
    const Bytes shortSecret = EncryptedOracle("kurz");
    // Swaps the host's secret source for a stream over the 16 short bytes. Each call of the lambda
    // builds a new stream.
    host.secret = [&] {
        return std::make_unique<platform::TMemoryStream>(
            std::string_view(reinterpret_cast<const char*>(shortSecret.data()), shortSecret.size()));
    };
    device.SetSilent(TChannel::Firmware, true);
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Firmware).size() == 1; }));
    Bytes expected = {0, 0, 0, 0};
    expected.insert(expected.end(), shortSecret.begin(), shortSecret.end());
    expected.push_back(0);
    // Both the body that was sent and the shared record must equal 4 zeros, 16 bytes and a zero.
    // Byte 20 is therefore 0 again.
    EXPECT_EQ(Requests(TChannel::Firmware)[0].body, expected);
    const auto& shared = connections.AuthorizeRequest();
    EXPECT_EQ(Bytes(shared.Bytes.begin(), shared.Bytes.end()), expected);
}

// One authorization result byte, the boxes it should bring, and whether the job goes on to its
// first request.
struct FwResultCase {
    uint8_t result;
    std::vector<Box> boxes;
    bool jobRuns;
};

class FirmwareAuthorizationResults : public FirmwareConnection, public ::testing::WithParamInterface<FwResultCase> {};

TEST_P(FirmwareAuthorizationResults, RefusalsEndTheJobBeforeItsFirstStep) {
    const FwResultCase& c = GetParam();
    device.ScriptAuthorization(TChannel::Firmware, {c.result});
    // Because of this, an accepted authorization leads to exactly one further request, after which
    // the job waits.
    device.SilentFromRequest(TChannel::Firmware, 0x3040);  // the job's first request stays unanswered
    StartProjectDownload();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    if (c.jobRuns) {
        // The two codes are the authorization and the job's first request.
        ASSERT_TRUE(WaitUntil([&] { return Codes(TChannel::Firmware).size() == 2; }));
        EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3053, 0x3040}));
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Authorized);
        // The busy display was switched on once and not off again, since the job is still waiting
        // for its answer.
        EXPECT_EQ(host.busy, (std::vector<bool>{true}));
    } else {
        ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
        // Spinning after idle gives any further request a chance to appear before the codes are
        // compared.
        Spin();
        EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3053}));
        EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
        // The disconnect can come after the state turns idle, so it is waited for.
        EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Firmware); }));
    }
    EXPECT_EQ(Boxes(), c.boxes);
}

// Results 1, 2 and 3 let the job run with no box. 0xE1 gives text 166, 0xE2 gives 165, and 0x99
// gives 167, all ending the job.
INSTANTIATE_TEST_SUITE_P(
    Firmware, FirmwareAuthorizationResults,
    ::testing::Values(FwResultCase{1, {}, true}, FwResultCase{2, {}, true}, FwResultCase{3, {}, true},
                      FwResultCase{0xE1, {{Text(166), Text(164)}}, false},
                      FwResultCase{0xE2, {{Text(165), Text(164)}}, false},
                      FwResultCase{0x99, {{Text(167), Text(164)}}, false}));

// Result 0 neither accepts nor refuses. A note box shows at once, and the attempt stays
// authorizing until the 50 ms time-out ends it with text 57.
TEST_F(FirmwareConnection, NoResultShowsItsNoteAndTheTimeOutEndsTheAttempt) {
    device.ScriptAuthorization(TChannel::Firmware, {0});
    StartProjectDownload();
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return boxes.calls.size() == 1; }));
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Authorizing);
    timers.Advance(50);
    // The note's text and caption are literal strings, not table texts, and it comes before the
    // time-out box.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"bQuittung not passed", "TMain::DoFirmwareAuthorize"}, {Text(57), kCaption}}));
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
}

// What a job that was given up leaves: idle, no job, its first step, fresh fields, the
// download image and the project as they were, the busy display off and the tunnel closed.
void ExpectGivenUp(FirmwareConnection& t, anvira::connect::TFirmwareConnection& fw, const anvira::THexFileData* image,
                   const Bytes& imageBytes, const TTestHost& host) {
    EXPECT_EQ(fw.State(), TFirmwareState::CSF_Idle);
    EXPECT_EQ(fw.Job(), TFirmwareJob::None);
    EXPECT_EQ(fw.ProjectJob().Step(), TProjectDownloadStep::AT_DLProjNone);
    EXPECT_EQ(fw.Fields().AddrAct, 0u);
    EXPECT_EQ(fw.Fields().JobErrorText, Text(205));
    // The same image object must stay installed, and its first 1024 bytes must equal the copy
    // taken right after the start.
    EXPECT_EQ(fw.DownloadImage(), image);
    ASSERT_NE(fw.DownloadImage(), nullptr);
    EXPECT_EQ(Bytes(image->Data(), image->Data() + 1024), imageBytes);
    EXPECT_FALSE(host.project.GetModified());
    EXPECT_EQ(host.project.GetProjectId(), kProjectId);
    // An empty busy log counts as off. Otherwise the last switch must have been off.
    EXPECT_FALSE(host.busy.empty() ? true : host.busy.back());
    EXPECT_FALSE(fw.TimeoutTimer().Active());
    EXPECT_FALSE(fw.TunnelActive());
    (void)t;
}

struct StateCase {
    const char* name;
    int phase;  // 0 connecting, 1 in the pause, 2 authorizing, 3 in the job
};

class FirmwareTimeOuts : public FirmwareConnection, public ::testing::WithParamInterface<StateCase> {};

TEST_P(FirmwareTimeOuts, ATimeOutEndsTheJobWithTheTextOfItsStateAndResetsIt) {
    const int phase = GetParam().phase;
    // Phase 1 is not among this suite's values, and the skip covers it anyway.
    if (phase == 1)
        GTEST_SKIP() << "no time-out runs in the pause";
    // Each phase is reached by holding something back: the connection itself, the answer to
    // 0x3053, or the answers from the second 0x3048 on.
    if (phase == 0)
        device.HoldConnections(TChannel::Firmware);
    if (phase == 2)
        device.SilentFromRequest(TChannel::Firmware, 0x3053);
    if (phase == 3)
        device.SilentFromRequest(TChannel::Firmware, 0x3048, 2);
    StartProjectDownload();
    const anvira::THexFileData* image = Firmware().DownloadImage();
    // The pointer and bytes are saved now, so ExpectGivenUp can show that giving up leaves the
    // image as it was.
    const Bytes imageBytes(image->Data(), image->Data() + 1024);
    if (phase == 0) {
        // While connecting, no pause passes. Spinning only lets the held connection attempt start.
        Spin(50);
    } else {
        ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
        const std::size_t requests = phase == 2 ? 1 : 6;  // auth; auth, info, read, stop, retrigger, start
        ASSERT_TRUE(WaitUntil([&] { return Requests(TChannel::Firmware).size() >= requests + (phase == 3 ? 2 : 0); }));
    }
    // The request count before the time-out. The late answer below must not add to it.
    const std::size_t sent = Requests(TChannel::Firmware).size();
    // The time-out is 50 ms in every phase: at 49 ms no box has appeared, and at 50 ms the box
    // appears.
    EXPECT_EQ(Firmware().TimeoutTimer().Interval(), 50);
    timers.Advance(49);
    EXPECT_TRUE(boxes.calls.empty());
    timers.Advance(1);
    // Phase 0 gives text 58, phase 2 gives 57, and phase 3 gives 56.
    const int text = phase == 0 ? 58 : phase == 2 ? 57 : 56;
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(text), kCaption}}));
    ExpectGivenUp(*this, Firmware(), image, imageBytes, host);
    // A late answer starts nothing.
    device.Send(TChannel::Firmware, fakedevice::Message(0x3006, 1, 1, {0x48, 0x30}, 8));
    Spin();
    EXPECT_EQ(Requests(TChannel::Firmware).size(), sent);
    EXPECT_EQ(boxes.calls.size(), 1u);
    // Accepts what HoldConnections kept back in phase 0.
    device.Accept(TChannel::Firmware);
}

// The name generator turns each case's name into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareTimeOuts,
                         ::testing::Values(StateCase{"Connecting", 0}, StateCase{"Authorizing", 2},
                                           StateCase{"InTheJob", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

class FirmwareDrops : public FirmwareConnection, public ::testing::WithParamInterface<StateCase> {};

TEST_P(FirmwareDrops, ADroppedConnectionEndsTheJobWithItsTextAndResetsIt) {
    const int phase = GetParam().phase;
    // Phase 2 drops at the authorization request and phase 3 at the second 0x3048. Phase 1 drops
    // by hand while the pause runs.
    if (phase == 2)
        device.DropOnRequest(TChannel::Firmware, 0x3053);
    if (phase == 3)
        device.DropOnRequest(TChannel::Firmware, 0x3048, 2);
    StartProjectDownload();
    const anvira::THexFileData* image = Firmware().DownloadImage();
    const Bytes imageBytes(image->Data(), image->Data() + 1024);
    if (phase == 1) {
        ASSERT_TRUE(WaitUntil([&] { return Firmware().PauseTimer().Active(); }));
        device.Drop(TChannel::Firmware);
    } else {
        ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    }
    ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
    Spin();
    // Only a drop inside the job gives text 182. Drops in the pause or during authorization give
    // text 44.
    EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(phase == 3 ? 182 : 44), kCaption}}));
    ExpectGivenUp(*this, Firmware(), image, imageBytes, host);
    // A full minute later there is still one box, so no timer left from the dropped attempt shows
    // a message.
    timers.Advance(60000);
    EXPECT_EQ(boxes.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareDrops,
                         ::testing::Values(StateCase{"InThePause", 1}, StateCase{"Authorizing", 2},
                                           StateCase{"InTheJob", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrongCase {
    const char* name;
    // Scripts the unfitting answer into the emulated device before the job starts.
    std::function<void(fakedevice::TFakeDevice&)> script;
    const char* detail;  // a part of the message behind text 205
};

class WrongAnswers : public FirmwareConnection, public ::testing::WithParamInterface<WrongCase> {};

TEST_P(WrongAnswers, AnAnswerThatDoesNotFitItsRequestEndsTheJobWithAMessageNeverAsSuccess) {
    const WrongCase& c = GetParam();
    c.script(device);
    StartProjectDownload();
    ASSERT_TRUE(RunToIdle());
    Spin();
    ASSERT_EQ(boxes.calls.size(), 1u) << c.name;
    const std::string text = boxes.calls[0].text;
    EXPECT_EQ(boxes.calls[0].caption, kCaption);
    // rfind from position 0 checks only the prefix: text 205 followed by a blank line.
    EXPECT_EQ(text.rfind(Text(205) + "\r\n\r\n", 0), 0u) << text;
    // The detail must appear somewhere after that prefix.
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
    // Nothing went out after the wrong answer, and the application was not started.
    const std::vector<uint16_t> codes = Codes(TChannel::Firmware);
    // The code 0x3042 is counted over the whole log, so it must not appear at any point of the
    // run.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x3042), 0) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return !device.Connected(TChannel::Firmware); }));
}

// An acknowledgement with code 0x3006, packet 1 of 1 and two zero data bytes. It is used both as a
// wrong answer and as an extra answer.
const fakedevice::Bytes kStdAck = fakedevice::Message(0x3006, 1, 1, {0, 0}, 8);

INSTANTIATE_TEST_SUITE_P(
    Firmware, WrongAnswers,
    ::testing::Values(
        WrongCase{"AnotherCode",
                  [](fakedevice::TFakeDevice& d) { d.Answer(TChannel::Firmware, 0x3044, kStdAck); },
                  "auf FW_ChecksummmeGet mit 0x3006 statt mit 0x30C4"},
        WrongCase{"AWrongLength",
                  [](fakedevice::TFakeDevice& d) {
                      // The checksum in two packets: a record of 8 bytes where 6 belong.
                      d.Answer(TChannel::Firmware, 0x3044,
                               fakedevice::Message(0x30C4, 1, 2, {0x12, 0x34}, 8) +
                                   fakedevice::Message(0x30C4, 2, 2, {0x56, 0x78}, 8));
                  },
                  "0x30C4 mit der falschen L\xE4nge 8"},
        WrongCase{"AnAnswerNobodyAskedFor",
                  [](fakedevice::TFakeDevice& d) {
                      // Two answers to the system request: the second finds no request open.
                      fakedevice::Bytes info = fakedevice::Message(0x30C0, 1, 1, {0, 1, 0x02, 0x03, 0, 0, 0x20, 0}, 14);
                      // The system answer and the acknowledgement go out together as the device's
                      // reply to 0x3040.
                      d.Answer(TChannel::Firmware, 0x3040, info + kStdAck);
                  },
                  "auf FW_DataRead mit 0x3006 statt mit 0x30C7"},
        WrongCase{"AnAuthorizationInTheJob",
                  [](fakedevice::TFakeDevice& d) {
                      // Answers 0x3041 with a message of code 0x3011 carrying the byte 1.
                      d.Answer(TChannel::Firmware, 0x3041, fakedevice::Message(0x3011, 1, 1, {1}, 7));
                  },
                  "auf FW_ApplicationStop mit 0x3011 statt mit 0x3006"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareConnection, AnAnswerWhileNoJobRunsIsOnlyKept) {
    // No job: the system answer updates the fields, nothing else moves.
    Firmware().StartDownloadFirmware();
    ASSERT_TRUE(WaitUntil([&] { return Firmware().PauseTimer().Active(); }));
    // Closing the tunnels during the pause ends the job, leaving the connection idle with no job.
    connections.CloseAllTunnels();
    ASSERT_TRUE(WaitUntil([&] { return Firmware().State() == TFirmwareState::CSF_Idle; }));
    // Clears the break-off box, so only boxes caused by the ack would remain.
    boxes.calls.clear();
    lumard::FW_SYSTEMINFO_Ack info;
    // Offsets 4 and 6, big-endian. The 1 at 4 is expected to read as HardwareOk, and 0x0405 at 6
    // is expected to become DeviceFirmwareId.
    info.SetU16BE(4, 1);
    info.SetU16BE(6, 0x0405);
    // Called directly, without the device, so only the handler itself can change the state.
    Firmware().FwSystemInfoAck(info);
    EXPECT_TRUE(Firmware().Fields().HardwareOk);
    EXPECT_EQ(Firmware().Fields().DeviceFirmwareId, 0x0405);
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Idle);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(FirmwareConnection, AStarterGivesUpAnAttemptThatIsStillConnecting) {
    // Held connections keep the project job at CSF_Connecting. The firmware start then gives that
    // attempt up.
    device.HoldConnections(TChannel::Firmware);
    StartProjectDownload();
    Spin();
    EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Connecting);
    device.Accept(TChannel::Firmware);
    device.SetSilent(TChannel::Firmware, true);
    Firmware().StartDownloadFirmware();
    EXPECT_EQ(Firmware().Job(), TFirmwareJob::FirmwareDownload);
    ASSERT_TRUE(PassPause(Firmware().PauseTimer()));
    ASSERT_TRUE(WaitUntil([&] { return !Requests(TChannel::Firmware).empty(); }));
    EXPECT_EQ(Codes(TChannel::Firmware), (std::vector<uint16_t>{0x3054}));
    // Only one connection reaches the device, only 0x3054 is sent, and no box reports the
    // abandoned project job.
    EXPECT_EQ(device.Connections(TChannel::Firmware), 1);
    EXPECT_EQ(Boxes(), std::vector<Box>{});
}

TEST_F(FirmwareConnection, StatesThatAreNeverEnteredAreReported) {
    // These values are cast to TFirmwareState. 0x001 and 0x008 are reported by name, while 0x200
    // is reported as unknown.
    const std::pair<int16_t, const char*> cases[] = {
        {0x001, "Fehler: Nicht unterst\xFCtzter Status CSF_Unknown"},
        {0x008, "Fehler: Nicht unterst\xFCtzter Status CSF_Connected"},
        {0x200, "Fehler: unbekannter Status"}};
    for (const auto& [code, text] : cases) {
        boxes.calls.clear();
        // SetState forces the state with an empty text. DoFirmwareAuthorize(0) then meets it and
        // reports it.
        Firmware().SetState(static_cast<TFirmwareState>(code), "");
        Firmware().DoFirmwareAuthorize(0);
        EXPECT_EQ(Boxes(), (std::vector<Box>{{text, "TMain::DoFirmwareAuthorize"}}));
    }
}

// A job started again while the earlier attempt is connected (its pause runs, or its
// authorization is outstanding): the earlier socket, closed as the tunnel opens again, does
// not end the new attempt, which runs to its end with its one message.
TEST_F(FirmwareConnection, StartingAgainWhileTheEarlierAttemptIsConnectedRunsTheNewJob) {
    host.logging = true;
    // 600 bytes of project memory at 0x200000, with a data end that matches them, give the load
    // job a short area to read.
    Bytes memory = Pattern(600, 1);
    device.SetProjectMemory(0x200000, memory);
    fakedevice::TSystemInfo info;
    info.firmwareId = kFirmwareId;
    info.dataEnd = 0x200000 + 600;
    device.SetSystemInfo(info);
    for (bool authorizing : {false, true}) {
        SCOPED_TRACE(authorizing ? "authorizing" : "in the pause");
        device.ClearLog();
        boxes.calls.clear();
        // The count is taken before each round because the device's connection count adds up over
        // both rounds.
        const int connections = device.Connections(TChannel::Firmware);
        Firmware().StartLoadProject();
        ASSERT_TRUE(WaitUntil([&] { return Firmware().PauseTimer().Active(); }));
        if (authorizing) {
            device.Answer(TChannel::Firmware, 0x3053, {});  // the first authorization stays unanswered
            // Passing exactly the authorization pause lets the first request out.
            timers.Advance(anvira::connect::kAuthorizePauseMs);
            ASSERT_TRUE(WaitUntil([&] { return !Requests(TChannel::Firmware).empty(); }));
            ASSERT_EQ(Firmware().State(), TFirmwareState::CSF_Authorizing);
        }
        Firmware().StartLoadProject();
        // The restart returns to CSF_Connecting at once, before any event is delivered.
        EXPECT_EQ(Firmware().State(), TFirmwareState::CSF_Connecting);
        ASSERT_TRUE(RunToIdle());
        EXPECT_EQ(Boxes(), (std::vector<Box>{{Text(169), kCaption}}));
        // Each round adds two connections: the earlier attempt's and the restart's.
        EXPECT_EQ(device.Connections(TChannel::Firmware), connections + 2);
        EXPECT_EQ(Firmware().Job(), TFirmwareJob::None);
        Spin();
        // After spinning there is still one box, so the earlier socket's close brings no second
        // message.
        EXPECT_EQ(boxes.calls.size(), 1u);
    }
}

} // namespace
} // namespace connecttest
