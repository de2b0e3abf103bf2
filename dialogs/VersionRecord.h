#pragma once
// Version records: what a Windows version resource carries, built into each deliverable by
// CMake (belkor_add_version_record in cmake/BelkorVersion.cmake) and registered at load time
// by the module that carries it. TFileInfo reads them: a file has the record of the loaded
// module that is that very file (same device and inode), not of any file of the same name.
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

// Registers the record of the module whose image holds it (the record object must live in
// the registering module for the module's lifetime); moduleFileName is its file name, for
// reports only. Always true (for use in a static initialiser).
bool RegisterVersionRecord(const char* moduleFileName, const TVersionRecord& record);

// The record of the loaded module (program or shared library) that is the file at path, if
// any: compared by the file's identity, so links to it find it and copies do not.
std::optional<TVersionRecord> FindVersionRecord(const std::string& path);

// The file of the loaded module whose image holds address ("" when none, or when that file
// is gone from the disk).
std::string ModuleFileOf(const void* address);

} // namespace belkor
