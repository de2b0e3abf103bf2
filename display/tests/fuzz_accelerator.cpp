// Runs arbitrary instruction words through the simulated accelerator and refresh unit. The
// memory is allocated at its exact size, so any read or write outside it trips the sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CendraSim.h"

namespace {

constexpr size_t kMemorySize = 0x10000;
constexpr size_t kMaxWords = 256;

void OnTransfer(SimTransferInfo* info) {
    SimRebuildRect(info, 0);
    SimRebuildIfNecessary(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        SimInit();
        SimInstallGraphicsAcceleratorCallback(OnTransfer);
        SimSetBitmapSize(64, 32);
        started = true;
    }
    // The first byte places the words in memory; the rest are the words themselves.
    if (size < 1) return 0;
    const size_t words = std::min((size - 1) / 4, kMaxWords);
    std::vector<uint8_t> memory(kMemorySize, 0);
    const size_t at = (size_t(data[0]) * 256) % (kMemorySize - 4 * kMaxWords);
    std::memcpy(memory.data() + at, data + 1, words * 4);
    int16_t position[2] = {int16_t(data[0] & 0x0F), int16_t(data[0] >> 4)};

    SimCreateGraphicsAccelerator(memory.data(), uint32_t(memory.size()));
    SimCreateScreenRefreshUnit(memory.data(), uint32_t(memory.size()), position, 2);
    SimProcessSequence(memory.data() + at, uint16_t(words));
    SimRebuildIfNecessary(0);
    SimRebuildDisplay(1);
    SimRebuildLine(5, 3);
    XColorInfo info;
    SimGetColorInfo(&info, 3, 3);
    SimDestroyGraphicsAccelerator();
    SimDestroyScreenRefreshUnit();
    return 0;
}
