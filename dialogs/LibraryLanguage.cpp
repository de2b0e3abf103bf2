// Language modules of the dialog libraries.
#include "dialogs/LibraryLanguage.h"

#include <dlfcn.h>

#include "app/include/TextTable.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ShellFolders.h"

namespace dialogs {
namespace {

// "\n", "\r", "\t" and "\\" stand for line feed, carriage return, tab and backslash, as in
// the program's language modules; any other backslash stays as written.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += s[i]; break;
        }
    }
    return out;
}

// A decimal id 1..9999 without sign or blanks; 0 otherwise.
int ParseId(const std::string& key) {
    if (key.empty() || key.size() > 4) return 0;
    int id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id;
}

// The program's reader takes only the program's own ids; the libraries' ids lie elsewhere.
bool ReadModule(const std::string& file, std::map<int, std::string>& table) {
    table.clear();
    platform::ProfileDocument doc;
    if (!doc.Load(file)) return false;
    for (const std::string& key : doc.Keys("Texts")) {
        const int id = ParseId(key);
        if (id == 0) continue;
        if (std::optional<std::string> text = doc.Find("Texts", key)) table[id] = Unescape(*text);
    }
    return true;
}

} // namespace

std::string LibraryFileOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

bool ReadLibraryLanguage(const void* address, std::map<int, std::string>& table) {
    const std::string library = LibraryFileOf(address);
    if (library.empty()) return false;
    const std::string extension = anvira::TextTable::ChosenLanguage(platform::ProgramFile());
    // An extension names a file beside the library; one that would lead elsewhere is no language.
    if (extension.empty() || extension.find('/') != std::string::npos || extension == "." || extension == "..")
        return false;
    return ReadModule(anvira::TextTable::LanguageModuleFile(library, extension), table);
}

} // namespace dialogs
