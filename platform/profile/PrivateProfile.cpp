/*
 * Reads and edits INI-style profile files as a list of lines that keep their exact text and line
 * endings, so a save changes only the lines that were set, inserted or removed. Each line is
 * classified as a section header, a key, or plain text. Lookups match names under Windows-1252
 * case folding and scan from a header to the next one. Each free function loads the whole file
 * into a ProfileDocument, works on it and, where it writes, saves it atomically.
 */
#include "platform/profile/PrivateProfile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "platform/Stream.h"

namespace platform {
namespace {

// A newline is not among the blanks because lines are already split at it.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

std::string_view TrimRight(std::string_view s) {
    size_t e = s.find_last_not_of(kBlanks);
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

// Windows-1252 lower case: ASCII, the Latin-1 letters 0xC0..0xDE (not 0xD7) and Š Œ Ž Ÿ.
unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

std::string Truncate(std::string s, size_t bufferSize) {
    if (bufferSize == 0) return {};
    // Room is kept for a terminating zero: bufferSize 4 keeps at most 3 characters, and 0 keeps
    // none.
    if (s.size() > bufferSize - 1) s.resize(bufferSize - 1);
    return s;
}

// These checks refuse input that would not read back as the same entry. A newline splits the line,
// ']' cuts a section name short, '=' in a key moves the split, and a key starting with ';' or '['
// reads as a comment or a header.
bool ValidSection(std::string_view s) { return s.find_first_of("\r\n]") == std::string_view::npos; }
bool ValidKey(std::string_view k) {
    std::string_view t = Trim(k);
    return !t.empty() && t.front() != ';' && t.front() != '[' && k.find_first_of("\r\n=") == std::string_view::npos;
}
bool ValidValue(std::string_view v) { return v.find_first_of("\r\n") == std::string_view::npos; }

} // namespace

// Names must be trimmed first: Classify stores them trimmed, and the lookups trim the wanted name.
bool ProfileNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

ProfileDocument::Line ProfileDocument::Classify(std::string raw, std::string eol) {
    Line line;
    line.raw = std::move(raw);
    line.eol = std::move(eol);
    std::string_view t = Trim(line.raw);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        t.remove_prefix(1);
        // "[ Main ] ; x" gives the name "Main". A header without ']' takes the rest of the line,
        // because substr with npos runs to the end.
        size_t close = t.find(']');
        line.kind = Kind::Section;
        line.name = std::string(Trim(t.substr(0, close)));
        return line;
    }
    // The split is at the first '=', so "a = b=c" gives the key "a" and the value "b=c".
    size_t eq = line.raw.find('=');
    if (eq == std::string::npos) return line;
    std::string_view key = Trim(std::string_view(line.raw).substr(0, eq));
    if (key.empty()) return line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    // valueAt indexes raw, so any change to raw requires the line to be reclassified.
    line.valueAt = eq + 1;
    return line;
}

ProfileDocument::ProfileDocument(std::string_view bytes) {
    // A UTF-8 byte order mark is removed and remembered so that Serialize writes it back.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bom_ = true;
        bytes.remove_prefix(3);
    }
    size_t firstLf = bytes.find('\n');
    // The first line break decides the ending used for inserted lines; with no line break, eol_
    // keeps its value.
    if (firstLf != std::string_view::npos) eol_ = (firstLf > 0 && bytes[firstLf - 1] == '\r') ? "\r\n" : "\n";
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string_view::npos) {
            // A last line without a newline gets an empty eol and is saved without one; InsertLine
            // adds a newline before appending after it.
            lines_.push_back(Classify(std::string(bytes.substr(pos)), ""));
            break;
        }
        std::string_view raw = bytes.substr(pos, lf - pos);
        std::string eol = "\n";
        // "a\r\n" stores "a" with "\r\n", so mixed endings survive a round trip.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            eol = "\r\n";
        }
        lines_.push_back(Classify(std::string(raw), eol));
        pos = lf + 1;
    }
}

bool ProfileDocument::Load(const std::string& file) {
    *this = ProfileDocument();
    struct stat st;
    // Only regular files are read; a missing path or a directory fails and leaves the document
    // empty.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string bytes;
    char buf[65536];
    // The file is read in 64 KiB blocks, and the gcount test keeps the final short block. A file
    // beyond kMaxFileSize fails rather than being read in part.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxFileSize) return false;
    }
    if (in.bad()) return false;
    *this = ProfileDocument(bytes);
    return true;
}

std::string ProfileDocument::Serialize() const {
    std::string out;
    if (bom_) out = "\xEF\xBB\xBF";
    for (const Line& l : lines_) out += l.raw + l.eol;
    return out;
}

bool ProfileDocument::Save(const std::string& file) const {
    std::string bytes = Serialize();
    try {
        WriteFileAtomically(file, bytes.data(), bytes.size());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void ProfileDocument::InsertLine(size_t at, std::string raw) {
    // The previous line may lack a line break; it gets one so that the new line is not joined to
    // it.
    if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Classify(std::move(raw), eol_));
}

size_t ProfileDocument::FindSection(std::string_view section) const {
    std::string_view want = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && ProfileNamesEqual(lines_[i].name, want)) return i;
    }
    return std::string::npos;
}

// A section ends at the next header or at the end of the document, so blank and comment lines
// before the next header belong to it.
size_t ProfileDocument::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
    return i;
}

std::optional<std::string> ProfileDocument::Find(std::string_view section, std::string_view key) const {
    size_t header = FindSection(section);
    if (header == std::string::npos) return std::nullopt;
    std::string_view want = Trim(key);
    // Only the first section with the name is searched, and within it the first matching key wins.
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Kind::Key || !ProfileNamesEqual(l.name, want)) continue;
        std::string_view v = Trim(std::string_view(l.raw).substr(l.valueAt));
        // One pair of matching quotes is stripped: ' "x" ' gives x, while "x' stays as it is.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v);
    }
    return std::nullopt;
}

bool ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value)) return false;
    std::string_view k = Trim(key);
    size_t header = FindSection(section);
    if (header == std::string::npos) {
        // A new section is appended, with a blank line before it unless the document already ends
        // with a blank line.
        if (!lines_.empty() && !Trim(lines_.back().raw).empty()) InsertLine(lines_.size(), "");
        InsertLine(lines_.size(), "[" + std::string(Trim(section)) + "]");
        InsertLine(lines_.size(), std::string(k) + "=" + std::string(value));
        return true;
    }
    size_t end = SectionEnd(header);
    size_t lastKey = header;
    for (size_t i = header + 1; i < end; ++i) {
        Line& l = lines_[i];
        if (l.kind != Kind::Key) continue;
        if (ProfileNamesEqual(l.name, k)) {
            // The stored key spelling and the line's own ending are kept; blanks around '=' are
            // dropped.
            l = Classify(l.name + "=" + std::string(value), l.eol);
            return true;
        }
        lastKey = i;
    }
    // A new key goes after the section's last key, so trailing blank or comment lines stay at the
    // end; with no keys, it goes right after the header.
    InsertLine(lastKey + 1, std::string(k) + "=" + std::string(value));
    return true;
}

void ProfileDocument::RemoveKey(std::string_view section, std::string_view key) {
    size_t header = FindSection(section);
    if (header == std::string::npos) return;
    std::string_view want = Trim(key);
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (lines_[i].kind == Kind::Key && ProfileNamesEqual(lines_[i].name, want)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void ProfileDocument::RemoveSection(std::string_view section) {
    size_t header = FindSection(section);
    if (header == std::string::npos) return;
    size_t end = SectionEnd(header);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header), lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<std::string> ProfileDocument::Sections() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section) continue;
        bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ProfileNamesEqual(n, l.name); });
        if (!seen) names.push_back(l.name);
    }
    return names;
}

std::vector<std::string> ProfileDocument::Keys(std::string_view section) const {
    std::vector<std::string> names;
    size_t header = FindSection(section);
    if (header == std::string::npos) return names;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Kind::Key) continue;
        bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ProfileNamesEqual(n, l.name); });
        if (!seen) names.push_back(l.name);
    }
    return names;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    size_t bufferSize, const std::string& file) {
    ProfileDocument doc;
    std::optional<std::string> value;
    if (doc.Load(file)) value = doc.Find(section, key);
    // A missing file or entry gives the default, trimmed on the right only and then truncated like
    // a found value.
    if (!value) return Truncate(std::string(TrimRight(def)), bufferSize);
    return Truncate(std::move(*value), bufferSize);
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t def, const std::string& file) {
    ProfileDocument doc;
    if (!doc.Load(file)) return def;
    std::optional<std::string> value = doc.Find(section, key);
    if (!value) return def;
    std::string_view v = *value;
    bool negative = false;
    // One sign is accepted, then digits until the first non-digit: "12abc" gives 12 and "abc"
    // gives 0.
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    int64_t n = 0;
    // The value is clamped: limit is 2147483648 for negatives, so "-99999999999" gives INT32_MIN
    // and "99999999999" gives INT32_MAX. The min on each digit also keeps n within int64.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (char c : v) {
        if (c < '0' || c > '9') break;
        n = std::min<int64_t>(n * 10 + (c - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -n : n);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& file) {
    ProfileDocument doc;
    const bool loaded = doc.Load(file);
    if (!loaded) {
        // A missing file is created; one that exists but cannot be read is never overwritten.
        struct stat st;
        // A successful stat means the file exists but Load failed (not regular, unreadable or too
        // large); any errno other than ENOENT is refused too.
        if (::stat(file.c_str(), &st) == 0 || errno != ENOENT) return false;
    }
    const std::string before = loaded ? doc.Serialize() : std::string();
    if (!doc.Set(section, key, value)) return false;
    // Writing what the file holds already leaves it as it is: callers that write a setting
    // back after every read (once per downloaded page) would otherwise rewrite and sync it
    // thousands of times.
    if (loaded && doc.Serialize() == before) return true;
    return doc.Save(file);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::string& file) {
    ProfileDocument doc;
    // When the file cannot be loaded or the key is absent, the call reports success and leaves the
    // file untouched.
    if (!doc.Load(file)) return true;
    if (!doc.Find(section, key)) return true;
    doc.RemoveKey(section, key);
    return doc.Save(file);
}

bool DeletePrivateProfileSection(std::string_view section, const std::string& file) {
    ProfileDocument doc;
    if (!doc.Load(file)) return true;
    // A missing section still rewrites the loaded file, unchanged.
    doc.RemoveSection(section);
    return doc.Save(file);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
    ProfileDocument doc;
    doc.Load(file);
    return doc.Sections();
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::string& file) {
    ProfileDocument doc;
    doc.Load(file);
    return doc.Keys(section);
}

} // namespace platform
