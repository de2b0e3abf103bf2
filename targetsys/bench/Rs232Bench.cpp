// The serial download command protocol on a pseudo-terminal with the fake device: frames per
// second (with and without the trace file), and the processor time that one second of waiting
// for an answer costs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "platform/serial/SerialPort.h"
#include "targetsys/framework/EtsClient.h"
#include "targetsys/framework/Zielsystem.h"
#include "targetsys/framework/ZielsystemRS232.h"
#include "testing/fakeserial/FakeSerial.h"

namespace {

// Settings in memory, no bus.
struct Client : holmar::IEtsClient {
    // This is the folder the client reports as its work path. The benchmarks set it to the scratch
    // folder, where the trace file goes.
    std::string work;
    std::map<std::string, std::string> values;
    bool GetEtsInfoWorkPath(std::string& s) override {
        s = work;
        return true;
    }
    bool ProfileRead(const std::string& s, const std::string& k, const std::string& d, std::string& v) override {
        // Settings are stored under "section/key". A missing key gives back the caller's default
        // d, and the read always reports success.
        auto it = values.find(s + "/" + k);
        v = it == values.end() ? d : it->second;
        return true;
    }
    bool ProfileWrite(const std::string& s, const std::string& k, const std::string& v) override {
        values[s + "/" + k] = v;
        return true;
    }
    std::string GetModulName() override { return "000Bench"; }
    // Every bus call returns -100 and touches none of its arguments, so only the serial medium
    // does any work in these benchmarks.
    int EibSetAddress(uint16_t, uint16_t) override { return -100; }
    int EibStartComm() override { return -100; }
    int EibStopComm() override { return -100; }
    int EibGetRomMask(uint16_t*) override { return -100; }
    int EibReadMemBlock(uint8_t*, uint16_t, uint16_t, uint16_t) override { return -100; }
    int EibWriteMemBlock(uint8_t*, uint16_t, uint16_t, uint16_t, uint8_t*) override { return -100; }
    int EibResetEibBcu(uint16_t) override { return -100; }
    int EibReadUserMemBlock(uint8_t*, uint32_t, uint32_t, uint32_t) override { return -100; }
    int EibWriteUserMemBlock(uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*) override { return -100; }
    int EibReadEibProperty(uint8_t*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override { return -100; }
    int EibWriteEibCtrlProperty(uint8_t*, uint16_t, uint16_t, uint8_t) override { return -100; }
    int EibExecuteProcedure(void*, uint16_t, int, const uint8_t*, const esmund::EIB_DOWNLOAD_IMAGE_SEGMENT*) override {
        return -100;
    }
    int EibDbDoDownload2(void*, long, uint16_t, uint16_t, void*, uint16_t) override { return -100; }
};

// A scratch folder for the registry store and the trace, away from the user's files.
const std::string& Scratch() {
    // The folder is created once per process on first use. Before any registry store access, that
    // first use points ANVIRA_REGISTRY_FILE at a store inside the folder. It aborts if mkdtemp
    // fails.
    static const std::string dir = [] {
        std::string t = "/tmp/holmar-bench-XXXXXX";
        if (!::mkdtemp(t.data())) std::abort();
        ::setenv("ANVIRA_REGISTRY_FILE", (t + "/registry.reg").c_str(), 1);
        return t;
    }();
    return dir;
}

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void BM_Frames(benchmark::State& state) {
    const bool trace = state.range(0) != 0;
    const bool data = state.range(1) != 0;
    Client client;
    client.work = Scratch();
    client.values["Zielsystem/Log"] = trace ? "1" : "0";
    fakeserial::TFakeSerialDevice device;
    // Port 1 is mapped to the fake device's pseudo-terminal. The RS-232 options below select port
    // 1 as well.
    platform::SetSerialDevicePath(1, device.SlavePath());
    holmar::TZielsystem z(&client, 0, 0, 0, 0);
    z.SetMedium(holmar::medRS232);
    z.SetRS232Options({1, 115200, 3});
    z.SetClientBufferSize(256);
    // The buffer holds exactly the 250 bytes that the 'G' variant reads per frame.
    uint8_t buf[250];
    for (auto _ : state) {
        if (data) z.DataRead(buf, 0, 250, "");
        else z.ApplicationStop("");
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    // kIsRate divides the iteration count by the elapsed real time, which gives frames per second.
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Args: trace file on/off, command ('A' with ACK / 'G' of 250 bytes).
BENCHMARK(BM_Frames)->Args({0, 0})->Args({1, 0})->Args({0, 1})->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReceiveWaitOneSecond(benchmark::State& state) {
    Client client;
    client.work = Scratch();
    client.values["Zielsystem/Log"] = "0";
    fakeserial::TFakeSerialDevice device;
    platform::SetSerialDevicePath(1, device.SlavePath());
    holmar::TZielsystem z(&client, 0, 0, 0, 0);
    z.SetMedium(holmar::medRS232);
    z.ggfInitRS232();
    // Nothing is sent before ReceiveData, so the device stays silent and each call waits out the
    // full 1000 timeout.
    z.pZielsystemRS232->Connect();
    std::string rx;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        benchmark::DoNotOptimize(z.pZielsystemRS232->ReceiveData(rx, 1000));
        cpu += CpuSeconds() - c0;
    }
    // The share of one core that the silent wait used (the fake device's thread included).
    state.counters["cpu_share_of_core"] = cpu / double(state.iterations());
}
// Each iteration takes about one second of waiting, so three iterations are enough.
BENCHMARK(BM_ReceiveWaitOneSecond)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
