// Feeds arbitrary byte streams, cut at arbitrary points, into the receive path: the reader
// and the decoders behind it. The first bytes choose the cuts.
#include <cstddef>
#include <cstdint>

#include "tcplink/TunnelReader.h"
#include "tcplink/XPortProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lumard::TXPortAccess access;
    static lumard::TXPortProtocol protocol(&access, [](const std::string&) {});
    lumard::TTunnelReader reader;
    std::size_t records = 0;
    reader.OnRecord = [&](uint16_t code, const uint8_t* r, std::size_t n) {
        ++records;
        try {
            // One decoder per family, as the tunnels bind them.
            if ((code & 0xF000) == 0x5000)
                protocol.ReceiveRemote(code, r, int(n));
            else if ((code & 0xF000) == 0x3000)
                protocol.ReceiveFirmware(code, r, int(n));
            else
                protocol.ReceiveConfig(code, r, int(n));
        } catch (const platform::Exception&) {
        }
        // Nested delivery: a handler that runs the event loop gets more bytes.
        if (records == 2 && n > 0)
            reader.Feed(r, n > 16 ? 16 : n);
    };
    reader.OnAcknowledge = [](uint16_t) {};
    reader.OnFault = [](const std::string&) {};
    if (size < 1)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    std::size_t pos = 1;
    while (pos < size) {
        std::size_t n = std::min(size - pos, step + (data[pos] % 7));
        reader.Feed(data + pos, n);
        pos += n;
    }
    return 0;
}
