#pragma once
// The serial port of the programs: a termios port opened by the Windows name "COMn".
//
// - "COMn" is mapped to a device path by the registry value "COMn" of the key
//   HKEY_LOCAL_MACHINE\SOFTWARE\Anvira\SerialPorts (for example "COM3" = "/dev/ttyUSB0");
//   a port without a value is /dev/ttyS<n-1>, as the PC's own ports are numbered.
// - The line is raw 8N1 without flow control; the port is opened exclusively (TIOCEXCL and an
//   advisory lock, so that a second open of the same device fails as on Windows; a device another
//   program holds exclusively is busy also for a privileged open).
// - A device that another program holds open without either (as cat or a terminal program
//   does) is busy as well, where we can see it: the open looks through /proc/<pid>/fd of the
//   other processes for a descriptor on the same terminal that can read or write it (one
//   opened with O_PATH cannot; /proc/<pid>/fdinfo tells). Not seen are processes whose
//   descriptors this user may not read (other users' unless privileged, those hidden by the
//   mount of /proc), processes of another pid namespace, and a program that opens the device
//   after us past the exclusive flag (a privileged one).
// - Reads and writes are non-blocking underneath and wait through poll() with a time-out.
// - A baud rate without a termios constant is set through termios2 (BOTHER); a driver that
//   refuses it makes the open fail with TSerialError::BaudRate.
// - DTR and RTS go through ILineControl: a pseudo-terminal has no modem lines, so the
//   default control reports false there and tests install their own.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class TSerialError {
    None,
    NotFound,      // the device does not exist
    Busy,          // in use by another open, or access denied
    OpenFailed,    // any other failure of open()
    NotATerminal,  // the device takes no line settings
    BaudRate,      // the baud rate is refused by the driver
};

// The modem control lines of a port.
class ILineControl {
public:
    virtual ~ILineControl() = default;
    // Raise (true) or drop (false) the line; false when the port cannot do it.
    virtual bool SetDtr(int fd, bool on) = 0;
    virtual bool SetRts(int fd, bool on) = 0;
};

// The modem lines of a real port through TIOCMBIS/TIOCMBIC.
ILineControl& ModemLineControl();

// The device path of port n (1 for COM1); empty for 0.
std::string SerialDevicePath(unsigned port);
// Stores the mapping of port n in the registry (what a set-up dialog or a test does).
bool SetSerialDevicePath(unsigned port, const std::string& path);

// Another process that has the terminal of fd open ("name (PID n)"), from the descriptors in
// /proc that this process may read; empty when none is seen. Descriptors of this process itself
// do not count, nor do those opened with O_PATH, which can neither read nor write.
std::string OtherOpenerOf(int fd);
// Whether a descriptor can read or write its file, by the text of its /proc/<pid>/fdinfo entry:
// false only when its flags hold O_PATH. A text without readable flags (an entry that could not
// be read, cut short or of another kind) counts as reading and writing.
bool FdinfoReadsOrWrites(const std::string& fdinfo);

class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort() { Close(); }
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens the device path raw 8N1 at the baud rate, discards what is queued. A failure
    // leaves the port closed and is reported by LastError().
    bool Open(const std::string& path, uint32_t baud);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    TSerialError LastError() const { return error_; }
    // The errno of the last failed step, for messages.
    int LastErrno() const { return errno_; }
    // The other program that has the device open when the last open was refused for it, as its
    // name and process id ("cat (PID 1234)"); empty otherwise.
    const std::string& Holder() const { return holder_; }
    const std::string& Path() const { return path_; }
    uint32_t Baud() const { return baud_; }

    // Writes all bytes or gives up after timeoutMs; the number written.
    size_t Write(const void* data, size_t size, uint32_t timeoutMs);
    // Reads up to size bytes: waits at most firstMs for the first byte and at most gapMs for
    // each further one (Windows' total and interval time-outs); the number read.
    size_t Read(void* data, size_t size, uint32_t firstMs, uint32_t gapMs);
    // Bytes received and waiting.
    size_t RxCount() const;
    // Waits up to timeoutMs for received bytes; true when some are waiting.
    bool WaitReadable(uint32_t timeoutMs) const;
    // Discards both queues.
    void Purge();

    // The lines' control (not owned); nullptr restores ModemLineControl().
    void SetLineControl(ILineControl* control) { lines_ = control ? control : &ModemLineControl(); }
    bool SetDtr(bool on);
    bool SetRts(bool on);

    // True when baud has a termios constant (the others need BOTHER).
    static bool HasBaudConstant(uint32_t baud);

private:
    bool Fail(TSerialError error, int err);
    void ReleaseExclusive();

    int fd_ = -1;
    bool exclusive_ = false;  // this object set the terminal's exclusive flag
    TSerialError error_ = TSerialError::None;
    int errno_ = 0;
    std::string holder_;
    std::string path_;
    uint32_t baud_ = 0;
    ILineControl* lines_ = &ModemLineControl();
};

} // namespace platform
