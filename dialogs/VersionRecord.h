#pragma once
// Version records: what a Windows version resource carries, built into each deliverable by
// CMake (belkor_add_version_record in cmake/BelkorVersion.cmake) and registered at load time
// under the deliverable's file name ("anvira", "libBelkor.so"). TFileInfo reads them.
#include <array>
#include <optional>
#include <string>

namespace belkor {

// The ten standard string values, in the order CompanyName, FileDescription, FileVersion,
// InternalName, LegalCopyright, OriginalFilename, ProductName, ProductVersion, Comments,
// LegalTrademarks.
struct TVersionRecord {
    std::array<const char*, 10> values;
};

// Registers the record of a module under its file name (no folder); a later record of the
// same name replaces the earlier one. Always true (for use in a static initialiser).
bool RegisterVersionRecord(const char* moduleFileName, const TVersionRecord& record);

// The record registered under the file name part of path, if any.
std::optional<TVersionRecord> FindVersionRecord(const std::string& path);

// The running program's full file path (the process's main module).
std::string ProgramFilePath();

} // namespace belkor
