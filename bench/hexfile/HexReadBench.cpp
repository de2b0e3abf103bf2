// Reading a full project flash image (0x200000..0x7FFEFF, 16-byte Intel-HEX records, CR LF)
// from a memory stream, as a project file's device data holds it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "app/include/HexFileData.h"
#include "platform/MessageBox.h"

namespace {

// The image spans 0x200000..0x7FFEFF, which is 0x5FFF00 bytes: exactly 393,200 records of 16
// bytes.
constexpr uint32_t kStart = 0x200000;
constexpr uint32_t kEnd = 0x7FFEFF;

void AppendRecord(std::string& out, uint8_t type, uint16_t addr, const uint8_t* data, int n) {
    char buf[16];
    // The checksum sums the count, both address bytes, the type and every data byte, then writes
    // the two's complement of the low byte; the end record (n 0, address 0, type 1) sums to 1 and
    // gets FF.
    unsigned sum = static_cast<unsigned>(n) + (addr >> 8) + (addr & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", n, addr, type);
    out += buf;
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
        sum += data[i];
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += buf;
}

const std::string& ProjectImageText() {
    static const std::string text = [] {
        std::string out = "<Flash>\r\n";
        std::mt19937 rng(1);
        // No real bank is 0xFFFFFFFF, so the first address (bank 0x0020) already emits an extended
        // linear address record, and each later 64 KB crossing emits another.
        uint32_t bank = 0xFFFFFFFF;
        for (uint64_t a = kStart; a <= kEnd; a += 16) {
            if ((a >> 16) != bank) {
                bank = static_cast<uint32_t>(a >> 16);
                const uint8_t v[2] = {static_cast<uint8_t>(bank >> 8), static_cast<uint8_t>(bank)};
                AppendRecord(out, 4, 0, v, 2);
            }
            uint8_t data[16];
            for (auto& b : data)
                b = static_cast<uint8_t>(rng());
            // Shortens only a last partial record; with this range every record holds 16 bytes.
            const int n = static_cast<int>(std::min<uint64_t>(16, kEnd + 1 - a));
            // Only the low 16 address bits go in the record; the type-4 record carries the upper
            // ones.
            AppendRecord(out, 0, static_cast<uint16_t>(a), data, n);
        }
        AppendRecord(out, 1, 0, nullptr, 0);
        out += "</Flash>\r\n";
        return out;
    }();
    return text;
}

void BM_ReadProjectImage(benchmark::State& state) {
    // A read that shows any message box counts as failed, just like one that returns false.
    platform::RecordingMessageBox boxes;
    platform::TMemoryStream stream(ProjectImageText());
    anvira::THexFileData image(kStart, kEnd, 0, 0);
    for (auto _ : state) {
        bool ok = image.Read(stream, "Flash");
        benchmark::DoNotOptimize(ok);
        if (!ok || !boxes.calls.empty())
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ProjectImageText().size()));
    // Counts data records only (0x5FFF00 / 16); the type-4 and end records are left out.
    state.counters["records"] = 393200;
    state.counters["text_MB"] = static_cast<double>(ProjectImageText().size()) / 1e6;
}
BENCHMARK(BM_ReadProjectImage)->Unit(benchmark::kMillisecond);

} // namespace
