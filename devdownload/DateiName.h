#pragma once
// A path split into drive, folder, file name and extension, in the manner of the class
// library's path-split function: the folder keeps its trailing separator, the extension its
// dot (from the last dot of the file name), and each part holds at most 255 bytes (a longer
// part is cut). Paths here have no drive: Drive stays empty. Both '/' and '\\' separate.
#include <string>

namespace istren {

class TDateiName {
public:
    explicit TDateiName(const char* path);

    static constexpr size_t kDriveSize = 3;   // buffer sizes with the terminator
    static constexpr size_t kPartSize = 256;

    std::string Drive;
    std::string Dir;
    std::string Name;
    std::string Ext;
    std::string Path;   // as passed
};

} // namespace istren
