// fakedevice_server as a program: --help prints its usage and exits 0, a wrong argument is
// refused, and in demo mode on ephemeral ports a PC that authorizes gets the start-up page and
// the page of 16 display elements, and its touch comes back as the echo.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <string>

#include "testing/fakedevice/DeviceScreen.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/fakedevice/tests/TestApp.h"
#include "testing/support/QtTestApp.h"

namespace {

using fakedevice::Bytes;

using fakedevicetest::App;

// Makes sure the Qt application exists, then runs the built server program with the given
// arguments and a 30000 ms limit, returning its exit code and its standard output and error.
testsupport::TProgramRun RunServer(const QStringList& args) {
    App();
    return testsupport::RunProgram(FAKEDEVICE_SERVER, args, 30000);
}

TEST(FakeDeviceServer, HelpPrintsTheUsageAndAWrongArgumentIsRefused) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const testsupport::TProgramRun r = RunServer({help});
        EXPECT_EQ(r.code, 0);
        // rfind with position 0 matches only at the very start, so the usage text must open the
        // output.
        EXPECT_EQ(r.out.rfind("usage: fakedevice_server", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--demo"), std::string::npos);
        EXPECT_NE(r.out.find("--drop-after"), std::string::npos);
        EXPECT_NE(r.out.find("--silent-after"), std::string::npos);
    }
    // Each case must end with exit code 2: an unknown flag, one port, two ports, a port above
    // 0xFFFF, a non-number, a flag with no value, a zero value, a timing flag without --demo, and
    // both timing flags together.
    struct Case {
        QStringList args;
    } wrong[] = {{{"--dmeo"}}, {{"3261"}}, {{"3261", "3262"}}, {{"70000", "1", "2"}}, {{"1", "2", "x"}},
                 {{"--demo", "--drop-after"}}, {{"--demo", "--drop-after", "0"}}, {{"--silent-after", "3"}},
                 {{"--demo", "--drop-after", "3", "--silent-after", "3"}}};
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const testsupport::TProgramRun r = RunServer(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

// Reads one device message of the given length from the socket.
bool ReadMessage(QTcpSocket& s, Bytes& inbox, std::size_t length, Bytes& message) {
    // Bytes beyond the wanted length stay in inbox for the next call, so several messages that
    // arrive in one read are not lost. The function returns false if the bytes do not arrive
    // within 30 s.
    const bool ok = fakedevice::WaitUntil([&] {
        const QByteArray a = s.readAll();
        inbox.insert(inbox.end(), a.begin(), a.end());
        return inbox.size() >= length;
    }, 30000);
    if (!ok)
        return false;
    message.assign(inbox.begin(), inbox.begin() + std::ptrdiff_t(length));
    inbox.erase(inbox.begin(), inbox.begin() + std::ptrdiff_t(length));
    return true;
}

// The message code is the first two bytes, low byte first.
uint16_t Code(const Bytes& m) { return uint16_t(m[0] | m[1] << 8); }

TEST(FakeDeviceServer, TheDemoSendsItsScreenAfterTheAuthorizationAndEchoesTouches) {
    App();
    QProcess server;
    server.start(FAKEDEVICE_SERVER, {"--demo", "0", "0", "0"});
    ASSERT_TRUE(server.waitForStarted(30000));
    std::string banner;
    // Collects standard error until it holds a complete line, which is the banner with the ports.
    ASSERT_TRUE(fakedevice::WaitUntil([&] {
        banner += server.readAllStandardError().toStdString();
        return banner.find('\n') != std::string::npos;
    }, 15000)) << banner;
    const QRegularExpressionMatch m =
        QRegularExpression("fake device \\(demo\\) on 127\\.0\\.0\\.1:(\\d+) (\\d+) (\\d+)").match(QString::fromStdString(banner));
    ASSERT_TRUE(m.hasMatch()) << banner;

    QTcpSocket remote;
    remote.connectToHost("127.0.0.1", quint16(m.captured(1).toUInt()));
    ASSERT_TRUE(fakedevice::WaitUntil([&] { return remote.state() == QAbstractSocket::ConnectedState; }));
    const Bytes authorize = fakedevice::Message(0x5010, 1, 1, Bytes(21, 0));
    remote.write(reinterpret_cast<const char*>(authorize.data()), qint64(authorize.size()));
    Bytes inbox, message;
    // The authorization answer is 7 bytes long, and its byte 6 is checked below.
    ASSERT_TRUE(ReadMessage(remote, inbox, 7, message));
    EXPECT_EQ(Code(message), 0x5011);
    EXPECT_EQ(message[6], 1) << "accepted";
    // Every record of the script must arrive in script order as a message of record size + 2
    // bytes, equal to the one DisplayMessage builds.
    for (const auto& [code, record] : fakedevice::TDeviceScreen::Script()) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(ReadMessage(remote, inbox, record.size() + 2, message));
        EXPECT_EQ(message, fakedevice::DisplayMessage(code, record));
    }
    const Bytes touch = fakedevice::Message(0x50B0, 1, 1, {40, 0, 50, 0, 2, 0});
    remote.write(reinterpret_cast<const char*>(touch.data()), qint64(touch.size()));
    // Heartbeats and the value changes may come first; the echo follows.
    bool echoed = false;
    // Reads up to 20 messages, taking 6 bytes first to learn the code and then the rest. Code
    // 0x5000 is 6 bytes in all, so its rest is empty; for a record size of 10 the message is 12
    // bytes, so 6 more are read.
    for (int i = 0; i < 20 && !echoed; ++i) {
        ASSERT_TRUE(ReadMessage(remote, inbox, 6, message));
        const uint16_t code = Code(message);
        const std::size_t size = code == 0x5000 ? 6 : fakedevice::DisplayRecordSize(code);
        Bytes rest;
        ASSERT_TRUE(ReadMessage(remote, inbox, size + 2 - 6, rest));
        message.insert(message.end(), rest.begin(), rest.end());
        if (code == fakedevice::kDispTouchCode) {
            echoed = true;
            EXPECT_EQ(Bytes(message.begin() + 6, message.end()), (Bytes{40, 0, 50, 0, 2, 0}));
        } else {
            EXPECT_TRUE(code == fakedevice::kDispPositionValueCode || code == 0x5000) << code;
        }
    }
    EXPECT_TRUE(echoed);
    // Closes the socket and then ends the server, which otherwise runs until it is stopped.
    remote.abort();
    server.kill();
    server.waitForFinished();
}

} // namespace
