#pragma once
// Builds single Motorola S-records with 16-bit addresses (S0, S1, S9).
#include <cstdint>
#include <string>
#include <string_view>

namespace garvo {

class TAsmS19 {
public:
    static std::string Hex(uint8_t b);

    // out := one record of the given type ("S0", "S1", "S9"); n is at most 252 (the count byte
    // holds n + 3).
    static void MakeSx(std::string& out, const std::string& type, uint16_t address, const uint8_t* data, uint8_t n);
    // Always "S00600004844521B".
    static void MakeS0(std::string& out);
    static void MakeS1(std::string& out, uint16_t address, const uint8_t* data, uint8_t n);
    // Always "S9030000FC".
    static void MakeS9(std::string& out);

    // Writes one record with a two-character type at out and returns the end (RecordLength(n)
    // characters); n is at most 252.
    static char* PutSx(char* out, std::string_view type, uint16_t address, const uint8_t* data, uint8_t n);
    static constexpr size_t RecordLength(size_t n) { return 2 + 2 * (n + 4); }
};

} // namespace garvo
