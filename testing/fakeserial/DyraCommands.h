#pragma once
// The display device's download command set for the fake serial device (codes 0x40 to 0x48):
//   0x40 identify -> C0, hardware id, firmware version (2 bytes each)
//   0x41 stop, 0x42 start, 0x43 watchdog time -> ACK
//   0x44 checksum of start (3), size (3) -> C4, 0xFFFF minus the 16-bit byte sum of the range
//   0x45 block start of start (3), size (3), mode (1), init (1) -> ACK; mode 0 fills the range
//        with the init byte (the device erases), mode 1 keeps what is there
//   0x46 block stop -> ACK
//   0x47 data read of address (3), count (1) -> C7, the address echoed, count bytes
//   0x48 data write of address (3), data -> ACK
// The memory spans 0x200000 to 0x7FFEFF and starts as 0xFF. A request outside it or of the
// wrong length gets no answer. Flags script the device's faults (each used once).
#include <cstdint>
#include <functional>

#include "testing/fakeserial/FakeSerial.h"

namespace fakeserial {

class TDyraCommands : public ICommandSet {
public:
    static constexpr uint32_t kMemoryStart = 0x200000;
    static constexpr uint32_t kMemoryEnd = 0x7FFEFF;

    TDyraCommands();
    TAnswer Handle(const Bytes& payload) override;

    uint16_t hardwareId = 0x0001;
    uint16_t firmwareVersion = 0x0100;
    Bytes memory;   // kMemoryStart .. kMemoryEnd
    bool applicationRunning = true;
    int stops = 0, starts = 0, watchdogs = 0, blockStarts = 0, blockStops = 0;
    uint8_t lastWatchdog = 0;
    uint32_t blockStart = 0, blockSize = 0;
    uint8_t blockMode = 0, blockInit = 0;

    // Scripted faults of the next matching answer.
    bool wrongAddressOnce = false;    // data read echoes the address + 1
    bool shortReadOnce = false;       // data read answers one data byte less than asked
    bool shortIdentifyOnce = false;   // identify answers the hardware id only
    int nakCount = 0;                 // the next n requests are refused with NAK
    int refuseCode = -1;              // requests with this code are refused with NAK ...
    int refuseCount = 0;              // ... this many times
    int wrongChecksums = 0;           // the next n checksum answers are one off
    // Called with every request before it is handled (on the device's thread, under its lock):
    // what happens outside the device meanwhile, e.g. the user's abort while it works.
    std::function<void(const Bytes& request)> onRequest;

    uint8_t At(uint32_t address) const { return memory[address - kMemoryStart]; }
    bool InRange(uint32_t address, uint32_t count) const;
};

} // namespace fakeserial
