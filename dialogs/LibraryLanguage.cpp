// Language modules of the dialog libraries.
#include "dialogs/LibraryLanguage.h"

#include <dlfcn.h>

#include "app/include/TextTable.h"
#include "platform/profile/ShellFolders.h"

namespace dialogs {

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
    return anvira::TextTable::ReadLanguageModule(anvira::TextTable::LanguageModuleFile(library, extension), table);
}

} // namespace dialogs
