// The serial download of the display device, PC side, against the fake device on a
// pseudo-terminal. A pseudo-terminal has no baud rate, so the line's own limit is computed: the
// fake device logs every character in both directions, and at kBaud (8N1, 10 bits a character)
// the payload can go no faster than kBaud / 10 * payload / characters. The counters put the
// measured rate of the PC side beside that ceiling.
//
//   BM_DataWrite/<n>        one data write of n bytes per iteration (16: the transfer's run)
//   BM_BlockTransfer/<log>  a 4 KB block, every byte marked: start, 256 writes, stop, checksum
//   BM_BlockFixedCost       a 64 KB block without marked bytes: only the fixed commands
//   BM_ReceiveWait/<ms>     an answer that comes <ms> late (0: none, the 50 ms time-out runs out)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/include/HexFileData.h"
#include "devdownload/ComDrv.h"
#include "devdownload/DataSetRS232.h"
#include "devdownload/ProtokollRS232.h"
#include "devdownload/Settings.h"
#include "devdownload/Transfer.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/DyraCommands.h"
#include "testing/fakeserial/FakeSerial.h"

namespace {

constexpr double kBaud = 115200;          // the configured default ([Setup RS232 Default] Baud)
constexpr double kCharsPerSecond = kBaud / 10;

// The registry (port map) and the download log go into a folder of the run's own.
struct Sandbox {
    Sandbox() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-istren-XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        root = tmpl;
        ::setenv("ANVIRA_REGISTRY_FILE", (root + "/registry.reg").c_str(), 1);
        ::setenv("ANVIRA_COMMON_APPDATA", root.c_str(), 1);
        ::setenv("ANVIRA_LOCAL_APPDATA", root.c_str(), 1);
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};
Sandbox& Folder() {
    static Sandbox s;
    return s;
}

// A device that takes its time before each answer.
class SlowCommands : public fakeserial::ICommandSet {
public:
    fakeserial::TAnswer Handle(const fakeserial::Bytes& payload) override {
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return inner.Handle(payload);
    }
    fakeserial::TDyraCommands inner;
    int delayMs = 0;
};

// The fake device on COM1 and an open port driver, with the download's command set over it.
struct Line {
    explicit Line(bool log = true) {
        Folder();
        auto c = std::make_unique<SlowCommands>();
        commands = c.get();
        device = std::make_unique<fakeserial::TFakeSerialDevice>(std::move(c));
        platform::SetSerialDevicePath(1, device->SlavePath());
        port = std::make_unique<istren::TComDrv>(1, int32_t(kBaud));
        if (!port->Open()) std::abort();
        settings.Set("DownloadRS232", "DelayAfterError", "1");
        settings.Set("DownloadRS232", "RxTimeout", "1000");
        settings.Set("DownloadLog", "Protokoll", log ? "1" : "0");
        protokoll = std::make_unique<istren::TDyraProtokollRS232>(&settings, Folder().root, port.get());
        protokoll->SetMaxRepeat(1);
    }
    // Characters both ways since the last ClearLog.
    double Chars() const { return double(device->Received().size() + device->Sent().size()); }

    SlowCommands* commands = nullptr;
    std::unique_ptr<fakeserial::TFakeSerialDevice> device;
    std::unique_ptr<istren::TComDrv> port;
    istren::TMapDyraSettings settings;
    std::unique_ptr<istren::TDyraProtokollRS232> protokoll;
};

// The transfer's view: no window, never an abort, never a retry.
struct QuietView : istren::IDownloadView {
    void Percent(int) override {}
    void Bar(bool) override {}
    void Line(int, const std::string&) override {}
    bool AbortRequested() override { return false; }
    void Done(bool) override {}
    bool AskRetry(const std::string&, const std::string&) override { return false; }
};

// Puts the line's counters beside the measured rate: characters per iteration and their time
// at kBaud, the payload ceiling at kBaud, the PC side's payload rate over the pseudo-terminal,
// its ratio to the ceiling and the baud rate at which the line would be as fast as the PC side.
void LineCounters(benchmark::State& state, double chars, double payloadPerIteration, double seconds) {
    const double iterations = double(state.iterations());
    if (iterations == 0) return;
    const double perIteration = chars / iterations;
    state.counters["line_chars"] = perIteration;
    state.counters["line_ms@115200"] = perIteration / kCharsPerSecond * 1000;
    if (payloadPerIteration > 0 && seconds > 0) {
        const double ceiling = kCharsPerSecond * payloadPerIteration / perIteration;
        const double rate = payloadPerIteration * iterations / seconds;
        state.counters["ceiling_B/s@115200"] = ceiling;
        state.counters["pc_B/s"] = rate;
        state.counters["pc/ceiling"] = rate / ceiling;
        state.counters["pc_equals_baud"] = rate / ceiling * kBaud;
    }
}

// CPU time of the calling thread.
std::clock_t ThreadCpu() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::clock_t(double(t.tv_sec) * CLOCKS_PER_SEC + double(t.tv_nsec) * CLOCKS_PER_SEC / 1e9);
}

// Wall time of the timed loop, for the counters.
struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

void BM_DataWrite(benchmark::State& state) {
    Line line;
    const auto count = uint8_t(state.range(0));
    uint8_t data[istren::TDyraProtokollRS232::kMaxWrite];
    for (int i = 0; i < count; ++i) data[i] = uint8_t(i * 7);
    uint32_t address = 0x210000;
    line.device->ClearLog();
    const Stopwatch watch;
    for (auto _ : state) {
        if (!line.protokoll->DataWrite(address, count, data)) {
            state.SkipWithError("data write failed");
            break;
        }
        address = address + count < 0x7F0000 ? address + count : 0x210000;
    }
    const double seconds = watch.Seconds();
    LineCounters(state, line.Chars(), count, seconds);
}
BENCHMARK(BM_DataWrite)->Arg(16)->Arg(251)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BlockTransfer(benchmark::State& state) {
    Line line(state.range(0) != 0);
    QuietView view;
    istren::TDownloadTransfer transfer(*line.protokoll, view, line.protokoll->Log());
    transfer.DelayShow = 0;
    constexpr uint32_t start = 0x200000, end = 0x200FFF;
    anvira::THexFileData image(istren::TDownloadTransfer::kWindowStart, istren::TDownloadTransfer::kWindowEnd, 0, 0);
    for (uint32_t a = start; a <= end; ++a) {
        image.SetData(a, uint8_t(a * 13));
        image.SetPatch(a);
    }
    transfer.dwBytesToProg = end - start + 1;
    line.device->ClearLog();
    const Stopwatch watch;
    for (auto _ : state) {
        transfer.dwBytesProged = 0;
        if (!transfer.BlockUebertragung(istren::dlmAlles, 0xFF, image, start, end)) {
            state.SkipWithError("block transfer failed");
            break;
        }
    }
    const double seconds = watch.Seconds();
    LineCounters(state, line.Chars(), end - start + 1, seconds);
}
BENCHMARK(BM_BlockTransfer)->ArgName("log")->Arg(1)->Arg(0)->MinTime(1.5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BlockFixedCost(benchmark::State& state) {
    Line line;
    QuietView view;
    istren::TDownloadTransfer transfer(*line.protokoll, view, line.protokoll->Log());
    transfer.DelayShow = 0;
    // Nothing marked: a Normal block still sends watchdog, start, stop and checksum.
    anvira::THexFileData image(istren::TDownloadTransfer::kWindowStart, istren::TDownloadTransfer::kWindowEnd, 0, 0);
    line.device->ClearLog();
    for (auto _ : state) {
        if (!transfer.BlockUebertragung(istren::dlmNormal, 0xFF, image, 0x200000, 0x20FFFF)) {
            state.SkipWithError("block failed");
            break;
        }
    }
    LineCounters(state, line.Chars(), 0, 0);
    state.counters["frames"] = double(line.device->FrameCount()) / double(state.iterations());
}
BENCHMARK(BM_BlockFixedCost)->UseRealTime()->Unit(benchmark::kMillisecond);

// Wall time against the thread's CPU time while the PC waits for an answer: the wait sleeps
// between its looks at the queue, so CPU time stays a small part of the wall time.
void BM_ReceiveWait(benchmark::State& state) {
    Line line;
    const Stopwatch watch;
    const std::clock_t cpuStart = ThreadCpu();
    const int delay = int(state.range(0));
    line.device->With([&](fakeserial::ICommandSet& c) { static_cast<SlowCommands&>(c).delayMs = delay; });
    for (auto _ : state) {
        if (delay == 0) line.device->Script(fakeserial::TFault::Silence);
        istren::TDyraDataSetRS232 frame(line.port.get(), 50, 0, nullptr);
        frame.SetFunktion(0x43);
        frame.PutByte(100);
        frame.Senden();
        try {
            frame.Empfang(0x43, 0);
            if (delay == 0) state.SkipWithError("answered though silent");
        } catch (const anvira::E_ErrorStr&) {
            if (delay != 0) state.SkipWithError("no answer");
        }
    }
    const double wall = watch.Seconds(), cpu = double(ThreadCpu() - cpuStart) / CLOCKS_PER_SEC;
    if (wall > 0) state.counters["cpu/wall_%"] = cpu / wall * 100;
}
BENCHMARK(BM_ReceiveWait)->ArgName("late_ms")->Arg(0)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
