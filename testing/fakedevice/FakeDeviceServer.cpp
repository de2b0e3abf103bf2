// The emulated device as a program of its own, for trying Anvira by hand or under a virtual
// display: it listens on fixed ports of 127.0.0.1 and answers as the display device does.
#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/fakedevice/DemoDevice.h"
#include "testing/fakedevice/FakeDevice.h"

namespace {

// Printed to standard output for --help or -h with exit code 0, and appended to every argument
// error on standard error with exit code 2.
const char kUsage[] =
    "usage: fakedevice_server [--demo [--drop-after s | --silent-after s]]\n"
    "                         [remote-port config-port firmware-port [answer-delay-ms [firmware-id]]]\n"
    "       fakedevice_server --help\n"
    "\n"
    "Plays the display device's network module on 127.0.0.1: the remote, configuration and\n"
    "firmware connections (default ports 3261 3262 3263, no answer delay, firmware id 0). It\n"
    "accepts every authorization and answers settings, data-logger, project and firmware\n"
    "requests from its emulated memory; a downloaded project can be read back.\n"
    "\n"
    "  --demo   after each remote authorization send the start-up page and a page of 16\n"
    "           display elements, echo every touch, change one element's value every second,\n"
    "           and hold a network setup and a data-logger channel with datapoints\n"
    "  --drop-after s\n"
    "           with --demo: drop each authorized remote connection after s seconds\n"
    "  --silent-after s\n"
    "           with --demo: fall silent on each authorized remote connection after s\n"
    "           seconds (no value changes, heartbeats or touch echoes until the next one)\n"
    "  --help   print this text and exit\n"
    "\n"
    "Requests are listed on standard error. Stop it with Ctrl+C.\n";

// A whole decimal or 0x-hexadecimal number within max; false for anything else.
bool Number(const char* text, long max, long& value) {
    // Base 0 lets strtol choose the base from the prefix: 0x gives hexadecimal, a leading 0 gives
    // octal, and anything else is decimal.
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    // errno catches an out-of-range number, end == text refuses an empty string, and *end refuses
    // trailing text such as "12x". The sign test refuses "-1", which strtol itself accepts.
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool demo = false;
    long dropAfter = 0, silentAfter = 0;
    std::vector<long> numbers;
    for (int i = 1; i < argc; ++i) {
        long v = 0;
        // Worked out before the chain so that one branch handles both timing flags and then picks
        // which variable receives the value.
        const bool drop = std::strcmp(argv[i], "--drop-after") == 0;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (drop || std::strcmp(argv[i], "--silent-after") == 0) {
            // The flag needs a following value from 1 to 86400. Zero is refused, so a value of 0
            // can later mean "not given".
            if (i + 1 >= argc || !Number(argv[i + 1], 86400, v) || v == 0) {
                std::fprintf(stderr, "fakedevice_server: %s needs a number of seconds from 1 to 86400\n\n%s", argv[i],
                             kUsage);
                return 2;
            }
            (drop ? dropAfter : silentAfter) = v;
            // Skips the value just consumed, so it is not read again as a positional number.
            ++i;
        } else if (numbers.size() < 5 && Number(argv[i], numbers.size() == 3 ? 60000 : 0xFFFF, v)) {
            numbers.push_back(v);
        } else {
            std::fprintf(stderr, "fakedevice_server: unexpected argument \"%s\"\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // Relies on 0 meaning "not given". It refuses a timing flag without --demo, and it refuses
    // both timing flags together.
    if ((dropAfter || silentAfter) && (!demo || (dropAfter && silentAfter))) {
        std::fprintf(stderr, "fakedevice_server: --drop-after or --silent-after goes with --demo, one of them\n\n%s",
                     kUsage);
        return 2;
    }
    // Accepts 0, 3, 4 or 5 numbers; with 0 the ports fall back to 3261, 3262 and 3263 through arg.
    if (numbers.size() == 1 || numbers.size() == 2) {
        std::fprintf(stderr, "fakedevice_server: give all three ports or none\n\n%s", kUsage);
        return 2;
    }
    auto arg = [&](std::size_t i, long fallback) { return numbers.size() > i ? numbers[i] : fallback; };

    QCoreApplication app(argc, argv);
    // A port number of 0 can be passed here, and the banner below prints whatever Port reports.
    // The server test starts the program with "0 0 0" and reads the real ports back from that
    // banner.
    fakedevice::TFakeDevice device({uint16_t(arg(0, 3261)), uint16_t(arg(1, 3262)), uint16_t(arg(2, 3263))});
    for (fakedevice::TChannel c : {fakedevice::TChannel::Remote, fakedevice::TChannel::Config, fakedevice::TChannel::Firmware})
        if (device.Port(c) == 0) {
            std::fprintf(stderr, "fakedevice_server: a port could not be opened (in use?)\n");
            return 1;
        }
    device.EmulateDevice();
    device.SetAnswerDelay(int(arg(3, 0)));
    // The command-line firmware id goes into the second field; it defaults to 0.
    device.SetSystemInfo({1, uint16_t(arg(4, 0)), 0x200000});
    device.OnRequest = [](const fakedevice::TRequest& r) {
        std::fprintf(stderr, "request %d 0x%04X %zu bytes\n", int(r.channel), unsigned(r.code), r.body.size());
        // Each 16-bit value is read low byte first, so a body of {40,0,50,0,2,0} prints "touch
        // 40,50 kind 2".
        if (r.code == 0x50B0 && r.body.size() == 6)  // a touch: x, y and kind as the PC sent them
            std::fprintf(stderr, "touch %u,%u kind %u\n", unsigned(r.body[0] | r.body[1] << 8),
                         unsigned(r.body[2] | r.body[3] << 8), unsigned(r.body[4] | r.body[5] << 8));
    };
    // Declared outside the if so that both the demo and the timer live until app.exec returns; the
    // timer's lambda holds screen by reference.
    std::unique_ptr<fakedevice::TDemoDevice> screen;
    QTimer ticks;
    if (demo) {
        screen = std::make_unique<fakedevice::TDemoDevice>(device);
        screen->DropAfter(int(dropAfter));
        screen->SilentAfter(int(silentAfter));
        // One tick every 1000 ms, so the tick counts handed to DropAfter and SilentAfter act as
        // seconds.
        QObject::connect(&ticks, &QTimer::timeout, [&] { screen->Tick(); });
        ticks.start(1000);
    }
    // This is the first line on standard error, and the server test parses the three ports from
    // it, so its form must stay in step with that test's pattern.
    std::fprintf(stderr, "fake device%s on 127.0.0.1:%d %d %d\n", demo ? " (demo)" : "",
                 device.Port(fakedevice::TChannel::Remote), device.Port(fakedevice::TChannel::Config),
                 device.Port(fakedevice::TChannel::Firmware));
    return app.exec();
}
