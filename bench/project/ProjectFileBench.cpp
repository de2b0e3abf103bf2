/*
 * Times loading and saving a project file whose device data is an Intel-HEX image of the whole
 * flash window. A shared fixture writes the file once, outside the timed loops. It also swaps the
 * message box service for one that answers with each style's default button, so no dialog can stop
 * a run. The open benchmark reloads that file into one TProjectData on every iteration. The save
 * benchmark loads it once and times only the writes to a second file, and both files are removed
 * when the static fixture is destroyed at exit.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/project/ProjectData.h"
#include "app/project/ProjectHooks.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

using anvira::TProjectData;

namespace {

// The process id in the name keeps concurrent runs from sharing a file.
std::string TempPath(const char* name) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t ? t : "/tmp") + "/bench_project_" + std::to_string(::getpid()) + name;
}

// Intel-HEX of the whole window 0x200000..0x7FFEFF, 16 bytes a record.
std::string FullFlashDeviceData() {
    static const char d[] = "0123456789ABCDEF";
    const std::string block = "Device/0/Application/0/Flash/0/UserSoftwareDevice0FlashApplikation";
    std::string out = "<Device>\r\n<" + block + ">\r\n";
    // Room for the whole text up front; a full data record takes 45 characters: colon, 8 header
    // digits, 32 data digits, 2 checksum digits and CR LF.
    out.reserve(20 * 1024 * 1024);
    auto hex = [&](uint8_t b) {
        out += d[b >> 4];
        out += d[b & 15];
    };
    auto record = [&](uint8_t type, uint16_t addr, const uint8_t* data, uint8_t n) {
        uint8_t sum = static_cast<uint8_t>(n + (addr >> 8) + (addr & 0xFF) + type);
        out += ':';
        hex(n);
        hex(static_cast<uint8_t>(addr >> 8));
        hex(static_cast<uint8_t>(addr & 0xFF));
        hex(type);
        for (uint8_t i = 0; i < n; ++i) {
            hex(data[i]);
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        // Two's complement of the byte sum, so all bytes of a record add up to 0 mod 256: the end
        // record has sum 1 and checksum 0xFF, as in :00000001FF.
        hex(static_cast<uint8_t>(0x100 - sum));
        out += "\r\n";
    };
    // No 16-bit upper part equals 0xFFFFFFFF, so the first address always emits a type 04 record;
    // e.g. address 0x200000 gives the bytes 0x00 0x20.
    uint32_t upper = 0xFFFFFFFF;
    for (uint32_t a = TProjectData::FlashStart; a <= TProjectData::FlashEnd; a += 16) {
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const uint8_t ext[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            record(4, 0, ext, 2);
        }
        uint8_t data[16];
        // Shorter than 16 only for a last record when the window does not end on a 16-byte
        // boundary.
        const uint8_t n = static_cast<uint8_t>(std::min<uint32_t>(16, TProjectData::FlashEnd - a + 1));
        for (uint8_t i = 0; i < n; ++i)
            data[i] = static_cast<uint8_t>((a + i) * 7);
        record(0, static_cast<uint16_t>(a & 0xFFFF), data, n);
    }
    out += ":00000001FF\r\n</" + block + ">\r\n</Device>\r\n";
    return out;
}

class QuietBoxes : public platform::IMessageBox {
public:
    int Show(const std::string&, const std::string&, unsigned style) override { return platform::DefaultButton(style); }
};

struct Fixture {
    Fixture() {
        platform::SetMessageBoxService(&boxes);
        TProjectData d;
        d.SetAuthStr("Kennwort");
        d.SetDescription("Benchmark mit vollem Flash-Fenster");
        platform::TMemoryStream data(FullFlashDeviceData());
        if (!d.SetDeviceData(&data))
            std::abort();
        if (!d.SaveToFile(path))
            std::abort();
    }
    // The body runs before the member boxes is destroyed, so the service is unregistered while it
    // still points at a live object.
    ~Fixture() {
        std::remove(path.c_str());
        std::remove(savePath.c_str());
        platform::SetMessageBoxService(nullptr);
    }
    QuietBoxes boxes;
    std::string path = TempPath("_open.lomv");
    std::string savePath = TempPath("_save.lomv");
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_OpenFullFlashProject(benchmark::State& state) {
    Fixture& f = Shared();
    TProjectData d;
    for (auto _ : state) {
        d.LoadFromFile(f.path);
        benchmark::DoNotOptimize(d.GetProjectId());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.GetDeviceData().Size());
}
BENCHMARK(BM_OpenFullFlashProject)->Unit(benchmark::kMillisecond);

void BM_SaveFullFlashProject(benchmark::State& state) {
    Fixture& f = Shared();
    TProjectData d;
    d.LoadFromFile(f.path);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.SaveToFile(f.savePath));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.GetDeviceData().Size());
}
BENCHMARK(BM_SaveFullFlashProject)->Unit(benchmark::kMillisecond);

} // namespace
