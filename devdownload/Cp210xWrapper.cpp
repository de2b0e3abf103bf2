/*
 * Lists USB serial bridges from sysfs and gives each one a COM port number by registering its
 * device path. List walks the tty class and follows each tty's device link up to the directory
 * holding idVendor and idProduct. It returns the bridges sorted by tty name, so an index means the
 * same bridge while the devices do not change. GetNumDevices, GetDeviceInfo and GetComPort each
 * rebuild that list, and SearchBridgePort chains them for one pair of ids.
 */
#include "devdownload/Cp210xWrapper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "devdownload/Texts.h"
#include "platform/serial/SerialPort.h"

namespace istren {
namespace fs = std::filesystem;
namespace {

constexpr unsigned kFirstMappedPort = 10;  // below lie the PC's own ports
constexpr unsigned kLastPort = 255;

// An explicit root wins, then a non-empty environment variable, then the fallback.
std::string FromEnv(const std::string& given, const char* var, const char* fallback) {
    if (!given.empty()) return given;
    const char* v = std::getenv(var);
    return v && *v ? v : fallback;
}

// The first line of a small sysfs attribute, without its line end; false when unreadable.
bool ReadAttribute(const fs::path& file, std::string& out) {
    // At most 127 bytes are read; an empty file gives an empty string and true.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    char buf[128];
    in.read(buf, sizeof buf - 1);
    std::string s(buf, size_t(in.gcount()));
    const size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) s.resize(end);
    out = s;
    return true;
}

bool ParseId(const std::string& text, uint16_t& id) {
    // Exactly four hex digits in either case, e.g. 1a2b gives 0x1A2B.
    if (text.size() != 4) return false;
    unsigned v = 0;
    for (char c : text) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    id = uint16_t(v);
    return true;
}

bool Inside(const fs::path& p, const fs::path& root) {
    // Compares whole path components, so /sys/ab is not inside /sys/a, while a path equal to root
    // counts as inside.
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

// A tty name that is safe as a file name below the device folder.
bool SafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos;
}

} // namespace

TCp210xWrapper::TCp210xWrapper(std::string sysRoot, std::string devRoot)
    : sys_(FromEnv(sysRoot, "ANVIRA_SYSFS_ROOT", "/sys")), dev_(FromEnv(devRoot, "ANVIRA_DEV_ROOT", "/dev")) {}

std::vector<TCp210xWrapper::TBridge> TCp210xWrapper::List() const {
    std::vector<TBridge> out;
    std::error_code ec;
    // The root is resolved like the device links below, so Inside compares both in the same form;
    // an error while listing ends the scan with the bridges found so far.
    const fs::path root = fs::weakly_canonical(sys_, ec);
    if (ec) return out;
    fs::directory_iterator it(root / "class" / "tty", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!SafeName(name)) continue;
        std::error_code e2;
        fs::path dir = fs::canonical(it->path() / "device", e2);
        // A tty without a device link, or one leading outside the root, is skipped.
        if (e2 || !Inside(dir, root)) continue;
        // Up to the USB device that carries the ids, never above the root.
        for (; Inside(dir, root) && dir != root; dir = dir.parent_path()) {
            std::string v, p;
            if (ReadAttribute(dir / "idVendor", v) && ReadAttribute(dir / "idProduct", p)) {
                TBridge b;
                b.tty = name;
                // Ids that are not four hex digits drop this tty instead of trying a higher
                // directory.
                if (!ParseId(v, b.vid) || !ParseId(p, b.pid)) break;
                ReadAttribute(dir / "serial", b.serial);
                // Cut so the string and its terminator fit the device-string buffer of
                // GetDeviceInfo.
                if (b.serial.size() > kDeviceStringSize - 1) b.serial.resize(kDeviceStringSize - 1);
                out.push_back(b);
                break;
            }
            if (dir.parent_path() == dir) break;
        }
    }
    std::sort(out.begin(), out.end(), [](const TBridge& a, const TBridge& b) { return a.tty < b.tty; });
    return out;
}

int32_t TCp210xWrapper::GetNumDevices(uint32_t* pCount) {
    if (!pCount) return CP210x_INVALID_PARAMETER;
    *pCount = uint32_t(List().size());
    return CP210x_SUCCESS;
}

int32_t TCp210xWrapper::GetDeviceInfo(int32_t index, uint16_t* pVid, uint16_t* pPid, char* pDeviceString) {
    if (!pVid || !pPid || !pDeviceString) return CP210x_INVALID_PARAMETER;
    const auto list = List();
    if (index < 0 || size_t(index) >= list.size()) return CP210x_DEVICE_NOT_FOUND;
    const TBridge& b = list[size_t(index)];
    *pVid = b.vid;
    *pPid = b.pid;
    // Copies the terminator too; the buffer must hold kDeviceStringSize bytes.
    std::memcpy(pDeviceString, b.serial.c_str(), b.serial.size() + 1);
    return CP210x_SUCCESS;
}

int32_t TCp210xWrapper::GetComPort(uint16_t vid, uint16_t pid, const char* pDeviceString) {
    if (!pDeviceString) return -1;
    // strnlen keeps the scan within kDeviceStringSize - 1 bytes when the buffer has no terminator.
    std::string wanted(pDeviceString, strnlen(pDeviceString, kDeviceStringSize - 1));
    // Bridges alike in ids and device string (or without one) cannot be told apart by them: the
    // last match is taken, as the search takes the last matching index.
    std::string tty;
    for (const TBridge& b : List())
        if (b.vid == vid && b.pid == pid && b.serial == wanted) tty = b.tty;
    if (tty.empty()) return -1;
    const std::string path = (fs::path(dev_) / tty).string();
    // A number that already leads to this device is kept; otherwise the first free one.
    for (unsigned n = kFirstMappedPort; n <= kLastPort; ++n)
        if (platform::SerialDevicePath(n) == path) return int32_t(n);
    // A number whose path is still its default /dev/ttyS<n-1> counts as free, e.g. 10 while it
    // names /dev/ttyS9; a failed registration gives -1.
    for (unsigned n = kFirstMappedPort; n <= kLastPort; ++n)
        if (platform::SerialDevicePath(n) == "/dev/ttyS" + std::to_string(n - 1))
            return platform::SetSerialDevicePath(n, path) ? int32_t(n) : -1;
    return -1;
}

TBridgeSearch SearchBridgePort(TCp210xWrapper& wrapper, uint16_t vid, uint16_t pid) {
    TBridgeSearch result;
    uint32_t count = 0;
    const int32_t status = wrapper.GetNumDevices(&count);
    // An enumeration error is returned as the status, with the port left at its default.
    if (status != TCp210xWrapper::CP210x_SUCCESS) {
        result.status = status;
        return result;
    }
    // Every matching bridge is mapped, and the last one mapped sets port and status; without one
    // both keep their defaults.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t v = 0, p = 0;
        char text[TCp210xWrapper::kDeviceStringSize] = {};
        if (wrapper.GetDeviceInfo(int32_t(i), &v, &p, text) != TCp210xWrapper::CP210x_SUCCESS) continue;
        // Only a bridge with the configured ids gets a port number of its own.
        if (v != vid || p != pid) continue;
        const int32_t port = wrapper.GetComPort(v, p, text);
        if (port != -1) {
            result.port = port;
            result.status = TCp210xWrapper::CP210x_SUCCESS;
        }
    }
    return result;
}

const std::string& Cp210xStatusText(int32_t status) {
    // A static empty string lets unknown codes, success included, return a reference that stays
    // valid.
    static const std::string none;
    switch (status) {
    case TCp210xWrapper::CP210x_INVALID_HANDLE: return Text(TXT_UNGUELTIGES_HANDLE);
    case TCp210xWrapper::CP210x_INVALID_PARAMETER: return Text(TXT_UNGUELTIGER_PARAMETER);
    case TCp210xWrapper::CP210x_DEVICE_IO_FAILED: return Text(TXT_KEINE_KOMMUNIKATION);
    case TCp210xWrapper::CP210x_DEVICE_NOT_FOUND: return Text(TXT_KEIN_GERAET);
    default: return none;
    }
}

} // namespace istren
