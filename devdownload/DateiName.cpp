/*
 * Splits a path at its last '/' or '\\', and the file name at its last dot, cutting each part to
 * 255 bytes.
 */
#include "devdownload/DateiName.h"

namespace istren {
namespace {

std::string Cut(std::string text, size_t bufferSize) {
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    return text;
}

} // namespace

TDateiName::TDateiName(const char* path) : Path(path ? path : "") {
    const size_t slash = Path.find_last_of("/\\");
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string file = Path.substr(nameAt);
    const size_t dot = file.find_last_of('.');
    Dir = Cut(Path.substr(0, nameAt), kPartSize);
    // "/a/b.tar.gz" gives Dir "/a/", Name "b.tar" and Ext ".gz"; without a dot, Ext stays empty.
    Name = Cut(dot == std::string::npos ? file : file.substr(0, dot), kPartSize);
    Ext = Cut(dot == std::string::npos ? std::string() : file.substr(dot), kPartSize);
}

} // namespace istren
