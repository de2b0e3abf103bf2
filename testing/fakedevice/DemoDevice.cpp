#include "testing/fakedevice/DemoDevice.h"

#include <cmath>
#include <vector>

#include "testing/fakedevice/DeviceScreen.h"

namespace fakedevice {

namespace {

// The device's network setup: 127.0.0.1/8 on its own ports, no DHCP, the name "Demo".
Bytes NetworkSetup(const TFakeDevice& device) {
    Bytes r(39, 0);
    PutU32(r, 0, 0x7F000001);
    PutU32(r, 4, 0xFF000000);
    PutU16(r, 16, uint16_t(device.Port(TChannel::Remote)));
    PutU16(r, 18, uint16_t(device.Port(TChannel::Config)));
    PutU16(r, 20, uint16_t(device.Port(TChannel::Firmware)));
    PutText(r, 23, "Demo");
    return r;
}

// Hourly datapoints of 15 January 2024: a temperature around 21 degrees with its minimum and
// maximum, each as the 38 bytes from record offset 8 on.
std::vector<Bytes> Datapoints() {
    std::vector<Bytes> points;
    for (int hour = 0; hour < TDemoDevice::kDatapoints; ++hour) {
        Bytes p(38, 0);
        p[0] = 24;                     // year within the century
        p[2] = 1;                      // month
        p[3] = uint8_t(hour);
        p[4] = uint8_t(15 << 1);       // day of the month in bits 1 to 7
        p[5] = 0;                      // minute
        const float mean = 21.0f + 2.0f * float(std::sin(hour * 3.14159265 / 12.0));
        PutF32(p, 8, mean);
        PutF32(p, 20, mean - 0.5f);
        PutF32(p, 32, mean + 0.5f);
        PutU16(p, 36, 1);              // valid
        points.push_back(p);
    }
    return points;
}

} // namespace

TDemoDevice::TDemoDevice(TFakeDevice& device)
    : device_(device), value_(TDeviceScreen::Element(kElement).value) {
    device_.EmulateDevice();
    device_.ScriptDisplay(TDeviceScreen::Script(), true);
    Speak();
    device_.SetNetworkRecord(NetworkSetup(device_));
    device_.SetDataloggerChannel(kDataloggerChannel, Datapoints());
}

void TDemoDevice::Speak() {
    silent_ = false;
    device_.SetTouchEcho(TTouchEcho::AtOnce);
    device_.StartHeartbeats(kHeartbeatMs);
}

bool TDemoDevice::Tick() {
    if (!device_.Authorized(TChannel::Remote))
        return false;
    if (device_.Connections(TChannel::Remote) != connection_) {
        // A new remote connection: its own count, and the device speaks again.
        connection_ = device_.Connections(TChannel::Remote);
        ticks_ = 0;
        if (silent_)
            Speak();
    }
    ++ticks_;
    if (silent_)
        return false;
    if (dropAfter_ > 0 && ticks_ == dropAfter_) {
        device_.Drop(TChannel::Remote);
        return false;
    }
    if (silentAfter_ > 0 && ticks_ == silentAfter_) {
        silent_ = true;
        device_.StopHeartbeats();
        device_.SetTouchEcho(TTouchEcho::Never);
        return false;
    }
    value_ = uint16_t(value_ + kStep > 100 ? 0 : value_ + kStep);
    device_.SendDisplayRecord(kDispPositionValueCode, TDeviceScreen::PositionValue(kElement, value_));
    return true;
}

} // namespace fakedevice
