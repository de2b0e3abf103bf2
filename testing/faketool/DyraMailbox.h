#pragma once
// The display device's loader behind the fake tool's user memory: it takes the command frames
// written to the mailbox at 0xFFB00 (0xAA, code, parameters), answers the system and checksum
// queries at 0xFFD00, runs the download procedures of the user-memory download (direct writes
// into the open page, the block check bytes at 0xFFC00 + block) and maps user-memory reads onto
// its flash through the access offset. A silent device never touches the answer area: it keeps
// whatever it held before (the answer of an earlier request, or what the PC wrote there). The
// queries that the PC reads an answer of (0x40, 0x44) go through the device's loader
// (LoaderMailbox): a busy device works on them one after another and shows the request in its
// answer area until it answers (busyShows: a copy of the request, or the request shown over the
// area only while busy, or nothing at all). The other commands it carries out and acknowledges
// as they come.
#include <cstdint>
#include <vector>

#include "testing/faketool/FakeTool.h"
#include "testing/faketool/LoaderMailbox.h"

namespace faketool {

struct DyraState {
    static constexpr std::uint32_t kFlashStart = 0x200000;
    static constexpr std::uint32_t kFlashEnd = 0x7FFFFF;

    std::uint16_t hardwareId = 0x1234;
    std::uint16_t firmware = 0x5678;
    std::uint8_t answerByte0 = 0x00;  // byte 0 of the answers
    bool running = true;              // the application
    std::uint32_t offset = 0;         // AddrAccessOffset
    // The page between DownloadStart and DownloadStop.
    bool pageOpen = false;
    std::uint32_t pageStart = 0, pageSize = 0;
    std::uint8_t pageMode = 0, pageInit = 0;
    std::uint8_t watchdog = 0;
    std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kFlashEnd - kFlashStart + 1, 0xFF);

    // Answer-area reads during which the loader works on each query (queries written meanwhile
    // wait their turn; with busyKeepsOne a later one takes the waiting one's place); a silent
    // device never answers.
    int busyReads = 0;
    bool busyKeepsOne = false;
    bool silent = false;
    // What a busy device shows in its answer area. RequestCopy: the request copied over the
    // request's length when the loader starts on it; the answer then overwrites only its own
    // bytes, so the request's bytes behind the answer stay. RequestView: the request over its
    // length while busy; the answer then lies on what the area holds. Nothing: the area as it was.
    enum class BusyShows { RequestCopy, RequestView, Nothing };
    BusyShows busyShows = BusyShows::RequestCopy;

    // What the device received.
    std::vector<std::vector<std::uint8_t>> frames;
    struct Write {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Write> directWrites;  // full addresses in the flash
    std::vector<Write> checkWrites;   // at 0xFFC00 + block
    struct Start {
        std::uint32_t start, size;
        std::uint8_t mode, init;
    };
    std::vector<Start> starts;
    int procedures = 0;

    // A byte of the device's address space (0xFF outside the flash).
    std::uint8_t Peek(std::uint32_t address) const;
    // 0xFFFF minus the byte sum of size bytes from start, as the device computes it.
    std::uint16_t Checksum(std::uint32_t start, std::uint32_t size) const;
};

class DyraMailbox {
public:
    // Installs the device into the tool's model; the destructor removes it.
    explicit DyraMailbox(FakeTool& tool);
    ~DyraMailbox();
    DyraMailbox(const DyraMailbox&) = delete;
    DyraMailbox& operator=(const DyraMailbox&) = delete;

    // The device's state, under the tool's lock.
    template <class F> auto With(F&& f) {
        return tool_.WithDevice([&](DeviceModel&) { return f(state_); });
    }

private:
    std::vector<std::uint8_t> Handle(DeviceModel& d, const std::vector<std::uint8_t>& frame);
    void BeforeRead(DeviceModel& d, std::uint32_t start, std::uint32_t end);
    void View(std::uint32_t start, std::vector<std::uint8_t>& bytes) const;
    std::int16_t RunProcedure(DeviceModel& d);
    // The loader set as the state says.
    LoaderMailbox& Loader();

    FakeTool& tool_;
    DyraState state_;
    LoaderMailbox loader_;
};

} // namespace faketool
