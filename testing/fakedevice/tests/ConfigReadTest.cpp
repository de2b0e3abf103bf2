// The configuration port's settings reads as a PC sees them on the wire: the order of echoes
// and data for each way of answering, the data held back behind later echoes (Late) and sent
// on release, and an item the device does not hold answered with its echo alone.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/fakedevice/FakeDevice.h"
#include "testing/fakedevice/tests/TestApp.h"

namespace {

using fakedevice::Bytes;
using fakedevice::TChannel;
using fakedevice::TReadEcho;
using fakedevice::WaitUntil;

// A read request: the network setup, a feed, a mailbox or the SMTP account.
struct TRead {
    uint16_t code;
    uint16_t index;
};

class ConfigRead : public ::testing::Test {
protected:
    ConfigRead() {
        device.EmulateDevice();
        pc.connectToHost("127.0.0.1", quint16(device.Port(TChannel::Config)));
        EXPECT_TRUE(WaitUntil([&] {
            return pc.state() == QAbstractSocket::ConnectedState && device.Connected(TChannel::Config);
        }));
    }

    // What a device message of the code spans on the wire.
    static std::size_t Length(uint16_t code) {
        switch (code) {
        case 0x205D: case 0x207D: return 6;
        case 0x204D: case 0x206D: return 8;
        case 0x2050: return 45;
        case 0x2040: return 252;
        case 0x2060: return 181;
        case 0x2070: return 194;
        default: return 0;
        }
    }

    // Sends the read and returns the messages (code and the first 16-bit field) that arrive
    // until expected of them came and a little longer.
    std::vector<std::pair<uint16_t, uint16_t>> Ask(const TRead& r, std::size_t expected) {
        const bool indexed = r.code == 0x204D || r.code == 0x206D;
        const Bytes index = indexed ? Bytes{uint8_t(r.index), uint8_t(r.index >> 8)} : Bytes{};
        const Bytes m = fakedevice::Message(r.code, 1, 1, index);
        pc.write(reinterpret_cast<const char*>(m.data()), qint64(m.size()));
        return Collect(expected);
    }
    std::vector<std::pair<uint16_t, uint16_t>> Collect(std::size_t expected) {
        std::vector<std::pair<uint16_t, uint16_t>> got;
        auto parse = [&] {
            const QByteArray a = pc.readAll();
            inbox.insert(inbox.end(), a.begin(), a.end());
            while (inbox.size() >= 6) {
                const uint16_t code = uint16_t(inbox[0] | inbox[1] << 8);
                const std::size_t n = Length(code);
                if (n == 0 || inbox.size() < n)
                    break;
                const uint16_t first = n >= 8 ? uint16_t(inbox[6] | inbox[7] << 8) : 0;
                got.emplace_back(code, first);
                inbox.erase(inbox.begin(), inbox.begin() + std::ptrdiff_t(n));
            }
            return got.size() >= expected;
        };
        WaitUntil(parse);
        WaitUntil([&] { parse(); return false; }, 30);  // nothing more comes
        return got;
    }

    struct AppFirst {
        AppFirst() { fakedevicetest::App(); }
    } appFirst;  // before the sockets
    fakedevice::TFakeDevice device;
    QTcpSocket pc;
    std::vector<uint8_t> inbox;
};

using Got = std::vector<std::pair<uint16_t, uint16_t>>;

TEST_F(ConfigRead, EachModeAnswersInItsOrder) {
    const struct {
        const char* name;
        TReadEcho mode;
        Got feed2;
    } cases[] = {
        {"echo, then data", TReadEcho::Before, {{0x204D, 2}, {0x2040, 2}}},
        {"data, then echo", TReadEcho::After, {{0x2040, 2}, {0x204D, 2}}},
        {"data alone", TReadEcho::None, {{0x2040, 2}}},
        {"echo alone", TReadEcho::Alone, {{0x204D, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.SetReadEcho(c.mode);
        EXPECT_EQ(Ask({0x204D, 2}, c.feed2.size()), c.feed2);
    }
}

// Late: the echo at once, the data behind the echo of the read that follows by the set number
// of reads; what is held goes out on release, in the order of the reads.
TEST_F(ConfigRead, LateDataGoOutBehindTheLaterEchoThatOvertakesThem) {
    device.SetReadEcho(TReadEcho::Late);
    EXPECT_EQ(Ask({0x205D, 0}, 1), (Got{{0x205D, 0}}));
    EXPECT_EQ(Ask({0x204D, 0}, 2), (Got{{0x204D, 0}, {0x2050, 0}}));
    EXPECT_EQ(Ask({0x206D, 3}, 2), (Got{{0x206D, 3}, {0x2040, 0}}));
    EXPECT_EQ(device.ReadDataHeld(), 1);
    device.ReleaseReadData();
    EXPECT_EQ(Collect(1), (Got{{0x2060, 3}}));
    EXPECT_EQ(device.ReadDataHeld(), 0);

    device.SetLateReadData(3);
    EXPECT_EQ(Ask({0x204D, 5}, 1), (Got{{0x204D, 5}}));
    EXPECT_EQ(Ask({0x204D, 6}, 1), (Got{{0x204D, 6}}));
    EXPECT_EQ(Ask({0x207D, 0}, 1), (Got{{0x207D, 0}}));
    EXPECT_EQ(Ask({0x205D, 0}, 2), (Got{{0x205D, 0}, {0x2040, 5}}));
    device.ReleaseReadData();
    EXPECT_EQ(Collect(3), (Got{{0x2040, 6}, {0x2070, 0}, {0x2050, 0}}));
}

TEST_F(ConfigRead, AnItemNotHeldIsAnsweredWithItsEchoAlone) {
    device.SetNotHeld({{0x204D, 1}, {0x207D, 0}});
    EXPECT_EQ(Ask({0x204D, 1}, 1), (Got{{0x204D, 1}}));
    EXPECT_EQ(Ask({0x204D, 2}, 2), (Got{{0x204D, 2}, {0x2040, 2}}));
    EXPECT_EQ(Ask({0x207D, 0}, 1), (Got{{0x207D, 0}}));
    device.SetReadEcho(TReadEcho::Late);
    EXPECT_EQ(Ask({0x204D, 0}, 1), (Got{{0x204D, 0}}));
    EXPECT_EQ(Ask({0x204D, 1}, 2), (Got{{0x204D, 1}, {0x2040, 0}}));
    EXPECT_EQ(device.ReadDataHeld(), 0) << "nothing of the item it does not hold";
    device.SetNotHeld({});
    EXPECT_EQ(Ask({0x207D, 0}, 1), (Got{{0x207D, 0}}));
    EXPECT_EQ(device.ReadDataHeld(), 1);
}

} // namespace
