#include "platform/net/ClientSocket.h"

#include <memory>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "platform/Exception.h"
#include "platform/net/EventExceptions.h"

namespace platform {

namespace {

int WinSockCode(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return WSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return WSAECONNRESET;
    case QAbstractSocket::HostNotFoundError: return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketTimeoutError: return WSAETIMEDOUT;
    case QAbstractSocket::NetworkError: return WSAEHOSTUNREACH;
    default: return WSAEGENERAL;
    }
}

} // namespace

struct TClientSocket::Impl {
    TClientSocket* owner;
    QTcpSocket socket;
    std::string host;
    int port = 0;
    bool active = false;     // between Open and close, failure or disconnect
    bool connected = false;  // connection established
    bool refirePending = false;

    explicit Impl(TClientSocket* o) : owner(o) {
        QObject::connect(&socket, &QAbstractSocket::hostFound, [this] { Fire(owner->OnLookup); });
        QObject::connect(&socket, &QAbstractSocket::stateChanged, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::ConnectingState)
                Fire(owner->OnConnecting);
        });
        QObject::connect(&socket, &QAbstractSocket::connected, [this] {
            connected = true;
            Fire(owner->OnConnect);
        });
        QObject::connect(&socket, &QAbstractSocket::disconnected, [this] { PeerGone(); });
        QObject::connect(&socket, &QIODevice::readyRead, [this] { ReadReady(); });
        QObject::connect(&socket, &QIODevice::bytesWritten, [this](qint64) { Fire(owner->OnWrite); });
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
            Error(e);
        });
    }

    void Fire(const TNotify& handler) {
        if (handler) {
            TNotify h = handler;  // the handler may rebind the slot
            RunEventHandler([&] { h(*owner); });
        }
    }

    // Qt does not emit readyRead again while a readyRead handler runs, and bytes that arrived
    // meanwhile would wait for the next packet: a handler that left bytes gets another turn.
    void ReadReady() {
        Fire(owner->OnRead);
        if (connected && socket.bytesAvailable() > 0 && !refirePending) {
            refirePending = true;
            QTimer::singleShot(0, &socket, [this] {
                refirePending = false;
                if (connected && socket.bytesAvailable() > 0)
                    ReadReady();
            });
        }
    }

    // The peer closed the connection (or Qt finished a close we did not start).
    void PeerGone() {
        if (!connected) {
            active = false;
            return;
        }
        connected = false;
        active = false;
        Fire(owner->OnDisconnect);
    }

    void Error(QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError && connected)
            return;  // reported as a disconnect
        TErrorEvent kind = connected ? TErrorEvent::eeGeneral
                           : e == QAbstractSocket::HostNotFoundError ? TErrorEvent::eeLookup
                                                                     : TErrorEvent::eeConnect;
        int code = WinSockCode(e);
        active = false;
        connected = false;
        if (owner->OnError) {
            TErrorNotify h = owner->OnError;
            RunEventHandler([&] { h(*owner, kind, code); });
        }
        if (code != 0)
            ReportEventException(ESocketError("Socket error " + std::to_string(code) + ": " +
                                              socket.errorString().toStdString()));
    }
};

TClientSocket::TClientSocket() : d_(std::make_unique<Impl>(this)) {}

TClientSocket::~TClientSocket() {
    ClearEvents();
    d_->socket.blockSignals(true);
    d_->socket.abort();
}

void TClientSocket::SetHost(const std::string& host) { d_->host = host; }
const std::string& TClientSocket::Host() const { return d_->host; }
void TClientSocket::SetPort(int port) { d_->port = port; }
int TClientSocket::Port() const { return d_->port; }

void TClientSocket::Open() {
    if (d_->active)
        return;
    d_->active = true;
    d_->connected = false;
    d_->socket.connectToHost(QString::fromStdString(d_->host), static_cast<quint16>(d_->port));
}

void TClientSocket::Close() {
    bool wasConnected = d_->connected;
    d_->active = false;
    d_->connected = false;
    d_->socket.blockSignals(true);
    d_->socket.abort();
    d_->socket.blockSignals(false);
    if (wasConnected)
        d_->Fire(OnDisconnect);
}

bool TClientSocket::Active() const { return d_->active; }
bool TClientSocket::Connected() const { return d_->connected; }

int TClientSocket::ReceiveLength() const {
    qint64 n = d_->socket.bytesAvailable();
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

int TClientSocket::ReceiveBuf(void* buffer, int count) {
    if (count <= 0)
        return 0;
    qint64 n = d_->socket.read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : static_cast<int>(n);
}

int TClientSocket::SendBuf(const void* buffer, int count) {
    if (!d_->connected || count < 0)
        return -1;
    qint64 n = d_->socket.write(static_cast<const char*>(buffer), count);
    return n == count ? count : -1;
}

void TClientSocket::ClearEvents() {
    OnLookup = nullptr;
    OnConnecting = nullptr;
    OnConnect = nullptr;
    OnDisconnect = nullptr;
    OnRead = nullptr;
    OnWrite = nullptr;
    OnError = nullptr;
}

void TClientSocket::DeleteLater(std::unique_ptr<TClientSocket> socket) {
    if (!socket)
        return;
    socket->ClearEvents();
    if (QCoreApplication::instance() == nullptr) {
        socket.reset();
        return;
    }
    // The socket lives in a holder that Qt deletes when control is back in the event loop that
    // asked for it: a nested loop (a modal box shown from the socket's own handler) does not free
    // the socket under that handler. The application's end deletes it at the latest.
    struct Holder : QObject {
        std::unique_ptr<TClientSocket> socket;
    };
    auto* holder = new Holder;
    holder->setParent(QCoreApplication::instance());
    holder->socket = std::move(socket);
    holder->deleteLater();
}

} // namespace platform
