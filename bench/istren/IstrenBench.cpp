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
//   BM_JobWithProgressWindow  the whole USB project download (TDyraDownloadRS232::Execute) with
//                           the real progress window (offscreen) and the settings' default waits,
//                           in Fast mode: jobs that differ by 4095 runs of 16 bytes, by one more
//                           block, and the same without the display waits give the PC side's
//                           cost per run and per block, the display wait per block and the CPU
//                           share of the waits (of the process and of the GUI thread)
//   BM_ProgressWindowWait/<ms>  the progress window shown modally on the GUI thread while the
//                           worker only waits <ms> (a display wait) and then closes it: the GUI
//                           thread's CPU time per second of waiting
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QApplication>

#include <fstream>
#include <map>

#include "app/include/HexFileData.h"
#include "devdownload/ComDrv.h"
#include "devdownload/DownloadRS232.h"
#include "devdownload/Fortschritt.h"
#include "devdownload/ThreadDownload.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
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
        ::setenv("ANVIRA_COMMON_DOCUMENTS", (root + "/commondocs").c_str(), 1);
        ::setenv("ANVIRA_PERSONAL", (root + "/documents").c_str(), 1);
        ::setenv("ANVIRA_PROGRAM_DIR", (root + "/program").c_str(), 1);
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

// ---- the whole job with the progress window ----

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_istren";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Intel-HEX text of the bytes: 16 bytes a record, extended linear address records per 64 KB.
std::string IntelHex(const std::map<uint32_t, uint8_t>& bytes) {
    std::string out;
    auto record = [&](uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
        char pair[4];
        uint8_t sum = uint8_t(data.size() + (address >> 8) + address + type);
        out += ':';
        std::snprintf(pair, sizeof pair, "%02X", unsigned(data.size()));
        out += pair;
        std::snprintf(pair, sizeof pair, "%02X", unsigned(address >> 8));
        out += pair;
        std::snprintf(pair, sizeof pair, "%02X", unsigned(address & 0xFF));
        out += pair;
        std::snprintf(pair, sizeof pair, "%02X", unsigned(type));
        out += pair;
        for (uint8_t b : data) {
            std::snprintf(pair, sizeof pair, "%02X", unsigned(b));
            out += pair;
            sum = uint8_t(sum + b);
        }
        std::snprintf(pair, sizeof pair, "%02X", unsigned(uint8_t(0x100 - sum)));
        out += pair;
        out += "\r\n";
    };
    uint32_t upper = 0xFFFFFFFF;
    for (auto it = bytes.begin(); it != bytes.end();) {
        const uint32_t start = it->first;
        if (start >> 16 != upper) {
            upper = start >> 16;
            record(4, 0, {uint8_t(upper >> 8), uint8_t(upper)});
        }
        std::vector<uint8_t> data;
        uint32_t next = start;
        while (it != bytes.end() && it->first == next && data.size() < 16 && (next >> 16) == upper) {
            data.push_back(it->second);
            ++it;
            ++next;
        }
        record(0, uint16_t(start), data);
    }
    record(1, 0, {});
    return out;
}

// The job's settings: Global2.ini with the manual port COM1 and, where asked, no display waits;
// every other key takes its default.
void WriteJobSettings(bool displayWaits) {
    const std::string common = Folder().root + "/Torvin/Olvane/Default";
    std::filesystem::create_directories(common);
    std::filesystem::create_directories(Folder().root + "/commondocs/Torvin/Olvane/Default");
    std::filesystem::create_directories(Folder().root + "/program");
    std::ofstream ini(common + "/Global2.ini", std::ios::binary | std::ios::trunc);
    ini << "[Setup RS232 Default]\r\nManualConfiguration=1\r\nComX=1\r\n"
        << "[Zielsystem]\r\nHardwareId1=1\r\n";
    if (!displayWaits) ini << "[Download]\r\nDelayShow=0\r\n";
}

struct JobRun {
    double wall = 0;   // s
    double cpu = 0;    // s of the process
    double guiCpu = 0; // s of the GUI thread (the one that runs the job)
    double chars = 0;  // characters on the line, both ways
    bool ok = false;
};

// One project download over the fake device on COM1 in Fast mode: the device holds the old
// image, the new one differs in `changed` bytes from each given block start on.
JobRun RunJob(Line& line, const std::vector<uint32_t>& blocks, uint32_t changed, bool displayWaits) {
    App();
    WriteJobSettings(displayWaits);
    std::map<uint32_t, uint8_t> old = {{0x200036, 0x11}, {0x200037, 0x22}, {0x200038, 0x33}, {0x200039, 0x44},
                                       {0x20056E, 0x00}, {0x20056F, 0x01}};
    std::map<uint32_t, uint8_t> now = old;
    for (uint32_t b : blocks)
        for (uint32_t i = 0; i < changed; ++i) now[b + i] = uint8_t((b + i) & 0x7F);
    line.device->With([&](fakeserial::ICommandSet& c) {
        auto& d = static_cast<SlowCommands&>(c).inner;
        d.hardwareId = 1;
        d.firmwareVersion = 0x0100;
        std::fill(d.memory.begin(), d.memory.end(), 0xFF);
        for (const auto& [a, v] : old) d.memory[a - d.kMemoryStart] = v;
    });
    const std::string head = "<" + std::string(istren::TThreadDownload::kFlashBlock) + ">\r\n";
    platform::TMemoryStream oldData(head + IntelHex(old)), newData(head + IntelHex(now));
    line.port->Close();
    line.device->ClearLog();
    JobRun run;
    timespec cpu0{}, cpu1{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const std::clock_t gui0 = ThreadCpu();
    const Stopwatch watch;
    {
        istren::TDyraDownloadRS232 job(nullptr, nullptr, nullptr, "Default", Folder().root + "/program/anvira", false);
        run.ok = job.Execute(&oldData, &newData, true, false, false, "");
    }
    run.wall = watch.Seconds();
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    run.cpu = double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    run.guiCpu = double(ThreadCpu() - gui0) / CLOCKS_PER_SEC;
    run.chars = line.Chars();
    return run;
}

void BM_JobWithProgressWindow(benchmark::State& state) {
    Line line;
    platform::RecordingMessageBox boxes;  // a box would stop the run: none is expected
    constexpr uint32_t kRuns = 0x10000 / 16;
    // The first job also pays for what is set up once (the window system, fonts): not counted.
    RunJob(line, {0x210000}, 16, false);
    for (auto _ : state) {
        const JobRun a = RunJob(line, {0x210000}, 16, true);         // one block, one run
        const JobRun b = RunJob(line, {0x210000}, 0x10000, true);    // one block, 4096 runs
        // Two blocks more (their display waits), and 32 more without the display waits.
        const JobRun c = RunJob(line, {0x210000, 0x220000, 0x230000}, 16, true);
        std::vector<uint32_t> many;
        for (uint32_t b = 0x210000; b <= 0x410000; b += 0x10000) many.push_back(b);
        // The short jobs are run twice; the faster run counts (the machine's noise only adds).
        auto fastest = [&](const std::vector<uint32_t>& blocks) {
            const JobRun x = RunJob(line, blocks, 16, false), y = RunJob(line, blocks, 16, false);
            JobRun r = x.wall <= y.wall ? x : y;
            r.ok = x.ok && y.ok;
            return r;
        };
        const JobRun a0 = fastest({0x210000});
        const JobRun c0 = fastest(many);
        if (!a.ok || !b.ok || !c.ok || !a0.ok || !c0.ok || !boxes.calls.empty()) {
            state.SkipWithError(boxes.calls.empty() ? "a download failed" : boxes.calls[0].text.c_str());
            break;
        }
        const double runChars = (b.chars - a.chars) / (kRuns - 1);
        const double runWire = runChars / kCharsPerSecond;
        const double runPc = (b.wall - a.wall) / (kRuns - 1);
        const double more = double(many.size() - 1);
        const double blockChars = (c0.chars - a0.chars) / more - runChars;
        const double blockWire = blockChars / kCharsPerSecond;
        const double blockPc = (c0.wall - a0.wall) / more - runPc;
        const double blockDisplayWait = (c.wall - a.wall) / 2 - (c0.wall - a0.wall) / more;
        // A full 64 KB block at 115,200 baud: the frames' own time, and with the PC side's.
        const double wire = kRuns * runWire + blockWire;
        const double pc = kRuns * runPc + blockPc;
        state.counters["run_pc_ms"] = runPc * 1000;
        state.counters["run_wire_ms@115200"] = runWire * 1000;
        state.counters["run_chars"] = runChars;
        state.counters["block_pc_ms"] = blockPc * 1000;
        state.counters["block_wire_ms@115200"] = blockWire * 1000;
        state.counters["block_display_wait_ms"] = blockDisplayWait * 1000;
        state.counters["payload/ceiling"] = wire / (wire + pc);
        state.counters["payload/ceiling_with_display_wait"] = wire / (wire + pc + blockDisplayWait);
        state.counters["waits_cpu_%"] = (c.cpu - a.cpu) / (c.wall - a.wall) * 100;
        state.counters["waits_gui_cpu_%"] = (c.guiCpu - a.guiCpu) / (c.wall - a.wall) * 100;
        state.counters["job_cpu_%"] = a.cpu / a.wall * 100;
        state.counters["job_s"] = a.wall;
    }
}
BENCHMARK(BM_JobWithProgressWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_ProgressWindowWait(benchmark::State& state) {
    App();
    const auto ms = uint32_t(state.range(0));
    double wall = 0, gui = 0;
    long wakeups = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakeups] { ++wakeups; });
    for (auto _ : state) {
        istren::TFormFortschrittAnzeige window;
        const platform::HWND handle = window.Handle();
        const std::atomic<bool>* abort = window.AbortFlagPointer();
        const std::clock_t gui0 = ThreadCpu();
        const Stopwatch watch;
        std::thread worker([handle, abort, ms] {
            istren::TWmFortschritt sender(handle);
            sender.SetAbortFlag(abort);
            sender.SetText2("Pruefen");
            sender.Warten(ms);
            sender.Fertig(true);
        });
        window.exec();
        worker.join();
        wall += watch.Seconds();
        gui += double(ThreadCpu() - gui0) / CLOCKS_PER_SEC;
    }
    QObject::disconnect(counting);
    if (wall > 0) {
        state.counters["gui_cpu_%"] = gui / wall * 100;
        state.counters["gui_wakeups/s"] = double(wakeups) / wall;
    }
}
BENCHMARK(BM_ProgressWindowWait)->ArgName("wait_ms")->Arg(1000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
