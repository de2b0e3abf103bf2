/*
 * Plays the device end of the download command set: Handle takes one request payload whose first
 * byte is the command. Handle first runs the onRequest hook, then the scripted refusals, then
 * dispatches on that byte. Answers repeat the command with its top bit set, and data live in one
 * byte vector indexed by address minus kMemoryStart. Counters and block fields record what was
 * asked, while flags and counts script the next faults.
 */
#include "testing/fakeserial/DyraCommands.h"

#include <algorithm>

namespace fakeserial {
namespace {

// Three bytes, high byte first: 20 00 10 gives 0x200010.
uint32_t Get3(const Bytes& b, size_t at) { return uint32_t(b[at]) << 16 | uint32_t(b[at + 1]) << 8 | b[at + 2]; }

} // namespace

// 0x7FFEFF - 0x200000 + 1 = 0x5FFF00 bytes, each starting as 0xFF.
TDyraCommands::TDyraCommands() : memory(size_t(kMemoryEnd - kMemoryStart + 1), 0xFF) {}

bool TDyraCommands::InRange(uint32_t address, uint32_t count) const {
    // The sum is done in 64 bits so a large count cannot wrap. Address 0x7FFEFF with count 1
    // reaches 0x7FFF00 and passes, while count 2 fails.
    return address >= kMemoryStart && uint64_t(address) + count <= uint64_t(kMemoryEnd) + 1;
}

TAnswer TDyraCommands::Handle(const Bytes& p) {
    if (p.empty()) return TAnswer::Nothing();
    // The hook sees every non-empty request, including ones that are refused or malformed.
    if (onRequest) onRequest(p);
    // The general NAK count is used up before the code-specific one, and a refused request changes
    // no state.
    if (nakCount > 0) {
        --nakCount;
        return TAnswer::Refuse();
    }
    if (refuseCount > 0 && p[0] == refuseCode) {
        --refuseCount;
        return TAnswer::Refuse();
    }
    // For example, 0x40 gives 0xC0 as the answer's first byte.
    const uint8_t code = uint8_t(p[0] | 0x80);
    switch (p[0]) {
    case 0x40:
        if (p.size() != 1) return TAnswer::Nothing();
        if (shortIdentifyOnce) {
            shortIdentifyOnce = false;
            return TAnswer::Frame({code, uint8_t(hardwareId >> 8), uint8_t(hardwareId)});
        }
        return TAnswer::Frame({code, uint8_t(hardwareId >> 8), uint8_t(hardwareId), uint8_t(firmwareVersion >> 8),
                               uint8_t(firmwareVersion)});
    case 0x41:
        if (p.size() != 1) return TAnswer::Nothing();
        ++stops;
        applicationRunning = false;
        return TAnswer::Acknowledge();
    case 0x42:
        if (p.size() != 1) return TAnswer::Nothing();
        ++starts;
        applicationRunning = true;
        return TAnswer::Acknowledge();
    case 0x43:
        if (p.size() != 2) return TAnswer::Nothing();
        ++watchdogs;
        lastWatchdog = p[1];
        return TAnswer::Acknowledge();
    case 0x44: {
        if (p.size() != 7) return TAnswer::Nothing();
        const uint32_t addr = Get3(p, 1), size = Get3(p, 4);
        if (!InRange(addr, size)) return TAnswer::Nothing();
        // Starts at 0xFFFF and subtracts each byte modulo 65536. Two fresh 0xFF bytes give 0xFFFF
        // - 0x1FE = 0xFE01, and a size of 0 gives 0xFFFF.
        uint16_t sum = 0xFFFF;
        for (uint32_t i = 0; i < size; ++i) sum = uint16_t(sum - At(addr + i));
        if (wrongChecksums > 0) {
            --wrongChecksums;
            // Adding 1 makes the answer one off; 0xFFFF wraps to 0.
            ++sum;
        }
        return TAnswer::Frame({code, uint8_t(sum >> 8), uint8_t(sum)});
    }
    case 0x45: {
        if (p.size() != 9) return TAnswer::Nothing();
        const uint32_t addr = Get3(p, 1), size = Get3(p, 4);
        if (!InRange(addr, size)) return TAnswer::Nothing();
        blockStart = addr;
        blockSize = size;
        blockMode = p[7];
        blockInit = p[8];
        ++blockStarts;
        // Only mode 0 writes memory; any other mode just records the block.
        if (blockMode == 0)
            std::fill_n(memory.begin() + (addr - kMemoryStart), size, blockInit);
        return TAnswer::Acknowledge();
    }
    case 0x46:
        if (p.size() != 1) return TAnswer::Nothing();
        ++blockStops;
        return TAnswer::Acknowledge();
    case 0x47: {
        if (p.size() != 5) return TAnswer::Nothing();
        const uint32_t addr = Get3(p, 1), count = p[4];
        if (!InRange(addr, count)) return TAnswer::Nothing();
        const uint32_t echo = wrongAddressOnce ? addr + 1 : addr;
        // Cleared on every valid read, whether or not it was set.
        wrongAddressOnce = false;
        uint32_t n = count;
        // A read of count 0 leaves the flag set for a later read.
        if (shortReadOnce && n > 0) {
            shortReadOnce = false;
            --n;
        }
        Bytes a{code, uint8_t(echo >> 16), uint8_t(echo >> 8), uint8_t(echo)};
        for (uint32_t i = 0; i < n; ++i) a.push_back(At(addr + i));
        return TAnswer::Frame(std::move(a));
    }
    case 0x48: {
        if (p.size() < 4) return TAnswer::Nothing();
        // Everything after the 4 header bytes is data, so a 4-byte request writes nothing and is
        // still acknowledged.
        const uint32_t addr = Get3(p, 1), count = uint32_t(p.size() - 4);
        if (!InRange(addr, count)) return TAnswer::Nothing();
        std::copy(p.begin() + 4, p.end(), memory.begin() + (addr - kMemoryStart));
        return TAnswer::Acknowledge();
    }
    default: return TAnswer::Nothing();
    }
}

} // namespace fakeserial
