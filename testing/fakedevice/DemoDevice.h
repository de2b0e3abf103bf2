#pragma once
// The demo of fakedevice_server: the emulated device with a screen and some content. After
// every remote authorization it sends its start-up page and the page of 16 display elements
// (TDeviceScreen), it echoes every touch, and each Tick (the server's one-second timer) moves
// the value of one bar element on while a remote connection is authorized. Its configuration
// port holds a network setup on loopback and a data-logger channel with datapoints; project and
// firmware requests are answered from its memory as EmulateDevice does.
#include <cstdint>

#include "testing/fakedevice/FakeDevice.h"

namespace fakedevice {

class TDemoDevice {
public:
    static constexpr uint16_t kElement = 3;        // the bar whose value moves
    static constexpr uint16_t kStep = 10;          // per tick, from 0 to 100 and round again
    static constexpr int kHeartbeatMs = 5000;
    static constexpr int kDataloggerChannel = 0;
    static constexpr int kDatapoints = 24;

    explicit TDemoDevice(TFakeDevice& device);
    // Sends the next value of the element when the remote connection is authorized; true when
    // it was sent.
    bool Tick();
    uint16_t Value() const { return value_; }

    // Faults of remote operation, counted in ticks of each authorized remote connection (0:
    // never): at the given tick the device drops the connection, or it falls silent on it (no
    // value changes, no heartbeats, no touch echoes) until the next connection.
    void DropAfter(int ticks) { dropAfter_ = ticks; }
    void SilentAfter(int ticks) { silentAfter_ = ticks; }
    bool Silent() const { return silent_; }

private:
    void Speak();

    TFakeDevice& device_;
    uint16_t value_;
    int dropAfter_ = 0;
    int silentAfter_ = 0;
    int connection_ = 0;  // the remote connection the ticks count for
    int ticks_ = 0;
    bool silent_ = false;
};

} // namespace fakedevice
