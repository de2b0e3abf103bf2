// The transfer jobs of the firmware connection on loopback, against the emulated device that
// answers at once: a whole firmware image (4096 blocks of 240 bytes) and a whole 6 MiB project
// (96 pages, 26,214 blocks). For each run the PC's own time is taken apart from the wall time:
// the time inside the firmware tunnel's receive path, where the answer is decoded, checked and
// the job steps on and sends its next request. The rest is the round trip (loopback, the event
// loop, the device). Counters: pc_us per answer, per firmware block and per project page,
// round trips, rtt_us per round trip, and pc_share of the wall time.
//
// The same for a full project upload (26,215 reads of up to 240 bytes, then the device-data
// document; reads_per_s and pc_us_per_read) and for the data-logger export of a channel of
// 10,000 records over the configuration connection (records_per_s, pc_us_per_record), and
// the export's own work alone: 10,000 records formatted and written to a file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/connect/Connections.h"
#include "app/connect/DataloggerExport.h"
#include "app/connect/ProjectUpload.h"
#include "app/include/HexFileData.h"
#include "app/project/ProjectData.h"
#include "platform/Stream.h"
#include "testing/fakedevice/FakeDevice.h"

namespace {

using namespace anvira::connect;
using fakedevice::TChannel;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_connect";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class THost : public IConnectHost {
public:
    explicit THost(fakedevice::TFakeDevice& d) : device(d) {}
    int ShowMessage(const std::string& text, const std::string&, unsigned) override {
        last = text;
        return 1;
    }
    bool LogActive() const override { return false; }
    void Log(const std::string&) override {}
    void ShowRemoteState(TRemoteState, const std::string&) override {}
    void ShowFirmwareState(TFirmwareState, const std::string&) override {}
    void ShowFirmwareProgress(const std::string&) override {}
    void ShowBusy(bool) override {}
    void SetRemoteActions(bool) override {}
    void StartPreview() override {}
    void StopPreview() override {}
    void StartRemoteWatchdog() override {}
    void RetriggerRemoteWatchdog() override {}
    void StopRemoteWatchdog() override {}
    void ShowConfigState(TConfigState, const std::string&) override {}
    void EnableSave() override {}
    TConnectSettings Settings() const override { return {}; }
    std::string DeviceAddress() const override { return "127.0.0.1"; }
    uint16_t RemotePort() const override { return uint16_t(device.Port(TChannel::Remote)); }
    uint16_t FirmwarePort() const override { return uint16_t(device.Port(TChannel::Firmware)); }
    uint16_t ConfigPort() const override { return uint16_t(device.Port(TChannel::Config)); }
    anvira::TProjectData& Project() override { return project; }
    uint32_t ProjectId() const override { return 0; }
    std::unique_ptr<platform::TMemoryStream> EncryptedPassword() const override {
        return std::make_unique<platform::TMemoryStream>(std::string(17, '\0'));
    }
    fakedevice::TFakeDevice& device;
    anvira::TProjectData project;
    std::string last;
};

struct TRun {
    double wallS = 0;
    double pcS = 0;
    long answers = 0;
    bool ok = false;
};

enum class TJob { Firmware, Project, Upload };

// One job from its start to its end; the PC's time is what its receive path takes.
TRun RunJob(TJob job, std::unique_ptr<anvira::THexFileData> image, uint16_t firmwareId) {
    App();
    TManualTimerService timers;
    fakedevice::TFakeDevice device;
    device.EmulateDevice();
    device.SetSystemInfo({1, firmwareId, job == TJob::Upload ? 0x7FFF00u : 0x200000u});
    if (job == TJob::Upload) {
        std::vector<uint8_t> memory(0x5FFF00);
        for (std::size_t i = 0; i < memory.size(); ++i)
            memory[i] = uint8_t((i * 7 + 1) % 251);
        device.SetProjectMemory(0x200000, memory);
    }
    THost host(device);
    TConnections connections(host, timers);
    lumard::TXPortAccess access;
    lumard::TXPortProtocol protocol(&access);
    TFirmwareConnection& fw = connections.Firmware();
    access.FirmwareTunnel->OnConnect = [&](lumard::TXPortTunnel&) { fw.TunnelConnect(); };
    access.FirmwareTunnel->OnDisconnect = [&](lumard::TXPortTunnel&) { fw.TunnelDisconnect(); };
    access.FirmwareTunnel->OnError = [&](lumard::TXPortTunnel&, platform::TErrorEvent, int& c) { fw.TunnelError(c); };
    protocol.OnFirmwareAuthorize = [&](const lumard::AUTHORIZE_ACK& r) { fw.FirmwareAuthorizeAck(r); };
    protocol.OnFwStdAck = [&](const lumard::FW_STD_Ack& r) { fw.FwStdAck(r); };
    protocol.OnFwSystemInfoAck = [&](const lumard::FW_SYSTEMINFO_Ack& r) { fw.FwSystemInfoAck(r); };
    protocol.OnFwChecksummeGetAck = [&](const lumard::FW_CHECKSUMMEGET_Ack& r) { fw.FwChecksummeGetAck(r); };
    protocol.OnFwDataReadAck = [&](const lumard::FW_DATAREAD_Ack& r) { fw.FwDataReadAck(r); };
    TRun run;
    std::chrono::steady_clock::duration pc{};
    lumard::TXPortTunnel& tunnel = *access.FirmwareTunnel;
    tunnel.OnReceive = [&, decode = tunnel.OnReceive](int code, const uint8_t* d, int n) {
        const auto t0 = std::chrono::steady_clock::now();
        fw.RecordArriving(code, n);
        decode(code, d, n);
        pc += std::chrono::steady_clock::now() - t0;
        ++run.answers;
    };
    connections.Attach(access, protocol);
    if (image)
        fw.InstallDownloadImage(std::move(image));

    QElapsedTimer wall;
    wall.start();
    switch (job) {
    case TJob::Firmware: fw.StartDownloadFirmware(); break;
    case TJob::Project: fw.StartDownloadProject(); break;
    case TJob::Upload: fw.StartLoadProject(); break;
    }
    while (!fw.PauseTimer().Active())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The pause after connecting is the device's, not the PC's: it is passed at once.
    timers.Advance(kAuthorizePauseMs);
    while (fw.State() != TFirmwareState::CSF_Idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.wallS = double(wall.nsecsElapsed()) / 1e9;
    run.pcS = std::chrono::duration<double>(pc).count();
    run.ok = host.last == "Die Firmware wurde erfolgreich ins Ger\xE4t geladen" ||
             host.last == "Die Projektdaten wurden erfolgreich ins Ger\xE4t geladen" ||
             host.last == "Die Projektdaten wurden erfolgreich aus dem Ger\xE4t geladen";
    return run;
}

std::unique_ptr<anvira::THexFileData> FullImage(uint32_t first, uint32_t last, uint32_t fill, uint16_t firmwareId) {
    auto image = std::make_unique<anvira::THexFileData>(first, last, 0, 0);
    std::vector<uint8_t> bytes(fill);
    for (uint32_t i = 0; i < fill; ++i)
        bytes[i] = uint8_t((i * 7 + 1) % 251);
    if (first == 0x200000) {
        bytes[0x56E] = uint8_t(firmwareId);
        bytes[0x56F] = uint8_t(firmwareId >> 8);
    }
    for (uint32_t at = 0; at < fill; at += 0x8000)
        image->Insert(first + at, bytes.data() + at, uint16_t(std::min<uint32_t>(0x8000, fill - at)));
    return image;
}

void Report(benchmark::State& state, const TRun& r, double blocks, double pages) {
    if (!r.ok)
        state.SkipWithError("the job did not succeed");
    state.SetIterationTime(r.wallS);
    state.counters["round_trips"] = double(r.answers);
    state.counters["rtt_us"] = r.wallS * 1e6 / double(r.answers);
    state.counters["pc_us_per_answer"] = r.pcS * 1e6 / double(r.answers);
    if (blocks > 0)
        state.counters["pc_us_per_block"] = r.pcS * 1e6 / blocks;
    if (pages > 0)
        state.counters["pc_us_per_page"] = r.pcS * 1e6 / pages;
    state.counters["pc_share_%"] = 100.0 * r.pcS / r.wallS;
    state.counters["pc_s"] = r.pcS;
}

// The whole firmware image: 4096 blocks with data.
void BM_FirmwareDownload(benchmark::State& state) {
    for (auto _ : state) {
        const TRun r = RunJob(TJob::Firmware, FullImage(0, 0x23EDFF, 0xF0000, 0), 0);
        Report(state, r, 4096, 0);
    }
}

// The whole 6 MiB project: 96 pages, every block with data.
void BM_ProjectDownload(benchmark::State& state) {
    constexpr uint16_t id = 0x0102;
    for (auto _ : state) {
        const TRun r = RunJob(TJob::Project, FullImage(0x200000, 0x7FFEFF, 0x5FFF00, id), id);
        Report(state, r, 26214, 96);
    }
}

// An image of only 0xFF: no data blocks, only the page frames (the PC skips 26,214 empty
// blocks and sums every page).
void BM_EmptyProjectDownload(benchmark::State& state) {
    for (auto _ : state) {
        auto image = std::make_unique<anvira::THexFileData>(0x200000, 0x7FFEFF, 0, 0);
        const TRun r = RunJob(TJob::Project, std::move(image), 0xFFFF);
        Report(state, r, 0, 96);
    }
}

// The whole project area read back: 26,214 reads of the data (and one of the download
// information), the last answer also builds the document with Garvo and hands it over.
void BM_ProjectUpload(benchmark::State& state) {
    for (auto _ : state) {
        const TRun r = RunJob(TJob::Upload, nullptr, 0);
        Report(state, r, 0, 0);
        state.counters["reads_per_s"] = double(r.answers) / r.wallS;
        state.counters["pc_us_per_read"] = r.pcS * 1e6 / double(r.answers);
    }
}

// The document of a full upload alone: 6 MiB linked and written as Intel-HEX text.
void BM_UploadDocument(benchmark::State& state) {
    std::vector<uint8_t> bytes(0x5FFF00);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);
    for (auto _ : state) {
        platform::TMemoryStream doc;
        std::string error;
        if (!MakeDeviceDataDocument(bytes.data(), bytes.size(), 0x7FFF00, doc, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc.Memory());
    }
}

std::vector<fakedevice::Bytes> ChannelPoints(int count) {
    std::vector<fakedevice::Bytes> points;
    for (int i = 0; i < count; ++i) {
        fakedevice::Bytes p(38, 0);
        p[0] = 26;
        p[2] = uint8_t(1 + i % 12);
        p[3] = uint8_t(i / 60 % 24);
        p[4] = uint8_t((1 + i % 28) << 1);
        p[5] = uint8_t(i % 60);
        const float v[3] = {float(i) * 0.25f, -float(i), float(i) * 1.5f};
        std::memcpy(&p[8], &v[0], 4);
        std::memcpy(&p[20], &v[1], 4);
        std::memcpy(&p[32], &v[2], 4);
        p[36] = 1;
        points.push_back(p);
    }
    return points;
}

// The data-logger job for one channel of 10,000 records (the other 19 empty), over loopback.
void BM_DataloggerChannelExport(benchmark::State& state) {
    constexpr int kRecords = 10000;
    App();
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_datalogger";
    for (auto _ : state) {
        TManualTimerService timers;
        fakedevice::TFakeDevice device;
        device.EmulateDevice();
        device.SetDataloggerChannel(0, ChannelPoints(kRecords));
        THost host(device);
        host.project.SetIpAddressText("127.0.0.1");
        host.project.SetFolderDatalogger(folder);
        TConnections connections(host, timers);
        lumard::TXPortAccess access;
        lumard::TXPortProtocol protocol(&access);
        TConfigConnection& cc = connections.Config();
        access.ConfigTunnel->OnConnect = [&](lumard::TXPortTunnel&) { cc.TunnelConnect(); };
        access.ConfigTunnel->OnDisconnect = [&](lumard::TXPortTunnel&) { cc.TunnelDisconnect(); };
        access.ConfigTunnel->OnError = [&](lumard::TXPortTunnel&, platform::TErrorEvent, int& c) { cc.TunnelError(c); };
        protocol.OnConfigAuthorize = [&](const lumard::AUTHORIZE_ACK& r) { cc.ConfigAuthorizeAck(r); };
        protocol.OnDataloggerDatapoint = [&](const lumard::DATALOGGER_Datapoint& r) { cc.DataloggerDatapointReceived(r); };
        std::chrono::steady_clock::duration pc{};
        long answers = 0;
        lumard::TXPortTunnel& tunnel = *access.ConfigTunnel;
        tunnel.OnReceive = [&, decode = tunnel.OnReceive](int code, const uint8_t* d, int n) {
            const auto t0 = std::chrono::steady_clock::now();
            decode(code, d, n);
            pc += std::chrono::steady_clock::now() - t0;
            ++answers;
        };
        connections.Attach(access, protocol);
        QElapsedTimer wall;
        wall.start();
        cc.StartLoadDatalogger();
        while (!cc.PauseTimer().Active())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        timers.Advance(kAuthorizePauseMs);
        while (cc.State() != TConfigState::CSC_Idle)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double wallS = double(wall.nsecsElapsed()) / 1e9;
        if (cc.DataloggerFiles().size() != 1)
            state.SkipWithError("the channel was not exported");
        state.SetIterationTime(wallS);
        const double pcS = std::chrono::duration<double>(pc).count();
        state.counters["records_per_s"] = kRecords / wallS;
        state.counters["pc_us_per_record"] = pcS * 1e6 / kRecords;
        state.counters["rtt_us"] = wallS * 1e6 / double(answers);
    }
    std::filesystem::remove_all(folder);
}

// The export's own work for 10,000 records: taken apart, formatted, written to a file.
void BM_DataloggerFileOnly(benchmark::State& state) {
    const auto points = ChannelPoints(10000);
    std::vector<lumard::DATALOGGER_Datapoint> records(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        records[i].SetU16(4, uint16_t(i));
        records[i].SetU16(6, uint16_t(points.size()));
        std::copy(points[i].begin(), points[i].end(), records[i].Bytes.begin() + 8);
    }
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bench_datalogger_file";
    for (auto _ : state) {
        std::string text = DataloggerHeaderLine();
        TDatapoint last;
        for (const auto& r : records) {
            last = ParseDatapoint(r);
            text += DataloggerLine(last);
        }
        std::string path, error;
        if (!WriteDataloggerFile(folder, "", DataloggerFileName(1, last), text, path, error))
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_ProjectUpload)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataloggerChannelExport)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataloggerFileOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectDownload)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyProjectDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
