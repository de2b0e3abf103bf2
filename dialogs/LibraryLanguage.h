#pragma once
// The language texts of a dialog library: a library's texts are replaced at load by those of
// its language module, the library file with the extension of the language chosen for the
// running program in place of its own (for example "libBelkor.ENU" beside "libBelkor.so"; see
// TextTable.h for the choice and the module format). Compiled into each library that has texts of its own.
#include <map>
#include <string>

namespace dialogs {

// The file of the loaded module whose image holds address ("" when none).
std::string LibraryFileOf(const void* address);

// Reads the language module of the library that holds address for the program's chosen
// language; true with the table filled when there is one and it could be read.
bool ReadLibraryLanguage(const void* address, std::map<int, std::string>& table);

} // namespace dialogs
