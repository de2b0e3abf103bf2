#pragma once
// Whole-file reads and writes and unique temporary paths for tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace testsupport {

// Writes bytes to path, creating its folders.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The test's temporary folder (TMPDIR, which the test sandbox points into the build tree).
inline std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// A path in the temporary folder that no other test program running at the same time uses.
inline std::string TempPath(const std::string& name) {
    return TempFolder() + "/" + std::to_string(::getpid()) + "_" + name;
}

// The test's source folder (ANVIRA_TEST_SOURCE_DIR, set for every registered test).
inline std::string SourceFolder() {
    const char* s = std::getenv("ANVIRA_TEST_SOURCE_DIR");
    return s && *s ? s : ".";
}

} // namespace testsupport
