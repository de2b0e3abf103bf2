#pragma once
// A fake serial device on a pseudo-terminal pair for tests: a thread on the master side reads
// the PC's hex-text frames, hands each payload to a command set and writes its answer back.
// The program under test opens SlavePath() as its serial port.
// Under a test's manual time the device is a peer of the tick source: while a request is on its
// way or waits on its line, while it makes an answer and while the answer is on its way back,
// time stands still, so that no wait of the program under test runs out because the device's
// thread (or the kernel's worker that hands bytes on through the pseudo-terminal) was slow to
// get a core.
//
//   fakeserial::TFakeSerialDevice device;                    // the download command set
//   platform::SetSerialDevicePath(1, device.SlavePath());    // COM1 is the fake (sandboxed registry)
//   ... the PC sends STX "41BE" CR LF ...
//   device.WaitFrames(1);
//   device.Frames()[0].payload                                // {0x41}
//   device.Script(fakeserial::TFault::Silence, 2);            // the next two frames go unanswered
//
// Frame layer (both directions): STX, two hexadecimal digits per byte, the checksum 0xFF minus
// the 8-bit sum of the bytes, CR LF. Bytes before STX are noise and dropped. A frame whose
// text is not hexadecimal or whose checksum is wrong is logged and not answered.
//
// The command layer is pluggable (ICommandSet); TQuor1Commands is the devices' download
// command set with a memory of base and size. Other device families add their own set.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class ManualTimePeer;
}

namespace fakeserial {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;

// 0xFF minus the 8-bit sum of the bytes.
uint8_t Checksum(const Bytes& bytes);
// STX, hex pairs of the bytes and their checksum, CR LF.
std::string EncodeFrame(const Bytes& bytes, bool upperCase = true);

// One frame the PC sent.
struct TFrame {
    std::string text;  // the characters between STX and CR
    Bytes payload;     // the bytes without the checksum (empty when undecodable)
    bool valid = false;
};

// What the command set answers to a payload.
struct TAnswer {
    enum class Kind { None, Ack, Data, Nak };
    Kind kind = Kind::None;
    Bytes data;  // Data: answer code and data bytes; the frame layer adds the checksum
    static TAnswer Nothing() { return {}; }
    static TAnswer Acknowledge() { return {Kind::Ack, {}}; }
    static TAnswer Refuse() { return {Kind::Nak, {}}; }
    static TAnswer Frame(Bytes bytes) { return {Kind::Data, std::move(bytes)}; }
};

class ICommandSet {
public:
    virtual ~ICommandSet() = default;
    // Called on the device thread with the device's lock held.
    virtual TAnswer Handle(const Bytes& payload) = 0;
};

// Faults applied to the next answers, in the order scripted.
enum class TFault {
    Silence,       // no answer to the frame
    BadChecksum,   // the answer's checksum is one off
    LowerCase,     // hex digits in lower case (a valid answer)
    OddLength,     // the last digit before CR is missing
    NonHex,        // a digit is replaced by 'G'
    LoneAck,       // a lone ACK where data are expected
    WrongAddress,  // a data-read answer echoes the address + 1
    LfOnly,        // the answer ends with LF only
    ChecksumAA44,  // the checksum answer carries 0xAA44 (the request's own first bytes)
};

// The devices' download command set: system information, application stop and start,
// watchdog, checksum (0xFFFF minus the byte sum of the range), download start (edmInit fills
// the range), stop, data read and write ('G', 'H') in a memory of base and size, device and
// memory selection, restart and the project id. Between a download start and its stop a data
// write's address is an offset from the announced start (a write past the announced size gets
// no answer); outside a download it is the memory address.
class TQuor1Commands : public ICommandSet {
public:
    TQuor1Commands(uint32_t base = 0, uint32_t size = 0x10000);
    TAnswer Handle(const Bytes& payload) override;

    uint32_t base;
    Bytes memory;            // filled with 0xFF
    uint16_t bootloaderId = 0, hardwareId = 0, firmwareId = 0;
    uint32_t projectId = 0;
    bool applicationRunning = true;
    uint16_t device = 0xFFFF;
    uint8_t memoryType = 0xFF;
    uint32_t downloadStart = 0, downloadSize = 0;
    bool downloadOpen = false;       // between 'E' and 'F'
    int downloadStarts = 0, downloadStops = 0, restarts = 0, watchdogs = 0;
    uint8_t lastWatchdog = 0;
    bool wrongAddressOnce = false;   // set by the device for TFault::WrongAddress
    bool checksumAA44Once = false;   // set by the device for TFault::ChecksumAA44
};

// The display device's boot mode, a raw byte protocol without frames:
//   the byte 0x00 -> the processor id (one byte)
//   then bootBytes raw bytes of the boot program, no answer
//   then flash-driver lines (text up to LF) -> flashAnswer per line; after the end-of-file
//        record (type 01) the erase result eraseAnswer
//   then firmware lines (text up to LF) -> firmwareAnswer per line; after the end-of-file record
//        the device starts the new firmware and answers no further line (afterRestart)
// A line whose byte count does not match its length or whose checksum is wrong is answered
// with badLineAnswer. Faults: silent (no answer) or refused (refusedAnswer) at a 1-based
// firmware line, a delay before each firmware answer (on the tick source: a test's manual time
// runs on meanwhile).
struct TBootMode {
    uint8_t cpuId = 0xC5;
    bool cpuSilent = false;
    size_t bootBytes = 0;
    uint8_t flashAnswer = 0x06;
    uint8_t eraseAnswer = 0x01;
    bool eraseSilent = false;
    uint8_t firmwareAnswer = 0x02;
    uint8_t badLineAnswer = 0x15;
    int silentFirmwareLine = 0;
    int refusedFirmwareLine = 0;
    uint8_t refusedAnswer = 0x15;
    int firmwareDelayMs = 0;

    // What the device got.
    enum class TState { CpuId, Boot, Flash, Firmware, Restarted } state = TState::CpuId;
    std::string boot;                          // the raw boot bytes
    std::vector<std::string> flashLines, firmwareLines;  // without LF
    std::vector<std::string> afterRestart;     // lines behind the firmware's end record
    std::string line;
};

// True when the Intel-HEX line (without LF) has a byte count matching its length and a right
// checksum.
bool IntelHexLineOk(const std::string& line);

class TFakeSerialDevice {
public:
    explicit TFakeSerialDevice(std::unique_ptr<ICommandSet> commands = std::make_unique<TQuor1Commands>());
    ~TFakeSerialDevice();
    TFakeSerialDevice(const TFakeSerialDevice&) = delete;
    TFakeSerialDevice& operator=(const TFakeSerialDevice&) = delete;

    const std::string& SlavePath() const { return slave_; }

    // Queues a fault for the next count answers.
    void Script(TFault fault, int count = 1);
    // Writes bytes to the PC as they are (noise, a late answer).
    void SendRaw(const std::string& bytes);

    std::vector<TFrame> Frames() const;
    size_t FrameCount() const;
    // Waits until n frames came in (at most ms); true when they did.
    bool WaitFrames(size_t n, int ms = 30000) const;
    // Switches to the boot mode (or back to frames with nullptr).
    void EnterBootMode(const TBootMode& mode);
    // The boot mode's state under the device's lock.
    TBootMode BootState() const;
    // Waits until the boot mode got n firmware lines (at most ms).
    bool WaitFirmwareLines(size_t n, int ms = 30000) const;

    // Every byte received and sent so far.
    std::string Received() const;
    std::string Sent() const;
    void ClearLog();

    // The command set, used under the device's lock. A test changes and reads the command
    // set's state only through these, never through a pointer of its own: the device's thread
    // uses it meanwhile.
    template <class F>
    auto With(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(*commands_);
    }
    // The command set as the test's own type T (a command set derived for a test).
    template <class T, class F>
    auto WithCommands(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(dynamic_cast<T&>(*commands_));
    }
    // The command set as type T behind a pointer that holds the device's lock while the
    // expression it is used in runs: commands->memory[0] = 1 is one change under the lock (a
    // second use inside the same expression shares it). Not for a reference kept past the
    // expression, nor with a call of the device's own inside it.
    template <class T>
    class Locked {
    public:
        class Access {
        public:
            Access(TFakeSerialDevice& device, T* commands) : device_(device), commands_(commands) {
                if (device.accessOwner_.load() == std::this_thread::get_id()) return;
                lock_ = std::unique_lock<std::mutex>(device.mutex_);
                device.accessOwner_ = std::this_thread::get_id();
            }
            ~Access() {
                if (lock_.owns_lock()) device_.accessOwner_ = std::thread::id();
            }
            Access(const Access&) = delete;
            Access& operator=(const Access&) = delete;
            T* operator->() const { return commands_; }

        private:
            TFakeSerialDevice& device_;
            std::unique_lock<std::mutex> lock_;
            T* commands_;
        };
        Locked() = default;
        explicit Locked(TFakeSerialDevice* device) : device_(device) {}
        Access operator->() const { return Access(*device_, &dynamic_cast<T&>(*device_->commands_)); }

    private:
        TFakeSerialDevice* device_ = nullptr;
    };
    template <class T>
    Locked<T> LockedCommands() {
        return Locked<T>(this);
    }
    // The download command set (the default); nullptr for another one.
    template <class F>
    auto WithQuor1(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(dynamic_cast<TQuor1Commands&>(*commands_));
    }

private:
    void Run();
    void OnFrame(const std::string& text);
    void WriteAll(const std::string& bytes);
    void OnBootByte(char c, std::unique_lock<std::mutex>& lock);
    bool Busy() const;
    void Delay(std::unique_lock<std::mutex>& lock, int ms);

    std::unique_ptr<TBootMode> boot_;

    int master_ = -1;
    int slaveHold_ = -1;   // keeps the line alive while the PC has the port closed
    std::string slave_;
    std::unique_ptr<ICommandSet> commands_;
    mutable std::mutex mutex_;
    std::atomic<std::thread::id> accessOwner_{};  // the thread whose Locked access holds the lock
    mutable std::condition_variable changed_;
    std::vector<TFrame> frames_;
    std::deque<TFault> faults_;
    std::string received_, sent_;
    std::string collecting_;
    bool inFrame_ = false;
    bool stop_ = false;
    std::atomic<bool> busy_{false};   // from a request seen on the line until its answer is out
    std::unique_ptr<platform::ManualTimePeer> peer_;
    std::thread thread_;
};

} // namespace fakeserial
