#pragma once
// One property's global parameter: whether it takes part in a change of several objects, whether
// the user chose to change it, and the cell tags of the properties that follow its choice.
#include <cstdint>
#include <list>

#include "basic/Export.h"

namespace kavrin {

// 0 keep the property, 1 change it; any other byte is neither.
enum tagEnumGlobalParameterValue : std::uint8_t { gpvNichtAendern = 0, gpvAendern = 1 };

class KAVRIN_EXPORT TGlobalParameter {
public:
    TGlobalParameter();
    ~TGlobalParameter();

    // Appends the tag and keeps the list in ascending order (repeats allowed).
    void AddDependentCellTag(int tag);
    tagEnumGlobalParameterValue GetValue() const { return fValue; }
    void SetValue(tagEnumGlobalParameterValue value) { fValue = value; }
    bool GetEnabled() const { return fEnabled; }
    std::list<int> GetDependencyList() const { return fDependencyList; }

    // Set by the host.
    bool fEnabled = false;
    std::int32_t fCellTag = -1;
    bool fFlag = false;

private:
    tagEnumGlobalParameterValue fValue = gpvNichtAendern;
    std::list<int> fDependencyList;
};

} // namespace kavrin
