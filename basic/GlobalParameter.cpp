/*
 * Holds a property's global parameter; its cell-tag list, kept sorted, names the dependent cells.
 */
#include "basic/GlobalParameter.h"

#include "basic/Trace.h"

namespace kavrin {

namespace {
constexpr const char* kSource = "GlobalParameter";
}

TGlobalParameter::TGlobalParameter() { KAVRIN_TRACE("TGlobalParameter::TGlobalParameter", kSource); }

TGlobalParameter::~TGlobalParameter() { KAVRIN_TRACE("TGlobalParameter::~TGlobalParameter", kSource); }

void TGlobalParameter::AddDependentCellTag(int tag) {
    KAVRIN_TRACE("TGlobalParameter::AddDependentCellTag", kSource);
    fDependencyList.push_back(tag);
    // Sorting after each append keeps the list ascending; repeated tags stay.
    fDependencyList.sort();
}

} // namespace kavrin
