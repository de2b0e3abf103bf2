/*
 * Carries one TCP connection to the device's network module. Open builds a fresh socket and routes
 * its events here: connect, disconnect and error update bActive, and SocketRead hands the bytes it
 * pulls to Reader. Reader calls back Deliver for each whole record and Acknowledge for each record
 * it wants confirmed. Deliver queues records so that OnReceive handlers never nest. Every outgoing
 * message is the 16-bit code, low byte first, followed by its data; TransmitBlock cuts a body into
 * numbered blocks and sends each of them through Transmit.
 */
#include "tcplink/XPortTunnel.h"

#include <cstdio>

#include "platform/net/EventExceptions.h"
#include "tcplink/XPortCodes.h"
#include "tcplink/XPortException.h"

namespace lumard {

// Reader's callbacks are bound once and outlive every socket. A fault in the byte stream is not
// thrown into the socket's event; it is passed as an EXPortTunnel to the platform's event
// exception reporting.
TXPortTunnel::TXPortTunnel(QObject* owner) : owner_(owner) {
    Reader.OnRecord = [this](uint16_t code, const uint8_t* record, std::size_t size) { Deliver(code, record, size); };
    Reader.OnAcknowledge = [this](uint16_t code) { Acknowledge(code); };
    Reader.OnFault = [](const std::string& text) { platform::ReportEventException(EXPortTunnel(text)); };
}

// Close may still fire the socket's disconnect event, which reaches SocketDisconnect; with the
// handlers cleared first, Fire finds OnDisconnect empty.
TXPortTunnel::~TXPortTunnel() {
    OnDisconnect = nullptr;  // the owner is going away: no handler runs from the destructor
    OnError = nullptr;
    OnReceive = nullptr;
    Close();
}

// Close runs first, so the tunnel owns at most one socket at a time. Connect, disconnect, error
// and read go through private methods that track bActive; lookup, connecting and write are
// forwarded straight to the public handlers. Socket->Open only starts the connection attempt.
void TXPortTunnel::Open(const std::string& host, int port) {
    Close();
    Reader.Reset();  // a new connection is a new byte stream
    Socket = std::make_unique<platform::TClientSocket>();
    Socket->SetHost(host);
    Socket->SetPort(port);
    Socket->OnLookup = [this](platform::TClientSocket&) { Fire(OnLookup); };
    Socket->OnConnecting = [this](platform::TClientSocket&) { Fire(OnConnecting); };
    Socket->OnConnect = [this](platform::TClientSocket&) { SocketConnect(); };
    Socket->OnDisconnect = [this](platform::TClientSocket&) { SocketDisconnect(); };
    Socket->OnError = [this](platform::TClientSocket&, platform::TErrorEvent kind, int& code) {
        SocketError(kind, code);
    };
    Socket->OnRead = [this](platform::TClientSocket&) { SocketRead(); };
    Socket->OnWrite = [this](platform::TClientSocket&) { Fire(OnWrite); };
    Socket->Open();
}

// bActive is cleared even when there is no socket, so Active is false after every Close.
void TXPortTunnel::Close() {
    if (Socket) {
        if (Socket->Active())
            Socket->Close();  // fires the disconnect event of a connected socket
        // The socket may be closed from inside one of its own handlers: it goes later.
        platform::TClientSocket::DeleteLater(std::move(Socket));
    }
    bActive = false;
}

// The handler is copied before the call, so one that reassigns or clears its own member still runs
// on a live object.
void TXPortTunnel::Fire(const TNotify& handler) {
    if (handler) {
        TNotify h = handler;
        h(*this);
    }
}

void TXPortTunnel::SocketConnect() {
    bActive = true;
    Fire(OnConnect);
}

void TXPortTunnel::SocketDisconnect() {
    bActive = false;
    Fire(OnDisconnect);
}

// The handler gets errorCode by reference and may read or change it. Once it returns, the code is
// zeroed and the socket is closed and handed off for deletion.
void TXPortTunnel::SocketError(platform::TErrorEvent kind, int& errorCode) {
    bActive = false;
    if (OnError) {
        TErrorNotify h = OnError;
        platform::RunEventHandler([&] { h(*this, kind, errorCode); });
    }
    errorCode = 0;  // the tunnel reports socket errors only through OnError
    Close();
}

// OnRead fires before anything is read, and it may close the tunnel and release Socket; the null
// check covers that case. Only as many bytes as the socket reports waiting are read. A read that
// returns zero or less is dropped.
void TXPortTunnel::SocketRead() {
    Fire(OnRead);
    if (!Socket)
        return;
    int length = Socket->ReceiveLength();
    if (length <= 0)
        return;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(length));
    int got = Socket->ReceiveBuf(buffer.data(), length);
    if (got > 0)
        Receive(buffer.data(), static_cast<std::size_t>(got));
}

void TXPortTunnel::Receive(const uint8_t* data, std::size_t size) { Reader.Feed(data, size); }

// The reader's partial message and the socket's unread bytes both count, alongside the queue.
bool TXPortTunnel::Holding() const {
    return !Queue.empty() || Reader.Pending() > 0 || (Socket && Socket->ReceiveLength() > 0);
}

// Every record goes through the queue: a record that completes while a handler of this tunnel
// runs (it may run the event loop) waits for it, and each handler gets a copy of its own.
void TXPortTunnel::Deliver(uint16_t code, const uint8_t* record, std::size_t size) {
    Queue.push_back({code, std::vector<uint8_t>(record, record + size)});
    // A nested call made while a handler runs only adds its record to the queue. The outer loop
    // delivers that record after the current handler returns, so records keep their arrival order.
    if (bDelivering)
        return;
    bDelivering = true;
    while (!Queue.empty()) {
        // The entry is removed from the queue before the handler runs. A nested Deliver then sees
        // the queue without it, and next keeps the bytes alive for the whole call.
        TQueued next = std::move(Queue.front());
        Queue.pop_front();
        if (OnReceive) {
            TReceiveNotify h = OnReceive;
            platform::RunEventHandler(
                [&] { h(next.code, next.bytes.data(), static_cast<int>(next.bytes.size())); });
        }
    }
    bDelivering = false;
}

void TXPortTunnel::Acknowledge(uint16_t) {
    // The acknowledgement carries this one zero byte as block 1 of 1. The wire bytes are
    // FC_DISP_ACK's two code bytes, then 1, 0, 1, 0 and the 0 data byte.
    static const uint8_t zero = 0;
    // A handler that ran earlier in the same read may have closed or released the socket.
    if (!Socket || !Socket->Connected())
        return;  // closed by a handler while the rest of a read was parsed
    platform::RunEventHandler([&] { TransmitBlock(FC_DISP_ACK, &zero, 1); });
}

void TXPortTunnel::Transmit(int code, platform::TMemoryStream* data) {
    if (data)
        Transmit(code, data->Memory(), static_cast<std::size_t>(data->Size()));
    else
        Transmit(code, nullptr, 0);
}

// The message is built in a stack buffer: the code's low byte, its high byte, then the data.
// Example: code 0xF0F4 with 46 data bytes goes out as 48 bytes beginning F4 F0. A send that does
// not take every byte is logged through Log, when one is set, and thrown.
void TXPortTunnel::Transmit(int code, const uint8_t* data, std::size_t size) {
    if (!Socket)
        throw EXPortTunnel("IP-Socket not open!");
    if (!Socket->Connected())
        throw EXPortTunnel("IP-Socket not connected!");
    if (size > static_cast<std::size_t>(MAX_TUNNEL_DATA_SIZE))
        throw EXPortTunnel("Tunnel date size > MAX_TUNNEL_DATA_SIZE!");
    uint8_t message[2 + MAX_TUNNEL_DATA_SIZE];
    message[0] = uint8_t(code);
    message[1] = uint8_t(code >> 8);
    for (std::size_t i = 0; i < size; ++i)
        message[2 + i] = data[i];
    const int length = static_cast<int>(2 + size);
    if (Socket->SendBuf(message, length) != length) {
        char line[120];
        std::snprintf(line, sizeof line, "TXPortTunnel::Transmit: sending 0x%04X (%d bytes) failed", unsigned(code) & 0xFFFF,
                      length);
        if (Log)
            Log(line);
        throw EXPortTunnel("IP-Socket send failed!");
    }
}

void TXPortTunnel::TransmitBlock(int code, platform::TMemoryStream* data) {
    if (data)
        TransmitBlock(code, data->Memory(), static_cast<std::size_t>(data->Size()));
    else
        TransmitBlock(code, nullptr, 0);
}

// Each block starts with a 4-byte header: its number j counting from 1, then the block count, both
// little-endian. Up to MAX_BLOCK_DATA_SIZE data bytes follow, and the count is rounded up. With
// 249-byte blocks, a 500-byte body gives (500+248)/249 = 3 blocks of 249, 249 and 2 bytes.
void TXPortTunnel::TransmitBlock(int code, const uint8_t* data, std::size_t size) {
    uint8_t block[MAX_TUNNEL_DATA_SIZE];
    // A missing or empty body still sends a message: a bare header that says block 1 of 1.
    if (data == nullptr || size == 0) {
        const uint8_t empty[4] = {1, 0, 1, 0};
        Transmit(code, empty, 4);
        return;
    }
    const std::size_t blocks = (size + MAX_BLOCK_DATA_SIZE - 1) / MAX_BLOCK_DATA_SIZE;
    // Both the number and the count must fit the header's 16 bits.
    if (blocks > 0xFFFF)
        throw EXPortTunnel("Tunnel data size > 65535 blocks!");
    for (std::size_t j = 1; j <= blocks; ++j) {
        const std::size_t offset = (j - 1) * MAX_BLOCK_DATA_SIZE;
        const std::size_t n = std::min<std::size_t>(MAX_BLOCK_DATA_SIZE, size - offset);
        block[0] = uint8_t(j);
        block[1] = uint8_t(j >> 8);
        block[2] = uint8_t(blocks);
        block[3] = uint8_t(blocks >> 8);
        for (std::size_t i = 0; i < n; ++i)
            block[4 + i] = data[offset + i];
        Transmit(code, block, 4 + n);
    }
}

} // namespace lumard
