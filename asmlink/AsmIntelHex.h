#pragma once
// Builds single Intel-HEX records and keeps the upper address of the last extended address record.
#include <cstdint>
#include <string>

namespace garvo {

class TAsmIntelHex {
public:
    // Two upper-case hexadecimal digits.
    static std::string Hex(uint8_t b);

    // out := one record; only the low 16 bits of address are written.
    void MakeRecord(std::string& out, uint8_t type, uint32_t address, const uint8_t* data, uint8_t n) const;
    // Type-02 record for address (at most 0xFFFFF); sets dwBase.
    void Make16ByteOffset(std::string& out, uint32_t address);
    // Type-04 record with the upper 16 bits of address; sets dwBase.
    void MakeLinearAddressOffset(std::string& out, uint32_t address);
    // Type-00 record at address - dwBase; the record must lie inside the current 64 KiB segment.
    void MakeDataRecord(std::string& out, uint32_t address, const uint8_t* data, uint8_t n) const;
    static void MakeEndRecord(std::string& out);

    // Writes one record of RecordLength(n) characters at out and returns the end; used to build
    // whole texts without a string per record.
    static char* PutRecord(char* out, uint8_t type, uint32_t address, const uint8_t* data, uint8_t n);
    // Type-04 record at out (RecordLength(2) characters); sets dwBase; returns the end.
    char* PutLinearAddressOffset(char* out, uint32_t address);

    // Length of a record with n data bytes.
    static constexpr size_t RecordLength(size_t n) { return 11 + 2 * n; }

    uint32_t dwBase = 0; // upper address (multiple of 0x10000) of the last extended address record
};

} // namespace garvo
