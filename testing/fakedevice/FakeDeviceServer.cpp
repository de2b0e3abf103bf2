// The emulated device as a program of its own, for trying Anvira by hand or under a virtual
// display: it listens on fixed ports of 127.0.0.1 and answers as the display device does.
//   fakedevice_server [remote-port config-port firmware-port [answer-delay-ms [firmware-id]]]
// Defaults: 3261 3262 3263, no delay, firmware id 0.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include "testing/fakedevice/FakeDevice.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto arg = [&](int i, long fallback) { return argc > i ? std::strtol(argv[i], nullptr, 0) : fallback; };
    fakedevice::TFakeDevice device({uint16_t(arg(1, 3261)), uint16_t(arg(2, 3262)), uint16_t(arg(3, 3263))});
    device.EmulateDevice();
    device.SetAnswerDelay(int(arg(4, 0)));
    device.SetSystemInfo({1, uint16_t(arg(5, 0)), 0x200000});
    device.OnRequest = [](const fakedevice::TRequest& r) {
        std::fprintf(stderr, "request %d 0x%04X %zu bytes\n", int(r.channel), unsigned(r.code), r.body.size());
    };
    std::fprintf(stderr, "fake device on 127.0.0.1:%d %d %d\n", device.Port(fakedevice::TChannel::Remote),
                 device.Port(fakedevice::TChannel::Config), device.Port(fakedevice::TChannel::Firmware));
    return app.exec();
}
