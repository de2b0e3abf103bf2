#pragma once
// The display device behind its bus interface module, as the fake tool's device model: the
// run state of the module's application (property 6 of object 3), the device's loader in the
// user-memory mailbox (system information, checksum, download start, project id), the flash
// that the download procedures write, and builders of the module-driver and module tables
// that lie in the device's memory.
//
// Everything lives in the tool's device model and is touched under the tool's lock: the
// handlers run on the tool's thread, a test reads and changes the state through With().
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/faketool/FakeTool.h"
#include "testing/faketool/LoaderMailbox.h"

namespace faketool {

struct DyraDownloadStart {
    std::uint32_t addr = 0, size = 0;
    std::uint8_t init = 0, fill = 0;
};
// The bytes one direct user-memory write of a procedure put into the flash.
struct DyraFlashWrite {
    std::uint32_t addr = 0;
    std::vector<std::uint8_t> bytes;
};
// A load-control or run-state write: object, property and the 10 control bytes.
struct DyraCtrlWrite {
    std::uint16_t obj = 0, prop = 0;
    std::vector<std::uint8_t> frame;
};

struct DyraDeviceState {
    std::uint8_t runState = 1;
    // The state that each run-state write leaves, in order; -1 or none left: the control value.
    std::deque<int> runStateAfterSet;
    std::uint16_t bootloader = 0, hardware = 0, firmware = 0;
    std::uint32_t projectId = 0;
    std::map<std::uint32_t, std::uint8_t> flash;  // 0xFF where nothing was written
    std::uint32_t clusterBase = 0;  // the last DownloadStart's address: direct writes count from it
    // With a page size the loader checks each page check of a procedure (0xAA and the sum at
    // 0xFFC00 + n) against page n of the announced range: the bytes it holds from the announced
    // address + n x page size on, cut to the announced size. A page past the announced size or
    // a sum that differs fails the procedure (its writes stay). 0: no checks.
    std::uint32_t pageSize = 0;
    std::vector<std::uint32_t> pageChecks;  // the page numbers of the checks received
    std::vector<DyraDownloadStart> starts;
    std::vector<DyraFlashWrite> writes;  // the write log of the flash
    std::vector<DyraCtrlWrite> ctrl;
    std::string commands;  // the letters of the loader commands, in order
    // How the loader works through the commands that answer ('@', 'D', 'N') and what its answer
    // area shows meanwhile; by default it answers as a command comes, over its copy of it.
    LoaderMailbox loader;

    std::uint8_t Flash(std::uint32_t a) const;
};

class DyraDevice {
public:
    // Installs the model on the tool (mask version 0x0701, handlers of the mailbox, the
    // control writes and the procedures).
    explicit DyraDevice(FakeTool& tool);

    template <class F> auto With(F&& f) {
        return tool_.WithDevice([&](DeviceModel&) { return f(*state_); });
    }
    // Sets the run state that the next reads of the property give.
    void SetRunState(std::uint8_t state);
    // Puts bytes into the device's user memory.
    void Put(std::uint32_t addr, const std::vector<std::uint8_t>& bytes);

    // A module-driver table in the device's format: the count word, then `entries` entries of
    // 6 bytes (entry i: 0x1000 + i, i, 0x80 + i, 0x2000 + i). The count may announce more
    // entries than follow.
    static std::vector<std::uint8_t> ModulTreiberTabelle(std::uint16_t count, unsigned entries);
    // A module table: the count word, then `entries` words 0x3000 + i.
    static std::vector<std::uint8_t> ModulTabelle(std::uint16_t count, unsigned entries);

private:
    FakeTool& tool_;
    std::shared_ptr<DyraDeviceState> state_;
};

} // namespace faketool
