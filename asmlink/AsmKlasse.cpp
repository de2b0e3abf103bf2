/*
 * Memory classes: an address range whose capacity every appended block byte is charged against;
 * classes form a list whose head deletes its successors.
 */
#include "asmlink/AsmKlasse.h"

#include "asmlink/AsmError.h"
#include "asmlink/AsmList.h"

namespace garvo {

TAsmKlasse::TAsmKlasse(std::string name, int typ, uint32_t dwStart, uint32_t ende, TEnumAsmKlasse kind)
    : sName(std::move(name)), nTyp(typ), dwAnfang(dwStart), dwEnde(ende),
      dwLength(dwStart == 0 && ende == 0 ? 0 : uint64_t(ende) - dwStart + 1), eKind(kind) {
    if (ende < dwStart)
        throw EAssemblerLinker("Exception", "EAssemblerLinker", "dwEnde < dwAnfang", "AsmKlasse", "29",
                               "TAsmKlasse::TAsmKlasse()");
}

TAsmKlasse::~TAsmKlasse() { detail::DeleteSuccessors(this); }

void TAsmKlasse::Add(TAsmKlasse* k) { detail::AppendToList(this, k); }

void TAsmKlasse::AddData(uint64_t n) {
    dwUsed += n;
    if (dwUsed > dwLength)
        throw E_Assembler(1000);
}

} // namespace garvo
