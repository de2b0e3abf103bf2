// The remote display's cost on the PC: a worst-case page record (16 elements, each with a
// symbol and a background picture, and a full-screen page background) from its receipt on
// the socket, through the link's decoder, the codec, the resolution out of the flash image and
// Cendra's drawing, to the screen painted at zoom 3 (960 x 720 through QPainter); the same for
// a single element update. Then 1,000 pages replayed one after another: the process's resident
// memory before and after (rss_growth_kb) must stay flat. The times are the PC's own, from the
// socket's read of the record to the painted screen; the loopback round trip is not counted.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <fstream>
#include <string>

#include "app/connect/ClientDisplay.h"
#include "app/connect/RemoteDisplay.h"
#include "app/connect/SimPainter.h"
#include "app/connect/tests/RemoteTestSupport.h"
#include "tcplink/XPortAccess.h"
#include "tcplink/XPortProtocol.h"
#include "testing/fakedevice/FakeDevice.h"

namespace {

using namespace anvira::connect;
using namespace remotetest;

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_remote_display";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
    }
    return 0;
}

constexpr uint32_t kLabel = 0x201000, kSymbol = 0x210000, kElementBackground = 0x220000, kPageBackground = 0x240000;

// The page record: every element used, with a label, a symbol and a background picture.
Bytes WorstPage(uint16_t pageNumber) {
    Bytes r = Record(kDispSetPageData);
    PutU16(r, 4, uint16_t(-1));
    PutU16(r, 6, pageNumber);
    PutU16(r, 6 + 2, uint16_t(-1));
    PutU16(r, 6 + 4, uint16_t(-1));
    PutU16(r, 6 + 6, 1);
    PutU16(r, 6 + 8, 1);
    for (uint16_t i = 0; i < 16; ++i) {
        TWireElement e;
        e.index = i;
        e.left = int16_t(2 + 72 * (i % 4));
        e.top = int16_t(24 + 44 * (i / 4));
        e.width = 68;
        e.height = 40;
        e.label = kLabel + 0x40 * i;
        e.funcKind = 2;
        e.symbol = kSymbol;
        e.background = kElementBackground;
        e.value = uint16_t(i * 6);
        PutElement(r, 6 + 10 + 134 * i, e);
    }
    PutU32(r, 6 + 2154, kPageBackground);
    PutU32(r, 6 + 2158, kLabel);
    PutU16(r, 6 + 2164, 6);
    return r;
}

struct TBench {
    struct TAppFirst {
        TAppFirst() { App(); }
    } appFirst;

    TBench() {
        flash.Text(kLabel, "Erdgeschoss");
        for (uint32_t i = 0; i < 16; ++i)
            flash.Text(kLabel + 0x40 * i, "Raum " + std::to_string(i + 1));
        flash.Image(kSymbol, 1, 32, 24, [](uint16_t x, uint16_t y) { return Direct(x % 16, y % 16, 3); });
        flash.Image(kElementBackground, 2, 68, 40, [](uint16_t x, uint16_t y) { return Direct(2, x % 16, y % 16); });
        flash.Image(kPageBackground, 3, 320, 240, [](uint16_t x, uint16_t y) { return Direct(x % 16, 4, y % 16); });
        InstallSimPainting();  // after the host's own capture hook: paints through QPainter
        view.display = &ui;
        remote.Attach(protocol, queue);
        remote.Receive(kDispInitDisplayColors, Record(kDispInitDisplayColors));
        // From the socket's read of the record to the painted screen: the link's decoder (which
        // replays the record) and the paint at zoom 3, timed in one go.
        lumard::TXPortTunnel& tunnel = *access.RemoteTunnel;
        tunnel.OnReceive = [this, decode = tunnel.OnReceive](int code, const uint8_t* data, int size) {
            const auto start = std::chrono::steady_clock::now();
            decode(code, data, size);
            if (code != kDispHeartbeat)
                PaintZoom3();
            lastSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        access.RemoteTunnel->Open(device.Host(), uint16_t(device.Port(fakedevice::TChannel::Remote)));
        fakedevice::WaitUntil([&] { return device.Connected(fakedevice::TChannel::Remote) && access.RemoteTunnel->Active(); });
    }
    ~TBench() { access.RemoteTunnel->Close(); }

    // Sends the record from the device and waits until the PC has acknowledged it, that is
    // until the link has decoded it and the remote display has replayed it.
    void Deliver(uint16_t code, const Bytes& record) {
        const int acks = device.Acknowledgements(fakedevice::TChannel::Remote) + 1;
        device.SendDisplayRecord(code, record);
        fakedevice::WaitUntil([&] { return device.Acknowledgements(fakedevice::TChannel::Remote) >= acks; }, 10000);
    }
    void PaintZoom3() {
        QPainter painter(&screen);
        SimStretchBitmap(HostDC(&painter), 0, 0, 960, 720);
    }

    TFlash flash{0x80000};
    TCendraHost cendra;
    anvira::connect::TManualTimerService timers;
    TClientDisplayInterface ui{timers};
    TStubHost host;
    TView view;
    TRemoteDisplay remote{host, view, flash.image};
    TDeliveryQueue queue;
    fakedevice::TFakeDevice device;
    lumard::TXPortAccess access;
    lumard::TXPortProtocol protocol{&access};
    QImage screen{960, 720, QImage::Format_RGB32};
    double lastSeconds = 0;
};

TBench& Bench() {
    static TBench* bench = new TBench;
    return *bench;
}

void BM_PageFromSocketToZoom3(benchmark::State& state) {
    TBench& b = Bench();
    uint16_t n = 0;
    for (auto _ : state) {
        b.Deliver(kDispSetPageData, WorstPage(n++));
        state.SetIterationTime(b.lastSeconds);
    }
}
BENCHMARK(BM_PageFromSocketToZoom3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ElementUpdateFromSocketToZoom3(benchmark::State& state) {
    TBench& b = Bench();
    b.Deliver(kDispSetPageData, WorstPage(1));
    uint16_t v = 0;
    for (auto _ : state) {
        Bytes r = Record(kDispSetAnzeigeelementFuncPositionValue);
        PutU16(r, 4, 5);
        PutU16(r, 6, uint16_t(v++ % 100));
        b.Deliver(kDispSetAnzeigeelementFuncPositionValue, r);
        state.SetIterationTime(b.lastSeconds);
    }
}
BENCHMARK(BM_ElementUpdateFromSocketToZoom3)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ThousandPagesMemory(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        for (uint16_t i = 0; i < 50; ++i)  // warm: every slot has grown to its size
            b.remote.Receive(kDispSetPageData, WorstPage(i));
        const long before = ResidentKb();
        for (uint16_t i = 0; i < 1000; ++i)
            b.remote.Receive(kDispSetPageData, WorstPage(i));
        state.counters["rss_growth_kb"] = double(ResidentKb() - before);
    }
}
BENCHMARK(BM_ThousandPagesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
