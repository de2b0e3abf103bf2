// Garvo's job of the upload as a whole process against objcopy, in the same run on the same
// data: 6 MiB of bytes from a file, linked, the Intel-HEX text written to a file. Each
// iteration runs both programs, in alternating order; the counters are the mean wall time of
// each process and their ratio (garvo / objcopy, below 1 when Garvo is faster).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kSize = 6u << 20;

std::string Temp(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/" + std::to_string(::getpid()) + "_" + name;
}

const std::string& Input() {
    static const std::string path = [] {
        std::vector<char> v(kSize);
        uint32_t x = 2463534242u;
        for (auto& b : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<char>(x);
        }
        const std::string p = Temp("upload.bin");
        std::ofstream(p, std::ios::binary).write(v.data(), std::streamsize(v.size()));
        return p;
    }();
    return path;
}

// Wall time of one process run to its end, in seconds; negative when it failed.
double Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void BM_UploadHexProcessAgainstObjcopy(benchmark::State& state) {
    const std::string in = Input();
    const std::string garvoOut = Temp("garvo.hex"), objcopyOut = Temp("objcopy.hex");
    double garvo = 0, objcopy = 0;
    bool first = true;
    for (auto _ : state) {
        double g, o;
        if (first) {
            g = Run({GARVO_IHEX, in, garvoOut});
            o = Run({"objcopy", "-I", "binary", "-O", "ihex", in, objcopyOut});
        } else {
            o = Run({"objcopy", "-I", "binary", "-O", "ihex", in, objcopyOut});
            g = Run({GARVO_IHEX, in, garvoOut});
        }
        first = !first;
        if (g < 0 || o < 0) {
            state.SkipWithError("a process failed (is objcopy installed?)");
            break;
        }
        garvo += g;
        objcopy += o;
    }
    const double n = double(state.iterations());
    state.counters["garvo_ms"] = garvo / n * 1e3;
    state.counters["objcopy_ms"] = objcopy / n * 1e3;
    state.counters["ratio"] = objcopy > 0 ? garvo / objcopy : 0;
    std::remove(garvoOut.c_str());
    std::remove(objcopyOut.c_str());
}
BENCHMARK(BM_UploadHexProcessAgainstObjcopy)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
