#include "platform/serial/SerialPort.h"

// The kernel's termios2 interface: glibc's <termios.h> has no BOTHER, and the two headers
// cannot be mixed, so the whole port uses the kernel's records.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/profile/Registry.h"

namespace platform {
namespace {

constexpr const char* kPortKey = "SOFTWARE\\Anvira\\SerialPorts";

struct BaudConstant {
    uint32_t baud;
    unsigned constant;
};
constexpr BaudConstant kBauds[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

class TModemLines : public ILineControl {
public:
    bool SetDtr(int fd, bool on) override { return Set(fd, TIOCM_DTR, on); }
    bool SetRts(int fd, bool on) override { return Set(fd, TIOCM_RTS, on); }

private:
    static bool Set(int fd, int bit, bool on) {
        if (fd < 0) return false;
        return ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
    }
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the events on fd until the deadline; true when they came.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, MsLeft(deadline));
        if (r > 0) return (p.revents & (events | POLLERR | POLLHUP)) != 0;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The majors of the Unix98 pseudo-terminal slaves: their numbers count within one devpts
// instance, so a slave of another instance may carry the same device number.
bool IsPtySlave(unsigned major) { return major >= 136 && major < 144; }

// A directory listing that closes itself.
struct Dir {
    explicit Dir(const std::string& path) : d(::opendir(path.c_str())) {}
    ~Dir() {
        if (d) ::closedir(d);
    }
    DIR* d;
};

bool IsNumber(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::string ProcessName(const std::string& pid) {
    char name[64] = {};
    const int fd = ::open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (n > 0) name[n] = 0;
        if (char* lf = std::strchr(name, '\n')) *lf = 0;
    }
    // The name is the program's own choice of bytes: only printable ASCII goes into a message.
    for (char* c = name; *c; ++c)
        if (*c < 0x20 || *c > 0x7E) *c = '?';
    return std::string(*name ? name : "?") + " (PID " + pid + ")";
}

// The text of /proc/<pid>/fdinfo/<fd>; empty when it cannot be read.
std::string FdinfoText(const std::string& pid, const char* fd) {
    const int info = ::open(("/proc/" + pid + "/fdinfo/" + fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) return {};
    char text[512];
    ssize_t n;
    do n = ::read(info, text, sizeof text);
    while (n < 0 && errno == EINTR);
    ::close(info);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

} // namespace

bool FdinfoReadsOrWrites(const std::string& fdinfo) {
    // The flags line of the kernel: "flags:\t<octal>".
    std::size_t at = fdinfo.rfind("flags:", 0) == 0 ? 0 : fdinfo.find("\nflags:");
    if (at == std::string::npos) return true;
    at = fdinfo.find(':', at) + 1;
    while (at < fdinfo.size() && (fdinfo[at] == '\t' || fdinfo[at] == ' ')) ++at;
    // At most the 11 digits of 32 bits.
    uint64_t flags = 0;
    int digits = 0;
    for (; at < fdinfo.size() && fdinfo[at] >= '0' && fdinfo[at] <= '7'; ++at, ++digits)
        flags = flags * 8 + unsigned(fdinfo[at] - '0');
    if (digits == 0 || digits > 11 || (at < fdinfo.size() && fdinfo[at] != '\n')) return true;
    return (flags & O_PATH) == 0;
}

std::string OtherOpenerOf(int fd) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0 || !S_ISCHR(mine.st_mode)) return {};
    const std::string self = std::to_string(::getpid());
    Dir proc("/proc");
    if (!proc.d) return {};
    while (const dirent* p = ::readdir(proc.d)) {
        if (!IsNumber(p->d_name) || self == p->d_name) continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        Dir list(fds);   // not readable for another user's process without privilege
        if (!list.d) continue;
        while (const dirent* f = ::readdir(list.d)) {
            if (!IsNumber(f->d_name)) continue;
            const std::string link = fds + "/" + f->d_name;
            // Only descriptors of files: sockets, pipes and the like name no path.
            char target[8];
            if (::readlink(link.c_str(), target, sizeof target) <= 0 || target[0] != '/') continue;
            // The cached attributes serve: a file on a network share is not asked for.
            struct statx other {};
            if (::statx(AT_FDCWD, link.c_str(), AT_STATX_DONT_SYNC, STATX_TYPE, &other) != 0) continue;
            if (!S_ISCHR(other.stx_mode)) continue;
            if (::makedev(other.stx_rdev_major, other.stx_rdev_minor) != mine.st_rdev) continue;
            if (IsPtySlave(other.stx_rdev_major) &&
                ::makedev(other.stx_dev_major, other.stx_dev_minor) != mine.st_dev)
                continue;
            // A descriptor opened only as a path (O_PATH) can neither read nor write the line.
            if (!FdinfoReadsOrWrites(FdinfoText(p->d_name, f->d_name))) continue;
            return ProcessName(p->d_name);
        }
    }
    return {};
}

ILineControl& ModemLineControl() {
    static TModemLines lines;
    return lines;
}

std::string SerialDevicePath(unsigned port) {
    if (port == 0) return {};
    const std::string name = "COM" + std::to_string(port);
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(kPortKey) && reg.ValueExists(name)) {
        std::string path = reg.ReadString(name);
        if (!path.empty()) return path;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

bool SetSerialDevicePath(unsigned port, const std::string& path) {
    if (port == 0) return false;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kPortKey, true)) return false;
        reg.WriteString("COM" + std::to_string(port), path);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

bool TSerialPort::HasBaudConstant(uint32_t baud) {
    for (const BaudConstant& b : kBauds)
        if (b.baud == baud) return true;
    return false;
}

bool TSerialPort::Fail(TSerialError error, int err) {
    error_ = error;
    errno_ = err;
    if (fd_ >= 0) {
        ReleaseExclusive();
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

// The exclusive flag belongs to the terminal, not to this open: it is cleared for the next
// one, but only by the object that set it; an open refused while another holds the port leaves
// that holder's flag alone.
void TSerialPort::ReleaseExclusive() {
    if (exclusive_) ::ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
}

bool TSerialPort::Open(const std::string& path, uint32_t baud) {
    Close();
    error_ = TSerialError::None;
    errno_ = 0;
    holder_.clear();
    path_ = path;
    baud_ = baud;
    if (baud == 0) return Fail(TSerialError::BaudRate, EINVAL);

    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        int err = errno;
        if (err == ENOENT || err == ENODEV || err == ENXIO) return Fail(TSerialError::NotFound, err);
        if (err == EBUSY || err == EACCES || err == EPERM) return Fail(TSerialError::Busy, err);
        return Fail(TSerialError::OpenFailed, err);
    }
    // TIOCEXCL keeps other processes out (but not a privileged one); the lock covers that
    // and a second open within this process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(TSerialError::Busy, errno);

    termios2 t{};
    if (::ioctl(fd_, TCGETS2, &t) != 0) return Fail(TSerialError::NotATerminal, errno);
    // A privileged open gets past another program's exclusive flag: that port is still the
    // other program's.
    int held = 0;
    if (::ioctl(fd_, TIOCGEXCL, &held) == 0 && held) return Fail(TSerialError::Busy, EBUSY);
    if (::ioctl(fd_, TIOCEXCL) != 0) return Fail(TSerialError::NotATerminal, errno);
    exclusive_ = true;
    // A program that opened it before us without the flag or the lock would share the line and
    // take the answers. (The flag, set now, keeps out the unprivileged ones that come later.)
    holder_ = OtherOpenerOf(fd_);
    if (!holder_.empty()) return Fail(TSerialError::Busy, EBUSY);

    // Raw 8N1: no input or output processing, no echo, no signals, no flow control.
    t.c_iflag = IGNBRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    for (auto& c : t.c_cc) c = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    unsigned constant = 0;
    for (const BaudConstant& b : kBauds)
        if (b.baud == baud) constant = b.constant;
    if (constant) {
        t.c_cflag |= constant;
    } else {
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    }
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    if (::ioctl(fd_, TCSETS2, &t) != 0)
        return Fail(errno == EINVAL ? TSerialError::BaudRate : TSerialError::NotATerminal, errno);
    // A driver may round a free rate to one it can make; more than 2 % off counts as refused.
    termios2 back{};
    if (::ioctl(fd_, TCGETS2, &back) != 0) return Fail(TSerialError::NotATerminal, errno);
    const uint64_t got = back.c_ospeed;
    if (got * 50 < uint64_t(baud) * 49 || got * 50 > uint64_t(baud) * 51) return Fail(TSerialError::BaudRate, EINVAL);
    Purge();
    return true;
}

void TSerialPort::Close() {
    if (fd_ < 0) return;
    ReleaseExclusive();
    ::close(fd_);
    fd_ = -1;
}

size_t TSerialPort::Write(const void* data, size_t size, uint32_t timeoutMs) {
    if (fd_ < 0 || !data) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, p + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        if (!WaitFor(fd_, POLLOUT, deadline)) break;
    }
    return done;
}

size_t TSerialPort::Read(void* data, size_t size, uint32_t firstMs, uint32_t gapMs) {
    if (fd_ < 0 || !data) return 0;
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(firstMs);
    while (done < size) {
        ssize_t n = ::read(fd_, p + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            deadline = Clock::now() + std::chrono::milliseconds(gapMs);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) break;
        if (!WaitFor(fd_, POLLIN, deadline)) break;
    }
    return done;
}

size_t TSerialPort::RxCount() const {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

bool TSerialPort::WaitReadable(uint32_t timeoutMs) const {
    if (fd_ < 0) return false;
    if (RxCount() > 0) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    WaitFor(fd_, POLLIN, deadline);
    if (RxCount() > 0) return true;
    // A hung-up line reports at once and for ever: sleep out the time so callers never spin.
    const int left = MsLeft(deadline);
    if (left > 0) ::poll(nullptr, 0, left);
    return false;
}

void TSerialPort::Purge() {
    if (fd_ >= 0) ::ioctl(fd_, TCFLSH, TCIOFLUSH);
}

bool TSerialPort::SetDtr(bool on) { return lines_->SetDtr(fd_, on); }
bool TSerialPort::SetRts(bool on) { return lines_->SetRts(fd_, on); }

} // namespace platform
