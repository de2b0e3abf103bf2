#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Tick.h"
#include "platform/serial/SerialPort.h"
#include "testing/fakeserial/FakeSerial.h"

namespace {

using fakeserial::Bytes;
using fakeserial::TFault;

// The PC end: sends a frame and collects the answer up to CR LF or a lone ACK. It waits for an
// answer as long as only a device that sends nothing more would make it wait (the device's
// thread may get no core for a while); that a frame stays unanswered it learns from the answer
// to the next one.
struct Pc {
    explicit Pc(const fakeserial::TFakeSerialDevice& d) : device(&d) { EXPECT_TRUE(port.Open(d.SlavePath(), 9600)); }
    std::string Ask(const std::string& frame) {
        port.Write(frame.data(), frame.size(), 30000);
        std::string out;
        char c;
        while (port.Read(&c, 1, 30000, 30000) == 1) {
            out += c;
            if (out == "\x06" || (out.size() >= 2 && out.substr(out.size() - 1) == "\n")) break;
        }
        return out;
    }
    // True when the device got the frame (not itself a system query) and answered nothing:
    // once it has the frame, the first thing on the line is the answer to a system query sent
    // behind it.
    bool Unanswered(const std::string& frame) {
        const size_t before = device->FrameCount();
        port.Write(frame.data(), frame.size(), 30000);
        if (!device->WaitFrames(before + 1, 30000)) return false;
        const std::string next = Ask(fakeserial::EncodeFrame({'@'}));
        EXPECT_EQ(next.substr(0, 3), "\x02" "C0") << "the answer to the query is not the first on the line";
        return next.substr(0, 3) == "\x02" "C0";
    }
    const fakeserial::TFakeSerialDevice* device;
    platform::TSerialPort port;
};

TEST(FakeSerial, FrameLayer) {
    EXPECT_EQ(fakeserial::EncodeFrame({0x41}), "\x02" "41BE\r\n");
    EXPECT_EQ(fakeserial::EncodeFrame({0x44, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00}), "\x02" "44001000000100AA\r\n");
    EXPECT_EQ(fakeserial::EncodeFrame({0xC4, 0x12, 0x34}, false), "\x02" "c41234f5\r\n");
}

TEST(FakeSerial, AnswersAndLogsDroppingNoise) {
    fakeserial::TFakeSerialDevice device;
    device.WithQuor1([](auto& q) { q.bootloaderId = 0x0102; q.hardwareId = 0x0304; q.firmwareId = 0x0506; return 0; });
    Pc pc(device);
    EXPECT_EQ(pc.Ask("xx" + fakeserial::EncodeFrame({'A'})), "\x06");
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'@'})), fakeserial::EncodeFrame({0xC0, 1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(device.FrameCount(), 2u);
    EXPECT_EQ(device.Frames()[0].payload, Bytes{'A'});
    EXPECT_EQ(device.Frames()[0].text, "41BE");
    EXPECT_FALSE(device.WithQuor1([](auto& q) { return q.applicationRunning; }));
    // A wrong checksum is logged and not answered.
    EXPECT_TRUE(pc.Unanswered("\x02" "41BF\r\n"));
    EXPECT_FALSE(device.Frames()[2].valid);
}

TEST(FakeSerial, MemoryWithBaseAndSize) {
    fakeserial::TFakeSerialDevice device(std::make_unique<fakeserial::TQuor1Commands>(0x1000, 0x100));
    Pc pc(device);
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'H', 0x00, 0x10, 0x10, 0xAB, 0xCD})), "\x06");
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'G', 0x00, 0x10, 0x10, 0, 0, 2})),
              fakeserial::EncodeFrame({0xC7, 0x00, 0x10, 0x10, 0xAB, 0xCD}));
    // Outside the memory: no answer.
    EXPECT_TRUE(pc.Unanswered(fakeserial::EncodeFrame({'G', 0x00, 0x11, 0x00, 0, 0, 1})));
    // 0xFFFF minus the byte sum of 0x10FF..0x1100 (0xFF; 0x1100 lies outside and counts as 0xFF).
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'D', 0x00, 0x10, 0x10, 0, 0, 2})),
              fakeserial::EncodeFrame({0xC4, uint8_t((0xFFFF - 0xAB - 0xCD) >> 8), uint8_t(0xFFFF - 0xAB - 0xCD)}));
}

// Between a download start and its stop, data writes land at offsets from the announced start;
// a write past the announced range gets no answer; after the stop addresses are absolute again.
TEST(FakeSerial, DataWritesOfADownloadCountFromItsStart) {
    fakeserial::TFakeSerialDevice device(std::make_unique<fakeserial::TQuor1Commands>(0, 0x2000));
    Pc pc(device);
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'E', 0x00, 0x10, 0x80, 0x00, 0x00, 0x80, 0x01, 0xFF})), "\x06");
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'H', 0x00, 0x00, 0x00, 0x11})), "\x06");
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'H', 0x00, 0x00, 0x7F, 0x22})), "\x06");
    EXPECT_TRUE(pc.Unanswered(fakeserial::EncodeFrame({'H', 0x00, 0x00, 0x7F, 0x33, 0x44})));
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'F'})), "\x06");
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'H', 0x00, 0x00, 0x00, 0x55})), "\x06");
    device.WithQuor1([](auto& q) {
        EXPECT_EQ(q.memory[0x1080], 0x11);
        EXPECT_EQ(q.memory[0x10FF], 0x22);
        EXPECT_EQ(q.memory[0x1100], 0xFF) << "nothing past the announced range";
        EXPECT_EQ(q.memory[0x0000], 0x55);
        return 0;
    });
}

TEST(FakeSerial, ScriptedFaults) {
    fakeserial::TFakeSerialDevice device;
    Pc pc(device);
    const std::string info = fakeserial::EncodeFrame({'N'});
    const std::string good = fakeserial::EncodeFrame({0xCE, 0, 0, 0, 0});  // "\x02CE00000031\r\n"
    struct Case { TFault fault; std::string answer; } cases[] = {
        {TFault::Silence, ""},
        {TFault::BadChecksum, "\x02" "CE0000000032\r\n"},
        {TFault::LowerCase, "\x02" "ce0000000031\r\n"},
        {TFault::OddLength, "\x02" "CE000000003\r\n"},
        {TFault::NonHex, "\x02" "GE0000000031\r\n"},
        {TFault::LoneAck, "\x06"},
    };
    for (const Case& c : cases) {
        device.Script(c.fault);
        if (c.answer.empty())
            EXPECT_TRUE(pc.Unanswered(info)) << int(c.fault);
        else
            EXPECT_EQ(pc.Ask(info), c.answer) << int(c.fault);
    }
    EXPECT_EQ(pc.Ask(info), good);
    device.Script(TFault::LfOnly);
    // No CR: the answer ends with LF only.
    EXPECT_EQ(pc.Ask(info), "\x02" "CE0000000031\n");
    device.Script(TFault::ChecksumAA44);
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'D', 0, 0, 0, 0, 0, 1})), fakeserial::EncodeFrame({0xC4, 0xAA, 0x44}));
    device.Script(TFault::WrongAddress);
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'G', 0, 0, 5, 0, 0, 1})), fakeserial::EncodeFrame({0xC7, 0, 0, 6, 0xFF}));
}

// Under a test's manual time the device holds the time still from a request on its line until
// its answer is out: a receive wait of 1000 manual ms, whose sleeps take far less real time,
// does not run out while the device's thread takes 400 ms of real time to answer.
TEST(FakeSerial, ARequestHoldsManualTimeUntilItsAnswerIsOut) {
    struct Slow : fakeserial::TQuor1Commands {
        fakeserial::TAnswer Handle(const Bytes& p) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return TQuor1Commands::Handle(p);
        }
    };
    fakeserial::TFakeSerialDevice device(std::make_unique<Slow>());
    Pc pc(device);
    platform::ManualTickSource ticks(0, 100);
    const std::string frame = fakeserial::EncodeFrame({'A'});
    ASSERT_EQ(pc.port.Write(frame.data(), frame.size(), 200), frame.size());
    // The PC's side of the line only: the device's own log would wait for its lock.
    while (pc.port.RxCount() == 0 && platform::GetTickCount() < 1000) platform::Sleep(1);
    EXPECT_LT(platform::GetTickCount(), 1000u);
    char answer = 0;
    EXPECT_EQ(pc.port.Read(&answer, 1, 1000, 1000), 1u);
    EXPECT_EQ(answer, 0x06);
    // A silent device holds nothing: the same wait runs out.
    device.Script(TFault::Silence);
    device.ClearLog();
    const uint32_t start = platform::GetTickCount();
    ASSERT_EQ(pc.port.Write(frame.data(), frame.size(), 200), frame.size());
    while (platform::TicksSince(start, platform::GetTickCount()) < 1000) platform::Sleep(1);
    EXPECT_TRUE(device.WaitFrames(1));
    EXPECT_EQ(device.Sent(), "");
}

// A request and its answer cost the PC's receive wait no manual time while they are on their way
// through the line, however late the kernel hands them on: even when the sleep asks the device
// at once (no real slice before), no exchange costs more than the one sleep in which the device
// answered.
TEST(FakeSerial, ARequestAndItsAnswerOnTheirWayHoldManualTime) {
    fakeserial::TFakeSerialDevice device;
    Pc pc(device);
    platform::ManualTickSource ticks(0, 0);
    const std::string frame = fakeserial::EncodeFrame({'A'});
    int longer = 0;
    for (int i = 0; i < 300; ++i) {
        const uint32_t start = platform::GetTickCount();
        ASSERT_EQ(pc.port.Write(frame.data(), frame.size(), 30000), frame.size());
        while (pc.port.RxCount() == 0 && platform::TicksSince(start, platform::GetTickCount()) < 60000)
            platform::Sleep(1);
        char answer = 0;
        ASSERT_EQ(pc.port.Read(&answer, 1, 0, 0), 1u);
        ASSERT_EQ(answer, 0x06);
        longer += platform::TicksSince(start, platform::GetTickCount()) > 1;
    }
    EXPECT_EQ(longer, 0) << "exchanges whose manual time ran on while a request or an answer was on its way";
}

// The locked pointer holds the device's lock for its expression; a second use inside the same
// expression shares it instead of locking again.
TEST(FakeSerial, TheLockedPointerHoldsTheLockForItsExpression) {
    fakeserial::TFakeSerialDevice device;
    auto commands = device.LockedCommands<fakeserial::TQuor1Commands>();
    commands->memory.assign(commands->memory.size(), 0x5A);
    EXPECT_EQ(commands->memory[0] + commands->memory[1], 2 * 0x5A);
    fakeserial::TFakeSerialDevice other;
    auto others = other.LockedCommands<fakeserial::TQuor1Commands>();
    EXPECT_EQ(commands->memory[0] + others->memory[0] + commands->memory[1], 2 * 0x5A + 0xFF);
    Pc pc(device);
    commands->hardwareId = 0x0304;
    EXPECT_EQ(pc.Ask(fakeserial::EncodeFrame({'@'})), fakeserial::EncodeFrame({0xC0, 0, 0, 3, 4, 0, 0}));
}

} // namespace
