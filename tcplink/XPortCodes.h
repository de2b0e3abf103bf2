#pragma once
// Function codes of the link and the length table with which the device's byte stream is
// cut into messages: one table of 68 codes for all three connections.
#include <cstdint>
#include <span>

namespace lumard {

// Largest message the PC sends behind the code: 4 header bytes and 249 data bytes.
constexpr int MAX_TUNNEL_DATA_SIZE = 253;
constexpr int MAX_BLOCK_DATA_SIZE = 249;
// Reassembly buffer of one tunnel; a record must stay below it.
constexpr int FUNCTIONDATA_BUFFERSIZE = 65535;
// Message header: code, packet number, packet count.
constexpr int MESSAGE_HEADER_SIZE = 6;

// Default ports of the three connections of the network module.
constexpr int XPORT_PORT_REMOTE = 3261;
constexpr int XPORT_PORT_CONFIG = 3262;
constexpr int XPORT_PORT_FIRMWARE = 3263;

// The acknowledgement the PC sends for every display packet.
constexpr uint16_t FC_DISP_ACK = 0x503F;

struct TMessageLength {
    uint16_t code;
    uint16_t length;     // whole message on the wire, code included
    const char* record;  // record name, for texts
};

// The 68 entries of the length table, in the order of the code tables.
std::span<const TMessageLength> MessageLengthTable();

// Message length of a code the device sends; 0 for a code not in the table.
int MessageLength(uint16_t code);

// Display records of the remote connection, which the PC acknowledges packet by packet.
constexpr bool IsDisplayRecord(uint16_t code) {
    return (code >= 0x5020 && code <= 0x503E) || code == 0x5090 || (code >= 0x50A0 && code <= 0x50A2);
}

// Answers of the network module itself: code and record, no packet header.
constexpr bool IsSetupAnswer(uint16_t code) { return code >= 0xF0F0 && code <= 0xF0FF; }

} // namespace lumard
