#pragma once
// A memory class: an address range with a capacity that its blocks are charged against.
#include <cstdint>
#include <string>

namespace garvo {

// Kind of a class: the blocks of kind 1 are written by the record outputs, the others are
// placed and linked only. Any byte value may be given.
enum TEnumAsmKlasse : uint8_t {
    akIntern = 0,
    akAusgabe = 1,
};

class TAsmKlasse {
public:
    // dwEnde < dwStart raises EAssemblerLinker.
    TAsmKlasse(std::string sName, int nTyp, uint32_t dwStart, uint32_t dwEnde, TEnumAsmKlasse kind);
    // Deletes the classes that follow this one in its list.
    ~TAsmKlasse();
    TAsmKlasse(const TAsmKlasse&) = delete;
    TAsmKlasse& operator=(const TAsmKlasse&) = delete;

    // Appends k (taking it into the list) at the end of the list that begins here.
    void Add(TAsmKlasse* k);
    // Charges n bytes; raises E_Assembler 1000 once the capacity is exceeded (the charge stays).
    void AddData(uint64_t n);

    uint32_t Anfang() const { return dwAnfang; }
    uint32_t Ende() const { return dwEnde; }
    // Bytes still free; 0 for a class without capacity.
    uint64_t Frei() const { return dwLength == 0 || dwUsed >= dwLength ? 0 : dwLength - dwUsed; }

    std::string sName;
    int nPointerSize = 4; // bytes of a fix-up in blocks of this class: 1, 2 or 4
    int nTyp;
    uint32_t dwAnfang;
    uint32_t dwEnde;
    // Capacity and charge are 64-bit so that a class over the whole 32-bit range holds 4 GiB.
    uint64_t dwUsed = 0;
    uint64_t dwLength; // dwEnde - dwAnfang + 1; 0 when both are 0
    TEnumAsmKlasse eKind;
    TAsmKlasse* Next = nullptr;
};

} // namespace garvo
