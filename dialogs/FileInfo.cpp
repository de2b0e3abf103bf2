// Version strings of module files, from the version records registered at load time.
#include "dialogs/FileInfo.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "dialogs/VersionRecord.h"
#include "platform/profile/ShellFolders.h"

namespace belkor {
namespace {

// The name is stored as given, empty for a null pointer, but lookups never use it: they go by the
// address of the record.
struct TRegistered {
    const TVersionRecord* record;   // lives in the image of the module that registered it
    std::string name;
};

struct TRecordTable {
    std::mutex lock;
    std::vector<TRegistered> records;
};

// Function-local, so that records registered from other static initialisers find it built.
TRecordTable& Table() {
    static TRecordTable table;
    return table;
}

// The same device and inode mean the same file, whatever path, hard link or symbolic link reached
// it.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool RegisterVersionRecord(const char* moduleFileName, const TVersionRecord& record) {
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Records are only appended and duplicates are kept; FindVersionRecord returns the first
    // registered one that matches.
    t.records.push_back({&record, moduleFileName ? moduleFileName : ""});
    return true;
}

// Finds the mapping whose range holds the address (start inclusive, end exclusive) and returns its
// path. The result is empty for an anonymous mapping (no '/'), a deleted file or no match. For
// example, 0x7f08 in "7f00-7f10 r-xp … /usr/lib/libx.so" gives "/usr/lib/libx.so"; a path with
// spaces is kept whole, because it runs from the first '/' to the line's end.
std::string ModuleFileOf(const void* address) {
    // Each line of the process's memory map: "start-end perms offset dev inode   path".
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2 || a < start || a >= end) continue;
        const size_t slash = line.find('/');
        if (slash == std::string::npos) return {};
        std::string path = line.substr(slash);
        static const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            return {};
        return path;
    }
    return {};
}

std::optional<TVersionRecord> FindVersionRecord(const std::string& path) {
    struct stat wanted {};
    // stat follows symbolic links, so a link to a loaded module is found; a directory or device
    // gives nullopt.
    if (path.empty() || ::stat(path.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode)) return std::nullopt;
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The process map is read again for each record, under the table lock, so registration waits
    // while a lookup runs.
    for (const TRegistered& r : t.records) {
        const std::string module = ModuleFileOf(r.record);
        struct stat own {};
        if (!module.empty() && ::stat(module.c_str(), &own) == 0 && SameFile(own, wanted)) return *r.record;
    }
    return std::nullopt;
}

namespace {

// Little-endian 16-bit value at b[at] and b[at+1]; the caller keeps both in range.
unsigned U16At(std::string_view b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The image starting at bytes[at] (the magic already found there), if it is well formed.
std::optional<std::array<std::string, kVersionValueCount>> ImageAt(std::string_view bytes, size_t at) {
    const std::string_view rest = bytes.substr(at);
    if (rest.size() < kVersionImageHeader) return std::nullopt;
    // Layout after the 8-byte magic: total image size at offset 8, value count at 10, value
    // lengths from 12. The total must lie between the header size and the capacity, and within the
    // remaining bytes.
    const size_t total = U16At(rest, 8);
    if (total < kVersionImageHeader || total > kVersionImageCapacity || total > rest.size()) return std::nullopt;
    if (U16At(rest, 10) != kVersionValueCount) return std::nullopt;
    std::array<std::string, kVersionValueCount> values;
    size_t pos = kVersionImageHeader;
    for (size_t v = 0; v < kVersionValueCount; ++v) {
        const size_t length = U16At(rest, 12 + 2 * v);
        // Values are packed back to back, each one its length in bytes followed by a NUL. A value
        // of length 2 at pos p fills p and p+1, has its NUL at p+2, and the next value starts at
        // p+3. The last must end exactly at the total.
        if (length >= total || pos + length + 1 > total) return std::nullopt;
        const std::string_view text = rest.substr(pos, length);
        if (text.find('\0') != std::string_view::npos || rest[pos + length] != '\0') return std::nullopt;
        values[v] = std::string(text);
        pos += length + 1;
    }
    if (pos != total) return std::nullopt;
    return values;
}

} // namespace

std::optional<std::array<std::string, kVersionValueCount>> ParseVersionImage(std::string_view bytes) {
    static constexpr std::string_view magic("BelkorVR", 8);
    // A malformed or chance match of the magic does not end the scan: the search goes on from the
    // next byte, and the first well-formed image wins.
    for (size_t at = bytes.find(magic); at != std::string_view::npos; at = bytes.find(magic, at + 1))
        if (auto values = ImageAt(bytes, at)) return values;
    return std::nullopt;
}

std::optional<std::array<std::string, kVersionValueCount>> ReadVersionImage(const std::string& path) {
    constexpr std::uintmax_t kMaxFile = 64u << 20;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // gcount trims the buffer when fewer bytes were read than the size reported.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return ParseVersionImage(bytes);
}

TFileInfo::TFileInfo(const std::string& fileName) {
    // When the file does not exist, fileName_ and every value stay empty, and Read is not called.
    const std::string name = fileName.empty() ? platform::ProgramFile() : fileName;
    std::error_code ec;
    if (!name.empty() && std::filesystem::exists(name, ec)) {
        fileName_ = name;
        Read(name);
    }
}

bool TFileInfo::Read(const std::string& fileName) {
    std::optional<TVersionRecord> record = FindVersionRecord(fileName);
    if (!record) return false;
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = record->values[i] ? record->values[i] : "";
    return true;
}

std::string TFileInfo::Get(int index) const {
    if (index == FileName) return fileName_;
    // Indexes 1..10 map to values_[0..9]; 0 is handled above, and anything else gives "".
    if (index >= 1 && index <= static_cast<int>(values_.size())) return values_[index - 1];
    return {};
}

} // namespace belkor
