#pragma once
// Finds the serial port of the display device's USB serial bridge. Linux lists the bridges as
// tty devices under sysfs: <sys>/class/tty/<name>/device leads to the USB device, whose
// idVendor, idProduct and serial files give the ids and the device string. A bridge's port is
// reached by a "COMn" number: GetComPort maps a free number to <dev>/<name> (the registry's
// port map, see platform/serial) and returns it. Both roots are relocatable (constructor or
// ANVIRA_SYSFS_ROOT and ANVIRA_DEV_ROOT), so a small folder tree serves as a test fixture.
#include <cstdint>
#include <string>
#include <vector>

namespace istren {

class TCp210xWrapper {
public:
    // Statuses of the bridge calls.
    enum : int32_t {
        CP210x_SUCCESS = 0,
        CP210x_INVALID_HANDLE = 1,
        CP210x_INVALID_PARAMETER = 2,
        CP210x_DEVICE_IO_FAILED = 3,
        CP210x_DEVICE_NOT_FOUND = 255,
    };
    static constexpr size_t kDeviceStringSize = 64;  // text and terminator

    // Empty roots take the environment's, else "/sys" and "/dev".
    explicit TCp210xWrapper(std::string sysRoot = "", std::string devRoot = "");

    // The number of USB serial bridges; the count is written only on success.
    int32_t GetNumDevices(uint32_t* pCount);
    // Vendor id, product id and device string (at most 63 characters and a terminator, so the
    // buffer holds kDeviceStringSize bytes) of the bridge at index; outputs only on success.
    int32_t GetDeviceInfo(int32_t index, uint16_t* pVid, uint16_t* pPid, char* pDeviceString);
    // The "COMn" number of the bridge with these ids and device string, mapped to its tty
    // device; -1 when there is none or it cannot be mapped.
    int32_t GetComPort(uint16_t vid, uint16_t pid, const char* pDeviceString);

    struct TBridge {
        std::string tty;     // name under class/tty
        uint16_t vid = 0, pid = 0;
        std::string serial;  // at most 63 characters
    };
    // The bridges, in the order of their tty names.
    std::vector<TBridge> List() const;

    const std::string& SysRoot() const { return sys_; }
    const std::string& DevRoot() const { return dev_; }

private:
    std::string sys_, dev_;
};

// The automatic port search: the bridges whose ids equal vid and pid; the last matching
// index wins. status: 0 on a match, 255 when none matched, or the status of a failed count.
struct TBridgeSearch {
    int32_t status = TCp210xWrapper::CP210x_DEVICE_NOT_FOUND;
    int32_t port = -1;
};
TBridgeSearch SearchBridgePort(TCp210xWrapper& wrapper, uint16_t vid, uint16_t pid);

// The text of a failed bridge status for the information box; "" for the others.
const std::string& Cp210xStatusText(int32_t status);

} // namespace istren
