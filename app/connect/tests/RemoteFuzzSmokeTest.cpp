// The fuzzer's input runner over a fixed set of generated inputs, so that every test run (and
// the sanitizer build) goes through the codec and the resolution with hostile records.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/connect/RemoteRecords.h"
#include "app/connect/tests/RemoteFuzzInput.h"

namespace {

TEST(RemoteFuzzInputs, HostileRecordsRunCleanly) {
    std::mt19937 random(20261215);
    const auto kinds = anvira::connect::RecordKinds();
    for (int input = 0; input < 60; ++input) {
        std::vector<uint8_t> data(2 + 0x1000);
        for (uint8_t& b : data)
            b = uint8_t(random() % 4 == 0 ? random() : 0);
        data[0] = 0x00;  // the whole flash head
        data[1] = 0x10;
        // Records with references pointing into the flash's texts, pictures and the input.
        for (int r = 0; r < 24; ++r) {
            const uint8_t kind = uint8_t(random() % kinds.size());
            const std::size_t size = kinds[kind].size;
            data.push_back(kind);
            data.push_back(uint8_t(size));
            data.push_back(uint8_t(size >> 8));
            for (std::size_t i = 0; i < size; ++i) {
                const uint32_t pick = random() % 16;
                data.push_back(pick < 6 ? uint8_t(random()) : pick < 9 ? uint8_t(i % 4 == 2 ? 0x20 : 0) : 0);
            }
        }
        remotefuzz::RunOne(data.data(), data.size());
    }
    SUCCEED();
}

} // namespace
