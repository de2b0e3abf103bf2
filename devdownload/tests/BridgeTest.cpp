#include <gtest/gtest.h>

#include <filesystem>

#include "devdownload/Cp210xWrapper.h"
#include "devdownload/Texts.h"
#include "platform/serial/SerialPort.h"
#include "testing/support/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using istren::TCp210xWrapper;

// A small sysfs tree: USB bridges as tty devices below their USB device, and ttys without ids.
class Bridges : public testsupport::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        sys = root + "/sys";
        fs::create_directories(sys + "/class/tty");
        // A PC port and a console: no USB ids above them.
        AddTty("ttyS0", "devices/platform/serial8250/tty/ttyS0");
        fs::create_directories(sys + "/class/tty/tty0");
    }
    // A bridge with its USB device folder usb; the tty hangs below its interface.
    void AddBridge(const std::string& tty, const std::string& usb, const std::string& vid, const std::string& pid,
                   const std::string& serial) {
        const std::string dev = sys + "/devices/pci0000:00/usb1/" + usb;
        fs::create_directories(dev);
        WriteFile(dev + "/idVendor", vid + "\n");
        WriteFile(dev + "/idProduct", pid + "\n");
        if (!serial.empty()) WriteFile(dev + "/serial", serial + "\n");
        AddTty(tty, "devices/pci0000:00/usb1/" + usb + "/" + usb + ":1.0/" + tty);
    }
    void AddTty(const std::string& tty, const std::string& deviceDir) {
        fs::create_directories(sys + "/" + deviceDir + "/tty/" + tty);
        fs::create_directories(sys + "/class/tty/" + tty);
        fs::create_directory_symlink("../../../" + deviceDir, sys + "/class/tty/" + tty + "/device");
    }
    TCp210xWrapper Wrapper() { return TCp210xWrapper(sys, "/dev"); }

    std::string sys;
};

TEST_F(Bridges, NoBridgeIsNotFound) {
    auto w = Wrapper();
    uint32_t count = 99;
    EXPECT_EQ(w.GetNumDevices(&count), 0);
    EXPECT_EQ(count, 0u);
    const auto r = istren::SearchBridgePort(w, 0x10C4, 0xEA60);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.port, -1);
    EXPECT_EQ(istren::Cp210xStatusText(r.status), "Kein Ger\xE4t gefunden");
    // A missing tree is no bridge either.
    TCp210xWrapper none(root + "/nothing", "/dev");
    EXPECT_EQ(istren::SearchBridgePort(none, 0x10C4, 0xEA60).status, 255);
}

TEST_F(Bridges, OneMatchGetsAPortMappedToItsTty) {
    AddBridge("ttyUSB0", "1-1", "10c4", "ea60", "Dyra 0001");
    AddBridge("ttyUSB1", "1-2", "0403", "6001", "FT1");  // another maker's bridge
    auto w = Wrapper();
    uint32_t count = 0;
    ASSERT_EQ(w.GetNumDevices(&count), 0);
    EXPECT_EQ(count, 2u);
    uint16_t vid = 0, pid = 0;
    char text[TCp210xWrapper::kDeviceStringSize];
    ASSERT_EQ(w.GetDeviceInfo(0, &vid, &pid, text), 0);
    EXPECT_EQ(vid, 0x10C4);
    EXPECT_EQ(pid, 0xEA60);
    EXPECT_STREQ(text, "Dyra 0001");
    EXPECT_EQ(w.GetDeviceInfo(2, &vid, &pid, text), 255);

    const auto r = istren::SearchBridgePort(w, 0x10C4, 0xEA60);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.port, 10);
    EXPECT_EQ(platform::SerialDevicePath(10), "/dev/ttyUSB0");
    // Searching again keeps the number; the other bridge got none.
    EXPECT_EQ(istren::SearchBridgePort(w, 0x10C4, 0xEA60).port, 10);
    EXPECT_EQ(platform::SerialDevicePath(11), "/dev/ttyS10");
}

TEST_F(Bridges, OfTwoMatchesTheLastIndexWins) {
    AddBridge("ttyUSB0", "1-1", "10c4", "ea60", "A");
    AddBridge("ttyUSB1", "1-2", "10C4", "EA60", "B");
    auto w = Wrapper();
    const auto r = istren::SearchBridgePort(w, 0x10C4, 0xEA60);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(platform::SerialDevicePath(unsigned(r.port)), "/dev/ttyUSB1");
    // GetComPort looks up whatever ids it is given.
    EXPECT_EQ(w.GetComPort(0x10C4, 0xEA60, "C"), -1);
    EXPECT_EQ(w.GetComPort(0x10C4, 0xEA61, "A"), -1);
    EXPECT_NE(w.GetComPort(0x10C4, 0xEA60, "A"), -1);
}

// Two bridges alike in ids and device string, or both without one: the later one is used, as
// with different strings.
TEST_F(Bridges, OfTwoAlikeBridgesTheLastIndexWins) {
    for (const std::string serial : {"A", ""}) {
        fs::remove_all(sys + "/class/tty/ttyUSB0");
        fs::remove_all(sys + "/class/tty/ttyUSB1");
        fs::remove_all(sys + "/devices/pci0000:00/usb1");
        AddBridge("ttyUSB0", "1-1", "10c4", "ea60", serial);
        AddBridge("ttyUSB1", "1-2", "10c4", "ea60", serial);
        auto w = Wrapper();
        const auto r = istren::SearchBridgePort(w, 0x10C4, 0xEA60);
        ASSERT_EQ(r.status, 0) << serial;
        EXPECT_EQ(platform::SerialDevicePath(unsigned(r.port)), "/dev/ttyUSB1") << serial;
        // The first bridge's tty got no number of its own.
        for (unsigned n = 10; n < 20; ++n) EXPECT_NE(platform::SerialDevicePath(n), "/dev/ttyUSB0") << serial;
    }
}

TEST_F(Bridges, UntrustedAttributesAreChecked) {
    AddBridge("ttyUSB0", "1-1", "10c4x", "ea60", "A");                  // not four hex digits
    AddBridge("ttyUSB1", "1-2", "10c4", "ea60", std::string(200, 'S'));  // long serial string
    // A device link that leaves the tree is not followed.
    fs::create_directories(sys + "/class/tty/ttyUSB2");
    fs::create_directory_symlink(root, sys + "/class/tty/ttyUSB2/device");
    WriteFile(root + "/idVendor", "10c4\n");
    WriteFile(root + "/idProduct", "ea60\n");
    auto w = Wrapper();
    const auto list = w.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tty, "ttyUSB1");
    EXPECT_EQ(list[0].serial, std::string(63, 'S'));
    EXPECT_EQ(istren::SearchBridgePort(w, 0x10C4, 0xEA60).status, 0);
}

TEST(BridgeStatus, TextsOfTheStatuses) {
    EXPECT_EQ(istren::Cp210xStatusText(1), istren::Text(22116));
    EXPECT_EQ(istren::Cp210xStatusText(2), istren::Text(22094));
    EXPECT_EQ(istren::Cp210xStatusText(3), istren::Text(22118));
    EXPECT_EQ(istren::Cp210xStatusText(0), "");
    EXPECT_EQ(istren::Cp210xStatusText(4), "");
}

} // namespace
