// The transfer jobs of the firmware connection on loopback, against the emulated device that
// answers at once: a whole firmware image (4096 blocks of 240 bytes) and a whole 6 MiB project
// (96 pages, 26,214 blocks). For each run the PC's own time is taken apart from the wall time:
// the time inside the firmware tunnel's receive path, where the answer is decoded, checked and
// the job steps on and sends its next request. The rest is the round trip (loopback, the event
// loop, the device). Counters: pc_us per answer, per firmware block and per project page,
// round trips, rtt_us per round trip, and pc_share of the wall time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/connect/Connections.h"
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

// One job from its start to its end; the PC's time is what its receive path takes.
TRun RunJob(bool firmware, std::unique_ptr<anvira::THexFileData> image, uint16_t firmwareId) {
    App();
    TManualTimerService timers;
    fakedevice::TFakeDevice device;
    device.EmulateDevice();
    device.SetSystemInfo({1, firmwareId, 0x200000});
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
        decode(code, d, n);
        pc += std::chrono::steady_clock::now() - t0;
        ++run.answers;
    };
    connections.Attach(access, protocol);
    fw.InstallDownloadImage(std::move(image));

    QElapsedTimer wall;
    wall.start();
    if (firmware)
        fw.StartDownloadFirmware();
    else
        fw.StartDownloadProject();
    while (!fw.PauseTimer().Active())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The pause after connecting is the device's, not the PC's: it is passed at once.
    timers.Advance(kAuthorizePauseMs);
    while (fw.State() != TFirmwareState::CSF_Idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.wallS = double(wall.nsecsElapsed()) / 1e9;
    run.pcS = std::chrono::duration<double>(pc).count();
    run.ok = host.last == "Die Firmware wurde erfolgreich ins Ger\xE4t geladen" ||
             host.last == "Die Projektdaten wurden erfolgreich ins Ger\xE4t geladen";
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
        const TRun r = RunJob(true, FullImage(0, 0x23EDFF, 0xF0000, 0), 0);
        Report(state, r, 4096, 0);
    }
}

// The whole 6 MiB project: 96 pages, every block with data.
void BM_ProjectDownload(benchmark::State& state) {
    constexpr uint16_t id = 0x0102;
    for (auto _ : state) {
        const TRun r = RunJob(false, FullImage(0x200000, 0x7FFEFF, 0x5FFF00, id), id);
        Report(state, r, 26214, 96);
    }
}

// An image of only 0xFF: no data blocks, only the page frames (the PC skips 26,214 empty
// blocks and sums every page).
void BM_EmptyProjectDownload(benchmark::State& state) {
    for (auto _ : state) {
        auto image = std::make_unique<anvira::THexFileData>(0x200000, 0x7FFEFF, 0, 0);
        const TRun r = RunJob(false, std::move(image), 0xFFFF);
        Report(state, r, 0, 96);
    }
}

BENCHMARK(BM_FirmwareDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectDownload)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyProjectDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
