/*
 * Runs a fake serial device over a pseudo-terminal pair: a background thread polls the master side
 * and, under the device's mutex, either splits bytes into STX…CR frames or feeds them one at a
 * time to the boot-mode byte protocol. Each frame is hex-decoded, checksum-checked and logged. The
 * next queued fault is then taken, the command set's answer is encoded, and the fault may alter it
 * before it is written. TQuor1Commands keeps a flat memory image at a base address, plus counters
 * that tests read back. Test threads reach the logs, fault queue and boot state only through
 * mutex-guarded accessors, and their waits wake on the condition variable that Run notifies after
 * each read batch.
 */
#include "testing/fakeserial/FakeSerial.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

#include "platform/Tick.h"

namespace fakeserial {
namespace {

// Returns -1 for any character outside 0-9, A-F and a-f, which lets DecodeHex reject the whole
// text.
int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Clears out first, so a failed decode can leave a partial prefix but never stale bytes. An odd
// length or any non-hex digit fails; for example "41BE" gives {0x41, 0xBE}.
bool DecodeHex(const std::string& text, Bytes& out) {
    out.clear();
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        int h = Nibble(text[i]), l = Nibble(text[i + 1]);
        if (h < 0 || l < 0) return false;
        out.push_back(uint8_t(h * 16 + l));
    }
    return true;
}

// Big-endian 24-bit value from b[at..at+2]; every caller checks the payload length first, so the
// indices stay in range. Example: {0x00, 0x10, 0x80} gives 0x1080.
uint32_t Get3(const Bytes& b, size_t at) { return uint32_t(b[at]) << 16 | uint32_t(b[at + 1]) << 8 | b[at + 2]; }

} // namespace

// Because the sum wraps modulo 256, running Checksum over data followed by its own checksum byte
// gives 0 ((S + 0xFF - S) is 0xFF, and 0xFF - 0xFF is 0), which is what OnFrame tests. Example:
// {0x41} gives 0xBE.
uint8_t Checksum(const Bytes& bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = uint8_t(sum + b);
    return uint8_t(0xFF - sum);
}

// Each byte becomes two digits; the snprintf buffer has room for the NUL. Example, lower case:
// {0xC4, 0x12, 0x34} sums to 0x0A, so the checksum is 0xF5 and the text is STX "c41234f5" CR LF.
std::string EncodeFrame(const Bytes& bytes, bool upperCase) {
    std::string out(1, char(STX));
    char pair[3];
    auto add = [&](uint8_t b) {
        std::snprintf(pair, sizeof pair, upperCase ? "%02X" : "%02x", b);
        out += pair;
    };
    for (uint8_t b : bytes) add(b);
    add(Checksum(bytes));
    out += "\r\n";
    return out;
}

// ---- the download command set ----

TQuor1Commands::TQuor1Commands(uint32_t base_, uint32_t size) : base(base_), memory(size, 0xFF) {}

// An empty payload, an unknown command or a wrong length gets Nothing, and the PC sees no answer.
// A data answer starts with the command byte with its top bit set: '@' (0x40) gives 0xC0, and 'G'
// (0x47) gives 0xC7.
TAnswer TQuor1Commands::Handle(const Bytes& p) {
    if (p.empty()) return TAnswer::Nothing();
    // The bound is compared in 64 bits so addr + count cannot wrap; a zero count passes anywhere
    // from base up to the end of memory.
    auto inRange = [&](uint32_t addr, uint32_t count) {
        return addr >= base && uint64_t(addr) + count <= uint64_t(base) + memory.size();
    };
    const uint8_t code = uint8_t(p[0] | 0x80);
    switch (p[0]) {
    case '@':
        return TAnswer::Frame({code, uint8_t(bootloaderId >> 8), uint8_t(bootloaderId), uint8_t(hardwareId >> 8),
                               uint8_t(hardwareId), uint8_t(firmwareId >> 8), uint8_t(firmwareId)});
    case 'A': applicationRunning = false; return TAnswer::Acknowledge();
    case 'B': applicationRunning = true; return TAnswer::Acknowledge();
    case 'C':
        if (p.size() != 2) return TAnswer::Nothing();
        ++watchdogs;
        lastWatchdog = p[1];
        return TAnswer::Acknowledge();
    // The 16-bit sum starts at 0xFFFF and subtracts each byte; bytes outside the memory count as
    // 0xFF. Example: two bytes AB CD give 0xFFFF - 0xAB - 0xCD = 0xFE87.
    case 'D': {
        if (p.size() != 7) return TAnswer::Nothing();
        uint32_t addr = Get3(p, 1), size = Get3(p, 4);
        uint16_t sum = 0xFFFF;
        for (uint32_t i = 0; i < size; ++i)
            sum = uint16_t(sum - (inRange(addr + i, 1) ? memory[addr + i - base] : 0xFF));
        // The forced value is used for one checksum answer, and the flag is cleared so the next
        // one is computed again.
        if (checksumAA44Once) {
            checksumAA44Once = false;
            sum = 0xAA44;
        }
        return TAnswer::Frame({code, uint8_t(sum >> 8), uint8_t(sum)});
    }
    // A fill flag of 1 in p[7] writes p[8] over the announced range, clipped to the memory; any
    // other flag leaves memory as it is. Every well-formed 'E' opens the download, even when one
    // is already open.
    case 'E': {
        if (p.size() != 9) return TAnswer::Nothing();
        downloadStart = Get3(p, 1);
        downloadSize = Get3(p, 4);
        downloadOpen = true;
        ++downloadStarts;
        if (p[7] == 1)
            for (uint32_t i = 0; i < downloadSize; ++i)
                if (inRange(downloadStart + i, 1)) memory[downloadStart + i - base] = p[8];
        return TAnswer::Acknowledge();
    }
    // Takes no length check and closes the download whether or not one was open.
    case 'F':
        ++downloadStops;
        downloadOpen = false;
        return TAnswer::Acknowledge();
    // An out-of-range read gets no answer. Any in-range read clears the wrong-address flag. The
    // answer is the code, three address bytes and count data bytes, so a count of 0 gives a 4-byte
    // answer.
    case 'G': {
        if (p.size() != 7) return TAnswer::Nothing();
        uint32_t addr = Get3(p, 1), count = Get3(p, 4);
        if (!inRange(addr, count)) return TAnswer::Nothing();
        const uint32_t echo = wrongAddressOnce ? addr + 1 : addr;
        wrongAddressOnce = false;
        Bytes a(4 + size_t(count));
        a[0] = code;
        a[1] = uint8_t(echo >> 16);
        a[2] = uint8_t(echo >> 8);
        a[3] = uint8_t(echo);
        for (uint32_t i = 0; i < count; ++i) a[4 + i] = memory[addr - base + i];
        return TAnswer::Frame(std::move(a));
    }
    // Everything from byte 4 on is data, so count may be 0.
    case 'H': {
        if (p.size() < 4) return TAnswer::Nothing();
        uint32_t addr = Get3(p, 1), count = uint32_t(p.size() - 4);
        // Inside an open download the address is an offset from the announced start, and a
        // write past the announced range is refused.
        if (downloadOpen) {
            // Example: with a download announced at 0x1080 and size 0x80, one byte at offset 0x7F
            // ends at 0x80 and lands at 0x10FF; two bytes end at 0x81 and are refused.
            if (uint64_t(addr) + count > downloadSize) return TAnswer::Nothing();
            addr += downloadStart;
        }
        // Checked again after translation, so the copy below always stays inside memory.
        if (!inRange(addr, count)) return TAnswer::Nothing();
        std::copy(p.begin() + 4, p.end(), memory.begin() + (addr - base));
        return TAnswer::Acknowledge();
    }
    case 'I':
        if (p.size() != 3) return TAnswer::Nothing();
        device = uint16_t(p[1] << 8 | p[2]);
        return TAnswer::Acknowledge();
    case 'J':
        if (p.size() != 2) return TAnswer::Nothing();
        memoryType = p[1];
        return TAnswer::Acknowledge();
    case 'M': ++restarts; return TAnswer::Acknowledge();
    case 'N':
        return TAnswer::Frame({code, uint8_t(projectId >> 24), uint8_t(projectId >> 16), uint8_t(projectId >> 8),
                               uint8_t(projectId)});
    case 'O':
        if (p.size() != 5) return TAnswer::Nothing();
        // Big-endian 32-bit project id, read back by 'N'.
        projectId = uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4];
        return TAnswer::Acknowledge();
    default: return TAnswer::Nothing();
    }
}

// ---- the device ----

TFakeSerialDevice::TFakeSerialDevice(std::unique_ptr<ICommandSet> commands) : commands_(std::move(commands)) {
    // O_CLOEXEC keeps the master out of child processes.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("fakeserial: no pseudo-terminal");
    // ptsname returns a shared static buffer, so its text is copied into slave_ at once.
    slave_ = ::ptsname(master_);
    // If this open fails the device still runs, but Busy then cannot nudge bytes on toward the PC.
    slaveHold_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ >= 0) {
        // Raw until the PC sets its own line up, so that nothing is echoed back meanwhile.
        termios t{};
        ::tcgetattr(slaveHold_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slaveHold_, TCSANOW, &t);
    }
    // Non-blocking, so a read after poll never stalls the thread, and WriteAll sees EAGAIN instead
    // of blocking when the PC does not read.
    int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    peer_ = std::make_unique<platform::ManualTimePeer>([this] { return Busy(); });
    // Started last, once every member the thread and Busy use is set.
    thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock because Run and Delay read it under the lock. The join comes before
// the descriptors are closed, so the thread never touches a closed descriptor.
TFakeSerialDevice::~TFakeSerialDevice() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    thread_.join();
    // Dropped before the descriptors that Busy polls are closed.
    peer_.reset();
    if (slaveHold_ >= 0) ::close(slaveHold_);
    ::close(master_);
}

// The 10 ms poll timeout bounds how long a stop request waits.
void TFakeSerialDevice::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        pollfd p{master_, POLLIN, 0};
        int r = ::poll(&p, 1, 10);
        if (r <= 0) continue;
        // Events without POLLIN, such as a hang-up while no one has the slave open, would make
        // poll return at once; the 5 ms sleep keeps the loop from spinning.
        if (!(p.revents & POLLIN)) {
            ::poll(nullptr, 0, 5);  // hung up: no PC on the line
            continue;
        }
        // Set before the read so that Busy, on another thread, never sees the request gone from
        // the line while it is not yet marked.
        busy_ = true;
        char buf[512];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
            busy_ = false;
            ::poll(nullptr, 0, 5);
            continue;
        }
        // The whole batch is handled under the lock; only Delay releases it for a while.
        std::unique_lock<std::mutex> lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            received_ += c;
            // In boot mode every byte goes to the raw protocol. Otherwise STX discards any partial
            // frame, and CR ends the frame, so the LF after it falls outside a frame and is
            // dropped as noise.
            if (boot_) {
                OnBootByte(c, lock);
            } else if (c == char(STX)) {
                inFrame_ = true;
                collecting_.clear();
            } else if (!inFrame_) {
                // noise before STX
            } else if (c == '\r') {
                inFrame_ = false;
                OnFrame(collecting_);
            } else {
                collecting_ += c;
            }
        }
        // Woken after each batch so that WaitFrames and WaitFirmwareLines check their predicates
        // again.
        changed_.notify_all();
        busy_ = false;
    }
}

// Called from the sleeps of the program under test (any thread): a request on the line that
// the device has not read yet, or one it is answering. Bytes written to a pseudo-terminal reach
// the other side's input a moment later, through the kernel's worker; FIONREAD does not see
// them on their way, while poll first hands them on (it waits only for that worker). So an
// answer still on its way to the PC is handed on before time moves (the PC's next read finds
// it), and a request still on its way to the device counts as waiting.
// The order matters, as the device's thread goes on meanwhile: it marks itself busy before it
// reads a request and unmarks itself after its answer is written.
bool TFakeSerialDevice::Busy() const {
    pollfd toDevice{master_, POLLIN, 0};
    if (::poll(&toDevice, 1, 0) == 1 && (toDevice.revents & POLLIN) != 0) return true;
    if (busy_) return true;
    if (slaveHold_ >= 0) {
        pollfd toPc{slaveHold_, POLLIN, 0};
        ::poll(&toPc, 1, 0);
    }
    return false;
}

// A slow answer: the device is idle meanwhile (the lock free, the tick source's time moving
// with the waits of the program under test), at most the delay ten times over in real time.
void TFakeSerialDevice::Delay(std::unique_lock<std::mutex>& lock, int ms) {
    busy_ = false;
    lock.unlock();
    const uint32_t start = platform::GetTickCount();
    // Real-time cap of 10 * ms plus one second; for example, 50 ms gives at most 1.5 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10 * ms + 1000);
    // The loop ends when the tick source has moved ms, when the real-time cap passes, or when the
    // device stops.
    while (platform::TicksSince(start, platform::GetTickCount()) < uint32_t(ms) && std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> stopping(mutex_);
            if (stop_) break;
        }
        ::poll(nullptr, 0, 1);
    }
    // The caller must check again whatever it held under the lock; OnBootByte compares boot_ for
    // this reason.
    lock.lock();
    busy_ = true;
}

// Undecodable frames, frames with a bad checksum and empty frames are logged as invalid and use up
// no fault.
void TFakeSerialDevice::OnFrame(const std::string& text) {
    TFrame frame;
    frame.text = text;
    Bytes all;
    if (DecodeHex(text, all) && !all.empty() && Checksum(all) == 0) {
        frame.payload.assign(all.begin(), all.end() - 1);
        frame.valid = true;
    }
    frames_.push_back(frame);
    if (!frame.valid) return;

    TFault fault{};
    bool faulty = false;
    // Every valid frame uses up one queued fault, even when the command gives no answer.
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.pop_front();
        faulty = true;
    }
    // Silence returns before Handle, so the command set's state is not changed either.
    if (faulty && fault == TFault::Silence) return;
    // These two faults act only on TQuor1Commands or a type derived from it; with another command
    // set they are used up with no effect.
    if (auto* q = dynamic_cast<TQuor1Commands*>(commands_.get())) {
        if (faulty && fault == TFault::WrongAddress) q->wrongAddressOnce = true;
        if (faulty && fault == TFault::ChecksumAA44) q->checksumAA44Once = true;
    }
    TAnswer answer = commands_->Handle(frame.payload);
    if (answer.kind == TAnswer::Kind::None) return;
    if (answer.kind == TAnswer::Kind::Nak) {
        WriteAll(std::string(1, char(NAK)));
        return;
    }
    // LoneAck turns a data answer into a bare ACK; a Nak answer ignores every fault.
    if (answer.kind == TAnswer::Kind::Ack || (faulty && fault == TFault::LoneAck)) {
        WriteAll(std::string(1, char(ACK)));
        return;
    }
    std::string out = EncodeFrame(answer.data, !(faulty && fault == TFault::LowerCase));
    if (faulty) {
        // out = STX digits CR LF; the digits end at size - 2.
        const size_t end = out.size() - 2;
        switch (fault) {
        // The upper-case frame is rebuilt, and its last four characters (the checksum digits and
        // CR LF) are replaced with the checksum + 1. For 'N' answering {0xCE, 0, 0, 0, 0}, the
        // checksum 0x31 becomes "32".
        case TFault::BadChecksum: {
            Bytes wrong = answer.data;
            std::string good = EncodeFrame(wrong);
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", uint8_t(Checksum(wrong) + 1));
            out = good.substr(0, good.size() - 4) + pair + "\r\n";
            break;
        }
        // end - 1 is the last checksum digit: "…0031\r\n" becomes "…003\r\n".
        case TFault::OddLength: out.erase(end - 1, 1); break;
        // Index 1 is the first digit after STX.
        case TFault::NonHex: out[1] = 'G'; break;
        // Index end is the CR, so only LF remains.
        case TFault::LfOnly: out.erase(end, 1); break;
        default: break;
        }
    }
    WriteAll(out);
}

// Logged before writing, so sent_ also holds bytes whose write failed. On EAGAIN or EINTR it waits
// up to 10 ms for room and retries; on any other error, or a zero return, it gives up with the
// rest unwritten.
void TFakeSerialDevice::WriteAll(const std::string& bytes) {
    sent_ += bytes;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return;
        }
    }
}

// A count of zero or less queues nothing.
void TFakeSerialDevice::Script(TFault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count; ++i) faults_.push_back(fault);
}

// Taking the lock keeps these bytes from interleaving with an answer the device thread is writing.
void TFakeSerialDevice::SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteAll(bytes);
}

std::vector<TFrame> TFakeSerialDevice::Frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

size_t TFakeSerialDevice::FrameCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
}

// The predicate guards against spurious wakeups. n counts invalid frames too, and counts from the
// last ClearLog.
bool TFakeSerialDevice::WaitFrames(size_t n, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return frames_.size() >= n; });
}

std::string TFakeSerialDevice::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::string TFakeSerialDevice::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

// Queued faults, the boot state and a partly collected frame are kept.
void TFakeSerialDevice::ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    received_.clear();
    sent_.clear();
}

} // namespace fakeserial

namespace fakeserial {

namespace {
// Value of the two hex digits at the given offset, or -1 when they run past the end or are not
// hex.
int HexValue(const std::string& text, size_t at) {
    if (at + 2 > text.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= c - '0';
        else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
        else return -1;
    }
    return v;
}
} // namespace

// Eleven is the shortest record: ':' followed by count, address, type and checksum. Every byte,
// the checksum included, must sum to 0 modulo 256. Example: ":00000001FF" sums to 0x100 and
// passes.
bool IntelHexLineOk(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() < 11 || text[0] != ':' || (text.size() - 1) % 2) return false;
    const int count = HexValue(text, 1);
    if (count < 0 || text.size() != size_t(11 + 2 * count)) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < text.size(); i += 2) {
        const int v = HexValue(text, i);
        if (v < 0) return false;
        sum += unsigned(v);
    }
    return (sum & 0xFF) == 0;
}

void TFakeSerialDevice::EnterBootMode(const TBootMode& mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier boot mode object, which is why OnBootByte checks boot_ after Delay.
    boot_ = std::make_unique<TBootMode>(mode);
}

TBootMode TFakeSerialDevice::BootState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boot_ ? *boot_ : TBootMode{};
}

// False while no boot mode is set.
bool TFakeSerialDevice::WaitFirmwareLines(size_t n, int ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return boot_ && boot_->firmwareLines.size() >= n; });
}

// Called with the lock held.
void TFakeSerialDevice::OnBootByte(char c, std::unique_lock<std::mutex>& lock) {
    // b is valid only while boot_ is not replaced, and EnterBootMode can replace it while Delay
    // has the lock released.
    TBootMode& b = *boot_;
    using S = TBootMode::TState;
    switch (b.state) {
    case S::CpuId:
        // Every byte before the first 0x00 is ignored.
        if (c != 0) return;
        if (!b.cpuSilent) WriteAll(std::string(1, char(b.cpuId)));
        // With bootBytes 0 the Boot state is skipped.
        b.state = b.bootBytes ? S::Boot : S::Flash;
        return;
    case S::Boot:
        b.boot += c;
        if (b.boot.size() >= b.bootBytes) b.state = S::Flash;
        return;
    case S::Flash:
    case S::Firmware:
    case S::Restarted:
        break;
    }
    if (c != '\n') {
        b.line += c;
        return;
    }
    std::string line;
    line.swap(b.line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool ok = IntelHexLineOk(line);
    if (b.state == S::Flash) {
        b.flashLines.push_back(line);
        if (!ok) {
            WriteAll(std::string(1, char(b.badLineAnswer)));
            return;
        }
        WriteAll(std::string(1, char(b.flashAnswer)));
        // Characters 7-8 are the record type; this compare runs only on a line that passed the
        // check, so it is at least 11 characters long.
        if (line.compare(7, 2, "01") == 0) {
            if (!b.eraseSilent) WriteAll(std::string(1, char(b.eraseAnswer)));
            b.state = S::Firmware;
        }
        return;
    }
    if (b.state == S::Restarted) {
        b.afterRestart.push_back(line);
        return;
    }
    b.firmwareLines.push_back(line);
    const int number = int(b.firmwareLines.size());
    // A silent line is logged but gets no answer, and even an end record here does not restart the
    // device.
    if (number == b.silentFirmwareLine) return;
    if (b.firmwareDelayMs > 0) {
        const TBootMode* before = boot_.get();
        Delay(lock, b.firmwareDelayMs);
        if (boot_.get() != before) return;  // another boot mode meanwhile: the old line goes unanswered
    }
    // A bad line takes precedence over a refusal, which takes precedence over the normal answer.
    if (!ok) WriteAll(std::string(1, char(b.badLineAnswer)));
    else if (number == b.refusedFirmwareLine) WriteAll(std::string(1, char(b.refusedAnswer)));
    else WriteAll(std::string(1, char(b.firmwareAnswer)));
    // The end-of-file record, taken: the device leaves its boot mode for the new firmware.
    if (ok && number != b.refusedFirmwareLine && line.compare(7, 2, "01") == 0) b.state = S::Restarted;
}

} // namespace fakeserial
