#pragma once
// One TCP connection of the PC to the device's network module: opens and closes its socket,
// sends messages with a 16-bit function code, splits request bodies into numbered blocks,
// reassembles the device's packets into records and acknowledges display records.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/net/ClientSocket.h"
#include "tcplink/TunnelReader.h"

class QObject;

namespace lumard {

using TLogHook = std::function<void(const std::string& line)>;

class TXPortTunnel {
public:
    using TNotify = std::function<void(TXPortTunnel& sender)>;
    using TErrorNotify = std::function<void(TXPortTunnel& sender, platform::TErrorEvent kind, int& errorCode)>;
    // A complete record: packet header and data (record sizes include the header).
    // The bytes are the tunnel's own copy, valid until the handler returns.
    using TReceiveNotify = std::function<void(int code, const uint8_t* record, int size)>;

    explicit TXPortTunnel(QObject* owner = nullptr);
    ~TXPortTunnel();
    TXPortTunnel(const TXPortTunnel&) = delete;
    TXPortTunnel& operator=(const TXPortTunnel&) = delete;

    // Closes, then starts connecting to host:port; the outcome arrives as OnConnect or OnError.
    void Open(const std::string& host, int port);
    // Closes the connection; a connected tunnel fires OnDisconnect before Close returns.
    void Close();
    bool Active() const { return bActive; }

    // Sends the code and the whole of data's memory as one message (at most 253 data bytes).
    void Transmit(int code, platform::TMemoryStream* data);
    void Transmit(int code, const uint8_t* data, std::size_t size);
    // Sends data as numbered blocks of at most 249 bytes; an empty or missing body as one
    // empty block 1 of 1.
    void TransmitBlock(int code, platform::TMemoryStream* data);
    void TransmitBlock(int code, const uint8_t* data, std::size_t size);

    // Feeds received bytes into the receive path as a read event would (also used by tests).
    void Receive(const uint8_t* data, std::size_t size);

    // Where failed sends are logged; empty: not logged.
    void SetLog(TLogHook log) { Log = std::move(log); }

    QObject* Owner() const { return owner_; }
    // Whether something received waits to be handed to OnReceive: bytes not yet read from the
    // socket (Qt gives no read event inside its own) or not yet a whole message, or records
    // queued behind the running handler.
    bool Holding() const;

    TNotify OnLookup;
    TNotify OnConnecting;
    TNotify OnConnect;
    TNotify OnDisconnect;
    TErrorNotify OnError;
    TNotify OnRead;
    TNotify OnWrite;
    TReceiveNotify OnReceive;

private:
    void SocketRead();
    void SocketConnect();
    void SocketDisconnect();
    void SocketError(platform::TErrorEvent kind, int& errorCode);
    void Deliver(uint16_t code, const uint8_t* record, std::size_t size);
    void Acknowledge(uint16_t code);
    void Fire(const TNotify& handler);

    struct TQueued {
        int code;
        std::vector<uint8_t> bytes;
    };

    QObject* owner_;
    std::unique_ptr<platform::TClientSocket> Socket;
    TTunnelReader Reader;
    std::deque<TQueued> Queue;  // records waiting for the running handler to return
    bool bDelivering = false;
    bool bActive = false;
    TLogHook Log;
};

} // namespace lumard
