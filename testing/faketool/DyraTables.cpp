/*
 * Simulates the display device through one DyraDeviceState held by a shared_ptr, which every
 * handler the constructor installs captures, so the state stays alive while the model holds them.
 * The mailbox handler runs Loader on each request. It then returns the answer directly, or hands
 * it to the LoaderMailbox when a busy, silent or showing loader is configured; the read handlers
 * let that loader advance and overlay the answer area. Control writes update the run-state
 * property, and Procedure applies download steps to the sparse flash map and verifies the page
 * checks.
 */
#include "testing/faketool/DyraTables.h"

#include <algorithm>

namespace faketool {

std::uint8_t DyraDeviceState::Flash(std::uint32_t a) const {
    auto it = flash.find(a);
    return it == flash.end() ? 0xFF : it->second;
}

namespace {

// Reads a big-endian 24-bit value with no length check; each caller tests the request size first.
std::uint32_t Be24(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at + 2];
}

std::vector<std::uint8_t> Loader(DyraDeviceState& s, const std::vector<std::uint8_t>& req) {
    if (req.size() < 2)
        return {};
    // Every command letter is recorded in arrival order, whether it answers or not.
    s.commands += static_cast<char>(req[1]);
    switch (req[1]) {
    case '@':
        // Six bytes, each value big-endian: bootloader, then hardware, then firmware.
        return {std::uint8_t(s.bootloader >> 8), std::uint8_t(s.bootloader), std::uint8_t(s.hardware >> 8),
                std::uint8_t(s.hardware), std::uint8_t(s.firmware >> 8), std::uint8_t(s.firmware)};
    case 'D': {
        if (req.size() < 8)
            return {};
        const std::uint32_t a = Be24(req, 2), n = Be24(req, 5);
        // The sum is 0xFFFF minus each byte, with unwritten flash counting as 0xFF, so two
        // unwritten bytes give 0xFFFF - 0x1FE = 0xFE01.
        std::uint16_t sum = 0xFFFF;
        for (std::uint32_t i = 0; i < n; ++i)
            sum = std::uint16_t(sum - s.Flash(a + i));
        return {std::uint8_t(sum >> 8), std::uint8_t(sum)};
    }
    case 'E':
        if (req.size() >= 10) {
            DyraDownloadStart d{Be24(req, 2), Be24(req, 5), req[8], req[9]};
            // The base for later direct writes moves to every DownloadStart, including one whose
            // init is not 1.
            s.clusterBase = d.addr;
            // Only init 1 fills the range with the fill byte; any other value leaves the flash as
            // it is.
            if (d.init == 1)
                for (std::uint32_t i = 0; i < d.size; ++i)
                    s.flash[d.addr + i] = d.fill;
            s.starts.push_back(d);
        }
        return {};
    case 'N':
        return {std::uint8_t(s.projectId >> 24), std::uint8_t(s.projectId >> 16), std::uint8_t(s.projectId >> 8),
                std::uint8_t(s.projectId)};
    case 'O':
        if (req.size() >= 6)
            s.projectId = std::uint32_t(req[2]) << 24 | std::uint32_t(req[3]) << 16 | std::uint32_t(req[4]) << 8 | req[5];
        return {};
    default: return {};
    }
}

// Runs the direct user-memory writes of a procedure: each lands at the address of the last
// DownloadStart plus its offset. A write past the announced range fails the whole procedure
// before anything is written (the tool's "Error during write operation.").
std::int16_t Procedure(DyraDeviceState& s, const DeviceModel& d) {
    constexpr std::size_t kStep = 16;
    constexpr std::int16_t kWriteError = 5;
    for (std::size_t at = kStep; at + kStep <= d.procedure.size(); at += kStep) {
        const std::uint8_t* step = d.procedure.data() + at;
        if (step[0] == 0xFF)
            break;
        // Only the last offset is checked, against the size of the last DownloadStart; before any
        // start, nothing is rejected here.
        if (step[0] == 58 && !s.starts.empty() && (std::uint32_t(step[3]) << 8 | step[4]) >= s.starts.back().size)
            return kWriteError;
    }
    for (std::size_t at = kStep; at + kStep <= d.procedure.size(); at += kStep) {
        const std::uint8_t* step = d.procedure.data() + at;
        if (step[0] == 0xFF)
            break;
        if (step[0] != 58)  // the direct user-memory write
            continue;
        const std::uint32_t first = std::uint32_t(step[1]) << 8 | step[2], last = std::uint32_t(step[3]) << 8 | step[4];
        // Malformed ranges are skipped rather than failing: a reversed range, or one longer than
        // the 11 data bytes that a 16-byte step carries after its 5 header bytes.
        if (last < first || last - first >= 11)
            continue;
        DyraFlashWrite w{s.clusterBase + first, {}};
        for (std::uint32_t i = 0; i <= last - first; ++i) {
            w.bytes.push_back(step[5 + i]);
            // Bytes land at clusterBase plus the offset, so base 0x200000 with first 0x0020 writes
            // from 0x200020 on.
            s.flash[w.addr + i] = step[5 + i];
        }
        s.writes.push_back(std::move(w));
    }
    // Page checks run only when a test has set pageSize and a DownloadStart has been seen.
    if (s.pageSize == 0 || s.starts.empty())
        return 0;
    const std::uint32_t size = s.starts.back().size;
    for (const Segment& seg : d.segments) {
        // A page check is a segment starting in 0xFFC00 to 0xFFCFF that holds at least the 0xAA
        // marker and the sum byte.
        if (seg.first < 0xFFC00 || seg.first >= 0xFFD00 || seg.data.size() < 2)
            continue;
        // With pageSize 0x100 and announced size 0x250, a check at 0xFFC02 gives n 2 and sums
        // offsets 0x200 to 0x24F; n 3 starts at 0x300, past the size, and fails.
        const std::uint32_t n = seg.first - 0xFFC00, from = n * s.pageSize;
        // The page number is logged before the check, so a failing check still appears in
        // pageChecks.
        s.pageChecks.push_back(n);
        if (from >= size)
            return kWriteError;
        // An 8-bit sum: 0xFF minus each byte, wrapping.
        std::uint8_t sum = 0xFF;
        for (std::uint32_t i = from; i < size && i < from + s.pageSize; ++i)
            sum = std::uint8_t(sum - s.Flash(s.clusterBase + i));
        if (seg.data[0] != 0xAA || seg.data[1] != sum)
            return kWriteError;
    }
    return 0;
}

} // namespace

DyraDevice::DyraDevice(FakeTool& tool) : tool_(tool), state_(std::make_shared<DyraDeviceState>()) {
    auto state = state_;
    tool_.WithDevice([state](DeviceModel& d) {
        DeviceModel* model = &d;
        d.maskVersion = 0x0701;
        d.properties[{3, 6}] = {{0, state->runState}, 1};
        auto area = [model](std::size_t at, std::uint8_t v) { model->userMemory[0xFFD00 + at] = v; };
        d.mailbox = [state, area](const std::vector<std::uint8_t>& req) {
            std::vector<std::uint8_t> answer = Loader(*state, req);
            // At once over the area as it was: the answer goes back as the mailbox's.
            const LoaderMailbox& l = state->loader;
            // The answer returns directly for commands without one, and when the loader is idle
            // with no busy, silent or showing setting; otherwise the loader takes the request and
            // writes the area itself.
            if (answer.empty() ||
                (l.workReads <= 0 && l.shows == LoaderMailbox::Shows::Nothing && !l.silent && !l.Working()))
                return answer;
            state->loader.Request(req, answer, area);
            return std::vector<std::uint8_t>{};
        };
        d.beforeUserRead = [state, area](DeviceModel&, std::uint32_t start, std::uint32_t end) {
            if (end >= 0xFFD00 && start < 0xFFE00)
                state->loader.BeforeRead(area);
        };
        d.userReadView = [state](const DeviceModel&, std::uint32_t start, std::vector<std::uint8_t>& bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                if (start + i >= 0xFFD00 && start + i < 0xFFE00)
                    if (const auto shown = state->loader.Shown(start + i - 0xFFD00))
                        bytes[i] = *shown;
        };
        d.ctrlAnswer = [state, model](const std::vector<std::uint8_t>& in) {
            // Keeps the first 10 bytes, zero-padded if shorter; object and property are
            // little-endian words at bytes 10 to 13, so 03 00 06 00 gives object 3, property 6,
            // and both are 0 under 14 bytes.
            std::vector<std::uint8_t> frame(in.begin(), in.begin() + std::min<std::size_t>(10, in.size()));
            frame.resize(10);
            const std::uint16_t obj = in.size() >= 14 ? std::uint16_t(in[10] | in[11] << 8) : 0;
            const std::uint16_t prop = in.size() >= 14 ? std::uint16_t(in[12] | in[13] << 8) : 0;
            state->ctrl.push_back({obj, prop, frame});
            if (obj == 3 && prop == 6) {
                int next = -1;
                // Each run-state write takes one queued value; a value of -1 or an empty queue
                // uses the written control byte frame[0].
                if (!state->runStateAfterSet.empty()) {
                    next = state->runStateAfterSet.front();
                    state->runStateAfterSet.pop_front();
                }
                state->runState = next >= 0 ? std::uint8_t(next) : frame[0];
            }
            // The property is refreshed on every control write, so later reads return the current
            // run state.
            model->properties[{3, 6}].bytes = {0, state->runState};
            // The control bytes are echoed back as the answer.
            return frame;
        };
        d.runProcedure = [state](DeviceModel& m) { return Procedure(*state, m); };
        return 0;
    });
}

void DyraDevice::SetRunState(std::uint8_t runState) {
    auto state = state_;
    // Updates both the state and the property, so the handlers and property reads agree.
    tool_.WithDevice([&](DeviceModel& d) {
        state->runState = runState;
        d.properties[{3, 6}].bytes = {0, runState};
        return 0;
    });
}

void DyraDevice::Put(std::uint32_t addr, const std::vector<std::uint8_t>& bytes) {
    tool_.WithDevice([&](DeviceModel& d) {
        // Bytes past the end of user memory are dropped.
        for (std::size_t i = 0; i < bytes.size() && addr + i < d.userMemory.size(); ++i)
            d.userMemory[addr + i] = bytes[i];
        return 0;
    });
}

std::vector<std::uint8_t> DyraDevice::ModulTreiberTabelle(std::uint16_t count, unsigned entries) {
    // The count is a little-endian word independent of entries; entry 1, for example, encodes as
    // 01 10 01 81 01 20.
    std::vector<std::uint8_t> b = {std::uint8_t(count), std::uint8_t(count >> 8)};
    for (unsigned i = 0; i < entries; ++i) {
        const unsigned v1 = 0x1000 + i, v4 = 0x2000 + i;
        b.insert(b.end(), {std::uint8_t(v1), std::uint8_t(v1 >> 8), std::uint8_t(i), std::uint8_t(0x80 + i),
                           std::uint8_t(v4), std::uint8_t(v4 >> 8)});
    }
    return b;
}

std::vector<std::uint8_t> DyraDevice::ModulTabelle(std::uint16_t count, unsigned entries) {
    std::vector<std::uint8_t> b = {std::uint8_t(count), std::uint8_t(count >> 8)};
    for (unsigned i = 0; i < entries; ++i) {
        // Each entry is a little-endian word, so entry 2 encodes as 02 30.
        const unsigned v = 0x3000 + i;
        b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    }
    return b;
}

} // namespace faketool
