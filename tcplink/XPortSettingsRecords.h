#pragma once
// The settings records of the link, one codec per record family: the RSS feed, mailbox and
// SMTP records of the configuration connection and the network module's own setup record.
// Each record has native fields in memory; Put and Get write and read its wire bytes at fixed
// offsets, integers little-endian, texts in fixed-width fields. Received records carry the
// 4-byte packet header in front of their data; the module's setup answers carry none.
//
// Header only and free of Qt: the project model builds and reads these records without
// linking the rest of the library (CMake target lumard_records).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace lumard {

// ---- fixed-width text fields ----
// A shorter text is followed by zero bytes up to the width; a text of the full width has no
// terminating zero; a longer text is cut.

template <std::size_t W>
using TFixedText = std::array<char, W>;

// The text of a field: up to the first zero byte, at most the width.
template <std::size_t W>
std::string FixedTextGet(const TFixedText<W>& field) {
    const char* end = std::find(field.data(), field.data() + W, '\0');
    return std::string(field.data(), end);
}

// Stores text cut to the width, zero-filled behind it.
template <std::size_t W>
void FixedTextSet(TFixedText<W>& field, std::string_view text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), W));
}

namespace wire {

inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline uint8_t GetU8(const uint8_t* p) { return p[0]; }

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

template <std::size_t W>
void PutText(uint8_t* p, const TFixedText<W>& field) {
    std::memcpy(p, field.data(), W);
}
template <std::size_t W>
void GetText(const uint8_t* p, TFixedText<W>& field) {
    std::memcpy(field.data(), p, W);
}

template <std::size_t N>
void PutBytes(uint8_t* p, const std::array<uint8_t, N>& bytes) {
    std::memcpy(p, bytes.data(), N);
}
template <std::size_t N>
void GetBytes(const uint8_t* p, std::array<uint8_t, N>& bytes) {
    std::memcpy(bytes.data(), p, N);
}

} // namespace wire

// Common codec surface: Put writes exactly WireSize bytes, Get reads exactly WireSize bytes,
// FromBytes refuses input shorter than WireSize (bytes beyond it are ignored).
template <class R>
struct TWireRecord {
    auto ToBytes() const {
        std::array<uint8_t, R::WireSize> out{};
        static_cast<const R*>(this)->Put(out.data());
        return out;
    }
    static bool FromBytes(std::span<const uint8_t> in, R& out) {
        if (in.size() < R::WireSize)
            return false;
        out = R::Get(in.data());
        return true;
    }
};

// Packet header in front of every record the device sends.
struct TPacketHeader : TWireRecord<TPacketHeader> {
    static constexpr std::size_t WireSize = 4;
    uint16_t PacketNumber = 0;
    uint16_t PacketCount = 0;

    void Put(uint8_t* p) const {
        wire::PutU16(p, PacketNumber);
        wire::PutU16(p + 2, PacketCount);
    }
    static TPacketHeader Get(const uint8_t* p) {
        TPacketHeader h;
        h.PacketNumber = wire::GetU16(p);
        h.PacketCount = wire::GetU16(p + 2);
        return h;
    }
};

// A record the device answers: the packet header, then the data record D.
template <class R, class D>
struct TReceivedRecord : TWireRecord<R> {
    static constexpr std::size_t WireSize = TPacketHeader::WireSize + D::WireSize;
    TPacketHeader Header;
    D Data;

    void Put(uint8_t* p) const {
        Header.Put(p);
        Data.Put(p + TPacketHeader::WireSize);
    }
    static R Get(const uint8_t* p) {
        R r;
        r.Header = TPacketHeader::Get(p);
        r.Data = D::Get(p + TPacketHeader::WireSize);
        return r;
    }
};

// ---- RSS feeds ----

// One RSS feed as sent to the device (246 bytes).
struct RSS_FEED_Url_Transmit : TWireRecord<RSS_FEED_Url_Transmit> {
    static constexpr std::size_t WireSize = 246;
    static constexpr std::size_t UrlSize = 240;
    uint16_t Index = 0;          // feed number 0..7
    uint16_t UpdateInterval = 0; // minutes
    uint16_t Active = 0;         // 0 inactive, otherwise active
    TFixedText<UrlSize> Url{};

    void Put(uint8_t* p) const {
        wire::PutU16(p, Index);
        wire::PutU16(p + 2, UpdateInterval);
        wire::PutU16(p + 4, Active);
        wire::PutText(p + 6, Url);
    }
    static RSS_FEED_Url_Transmit Get(const uint8_t* p) {
        RSS_FEED_Url_Transmit r;
        r.Index = wire::GetU16(p);
        r.UpdateInterval = wire::GetU16(p + 2);
        r.Active = wire::GetU16(p + 4);
        wire::GetText(p + 6, r.Url);
        return r;
    }
};

// One RSS feed as the device answers it (250 bytes).
struct RSS_Feed_Url : TReceivedRecord<RSS_Feed_Url, RSS_FEED_Url_Transmit> {};

// ---- mailboxes ----

// One mailbox as sent to the device (175 bytes). In a record sent to the device the password
// field holds the first 17 bytes of the password's encryption and 32 zero bytes.
struct EMAIL_Postfach_Transmit : TWireRecord<EMAIL_Postfach_Transmit> {
    static constexpr std::size_t WireSize = 175;
    static constexpr std::size_t NameSize = 40;
    static constexpr std::size_t UserNameSize = 39;
    static constexpr std::size_t ServerNameSize = 37;
    static constexpr std::size_t PasswordSize = 49;
    uint16_t Index = 0;          // mailbox number 0..4
    uint16_t UpdateInterval = 0; // minutes, at least 10
    uint16_t Port = 0;
    uint16_t Active = 0;
    uint16_t PopServer = 0;      // 1 POP3, otherwise IMAP
    TFixedText<NameSize> Name{};
    TFixedText<UserNameSize> UserName{};
    TFixedText<ServerNameSize> ServerName{};
    TFixedText<PasswordSize> Password{};

    void Put(uint8_t* p) const {
        wire::PutU16(p, Index);
        wire::PutU16(p + 2, UpdateInterval);
        wire::PutU16(p + 4, Port);
        wire::PutU16(p + 6, Active);
        wire::PutU16(p + 8, PopServer);
        wire::PutText(p + 10, Name);
        wire::PutText(p + 50, UserName);
        wire::PutText(p + 89, ServerName);
        wire::PutText(p + 126, Password);
    }
    static EMAIL_Postfach_Transmit Get(const uint8_t* p) {
        EMAIL_Postfach_Transmit r;
        r.Index = wire::GetU16(p);
        r.UpdateInterval = wire::GetU16(p + 2);
        r.Port = wire::GetU16(p + 4);
        r.Active = wire::GetU16(p + 6);
        r.PopServer = wire::GetU16(p + 8);
        wire::GetText(p + 10, r.Name);
        wire::GetText(p + 50, r.UserName);
        wire::GetText(p + 89, r.ServerName);
        wire::GetText(p + 126, r.Password);
        return r;
    }
};

// One mailbox as the device answers it (179 bytes).
struct EMAIL_Postfach : TReceivedRecord<EMAIL_Postfach, EMAIL_Postfach_Transmit> {};

// ---- SMTP account ----

// The SMTP account as sent to the device (188 bytes); password field as in the mailbox.
struct EMAIL_Smtp_Transmit : TWireRecord<EMAIL_Smtp_Transmit> {
    static constexpr std::size_t WireSize = 188;
    static constexpr std::size_t UserNameSize = 39;
    static constexpr std::size_t ServerNameSize = 37;
    static constexpr std::size_t PasswordSize = 49;
    static constexpr std::size_t SenderSize = 59;
    uint16_t Port = 0;
    uint16_t AfterPop = 0;       // SMTP after POP: 0 off, otherwise on
    TFixedText<UserNameSize> UserName{};
    TFixedText<ServerNameSize> ServerName{};
    TFixedText<PasswordSize> Password{};
    TFixedText<SenderSize> Sender{};

    void Put(uint8_t* p) const {
        wire::PutU16(p, Port);
        wire::PutU16(p + 2, AfterPop);
        wire::PutText(p + 4, UserName);
        wire::PutText(p + 43, ServerName);
        wire::PutText(p + 80, Password);
        wire::PutText(p + 129, Sender);
    }
    static EMAIL_Smtp_Transmit Get(const uint8_t* p) {
        EMAIL_Smtp_Transmit r;
        r.Port = wire::GetU16(p);
        r.AfterPop = wire::GetU16(p + 2);
        wire::GetText(p + 4, r.UserName);
        wire::GetText(p + 43, r.ServerName);
        wire::GetText(p + 80, r.Password);
        wire::GetText(p + 129, r.Sender);
        return r;
    }
};

// The SMTP account as the device answers it (192 bytes).
struct EMAIL_Smtp : TReceivedRecord<EMAIL_Smtp, EMAIL_Smtp_Transmit> {};

// ---- the network module's own setup ----
// An IPv4 address is four bytes, the first number of the dotted form first.
using TIp4 = std::array<uint8_t, 4>;

// Network part (33 bytes): DHCP, DHCP name, address, mask, gateway, DNS server.
struct XPort_SETUP_Network : TWireRecord<XPort_SETUP_Network> {
    static constexpr std::size_t WireSize = 33;
    static constexpr std::size_t DhcpNameSize = 16;
    uint8_t DhcpEnabled = 0;     // 0 no, otherwise yes
    TFixedText<DhcpNameSize> DhcpName{};
    TIp4 IpAddress{};
    TIp4 Netmask{};
    TIp4 Gateway{};
    TIp4 DnsServer{};

    void Put(uint8_t* p) const {
        wire::PutU8(p, DhcpEnabled);
        wire::PutText(p + 1, DhcpName);
        wire::PutBytes(p + 17, IpAddress);
        wire::PutBytes(p + 21, Netmask);
        wire::PutBytes(p + 25, Gateway);
        wire::PutBytes(p + 29, DnsServer);
    }
    static XPort_SETUP_Network Get(const uint8_t* p) {
        XPort_SETUP_Network r;
        r.DhcpEnabled = wire::GetU8(p);
        wire::GetText(p + 1, r.DhcpName);
        wire::GetBytes(p + 17, r.IpAddress);
        wire::GetBytes(p + 21, r.Netmask);
        wire::GetBytes(p + 25, r.Gateway);
        wire::GetBytes(p + 29, r.DnsServer);
        return r;
    }
};

// Telnet part (1 byte).
struct XPort_SETUP_Telnet : TWireRecord<XPort_SETUP_Telnet> {
    static constexpr std::size_t WireSize = 1;
    uint8_t TelnetEnabled = 0;   // 0 no, otherwise yes

    void Put(uint8_t* p) const { wire::PutU8(p, TelnetEnabled); }
    static XPort_SETUP_Telnet Get(const uint8_t* p) {
        XPort_SETUP_Telnet r;
        r.TelnetEnabled = wire::GetU8(p);
        return r;
    }
};

// Ports part (6 bytes): remote operation, configuration, firmware.
struct XPort_SETUP_Ports : TWireRecord<XPort_SETUP_Ports> {
    static constexpr std::size_t WireSize = 6;
    uint16_t PortRemote = 0;
    uint16_t PortConfig = 0;
    uint16_t PortFirmware = 0;

    void Put(uint8_t* p) const {
        wire::PutU16(p, PortRemote);
        wire::PutU16(p + 2, PortConfig);
        wire::PutU16(p + 4, PortFirmware);
    }
    static XPort_SETUP_Ports Get(const uint8_t* p) {
        XPort_SETUP_Ports r;
        r.PortRemote = wire::GetU16(p);
        r.PortConfig = wire::GetU16(p + 2);
        r.PortFirmware = wire::GetU16(p + 4);
        return r;
    }
};

// MAC part (6 bytes), first byte first.
struct XPort_SETUP_MAC : TWireRecord<XPort_SETUP_MAC> {
    static constexpr std::size_t WireSize = 6;
    std::array<uint8_t, 6> Mac{};

    void Put(uint8_t* p) const { wire::PutBytes(p, Mac); }
    static XPort_SETUP_MAC Get(const uint8_t* p) {
        XPort_SETUP_MAC r;
        wire::GetBytes(p, r.Mac);
        return r;
    }
};

// The whole setup (46 bytes), the same layout in both directions: the four parts in order.
struct XPort_SETUP_All : TWireRecord<XPort_SETUP_All> {
    static constexpr std::size_t WireSize = 46;
    XPort_SETUP_Network Network;
    XPort_SETUP_Telnet Telnet;
    XPort_SETUP_Ports Ports;
    XPort_SETUP_MAC Mac;

    void Put(uint8_t* p) const {
        Network.Put(p);
        Telnet.Put(p + 33);
        Ports.Put(p + 34);
        Mac.Put(p + 40);
    }
    static XPort_SETUP_All Get(const uint8_t* p) {
        XPort_SETUP_All r;
        r.Network = XPort_SETUP_Network::Get(p);
        r.Telnet = XPort_SETUP_Telnet::Get(p + 33);
        r.Ports = XPort_SETUP_Ports::Get(p + 34);
        r.Mac = XPort_SETUP_MAC::Get(p + 40);
        return r;
    }
};

static_assert(RSS_Feed_Url::WireSize == 250 && EMAIL_Postfach::WireSize == 179 && EMAIL_Smtp::WireSize == 192);
static_assert(XPort_SETUP_Network::WireSize + XPort_SETUP_Telnet::WireSize + XPort_SETUP_Ports::WireSize +
                  XPort_SETUP_MAC::WireSize ==
              XPort_SETUP_All::WireSize);

} // namespace lumard
