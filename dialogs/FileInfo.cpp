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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool RegisterVersionRecord(const char* moduleFileName, const TVersionRecord& record) {
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.records.push_back({&record, moduleFileName ? moduleFileName : ""});
    return true;
}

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
    if (path.empty() || ::stat(path.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode)) return std::nullopt;
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const TRegistered& r : t.records) {
        const std::string module = ModuleFileOf(r.record);
        struct stat own {};
        if (!module.empty() && ::stat(module.c_str(), &own) == 0 && SameFile(own, wanted)) return *r.record;
    }
    return std::nullopt;
}

TFileInfo::TFileInfo(const std::string& fileName) {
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
    if (index >= 1 && index <= static_cast<int>(values_.size())) return values_[index - 1];
    return {};
}

} // namespace belkor
