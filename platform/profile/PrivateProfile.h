#pragma once
// Private-profile (INI) files with the rules of the Windows profile functions:
// - sections and keys match without regard to case (Windows-1252 letters included);
// - a value is the text behind the first '=', without the blanks around it and without one
//   pair of enclosing quotes ("..." or '...'); everything else is kept as raw 8-bit text;
// - lines starting with ';' are comments, lines before the first section belong to none;
// - the first section and the first key of a name count;
// - a read that finds no file, section or key delivers the default without its trailing blanks;
// - a result is cut to the buffer size - 1 bytes;
// - a write replaces the value in place, adds a missing key at the end of its section and a
//   missing section at the end of the file, creates a missing file (not its folder), keeps every
//   other line byte for byte and saves through a temporary file that is renamed over the old one.
// Files are read anew by every call; nothing is cached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value of key in section, or def; at most bufferSize - 1 bytes (empty for bufferSize 0).
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    size_t bufferSize, const std::string& file);

// The value's leading decimal integer (optional sign; 0 when it has no digits, limited to the
// 32-bit range); def when the file, section or key is missing.
int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t def, const std::string& file);

// Writes key=value into section. False when the file cannot be written, or when a name or the
// value would break the line structure (a line break anywhere, '=' in the key, ']' in the
// section, an empty key).
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file);
// Removes the key line; true also when there was none to remove.
bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::string& file);
// Removes the section header and its lines up to the next section.
bool DeletePrivateProfileSection(std::string_view section, const std::string& file);

// Section names in file order, each once.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
// Key names of a section in file order, each once.
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::string& file);

// Comparison of names as the profile functions do it: Windows-1252 letters without regard to case.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

// The parsed lines of one profile file; the functions above open one per call.
class ProfileDocument {
public:
    ProfileDocument() = default;
    explicit ProfileDocument(std::string_view bytes);

    // Reads the file; false (and an empty document) when it is missing or unreadable.
    bool Load(const std::string& file);
    // Saves through a temporary file; false on failure (the old file stays).
    bool Save(const std::string& file) const;
    std::string Serialize() const;

    // The raw value (blanks and quotes removed), nullopt when the key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    void RemoveKey(std::string_view section, std::string_view key);
    void RemoveSection(std::string_view section);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // The largest file the functions read; bigger files count as unreadable.
    static constexpr size_t kMaxFileSize = 64u * 1024u * 1024u;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string raw;
        Kind kind = Kind::Other;
        std::string name;     // section or key name, trimmed
        size_t valueAt = 0;   // key lines: offset of the text behind '='
        std::string eol;      // the line's own ending: "\r\n", "\n" or "" for an unterminated last line
    };
    static Line Classify(std::string raw, std::string eol);
    // Adds a line before index at, in the file's line ending; an unterminated line before it is ended.
    void InsertLine(size_t at, std::string raw);
    // Index of the first header of section, or npos.
    size_t FindSection(std::string_view section) const;
    // One past the last line of the section starting at header.
    size_t SectionEnd(size_t header) const;

    std::vector<Line> lines_;
    std::string eol_ = "\r\n";   // ending of new lines: that of the file's first line
    bool bom_ = false;
};

} // namespace platform
