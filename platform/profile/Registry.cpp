/*
 * Keeps a registry in one text store file. Operations on keys and values first turn the given key
 * into a path below the root with Resolve, then load the whole store with LoadStore and look keys
 * up by their full name, which is the root's name joined with that path and compared without
 * regard to case. Changes are made in memory and the whole store is written back with SaveStore.
 * ParseRegistryStore and SerializeRegistryStore convert between the text and the key list, with
 * Quote and ParseQuoted escaping names and data. The shell folder keys are never stored: KeyExists
 * reports them and their parents as present, four of their values are read through
 * ShellFolderPath, and writes to them are refused.
 */
#include "platform/profile/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "platform/Stream.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ShellFolders.h"

namespace platform {
namespace {

// LoadStore stops reading once the bytes read pass this limit and reports the store as unreadable.
constexpr size_t kMaxStoreSize = 64u * 1024u * 1024u;

// Stored keys are named by the root's text name. Every key and value operation checks for nullptr
// first, which is how an unknown root makes it fail.
const char* RootName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
    }
}

// The root alone stands for an empty path: Join("HKEY_CURRENT_USER", "Software\\X") gives
// "HKEY_CURRENT_USER\\Software\\X".
std::string Join(const char* root, const std::string& path) {
    return path.empty() ? std::string(root) : std::string(root) + "\\" + path;
}

// Path a is path b or lies below it.
bool AtOrBelow(std::string_view a, std::string_view b) {
    // The second check requires a component boundary. "Software\\Xy" is not below "Software\\X"
    // because the character after the prefix is 'y' and not a backslash.
    if (a.size() < b.size() || !ProfileNamesEqual(a.substr(0, b.size()), b)) return false;
    return a.size() == b.size() || a[b.size()] == '\\';
}

// The mapped shell folder values.
constexpr std::string_view kShellFolderKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
};

// Only an exact, case-insensitive match with one of the two paths counts, not a key below them.
bool IsShellFolderKey(std::string_view path) {
    for (std::string_view k : kShellFolderKeys) {
        if (ProfileNamesEqual(path, k)) return true;
    }
    return false;
}

// A shell folder key or one of its parents.
bool IsAboveShellFolderKey(std::string_view path) {
    // An empty path is the root itself, so it is a parent of both keys. AtOrBelow(k, path) holds
    // when the shell folder key lies at or below path, as it does for "SOFTWARE\\Microsoft".
    for (std::string_view k : kShellFolderKeys) {
        if (path.empty() || AtOrBelow(k, path)) return true;
    }
    return false;
}

// A value is mapped only inside an exact shell folder key and only for its own root. "personal"
// below HKEY_CURRENT_USER gives Personal, while "Personal" below HKEY_LOCAL_MACHINE gives nullopt
// and falls through to the store.
std::optional<ShellFolder> MappedValue(HKEY root, std::string_view path, std::string_view name) {
    if (!IsShellFolderKey(path)) return std::nullopt;
    struct Entry {
        HKEY root;
        std::string_view name;
        ShellFolder folder;
    };
    static constexpr Entry kEntries[] = {
        {HKEY_LOCAL_MACHINE, "Common AppData", ShellFolder::CommonAppData},
        {HKEY_LOCAL_MACHINE, "Common Documents", ShellFolder::CommonDocuments},
        {HKEY_CURRENT_USER, "Local AppData", ShellFolder::LocalAppData},
        {HKEY_CURRENT_USER, "Personal", ShellFolder::Personal},
    };
    for (const Entry& e : kEntries) {
        if (e.root == root && ProfileNamesEqual(name, e.name)) return e.folder;
    }
    return std::nullopt;
}

// --- the store file -----------------------------------------------------------------------

bool LoadStore(std::vector<RegistryStoreKey>& keys) {
    // The keys are cleared first, so a failed load leaves an empty list.
    keys.clear();
    const std::string file = TRegistry::StoreFile();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        struct stat st;
        // errno is read only after stat has failed. Only a missing file counts as an empty
        // registry; a file that exists but cannot be opened is a failure.
        return ::stat(file.c_str(), &st) != 0 && errno == ENOENT;   // missing: an empty registry
    }
    std::string bytes;
    char buf[65536];
    // The last chunk is usually short. read() fails on it but gcount() still reports its bytes, so
    // they are appended too.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxStoreSize) return false;
    }
    // The short last read sets failbit and eofbit only, so badbit alone marks a real read error.
    if (in.bad()) return false;
    keys = ParseRegistryStore(bytes);
    return true;
}

void SaveStore(const std::vector<RegistryStoreKey>& keys) {
    const std::string file = TRegistry::StoreFile();
    std::string text = SerializeRegistryStore(keys);
    // The store's folder is created first so that a store that does not exist yet can be written.
    ForceDirectories(ExtractFilePath(file));
    try {
        WriteFileAtomically(file, text.data(), text.size());
    } catch (const Exception& e) {
        // The library exception is rethrown as ERegistryException. Callers that return false catch
        // only that type.
        throw ERegistryException("Failed to save the registry: " + e.Message());
    }
}

// The search is linear and returns the first match. The pointer goes into the vector and is valid
// only until the vector grows.
RegistryStoreKey* FindKey(std::vector<RegistryStoreKey>& keys, std::string_view full) {
    for (RegistryStoreKey& k : keys) {
        if (ProfileNamesEqual(k.path, full)) return &k;
    }
    return nullptr;
}

// A path goes unescaped into the header line, so line breaks and brackets are refused. Backslashes
// stay allowed because they separate components.
bool ValidComponent(std::string_view s) {
    return s.find_first_of("\r\n[]") == std::string_view::npos;
}

// Quoted string with \\ \" \n \r \t \xHH escapes, starting at text[pos] == '"'.
std::optional<std::string> ParseQuoted(std::string_view text, size_t& pos) {
    // On success pos ends one past the closing quote. On failure pos is left partway, and callers
    // then drop the whole line.
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the escape, and the string, unfinished.
        if (++pos >= text.size()) return std::nullopt;
        switch (text[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both hex digits at pos + 1 and pos + 2 must lie inside the text.
            if (pos + 2 >= text.size()) return std::nullopt;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            int hi = hex(text[pos + 1]), lo = hex(text[pos + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // This skips the first digit; the loop's ++pos then skips the second.
            pos += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    // The text ended before the closing quote.
    return std::nullopt;
}

// Quote is the inverse of ParseQuoted. Backslash, quote, \n, \r and \t get named escapes, other
// control bytes and 0x7F become \xHH in uppercase hex, and bytes of 0x80 and above stay raw. A tab
// becomes \t, and byte 0x01 becomes \x01.
std::string Quote(std::string_view s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                out += "\\x";
                out += digits[u >> 4];
                out += digits[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

// Lines end at '\n' with an optional '\r'. Lines before the first header, including the "REGEDIT4"
// line, are ignored because current is still null.
std::vector<RegistryStoreKey> ParseRegistryStore(std::string_view text) {
    std::vector<RegistryStoreKey> keys;
    RegistryStoreKey* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // The path runs up to the last ']'. close < 2 rejects "[]" and headers with no ']'. A
            // rejected header clears current, so its value lines are dropped and not added to the
            // previous key.
            size_t close = line.rfind(']');
            current = nullptr;
            if (close == std::string_view::npos || close < 2) continue;
            std::string path(line.substr(1, close - 1));
            // A repeated header merges into the first key of that name. current is set again right
            // after push_back, so it never points at the storage from before the vector grew.
            current = FindKey(keys, path);
            if (!current) {
                keys.push_back({path, {}});
                current = &keys.back();
            }
            continue;
        }
        if (!current) continue;
        std::optional<std::string> name;
        size_t p = 0;
        // '@' stands for the unnamed value, so a quoted empty name and @ refer to the same value.
        if (line.front() == '@') {
            name = std::string();
            p = 1;
        } else {
            name = ParseQuoted(line, p);
        }
        if (!name || p >= line.size() || line[p] != '=') continue;
        ++p;
        std::optional<std::string> data = ParseQuoted(line, p);
        // Any text after the closing quote of the data, even a blank, rejects the line.
        if (!data || p != line.size()) continue;
        bool replaced = false;
        for (auto& [n, v] : current->values) {
            // With duplicate names the later data replaces the earlier, and the value keeps the
            // position and spelling of the first occurrence.
            if (ProfileNamesEqual(n, *name)) {
                v = *data;
                replaced = true;
                break;
            }
        }
        if (!replaced) current->values.emplace_back(std::move(*name), std::move(*data));
    }
    return keys;
}

std::string SerializeRegistryStore(const std::vector<RegistryStoreKey>& keys) {
    // Lines are written with '\n' only, and a blank line goes before each header. The parser reads
    // this back, as well as '\r\n' files.
    std::string out = "REGEDIT4\n";
    for (const RegistryStoreKey& k : keys) {
        out += "\n[" + k.path + "]\n";
        for (const auto& [name, value] : k.values) {
            out += (name.empty() ? std::string("@") : Quote(name)) + "=" + Quote(value) + "\n";
        }
    }
    return out;
}

std::string TRegistry::StoreFile() {
    // A non-empty ANVIRA_REGISTRY_FILE replaces the default path entirely.
    if (const char* f = std::getenv("ANVIRA_REGISTRY_FILE"); f && *f) return f;
    return XdgConfigHome() + "/anvira/registry.reg";
}

void TRegistry::SetRootKey(HKEY root) {
    // The open path is relative to the old root, so it is dropped.
    CloseKey();
    root_ = root;
}

// Non-empty components are joined onto the open key's path, unless the key starts with a backslash
// or no key is open. Repeated and trailing backslashes collapse: with "Software" open, "A\\\\B\\"
// gives "Software\\A\\B" and "\\X" gives "X". An empty key gives the open path.
std::string TRegistry::Resolve(const std::string& key) const {
    std::string path;
    bool absolute = !key.empty() && key.front() == '\\';
    if (!absolute && open_) path = current_;
    size_t pos = 0;
    while (pos <= key.size()) {
        size_t bs = key.find('\\', pos);
        size_t end = bs == std::string::npos ? key.size() : bs;
        if (end > pos) {
            if (!path.empty()) path += '\\';
            path.append(key, pos, end - pos);
        }
        if (bs == std::string::npos) break;
        pos = bs + 1;
    }
    return path;
}

bool TRegistry::KeyExists(const std::string& key) const {
    const char* root = RootName(root_);
    if (!root) return false;
    std::string path = Resolve(key);
    if ((root_ == HKEY_LOCAL_MACHINE || root_ == HKEY_CURRENT_USER) && IsAboveShellFolderKey(path)) return true;
    // The root itself always exists.
    if (path.empty()) return true;
    std::vector<RegistryStoreKey> keys;
    // The load result is ignored, so an unreadable store behaves as one with no keys.
    LoadStore(keys);
    std::string full = Join(root, path);
    for (const RegistryStoreKey& k : keys) {
        // A parent of any stored key exists even without its own entry.
        if (AtOrBelow(k.path, full)) return true;
    }
    return false;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const char* root = RootName(root_);
    if (!root) return false;
    std::string path = Resolve(key);
    // The leading backslash makes the already resolved path absolute, so it is not resolved a
    // second time against the open key.
    if (!KeyExists("\\" + path)) {
        if (!canCreate || !(access_ & KEY_CREATE_SUB_KEY) || !ValidComponent(path)) return false;
        std::vector<RegistryStoreKey> keys;
        if (!LoadStore(keys)) return false;
        // Only the key itself is stored; its parents exist through KeyExists. A store that cannot
        // be loaded aborts here, so an unreadable file is not replaced by this one key.
        keys.push_back({Join(root, path), {}});
        try {
            SaveStore(keys);
        } catch (const ERegistryException&) {
            return false;
        }
    }
    // The old key is closed only after success, so a failed open leaves the previous key open.
    CloseKey();
    current_ = path;
    open_ = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    uint32_t saved = access_;
    // KEY_READ includes the KEY_QUERY_VALUE bit but not KEY_SET_VALUE or KEY_CREATE_SUB_KEY. After
    // success the access stays read-only, so later writes fail.
    access_ = KEY_READ;
    bool ok = OpenKey(key, false);
    if (!ok) access_ = saved;
    return ok;
}

void TRegistry::CloseKey() {
    open_ = false;
    current_.clear();
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!open_ || !RootName(root_)) return false;
    // A mapped value exists only when its folder resolves to a non-empty path. Unlike ReadString,
    // this method checks no access rights.
    if (std::optional<ShellFolder> f = MappedValue(root_, current_, name)) return !ShellFolderPath(*f).empty();
    std::vector<RegistryStoreKey> keys;
    LoadStore(keys);
    RegistryStoreKey* k = FindKey(keys, Join(RootName(root_), current_));
    if (!k) return false;
    for (const auto& v : k->values) {
        if (ProfileNamesEqual(v.first, name)) return true;
    }
    return false;
}

std::string TRegistry::ReadString(const std::string& name) const {
    // A missing value, a missing key and missing rights all give the same empty result as an empty
    // value.
    if (!open_ || !RootName(root_) || !(access_ & KEY_QUERY_VALUE)) return {};
    if (std::optional<ShellFolder> f = MappedValue(root_, current_, name)) return ShellFolderPath(*f);
    std::vector<RegistryStoreKey> keys;
    LoadStore(keys);
    RegistryStoreKey* k = FindKey(keys, Join(RootName(root_), current_));
    if (!k) return {};
    for (const auto& [n, v] : k->values) {
        if (ProfileNamesEqual(n, name)) return v;
    }
    return {};
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    const std::string failed = "Failed to set data for '" + name + "'";
    if (!open_ || !RootName(root_) || !(access_ & KEY_SET_VALUE)) throw ERegistryException(failed);
    // Every value of a shell folder key is refused, mapped or not, so none of them ever reaches
    // the store.
    if (MappedValue(root_, current_, name) || IsShellFolderKey(current_)) throw ERegistryException(failed);
    std::vector<RegistryStoreKey> keys;
    // LoadStore clears the list when it fails, so saving after a failed load would wipe the store.
    if (!LoadStore(keys)) throw ERegistryException(failed);
    std::string full = Join(RootName(root_), current_);
    RegistryStoreKey* k = FindKey(keys, full);
    // An open key may exist only as the parent of stored keys, so its entry is created here.
    if (!k) {
        keys.push_back({full, {}});
        k = &keys.back();
    }
    bool replaced = false;
    for (auto& [n, v] : k->values) {
        if (ProfileNamesEqual(n, name)) {
            v = value;
            replaced = true;
            break;
        }
    }
    // New names go to the end. An existing value keeps its position and its stored name spelling,
    // and a failed save throws from SaveStore.
    if (!replaced) k->values.emplace_back(name, value);
    SaveStore(keys);
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!open_ || !RootName(root_) || !(access_ & KEY_SET_VALUE)) return false;
    std::vector<RegistryStoreKey> keys;
    if (!LoadStore(keys)) return false;
    RegistryStoreKey* k = FindKey(keys, Join(RootName(root_), current_));
    if (!k) return false;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (ProfileNamesEqual(it->first, name)) {
            // The method returns straight after erase, so the invalidated iterator is never used
            // again.
            k->values.erase(it);
            try {
                SaveStore(keys);
            } catch (const ERegistryException&) {
                return false;
            }
            return true;
        }
    }
    return false;
}

bool TRegistry::DeleteKey(const std::string& key) {
    const char* root = RootName(root_);
    if (!root || !(access_ & KEY_SET_VALUE)) return false;
    std::string path = Resolve(key);
    // An empty path would be the root, which is never deleted.
    if (path.empty()) return false;
    std::vector<RegistryStoreKey> keys;
    if (!LoadStore(keys)) return false;
    std::string full = Join(root, path);
    size_t before = keys.size();
    // Removes the key and every stored key at or below it, matched without regard to case and only
    // at component boundaries.
    std::erase_if(keys, [&](const RegistryStoreKey& k) { return AtOrBelow(k.path, full); });
    // Nothing matched: false, and the store is not written.
    if (keys.size() == before) return false;
    try {
        SaveStore(keys);
    } catch (const ERegistryException&) {
        return false;
    }
    return true;
}

} // namespace platform
