/*
 * Simulates the display device behind the fake tool's user memory. The constructor installs four
 * handlers on the tool's device model, each calling back into this object, and the destructor
 * removes them again. Command frames arrive in Handle, which updates DyraState and then either
 * returns the answer for the tool to place or passes the answering queries to the LoaderMailbox.
 * BeforeRead and View let that loader advance and overlay the answer area whenever the PC reads.
 * RunProcedure applies download procedures to the flash copy and to user memory.
 */
#include "testing/faketool/DyraMailbox.h"

#include <algorithm>

namespace faketool {

namespace {

// Mailbox layout in user memory: request frames start at kRequest, block check bytes at kVerify
// plus the block, and answers at kAnswer; the answer area is treated as 0x100 bytes below.
constexpr std::uint32_t kRequest = 0xFFB00;
constexpr std::uint32_t kVerify = 0xFFC00;
constexpr std::uint32_t kAnswer = 0xFFD00;
constexpr std::uint8_t kWriteDirectUserMem = 58, kWriteVerifyUserMem = 57, kEnd = 255;
constexpr std::int16_t kWriteError = 5;  // the tool's "Error during write operation."

// Reads a big-endian 24-bit value from the three bytes at `at`, so 0x20 0x00 0x10 gives 0x200010;
// a frame too short yields 0, so a truncated frame reads as address or size 0 instead of running
// past its end.
std::uint32_t Get24(const std::vector<std::uint8_t>& f, std::size_t at) {
    return f.size() >= at + 3 ? std::uint32_t(f[at]) << 16 | std::uint32_t(f[at + 1]) << 8 | f[at + 2] : 0;
}

} // namespace

std::uint8_t DyraState::Peek(std::uint32_t address) const {
    if (address < kFlashStart || address > kFlashEnd)
        return 0xFF;
    return flash[address - kFlashStart];
}

std::uint16_t DyraState::Checksum(std::uint32_t start, std::uint32_t size) const {
    std::uint16_t sum = 0xFFFF;
    // Subtracts each byte from 0xFFFF with 16-bit wraparound: bytes 0x01 and 0x02 give 0xFFFC,
    // size 0 gives 0xFFFF, and bytes outside the flash count as 0xFF through Peek.
    for (std::uint32_t i = 0; i < size; ++i)
        sum = static_cast<std::uint16_t>(sum - Peek(start + i));
    return sum;
}

DyraMailbox::DyraMailbox(FakeTool& tool) : tool_(tool) {
    // Each handler captures this, so they may only run while this object exists; the model pointer
    // is taken here because the mailbox handler is not passed the model.
    tool_.WithDevice([this](DeviceModel& d) {
        DeviceModel* model = &d;
        d.mailbox = [this, model](const std::vector<std::uint8_t>& frame) { return Handle(*model, frame); };
        d.beforeUserRead = [this](DeviceModel& m, std::uint32_t start, std::uint32_t end) { BeforeRead(m, start, end); };
        d.userReadView = [this](const DeviceModel&, std::uint32_t start, std::vector<std::uint8_t>& bytes) {
            View(start, bytes);
        };
        d.runProcedure = [this](DeviceModel& m) { return RunProcedure(m); };
        return 0;
    });
}

// Clearing the handlers under the tool's lock keeps the tool from calling into this object once it
// is destroyed.
DyraMailbox::~DyraMailbox() {
    tool_.WithDevice([](DeviceModel& d) {
        d.mailbox = nullptr;
        d.beforeUserRead = nullptr;
        d.userReadView = nullptr;
        d.runProcedure = nullptr;
        return 0;
    });
}

// Copies the test-settable state onto the loader on every use, so changes made through With() take
// effect at the next request or answer-area read.
LoaderMailbox& DyraMailbox::Loader() {
    loader_.workReads = state_.busyReads;
    loader_.keepsOne = state_.busyKeepsOne;
    loader_.silent = state_.silent;
    loader_.shows = state_.busyShows == DyraState::BusyShows::RequestCopy   ? LoaderMailbox::Shows::RequestCopy
                    : state_.busyShows == DyraState::BusyShows::RequestView ? LoaderMailbox::Shows::RequestView
                                                                            : LoaderMailbox::Shows::Nothing;
    return loader_;
}

// Runs one command frame; what the device writes into the answer area right after it (nothing:
// the area stays as it was, or the loader places the answer).
std::vector<std::uint8_t> DyraMailbox::Handle(DeviceModel& d, const std::vector<std::uint8_t>& f) {
    DyraState& s = state_;
    // Every frame is logged, even one too short to carry a command code.
    s.frames.push_back(f);
    if (f.size() < 2)
        return {};
    // By default the answer is byte 0 followed by an echo of the command code.
    std::vector<std::uint8_t> answer = {s.answerByte0, f[1]};
    switch (f[1]) {
    case 0x40:
        answer = {s.answerByte0, std::uint8_t(s.hardwareId >> 8), std::uint8_t(s.hardwareId),
                  std::uint8_t(s.firmware >> 8), std::uint8_t(s.firmware)};
        break;
    case 0x41: s.running = false; break;
    case 0x42: s.running = true; break;
    case 0x43:
        if (f.size() >= 3)
            s.watchdog = f[2];
        break;
    case 0x44:
        if (f.size() >= 8) {
            const std::uint16_t sum = s.Checksum(Get24(f, 2), Get24(f, 5));
            answer = {s.answerByte0, std::uint8_t(sum >> 8), std::uint8_t(sum)};
        }
        break;
    case 0x45:
        if (f.size() >= 10) {
            s.pageOpen = true;
            s.pageStart = Get24(f, 2);
            s.pageSize = Get24(f, 5);
            s.pageMode = f[8];
            s.pageInit = f[9];
            s.starts.push_back({s.pageStart, s.pageSize, s.pageMode, s.pageInit});
            // Mode 0 erases the page to the init byte; mode 1 keeps what it holds.
            if (s.pageMode == 0)
                for (std::uint32_t i = 0; i < s.pageSize; ++i) {
                    const std::uint32_t a = s.pageStart + i;
                    // Erasure is clipped to the flash range, so page parts outside it are not
                    // stored.
                    if (a >= DyraState::kFlashStart && a <= DyraState::kFlashEnd)
                        s.flash[a - DyraState::kFlashStart] = s.pageInit;
                }
        }
        break;
    case 0x46: s.pageOpen = false; break;
    case 0x51: s.offset = Get24(f, 2); break;
    default: break;
    }
    // The two queries whose answer the PC reads go through the loader, which writes into the
    // answer area through the callback; returning empty keeps the tool from also placing the
    // answer.
    if (f[1] == 0x40 || f[1] == 0x44) {
        Loader().Request(f, answer, [&d](std::size_t at, std::uint8_t v) { d.userMemory[kAnswer + at] = v; });
        return {};
    }
    // A device that has not answered yet leaves the answer area as it was.
    if (s.silent)
        return {};
    return answer;
}

void DyraMailbox::BeforeRead(DeviceModel& d, std::uint32_t start, std::uint32_t end) {
    // A read touching the answer area gives the loader one of its answer-area reads, so a busy
    // loader can advance or place its answer before the bytes are copied.
    if (end >= kAnswer && start < kAnswer + 0x100)
        Loader().BeforeRead([&d](std::size_t at, std::uint8_t v) { d.userMemory[kAnswer + at] = v; });
    // Below the mailbox a read reaches the device's memory from the access offset on.
    if (state_.offset != 0 && end < kRequest)
        for (std::uint32_t a = start; a <= end; ++a)
            d.userMemory[a] = state_.Peek(state_.offset + a);
}

// Overlays what the loader shows, such as the request while it is busy, onto the bytes the PC
// reads, without changing user memory itself.
void DyraMailbox::View(std::uint32_t start, std::vector<std::uint8_t>& bytes) const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t a = start + std::uint32_t(i);
        if (a >= kAnswer && a < kAnswer + 0x100)
            if (const auto shown = loader_.Shown(a - kAnswer))
                bytes[i] = *shown;
    }
}

std::int16_t DyraMailbox::RunProcedure(DeviceModel& d) {
    DyraState& s = state_;
    ++s.procedures;
    // Steps are 16 bytes long; the first 16 bytes are skipped and a trailing partial step is
    // ignored.
    for (std::size_t at = 16; at + 16 <= d.procedure.size(); at += 16) {
        const std::uint8_t* step = d.procedure.data() + at;
        if (step[0] == kEnd)
            break;
        if (step[0] == kWriteDirectUserMem) {
            const std::uint32_t first = std::uint32_t(step[1]) << 8 | step[2];
            const std::uint32_t last = std::uint32_t(step[3]) << 8 | step[4];
            // The data sits in step bytes 5 to 15, so at most 11 bytes fit; a reversed range, a
            // range 11 or more apart, or no open page fails the procedure, and steps already run
            // keep their writes.
            if (!s.pageOpen || last < first || last - first >= 11)
                return kWriteError;
            // The offsets replace the low 16 bits of the page start: page 0x230000 with first
            // 0x0010 writes at 0x230010.
            DyraState::Write w{(s.pageStart & ~0xFFFFu) | first, {}};
            for (std::uint32_t i = 0; i <= last - first; ++i) {
                w.bytes.push_back(step[5 + i]);
                const std::uint32_t a = w.address + i;
                if (a >= DyraState::kFlashStart && a <= DyraState::kFlashEnd)
                    s.flash[a - DyraState::kFlashStart] = step[5 + i];
            }
            s.directWrites.push_back(std::move(w));
        } else if (step[0] == kWriteVerifyUserMem) {
            // The top address nibble comes from step[5], its high nibble for first and its low
            // nibble for last; step[5] 0xFF with 0xFC 0x03 gives first 0xFFC03.
            const std::uint32_t first = std::uint32_t(step[5] >> 4) << 16 | std::uint32_t(step[1]) << 8 | step[2];
            const std::uint32_t last = std::uint32_t(step[5] & 0x0F) << 16 | std::uint32_t(step[3]) << 8 | step[4];
            DyraState::Write w{first, {}};
            // Each address takes its byte from the first segment whose mask marks it; addresses
            // that no segment marks are left out of w, so its bytes can be fewer than the range.
            for (std::uint32_t a = first; a <= last; ++a)
                for (const Segment& seg : d.segments)
                    if (a >= seg.first && a <= seg.last && seg.mask[a - seg.first]) {
                        w.bytes.push_back(seg.data[a - seg.first]);
                        if (a < d.userMemory.size())
                            d.userMemory[a] = seg.data[a - seg.first];
                        break;
                    }
            // Only writes starting in the block check area are logged; the others still update
            // user memory.
            if (first >= kVerify && first < kAnswer)
                s.checkWrites.push_back(std::move(w));
        }
    }
    return 0;
}

} // namespace faketool
