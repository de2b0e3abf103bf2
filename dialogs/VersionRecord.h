#pragma once
// Version records: what a Windows version resource carries, built into each deliverable by
// CMake (belkor_add_version_record in cmake/BelkorVersion.cmake) and registered at load time
// by the module that carries it. TFileInfo reads them: a file has the record of the loaded
// module that is that very file (same device and inode), not of any file of the same name.
//
// Each record also carries its strings as a self-describing byte image, so that the record of
// a library file that is not loaded can be read from the file (ReadVersionImage): the magic
// "BelkorVR", the image's total size and the number of strings (10) as 16-bit little-endian
// values, the ten string lengths likewise, then the ten strings, each followed by a zero byte.
// A record whose strings do not fit the image's capacity carries a total size of 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace belkor {

inline constexpr size_t kVersionImageCapacity = 1024;
inline constexpr size_t kVersionImageHeader = 8 + 2 + 2 + 10 * 2;
inline constexpr size_t kVersionValueCount = 10;

struct TVersionImage {
    unsigned char bytes[kVersionImageCapacity];
};

constexpr TVersionImage MakeVersionImage(const std::array<const char*, kVersionValueCount>& values) {
    TVersionImage image{};
    const char magic[] = "BelkorVR";
    for (size_t i = 0; i < 8; ++i) image.bytes[i] = static_cast<unsigned char>(magic[i]);
    size_t at = kVersionImageHeader;
    bool fits = true;
    for (size_t v = 0; v < kVersionValueCount; ++v) {
        const char* text = values[v] ? values[v] : "";
        size_t length = 0;
        while (text[length] != 0) ++length;
        if (length > 0xFFFF || at + length + 1 > kVersionImageCapacity) {
            fits = false;
            break;
        }
        image.bytes[12 + 2 * v] = static_cast<unsigned char>(length & 0xFF);
        image.bytes[13 + 2 * v] = static_cast<unsigned char>(length >> 8);
        for (size_t i = 0; i < length; ++i) image.bytes[at + i] = static_cast<unsigned char>(text[i]);
        image.bytes[at + length] = 0;
        at += length + 1;
    }
    const size_t total = fits ? at : 0;
    image.bytes[8] = static_cast<unsigned char>(total & 0xFF);
    image.bytes[9] = static_cast<unsigned char>(total >> 8);
    image.bytes[10] = kVersionValueCount;
    image.bytes[11] = 0;
    return image;
}

// The ten standard string values, in the order CompanyName, FileDescription, FileVersion,
// InternalName, LegalCopyright, OriginalFilename, ProductName, ProductVersion, Comments,
// LegalTrademarks; and their byte image.
struct TVersionRecord {
    constexpr TVersionRecord(std::array<const char*, kVersionValueCount> v) : values(v), image(MakeVersionImage(v)) {}
    std::array<const char*, kVersionValueCount> values;
    TVersionImage image;
};

// The ten values of the first well-formed version image in bytes: every length and the total
// size are checked against each other and against the bytes that are there, so nothing past
// a record is read. nullopt when there is none (a malformed image counts as none).
std::optional<std::array<std::string, kVersionValueCount>> ParseVersionImage(std::string_view bytes);

// The version image of a file on disk (read from it, not from a loaded module); files larger
// than 64 MiB, unreadable files and files without a well-formed image give nullopt.
std::optional<std::array<std::string, kVersionValueCount>> ReadVersionImage(const std::string& path);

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
