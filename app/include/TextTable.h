#pragma once
// The program-wide text table: 251 numbered texts (captions, hints, messages, file filters),
// 8-bit text in the UI code page. Every unit reads a text by its number, e.g. TextTable::Text(52).
//
// The table is filled with the base language (German, Windows-1252) before the first access,
// also when that access comes from another unit's static initialisation. A language table of
// the same ids may replace it once at start, before any form exists (LoadTexts); ids that the
// language table lacks then read as empty strings, as with a string table without the entry.
#include <map>
#include <string>

namespace anvira::TextTable {

inline constexpr int Count = 251;   // ids 1..Count

// The text of an id; the empty string for an id without entry or outside 1..Count.
const std::string& Text(int id);

// The built-in base-language text of an id (what Text gives before LoadTexts).
const std::string& BaseText(int id);

// The text as the new-project wizard library carries it: the base text except five captions
// without accelerator mark (2, 4, 5, 108, 148).
const std::string& WizardText(int id);

// Replaces the whole table by a language table (id -> text); ids outside 1..Count are ignored,
// listed ids without entry become empty. Call at start only, before any form reads a text.
void LoadTexts(const std::map<int, std::string>& table);

// Restores the base language.
void LoadBaseTexts();

// The language chosen for a program: the per-user registry value named by the program's full
// path below HKEY_CURRENT_USER\Software\Borland\Locales (a file extension such as "ENU"), or "".
std::string ChosenLanguage(const std::string& programFile);

// The language module of a program for an extension: the program file with that extension in
// place of its own ("/opt/anvira/anvira" and "ENU" give "/opt/anvira/anvira.ENU").
std::string LanguageModuleFile(const std::string& programFile, const std::string& extension);

// Reads a language module: a settings file whose section [Texts] holds "id=text" lines in the
// UI code page; a text may be put in quotes to keep blanks at its ends, and "\n", "\r", "\t"
// and "\\" stand for line feed, carriage return, tab and backslash. Returns the table; false
// when the file cannot be read.
bool ReadLanguageModule(const std::string& file, std::map<int, std::string>& table);

// At start, before any form exists: loads the module of the chosen language when there is one
// and it can be read, else keeps the base language. True when a module was loaded.
bool LoadChosenLanguage(const std::string& programFile);

} // namespace anvira::TextTable
