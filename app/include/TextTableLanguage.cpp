// Language modules of the text table: the language chosen in the registry and its file.
#include <cstdlib>

#include "app/include/TextTable.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/Registry.h"

namespace anvira::TextTable {
namespace {

// Replaces each two-character escape by one character, e.g. the module text a\nb becomes a, line
// feed, b.
std::string Unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash as the last character has nothing to escape and is copied unchanged.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += s[i]; break;   // not an escape: kept as written
        }
    }
    return out;
}

// A decimal id 1..Count without sign or leading blanks; 0 otherwise.
int ParseId(const std::string& key) {
    // Three digits are enough for any id up to 251, and the limit keeps the sum below int
    // overflow; e.g. 007 gives 7, while 0 and 252 give 0.
    if (key.empty() || key.size() > 3) return 0;
    int id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id >= 1 && id <= Count ? id : 0;
}

} // namespace

// A missing locales key or any registry exception gives the empty string, which LoadChosenLanguage
// treats as no language chosen.
std::string ChosenLanguage(const std::string& programFile) {
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        if (!reg.OpenKey("Software\\Borland\\Locales", false)) return {};
        return reg.ReadString(programFile);
    } catch (...) {
        return {};
    }
}

std::string LanguageModuleFile(const std::string& programFile, const std::string& extension) {
    size_t slash = programFile.find_last_of('/');
    size_t dot = programFile.find_last_of('.');
    // Only a dot after the last slash counts as an extension, e.g. /opt/x.d/tool with DEU gives
    // /opt/x.d/tool.DEU.
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? programFile.substr(0, dot)
                           : programFile;
    return base + "." + extension;
}

bool ReadLanguageModule(const std::string& file, std::map<int, std::string>& table) {
    // Cleared first, so a module that cannot be loaded leaves an empty table behind.
    table.clear();
    platform::ProfileDocument doc;
    if (!doc.Load(file)) return false;
    for (const std::string& key : doc.Keys("Texts")) {
        int id = ParseId(key);
        if (id == 0) continue;
        if (std::optional<std::string> text = doc.Find("Texts", key)) table[id] = Unescape(*text);
    }
    return true;
}

bool LoadChosenLanguage(const std::string& programFile) {
    std::string extension = ChosenLanguage(programFile);
    // An extension names a file beside the program; one that would lead elsewhere is no language.
    if (extension.empty() || extension.find('/') != std::string::npos || extension == "." || extension == "..")
        return false;
    std::map<int, std::string> table;
    if (!ReadLanguageModule(LanguageModuleFile(programFile, extension), table)) return false;
    // Reached only after a successful read, so an unreadable module keeps the base language.
    LoadTexts(table);
    return true;
}

} // namespace anvira::TextTable
