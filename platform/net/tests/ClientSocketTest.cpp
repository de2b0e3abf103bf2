/*
 * Tests TClientSocket against a loopback QTcpServer by polling Qt's event loop. The tests cover
 * connecting, data in both directions, event order, a close by the peer, a refused connection and
 * its error code, handler exceptions reaching the sink, and deferred deletion from inside a
 * handler. Helper types install a recording sink and accept a connection.
 */
#include "platform/net/ClientSocket.h"
#include "platform/net/EventExceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// One QCoreApplication serves the whole test binary and is created on first use; argc and argv are
// static because Qt keeps referring to them for the application's lifetime.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_net_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Socket events are delivered only from inside processEvents, so this loop pumps the event loop
// for up to 5 ms per pass, with a 1 ms sleep between passes. It returns false once more than ms
// milliseconds have passed.
bool WaitUntil(const std::function<bool()>& cond, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Collects what reaches the event-exception sink while it lives.
struct SinkRecorder {
    std::vector<std::string> messages;
    SinkRecorder() {
        SetEventExceptionSink([this](const std::exception& e) { messages.push_back(e.what()); });
    }
    // Restores the default sink, so later tests print to standard error again.
    ~SinkRecorder() { SetEventExceptionSink(nullptr); }
};

// A loopback server that accepts one connection.
struct Server {
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    Server() {
        App();
        // Port 0 lets the system choose a free port, which Port() reads back.
        server.listen(QHostAddress::LocalHost, 0);
        // peer is set only when newConnection is processed by the event loop; a later connection
        // would replace it.
        QObject::connect(&server, &QTcpServer::newConnection, [this] { peer = server.nextPendingConnection(); });
    }
    int Port() const { return server.serverPort(); }
};

} // namespace

TEST(ClientSocket, ConnectReadWriteAndEventOrder) {
    Server srv;
    TClientSocket s;
    std::vector<std::string> events;
    s.OnConnecting = [&](TClientSocket&) { events.push_back("connecting"); };
    s.OnConnect = [&](TClientSocket&) { events.push_back("connect"); };
    s.OnRead = [&](TClientSocket&) { events.push_back("read"); };
    s.OnDisconnect = [&](TClientSocket&) { events.push_back("disconnect"); };
    s.SetHost("127.0.0.1");
    s.SetPort(srv.Port());
    s.Open();
    EXPECT_TRUE(s.Active());
    // The wait also covers the server side, because peer stays null until the accept has been
    // processed.
    ASSERT_TRUE(WaitUntil([&] { return s.Connected() && srv.peer; }));
    EXPECT_EQ(s.SendBuf("abc", 3), 3);
    ASSERT_TRUE(WaitUntil([&] { return srv.peer->bytesAvailable() >= 3; }));
    EXPECT_EQ(srv.peer->readAll(), QByteArray("abc"));

    srv.peer->write("hello");
    ASSERT_TRUE(WaitUntil([&] { return s.ReceiveLength() >= 5; }));
    char buf[8] = {};
    EXPECT_EQ(s.ReceiveBuf(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");

    s.Close();
    // The disconnect event fired inside Close.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "disconnect");
    EXPECT_EQ(events.front(), "connecting");
    EXPECT_NE(std::find(events.begin(), events.end(), "connect"), events.end());
    EXPECT_FALSE(s.Active());
    // Close cleared connected, so SendBuf refuses with -1.
    EXPECT_EQ(s.SendBuf("x", 1), -1);
}

TEST(ClientSocket, PeerCloseIsADisconnect) {
    Server srv;
    TClientSocket s;
    int disconnects = 0, errors = 0;
    s.OnDisconnect = [&](TClientSocket&) { ++disconnects; };
    s.OnError = [&](TClientSocket&, TErrorEvent, int&) { ++errors; };
    s.SetHost("127.0.0.1");
    s.SetPort(srv.Port());
    s.Open();
    ASSERT_TRUE(WaitUntil([&] { return s.Connected() && srv.peer; }));
    srv.peer->close();
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(s.Active());
    s.Close();  // already gone: no second event
    // PeerGone has already cleared connected, so Close has no disconnect left to fire.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(errors, 0);
}

TEST(ClientSocket, RefusedConnectionReportsTheWinSockCode) {
    App();
    int port;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Once the probe is destroyed, its port stops listening, so a connection to it is refused.
        port = probe.serverPort();
    }
    struct Case {
        bool clearCode;
        size_t sinkMessages;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SinkRecorder sink;
        TClientSocket s;
        // -1 marks that OnError has not run yet.
        int code = -1;
        TErrorEvent kind = TErrorEvent::eeGeneral;
        s.OnError = [&](TClientSocket&, TErrorEvent k, int& ec) {
            code = ec;
            kind = k;
            if (c.clearCode)
                ec = 0;
        };
        s.SetHost("127.0.0.1");
        s.SetPort(port);
        s.Open();
        ASSERT_TRUE(WaitUntil([&] { return code != -1; }));
        EXPECT_EQ(code, WSAECONNREFUSED);
        EXPECT_EQ(kind, TErrorEvent::eeConnect);
        EXPECT_FALSE(s.Active());
        EXPECT_EQ(sink.messages.size(), c.sinkMessages);
    }
}

TEST(ClientSocket, HandlerExceptionGoesToTheSink) {
    Server srv;
    SinkRecorder sink;
    TClientSocket s;
    s.OnConnect = [](TClientSocket&) { throw Exception("from handler", 7); };
    s.SetHost("127.0.0.1");
    s.SetPort(srv.Port());
    s.Open();
    ASSERT_TRUE(WaitUntil([&] { return !sink.messages.empty(); }));
    EXPECT_EQ(sink.messages[0], "from handler");
    // connected was set before OnConnect fired, so the throw leaves the socket connected.
    EXPECT_TRUE(s.Connected());
}

// A modal box shown from the handler that released the socket runs a nested event loop: the
// socket must outlive it, as the handler goes on using it after the box.
TEST(ClientSocket, DeleteLaterWaitsForTheLoopThatAskedForIt) {
    Server srv;
    auto s = std::make_unique<TClientSocket>();
    TClientSocket* raw = s.get();
    bool done = false;
    raw->OnConnect = [&](TClientSocket& self) {
        TClientSocket::DeleteLater(std::move(s));
        QEventLoop nested;
        QTimer::singleShot(30, &nested, &QEventLoop::quit);
        // The nested loop runs posted events, but a deferred delete posted from the outer loop
        // waits until control returns there, so self is still valid after exec.
        nested.exec();
        EXPECT_EQ(self.Host(), "127.0.0.1");   // under ASan a freed socket fails here
        self.Close();
        done = true;
    };
    raw->SetHost("127.0.0.1");
    raw->SetPort(srv.Port());
    raw->Open();
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QCoreApplication::processEvents();
    // Back in the outer loop, the deferred delete is flushed so the holder and its socket are
    // destroyed before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ClientSocket, DeleteLaterFromInsideItsOwnHandler) {
    Server srv;
    auto s = std::make_unique<TClientSocket>();
    TClientSocket* raw = s.get();
    bool released = false;
    raw->OnConnect = [&](TClientSocket& self) {
        self.Close();
        TClientSocket::DeleteLater(std::move(s));
        released = true;
    };
    raw->SetHost("127.0.0.1");
    raw->SetPort(srv.Port());
    raw->Open();
    ASSERT_TRUE(WaitUntil([&] { return released; }));
    QCoreApplication::processEvents();
    // s was moved into the holder, so the test's pointer is empty whether or not the socket has
    // been destroyed yet.
    EXPECT_EQ(s, nullptr);
}
