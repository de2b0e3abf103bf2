#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <unistd.h>

#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/OtherProgram.h"
#include "testing/support/Sandbox.h"

namespace {

using platform::TSerialError;
using platform::TSerialPort;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal pair: the test plays the device on the master side.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
    void Send(const std::string& bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // What arrived on the master side within ms.
    std::string Receive(size_t count, int ms = 30000) const {
        std::string out;
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < count && Clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) out.append(buf, size_t(n));
            }
        }
        return out;
    }
    int master = -1;
    std::string slave;
};

long MsSince(Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(SerialPort, RawLineKeepsEveryByteInBothDirections) {
    Pty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave, 9600)) << int(port.LastError());
    // Control characters that a cooked line would translate, swallow or act on.
    const std::string all = std::string("\x02\x03\x04\x0A\x0D\x11\x13\x1A\x7F\xFF\x00", 11) + "41BE";
    pty.Send(all);
    std::string got(all.size(), '\0');
    EXPECT_EQ(port.Read(got.data(), got.size(), 30000, 100), all.size());
    EXPECT_EQ(got, all);
    EXPECT_EQ(port.Write(all.data(), all.size(), 500), all.size());
    EXPECT_EQ(pty.Receive(all.size()), all);
}

TEST(SerialPort, OpenFailuresAreTold) {
    TSerialPort port;
    EXPECT_FALSE(port.Open("/dev/anvira-no-such-port", 9600));
    EXPECT_EQ(port.LastError(), TSerialError::NotFound);
    EXPECT_FALSE(port.Open("/dev/null", 9600));
    EXPECT_EQ(port.LastError(), TSerialError::NotATerminal);
    EXPECT_FALSE(port.IsOpen());
    Pty pty;
    EXPECT_FALSE(port.Open(pty.slave, 0));
    EXPECT_EQ(port.LastError(), TSerialError::BaudRate);
}

TEST(SerialPort, SecondOpenIsRefusedUntilTheFirstCloses) {
    Pty pty;
    TSerialPort first, second;
    ASSERT_TRUE(first.Open(pty.slave, 9600));
    EXPECT_FALSE(second.Open(pty.slave, 9600));
    EXPECT_EQ(second.LastError(), TSerialError::Busy);
    first.Close();
    EXPECT_TRUE(second.Open(pty.slave, 9600));
}

// The terminal's exclusive flag keeps other programs out while a port is open: a refused second
// open leaves it set for the holder, the holder's close clears it.
TEST(SerialPort, ARefusedSecondOpenLeavesTheHoldersExclusiveFlag) {
    Pty pty;
    // An unprivileged open is refused by the flag; a privileged one opens past it and asks.
    auto exclusive = [&] {
        const int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EBUSY ? 1 : -1;
        int flag = -1;
        if (::ioctl(fd, TIOCGEXCL, &flag) != 0) flag = -1;
        ::close(fd);
        return flag;
    };
    TSerialPort first, second;
    EXPECT_EQ(exclusive(), 0);
    ASSERT_TRUE(first.Open(pty.slave, 9600));
    EXPECT_EQ(exclusive(), 1);
    EXPECT_FALSE(second.Open(pty.slave, 9600));
    EXPECT_EQ(exclusive(), 1);
    second.Close();
    EXPECT_EQ(exclusive(), 1);
    first.Close();
    EXPECT_EQ(exclusive(), 0);
}

// Another program holds the terminal exclusively (without our lock): a privileged open gets
// past the flag, but the port is another's and stays so: refused as busy, the flag left set.
TEST(SerialPort, AnOpenPastAnotherProgramsExclusiveFlagIsRefused) {
    Pty pty;
    const int holder = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    TSerialPort port;
    EXPECT_FALSE(port.Open(pty.slave, 9600));
    EXPECT_EQ(port.LastError(), platform::TSerialError::Busy);
    port.Close();
    int flag = 0;
    ASSERT_EQ(::ioctl(holder, TIOCGEXCL, &flag), 0);
    EXPECT_EQ(flag, 1);
    ::close(holder);
}

// Another program that has the terminal open without the exclusive flag or a lock (cat, a
// terminal program) would share the line and take the answers: the open is refused as busy and
// names it; once it has closed the device the open succeeds. A descriptor of this process itself
// (here the test's own) does not count, nor does another terminal.
TEST(SerialPort, AnOpenWhileAnotherProgramHasTheTerminalOpenIsRefused) {
    Pty pty, other;
    const int own = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(own, 0);
    fakeserial::TOtherProgram elsewhere(other.slave);
    ASSERT_TRUE(elsewhere.Holds());
    {
        TSerialPort port;
        EXPECT_TRUE(port.Open(pty.slave, 9600));
        EXPECT_EQ(port.Holder(), "");
    }
    // The other program opens it through another name of the same device.
    const std::string link = testing::TempDir() + "/anvira-serial-link-" + std::to_string(::getpid());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(pty.slave.c_str(), link.c_str()), 0);
    fakeserial::TOtherProgram cat(link);
    ASSERT_TRUE(cat.Holds());
    TSerialPort port;
    EXPECT_FALSE(port.Open(pty.slave, 9600));
    EXPECT_EQ(port.LastError(), TSerialError::Busy);
    EXPECT_EQ(port.LastErrno(), EBUSY);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.Holder().find("(PID " + std::to_string(cat.Pid()) + ")"), std::string::npos) << port.Holder();
    // The refused open leaves no exclusive flag behind.
    int flag = -1;
    ASSERT_EQ(::ioctl(own, TIOCGEXCL, &flag), 0);
    EXPECT_EQ(flag, 0);
    cat.End();
    EXPECT_TRUE(port.Open(pty.slave, 9600));
    EXPECT_EQ(port.Holder(), "");
    ::close(own);
    ::unlink(link.c_str());
}

// What makes the port busy is another program that can read or write the line: one that has it
// open for reading or for writing alone counts, one that holds it only as a path (O_PATH) does not.
TEST(SerialPort, AnotherProgramCountsWhenItCanReadOrWriteTheLine) {
    const struct {
        const char* name;
        int access;
        bool busy;
    } cases[] = {
        {"read and write", O_RDWR, true},
        {"read", O_RDONLY, true},
        {"write", O_WRONLY, true},
        {"path only", O_PATH, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        fakeserial::TOtherProgram other(pty.slave, c.access);
        ASSERT_TRUE(other.Holds());
        TSerialPort port;
        EXPECT_EQ(port.Open(pty.slave, 9600), !c.busy);
        if (c.busy) {
            EXPECT_EQ(port.LastError(), TSerialError::Busy);
            EXPECT_NE(port.Holder().find("(PID " + std::to_string(other.Pid()) + ")"), std::string::npos) << port.Holder();
        } else {
            EXPECT_EQ(port.Holder(), "");
            // The line is ours alone.
            pty.Send("41");
            char got[2] = {};
            EXPECT_EQ(port.Read(got, 2, 30000, 100), 2u);
            EXPECT_EQ(std::string(got, 2), "41");
        }
    }
}

// The flags of a descriptor as /proc/<pid>/fdinfo shows them: only O_PATH (octal 010000000, with
// close-on-exec 012000000) cannot read or write; a text whose flags cannot be read (empty, cut,
// garbled, without the line) counts as reading and writing.
TEST(SerialPort, TheFlagsOfADescriptorTellWhetherItMovesData) {
    const struct {
        const char* text;
        bool moves;
    } cases[] = {
        {"pos:\t0\nflags:\t02\nmnt_id:\t25\nino:\t5\n", true},
        {"pos:\t0\nflags:\t0100000\nmnt_id:\t25\n", true},
        {"pos:\t0\nflags:\t0100001\nmnt_id:\t25\n", true},
        {"pos:\t0\nflags:\t010000000\nmnt_id:\t25\n", false},
        {"pos:\t0\nflags:\t012000000\nmnt_id:\t25\n", false},
        {"flags:\t010000000", false},
        {"", true},
        {"pos:\t0\n", true},
        {"pos:\t0\nflags:\t", true},
        {"pos:\t0\nflags:\tzz\n", true},
        {"pos:\t0\nflags:\t0100000009\n", true},
        {"pos:\t0\nflags:\t-010000000\n", true},
        {"pos:\t0\nflags:\t7777777777710000000\n", true},
        {"pos:\t0\nxflags:\t010000000\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FdinfoReadsOrWrites(c.text), c.moves) << c.text;
}

TEST(SerialPort, BaudRatesWithAndWithoutConstant) {
    Pty pty;
    for (uint32_t baud : {110u, 9600u, 115200u, 14400u, 28800u, 56000u, 128000u, 250000u, 256000u}) {
        TSerialPort port;
        EXPECT_TRUE(port.Open(pty.slave, baud)) << baud;
        EXPECT_EQ(port.Baud(), baud);
    }
    EXPECT_TRUE(TSerialPort::HasBaudConstant(115200));
    EXPECT_FALSE(TSerialPort::HasBaudConstant(250000));
}

TEST(SerialPort, ReadWaitsForTheFirstByteAndTheGap) {
    Pty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave, 9600));
    char c[4];
    auto t = Clock::now();
    EXPECT_EQ(port.Read(c, 1, 120, 2), 0u);
    EXPECT_GE(MsSince(t), 110);
    EXPECT_LT(MsSince(t), 600);
    pty.Send("ab");
    t = Clock::now();
    EXPECT_EQ(port.Read(c, 4, 30000, 30), 2u);  // two bytes, then the gap ends the read
    EXPECT_LT(MsSince(t), 600);
}

TEST(SerialPort, RxCountWaitAndPurge) {
    Pty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave, 9600));
    EXPECT_EQ(port.RxCount(), 0u);
    EXPECT_FALSE(port.WaitReadable(30));
    pty.Send("xyz");
    EXPECT_TRUE(port.WaitReadable(30000));
    auto t = Clock::now();
    while (port.RxCount() < 3 && MsSince(t) < 30000) port.WaitReadable(10);
    EXPECT_EQ(port.RxCount(), 3u);
    port.Purge();
    EXPECT_EQ(port.RxCount(), 0u);
}

TEST(SerialPort, HungUpLineDoesNotSpin) {
    auto pty = std::make_unique<Pty>();
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty->slave, 9600));
    ::close(pty->master);
    pty->master = -1;
    auto t = Clock::now();
    EXPECT_FALSE(port.WaitReadable(80));
    EXPECT_GE(MsSince(t), 70);
}

// Records the line changes in order.
struct RecordingLines : platform::ILineControl {
    bool SetDtr(int, bool on) override { log += on ? "D+" : "D-"; return true; }
    bool SetRts(int, bool on) override { log += on ? "R+" : "R-"; return true; }
    std::string log;
};

TEST(SerialPort, LinesGoThroughTheLineControl) {
    Pty pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.slave, 9600));
    EXPECT_FALSE(port.SetDtr(true));  // a pseudo-terminal has no modem lines
    RecordingLines lines;
    port.SetLineControl(&lines);
    EXPECT_TRUE(port.SetDtr(true));
    EXPECT_TRUE(port.SetRts(false));
    EXPECT_EQ(lines.log, "D+R-");
}

class SerialPortMapping : public testsupport::Sandbox {};

TEST_F(SerialPortMapping, ComNamesMapThroughTheRegistry) {
    EXPECT_EQ(platform::SerialDevicePath(0), "");
    EXPECT_EQ(platform::SerialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(platform::SerialDevicePath(3), "/dev/ttyS2");
    ASSERT_TRUE(platform::SetSerialDevicePath(3, "/dev/ttyUSB0"));
    EXPECT_EQ(platform::SerialDevicePath(3), "/dev/ttyUSB0");
    EXPECT_EQ(platform::SerialDevicePath(4), "/dev/ttyS3");
    EXPECT_NE(ReadFile(root + "/registry.reg").find("\"COM3\"=\"/dev/ttyUSB0\""), std::string::npos);
}

} // namespace
