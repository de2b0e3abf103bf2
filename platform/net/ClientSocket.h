#pragma once
// Non-blocking TCP client socket in the manner of the class library's socket component,
// over QTcpSocket. Events arrive on the thread that owns the socket (the GUI thread),
// from its Qt event loop; an exception thrown by a handler goes to the event-exception
// sink (EventExceptions.h) and never into the event loop.
#include <functional>
#include <memory>
#include <string>

#include "platform/Exception.h"

namespace platform {

// Where a socket error happened.
enum class TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Windows Sockets error numbers, which the connection handlers show with their system text.
enum : int {
    WSAECONNABORTED = 10053, WSAECONNRESET = 10054, WSAENOTCONN = 10057, WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061, WSAEHOSTUNREACH = 10065, WSAHOST_NOT_FOUND = 11001, WSAEGENERAL = 10004,
};

// Reported to the sink when an error event's handler leaves the error code non-zero.
class ESocketError : public Exception {
public:
    using Exception::Exception;
};

class TClientSocket {
public:
    using TNotify = std::function<void(TClientSocket& socket)>;
    using TErrorNotify = std::function<void(TClientSocket& socket, TErrorEvent kind, int& errorCode)>;

    TClientSocket();
    ~TClientSocket();
    TClientSocket(const TClientSocket&) = delete;
    TClientSocket& operator=(const TClientSocket&) = delete;

    void SetHost(const std::string& host);  // a name or a dotted address
    const std::string& Host() const;
    void SetPort(int port);
    int Port() const;

    // Starts connecting and returns at once; the outcome arrives as OnConnect or OnError.
    void Open();
    // Closes the socket. A connected socket fires OnDisconnect before Close returns.
    void Close();
    // True from Open until the socket is closed, fails or is disconnected.
    bool Active() const;
    // True while the connection is established.
    bool Connected() const;

    // Bytes received and not yet taken.
    int ReceiveLength() const;
    // Takes up to count received bytes; returns how many were taken.
    int ReceiveBuf(void* buffer, int count);
    // Queues count bytes for sending; returns count, or -1 when the socket refused them.
    int SendBuf(const void* buffer, int count);

    // Unbinds all seven events.
    void ClearEvents();

    // Destroys a socket once control is back in the event loop, so a socket may be
    // released from inside one of its own handlers. Without an application it goes at once.
    static void DeleteLater(std::unique_ptr<TClientSocket> socket);

    TNotify OnLookup;
    TNotify OnConnecting;
    TNotify OnConnect;
    TNotify OnDisconnect;
    TNotify OnRead;
    TNotify OnWrite;
    TErrorNotify OnError;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace platform
