#pragma once
// A device's screen as records in the device's layout (set-up, colours, windows, a start-up page
// and a page of 16 elements), as the emulated device sends it, with the texts and the symbol it
// refers to put into a test's flash image.
#include "app/connect/tests/RemoteTestSupport.h"
#include "testing/fakedevice/DeviceScreen.h"

namespace remotetest {

constexpr uint32_t kHeading = fakedevice::TDeviceScreen::kHeading;
constexpr uint32_t kLabels = fakedevice::TDeviceScreen::kLabels;
constexpr uint32_t kSymbol = fakedevice::TDeviceScreen::kSymbol;

struct TDeviceScreen : fakedevice::TDeviceScreen {
    static void FillFlash(TFlash& flash) {
        for (const auto& [address, bytes] : Flash())
            flash.Raw(address, bytes);
    }
};

} // namespace remotetest
