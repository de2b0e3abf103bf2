#pragma once
// Fixed-size records of the link. The settings records (RSS feed, mailbox, SMTP and the
// network module's setup) have native fields and a codec of their own (XPortSettingsRecords.h).
// Every other record is its wire bytes; its fields are read and written through the little
// codec helpers at their offsets (little-endian unless the record says otherwise). Received
// records include the 4-byte packet header (packet number, count).
#include <array>
#include <cstddef>
#include <cstdint>

#include "tcplink/XPortSettingsRecords.h"

namespace lumard {

template <std::size_t N>
struct TXPortRecord {
    static constexpr std::size_t Size = N;
    std::array<uint8_t, N> Bytes{};

    uint8_t* Data() { return Bytes.data(); }
    const uint8_t* Data() const { return Bytes.data(); }
    uint8_t& operator[](std::size_t i) { return Bytes.at(i); }
    uint8_t operator[](std::size_t i) const { return Bytes.at(i); }

    uint8_t U8(std::size_t off) const { return Bytes.at(off); }
    uint16_t U16(std::size_t off) const { return uint16_t(Bytes.at(off) | Bytes.at(off + 1) << 8); }
    uint16_t U16BE(std::size_t off) const { return uint16_t(Bytes.at(off) << 8 | Bytes.at(off + 1)); }
    uint32_t U24BE(std::size_t off) const {
        return uint32_t(Bytes.at(off)) << 16 | uint32_t(Bytes.at(off + 1)) << 8 | Bytes.at(off + 2);
    }
    uint32_t U32(std::size_t off) const {
        return uint32_t(Bytes.at(off)) | uint32_t(Bytes.at(off + 1)) << 8 | uint32_t(Bytes.at(off + 2)) << 16 |
               uint32_t(Bytes.at(off + 3)) << 24;
    }
    void SetU8(std::size_t off, uint8_t v) { Bytes.at(off) = v; }
    void SetU16(std::size_t off, uint16_t v) {
        Bytes.at(off) = uint8_t(v);
        Bytes.at(off + 1) = uint8_t(v >> 8);
    }
    void SetU16BE(std::size_t off, uint16_t v) {
        Bytes.at(off) = uint8_t(v >> 8);
        Bytes.at(off + 1) = uint8_t(v);
    }
    void SetU24BE(std::size_t off, uint32_t v) {
        Bytes.at(off) = uint8_t(v >> 16);
        Bytes.at(off + 1) = uint8_t(v >> 8);
        Bytes.at(off + 2) = uint8_t(v);
    }
    void SetU32(std::size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Bytes.at(off + i) = uint8_t(v >> (8 * i));
    }
    // Packet header of a received record.
    uint16_t LastPacket() const { return U16(0); }
    uint16_t PacketCount() const { return U16(2); }
};

// Authorization of all three connections.
using AUTHORIZE_REQ = TXPortRecord<21>;
using AUTHORIZE_ACK = TXPortRecord<5>;

// Received on the remote connection.
using DISP_HEARTBEAT = TXPortRecord<6>;
using DISP_INIT_DISPLAY = TXPortRecord<1290>;
using DISP_SET_PAGE_DATA = TXPortRecord<2172>;
using DISP_SET_STATUSBARELEMENT_FUNC_TEXT = TXPortRecord<46>;
using DISP_SET_STATUSBARELEMENT_FUNC_SYMBOL = TXPortRecord<10>;
using DISP_SET_STATUSBAR_DATA = TXPortRecord<966>;
using DISP_SET_ANZEIGEELEMENT_FUNC_TEXT = TXPortRecord<46>;
using DISP_SET_ANZEIGEELEMENT_FUNC_SYMBOL = TXPortRecord<10>;
using DISP_SET_ANZEIGEELEMENT_FUNC_POSITION_VALUE = TXPortRecord<8>;
using DISP_INIT_WINDOWS = TXPortRecord<4>;
using DISP_INIT_DISPLAY_COLORS = TXPortRecord<126>;
using DISP_BUTTON_PRESSED = TXPortRecord<6>;
using DISP_BUTTON_RELEASED = TXPortRecord<6>;
using DISP_TOUCH = TXPortRecord<10>;
using DISP_END_EDITMODE = TXPortRecord<4>;
using DISP_START_EDIT_TEXTMODE = TXPortRecord<39>;
using DISP_START_EDIT_VALUEMODE = TXPortRecord<68>;
using DISP_START_EDIT_DATEMODE = TXPortRecord<10>;
using DISP_START_EDIT_TIMEMODE = TXPortRecord<10>;
using DISP_START_EDIT_PWMODE = TXPortRecord<10>;
using DISP_END_EDIT_PWMODE = TXPortRecord<4>;
using DISP_SET_SCROLLBAR_BEHAVIOUR = TXPortRecord<6>;
using DISP_SET_DISPLAY_DEFAULTCOLOR = TXPortRecord<6>;
using DISP_LOAD_STARTUPPAGE = TXPortRecord<2170>;
using DISP_SET_ANZ_ELEMENT_DATA = TXPortRecord<142>;
using DISP_REMOTE_TEXTVIEWMODE_START_RSS = TXPortRecord<2510>;
using DISP_REMOTE_TEXTVIEWMODE_START_EMAIL = TXPortRecord<2510>;
using DISP_REMOTE_TEXTVIEWMODE_END = TXPortRecord<4>;
using DISP_START_EDIT_IPMODE = TXPortRecord<10>;
using DISP_END_EDIT_IPMODE = TXPortRecord<4>;
using DISP_START_EDIT_IPPORTMODE = TXPortRecord<6>;
using DISP_END_EDIT_IPPORTMODE = TXPortRecord<4>;
using DISP_DONE = TXPortRecord<4>;
using DISP_REMOTE_SET_ANZ_ELEMENT_TEXT = TXPortRecord<66>;
using DISP_REMOTE_SET_ANZ_ELEMENT_FUNC_TEXT = TXPortRecord<46>;
using DISP_REMOTE_SET_MEMORYBLOCK = TXPortRecord<2510>;

// Received on the configuration connection.
using RSS_FEED_Url_Request = TXPortRecord<6>;
using RSSFEED_Url_Ack = TXPortRecord<6>;
using KONFIG_NETWORK = TXPortRecord<43>;
using KONFIG_NETWORK_Request = TXPortRecord<4>;
using KONFIG_NETWORK_Ack = TXPortRecord<6>;
using EMAIL_Postfach_Request = TXPortRecord<6>;
using EMAIL_Postfach_Ack = TXPortRecord<6>;
using EMAIL_Smtp_Request = TXPortRecord<4>;
using EMAIL_Smtp_Ack = TXPortRecord<6>;
using DATALOGGER_Datapoint = TXPortRecord<46>;
// Answers of the network module itself (no packet header); the setup parts and the whole setup
// (XPort_SETUP_All, both directions) are settings records.
using XPort_SETUP_Request = TXPortRecord<1>;
using XPort_SETUP_Ack = TXPortRecord<2>;

// Received on the firmware connection.
using FW_STD_Ack = TXPortRecord<6>;
using FW_SYSTEMINFO_Ack = TXPortRecord<12>;
using FW_CHECKSUMMEGET_Ack = TXPortRecord<6>;
using FW_DATAREAD_Ack = TXPortRecord<247>;
using FW_PROJECTIDREAD_Ack = TXPortRecord<8>;
using FW_SYSTEMSUBVERSIONID_Ack = TXPortRecord<12>;

// Sent on the remote connection.
using DISP_TOUCH_Transmit = TXPortRecord<6>;

// Sent on the configuration connection. The feed, mailbox and SMTP records are settings
// records, built by the project record.
using RSS_FEED_Url_Request_Transmit = TXPortRecord<2>;
using RSS_FEED_Url_Ack_Transmit = TXPortRecord<2>;
using KONFIG_NETWORK_Transmit = TXPortRecord<39>;
using KONFIG_NETWORK_Ack_Transmit = TXPortRecord<2>;
using EMAIL_Postfach_Request_Transmit = TXPortRecord<2>;
using EMAIL_Postfach_Ack_Transmit = TXPortRecord<2>;
using EMAIL_Smtp_Ack_Transmit = TXPortRecord<6>;
using DATALOGGER_Request_Transmit = TXPortRecord<4>;

// Sent on the firmware connection. Addresses and sizes inside are 24-bit big-endian.
using FW_WATCHDOGRETRIGGER = TXPortRecord<1>;
using FW_CHECKSUMMEGET = TXPortRecord<6>;
using FW_DOWNLOADSTART = TXPortRecord<8>;
using FW_DATAREAD = TXPortRecord<4>;
// 3-byte address and up to 255 data bytes: any count the senders accept fits.
using FW_DATAWRITE = TXPortRecord<3 + 255>;
using FW_SELECTDEVICE = TXPortRecord<3>;
using FW_SELECTMEMORY = TXPortRecord<3>;
using FW_PROJECTIDWRITE = TXPortRecord<4>;
using FW_SETDATETIME = TXPortRecord<6>;
using FW_ADDRACCESSOFFSET = TXPortRecord<3>;
using IDENTIFY_REQ = TXPortRecord<10>;

} // namespace lumard
