// Feeds arbitrary byte streams, cut at arbitrary points, into the receive path. The first
// byte chooses the path (the bare reader with a nested feed, or one of the three tunnels with
// the protocol's decoders behind it) and the length of the cuts.
#include <cstddef>
#include <cstdint>

#include "platform/net/EventExceptions.h"
#include "tcplink/TunnelReader.h"
#include "tcplink/XPortProtocol.h"

namespace {

// A fresh connection set per input, so that every input replays alone.
struct Link {
    lumard::TXPortAccess access;
    lumard::TXPortProtocol protocol{&access, [](const std::string&) {}};
};

void FeedCut(const uint8_t* data, size_t size, size_t step, const std::function<void(const uint8_t*, size_t)>& feed) {
    size_t pos = 0;
    while (pos < size) {
        size_t n = std::min(size - pos, step + (data[pos] % 7));
        feed(data + pos, n);
        pos += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        platform::SetEventExceptionSink([](const std::exception&) {});
        return true;
    }();
    (void)quiet;
    Link link;
    if (size < 1)
        return 0;
    const size_t step = 1 + (data[0] >> 2) % 64;
    const int path = data[0] & 3;
    ++data, --size;
    if (path == 0) {
        lumard::TTunnelReader reader;
        size_t records = 0;
        reader.OnRecord = [&](uint16_t code, const uint8_t* r, size_t n) {
            try {
                if ((code & 0xF000) == 0x5000)
                    link.protocol.ReceiveRemote(code, r, int(n));
                else if ((code & 0xF000) == 0x3000)
                    link.protocol.ReceiveFirmware(code, r, int(n));
                else
                    link.protocol.ReceiveConfig(code, r, int(n));
            } catch (const platform::Exception&) {
            }
            // A handler that runs the event loop gets more bytes.
            if (++records == 2 && n > 0)
                reader.Feed(r, n > 16 ? 16 : n);
        };
        reader.OnAcknowledge = [](uint16_t) {};
        reader.OnFault = [](const std::string&) {};
        FeedCut(data, size, step, [&](const uint8_t* d, size_t n) { reader.Feed(d, n); });
        return 0;
    }
    lumard::TXPortTunnel& tunnel = path == 1   ? *link.access.RemoteTunnel
                                   : path == 2 ? *link.access.ConfigTunnel
                                               : *link.access.FirmwareTunnel;
    FeedCut(data, size, step, [&](const uint8_t* d, size_t n) { tunnel.Receive(d, n); });
    return 0;
}
