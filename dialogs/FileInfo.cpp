// Version strings of module files, from the version records registered at load time.
#include "dialogs/FileInfo.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "dialogs/VersionRecord.h"

namespace belkor {
namespace {

struct TRecordTable {
    std::mutex lock;
    std::map<std::string, TVersionRecord> records;
};

// Function-local, so that records registered from other static initialisers find it built.
TRecordTable& Table() {
    static TRecordTable table;
    return table;
}

std::string FilePart(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

bool RegisterVersionRecord(const char* moduleFileName, const TVersionRecord& record) {
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.records[moduleFileName ? moduleFileName : ""] = record;
    return true;
}

std::optional<TVersionRecord> FindVersionRecord(const std::string& path) {
    TRecordTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.records.find(FilePart(path));
    if (it == t.records.end()) return std::nullopt;
    return it->second;
}

std::string ProgramFilePath() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

TFileInfo::TFileInfo(const std::string& fileName) {
    const std::string name = fileName.empty() ? ProgramFilePath() : fileName;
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
