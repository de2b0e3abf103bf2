// Cendra's exports: the number table and the names that libCendra.so really exports, read from
// the dynamic symbol table of the built library.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cendra.h"
#include "testing/support/Files.h"
#include "testing/support/Oracles.h"

namespace {

// When error is set, reading stopped early and the two sets may be incomplete, so the tests assert
// that error is empty before comparing.
struct DynamicSymbols {
    std::string error;                 // empty when the file was read
    std::set<std::string> defined;     // global or weak symbols the library defines
    std::set<std::string> notFunctions;  // defined ones that are not functions
};

template <class T>
bool ReadAt(const std::string& file, uint64_t offset, T* out) {
    // The offset is compared to the size first, so the subtraction cannot wrap; all sizeof(T)
    // bytes must lie inside file or nothing is copied.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

// Reads .dynsym and its string table of a 64-bit little-endian ELF file.
DynamicSymbols ReadDynamicSymbols(const std::string& path) {
    DynamicSymbols r;
    const std::string file = testsupport::ReadFile(path);
    Elf64_Ehdr eh;
    // The magic bytes are checked before any other header field is relied on.
    if (!ReadAt(file, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        r.error = "not an ELF file: " + path;
        return r;
    }
    // Section headers must have exactly the Elf64_Shdr size so each can be copied straight into
    // that structure.
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr)) {
        r.error = "not a 64-bit little-endian ELF file: " + path;
        return r;
    }
    // All e_shnum headers are read up front; one reaching past the end of the file fails the whole
    // read.
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i)
        if (!ReadAt(file, eh.e_shoff + i * sizeof(Elf64_Shdr), &sections[i])) {
            r.error = "section header outside the file";
            return r;
        }
    // The first SHT_DYNSYM section is used; its sh_link gives the index of the section that holds
    // the symbol names.
    const auto dynsym = std::find_if(sections.begin(), sections.end(),
                                     [](const Elf64_Shdr& s) { return s.sh_type == SHT_DYNSYM; });
    if (dynsym == sections.end() || dynsym->sh_entsize != sizeof(Elf64_Sym) || dynsym->sh_link >= sections.size()) {
        r.error = "no usable dynamic symbol table";
        return r;
    }
    const Elf64_Shdr& strtab = sections[dynsym->sh_link];
    // Checking the whole string table once means any name offset below sh_size lies inside the
    // file.
    if (strtab.sh_offset > file.size() || file.size() - strtab.sh_offset < strtab.sh_size) {
        r.error = "dynamic string table outside the file";
        return r;
    }
    // Only whole entries are walked; a trailing partial entry is ignored.
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= dynsym->sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        if (!ReadAt(file, dynsym->sh_offset + at, &sym) || sym.st_name >= strtab.sh_size) {
            r.error = "symbol outside the file";
            return r;
        }
        const int bind = ELF64_ST_BIND(sym.st_info);
        // Undefined imports, local symbols and anything with non-default visibility are skipped,
        // so only names other objects can bind to are collected.
        if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
            ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT)
            continue;
        const char* name = file.data() + strtab.sh_offset + sym.st_name;
        // strnlen stops at the end of the string table, so a name lacking its terminating zero is
        // cut there instead of read past it.
        const std::string text(name, strnlen(name, size_t(strtab.sh_size - sym.st_name)));
        r.defined.insert(text);
        // Non-function symbols still go into defined, so they appear in both sets.
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC) r.notFunctions.insert(text);
    }
    return r;
}

std::set<std::string> TableNames() {
    std::set<std::string> names;
    for (const CendraExportNumber& e : kCendraExportNumbers) names.insert(e.name);
    return names;
}

// Lists the names in a that are missing from b, each preceded by a space, for use in failure
// messages.
std::string Difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::ostringstream out;
    for (const std::string& n : a)
        if (!b.count(n)) out << " " << n;
    return out.str();
}

}  // namespace

TEST(CendraExports, NumbersFollowTheAlphabeticalOrder) {
    ASSERT_EQ(std::size(kCendraExportNumbers), size_t(kCendraExportCount));
    int expected = 1;
    const char* previous = "";
    for (const CendraExportNumber& e : kCendraExportNumbers) {
        // Numbers must run 1, 2, 3 in table order, and each name must compare greater than the one
        // before, so names are strictly ascending and unique; starting from the empty string only
        // requires the first name to be non-empty.
        EXPECT_EQ(expected++, e.number) << e.name;
        EXPECT_LT(std::strcmp(previous, e.name), 0) << e.name;
        previous = e.name;
    }
    // Fixed points the host binds by.
    const std::pair<int, const char*> known[] = {
        {1, "DemoBitmap"},         {6, "DispActivateAnzeigeelement"}, {63, "DispUpdateKeyData"},
        {64, "DthConvertBitmap"},  {65, "SimCreateGraphicsAccelerator"}, {69, "SimDone"},
        {71, "SimGetColorInfo"},   {74, "SimInit"},                    {78, "SimProcessSequence"},
        {80, "SimRebuildIfNecessary"}, {82, "SimRebuildRect"},         {84, "SimStretchBitmap"},
    };
    // Entry number n sits at index n - 1, so these checks also fail if a name is added or removed
    // anywhere before them.
    for (const auto& [number, name] : known) EXPECT_STREQ(name, kCendraExportNumbers[number - 1].name) << number;
}

TEST(CendraExports, TheLibraryExportsExactlyTheNumberedFunctions) {
    const DynamicSymbols symbols = ReadDynamicSymbols(CENDRA_LIBRARY_FILE);
    ASSERT_TRUE(symbols.error.empty()) << symbols.error;
    const std::set<std::string> table = TableNames();
    // Both differences are printed so a failure shows extra exports and missing ones separately.
    EXPECT_EQ(symbols.defined, table) << "exported but not numbered:" << Difference(symbols.defined, table)
                                      << "; numbered but not exported:" << Difference(table, symbols.defined);
    // Differencing against an empty set simply lists every non-function export.
    EXPECT_TRUE(symbols.notFunctions.empty()) << Difference(symbols.notFunctions, {});
}

TEST(CendraExports, NmSeesTheSameExports) {
    if (!testsupport::HaveTool("nm")) GTEST_SKIP() << "nm is not installed";
    std::string out;
    // nm -D --defined-only prints one defined dynamic symbol per line as address, type letter and
    // name, read below three tokens at a time; its names must equal those the ELF reader collects.
    ASSERT_EQ(testsupport::RunCommand("nm -D --defined-only " + testsupport::ShellQuote(CENDRA_LIBRARY_FILE), &out), 0)
        << out;
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string address, type, name;
    while (lines >> address >> type >> name) names.insert(name);
    EXPECT_EQ(names, ReadDynamicSymbols(CENDRA_LIBRARY_FILE).defined);
}

TEST(CendraExports, ThePaintingHookTableHasItsOwnLibrary) {
    const DynamicSymbols symbols = ReadDynamicSymbols(CENDRA_PAINT_LIBRARY_FILE);
    ASSERT_TRUE(symbols.error.empty()) << symbols.error;
    // The painting library must export exactly these two names and nothing else.
    EXPECT_EQ(symbols.defined, (std::set<std::string>{"CendraPaintHooks", "CendraPaintInstall"}));
}
