#pragma once
// Feed, mailbox and SMTP records of the configuration connection, as the device sends and
// receives them: fixed byte layouts, integers little-endian, texts in fixed-width fields.
// Each record has native fields in memory and an explicit codec to and from its wire bytes.
// Header only, so that the TCP driver can carry the records without linking the project model:
// a record's wire bytes go to ToBytes()/FromBytes() directly (for instance a byte array of
// the driver's record type: EMAIL_Postfach::FromBytes(received.Bytes, box)).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace anvira {

// ---- fixed-width text fields ----
// A shorter text is followed by zero bytes up to the width; a text of the full width has no
// terminating zero; a longer text is cut.

template <size_t W>
using TFixedText = std::array<char, W>;

// The text of a field: up to the first zero byte, at most the width.
template <size_t W>
std::string FixedTextGet(const TFixedText<W>& field) {
    const char* end = std::find(field.data(), field.data() + W, '\0');
    return std::string(field.data(), end);
}

// Stores text cut to the width, zero-filled behind it.
template <size_t W>
void FixedTextSet(TFixedText<W>& field, std::string_view text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), W));
}

namespace wire {

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

template <size_t W>
void PutText(uint8_t* p, const TFixedText<W>& field) {
    std::memcpy(p, field.data(), W);
}

template <size_t W>
void GetText(const uint8_t* p, TFixedText<W>& field) {
    std::memcpy(field.data(), p, W);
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
    static constexpr size_t WireSize = 4;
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

// One RSS feed as sent to the device (246 bytes).
struct RSS_FEED_Url_Transmit : TWireRecord<RSS_FEED_Url_Transmit> {
    static constexpr size_t WireSize = 246;
    static constexpr size_t UrlSize = 240;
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

// One RSS feed as the device answers it (250 bytes): packet header, then the feed.
struct RSS_Feed_Url : TWireRecord<RSS_Feed_Url> {
    static constexpr size_t WireSize = 250;
    TPacketHeader Header;
    RSS_FEED_Url_Transmit Data;

    void Put(uint8_t* p) const {
        Header.Put(p);
        Data.Put(p + TPacketHeader::WireSize);
    }
    static RSS_Feed_Url Get(const uint8_t* p) {
        RSS_Feed_Url r;
        r.Header = TPacketHeader::Get(p);
        r.Data = RSS_FEED_Url_Transmit::Get(p + TPacketHeader::WireSize);
        return r;
    }
};

// One mailbox as sent to the device (175 bytes). In a record sent to the device the
// password field holds the first 17 bytes of the password's encryption and 32 zero bytes.
struct EMAIL_Postfach_Transmit : TWireRecord<EMAIL_Postfach_Transmit> {
    static constexpr size_t WireSize = 175;
    static constexpr size_t NameSize = 40;
    static constexpr size_t UserNameSize = 39;
    static constexpr size_t ServerNameSize = 37;
    static constexpr size_t PasswordSize = 49;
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
struct EMAIL_Postfach : TWireRecord<EMAIL_Postfach> {
    static constexpr size_t WireSize = 179;
    TPacketHeader Header;
    EMAIL_Postfach_Transmit Data;

    void Put(uint8_t* p) const {
        Header.Put(p);
        Data.Put(p + TPacketHeader::WireSize);
    }
    static EMAIL_Postfach Get(const uint8_t* p) {
        EMAIL_Postfach r;
        r.Header = TPacketHeader::Get(p);
        r.Data = EMAIL_Postfach_Transmit::Get(p + TPacketHeader::WireSize);
        return r;
    }
};

// The SMTP account as sent to the device (188 bytes); password field as in the mailbox.
struct EMAIL_Smtp_Transmit : TWireRecord<EMAIL_Smtp_Transmit> {
    static constexpr size_t WireSize = 188;
    static constexpr size_t UserNameSize = 39;
    static constexpr size_t ServerNameSize = 37;
    static constexpr size_t PasswordSize = 49;
    static constexpr size_t SenderSize = 59;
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
struct EMAIL_Smtp : TWireRecord<EMAIL_Smtp> {
    static constexpr size_t WireSize = 192;
    TPacketHeader Header;
    EMAIL_Smtp_Transmit Data;

    void Put(uint8_t* p) const {
        Header.Put(p);
        Data.Put(p + TPacketHeader::WireSize);
    }
    static EMAIL_Smtp Get(const uint8_t* p) {
        EMAIL_Smtp r;
        r.Header = TPacketHeader::Get(p);
        r.Data = EMAIL_Smtp_Transmit::Get(p + TPacketHeader::WireSize);
        return r;
    }
};

// Number of entries the device holds.
inline constexpr int FeedCount = 8;
inline constexpr int PostfachCount = 5;

} // namespace anvira
