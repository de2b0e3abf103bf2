#pragma once
// TFileInfo: reader of the standard version strings of a module file. The strings come from
// the version record that the module was built with (VersionRecord.h), for a file that is a
// module loaded in this process (the program or a shared library; found by the file's
// identity, not by its name). A file that does not exist, or that is no loaded module with a
// record, leaves every value empty. Nothing is raised.
#include <array>
#include <string>

namespace belkor {

class TFileInfo {
public:
    // Indexes of Get.
    enum : int {
        FileName = 0, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        OriginalFilename, ProductName, ProductVersion, Comments, LegalTrademarks
    };

    // An empty name stands for the running program's own file (platform::ProgramFile()).
    explicit TFileInfo(const std::string& fileName = {});

    // Reads the version strings of the file; true when it carries a version record.
    bool Read(const std::string& fileName);

    // 0 the file name (empty when the file did not exist), 1..10 the values, else "".
    std::string Get(int index) const;

private:
    std::string fileName_;
    std::array<std::string, 10> values_;
};

} // namespace belkor
