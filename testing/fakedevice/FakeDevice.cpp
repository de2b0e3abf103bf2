/*
 * Emulates the display device behind three localhost TCP ports with Qt, so it acts only while a Qt
 * event loop runs, as WaitUntil provides. Each Channel keeps one peer at a time, frames the
 * incoming stream into messages by the body size each code implies, joins their packets into
 * requests and logs them. A request is answered from a queued answer for its code, else a fixed
 * one, else, with emulation on, from Device, which holds project and firmware memory and the
 * configuration records. All output passes through Send and Pump, which can cut it into chunks
 * sent apart.
 */
#include "testing/fakedevice/FakeDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>

namespace fakedevice {

namespace {

// Body sizes of the PC's requests by code; -1: the code does not tell.
int KnownBodySize(uint16_t code) {
    // Sizes count the body bytes after the 6-byte header over all packets; a size set with
    // SetRequestBodySize overrides this table in Read.
    switch (code) {
    case 0x5010: case 0x2010: case 0x3053: case 0x3054: return 21;
    case 0x50B0: return 6;
    case 0x503F: return 1;
    case 0x2040: return 246;
    case 0x204D: case 0x204F: case 0x205F: case 0x206D: case 0x206F: return 2;
    case 0x2050: return 39;
    case 0x2060: return 175;
    case 0x2070: return 188;
    case 0x207F: return 6;
    case 0x208D: return 4;
    case 0xF0FD: return 1;
    case 0xF0F4: return 46;
    case 0x205D: case 0x207D:
    case 0x3040: case 0x3041: case 0x3042: case 0x3046: case 0x304D: case 0x304E: case 0x3052:
    case 0x3055: case 0x3057: case 0x3058: case 0x3059: return 0;
    case 0x3043: return 1;
    case 0x3044: return 6;
    case 0x3045: return 8;
    case 0x3047: return 4;
    case 0x3049: case 0x304A: case 0x3051: return 3;
    case 0x304F: return 4;
    case 0x3050: return 6;
    case 0x3020: return 10;
    // -1 leaves the framing to the packet position in Read; -2 makes Read discard its whole inbox.
    case 0x3048: case 0x3056: case 0x3022: return -1;
    default: return -2;  // unknown code
    }
}

} // namespace

// Code, packet and count, each little-endian, then data, padded with zeros to messageLength but
// never cut: Message(0x3006, 1, 1, {0x41, 0x30}, 8) is 06 30 01 00 01 00 41 30.
Bytes Message(uint16_t code, uint16_t packet, uint16_t count, const Bytes& data, std::size_t messageLength) {
    Bytes m = {uint8_t(code), uint8_t(code >> 8), uint8_t(packet), uint8_t(packet >> 8), uint8_t(count),
               uint8_t(count >> 8)};
    m.insert(m.end(), data.begin(), data.end());
    if (messageLength > m.size())
        m.resize(messageLength, 0);
    return m;
}

Bytes Record(uint16_t code, const Bytes& data, std::size_t messageLength) {
    // per is each packet's data room, so messageLength must be above 6. 500 bytes with
    // messageLength 255 give per 249 and count 3: 249, 249 and 2 data bytes, each packet padded to
    // 255; empty data still give one zero-filled packet.
    const std::size_t per = messageLength - 6;
    const std::size_t count = std::max<std::size_t>(1, (data.size() + per - 1) / per);
    Bytes out;
    for (std::size_t p = 0; p < count; ++p) {
        auto from = data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), p * per));
        auto to = data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), (p + 1) * per));
        out = out + Message(code, uint16_t(p + 1), uint16_t(count), Bytes(from, to), messageLength);
    }
    return out;
}

Bytes DisplayMessage(uint16_t code, const Bytes& record) {
    // The record's 4-byte packet header gives way to the 6-byte message header, so the message is
    // record.size() + 2 long and needs no padding; a record of 4 bytes or fewer gives a bare
    // header.
    const Bytes fields(record.size() > 4 ? record.begin() + 4 : record.end(), record.end());
    return Message(code, 1, 1, fields, record.size() + 2);
}

Bytes SetupAnswer(uint16_t code, const Bytes& record) {
    // Code, then the record unchanged, without packet number or count.
    Bytes m = {uint8_t(code), uint8_t(code >> 8)};
    m.insert(m.end(), record.begin(), record.end());
    return m;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// cond is checked once more after the timeout, so a condition met during the last event pass still
// counts; each round processes events for up to 5 ms and sleeps 1 ms.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (cond())
            return true;
        if (t.elapsed() > timeoutMs)
            return cond();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

uint32_t SteadyMs() {
    using namespace std::chrono;
    // Cut to 32 bits, so the value wraps after about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t U24BE(const Bytes& b, std::size_t at) {
    // Big-endian, unlike the message fields: 20 00 10 gives 0x200010; a body too short gives 0
    // without a fault.
    return b.size() < at + 3 ? 0 : uint32_t(b[at]) << 16 | uint32_t(b[at + 1]) << 8 | b[at + 2];
}

struct Channel {
    TChannel id;
    QTcpServer server;
    // The QPointer nulls itself when the socket is deleted, so a socket freed after disconnecting
    // also reads as no peer.
    QPointer<QTcpSocket> peer;
    int port = 0;
    int connections = 0;
    bool silent = false;
    // Counted down in Request; -1 and 0 never drop.
    int dropAfter = -1;  // requests until the drop
    // Offsets at which Send cuts each message; SetSplits keeps them sorted.
    std::vector<std::size_t> splits;
    int splitDelayMs = 5;
    std::deque<Bytes> outgoing;  // chunks waiting for their turn
    // True while the timer for the next chunk is pending; Pump writes nothing meanwhile.
    bool pumping = false;

    Bytes received;  // every byte as it arrived
    // Bytes not yet framed into a message; cleared on each new connection and by an unknown code.
    Bytes inbox;
    // The request being joined from its packets; packet 1 starts it afresh.
    uint16_t joinCode = 0;
    Bytes joinBody;
    int joinBlocks = 0;

    // Queued answers per request code, each used once in order; always holds answers reused
    // whenever the queue of their code is empty.
    std::map<uint16_t, std::deque<Bytes>> answers;
    std::map<uint16_t, Bytes> always;
    std::vector<TRequest> requests;
    std::vector<Bytes> raw;
    std::vector<uint16_t> unknown;
    int acks = 0;
    uint32_t connectedAt = 0;

    // Faults of the emulated device.
    std::deque<uint8_t> authorizeResults;
    std::map<uint16_t, int> dropOn;     // code -> requests until the drop
    std::map<uint16_t, int> silentFrom; // code -> requests until the silence
    bool silentNow = false;
    // The remote display.
    std::vector<std::pair<uint16_t, Bytes>> script;
    bool scriptEveryTime = false;  // the script goes out after every authorization answer
    bool authorized = false;       // the emulated device accepted this connection's authorization
    int displayPackets = 0;
    QTimer heartbeat;
    // The two bytes each heartbeat carries, set with SetBusy.
    uint16_t busy = 0;
    int heartbeats = 0;
    TTouchEcho echo = TTouchEcho::Never;  // touches are only recorded
    // Echoes of TTouchEcho::Late, sent by ReleaseTouchEchoes.
    std::deque<Bytes> heldEchoes;
    int echoes = 0;

    int holdFd = -1;    // the listening socket whose queue is full
    int fillerFd = -1;  // the connection that fills it
};

constexpr uint32_t kProjectAreaStart = 0x200000;
constexpr uint32_t kProjectAreaEnd = 0x7FFF00;  // one past the project area

// The display device behind the three connections.
struct Device {
    bool on = false;
    TSystemInfo info;
    // A project download wrote into the project area since the system information was set: the
    // end reported is then that of the data held (see DataEnd).
    bool downloaded = false;
    int corruptChecksums = 0;
    int answerDelayMs = 0;
    // 8 MiB of erased flash (0xFF), indexed by device address; the project area 0x200000 to
    // 0x7FFEFF lies inside it.
    Bytes project = Bytes(0x800000, 0xFF);
    // 1 MiB; the checksums cover only its first 0xF0000 bytes.
    Bytes firmware = Bytes(0x100000, 0xFF);
    int installs = 0;
    int discards = 0;
    bool running = true;
    std::vector<std::string> faults;

    // The settings of the configuration port, as the records carry them without the packet
    // header; the data-logger channels as datapoints of 38 bytes (record offsets 8 to 45).
    Bytes network = Bytes(39, 0);
    // Eight feeds of 246 bytes and five mailboxes of 175; the constructor tags each with its index
    // in bytes 0-1.
    std::array<Bytes, 8> feeds;
    std::array<Bytes, 5> mailboxes;
    Bytes smtp = Bytes(188, 0);
    std::array<std::vector<Bytes>, 20> channels;
    // Reads of the configuration port answered with the echo of the request besides the data.
    TReadEcho readEcho = TReadEcho::Before;
    // Late: the data held back, each with the number of later reads whose echo goes out first.
    int lateBy = 1;
    // Pairs of reads still to overtake and the data held; cleared on each new configuration
    // connection.
    std::deque<std::pair<int, Bytes>> held;
    std::set<std::pair<uint16_t, uint16_t>> notHeld;  // read request code and index
    bool dataReadAddress = false;  // FW_DATAREAD_Ack bytes 4-6: the address read, else other bytes

    Device() {
        for (std::size_t i = 0; i < feeds.size(); ++i)
            feeds[i] = Indexed(246, uint16_t(i));
        for (std::size_t i = 0; i < mailboxes.size(); ++i)
            mailboxes[i] = Indexed(175, uint16_t(i));
    }

    static Bytes Indexed(std::size_t size, uint16_t index) {
        Bytes b(size, 0);
        b[0] = uint8_t(index);
        b[1] = uint8_t(index >> 8);
        return b;
    }
    // Little-endian like the message fields; 0 when the body is too short.
    static uint16_t U16(const Bytes& b, std::size_t at) {
        return b.size() < at + 2 ? 0 : uint16_t(b[at] | b[at + 1] << 8);
    }
    // Pads with zeros or truncates, so even a short write leaves a record of full size.
    static Bytes Sized(Bytes b, std::size_t size) {
        b.resize(size, 0);
        return b;
    }

    // A read's answer: its data, the echo of its request before or after them (one write), or
    // the echo alone, as set; an item the device does not hold has the echo alone. Late: the
    // echo, then the data held back that this echo was the last to overtake; the read's own
    // data are held.
    Bytes WithEcho(uint16_t code, uint16_t index, const Bytes& echo, const Bytes& data) {
        // Keyed on the read's request code and index; reads without an index use 0.
        const bool holds = !notHeld.count({code, index});
        // With lateBy 1: read A sends echo A and holds A; read B sends echo B, then A, and holds
        // B; ReleaseReadData flushes the rest. In this mode the echo goes out even for an item not
        // held.
        if (readEcho == TReadEcho::Late) {
            Bytes out = echo;
            for (auto& [reads, bytes] : held)
                --reads;
            while (!held.empty() && held.front().first <= 0) {
                out = out + held.front().second;
                held.pop_front();
            }
            if (holds)
                held.emplace_back(lateBy, data);
            return out;
        }
        if (!holds)
            return echo;
        switch (readEcho) {
        case TReadEcho::Before: return echo + data;
        case TReadEcho::After: return data + echo;
        case TReadEcho::Alone: return echo;
        // Any other mode sends the data alone.
        default: return data;
        }
    }

    // The configuration port: writes are kept and acknowledged with their index, reads are
    // answered from what is kept.
    Bytes ConfigAnswer(const TRequest& r) {
        // An 8-byte message with a 16-bit value after the header: the acknowledgement of a write,
        // with the index written, and the echo of an indexed read.
        auto value = [](uint16_t code, uint16_t v) { return Message(code, 1, 1, {uint8_t(v), uint8_t(v >> 8)}, 8); };
        // Indexed requests carry the index in body bytes 0-1; the others ignore it.
        const uint16_t index = U16(r.body, 0);
        switch (r.code) {
        // The network write has no index, so its acknowledgement carries 0.
        case 0x2050: network = Sized(r.body, 39); return value(0x205F, 0);
        case 0x2040:
            // An index out of range records a fault but is still acknowledged with that index.
            if (index < feeds.size())
                feeds[index] = Sized(r.body, 246);
            else
                faults.push_back("feed written outside 0..7");
            return value(0x204F, index);
        case 0x2060:
            if (index < mailboxes.size())
                mailboxes[index] = Sized(r.body, 175);
            else
                faults.push_back("mailbox written outside 0..4");
            return value(0x206F, index);
        case 0x2070: smtp = Sized(r.body, 188); return value(0x207F, 0);
        // Read data come under the write's code, in a packet of the record plus 6 bytes: 39 + 6 =
        // 45 for the network, 252, 181 and 194 for the others.
        case 0x205D: return WithEcho(r.code, 0, Message(0x205D, 1, 1, {}, 6), Message(0x2050, 1, 1, network, 45));
        case 0x204D:
            // An index out of range records a fault and gets no answer, not even the echo.
            if (index >= feeds.size()) {
                faults.push_back("feed read outside 0..7");
                return {};
            }
            return WithEcho(r.code, index, value(0x204D, index), Message(0x2040, 1, 1, feeds[index], 252));
        case 0x206D:
            if (index >= mailboxes.size()) {
                faults.push_back("mailbox read outside 0..4");
                return {};
            }
            return WithEcho(r.code, index, value(0x206D, index), Message(0x2060, 1, 1, mailboxes[index], 181));
        case 0x207D: return WithEcho(r.code, 0, Message(0x207D, 1, 1, {}, 6), Message(0x2070, 1, 1, smtp, 194));
        case 0x208D: {
            const uint16_t channel = index;
            const uint16_t point = U16(r.body, 2);
            if (channel >= channels.size()) {
                faults.push_back("data-logger channel outside 0..19");
                return {};
            }
            const std::vector<Bytes>& points = channels[channel];
            // Point asked for and the channel's count of points, little-endian, then the 38-byte
            // point: 6 + 4 + 38 = 48 bytes. An empty channel answers with count 0 and zero
            // padding, whatever point was asked.
            Bytes data = {uint8_t(point), uint8_t(point >> 8), uint8_t(points.size()), uint8_t(points.size() >> 8)};
            if (!points.empty()) {
                if (point >= points.size()) {
                    faults.push_back("datapoint read past the channel's end");
                    return {};
                }
                const Bytes& p = points[point];
                data.insert(data.end(), p.begin(), p.end());
            }
            return Message(0x2080, 1, 1, data, 48);
        }
        default: return {};
        }
    }

    // 0xFFFF minus the byte sum, cut to 16 bits: bytes 01 02 03 give 0xFFF9. A range past the
    // memory records a fault and gives 0. It is static, so ProjectChecksum and FirmwareChecksum
    // use it without CorruptChecksums.
    static uint16_t Sum(const Bytes& memory, uint32_t address, uint32_t count, std::vector<std::string>& faults) {
        if (uint64_t(address) + count > memory.size()) {
            faults.push_back("checksum outside the memory: 0x" + std::to_string(address));
            return 0;
        }
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += memory[address + i];
        return uint16_t(0xFFFF - sum);
    }

    // The end of the project data the device holds: as set with the system information until a
    // download writes into the project area, then one past the last byte of the area that is
    // not erased (0xFF), at least the area's start.
    uint32_t DataEnd() const {
        if (!downloaded)
            return info.dataEnd;
        uint32_t end = kProjectAreaEnd;
        // Only 0x200010 written gives 0x200011; a fully erased area gives 0x200000. A written byte
        // of 0xFF counts as erased.
        while (end > kProjectAreaStart && project[end - 1] == 0xFF)
            --end;
        return end;
    }

    // Each of the next corruptChecksums checksums is one too high; later ones are exact again.
    uint16_t Checksum(uint16_t value) {
        if (corruptChecksums > 0) {
            --corruptChecksums;
            return uint16_t(value + 1);
        }
        return value;
    }

    // The answer to a request; empty: the device does not answer it.
    Bytes Answer(const TRequest& r) {
        // The common acknowledgement: code 0x3006 carrying the request code little-endian, 8 bytes
        // in all.
        auto std = [&](uint16_t code) { return Message(0x3006, 1, 1, {uint8_t(code), uint8_t(code >> 8)}, 8); };
        switch (r.code) {
        case 0x5010: case 0x2010: case 0x3053: case 0x3054:
            return {};  // the channel's scripted results answer these
        case 0x3040: {
            const uint32_t e = DataEnd();
            // Both ids big-endian, the data end little-endian in 4 bytes: 6 + 8 = 14.
            return Message(0x30C0, 1, 1,
                           {uint8_t(info.hardwareId >> 8), uint8_t(info.hardwareId), uint8_t(info.firmwareId >> 8),
                            uint8_t(info.firmwareId), uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), uint8_t(e >> 24)},
                           14);
        }
        case 0x3041: running = false; return std(r.code);
        case 0x3042: running = true; return std(r.code);
        case 0x3043: return std(r.code);
        case 0x3044: {
            // Address and length are 24-bit big-endian at body bytes 0 and 3; the checksum goes
            // out high byte first.
            const uint16_t cs = Checksum(Sum(project, U24BE(r.body, 0), U24BE(r.body, 3), faults));
            return Message(0x30C4, 1, 1, {uint8_t(cs >> 8), uint8_t(cs)}, 8);
        }
        case 0x3045: {
            const uint32_t a = U24BE(r.body, 0), n = U24BE(r.body, 3);
            // Body byte 7 gives the fill value, 0xFF when the body is shorter; downloaded is set
            // even when the range is refused.
            const uint8_t init = r.body.size() >= 8 ? r.body[7] : 0xFF;
            if (uint64_t(a) + n > project.size())
                faults.push_back("download start outside the memory");
            else
                std::fill(project.begin() + a, project.begin() + a + n, init);
            downloaded = true;
            return std(r.code);
        }
        case 0x3046: return std(r.code);
        case 0x3047: {
            const uint32_t a = U24BE(r.body, 0);
            // The length is one byte; above 240 the read is refused with a fault and the answer
            // carries the three bytes alone, padded to 249 = 6 + 3 + 240.
            const uint32_t n = r.body.size() >= 4 ? r.body[3] : 0;
            // Bytes 4-6 of the answer carry no address (the PC does not evaluate them): the
            // device puts the address there only when told to.
            Bytes data = dataReadAddress ? Bytes{uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}
                                         : Bytes{0x5A, 0x00, 0xA5};
            if (n > 240 || uint64_t(a) + n > project.size())
                faults.push_back("data read outside the memory");
            else
                data.insert(data.end(), project.begin() + a, project.begin() + a + n);
            return Message(0x30C7, 1, 1, data, 249);
        }
        case 0x3048: case 0x3056: {
            // 0x3048 writes the project memory and marks it downloaded, 0x3056 the firmware.
            Bytes& memory = r.code == 0x3048 ? project : firmware;
            const uint32_t a = U24BE(r.body, 0);
            // All bytes after the 3-byte address are data, so the framed body size decides the
            // length written.
            const std::size_t n = r.body.size() > 3 ? r.body.size() - 3 : 0;
            if (n > 240 || uint64_t(a) + n > memory.size())
                faults.push_back("data write outside the memory");
            else
                std::copy(r.body.begin() + 3, r.body.end(), memory.begin() + a);
            if (r.code == 0x3048)
                downloaded = true;
            return std(r.code);
        }
        case 0x3055:
            // A firmware download deletes the project data: the project area is erased with it.
            std::fill(firmware.begin(), firmware.end(), 0xFF);
            // Only the project area; project bytes below 0x200000 and from 0x7FFF00 keep their
            // content.
            std::fill(project.begin() + kProjectAreaStart, project.begin() + kProjectAreaEnd, 0xFF);
            downloaded = true;
            return std(r.code);
        case 0x3057: {
            const uint16_t cs = Checksum(Sum(firmware, 0, 0xF0000, faults));
            return Message(0x30C4, 1, 1, {uint8_t(cs >> 8), uint8_t(cs)}, 8);
        }
        case 0x3058: ++installs; return std(r.code);
        case 0x3059: ++discards; return std(r.code);
        default: return ConfigAnswer(r);
        }
    }
};

struct TFakeDevice::Impl {
    TFakeDevice* owner;
    Channel ch[3];
    std::map<uint16_t, std::size_t> bodySizes;
    Device device;

    // With port 0 QTcpServer picks a free port, which c.port then holds; a failed listen leaves it
    // 0. The handlers capture c by reference, valid as long as Impl owns ch.
    Impl(TFakeDevice* o, std::array<uint16_t, 3> ports) : owner(o) {
        for (int i = 0; i < 3; ++i) {
            Channel& c = ch[i];
            c.id = TChannel(i);
            c.server.listen(QHostAddress::LocalHost, ports[std::size_t(i)]);
            c.port = c.server.serverPort();
            QObject::connect(&c.server, &QTcpServer::newConnection, [this, &c] { NewConnection(c); });
            // Every channel has this timer, but StartHeartbeats starts only the remote one; with
            // no peer a tick neither sends nor counts.
            QObject::connect(&c.heartbeat, &QTimer::timeout, [this, &c] {
                if (!c.peer)
                    return;
                ++c.heartbeats;
                Send(c, Message(0x5000, 1, 1, {uint8_t(c.busy), uint8_t(c.busy >> 8)}, 8));
            });
        }
    }

    // Every display record, scripted pages and touch echoes included, counts in displayPackets.
    void SendDisplay(Channel& c, uint16_t code, const Bytes& record) {
        ++c.displayPackets;
        Send(c, DisplayMessage(code, record));
    }

    // The PC's touch: its echo DISP_TOUCH carries the same x, y and kind.
    void Touch(Channel& c, const TRequest& r) {
        // 4 header bytes, then the touch request's first six body bytes, zeros where the body is
        // shorter.
        Bytes record(10, 0);
        for (std::size_t i = 0; i < 6 && i < r.body.size(); ++i)
            record[4 + i] = r.body[i];
        switch (c.echo) {
        case TTouchEcho::AtOnce:
            ++c.echoes;
            SendDisplay(c, 0x502C, record);
            break;
        case TTouchEcho::Late: c.heldEchoes.push_back(record); break;
        case TTouchEcho::Never: break;
        }
    }

    // A Clock set by the test replaces the steady clock for request and connection times.
    uint32_t Now() const { return owner->Clock ? owner->Clock() : SteadyMs(); }

    void NewConnection(Channel& c) {
        // A newer connection aborts the current one; authorization, silence, unread and unsent
        // bytes start afresh, while logs and armed faults carry over.
        while (QTcpSocket* s = c.server.nextPendingConnection()) {
            if (c.peer)
                c.peer->abort();
            c.peer = s;
            ++c.connections;
            c.connectedAt = Now();
            c.silentNow = false;
            c.authorized = false;
            c.inbox.clear();
            c.outgoing.clear();
            c.joinBlocks = 0;
            // Read data held for the old configuration connection are discarded.
            if (c.id == TChannel::Config)
                device.held.clear();
            QObject::connect(s, &QIODevice::readyRead, [this, &c, s] {
                // A replaced socket may still signal; its bytes are ignored.
                if (c.peer == s)
                    Read(c);
            });
            // The socket is freed once it disconnects, and peer then reads as null.
            QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void Read(Channel& c) {
        QByteArray a = c.peer->readAll();
        c.received.insert(c.received.end(), a.begin(), a.end());
        c.inbox.insert(c.inbox.end(), a.begin(), a.end());
        for (;;) {
            // The length depends on the 6-byte header; a partial message waits for the next
            // readyRead.
            if (c.inbox.size() < 6)
                return;
            uint16_t code = uint16_t(c.inbox[0] | c.inbox[1] << 8);
            int packet = c.inbox[2] | c.inbox[3] << 8;
            int count = c.inbox[4] | c.inbox[5] << 8;
            int body = KnownBodySize(code);
            auto sized = bodySizes.find(code);
            if (sized != bodySizes.end())
                body = static_cast<int>(sized->second);
            std::size_t length;
            // An unknown code leaves the rest unframeable, so the whole inbox goes and only the
            // code is logged.
            if (body == -2) {
                c.unknown.push_back(code);
                c.inbox.clear();
                return;
            } else if (body == -1) {
                // A packet before the last fills 255 bytes; the last takes whatever bytes have
                // arrived by then, up to 255.
                length = packet < count ? 255 : std::min<std::size_t>(255, c.inbox.size());
            } else {
                // Each packet carries up to 249 body bytes, the packet number telling how many
                // came before: a 246-byte body gives a 252-byte packet 1; of a 500-byte body,
                // packet 3 holds 500 - 498 = 2 bytes, so 8 in all.
                std::size_t before = packet > 0 ? std::size_t(packet - 1) * 249 : 0;
                std::size_t left = std::size_t(body) > before ? std::size_t(body) - before : 0;
                length = 6 + std::min<std::size_t>(249, left);
            }
            if (c.inbox.size() < length)
                return;
            Bytes msg(c.inbox.begin(), c.inbox.begin() + static_cast<std::ptrdiff_t>(length));
            c.inbox.erase(c.inbox.begin(), c.inbox.begin() + static_cast<std::ptrdiff_t>(length));
            c.raw.push_back(msg);
            // Acknowledgements are counted and kept raw but never become requests.
            if (code == 0x503F) {
                ++c.acks;
                continue;
            }
            if (packet == 1) {
                c.joinCode = code;
                c.joinBody.clear();
                c.joinBlocks = 0;
            }
            c.joinBody.insert(c.joinBody.end(), msg.begin() + 6, msg.end());
            ++c.joinBlocks;
            // The request goes on only with the last packet, carrying the joined body and the
            // packet count.
            if (packet == count)
                Request(c, TRequest{c.id, code, c.joinBody, c.joinBlocks});
            // The request may have dropped the connection; framing then stops.
            if (!c.peer)
                return;
        }
    }

    // Counts a request of the code against a fault armed for it; true when it is due now.
    static bool Due(std::map<uint16_t, int>& armed, uint16_t code) {
        // Counts down per request of the code and fires once at the nth, then disarms: nth 3 fires
        // on the third request, nth 1 or less on the next.
        auto it = armed.find(code);
        if (it == armed.end() || --it->second > 0)
            return false;
        armed.erase(it);
        return true;
    }

    void Request(Channel& c, TRequest r) {
        r.atMs = Now();
        // Logged and reported before any fault applies, so a request that drops or silences the
        // connection still shows.
        c.requests.push_back(r);
        if (owner->OnRequest)
            owner->OnRequest(r);
        // Drops at the nth request of any code and then disarms.
        if (c.dropAfter > 0 && --c.dropAfter == 0) {
            c.dropAfter = -1;
            Drop(c);
            return;
        }
        if (Due(c.dropOn, r.code)) {
            Drop(c);
            return;
        }
        if (Due(c.silentFrom, r.code))
            c.silentNow = true;
        // Silence keeps logging but sends nothing: no answer, echo or display script.
        if (c.silent || c.silentNow)
            return;
        // A remote touch gets its echo instead of an answer unless an answer is queued for it.
        if (c.id == TChannel::Remote && r.code == 0x50B0 && c.echo != TTouchEcho::Never && c.answers[r.code].empty()) {
            Touch(c, r);
            return;
        }
        // Its destructor runs when Request returns, after the answer below was sent or queued, and
        // also when no answer was found.
        Answered answered(this, c, r.code);
        auto q = c.answers.find(r.code);
        // Queued and fixed answers bypass Emulated, so they neither use up authorizeResults nor
        // set authorized.
        if (q != c.answers.end() && !q->second.empty()) {
            Bytes a = q->second.front();
            q->second.pop_front();
            Send(c, a);
        } else if (auto al = c.always.find(r.code); al != c.always.end()) {
            Send(c, al->second);
        } else if (device.on) {
            Bytes a = Emulated(c, r);
            if (a.empty())
                return;
            if (device.answerDelayMs <= 0) {
                Send(c, a);
            } else {
                // The delayed answer goes only to the connection that asked; after a drop or a
                // newer connection it is lost.
                QPointer<QTcpSocket> peer = c.peer;
                QTimer::singleShot(device.answerDelayMs, &c.server, [this, &c, peer, a] {
                    if (peer && c.peer == peer)
                        Send(c, a);
                });
            }
        }
    }

    // Sends the scripted display records once the answer to a remote authorization went out.
    struct Answered {
        Impl* impl;
        Channel& c;
        bool authorize;
        // Only 0x5010 on the remote port triggers the script.
        Answered(Impl* i, Channel& ch, uint16_t code) : impl(i), c(ch), authorize(ch.id == TChannel::Remote && code == 0x5010) {}
        ~Answered() {
            if (!authorize || c.script.empty() || !c.peer)
                return;
            // Copied first, because a script sent only once is cleared before its records go out.
            const auto script = c.script;
            if (!c.scriptEveryTime)
                c.script.clear();
            for (const auto& [code, record] : script)
                impl->SendDisplay(c, code, record);
        }
    };

    Bytes Emulated(Channel& c, const TRequest& r) {
        uint16_t ack = 0;
        switch (r.code) {
        // These answer with one result byte, the next scripted one or else 1, padded to 7 bytes.
        case 0x5010: ack = 0x5011; break;
        case 0x2010: ack = 0x2011; break;
        case 0x3053: case 0x3054: ack = 0x3011; break;
        default: return device.Answer(r);
        }
        uint8_t result = 1;
        if (!c.authorizeResults.empty()) {
            result = c.authorizeResults.front();
            c.authorizeResults.pop_front();
        }
        // Results 1 to 3 count as accepted.
        c.authorized = result >= 1 && result <= 3;
        return Message(ack, 1, 1, {result}, 7);
    }

    // Ends an earlier hold, stops the Qt server and drops its peer, then takes the same port with
    // a raw listening socket whose queue one connection fills; Release or Accept ends the hold.
    void Hold(Channel& c) {
        Release(c);
        c.server.close();
        Drop(c);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(c.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        c.holdFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets the bind succeed while connections of the port just closed linger in
        // TIME_WAIT.
        const int one = 1;
        ::setsockopt(c.holdFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(c.holdFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(c.holdFd, 0) != 0) {
            device.faults.push_back("the held port could not be bound");
            return;
        }
        // One connection fills the queue of a listen backlog of 0; later handshakes are not answered.
        c.fillerFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(c.fillerFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            device.faults.push_back("the held port could not be filled");
    }

    // Each descriptor is set to -1 after closing, so a second call closes nothing.
    void Release(Channel& c) {
        for (int* fd : {&c.fillerFd, &c.holdFd})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    void Send(Channel& c, const Bytes& bytes) {
        // Offsets count from each message's start; those at or before the previous cut, or at or
        // past the end, are skipped: splits {3, 10} on an 8-byte message give chunks of 3 and 5.
        std::size_t from = 0;
        for (std::size_t at : c.splits) {
            if (at <= from || at >= bytes.size())
                continue;
            c.outgoing.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
            from = at;
        }
        c.outgoing.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
        Pump(c);
    }

    // Writes the next chunk; later chunks follow after the split delay so that they arrive
    // in reads of their own.
    void Pump(Channel& c) {
        // Chunks of later Sends queue behind those waiting, so they too go out a split delay
        // apart.
        if (c.pumping)
            return;
        // Without a peer the chunks stay queued until NewConnection or Drop clears them.
        if (c.outgoing.empty() || !c.peer)
            return;
        Bytes chunk = std::move(c.outgoing.front());
        c.outgoing.pop_front();
        // flush pushes the chunk to the socket now, so that the delay separates it from the next
        // on the wire.
        c.peer->write(reinterpret_cast<const char*>(chunk.data()), static_cast<qint64>(chunk.size()));
        c.peer->flush();
        if (c.outgoing.empty())
            return;
        c.pumping = true;
        // The server as context cancels the step if the channel goes away.
        QTimer::singleShot(c.splitDelayMs, &c.server, [this, &c] {
            c.pumping = false;
            Pump(c);
        });
    }

    void Drop(Channel& c) {
        // Chunks still waiting go with the connection.
        c.outgoing.clear();
        if (c.peer) {
            QTcpSocket* s = c.peer;
            // peer is cleared before abort, so handlers run during abort find no peer.
            c.peer = nullptr;
            s->abort();
            s->deleteLater();
        }
    }
};

TFakeDevice::TFakeDevice() : TFakeDevice(std::array<uint16_t, 3>{0, 0, 0}) {}
TFakeDevice::TFakeDevice(std::array<uint16_t, 3> ports) : d_(std::make_unique<Impl>(this, ports)) {}
TFakeDevice::~TFakeDevice() {
    // Drops each peer and closes any held-port sockets.
    for (Channel& c : d_->ch) {
        d_->Drop(c);
        d_->Release(c);
    }
}

int TFakeDevice::Port(TChannel channel) const { return d_->ch[int(channel)].port; }
bool TFakeDevice::Connected(TChannel channel) const {
    const Channel& c = d_->ch[int(channel)];
    return c.peer && c.peer->state() == QAbstractSocket::ConnectedState;
}
int TFakeDevice::Connections(TChannel channel) const { return d_->ch[int(channel)].connections; }

void TFakeDevice::Answer(TChannel channel, uint16_t requestCode, const Bytes& answer) {
    // Queued answers go out once each, in order, ahead of any AnswerAlways answer or emulation.
    d_->ch[int(channel)].answers[requestCode].push_back(answer);
}
// Replaces an earlier fixed answer of the code.
void TFakeDevice::AnswerAlways(TChannel channel, uint16_t requestCode, const Bytes& answer) {
    d_->ch[int(channel)].always[requestCode] = answer;
}
// Raw bytes, cut by the channel's splits like any answer.
void TFakeDevice::Send(TChannel channel, const Bytes& bytes) { d_->Send(d_->ch[int(channel)], bytes); }
void TFakeDevice::SetSplits(TChannel channel, std::vector<std::size_t> offsets, int delayMs) {
    std::sort(offsets.begin(), offsets.end());
    d_->ch[int(channel)].splits = std::move(offsets);
    d_->ch[int(channel)].splitDelayMs = delayMs;
}
void TFakeDevice::SetSilent(TChannel channel, bool silent) { d_->ch[int(channel)].silent = silent; }
void TFakeDevice::Drop(TChannel channel) { d_->Drop(d_->ch[int(channel)]); }
void TFakeDevice::DropAfterRequests(TChannel channel, int n) { d_->ch[int(channel)].dropAfter = n; }
// With no listener, new connections to the port are refused.
void TFakeDevice::Refuse(TChannel channel) {
    Channel& c = d_->ch[int(channel)];
    c.server.close();
    d_->Drop(c);
}
// Ends a hold first; listening again on the same port fails if something else took it.
bool TFakeDevice::Accept(TChannel channel) {
    Channel& c = d_->ch[int(channel)];
    d_->Release(c);
    if (c.server.isListening())
        return true;
    return c.server.listen(QHostAddress::LocalHost, static_cast<quint16>(c.port));
}
void TFakeDevice::SendDisplayRecord(uint16_t code, const Bytes& record) {
    d_->SendDisplay(d_->ch[int(TChannel::Remote)], code, record);
}
// With everyAuthorization false the script goes out after the first authorization answer only,
// then is cleared.
void TFakeDevice::ScriptDisplay(std::vector<std::pair<uint16_t, Bytes>> records, bool everyAuthorization) {
    d_->ch[int(TChannel::Remote)].script = std::move(records);
    d_->ch[int(TChannel::Remote)].scriptEveryTime = everyAuthorization;
}
int TFakeDevice::DisplayPacketsSent() const { return d_->ch[int(TChannel::Remote)].displayPackets; }
// Restarts a running timer; ticks send only while a remote peer exists.
void TFakeDevice::StartHeartbeats(int intervalMs) { d_->ch[int(TChannel::Remote)].heartbeat.start(intervalMs); }
void TFakeDevice::StopHeartbeats() { d_->ch[int(TChannel::Remote)].heartbeat.stop(); }
void TFakeDevice::SetBusy(uint16_t state) { d_->ch[int(TChannel::Remote)].busy = state; }
int TFakeDevice::HeartbeatsSent() const { return d_->ch[int(TChannel::Remote)].heartbeats; }
void TFakeDevice::SetTouchEcho(TTouchEcho mode) { d_->ch[int(TChannel::Remote)].echo = mode; }
// All held echoes go out at once, in the order of their touches.
void TFakeDevice::ReleaseTouchEchoes() {
    Channel& c = d_->ch[int(TChannel::Remote)];
    while (!c.heldEchoes.empty()) {
        const Bytes record = c.heldEchoes.front();
        c.heldEchoes.pop_front();
        ++c.echoes;
        d_->SendDisplay(c, 0x502C, record);
    }
}
int TFakeDevice::TouchEchoesSent() const { return d_->ch[int(TChannel::Remote)].echoes; }
int TFakeDevice::TouchEchoesHeld() const { return int(d_->ch[int(TChannel::Remote)].heldEchoes.size()); }
void TFakeDevice::SetRequestBodySize(uint16_t code, std::size_t bytes) { d_->bodySizes[code] = bytes; }

std::vector<TRequest> TFakeDevice::Requests(TChannel channel) const { return d_->ch[int(channel)].requests; }
std::vector<Bytes> TFakeDevice::RawMessages(TChannel channel) const { return d_->ch[int(channel)].raw; }
Bytes TFakeDevice::ReceivedBytes(TChannel channel) const { return d_->ch[int(channel)].received; }
int TFakeDevice::Acknowledgements(TChannel channel) const { return d_->ch[int(channel)].acks; }
std::vector<uint16_t> TFakeDevice::UnknownCodes(TChannel channel) const { return d_->ch[int(channel)].unknown; }
void TFakeDevice::EmulateDevice(bool on) { d_->device.on = on; }
// DataEnd then reports info.dataEnd again until the next project write.
void TFakeDevice::SetSystemInfo(const TSystemInfo& info) {
    d_->device.info = info;
    d_->device.downloaded = false;
}
uint32_t TFakeDevice::DataEnd() const { return d_->device.DataEnd(); }
// Only an emulated authorization answer sets authorized, and only for the current connection.
bool TFakeDevice::Authorized(TChannel channel) const {
    const Channel& c = d_->ch[int(channel)];
    return c.authorized && c.peer && c.peer->state() == QAbstractSocket::ConnectedState;
}
// Replaces earlier results; once they are used up, each authorization gets result 1.
void TFakeDevice::ScriptAuthorization(TChannel channel, std::vector<uint8_t> results) {
    auto& q = d_->ch[int(channel)].authorizeResults;
    q.assign(results.begin(), results.end());
}
void TFakeDevice::CorruptChecksums(int count) { d_->device.corruptChecksums = count; }
// nth counts from the next request of the code on this channel.
void TFakeDevice::DropOnRequest(TChannel channel, uint16_t code, int nth) { d_->ch[int(channel)].dropOn[code] = nth; }
void TFakeDevice::SilentFromRequest(TChannel channel, uint16_t code, int nth) {
    d_->ch[int(channel)].silentFrom[code] = nth;
}
void TFakeDevice::SetAnswerDelay(int ms) { d_->device.answerDelayMs = ms; }
void TFakeDevice::SetReadEcho(TReadEcho mode) { d_->device.readEcho = mode; }
// Values below 1 are taken as 1.
void TFakeDevice::SetLateReadData(int overtakenBy) { d_->device.lateBy = std::max(1, overtakenBy); }
// Sends all held data in one write on the configuration port, however many reads each still waited
// for.
void TFakeDevice::ReleaseReadData() {
    Bytes out;
    for (const auto& [reads, bytes] : d_->device.held)
        out = out + bytes;
    d_->device.held.clear();
    if (!out.empty())
        d_->Send(d_->ch[int(TChannel::Config)], out);
}
int TFakeDevice::ReadDataHeld() const { return int(d_->device.held.size()); }
void TFakeDevice::SetNotHeld(std::vector<std::pair<uint16_t, uint16_t>> items) {
    d_->device.notHeld.clear();
    d_->device.notHeld.insert(items.begin(), items.end());
}
void TFakeDevice::SetDataReadAddress(bool on) { d_->device.dataReadAddress = on; }
void TFakeDevice::HoldConnections(TChannel channel) { d_->Hold(d_->ch[int(channel)]); }

// Out of range gives empty bytes, not a fault.
Bytes TFakeDevice::ProjectMemory(uint32_t address, uint32_t count) const {
    const Bytes& m = d_->device.project;
    if (uint64_t(address) + count > m.size())
        return {};
    return Bytes(m.begin() + address, m.begin() + address + count);
}
// Out of range writes nothing; downloaded stays as it was, so DataEnd still follows SetSystemInfo.
void TFakeDevice::SetProjectMemory(uint32_t address, const Bytes& bytes) {
    Bytes& m = d_->device.project;
    if (uint64_t(address) + bytes.size() <= m.size())
        std::copy(bytes.begin(), bytes.end(), m.begin() + address);
}
Bytes TFakeDevice::FirmwareMemory(uint32_t address, uint32_t count) const {
    const Bytes& m = d_->device.firmware;
    if (uint64_t(address) + count > m.size())
        return {};
    return Bytes(m.begin() + address, m.begin() + address + count);
}
// Untouched by CorruptChecksums; out of range adds a fault.
uint16_t TFakeDevice::ProjectChecksum(uint32_t address, uint32_t count) const {
    return Device::Sum(d_->device.project, address, count, d_->device.faults);
}
uint16_t TFakeDevice::FirmwareChecksum() const { return Device::Sum(d_->device.firmware, 0, 0xF0000, d_->device.faults); }
int TFakeDevice::Installs() const { return d_->device.installs; }
int TFakeDevice::Discards() const { return d_->device.discards; }
bool TFakeDevice::ApplicationRunning() const { return d_->device.running; }
std::vector<std::string> TFakeDevice::Faults() const { return d_->device.faults; }
uint32_t TFakeDevice::ConnectedAt(TChannel channel) const { return d_->ch[int(channel)].connectedAt; }

void TFakeDevice::SetNetworkRecord(const Bytes& data) { d_->device.network = Device::Sized(data, 39); }
Bytes TFakeDevice::NetworkRecord() const { return d_->device.network; }
// at() throws for an index past 0..7, where the device's own writes record a fault instead.
void TFakeDevice::SetFeedRecord(int index, const Bytes& data) {
    d_->device.feeds.at(std::size_t(index)) = Device::Sized(data, 246);
}
Bytes TFakeDevice::FeedRecord(int index) const { return d_->device.feeds.at(std::size_t(index)); }
void TFakeDevice::SetMailboxRecord(int index, const Bytes& data) {
    d_->device.mailboxes.at(std::size_t(index)) = Device::Sized(data, 175);
}
Bytes TFakeDevice::MailboxRecord(int index) const { return d_->device.mailboxes.at(std::size_t(index)); }
void TFakeDevice::SetSmtpRecord(const Bytes& data) { d_->device.smtp = Device::Sized(data, 188); }
Bytes TFakeDevice::SmtpRecord() const { return d_->device.smtp; }
// Datapoints are padded or cut to 38 bytes; a channel outside 0..19 makes at() throw.
void TFakeDevice::SetDataloggerChannel(int channel, std::vector<Bytes> datapoints) {
    for (Bytes& p : datapoints)
        p.resize(38, 0);
    d_->device.channels.at(std::size_t(channel)) = std::move(datapoints);
}

// Clears the logs only: queued answers, armed faults, held data and the heartbeat, echo and
// display counters stay.
void TFakeDevice::ClearLog() {
    for (Channel& c : d_->ch) {
        c.requests.clear();
        c.raw.clear();
        c.received.clear();
        c.unknown.clear();
        c.acks = 0;
    }
}

} // namespace fakedevice
